#ifndef KESTREL_CORE_DEVICEMANAGER_H
#define KESTREL_CORE_DEVICEMANAGER_H

#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

namespace GenICam {
namespace Client {

class CTL;
class CDevice;

// Entry to the device core: owns the object tree, refreshes it, and answers
// look-ups. Nothing may read the tree, or use a pointer taken from it, while
// a refresh runs; waiters poll ms_bUpdateFlag.
class CDeviceManager
{
public:
    static CDeviceManager* GetInstanse();
    static void ReleaseInstance();

    int InitEnvironment();
    int UnInitEnvironment();

    // A whole refresh on the calling thread. Each interface's discovery lasts
    // 500 ms whatever time-out is passed here.
    int UpdateDeviceList(uint64_t timeoutMs);
    std::string GetLastErrorDescription();
    CTL* GetTLObject();

    bool GetDevObjByID(std::string ID, CDevice** ppDevice);
    bool GetDevObjByID(std::string ID, const CDevice** ppDevice);
    bool IsExitSameIP(char* IP);
    // Also clears every camera's same-address flag; the next refresh sets them again.
    void GetAllDevice(std::vector<CDevice*>* pList);
    bool CheckDeviceFromList(const std::vector<std::string>& IDs);
    bool GetCheckResult();

    // True exactly while UpdateDeviceList runs.
    static std::atomic<bool> ms_bUpdateFlag;

    virtual ~CDeviceManager();

private:
    CDeviceManager();
    CDeviceManager(const CDeviceManager&);
    CDeviceManager& operator=(const CDeviceManager&);

    void __GetAllDevice(std::vector<CDevice*>& list);
    void __DeleteRepeatDevices();
    void __SetSameInterfaceFlag();
    void __SetSameDeviceFlag();
    bool __IsSubset(const std::vector<std::string>& requested, const std::vector<std::string>& listed);

    CTL* m_pTL;
    bool m_bCheckResult;

    static CDeviceManager* m_pTLManager;
};

} // namespace Client
} // namespace GenICam

#endif
