/*
 * Handles the per-interface step of giving cameras addresses. The static used-address list gathers
 * every address that must not be handed out in a run: interface addresses, addresses of cameras
 * left alone, addresses cameras keep, and addresses about to be assigned. MarkDev splits this
 * interface's cameras into keepers and those needing an address. GetIPList walks the interface's
 * subnet range, skipping recorded addresses and addresses that answer an ARP probe, until it has
 * one address per queued camera. ConfigDevIP then sends the addresses to the queued cameras in
 * order.
 */
#include "IPConfigAllDevices.h"

#include "ARP.h"
#include "AppException.h"
#include "Device.h"
#include "Interface.h"
#include "ipcalc.h"

#include <algorithm>
#include <cstring>

namespace GenICam {
namespace Client {

std::vector<unsigned int> CIPConfigAllDevices::ms_vecUsedIP;
std::vector<std::string> CIPConfigAllDevices::ms_vecConfigDevID;

namespace {

// Linear search; duplicates in the list do not change the answer.
bool IsRecordedUsed(unsigned int ip)
{
    const std::vector<unsigned int>& used = CIPConfigAllDevices::ms_vecUsedIP;
    return std::find(used.begin(), used.end(), ip) != used.end();
}

} // namespace

CIPConfigAllDevices::CIPConfigAllDevices(CInterface* pInterface)
    : m_pInterface(pInterface), m_nInterfaceIP(0), m_nInterfaceMask(0)
{
    // Zeroed so the setting's strings are empty until a subclass fills them.
    std::memset(&m_setting, 0, sizeof(m_setting));
    if (m_pInterface != NULL)
        m_vecDevice = m_pInterface->GetDeviceList();
}

CIPConfigAllDevices::~CIPConfigAllDevices()
{
}

void CIPConfigAllDevices::Clear()
{
    ms_vecUsedIP.clear();
    ms_vecConfigDevID.clear();
}

void CIPConfigAllDevices::RecordUsedNetCardIP(std::vector<CInterface*> vecInterface)
{
    for (size_t i = 0; i < vecInterface.size(); ++i)
    {
        if (vecInterface[i] == NULL)
            continue;
        try
        {
            const unsigned int ip = vecInterface[i]->GetInterfaceIP();
            // Addresses IsIPValid rejects are not reserved.
            if (IsIPValid(ip))
                ms_vecUsedIP.push_back(ip);
        }
        catch (CAppException&)
        {
            // An interface listed without an address holds none.
        }
    }
}

void CIPConfigAllDevices::RecordUsedDeviceIP(std::vector<CDevice*> vecDevice)
{
    for (size_t i = 0; i < vecDevice.size(); ++i)
    {
        if (vecDevice[i] == NULL)
            continue;
        const unsigned int ip = vecDevice[i]->GetIntIP();
        if (IsIPValid(ip))
            ms_vecUsedIP.push_back(ip);
    }
}

void CIPConfigAllDevices::RecordIPAssignedToDev(std::vector<unsigned int>& vecIP)
{
    // Appended without removing duplicates; the list only grows until Clear.
    ms_vecUsedIP.insert(ms_vecUsedIP.end(), vecIP.begin(), vecIP.end());
}

void CIPConfigAllDevices::MarkDev()
{
    Cipcalc calc;
    for (size_t i = 0; i < m_vecDevice.size(); ++i)
    {
        CDevice* pDevice = m_vecDevice[i];
        if (pDevice == NULL)
            continue;
        const unsigned int ip = pDevice->GetIntIP();
        const unsigned int mask = pDevice->GetIntSubNetMask();

        // A camera on the subnet's network or broadcast address is not
        // reachable as a host there: treated like one outside the subnet.
        if (!IsIPValid(ip) || !calc.IsInSameSubnet(m_nInterfaceIP, ip, m_nInterfaceMask) ||
            mask != m_nInterfaceMask || !calc.IPisValidToMask(ip, m_nInterfaceMask))
        {
            // Queued in device-list order, which is also the order ConfigDevIP pairs cameras with
            // the ascending addresses from GetIPList.
            m_vecConfigDevice.push_back(pDevice);
            continue;
        }
        // Of several cameras with one address the first in camera order keeps
        // it; so does nobody when an interface or another camera holds it.
        if (IsRecordedUsed(ip))
            m_vecConfigDevice.push_back(pDevice);
        // Also recorded for a queued camera, so the address it still holds is not handed to
        // another camera.
        ms_vecUsedIP.push_back(ip);
    }
}

bool CIPConfigAllDevices::__GetCandidateRange(unsigned int ip, unsigned int mask,
                                              unsigned int* pFirst, unsigned int* pLast)
{
    Cipcalc calc;
    int first[4];
    int last[4];
    calc.getSubnetRange(ip, calc.calcbits(mask), first, last);

    // The octet arrays are not normalised (first[3] may pass 255); summed
    // without wrapping, a small subnet whose offset runs past its end gives
    // an empty range instead of one that wraps round the address space.
    const int64_t nFirst = (static_cast<int64_t>(first[0]) << 24) +
                           (static_cast<int64_t>(first[1]) << 16) +
                           (static_cast<int64_t>(first[2]) << 8) + first[3];
    const int64_t nLast = (static_cast<int64_t>(last[0]) << 24) +
                          (static_cast<int64_t>(last[1]) << 16) +
                          (static_cast<int64_t>(last[2]) << 8) + last[3];
    // Returns false before writing the outputs when the range is empty.
    if (nFirst > nLast || nFirst < 0)
        return false;
    *pFirst = calc.dottted_decial2long(first);
    *pLast = calc.dottted_decial2long(last);
    return true;
}

bool CIPConfigAllDevices::GetIPList(std::vector<unsigned int>* pvecIP)
{
    const size_t n = m_vecConfigDevice.size();
    // Nothing to configure counts as success, even with a null pvecIP.
    if (n == 0)
        return true;
    if (pvecIP == NULL)
        return false;

    unsigned int nFirst = 0;
    unsigned int nLast = 0;
    if (!__GetCandidateRange(m_nInterfaceIP, m_nInterfaceMask, &nFirst, &nLast))
        return false;
    // The counter is 64-bit, so candidate <= nLast still ends when nLast is 0xFFFFFFFF instead of
    // wrapping to 0.
    for (uint64_t candidate = nFirst; candidate <= nLast; ++candidate)
    {
        // Each candidate not already recorded costs one ARP probe through __IsIPUsed.
        if (__IsIPUsed(static_cast<unsigned int>(candidate)))
            continue;
        pvecIP->push_back(static_cast<unsigned int>(candidate));
        // Returns once there is one address per queued camera: with three queued cameras, the
        // first three free candidates in the range.
        if (pvecIP->size() >= n)
            return true;
    }
    // The range ran out first; the addresses found so far stay in pvecIP.
    return false;
}

bool CIPConfigAllDevices::__GetAvailableNetCardIP(unsigned int ip, unsigned int mask,
                                                  unsigned int* pOut)
{
    unsigned int nFirst = 0;
    unsigned int nLast = 0;
    if (pOut == NULL || !__GetCandidateRange(ip, mask, &nFirst, &nLast))
        return false;
    for (uint64_t candidate = nFirst; candidate <= nLast; ++candidate)
    {
        if (__IsIPUsed(static_cast<unsigned int>(candidate)))
            continue;
        *pOut = static_cast<unsigned int>(candidate);
        // Reserved at once so the next call picks a different address.
        ms_vecUsedIP.push_back(*pOut);
        return true;
    }
    return false;
}

bool CIPConfigAllDevices::__IsIPUsed(unsigned int ip)
{
    if (IsRecordedUsed(ip))
        return true;
    try
    {
        const std::string strOwnIp = m_pInterface->GetInterfaceStrIP();
        const std::string strOwnMac = m_pInterface->GetStrMAC();
        const std::string strIfName = m_pInterface->GetInterfaceDescription();
        Cipcalc calc;
        char szCandidate[16];
        calc.longtoip(ip, szCandidate);
        CARP arp;
        // A true result from DetectIP counts the address as used even though no list records it.
        return arp.DetectIP(szCandidate, strOwnIp.c_str(), strOwnMac.c_str(), strIfName.c_str());
    }
    catch (CAppException&)
    {
        // Without the interface's texts the address cannot be probed: never
        // hand out what might be taken.
        return true;
    }
}

bool CIPConfigAllDevices::ConfigDevIP(const IP_CONFIG_SETTING& setting,
                                      std::vector<CDevice*>& vecDevice,
                                      std::vector<unsigned int>& vecIP)
{
    Cipcalc calc;
    bool bResult = true;
    size_t nNextIP = 0;
    for (size_t i = 0; i < vecDevice.size(); ++i)
    {
        CDevice* pDevice = vecDevice[i];
        if (pDevice == NULL)
        {
            // A null entry consumes no address, so the next camera takes the address this entry
            // would have had.
            bResult = false;
            continue;
        }
        // Running out of addresses returns false at once; cameras already sent an address keep it.
        if (nNextIP >= vecIP.size())
            return false;
        char szIP[16];
        calc.longtoip(vecIP[nNextIP++], szIP);
        std::string strError;
        // A camera that fails keeps its new address recorded as used; the
        // others are still sent theirs.
        if (!pDevice->SetForceIPEx(szIP, setting.szSubnetMask, setting.szGateway, "",
                                   setting.nIPConfigMode, strError))
            bResult = false;
    }
    return bResult;
}

size_t CIPConfigAllDevices::GetConfigNum()
{
    // Counts the cameras MarkDev queued; zero before MarkDev runs.
    return m_vecConfigDevice.size();
}

} // namespace Client
} // namespace GenICam
