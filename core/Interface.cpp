/*
 * Keeps one network interface's camera records, and one camera object built from each record.
 * UpdateDeviceList broadcasts a discovery, asks each camera in the interface's subnet for its
 * access status through a control port, and compares the answers with the current records. When
 * they differ, it sorts the answers, swaps them in, and deletes and rebuilds every camera object.
 * A refresh can run on a pthread that StartUpdateThread starts and KillUpdateThread joins. Three
 * recursive mutexes guard the records, the objects and the discovery teardown; where both list
 * locks are held, the records lock comes first.
 */
#include "Interface.h"

#include <unistd.h>

#include <algorithm>

#include "AppException.h"
#include "Device.h"
#include "DeviceDiscovery.h"
#include "GVCPCtrlPort.h"
#include "Helper.h"
#include "InstanceFactory.h"
#include "ipcalc.h"

namespace GenICam {
namespace Client {

namespace {

// Each interface's refresh thread collects acknowledges for this long.
const uint64_t kThreadDiscoveryTimeoutMs = 500;

} // namespace

CInterface::CInterface(boost::shared_ptr<CInterfaceInfo> pInterfaceInfo, CTL* pTL)
    : m_pInterfaceInfo(pInterfaceInfo), m_pTL(pTL), m_hUpdateThread(0)
{
}

CInterface::~CInterface()
{
    try
    {
        // Joining comes first because the thread's refresh reads and rebuilds both lists; each
        // later step has its own guard, so one failure does not skip the others.
        KillUpdateThread();
    }
    catch (...)
    {
    }
    try
    {
        __DeleteAllDevices();
    }
    catch (...)
    {
    }
    try
    {
        m_vecDeviceInfo.clear();
    }
    catch (...)
    {
    }
    m_pInterfaceInfo.reset();
}

// ---------------------------------------------------------------------------
// Accessors
// ---------------------------------------------------------------------------

unsigned int CInterface::GetInterfaceIP() const
{
    return m_pInterfaceInfo->GetIntIP(0);
}

unsigned int CInterface::GetInterfaceSubnetMask()
{
    return m_pInterfaceInfo->GetIntSubnetMask(0);
}

std::string CInterface::GetInterfaceStrIP() const
{
    return m_pInterfaceInfo->GetStrIP(0);
}

std::string CInterface::GetInterfaceStrSubNet() const
{
    return m_pInterfaceInfo->GetStrSubnetMask(0);
}

std::string CInterface::GetInterfaceStrGateWay() const
{
    return m_pInterfaceInfo->GetStrGateway(0);
}

std::string CInterface::GetInterfaceDescription() const
{
    return m_pInterfaceInfo->GetStrDescription();
}

std::string CInterface::GetStrMAC()
{
    return m_pInterfaceInfo->GetStrMAC();
}

void CInterface::GetHexMAC(unsigned char* pMac)
{
    m_pInterfaceInfo->GetHexMAC(pMac);
}

std::string CInterface::GetDisplayName() const
{
    return m_pInterfaceInfo->GetStrDescription() + "(" + m_pInterfaceInfo->GetDisplayName() + ")";
}

std::vector<CDevice*>& CInterface::GetDeviceList()
{
    return m_vecDevice;
}

// ---------------------------------------------------------------------------
// GenTL-style queries
// ---------------------------------------------------------------------------

bool CInterface::IsMe(const std::string& id)
{
    return m_pInterfaceInfo->IsMyID(id);
}

void CInterface::GetNumDevices(unsigned int* pNum)
{
    if (pNum == NULL)
        throw CAppException("GetNumDevices", 674, -1009, "Invalid parameter.");
    // The lock is taken because a refresh swaps this vector; the null check above throws before
    // any locking.
    boost::recursive_mutex::scoped_lock lock(m_mutexDeviceInfo);
    *pNum = static_cast<unsigned int>(m_vecDeviceInfo.size());
}

void CInterface::GetDeviceID(unsigned int index, std::string& ID)
{
    boost::recursive_mutex::scoped_lock lock(m_mutexDeviceInfo);
    // Indexes follow the sorted order of the last changed refresh, and they shift when
    // ReleaseDevice removes a record.
    if (index >= m_vecDeviceInfo.size())
        throw CAppException("GetDeviceID", 703, -1009, Helper::MsgComposer(" Invalid Device Index %d", index));
    ID = m_vecDeviceInfo[index]->GetID();
}

void CInterface::GetInfo(int id, int* pType, void* pBuffer, size_t* pSize)
{
    m_pInterfaceInfo->GetInfo(id, pType, pBuffer, pSize);
}

// ---------------------------------------------------------------------------
// Refresh
// ---------------------------------------------------------------------------

void CInterface::UpdateDeviceList(bool* pChanged, uint64_t timeoutMs)
{
    bool bChanged = false;
    // GetIntIP throws when the listing has no address at all, which ends the refresh with the
    // lists untouched; the zero test below only covers an address read as 0.
    const unsigned int hostIp = m_pInterfaceInfo->GetIntIP(0);
    const std::string description = m_pInterfaceInfo->GetStrDescription();
    DeviceInfoList newList;

    // An interface without an address sends nothing; its cameras drop out.
    if (hostIp != 0)
    {
        CDeviceDiscovery* pDiscovery =
            CInstanceFactory::CreateDeviceDiscoveryIntstance(hostIp, description);
        // Both exits destroy the discovery object under m_mutexDiscovery; the rethrow leaves the
        // current records and objects as they were.
        try
        {
            pDiscovery->SendDiscoveryCmd();
            pDiscovery->GetDeviceInfoList(newList, static_cast<unsigned long>(timeoutMs));
        }
        catch (...)
        {
            boost::recursive_mutex::scoped_lock lock(m_mutexDiscovery);
            CInstanceFactory::DestoryDeviceDiscoveryIntstance(pDiscovery);
            throw;
        }
        boost::recursive_mutex::scoped_lock lock(m_mutexDiscovery);
        CInstanceFactory::DestoryDeviceDiscoveryIntstance(pDiscovery);
    }

    // With an address of 0, newList is empty and no camera is asked; the mask getter still throws
    // if the listing lacks a mask.
    __GetAllDeviceStatus(hostIp, m_pInterfaceInfo->GetIntSubnetMask(0), description, newList);

    // Statuses are set before this comparison, so a camera whose access status alone changed
    // counts as a change.
    bChanged = __IsDeviceInfoListChange(newList);
    if (bChanged)
    {
        // Sorting happens only on change, so GetDeviceID indexes follow DeviceInfoPtrOps order
        // rather than the order in which answers arrived.
        std::sort(newList.begin(), newList.end(), DeviceInfoPtrOps());
        boost::recursive_mutex::scoped_lock lockInfo(m_mutexDeviceInfo);
        // After the swap, newList holds the old records, which are released when it leaves scope;
        // every CDevice pointer handed out before is deleted by the rebuild.
        m_vecDeviceInfo.swap(newList);
        boost::recursive_mutex::scoped_lock lockDevice(m_mutexDevice);
        __UpdateDeviceListInfo();
    }

    // This is written only when the refresh completes; on a throw, pChanged is left as it was.
    if (pChanged != NULL)
        *pChanged = bChanged;
}

bool CInterface::__IsInSameSubnet(unsigned int hostIp, unsigned int hostMask, CDeviceInfo& info) const
{
    Cipcalc calc;
    // The masks must match exactly: a camera with mask 0xFFFF0000 under a host mask of 0xFFFFFF00
    // counts as outside, even when its address falls in the host's range.
    if (info.GetIntSubnetMask() != hostMask)
        return false;
    return calc.IsInSameSubnet(hostIp, info.GetIntIP(), hostMask);
}

void CInterface::__GetAllDeviceStatus(unsigned int hostIp, unsigned int hostMask, const std::string& description,
                                      DeviceInfoList& list)
{
    for (DeviceInfoList::iterator it = list.begin(); it != list.end(); ++it)
    {
        CDeviceInfo& info = **it;
        // A camera outside the interface's subnet is not asked: a unicast to
        // it would leave through the default route, not this interface.
        if (!__IsInSameSubnet(hostIp, hostMask, info))
        {
            // Cameras outside the subnet get status 0, the same value a queried camera keeps if
            // GetAccessStatus leaves status untouched.
            info.SetAccessStatus(0);
            continue;
        }
        // The factory's destroy function is the deleter, so the port is released even when
        // GetAccessStatus throws; that throw ends the whole refresh.
        boost::shared_ptr<CGVCPCtrlPort> pPort(
            CInstanceFactory::CreateGVCPCtrlPortIntstance(hostIp, info.GetIntIP(), description),
            &CInstanceFactory::DestoryGVCPCtrlPortIntstance);
        int status = 0;
        pPort->GetAccessStatus(status);
        // Each port is released before the next camera's port is created.
        pPort.reset();
        info.SetAccessStatus(status);
    }
}

bool CInterface::__IsDevcieInfoKnown(const boost::shared_ptr<CDeviceInfo>& pInfo,
                                      const DeviceInfoIndex& known) const
{
    // Equal records have equal device IDs, so only those need comparing.
    std::pair<DeviceInfoIndex::const_iterator, DeviceInfoIndex::const_iterator> range =
        known.equal_range(pInfo->GetID());
    for (DeviceInfoIndex::const_iterator it = range.first; it != range.second; ++it)
    {
        // Full records are compared, so a known ID with any changed field is not known.
        if (*it->second == *pInfo)
            return true;
    }
    return false;
}

bool CInterface::__IsDeviceInfoListChange(const DeviceInfoList& list)
{
    boost::recursive_mutex::scoped_lock lock(m_mutexDeviceInfo);
    // With equal sizes, every new record must equal some current record for the list to count as
    // unchanged.
    if (list.size() != m_vecDeviceInfo.size())
        return true;
    DeviceInfoIndex known;
    for (DeviceInfoList::const_iterator it = m_vecDeviceInfo.begin(); it != m_vecDeviceInfo.end(); ++it)
        known.insert(std::make_pair((*it)->GetID(), it->get()));
    for (DeviceInfoList::const_iterator it = list.begin(); it != list.end(); ++it)
    {
        if (!__IsDevcieInfoKnown(*it, known))
            return true;
    }
    return false;
}

void CInterface::__DeleteAllDevices()
{
    for (std::vector<CDevice*>::iterator it = m_vecDevice.begin(); it != m_vecDevice.end(); ++it)
        delete *it;
    m_vecDevice.clear();
}

void CInterface::__UpdateDeviceListInfo()
{
    __DeleteAllDevices();
    // Each new camera object receives the transport-layer pointer, this interface and its record.
    m_vecDevice.reserve(m_vecDeviceInfo.size());
    for (DeviceInfoList::iterator it = m_vecDeviceInfo.begin(); it != m_vecDeviceInfo.end(); ++it)
        m_vecDevice.push_back(new CDevice(m_pTL, this, *it));
}

bool CInterface::__FindDeviceInfo(CDevice* pDevice)
{
    // This is a linear search by ID that takes no lock itself.
    const std::string id = pDevice->GetDevID();
    for (DeviceInfoList::iterator it = m_vecDeviceInfo.begin(); it != m_vecDeviceInfo.end(); ++it)
    {
        if ((*it)->IsMyID(id))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Refresh thread
// ---------------------------------------------------------------------------

void CInterface::StartUpdateThread()
{
    // Restarting waits for the previous refresh to end, so this method never leaves two refresh
    // threads tracked by one interface.
    if (m_hUpdateThread != 0)
        KillUpdateThread();
    pthread_t hThread = 0;
    // The thread gets the raw this pointer; the destructor's join keeps the object alive until the
    // thread is done.
    if (pthread_create(&hThread, NULL, &CInterface::OnThreadUpdateDeviceList, this) != 0)
        throw CAppException("StartUpdateThread", 444, -1001, "Unexpected error");
    m_hUpdateThread = hThread;
}

void* CInterface::OnThreadUpdateDeviceList(void* p)
{
    CInterface* pInterface = static_cast<CInterface*>(p);
    bool bChanged = false;
    // No exception may leave a thread's start routine, so failures stop here and the change flag
    // is dropped.
    try
    {
        // A failed refresh leaves the interface with its previous cameras.
        pInterface->UpdateDeviceList(&bChanged, kThreadDiscoveryTimeoutMs);
    }
    catch (...)
    {
    }
    return NULL;
}

void CInterface::KillUpdateThread()
{
    // This waits and does not cancel: it can block for the discovery timeout plus every status
    // query.
    if (m_hUpdateThread != 0)
        pthread_join(m_hUpdateThread, NULL);
    m_hUpdateThread = 0;
}

pthread_t CInterface::GetThreadHandle()
{
    return m_hUpdateThread;
}

void CInterface::ClearThreadHandle()
{
    // The handle is forgotten without a join, so a later KillUpdateThread will not wait for that
    // thread.
    m_hUpdateThread = 0;
}

// ---------------------------------------------------------------------------
// Camera look-ups and removal
// ---------------------------------------------------------------------------

bool CInterface::GetDevObjByID(std::string ID, CDevice** ppDevice)
{
    // The loop walks a copy of the pointer vector, and the first match wins. The pointer it
    // returns is deleted by the next changed refresh.
    std::vector<CDevice*> devices = m_vecDevice;
    for (std::vector<CDevice*>::iterator it = devices.begin(); it != devices.end(); ++it)
    {
        if ((*it)->IsMe(ID))
        {
            *ppDevice = *it;
            return true;
        }
    }
    return false;
}

bool CInterface::GetDevObjByID(std::string ID, const CDevice** ppDevice)
{
    CDevice* pDevice = NULL;
    if (!GetDevObjByID(ID, &pDevice))
        return false;
    *ppDevice = pDevice;
    return true;
}

bool CInterface::IsExitSameIP(char* IP)
{
    // IP must be a C string; each camera object compares it as text through IsMyIP.
    const std::string ip(IP);
    std::vector<CDevice*> devices = m_vecDevice;
    for (std::vector<CDevice*>::iterator it = devices.begin(); it != devices.end(); ++it)
    {
        if ((*it)->IsMyIP(ip))
            return true;
    }
    return false;
}

void CInterface::ReleaseDevice(const std::string& ID)
{
    // The records lock is taken before the objects lock, the same order UpdateDeviceList uses.
    boost::recursive_mutex::scoped_lock lockInfo(m_mutexDeviceInfo);
    boost::recursive_mutex::scoped_lock lockDevice(m_mutexDevice);

    for (std::vector<CDevice*>::iterator it = m_vecDevice.begin(); it != m_vecDevice.end(); ++it)
    {
        if ((*it)->IsMe(ID))
        {
            // The object is only unlinked and not deleted. The loop stops at the first match,
            // since erase invalidates the iterator.
            m_vecDevice.erase(it);
            break;
        }
    }
    for (DeviceInfoList::iterator it = m_vecDeviceInfo.begin(); it != m_vecDeviceInfo.end(); ++it)
    {
        if ((*it)->IsMyID(ID))
        {
            // Once the record is gone, the next refresh sees a different count when the camera
            // still answers, and it rebuilds all objects.
            m_vecDeviceInfo.erase(it);
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// Used by the transport-layer object
// ---------------------------------------------------------------------------

bool CInterface::IsMyInfo(const boost::shared_ptr<CInterfaceInfo>& pInfo) const
{
    // Identity is the six raw MAC bytes, so an interface whose addresses changed is still matched.
    return m_pInterfaceInfo->IsSameInterface(*pInfo);
}

void CInterface::SetInterfaceInfo(const boost::shared_ptr<CInterfaceInfo>& pInfo)
{
    // The copy is made in place, so every holder of this shared record sees the new addresses; a
    // change of description or name alone is not copied.
    if (!(*m_pInterfaceInfo == *pInfo))
        *m_pInterfaceInfo = *pInfo;
}

} // namespace Client
} // namespace GenICam
