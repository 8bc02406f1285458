#ifndef KESTREL_CORE_GVCPDISCOVERYPORT_H
#define KESTREL_CORE_GVCPDISCOVERYPORT_H

#include "GVPort.h"
#include "GvcpProtocol.h"

#include <string>

namespace GenICam {
namespace Client {

class CUdpComm;

// Broadcasts GVCP DISCOVERY and collects one matching acknowledge at a time.
class CGVCPDiscoveryPort : public CGVPort
{
public:
    CGVCPDiscoveryPort(unsigned int hostIp, bool broadcast, std::string description);
    virtual ~CGVCPDiscoveryPort();

    virtual int SendDiscoveryPacket(unsigned int destIp);
    virtual void RecvDiscoveryPacket(RY_DISCOVERY_ACK& ack, unsigned int timeoutMs);

private:
    void __RecvEnumPacket(RY_DISCOVERY_ACK& ack, CUdpComm* socket, unsigned int timeoutMs);
};

} // namespace Client
} // namespace GenICam

#endif
