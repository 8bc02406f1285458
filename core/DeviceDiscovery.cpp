/*
 * Discovers cameras on one interface: the constructor opens a discovery port bound to the host
 * address and reads an optional vendor MAC prefix from string resource 104, SendDiscoveryCmd
 * broadcasts, and GetDeviceInfoList collects acknowledges for a fixed window. Each acknowledge
 * becomes a record, dropped when its ID is already in the caller's list.
 */
#include "DeviceDiscovery.h"

#include "AppException.h"
#include "GVCPDiscoveryPort.h"
#include "Helper.h"
#include "InstanceFactory.h"
#include "LinuxAPI.h"

#include <cstring>

namespace GenICam {
namespace Client {

namespace {
const unsigned int kVendorMacFlagResource = 104;
const size_t kVendorMacFlagLength = 17;  // a full MAC text
const unsigned long kSliceMs = 10;
} // namespace

CDeviceDiscovery::CDeviceDiscovery(unsigned int hostIp, std::string description)
    : m_pDiscoveryPort(NULL)
{
    m_pDiscoveryPort = CInstanceFactory::CreateGVCPDiscoveryPortIntstance(hostIp, true, description);
    // A failed or oversized resource read and the text "-" both leave the flag empty, which
    // __CheckVendorMacFlag treats as accepting every MAC.
    try
    {
        m_strVendorMacFlag = __GetVendorMacFlag();
    }
    catch (...)
    {
        m_strVendorMacFlag.clear();
    }
    if (m_strVendorMacFlag == "-")
        m_strVendorMacFlag.clear();
}

CDeviceDiscovery::~CDeviceDiscovery()
{
    CInstanceFactory::DestoryGVCPDiscoveryPortIntstance(m_pDiscoveryPort);
}

int CDeviceDiscovery::SendDiscoveryCmd()
{
    return m_pDiscoveryPort->SendDiscoveryPacket(Gvcp::kLimitedBroadcast);
}

void CDeviceDiscovery::GetDeviceInfoList(std::vector<boost::shared_ptr<CDeviceInfo> >& list,
                                         unsigned long timeoutMs)
{
    // The window always lasts about timeoutMs: cameras answer at their own
    // pace and there is no count to stop at.
    unsigned long nRemaining = timeoutMs;
    unsigned long nSlice = kSliceMs;
    const int64_t nStart = Helper::GetSystemCounterMs();
    // A timeoutMs of 0 collects nothing and returns at once.
    while (nRemaining != 0)
    {
        // A remainder below 10 ms shrinks the slice to it, so the final receive does not run past
        // the window.
        if (nRemaining < kSliceMs)
            nSlice = nRemaining;

        RY_DISCOVERY_ACK ack;
        std::memset(&ack, 0, sizeof(ack));
        bool bReceived = false;
        // Any other CAppException code is rethrown as a copy and ends the collection; records
        // already added stay in the list.
        try
        {
            m_pDiscoveryPort->RecvDiscoveryPacket(ack, static_cast<unsigned int>(nSlice));
            bReceived = true;
        }
        catch (CAppException& e)
        {
            // A quiet slice or a socket input error is an empty slice.
            if (e.GetErrorCode() != GC_ERR_TIMEOUT && e.GetErrorCode() != GC_ERR_IO)
                throw CAppException(e);
        }

        if (bReceived)
        {
            boost::shared_ptr<CDeviceInfo> pInfo(new CDeviceInfo(ack));
            // Compared by device ID against the whole list, so an entry the caller already had
            // keeps its older record.
            if (!__IsDeviceInlist(list, pInfo))
                list.push_back(pInfo);
        }

        // Unsigned on purpose: a wall clock stepped back gives a huge elapsed
        // time and ends the window instead of stretching it.
        const unsigned long nElapsed =
            static_cast<unsigned long>(Helper::GetSystemCounterMs() - nStart);
        nRemaining = nElapsed < timeoutMs ? timeoutMs - nElapsed : 0;
    }
}

std::string CDeviceDiscovery::__GetVendorMacFlag()
{
    boost::shared_ptr<CLinuxAPI> pLinuxAPI(CInstanceFactory::CreateLinuxAPIIntstance());
    char szBuffer[260];
    std::memset(szBuffer, 0, sizeof(szBuffer));
    const int nResult = pLinuxAPI->LoadString(kVendorMacFlagResource, szBuffer, kVendorMacFlagLength);
    if (nResult <= 0)
        throw CAppException("__GetVendorMacFlag", 88, GC_ERR_ERROR, "LoadString Failed!");
    // LoadString is limited to 17 characters, so a larger result is treated as an error.
    if (nResult > static_cast<int>(kVendorMacFlagLength))
        throw CAppException("__GetVendorMacFlag", 97, GC_ERR_ERROR, "GetResourseString Size is too big!");
    // strnlen bounds the copy to the buffer even without a terminator.
    return std::string(szBuffer, strnlen(szBuffer, sizeof(szBuffer)));
}

bool CDeviceDiscovery::__IsDeviceInlist(std::vector<boost::shared_ptr<CDeviceInfo> >& list,
                                        const boost::shared_ptr<CDeviceInfo>& info)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i]->IsMyID(info->GetID()))
            return true;
    }
    return false;
}

bool CDeviceDiscovery::__CheckVendorMacFlag(const RY_DISCOVERY_ACK& ack)
{
    if (m_strVendorMacFlag.empty())
        return true;
    // The flag is a prefix: a flag of 8 characters compares only the first 8 characters of the MAC
    // text.
    return CDeviceInfo(ack).GetStrMAC().compare(0, m_strVendorMacFlag.size(), m_strVendorMacFlag) == 0;
}

} // namespace Client
} // namespace GenICam
