// The camera IP commands of CDevice: the device-specific command 0x9000 that
// writes a camera's IP configuration, the standard FORCEIP that makes the
// camera apply it, the reset/reconnect form of 0x9000, and the ARP question.

#include "Device.h"

#include "ARP.h"
#include "AppException.h"
#include "GvcpProtocol.h"
#include "Helper.h"
#include "Interface.h"
#include "StopWatch.h"
#include "UdpComm.h"
#include "ipcalc.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

namespace GenICam {
namespace Client {

namespace {

const unsigned int kMaxSends = 3;
const unsigned int kMaxAckReceives = 3;
const int64_t kAckWaitMs = 3000;
// The acknowledge may come by broadcast (only the any-address socket sees it)
// or by unicast to the interface address (only the interface socket sees it),
// so one wait alternates between the two sockets in short slices.
const unsigned int kAckSliceMs = 10;

const char kSendLengthError[] = "CUdpComm::Send length error!";

// GVCP reserves request identifier 0, so the millisecond tick is mapped to
// 1..65535.
uint16_t NewRequestId()
{
    CStopWatch watch;
    return static_cast<uint16_t>(watch.GetTickCount() % 65535 + 1);
}

// Closes a socket of the exchange on every path, also when an exception
// leaves the command.
class CSocketCloser
{
public:
    explicit CSocketCloser(CUdpComm& comm) : m_comm(comm) {}
    ~CSocketCloser()
    {
        try
        {
            m_comm.Close();
        }
        catch (...)
        {
        }
    }

private:
    CSocketCloser(const CSocketCloser&);
    CSocketCloser& operator=(const CSocketCloser&);
    CUdpComm& m_comm;
};

// Waits until nDeadline (steady milliseconds) for one datagram on either
// socket and reads at most nBufferLength bytes of it; false at the deadline,
// and nothing is read after it, so a flood cannot hold the wait open. The
// socket's time-out, kept in pTimeout, is what the caller reports when
// nothing came. bAnyTurn says which socket is asked first and is kept by the
// caller across calls, so that a stream of datagrams on one socket cannot
// starve the other.
bool ReceiveOnEither(CUdpComm& anySocket, CUdpComm& ifSocket, int64_t nDeadline, bool& bAnyTurn,
                     std::unique_ptr<CAppException>& pTimeout, unsigned char* pBuffer,
                     unsigned int nBufferLength, unsigned int* pReceived)
{
    for (;;)
    {
        const int64_t nLeft = nDeadline - Helper::GetSteadyCounterMs();
        if (nLeft <= 0)
            return false;
        const unsigned int nSlice = static_cast<unsigned int>(std::min<int64_t>(nLeft, kAckSliceMs));
        CUdpComm& socket = bAnyTurn ? anySocket : ifSocket;
        bAnyTurn = !bAnyTurn;
        unsigned int nFromIp = 0;
        unsigned int nFromPort = 0;
        try
        {
            socket.Receive(pBuffer, nBufferLength, &nFromIp, &nFromPort, pReceived, nSlice);
            return true;
        }
        catch (CAppException& e)
        {
            if (e.GetErrorCode() != GC_ERR_TIMEOUT)
                throw;
            if (!pTimeout)
                pTimeout.reset(new CAppException(e));
        }
    }
}

void PutHeaderAndMac(unsigned char* pCommand, unsigned char nFlags, uint16_t nCommand,
                     uint16_t nPayloadLength, const unsigned char* pMac, size_t nMacOffset)
{
    Gvcp::PutCmdHeader(pCommand, nFlags, nCommand, nPayloadLength, NewRequestId());
    std::memcpy(pCommand + nMacOffset, pMac, Gvcp::kForceIpExMacSize);
}

} // namespace

bool CDevice::SetForceIPEx(const char* ip, const char* mask, const char* gateway, const char* name,
                           unsigned int mode, std::string& err) const
{
    if (ip == NULL || mask == NULL || gateway == NULL || name == NULL)
    {
        err = "{App}{Invalid parameter!}";
        return false;
    }
    try
    {
        __SendForceIPExCmd(ip, mask, gateway, name, mode);
        // FORCEIP only after the camera has taken the settings.
        __SendForceIPCmd();
        return true;
    }
    catch (CAppException& e)
    {
        err = e.what();
    }
    catch (std::exception& e)
    {
        err = e.what();
    }
    catch (...)
    {
        err = "Unexpected error!";
    }
    return false;
}

void CDevice::__SendForceIPExCmd(const char* ip, const char* mask, const char* gateway,
                                 const char* name, unsigned int mode) const
{
    std::string strError;
    bool bResult = false;

    Cipcalc calc;
    unsigned char mac[Gvcp::kForceIpExMacSize];
    m_pDeviceInfo->GetHexMAC(mac);

    FORCEIP_EX_CMD_DEF command;
    std::memset(&command, 0, sizeof(command));
    unsigned char* pCmd = command.bytes;
    PutHeaderAndMac(pCmd, Gvcp::kForceIpExFlags, Gvcp::kCmdDeviceSpecific,
                    Gvcp::kForceIpExPayloadLength, mac, Gvcp::kForceIpExMacOffset);
    const uint16_t nReqId = Gvcp::Get16(pCmd, Gvcp::kCmdReqIdOffset);
    Gvcp::Put32(pCmd, Gvcp::kForceIpExModeOffset, mode);
    Gvcp::Put32(pCmd, Gvcp::kForceIpExIpOffset, calc.iptolong(ip));
    Gvcp::Put32(pCmd, Gvcp::kForceIpExMaskOffset, calc.iptolong(mask));
    Gvcp::Put32(pCmd, Gvcp::kForceIpExGatewayOffset, calc.iptolong(gateway));
    // Bounded: a 16-byte name without NUL is legal and fills the field.
    std::memcpy(pCmd + Gvcp::kForceIpExNameOffset, name, strnlen(name, Gvcp::kForceIpExNameSize));

    const unsigned int nHostIp = m_pInterface->GetInterfaceIP();
    CUdpComm recvSocket;
    CUdpComm sendSocket;
    // Declared so that the receiving socket closes first.
    CSocketCloser sendCloser(sendSocket);
    CSocketCloser recvCloser(recvSocket);

    recvSocket.Open(nHostIp, Gvcp::kHostPortDeviceCmd, true, true);
    sendSocket.Open(nHostIp, Gvcp::kHostPortDeviceCmd, true, false);

    bool bSent = false;
    for (unsigned int i = 0; i < kMaxSends && !bSent; ++i)
    {
        unsigned int nSent = 0;
        sendSocket.Send(pCmd, sizeof(command.bytes), Gvcp::kLimitedBroadcast, Gvcp::kCameraPort,
                        &nSent);
        if (nSent == sizeof(command.bytes))
            bSent = true;
        else
            strError = kSendLengthError;
    }

    if (bSent)
    {
        // One deadline for the whole wait. Datagrams that are not an
        // acknowledge of this command (other traffic reaching these ports,
        // answers to other hosts) are skipped and do not use up one of the
        // receives: otherwise a busy network ends the wait before a late
        // camera answers, and the camera keeps new persistent settings
        // without the FORCEIP that applies them.
        const int64_t nDeadline = Helper::GetSteadyCounterMs() + kAckWaitMs;
        bool bAnyTurn = true;
        std::unique_ptr<CAppException> pTimeout;
        bool bStray = false;
        bool bMatched = false;
        unsigned int nAcks = 0;
        while (nAcks < kMaxAckReceives)
        {
            // Cleared before each receive, and only a datagram of a whole
            // acknowledge header is judged: no stale byte decides.
            unsigned char ack[Gvcp::kForceIpExAckSize];
            std::memset(ack, 0, sizeof(ack));
            unsigned int nReceived = 0;
            if (!ReceiveOnEither(recvSocket, sendSocket, nDeadline, bAnyTurn, pTimeout, ack,
                                 sizeof(ack), &nReceived))
            {
                // Only other datagrams came: say so rather than that nothing
                // came at all. After an acknowledge with an unknown status the
                // wait ends as a silent camera's does.
                if (bStray && !bMatched)
                    strError = "ACK error!";
                else if (pTimeout)
                    throw CAppException(*pTimeout);
                break;
            }

            if (nReceived < Gvcp::kForceIpExAckSize ||
                Gvcp::Get16(ack, Gvcp::kAckAnswerOffset) != Gvcp::kAckDeviceSpecific ||
                Gvcp::Get16(ack, Gvcp::kAckIdOffset) != nReqId)
            {
                bStray = true;
                continue;
            }
            bMatched = true;
            ++nAcks;
            const uint16_t nStatus = Gvcp::Get16(ack, Gvcp::kAckStatusOffset);
            if (nStatus == Gvcp::kStatusForceIpExForbidden)
            {
                strError = "IP Configuration is forbidden to set to device!";
                break;
            }
            if (nStatus == Gvcp::kStatusSuccess)
            {
                bResult = true;
                break;
            }
            strError = Helper::MsgComposer("{App}{%s:line[%d]}{ACK Status = 0x%x!}",
                                           "__SendForceIPExCmd", 438,
                                           static_cast<unsigned int>(nStatus));
        }
    }

    recvSocket.Close();
    sendSocket.Close();
    if (!bResult)
        throw CAppException("__SendForceIPExCmd", 475, GC_ERR_ERROR, strError);
}

void CDevice::__SendForceIPCmd() const
{
    std::string strError;
    unsigned char mac[Gvcp::kForceIpMacSize];
    m_pDeviceInfo->GetHexMAC(mac);

    // Static address, mask and gateway stay 0: the camera restarts its IP
    // configuration with what the device-specific command stored.
    unsigned char command[Gvcp::kForceIpCmdSize];
    std::memset(command, 0, sizeof(command));
    PutHeaderAndMac(command, Gvcp::kForceIpFlags, Gvcp::kCmdForceIP, Gvcp::kForceIpPayloadLength,
                    mac, Gvcp::kForceIpMacOffset);

    CUdpComm socket;
    CSocketCloser closer(socket);
    socket.Open(m_pInterface->GetInterfaceIP(), Gvcp::kHostPortForceIP, true, false);

    bool bSent = false;
    for (unsigned int i = 0; i < kMaxSends && !bSent; ++i)
    {
        unsigned int nSent = 0;
        socket.Send(command, sizeof(command), Gvcp::kLimitedBroadcast, Gvcp::kCameraPort, &nSent);
        if (nSent == sizeof(command))
            bSent = true;
        else
            strError = kSendLengthError;
    }
    socket.Close();
    if (!bSent)
        throw CAppException("__SendForceIPCmd", 327, GC_ERR_ERROR, strError);
}

bool CDevice::Reset(unsigned int command) const
{
    unsigned char mac[Gvcp::kForceIpExMacSize];
    m_pDeviceInfo->GetHexMAC(mac);

    FORCEIP_EX_CMD_DEF reset;
    std::memset(&reset, 0, sizeof(reset));
    PutHeaderAndMac(reset.bytes, Gvcp::kForceIpExFlags, Gvcp::kCmdDeviceSpecific,
                    Gvcp::kForceIpExPayloadLength, mac, Gvcp::kForceIpExMacOffset);
    Gvcp::Put32(reset.bytes, Gvcp::kForceIpExResetOffset, command);
    return SendCustomControlCommand(reset);
}

bool CDevice::SendCustomControlCommand(const FORCEIP_EX_CMD_DEF& command) const
{
    FORCEIP_EX_CMD_DEF toSend = command;

    CUdpComm socket;
    CSocketCloser closer(socket);
    socket.Open(m_pInterface->GetInterfaceIP(), Gvcp::kHostPortResetCmd, true, false);

    // No acknowledge is awaited: the camera goes away to reset.
    bool bResult = false;
    for (unsigned int i = 0; i < kMaxSends && !bResult; ++i)
    {
        unsigned int nSent = 0;
        socket.Send(toSend.bytes, sizeof(toSend.bytes), Gvcp::kLimitedBroadcast, Gvcp::kCameraPort,
                    &nSent);
        bResult = nSent == sizeof(toSend.bytes);
    }
    socket.Close();
    return bResult;
}

bool CDevice::IsAnyoneHasTheIP(char* ip) const
{
    const std::string strOwnIp = m_pInterface->GetInterfaceStrIP();
    const std::string strOwnMac = m_pInterface->GetStrMAC();
    const std::string strIfName = m_pInterface->GetInterfaceDescription();
    CARP arp;
    return arp.DetectIP(ip, strOwnIp.c_str(), strOwnMac.c_str(), strIfName.c_str());
}

} // namespace Client
} // namespace GenICam
