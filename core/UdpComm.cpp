/*
 * Wraps one IPv4 datagram socket whose descriptor is -1 while closed. Open first closes any
 * earlier socket, then creates, configures and binds a new one; a failing step closes it again
 * before throwing, so the object ends either open and bound or closed. Send and Receive check the
 * socket and their arguments first and report failures as exceptions. Receive waits with poll
 * against a deadline before reading one datagram.
 */
#include "UdpComm.h"

#include "AppException.h"
#include "Helper.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace GenICam {
namespace Client {

CUdpComm::CUdpComm()
    : m_nSocket(-1)
{
}

CUdpComm::~CUdpComm()
{
    Close();
}

void CUdpComm::Open(unsigned int ip, int port, bool broadcast, bool bindAny)
{
    // Re-opening an open object must not orphan its descriptor.
    Close();

    const int nSocket = socket(AF_INET, SOCK_DGRAM, 0);
    if (nSocket < 0)
        throw CAppException("Open", 94, GC_ERR_IO, Helper::MsgComposer("socket error: %d", errno));
    // The descriptor is stored only once socket has succeeded, so a failed create leaves the
    // object closed.
    m_nSocket = nSocket;

    const int nOn = 1;
    if (setsockopt(m_nSocket, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof(nOn)) == -1)
    {
        // errno is saved before Close because close may overwrite it.
        const int nErr = errno;
        Close();
        throw CAppException("Open", 112, GC_ERR_IO, Helper::MsgComposer("socket error %d", nErr));
    }

    // Without SO_BROADCAST a send to 255.255.255.255 fails with EACCES.
    if (broadcast && setsockopt(m_nSocket, SOL_SOCKET, SO_BROADCAST, &nOn, sizeof(nOn)) == -1)
    {
        const int nErr = errno;
        Close();
        throw CAppException("Open", 129, GC_ERR_IO, Helper::MsgComposer("socket error %d", nErr));
    }

    sockaddr_in addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // bindAny listens on every local address instead of ip alone; port 0 lets the kernel pick a
    // port, which GetHostPort then reads.
    addr.sin_addr.s_addr = bindAny ? htonl(INADDR_ANY) : htonl(ip);
    if (bind(m_nSocket, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == -1)
    {
        const int nErr = errno;
        Close();
        throw CAppException("Open", 166, GC_ERR_IO, Helper::MsgComposer("socket error %d", nErr));
    }
}

void CUdpComm::Close()
{
    // Closing twice is harmless: the second call finds -1 and does nothing.
    if (__IsOpen())
    {
        ::close(m_nSocket);
        m_nSocket = -1;
    }
}

void CUdpComm::Send(unsigned char* data, unsigned int length, unsigned int destIp,
                    unsigned int destPort, unsigned int* pSent)
{
    if (!__IsOpen())
        throw CAppException("Send", 216, GC_ERR_ERROR, "UDPComm::Send, Invilid Socket !");
    if (data == NULL)
        throw CAppException("Send", 226, GC_ERR_ERROR, "UDPComm::Send, Invilid Param !");

    sockaddr_in dest;
    std::memset(&dest, 0, sizeof(dest));
    dest.sin_family = AF_INET;
    dest.sin_port = htons(static_cast<uint16_t>(destPort));
    dest.sin_addr.s_addr = htonl(destIp);
    // A datagram socket sends the whole datagram or fails, so *pSent equals length on success.
    const ssize_t nSent =
        sendto(m_nSocket, data, length, 0, reinterpret_cast<sockaddr*>(&dest), sizeof(dest));
    if (nSent < 0)
        throw std::runtime_error(Helper::MsgComposer("send data failed"));
    if (pSent != NULL)
        *pSent = static_cast<unsigned int>(nSent);
}

void CUdpComm::Receive(unsigned char* buffer, unsigned int bufferLength, unsigned int* pFromIp,
                       unsigned int* pFromPort, unsigned int* pRecvLength, unsigned int timeoutMs)
{
    if (!__IsOpen())
        throw CAppException("Receive", 307, GC_ERR_ERROR, "UDPComm::Receive, Invilid Socket !");
    if (buffer == NULL || pFromIp == NULL || pFromPort == NULL || pRecvLength == NULL)
        throw CAppException("Receive", 319, GC_ERR_ERROR, "UDPComm::Receive, Invilid Param !");

    *pRecvLength = 0;
    *pFromIp = 0;
    *pFromPort = 0;

    // poll rather than select: a descriptor above FD_SETSIZE must not write
    // outside an fd_set. A signal ends the wait early; resume it with the
    // time that is left.
    pollfd pfd;
    pfd.fd = m_nSocket;
    pfd.events = POLLIN;
    pfd.revents = 0;
    // For example, a timeoutMs of 1000 with a signal after 400 ms resumes poll with 600 ms left.
    const int64_t nDeadline = Helper::GetSystemCounterMs() + timeoutMs;
    int64_t nLeft = timeoutMs;
    int nReady;
    for (;;)
    {
        // poll takes an int, so waits above INT_MAX ms are clamped; a timeoutMs of 0 polls once
        // without waiting.
        nReady = poll(&pfd, 1, static_cast<int>(nLeft > INT_MAX ? INT_MAX : nLeft));
        // Thanks to the short-circuit, errno is read only after poll has failed.
        if (nReady >= 0 || errno != EINTR)
            break;
        nLeft = nDeadline - Helper::GetSystemCounterMs();
        if (nLeft < 0)
            nLeft = 0;
        // A wall clock stepped back must not stretch the wait.
        if (nLeft > static_cast<int64_t>(timeoutMs))
            nLeft = timeoutMs;
    }
    // Outcomes as select reports them: a bad descriptor is a failed wait, and
    // a pending error or hang-up counts as readable (recvfrom then reports it).
    if (nReady < 0 || (nReady > 0 && (pfd.revents & POLLNVAL) != 0))
        throw CAppException("Receive", 356, GC_ERR_IO, "select() Error !");
    // Nothing readable within the time throws GC_ERR_TIMEOUT, so callers can tell a quiet peer
    // from a socket failure by the code.
    if (nReady == 0)
        throw CAppException("Receive", 349, GC_ERR_TIMEOUT, "The configuration could not be save !");
    if ((pfd.revents & (POLLIN | POLLERR | POLLHUP)) == 0)
        throw CAppException("Receive", 366, GC_ERR_IO, "FD_ISSET, Failed !");

    // The sender's address and port are returned in host byte order to match Send's arguments.
    sockaddr_in from;
    std::memset(&from, 0, sizeof(from));
    socklen_t nFromLen = sizeof(from);
    // A datagram longer than the buffer is cut to the buffer's length.
    const ssize_t nRead = recvfrom(m_nSocket, buffer, bufferLength, 0,
                                   reinterpret_cast<sockaddr*>(&from), &nFromLen);
    if (nRead < 0)
        throw CAppException("Receive", 401, GC_ERR_IO, "Failed error");
    *pFromIp = ntohl(from.sin_addr.s_addr);
    *pFromPort = ntohs(from.sin_port);
    *pRecvLength = static_cast<unsigned int>(nRead);
}

void CUdpComm::GetHostPort(unsigned short& port)
{
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof(addr));
    socklen_t nLen = sizeof(addr);
    // On a closed object getsockname fails on -1, and this throws.
    if (getsockname(m_nSocket, reinterpret_cast<sockaddr*>(&addr), &nLen) != 0)
        throw CAppException("GetHostPort", 445, GC_ERR_ERROR, "CUdpComm::GetPort, getsockname error");
    port = ntohs(addr.sin_port);
}

void CUdpComm::JoinMulticast(const ip_mreq& mreq)
{
    // mreq reaches the kernel as given, so unlike the rest of this class its addresses must
    // already be in network byte order.
    if (setsockopt(m_nSocket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof(mreq)) < 0)
        throw CAppException("JoinMulticast", 472, GC_ERR_ERROR,
                            "CUdpComm::JoinMulticast, setsockopt error");
}

void CUdpComm::ExitMulticast(const ip_mreq& mreq)
{
    if (setsockopt(m_nSocket, IPPROTO_IP, IP_DROP_MEMBERSHIP, &mreq, sizeof(mreq)) < 0)
        throw CAppException("ExitMulticast", 495, GC_ERR_ERROR,
                            "CUdpComm::ExitMulticast, setsockopt error");
}

int CUdpComm::GetLastError()
{
    // errno is per thread and meaningful only straight after a failed call on that thread.
    return errno;
}

void CUdpComm::SetReceiveBufferSize(int nBytes)
{
    if (!__IsOpen())
        return;
    // A refusal leaves no trace, not even in errno.
    const int nSavedErrno = errno;
    // SO_RCVBUFFORCE ignores net.core.rmem_max but needs the right; plain
    // SO_RCVBUF then takes as much as the cap allows.
    if (setsockopt(m_nSocket, SOL_SOCKET, SO_RCVBUFFORCE, &nBytes, sizeof(nBytes)) != 0)
        setsockopt(m_nSocket, SOL_SOCKET, SO_RCVBUF, &nBytes, sizeof(nBytes));
    // Restoring errno keeps GetLastError reporting whatever failed before this call.
    errno = nSavedErrno;
}

int CUdpComm::GetReceiveBufferSize() const
{
    if (!__IsOpen())
        return -1;
    int nBytes = 0;
    socklen_t nLength = sizeof(nBytes);
    if (getsockopt(m_nSocket, SOL_SOCKET, SO_RCVBUF, &nBytes, &nLength) != 0)
        return -1;
    return nBytes;
}

} // namespace Client
} // namespace GenICam
