/*
 * Runs the control exchanges with one camera over UDP: register lists, memory reads and writes,
 * and the access privilege. Each exchange holds m_objCmdLock, takes one request ID and runs up to
 * m_nCmdRetryTimes attempts through RunAttempts. Only time-outs are sent again. In an attempt, the
 * command is built in m_pSendBuffer and sent. __WaitAck then waits for the acknowledge that
 * matches the command and request ID, reading it into m_pRecvBuffer. The data is copied out before
 * __CheckAckStatus turns a failing status into an exception. Memory operations are split into
 * chunks of at most kMemChunkMax, and the two buffers are shared by every exchange.
 */
#include "GVCPCtrlPort.h"

#include "AppException.h"
#include "GvcpProtocol.h"
#include "Helper.h"
#include "UdpComm.h"

#include <algorithm>
#include <cstring>

namespace GenICam {
namespace Client {

using namespace Gvcp;

namespace {

// Holds the port's lock for one exchange and releases it on every way out.
class CmdLock
{
public:
    explicit CmdLock(CZkCriticalSection& cs) : m_cs(cs) { m_cs.Enter(); }
    ~CmdLock() { m_cs.Leave(); }
    CmdLock(const CmdLock&) = delete;
    CmdLock& operator=(const CmdLock&) = delete;

private:
    CZkCriticalSection& m_cs;
};

// Runs up to `tries` attempts of one exchange. An attempt that timed out (the
// socket's or the acknowledge wait's -1011) is sent again; any other failure
// ends the exchange. False when every attempt timed out.
template <class Attempt>
bool RunAttempts(unsigned int tries, Attempt attempt)
{
    // A try count of 0 sends nothing and returns false, and the callers report that as a time-out.
    for (unsigned int i = 0; i < tries; ++i)
    {
        try
        {
            attempt();
            return true;
        }
        catch (CAppException& e)
        {
            if (e.GetErrorCode() != GC_ERR_TIMEOUT)
                throw;
        }
    }
    return false;
}

} // namespace

// By default an exchange makes 3 attempts of 500 ms each.
CGVCPCtrlPort::CGVCPCtrlPort(unsigned int hostIp, unsigned int devIp, std::string description)
    : CGVPort(hostIp, false, description),
      m_nCmdRetryTimes(3),
      m_nCmdTimeout(500),
      m_nDeviceIP(devIp),
      m_pSendBuffer(nullptr),
      m_pRecvBuffer(nullptr)
{
    // Zeroed, so that no byte of an earlier exchange is ever taken for data.
    m_pSendBuffer = new unsigned char[kCtrlBufferSize]();
    try
    {
        // A throwing constructor runs no destructor, so the first buffer must be freed here or it
        // would leak.
        m_pRecvBuffer = new unsigned char[kCtrlBufferSize]();
    }
    catch (...)
    {
        delete[] m_pSendBuffer;
        m_pSendBuffer = nullptr;
        throw;
    }
}

CGVCPCtrlPort::~CGVCPCtrlPort()
{
    delete[] m_pSendBuffer;
    m_pSendBuffer = nullptr;
    delete[] m_pRecvBuffer;
    m_pRecvBuffer = nullptr;
}

void CGVCPCtrlPort::GetCmdRetryTimes(unsigned int& times) const
{
    times = m_nCmdRetryTimes;
}

void CGVCPCtrlPort::SetCmdRetryTimes(unsigned int times)
{
    // Takes effect from the next exchange. The time-out applies to each attempt, so the defaults
    // wait up to 3 × 500 = 1500 ms in all.
    m_nCmdRetryTimes = times;
}

void CGVCPCtrlPort::GetCmdTimeout(unsigned int& timeoutMs) const
{
    timeoutMs = m_nCmdTimeout;
}

void CGVCPCtrlPort::SetCmdTimeout(unsigned int timeoutMs)
{
    m_nCmdTimeout = timeoutMs;
}

// ---------------------------------------------------------------------------
// Access status and privilege
// ---------------------------------------------------------------------------

void CGVCPCtrlPort::GetAccessStatus(int& status)
{
    // 0 is the default, and every failure also ends in 0, 3 or 1000: no exception leaves this
    // method.
    status = 0;
    try
    {
        uint64_t address = kRegCcp;
        uint32_t value = 0;
        size_t count = 1;
        ReadRegList(&address, &value, &count);
        // A success acknowledge without the register's value says nothing about access.
        if (count < 1)
            return;
        // value holds the register's bytes in wire order, and Get32 reads them from there. 0 maps
        // to status 1, 1 to 3, 2 to 2, and any other value to 0.
        switch (Get32(reinterpret_cast<const unsigned char*>(&value), 0))
        {
        case 0:
            status = 1;
            break;
        case 1:
            status = 3;
            break;
        case 2:
            status = 2;
            break;
        default:
            status = 0;
            break;
        }
    }
    catch (CAppException& e)
    {
        // A device status equal to kStatusDevice maps to 1000. An access denial maps to 3, the
        // same as register value 1.
        if (e.GetErrorCode() == kStatusDevice)
            status = 1000;
        else if (e.GetErrorCode() == GC_ERR_ACCESS_DENIED)
            status = 3;
        else
            status = 0;
    }
    catch (...)
    {
        status = 0;
    }
}

void CGVCPCtrlPort::SetPrivilege(DEVICE_ACCESS_VALUE value)
{
    uint64_t address = kRegCcp;
    // Register values travel as the caller's four bytes: big-endian already.
    unsigned char wire[4];
    // Put32 lays out the value in wire order, and the copy into data keeps those bytes.
    // __SendWriteRegCmd copies values unchanged, so the bytes reach the camera as laid out here.
    Put32(wire, 0, static_cast<uint32_t>(value));
    uint32_t data = 0;
    std::memcpy(&data, wire, sizeof(data));
    size_t count = 1;
    try
    {
        WriteRegList(&address, &data, &count);
    }
    catch (CAppException& e)
    {
        // A denial or a time-out is reported again under this method's name, and any other error
        // is passed on as a copy.
        if (e.GetErrorCode() == GC_ERR_ACCESS_DENIED)
            throw CAppException("SetPrivilege", 495, GC_ERR_ACCESS_DENIED,
                                "When write CCP Register,the requested device is denied.");
        if (e.GetErrorCode() == GC_ERR_TIMEOUT)
            throw CAppException("SetPrivilege", 502, GC_ERR_TIMEOUT,
                                "When write CCP Register,timeout.");
        throw CAppException(e);
    }
}

// ---------------------------------------------------------------------------
// Register lists
// ---------------------------------------------------------------------------

void CGVCPCtrlPort::ReadRegList(uint64_t* addresses, uint32_t* values, size_t* count)
{
    if (count == nullptr)
        throw CAppException("ReadRegList", 156, GC_ERR_INVALID_PARAMETER, "Invalid parameter.");

    // The caller's count is saved because every attempt overwrites *count.
    const size_t asked = *count;
    bool done = false;
    {
        CmdLock lock(m_objCmdLock);
        // Every attempt reuses this request ID, so a late acknowledge to an earlier attempt also
        // matches.
        const unsigned short reqId = _GetReqID();
        try
        {
            done = RunAttempts(m_nCmdRetryTimes, [&]() {
                // Every attempt asks for the whole list, whatever an earlier one left.
                size_t n = asked;
                __SendReadRegCmd(addresses, n, reqId);
                __RecvReadRegCmdAck(values, &n, reqId);
                *count = n;
            });
        }
        catch (CAppException& e)
        {
            *count = 0;
            throw CAppException(e);
        }
        catch (...)
        {
            *count = 0;
            throw CAppException("ReadRegList", 204, GC_ERR_ERROR, "unexpected Error !");
        }
    }
    // The time-out is thrown after the lock's scope has ended, so the port is already free.
    if (!done)
    {
        *count = 0;
        throw CAppException("ReadRegList", 223, GC_ERR_TIMEOUT, " Timeout !");
    }
}

void CGVCPCtrlPort::WriteRegList(uint64_t* addresses, uint32_t* values, size_t* count)
{
    if (count == nullptr)
        throw CAppException("WriteRegList", 529, GC_ERR_INVALID_PARAMETER, "Invalid parameter.");

    const size_t asked = *count;
    bool done = false;
    {
        CmdLock lock(m_objCmdLock);
        const unsigned short reqId = _GetReqID();
        try
        {
            done = RunAttempts(m_nCmdRetryTimes, [&]() {
                // The written count comes from the acknowledge, not from the number of registers
                // sent.
                size_t n = 0;
                __SendWriteRegCmd(addresses, values, asked, reqId);
                __RecvWriteRegCmdAck(reqId, n);
                *count = n;
            });
        }
        catch (CAppException& e)
        {
            *count = 0;
            throw CAppException(e);
        }
        catch (...)
        {
            *count = 0;
            throw CAppException("WriteRegList", 572, GC_ERR_ERROR, "unexpected Error!");
        }
    }
    if (!done)
    {
        *count = 0;
        throw CAppException("WriteRegList", 590, GC_ERR_TIMEOUT, " Timeout !");
    }
}

// ---------------------------------------------------------------------------
// Memory
// ---------------------------------------------------------------------------

void CGVCPCtrlPort::ReadMem(uint64_t address, unsigned char* buffer, size_t* length)
{
    if (buffer == nullptr || length == nullptr)
        throw CAppException("ReadMem", 773, GC_ERR_INVALID_PARAMETER, "Invalid parameter.");
    // Only the start address is checked. Each later chunk starts where the previous one ended.
    __CheckAddr(address);

    size_t remaining = *length;
    // chunk is lowered only for the last piece: a length of 2·kMemChunkMax + 5 takes three chunks,
    // the last one of 5 bytes. chunk also keeps the size that each acknowledge reported, so after
    // a short acknowledge the next chunks ask for that size while at least kMemChunkMax remains.
    size_t chunk = kMemChunkMax;
    *length = 0;
    uint64_t current = address;
    unsigned char* position = buffer;
    while (remaining != 0)
    {
        if (remaining < kMemChunkMax)
            chunk = remaining;
        const size_t asked = chunk;
        try
        {
            __ReadMemLimited(current, position, chunk);
        }
        catch (CAppException& e)
        {
            *length += std::min(chunk, asked);
            throw CAppException(e);
        }
        catch (...)
        {
            // Here *length counts only the completed chunks.
            throw CAppException("ReadMem", 805, GC_ERR_ERROR, "unexpected Error!");
        }
        // A chunk that moved nothing would repeat forever; one that claims more
        // than it asked for would run past the caller's buffer.
        if (chunk == 0 || chunk > asked)
        {
            *length += std::min(chunk, asked);
            throw CAppException("ReadMem", 797, GC_ERR_IO,
                                Helper::MsgComposer("Device acknowledged %d of %d bytes.",
                                                    static_cast<int>(chunk),
                                                    static_cast<int>(asked)));
        }
        *length += chunk;
        // The address, the buffer position and the remainder advance by the count that the camera
        // reported.
        current += chunk;
        position += chunk;
        remaining -= chunk;
    }
}

void CGVCPCtrlPort::WriteMem(uint64_t address, const unsigned char* buffer, size_t* length)
{
    if (buffer == nullptr || length == nullptr)
        throw CAppException("WriteMem", 1095, GC_ERR_INVALID_PARAMETER, "Invalid parameter.");
    __CheckAddr(address);

    // Follows the same chunking and partial-count rules as ReadMem, using the counts that the
    // write acknowledges report.
    size_t remaining = *length;
    size_t chunk = kMemChunkMax;
    *length = 0;
    uint64_t current = address;
    const unsigned char* position = buffer;
    while (remaining != 0)
    {
        if (remaining < kMemChunkMax)
            chunk = remaining;
        const size_t asked = chunk;
        try
        {
            __WriteMemLimited(current, position, chunk);
        }
        catch (CAppException& e)
        {
            *length += std::min(chunk, asked);
            throw CAppException(e);
        }
        catch (...)
        {
            throw CAppException("WriteMem", 1127, GC_ERR_ERROR, "unexpected Error !");
        }
        // The count comes from the camera: 0 would repeat forever, more than
        // was sent would take the next chunk from beyond the caller's data.
        if (chunk == 0 || chunk > asked)
        {
            *length += std::min(chunk, asked);
            throw CAppException("WriteMem", 1119, GC_ERR_IO,
                                Helper::MsgComposer("Device acknowledged %d of %d bytes.",
                                                    static_cast<int>(chunk),
                                                    static_cast<int>(asked)));
        }
        *length += chunk;
        current += chunk;
        position += chunk;
        remaining -= chunk;
    }
}

void CGVCPCtrlPort::__ReadMemLimited(uint64_t address, unsigned char* buffer, size_t& count)
{
    // Only ReadMem's chunks reach here, and each is at most kMemChunkMax.
    if (count > kMemChunkMax)
        throw CAppException("__ReadMemLimited", 840, GC_ERR_ERROR, "UnExpected Error !");

    const size_t asked = count;
    size_t n = asked;
    bool done = false;
    {
        CmdLock lock(m_objCmdLock);
        const unsigned short reqId = _GetReqID();
        try
        {
            done = RunAttempts(m_nCmdRetryTimes, [&]() {
                // n is reset to the chunk size because a timed-out attempt's receive set it to 0.
                n = asked;
                __SendReadMemCmd(address, n, reqId);
                __RecvReadMemCmdAck(buffer, n, reqId);
            });
        }
        catch (CAppException& e)
        {
            // After a status error the chunk still reports what its acknowledge carried.
            count = e.GetErrorCode() == GC_ERR_IO ? 0 : n;
            throw CAppException(e);
        }
        catch (...)
        {
            count = 0;
            throw CAppException("__ReadMemLimited", 890, GC_ERR_ERROR, "unexpected Error !");
        }
    }
    if (!done)
    {
        count = 0;
        throw CAppException("__ReadMemLimited", 908, GC_ERR_TIMEOUT, " Timeout !");
    }
    // The chunk reports the bytes its acknowledge carried, which may be fewer than asked.
    count = n;
}

void CGVCPCtrlPort::__WriteMemLimited(uint64_t address, const unsigned char* buffer, size_t& count)
{
    if (count > kMemChunkMax)
        throw CAppException("__WriteMemLimited", 1162, GC_ERR_ERROR, "UnExpected Error !");

    const size_t asked = count;
    size_t n = asked;
    bool done = false;
    {
        CmdLock lock(m_objCmdLock);
        const unsigned short reqId = _GetReqID();
        try
        {
            done = RunAttempts(m_nCmdRetryTimes, [&]() {
                // n is reset before the next attempt because a timed-out receive leaves it at 0.
                n = asked;
                __SendWriteMemCmd(address, buffer, asked, reqId);
                __RecvWriteMemCmdAck(n, reqId);
            });
        }
        catch (CAppException& e)
        {
            count = e.GetErrorCode() == GC_ERR_IO ? 0 : n;
            throw CAppException(e);
        }
        catch (...)
        {
            count = 0;
            throw CAppException("__WriteMemLimited", 1212, GC_ERR_ERROR, "unexpected Error !");
        }
    }
    if (!done)
    {
        count = 0;
        throw CAppException("__WriteMemLimited", 1230, GC_ERR_TIMEOUT, " Timeout !");
    }
    count = n;
}

// ---------------------------------------------------------------------------
// Commands and acknowledges
// ---------------------------------------------------------------------------

void CGVCPCtrlPort::__CheckAddr(uint64_t address)
{
    // The message prints only the address's low 32 bits.
    if ((address & kAddrAlignMask) != 0)
        throw CAppException("__CheckAddr", 133, GC_ERR_INVALID_ADDRESS,
                            Helper::MsgComposer("ui64Addr = 0x%X,is not multiple of 4.",
                                                static_cast<unsigned int>(address)));
}

void CGVCPCtrlPort::__SendCmd(size_t length, const char* func, unsigned int line)
{
    unsigned int sent = 0;
    // A short send throws GC_ERR_IO, which RunAttempts passes on instead of sending again.
    m_pUdpComm->Send(m_pSendBuffer, static_cast<unsigned int>(length), m_nDeviceIP, kCameraPort,
                     &sent);
    if (sent != length)
        throw CAppException(func, line, GC_ERR_IO,
                            Helper::MsgComposer("Expected Send Length = %d,Send Success is Length = %d!",
                                                static_cast<int>(length), static_cast<int>(sent)));
}

bool CGVCPCtrlPort::__WaitAck(uint16_t answer, unsigned short reqId, size_t expectedLength,
                              size_t minSuccessLength, size_t& received)
{
    // Capping the length keeps Receive within m_pRecvBuffer.
    expectedLength = std::min(expectedLength, kCtrlBufferSize);
    const int64_t start = Helper::GetSystemCounterMs();
    int64_t elapsed = 0;
    // A datagram that does not match is dropped, and the wait goes on with what is left of the
    // time-out: with 500 ms and 200 ms gone, the next Receive waits 300 ms. If the counter has not
    // moved past start, elapsed counts as 1 ms.
    while (elapsed < static_cast<int64_t>(m_nCmdTimeout))
    {
        unsigned int fromIp = 0;
        unsigned int fromPort = 0;
        unsigned int length = 0;
        // A longer datagram is cut to the expected length by the socket.
        m_pUdpComm->Receive(m_pRecvBuffer, static_cast<unsigned int>(expectedLength), &fromIp,
                            &fromPort, &length,
                            static_cast<unsigned int>(m_nCmdTimeout - elapsed));
        // Any sender may answer; a failing acknowledge needs only its header, a
        // successful one also the fields that its command needs.
        if (IsCtrlAckFor(m_pRecvBuffer, length, answer, reqId) &&
            (Get16(m_pRecvBuffer, kAckStatusOffset) != kStatusSuccess || length >= minSuccessLength))
        {
            received = length;
            return true;
        }
        const int64_t now = Helper::GetSystemCounterMs();
        elapsed = now > start ? now - start : 1;
    }
    return false;
}

void CGVCPCtrlPort::__CheckAckStatus(const char* func, unsigned int deniedLine,
                                     unsigned int statusLine)
{
    // The status is checked after the data was copied, so a failing acknowledge still leaves its
    // count. A denial becomes GC_ERR_ACCESS_DENIED, and any other failure uses the device's status
    // as the error code.
    const uint16_t status = Get16(m_pRecvBuffer, kAckStatusOffset);
    if (status == kStatusSuccess)
        return;
    if (status == kStatusAccessDenied)
        throw CAppException(func, deniedLine, GC_ERR_ACCESS_DENIED,
                            "The access to the requested device is denied.");
    throw CAppException(func, statusLine, status, Helper::MsgComposer("Device Return 0x%X", status));
}

void CGVCPCtrlPort::__SendReadRegCmd(uint64_t* addresses, size_t count, unsigned short reqId)
{
    if (addresses == nullptr || count == 0)
        throw CAppException("__SendReadRegCmd", 246, GC_ERR_INVALID_PARAMETER, "Invalid parameter .");
    if (count > kReadRegMaxCount)
        throw CAppException("__SendReadRegCmd", 255, GC_ERR_INVALID_PARAMETER,
                            Helper::MsgComposer("Read too many Registers,Max Num is %d!",
                                                static_cast<int>(kReadRegMaxCount)));

    // The header's length field counts the address entries only: 3 registers give
    // 3·kReadRegEntrySize.
    PutCmdHeader(m_pSendBuffer, kFlagAckRequired, kCmdReadReg,
                 static_cast<uint16_t>(kReadRegEntrySize * count), reqId);
    for (size_t i = 0; i < count; ++i)
    {
        // A misaligned address throws before __SendCmd, so none of the list is sent.
        __CheckAddr(addresses[i]);
        // Only the low 32 bits of each address go on the wire.
        Put32(m_pSendBuffer, ReadRegAddrOffset(i), static_cast<uint32_t>(addresses[i]));
    }
    __SendCmd(kCmdHeaderSize + kReadRegEntrySize * count, "__SendReadRegCmd", 290);
}

void CGVCPCtrlPort::__RecvReadRegCmdAck(uint32_t* values, size_t* count, unsigned short reqId)
{
    if (values == nullptr || count == nullptr)
        throw CAppException("__RecvReadRegCmdAck", 313, GC_ERR_INVALID_PARAMETER, "Invalid parameter.");

    const size_t asked = std::min(*count, kReadRegMaxCount);
    size_t received = 0;
    // A successful acknowledge must carry at least one value, while a failing one needs only the
    // header.
    if (!__WaitAck(kAckReadReg, reqId, kAckHeaderSize + kReadRegEntrySize * asked,
                   kAckHeaderSize + kReadRegEntrySize, received))
    {
        *count = 0;
        throw CAppException("__RecvReadRegCmdAck", 407, GC_ERR_TIMEOUT, "Timeout!");
    }
    // Only whole values that arrived; the socket cut anything beyond those asked for.
    const size_t arrived = (received - kAckHeaderSize) / kReadRegEntrySize;
    std::memcpy(values, m_pRecvBuffer + kReadRegAckValueOffset, arrived * kReadRegEntrySize);
    *count = arrived;
    __CheckAckStatus("__RecvReadRegCmdAck", 364, 369);
}

void CGVCPCtrlPort::__SendWriteRegCmd(uint64_t* addresses, uint32_t* values, size_t count,
                                      unsigned short reqId)
{
    if (addresses == nullptr || values == nullptr || count == 0)
        throw CAppException("__SendWriteRegCmd", 613, GC_ERR_INVALID_PARAMETER, "Invalid parameter.");
    if (count > kWriteRegMaxCount)
        throw CAppException("__SendWriteRegCmd", 619, GC_ERR_INVALID_PARAMETER,
                            Helper::MsgComposer("Write too many Registers,Max Num is %d!",
                                                static_cast<int>(kWriteRegMaxCount)));

    PutCmdHeader(m_pSendBuffer, kFlagAckRequired, kCmdWriteReg,
                 static_cast<uint16_t>(kWriteRegEntrySize * count), reqId);
    for (size_t i = 0; i < count; ++i)
    {
        __CheckAddr(addresses[i]);
        Put32(m_pSendBuffer, WriteRegAddrOffset(i), static_cast<uint32_t>(addresses[i]));
        // The values are copied byte for byte, so the caller supplies them in wire order.
        std::memcpy(m_pSendBuffer + WriteRegValueOffset(i), &values[i], sizeof(uint32_t));
    }
    __SendCmd(kCmdHeaderSize + kWriteRegEntrySize * count, "__SendWriteRegCmd", 649);
}

void CGVCPCtrlPort::__RecvWriteRegCmdAck(unsigned short reqId, size_t& count)
{
    size_t received = 0;
    if (!__WaitAck(kAckWriteReg, reqId, kWriteRegAckSize, kWriteRegAckSize, received))
    {
        count = 0;
        throw CAppException("__RecvWriteRegCmdAck", 750, GC_ERR_TIMEOUT, "Timeout !");
    }
    // A shorter, failing acknowledge reports 0 registers written.
    count = received >= kWriteRegAckSize ? Get16(m_pRecvBuffer, kWriteRegAckCountOffset) : 0;
    __CheckAckStatus("__RecvWriteRegCmdAck", 706, 711);
}

void CGVCPCtrlPort::__SendReadMemCmd(uint64_t address, size_t count, unsigned short reqId)
{
    if (count == 0 || count > kMemChunkMax)
        throw CAppException("__SendReadMemCmd", 930, GC_ERR_INVALID_PARAMETER, "Invalid parameter.");

    // The length field counts only the payload after the header, the same for every read.
    PutCmdHeader(m_pSendBuffer, kFlagAckRequired, kCmdReadMem,
                 static_cast<uint16_t>(kReadMemCmdSize - kCmdHeaderSize), reqId);
    Put32(m_pSendBuffer, kReadMemAddrOffset, static_cast<uint32_t>(address));
    Put16(m_pSendBuffer, kReadMemReservedOffset, 0);
    // The caller's chunk limit keeps count within 16 bits for this field.
    Put16(m_pSendBuffer, kReadMemCountOffset, static_cast<uint16_t>(count));
    __SendCmd(kReadMemCmdSize, "__SendReadMemCmd", 954);
}

void CGVCPCtrlPort::__RecvReadMemCmdAck(unsigned char* buffer, size_t& count, unsigned short reqId)
{
    if (buffer == nullptr)
        throw CAppException("__RecvReadMemCmdAck", 977, GC_ERR_INVALID_PARAMETER, "Invalid parameter.");

    const size_t asked = std::min(count, kMemChunkMax);
    size_t received = 0;
    // A successful acknowledge must carry at least one data byte.
    if (!__WaitAck(kAckReadMem, reqId, kReadMemAckDataOffset + asked, kReadMemAckDataOffset + 1,
                   received))
    {
        count = 0;
        throw CAppException("__RecvReadMemCmdAck", 1072, GC_ERR_TIMEOUT, "Timeout !");
    }
    // The socket cut the datagram to the chunk asked for, so this fits the caller's chunk.
    count = received > kReadMemAckDataOffset ? received - kReadMemAckDataOffset : 0;
    std::memcpy(buffer, m_pRecvBuffer + kReadMemAckDataOffset, count);
    __CheckAckStatus("__RecvReadMemCmdAck", 1028, 1033);
}

void CGVCPCtrlPort::__SendWriteMemCmd(uint64_t address, const unsigned char* buffer, size_t count,
                                      unsigned short reqId)
{
    if (count == 0 || count > kMemChunkMax)
        throw CAppException("__SendWriteMemCmd", 1254, GC_ERR_INVALID_PARAMETER, "Invalid parameter.");

    // The payload length is the address field plus the data: kWriteMemDataOffset − kCmdHeaderSize
    // + count.
    PutCmdHeader(m_pSendBuffer, kFlagAckRequired, kCmdWriteMem,
                 static_cast<uint16_t>(kWriteMemDataOffset - kCmdHeaderSize + count), reqId);
    Put32(m_pSendBuffer, kWriteMemAddrOffset, static_cast<uint32_t>(address));
    std::memcpy(m_pSendBuffer + kWriteMemDataOffset, buffer, count);
    __SendCmd(kWriteMemDataOffset + count, "__SendWriteMemCmd", 1277);
}

void CGVCPCtrlPort::__RecvWriteMemCmdAck(size_t& count, unsigned short reqId)
{
    size_t received = 0;
    if (!__WaitAck(kAckWriteMem, reqId, kWriteMemAckSize, kWriteMemAckSize, received))
    {
        count = 0;
        throw CAppException("__RecvWriteMemCmdAck", 1376, GC_ERR_TIMEOUT, "Timeout !");
    }
    // The count is the one the camera reports, and WriteMem checks it against the chunk that was
    // sent.
    count = received >= kWriteMemAckSize ? Get16(m_pRecvBuffer, kWriteMemAckCountOffset) : 0;
    __CheckAckStatus("__RecvWriteMemCmdAck", 1333, 1338);
}

} // namespace Client
} // namespace GenICam
