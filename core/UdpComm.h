#ifndef KESTREL_CORE_UDPCOMM_H
#define KESTREL_CORE_UDPCOMM_H

#include <netinet/in.h>

namespace GenICam {
namespace Client {

// One IPv4 UDP socket. Addresses and ports cross this interface in host byte
// order. No framing, retries or locking: those belong to the users.
class CUdpComm
{
public:
    CUdpComm();
    // Owners call Close first; the destructor still releases a socket left
    // open so that an exception between Open and Close cannot leak it.
    virtual ~CUdpComm();

    virtual void Open(unsigned int ip, int port, bool broadcast, bool bindAny);
    virtual void Close();
    virtual void Send(unsigned char* data, unsigned int length, unsigned int destIp,
                      unsigned int destPort, unsigned int* pSent);
    virtual void Receive(unsigned char* buffer, unsigned int bufferLength, unsigned int* pFromIp,
                         unsigned int* pFromPort, unsigned int* pRecvLength, unsigned int timeoutMs);
    virtual void GetHostPort(unsigned short& port);
    virtual void JoinMulticast(const ip_mreq& mreq);
    virtual void ExitMulticast(const ip_mreq& mreq);

    int GetLastError();

    // Room for a burst of datagrams that arrive while the owner is not
    // reading. Beyond net.core.rmem_max the kernel grants it only to root or
    // CAP_NET_ADMIN; without that right it caps the request there. A refusal
    // is not an error: the socket keeps the buffer it has.
    void SetReceiveBufferSize(int nBytes);
    // The receive buffer as the kernel reports it (twice the size granted:
    // it counts its own bookkeeping); -1 without an open socket.
    int GetReceiveBufferSize() const;

private:
    CUdpComm(const CUdpComm&);
    CUdpComm& operator=(const CUdpComm&);

    bool __IsOpen() const { return m_nSocket >= 0; }

    int m_nSocket;
};

} // namespace Client
} // namespace GenICam

#endif
