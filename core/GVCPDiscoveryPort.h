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
    // Receive buffer asked for on both sockets. Cameras behind a switch answer
    // all at once, faster than one reader takes them; the kernel's default
    // buffer (212992 bytes) holds about 166 acknowledges of 256 bytes and
    // drops the rest. 8 MiB holds thousands, and still hundreds where the
    // network card makes each small datagram cost a whole jumbo frame.
    static const int kReceiveBufferBytes = 8 * 1024 * 1024;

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
