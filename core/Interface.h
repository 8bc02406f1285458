#ifndef KESTREL_CORE_INTERFACE_H
#define KESTREL_CORE_INTERFACE_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "DeviceInfo.h"
#include "InterfaceInfo.h"
#include "RyObjectBase.h"

namespace GenICam {
namespace Client {

class CTL;
class CDevice;

// One network interface of the computer with the cameras that answered its
// last discovery. The object lives as long as the operating system lists its
// MAC address; its camera objects live only until a refresh of this
// interface sees a change.
class CInterface : public CRyObjectBase
{
public:
    CInterface(boost::shared_ptr<CInterfaceInfo> pInterfaceInfo, CTL* pTL);
    virtual ~CInterface();

    virtual bool IsMe(const std::string& id);
    virtual void GetNumDevices(unsigned int* pNum);
    virtual void GetDeviceID(unsigned int index, std::string& ID);
    virtual void GetInfo(int id, int* pType, void* pBuffer, size_t* pSize);
    // One refresh of this interface on the calling thread. Writes through
    // pChanged (when not null) whether the camera list changed.
    virtual void UpdateDeviceList(bool* pChanged, uint64_t timeoutMs);

    // Accessors of the first address, mask and gateway. An address or mask
    // that the listing lacks makes its getter throw the record's index error.
    unsigned int GetInterfaceIP() const;
    unsigned int GetInterfaceSubnetMask();
    std::string GetInterfaceStrIP() const;
    std::string GetInterfaceStrSubNet() const;
    std::string GetInterfaceStrGateWay() const;
    std::string GetInterfaceDescription() const;
    std::string GetStrMAC();
    void GetHexMAC(unsigned char* pMac);
    std::string GetDisplayName() const;
    // The live list, without a lock: not to be read while a refresh runs.
    std::vector<CDevice*>& GetDeviceList();

    void StartUpdateThread();
    static void* OnThreadUpdateDeviceList(void* p);
    void KillUpdateThread();
    pthread_t GetThreadHandle();
    void ClearThreadHandle();

    bool GetDevObjByID(std::string ID, CDevice** ppDevice);
    bool GetDevObjByID(std::string ID, const CDevice** ppDevice);
    bool IsExitSameIP(char* IP);
    // Unlinks one camera object and its record; the caller owns the object.
    void ReleaseDevice(const std::string& ID);

    bool IsMyInfo(const boost::shared_ptr<CInterfaceInfo>& pInfo) const;
    void SetInterfaceInfo(const boost::shared_ptr<CInterfaceInfo>& pInfo);

private:
    typedef std::vector<boost::shared_ptr<CDeviceInfo> > DeviceInfoList;
    typedef std::unordered_multimap<std::string, const CDeviceInfo*> DeviceInfoIndex;

    void __GetAllDeviceStatus(unsigned int hostIp, unsigned int hostMask, const std::string& description,
                              DeviceInfoList& list);
    bool __IsInSameSubnet(unsigned int hostIp, unsigned int hostMask, CDeviceInfo& info) const;
    bool __IsDeviceInfoListChange(const DeviceInfoList& list);
    bool __IsDevcieInfoKnown(const boost::shared_ptr<CDeviceInfo>& pInfo, const DeviceInfoIndex& known) const;
    void __UpdateDeviceListInfo();
    bool __FindDeviceInfo(CDevice* pDevice);
    void __DeleteAllDevices();

    CInterface(const CInterface&);
    CInterface& operator=(const CInterface&);

    boost::shared_ptr<CInterfaceInfo> m_pInterfaceInfo;
    CTL* m_pTL;
    boost::recursive_mutex m_mutexDevice;
    DeviceInfoList m_vecDeviceInfo;
    std::vector<CDevice*> m_vecDevice;
    boost::recursive_mutex m_mutexDeviceInfo;
    boost::recursive_mutex m_mutexDiscovery;
    pthread_t m_hUpdateThread;
};

} // namespace Client
} // namespace GenICam

#endif
