#include "GVCPDiscoveryPort.h"

#include "AppException.h"
#include "Helper.h"
#include "UdpComm.h"

namespace GenICam {
namespace Client {

CGVCPDiscoveryPort::CGVCPDiscoveryPort(unsigned int hostIp, bool broadcast, std::string description)
    : CGVPort(hostIp, broadcast, description)
{
    // Before the DISCOVERY goes out, so the whole burst of answers finds room.
    m_pUdpCommAny->SetReceiveBufferSize(kReceiveBufferBytes);
    m_pUdpComm->SetReceiveBufferSize(kReceiveBufferBytes);
}

CGVCPDiscoveryPort::~CGVCPDiscoveryPort()
{
}

int CGVCPDiscoveryPort::SendDiscoveryPacket(unsigned int destIp)
{
    m_nReqID = _GetReqID();

    unsigned char cmd[Gvcp::kCmdHeaderSize];
    Gvcp::PutCmdHeader(cmd, Gvcp::kDiscoveryFlags, Gvcp::kCmdDiscovery, 0, m_nReqID);

    unsigned int nSent = 0;
    m_pUdpComm->Send(cmd, sizeof(cmd), destIp, Gvcp::kCameraPort, &nSent);
    if (nSent != sizeof(cmd))
        throw CAppException("SendDiscoveryPacket", 89, GC_ERR_IO,
                            "CGVCPDiscoveryPort::SendDiscoveryPacket Failed");
    return static_cast<int>(nSent);
}

void CGVCPDiscoveryPort::RecvDiscoveryPacket(RY_DISCOVERY_ACK& ack, unsigned int timeoutMs)
{
    try
    {
        __RecvEnumPacket(ack, m_pUdpComm, timeoutMs / 2);
    }
    catch (CAppException& e)
    {
        if (e.GetErrorCode() != GC_ERR_TIMEOUT)
            throw CAppException(e);
        __RecvEnumPacket(ack, m_pUdpCommAny, timeoutMs / 2);
    }
}

void CGVCPDiscoveryPort::__RecvEnumPacket(RY_DISCOVERY_ACK& ack, CUdpComm* socket,
                                          unsigned int timeoutMs)
{
    const int64_t nStart = Helper::GetSystemCounterMs();
    int64_t nElapsed = 0;
    while (nElapsed < static_cast<int64_t>(timeoutMs))
    {
        // A longer acknowledge is cut by the socket to the standard 256 bytes
        // and accepted; a skipped datagram stays in ack but is never decoded.
        unsigned int nFromIp = 0;
        unsigned int nFromPort = 0;
        unsigned int nRecvLength = 0;
        socket->Receive(ack.Bytes(), sizeof(ack), &nFromIp, &nFromPort, &nRecvLength,
                        static_cast<unsigned int>(timeoutMs - nElapsed));
        // Only the bytes received are examined; anything shorter is not ours.
        if (Gvcp::IsDiscoveryAckFor(ack.Bytes(), nRecvLength, m_nReqID))
            return;

        nElapsed = Helper::GetSystemCounterMs() - nStart;
        // A clock that stands still (or steps back) must not stall the loop.
        if (nElapsed <= 0)
            nElapsed = 1;
    }
    throw CAppException("__RecvEnumPacket", 200, GC_ERR_TIMEOUT, "Timeout!");
}

} // namespace Client
} // namespace GenICam
