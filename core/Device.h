#ifndef KESTREL_CORE_DEVICE_H
#define KESTREL_CORE_DEVICE_H

#include <string>

#include <boost/shared_ptr.hpp>

#include "DeviceInfo.h"
#include "RyObjectBase.h"

namespace GenICam {
namespace Client {

class CTL;
class CInterface;

// Capability bits of the first byte of a camera's manufacturer-specific
// information; the same numbers are sent as the reset request.
enum MANUFACTURER_SPECIFIC_INFORMATION
{
    MSI_RECONNECT = 1,
    MSI_RESET = 2
};

// Camera IP configuration commands (DeviceIPCommands.cpp)
struct FORCEIP_EX_CMD_DEF;
// End of camera IP configuration commands

// One camera as the rest of the system handles it. It belongs to one
// interface object, which creates and deletes it, and shares the camera's
// decoded record with that interface's record list.
class CDevice : public CRyObjectBase
{
public:
    CDevice(CTL* pTL, CInterface* pInterface, boost::shared_ptr<CDeviceInfo> pDeviceInfo);
    virtual ~CDevice();

    virtual bool IsMe(const std::string& id);

    std::string GetDevID() const;
    unsigned int GetIntIP() const;
    unsigned int GetIntSubNetMask() const;
    std::string GetStrIP() const;
    std::string GetSN() const;
    std::string GetModelName() const;
    std::string GetStrMac() const;
    std::string GetDisPlayName() const;
    unsigned int GetDevMode() const;

    // Compares numerically, so "192.168.001.020" matches 192.168.1.20.
    bool IsMyIP(const std::string& ip) const;
    // In the interface's subnet: same mask as the interface, and both
    // addresses agree under it.
    bool IsSameSubnetWithIF() const;
    // The same test for a proposed address and mask; the gateway is not examined.
    bool IsSameSubnetWithIF(char* ip, char* mask, char* gateway) const;
    bool IsImplemented(MANUFACTURER_SPECIFIC_INFORMATION feature) const;

    // Unlinks this object and its record from the interface's lists without
    // deleting it; the caller owns the object afterwards.
    void ReleaseMeFromList();
    CInterface* GetIF();
    unsigned int GetHostSubnetMask();
    void SetDeviceInfo(const boost::shared_ptr<CDeviceInfo>& info);

    // Camera IP configuration commands (DeviceIPCommands.cpp)
    bool SetForceIPEx(const char* ip, const char* mask, const char* gateway, const char* name,
                      unsigned int mode, std::string& err) const;
    bool Reset(unsigned int command) const;
    bool SendCustomControlCommand(const FORCEIP_EX_CMD_DEF& command) const;
    bool IsAnyoneHasTheIP(char* ip) const;

private:
    void __SendForceIPExCmd(const char* ip, const char* mask, const char* gateway, const char* name,
                            unsigned int mode) const;
    void __SendForceIPCmd() const;
    // End of camera IP configuration commands

private:
    void __SetDeviceAccessStatus(int value);

    CTL* m_pTL;
    CInterface* m_pInterface;

public:
    // Public: the window program's views read the record directly.
    boost::shared_ptr<CDeviceInfo> m_pDeviceInfo;

private:
    CDevice(const CDevice&);
    CDevice& operator=(const CDevice&);
};

// Predicates for std::find_if over camera and interface lists. They carry
// the adaptable-function typedefs, so std::bind2nd accepts them too.
class CCmpareSameDevice
{
public:
    typedef CDevice* first_argument_type;
    typedef CDevice* second_argument_type;
    typedef bool result_type;
    bool operator()(CDevice* a, CDevice* b) const;
};

class CCmpareDeviceIP
{
public:
    typedef CDevice* first_argument_type;
    typedef unsigned int second_argument_type;
    typedef bool result_type;
    bool operator()(CDevice* pDevice, unsigned int ip) const;
};

class CCmpareInterfaceIP
{
public:
    typedef CInterface* first_argument_type;
    typedef unsigned int second_argument_type;
    typedef bool result_type;
    bool operator()(CInterface* pInterface, unsigned int ip) const;
};

} // namespace Client
} // namespace GenICam

#endif
