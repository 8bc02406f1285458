#ifndef KESTREL_CORE_IPCONFIGALLDEVICES_H
#define KESTREL_CORE_IPCONFIGALLDEVICES_H

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

namespace GenICam {
namespace Client {

class CInterface;
class CDevice;

// What every reconfigured camera of one interface is sent besides its new
// address: the interface's mask, gateway "0.0.0.0" and mode 5 (persistent IP
// and link-local).
struct IP_CONFIG_SETTING
{
    char szSubnetMask[16];
    char szGateway[16];
    uint32_t nIPConfigMode;
};

// One interface's share of a configure-all run: keeps the cameras that
// already hold a unique usable address of the interface's subnet and gives
// every other camera a free one. The two static lists span the whole run and
// are emptied by Clear at its start; one run at a time.
class CIPConfigAllDevices
{
public:
    explicit CIPConfigAllDevices(CInterface* pInterface);
    virtual ~CIPConfigAllDevices();

    virtual bool ConfigAllDevices() = 0;

    static void Clear();
    static void RecordUsedNetCardIP(std::vector<CInterface*> vecInterface);
    static void RecordUsedDeviceIP(std::vector<CDevice*> vecDevice);
    void RecordIPAssignedToDev(std::vector<unsigned int>& vecIP);

    void MarkDev();
    bool GetIPList(std::vector<unsigned int>* pvecIP);
    bool ConfigDevIP(const IP_CONFIG_SETTING& setting, std::vector<CDevice*>& vecDevice,
                     std::vector<unsigned int>& vecIP);
    size_t GetConfigNum();

    // Addresses (host order) that no camera may be given in this run.
    static std::vector<unsigned int> ms_vecUsedIP;
    // Device IDs of the cameras that were to be re-addressed.
    static std::vector<std::string> ms_vecConfigDevID;

protected:
    CInterface* m_pInterface;
    std::vector<CDevice*> m_vecDevice;
    std::vector<CDevice*> m_vecConfigDevice;
    unsigned int m_nInterfaceIP;
    unsigned int m_nInterfaceMask;
    IP_CONFIG_SETTING m_setting;

private:
    bool __IsIPUsed(unsigned int ip);
    bool __GetAvailableNetCardIP(unsigned int ip, unsigned int mask, unsigned int* pOut);
    // First and last candidate of the subnet of ip under mask; false when
    // the range is empty.
    bool __GetCandidateRange(unsigned int ip, unsigned int mask, unsigned int* pFirst,
                             unsigned int* pLast);

    CIPConfigAllDevices(const CIPConfigAllDevices&);
    CIPConfigAllDevices& operator=(const CIPConfigAllDevices&);
};

} // namespace Client
} // namespace GenICam

#endif
