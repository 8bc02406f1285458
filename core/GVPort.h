#ifndef KESTREL_CORE_GVPORT_H
#define KESTREL_CORE_GVPORT_H

#include <stdint.h>
#include <string>

namespace GenICam {
namespace Client {

class CUdpComm;

// Base of the GVCP ports: two sockets on local port 59001 and the request
// identifier. The interface-address socket sends and is read first; the
// any-address socket catches acknowledges not addressed to the interface's
// own address (a broadcast acknowledge reaches only a socket bound to any).
class CGVPort
{
public:
    CGVPort(unsigned int hostIp, bool broadcast, std::string description);
    virtual ~CGVPort();

    virtual void GetHostPort(unsigned short& port);

protected:
    unsigned short _GetReqID();
    void _ResetReqID();

    CUdpComm* m_pUdpComm;
    CUdpComm* m_pUdpCommAny;
    uint16_t m_nReqID;

private:
    CGVPort(const CGVPort&);
    CGVPort& operator=(const CGVPort&);
};

} // namespace Client
} // namespace GenICam

#endif
