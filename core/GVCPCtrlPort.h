#ifndef KESTREL_CORE_GVCPCTRLPORT_H
#define KESTREL_CORE_GVCPCTRLPORT_H

#include "GVPort.h"
#include "IFeaturePort.h"
#include "ZkCriticalSection.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace GenICam {
namespace Client {

// Values of the control channel privilege register (CCP, 0x0A00): the GigE Vision
// exclusive, control and switchover bits; 0 releases the device.
enum DEVICE_ACCESS_VALUE
{
    DEVICE_ACCESS_OPEN = 0,
    DEVICE_ACCESS_EXCLUSIVE = 1,
    DEVICE_ACCESS_CONTROL = 2,
    DEVICE_ACCESS_CONTROL_SWITCHOVER = 4
};

// GVCP control channel to one camera: register lists, memory and the access status
// read from the CCP register. Each exchange (one register command, or one memory
// chunk) holds the port's lock, uses one request identifier for all its attempts,
// and tries m_nCmdRetryTimes times for m_nCmdTimeout ms each.
class CGVCPCtrlPort : public CGVPort, public IFeaturePort
{
public:
    CGVCPCtrlPort(unsigned int hostIp, unsigned int devIp, std::string description);
    ~CGVCPCtrlPort() override;

    // 1 read/write, 2 read only, 3 no access, 1000 device status 0xC000,
    // 0 anything else. Never throws.
    virtual void SetPrivilege(DEVICE_ACCESS_VALUE value);
    virtual void GetAccessStatus(int& status);

    void ReadRegList(uint64_t* addresses, uint32_t* values, size_t* count) override;
    void WriteRegList(uint64_t* addresses, uint32_t* values, size_t* count) override;
    void ReadMem(uint64_t address, unsigned char* buffer, size_t* length) override;
    void WriteMem(uint64_t address, const unsigned char* buffer, size_t* length) override;

    void GetCmdRetryTimes(unsigned int& times) const;
    void SetCmdRetryTimes(unsigned int times);
    void GetCmdTimeout(unsigned int& timeoutMs) const;
    void SetCmdTimeout(unsigned int timeoutMs);

private:
    CGVCPCtrlPort(const CGVCPCtrlPort&);
    CGVCPCtrlPort& operator=(const CGVCPCtrlPort&);

    void __SendReadRegCmd(uint64_t* addresses, size_t count, unsigned short reqId);
    void __RecvReadRegCmdAck(uint32_t* values, size_t* count, unsigned short reqId);
    void __SendWriteRegCmd(uint64_t* addresses, uint32_t* values, size_t count,
                           unsigned short reqId);
    void __RecvWriteRegCmdAck(unsigned short reqId, size_t& count);
    void __SendReadMemCmd(uint64_t address, size_t count, unsigned short reqId);
    void __RecvReadMemCmdAck(unsigned char* buffer, size_t& count, unsigned short reqId);
    void __SendWriteMemCmd(uint64_t address, const unsigned char* buffer, size_t count,
                           unsigned short reqId);
    void __RecvWriteMemCmdAck(size_t& count, unsigned short reqId);
    void __ReadMemLimited(uint64_t address, unsigned char* buffer, size_t& count);
    void __WriteMemLimited(uint64_t address, const unsigned char* buffer, size_t& count);
    void __CheckAddr(uint64_t address);

    // Sends the command built in the send buffer; `func` and `line` name the
    // sender in the short-send error.
    void __SendCmd(size_t length, const char* func, unsigned int line);
    // Waits up to m_nCmdTimeout for the acknowledge `answer` of `reqId`. Nothing
    // shorter than the header matches, nor a success acknowledge shorter than
    // `minSuccessLength` (the fields its command needs). True with `received` set
    // on a match; false when the time ran out on datagrams that did not match.
    bool __WaitAck(uint16_t answer, unsigned short reqId, size_t expectedLength,
                   size_t minSuccessLength, size_t& received);
    // Throws for a non-zero acknowledge status.
    void __CheckAckStatus(const char* func, unsigned int deniedLine, unsigned int statusLine);

    unsigned int m_nCmdRetryTimes;
    unsigned int m_nCmdTimeout;
    unsigned int m_nDeviceIP;
    CZkCriticalSection m_objCmdLock;
    unsigned char* m_pSendBuffer;
    unsigned char* m_pRecvBuffer;
};

} // namespace Client
} // namespace GenICam

#endif
