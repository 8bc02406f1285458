/*
 * Wraps one camera: nearly every query forwards to the shared decoded record, while host-side
 * values (interface address and mask, unlinking from lists) come from the owning interface object.
 * The subnet checks compare numeric addresses under masks, and SetDeviceInfo swaps in a new record
 * only when it differs, so other holders of the old record keep it unchanged.
 */
#include "Device.h"

#include "Interface.h"
#include "ipcalc.h"

namespace GenICam {
namespace Client {

CDevice::CDevice(CTL* pTL, CInterface* pInterface, boost::shared_ptr<CDeviceInfo> pDeviceInfo)
    : m_pTL(pTL), m_pInterface(pInterface), m_pDeviceInfo(pDeviceInfo)
{
}

CDevice::~CDevice()
{
    // Drops only this object's share of the record; the interface's record list may still hold it.
    m_pDeviceInfo.reset();
}

bool CDevice::IsMe(const std::string& id)
{
    return m_pDeviceInfo->IsMyID(id);
}

std::string CDevice::GetDevID() const
{
    return m_pDeviceInfo->GetID();
}

unsigned int CDevice::GetIntIP() const
{
    return m_pDeviceInfo->GetIntIP();
}

unsigned int CDevice::GetIntSubNetMask() const
{
    return m_pDeviceInfo->GetIntSubnetMask();
}

std::string CDevice::GetStrIP() const
{
    return m_pDeviceInfo->GetStrIP();
}

std::string CDevice::GetSN() const
{
    return m_pDeviceInfo->GetSN();
}

std::string CDevice::GetModelName() const
{
    return m_pDeviceInfo->GetModelName();
}

std::string CDevice::GetStrMac() const
{
    return m_pDeviceInfo->GetStrMAC();
}

std::string CDevice::GetDisPlayName() const
{
    return m_pDeviceInfo->GetDisplayName();
}

unsigned int CDevice::GetDevMode() const
{
    return m_pDeviceInfo->GetDevMode();
}

bool CDevice::IsMyIP(const std::string& ip) const
{
    Cipcalc calc;
    return calc.iptolong(ip.c_str()) == m_pDeviceInfo->GetIntIP();
}

bool CDevice::IsSameSubnetWithIF() const
{
    const unsigned int hostIp = m_pInterface->GetInterfaceIP();
    const unsigned int hostMask = m_pInterface->GetInterfaceSubnetMask();
    const unsigned int devMask = m_pDeviceInfo->GetIntSubnetMask();
    if (devMask != hostMask)
        return false;
    return (hostIp & hostMask) == (m_pDeviceInfo->GetIntIP() & devMask);
}

bool CDevice::IsSameSubnetWithIF(char* ip, char* mask, char* /*gateway*/) const
{
    Cipcalc calc;
    const unsigned int m = calc.iptolong(mask);
    const unsigned int a = calc.iptolong(ip);
    const unsigned int hostIp = m_pInterface->GetInterfaceIP();
    const unsigned int hostMask = m_pInterface->GetInterfaceSubnetMask();
    if (m != hostMask)
        return false;
    return (hostIp & hostMask) == (a & m);
}

bool CDevice::IsImplemented(MANUFACTURER_SPECIFIC_INFORMATION feature) const
{
    // Bit test against the capability word: MSI_RESET (2) on a word of 3 gives true, on a word of
    // 1 false.
    return (m_pDeviceInfo->GetRestartAndresetFeature() & static_cast<unsigned int>(feature)) != 0;
}

void CDevice::ReleaseMeFromList()
{
    m_pInterface->ReleaseDevice(m_pDeviceInfo->GetID());
}

CInterface* CDevice::GetIF()
{
    return m_pInterface;
}

unsigned int CDevice::GetHostSubnetMask()
{
    return m_pInterface->GetInterfaceSubnetMask();
}

void CDevice::SetDeviceInfo(const boost::shared_ptr<CDeviceInfo>& info)
{
    // Equality is judged by CDeviceInfo's operator==; an equal new record is discarded so the
    // existing shared one stays in place.
    if (!(*info == *m_pDeviceInfo))
        m_pDeviceInfo = info;
}

void CDevice::__SetDeviceAccessStatus(int value)
{
    // The raw privilege states 2..4 map onto the access statuses 1..3.
    switch (value)
    {
    case 2:
        m_pDeviceInfo->SetAccessStatus(1);
        break;
    case 3:
        m_pDeviceInfo->SetAccessStatus(2);
        break;
    case 4:
        m_pDeviceInfo->SetAccessStatus(3);
        break;
    default:
        break;
    }
}

bool CCmpareSameDevice::operator()(CDevice* a, CDevice* b) const
{
    return a->IsMe(b->GetDevID());
}

bool CCmpareDeviceIP::operator()(CDevice* pDevice, unsigned int ip) const
{
    return pDevice->GetIntIP() == ip;
}

bool CCmpareInterfaceIP::operator()(CInterface* pInterface, unsigned int ip) const
{
    return pInterface->GetInterfaceIP() == ip;
}

} // namespace Client
} // namespace GenICam
