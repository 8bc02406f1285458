/*
 * Prepares a configure-all run. It fetches the transport layer's current interfaces through the
 * device manager and reserves every interface's own address. For each interface with cameras, it
 * then either creates a CIPConfigNetCardIPValid or, when the interface has no usable address,
 * reserves its cameras' addresses. Only appends to the static used list, so Clear must come first.
 */
#include "IPConfigFactory.h"

#include "AppException.h"
#include "DeviceManager.h"
#include "IPConfigAllDevices.h"
#include "IPConfigNetCardIPValid.h"
#include "Interface.h"
#include "TL.h"
#include "ipcalc.h"

#include <new>

namespace GenICam {
namespace Client {

CIPConfigFactory::CIPConfigFactory()
{
}

CIPConfigFactory::~CIPConfigFactory()
{
}

bool CIPConfigFactory::GetInterFaceList()
{
    CDeviceManager* pManager = CDeviceManager::GetInstanse();
    if (pManager == NULL)
        return false;
    CTL* pTL = pManager->GetTLObject();
    if (pTL == NULL)
        return false;
    m_vecInterface = pTL->GetCurInterfaceList();
    return true;
}

bool CIPConfigFactory::CheckConfigType(CInterface* pInterface, IPCONFIG_ENVIRONMENT_TYPE* pType)
{
    if (pInterface == NULL || pType == NULL)
        return false;
    unsigned int ip = 0;
    try
    {
        ip = pInterface->GetInterfaceIP();
        // The mask is read only to check that it can be read; a throw here leaves the interface
        // unclassified.
        pInterface->GetInterfaceSubnetMask();
    }
    catch (CAppException&)
    {
        // An interface whose address or mask query throws is skipped and makes CreateObject return
        // false.
        return false;
    }
    *pType = IsIPValid(ip) ? IPCONFIG_ENV_NETCARD_IP_VALID : IPCONFIG_ENV_NETCARD_IP_INVALID;
    return true;
}

bool CIPConfigFactory::CreateObject(std::vector<CIPConfigAllDevices*>& vecObjects)
{
    if (!GetInterFaceList())
        return false;

    // Every interface's own usable address is taken, also of interfaces
    // without cameras.
    CIPConfigAllDevices::RecordUsedNetCardIP(m_vecInterface);

    bool bResult = true;
    for (size_t i = 0; i < m_vecInterface.size(); ++i)
    {
        CInterface* pInterface = m_vecInterface[i];
        if (pInterface == NULL || pInterface->GetDeviceList().empty())
            continue;
        IPCONFIG_ENVIRONMENT_TYPE type = IPCONFIG_ENV_NETCARD_IP_VALID;
        if (!CheckConfigType(pInterface, &type))
        {
            bResult = false;
            continue;
        }
        if (type == IPCONFIG_ENV_NETCARD_IP_VALID)
            vecObjects.push_back(new (std::nothrow) CIPConfigNetCardIPValid(pInterface));
        else
            // Cameras behind an interface without a usable address are left
            // alone, and their addresses are handed to nobody else.
            CIPConfigAllDevices::RecordUsedDeviceIP(pInterface->GetDeviceList());
    }
    // False if any interface could not be classified; objects for the others are still appended.
    return bResult;
}

} // namespace Client
} // namespace GenICam
