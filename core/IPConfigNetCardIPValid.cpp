#include "IPConfigNetCardIPValid.h"

#include "AppException.h"
#include "Device.h"
#include "Interface.h"

#include <cstring>

namespace GenICam {
namespace Client {

namespace {
const char kGateway[] = "0.0.0.0";
// Persistent IP and link-local (GigE Vision IP configuration bits 1 and 4).
const uint32_t kConfigMode = 5;
} // namespace

CIPConfigNetCardIPValid::CIPConfigNetCardIPValid(CInterface* pInterface)
    : CIPConfigAllDevices(pInterface)
{
}

CIPConfigNetCardIPValid::~CIPConfigNetCardIPValid()
{
}

bool CIPConfigNetCardIPValid::GetNetCardIPConfig()
{
    if (m_pInterface == NULL)
        return false;
    std::string strMask;
    try
    {
        m_nInterfaceIP = m_pInterface->GetInterfaceIP();
        m_nInterfaceMask = m_pInterface->GetInterfaceSubnetMask();
        strMask = m_pInterface->GetInterfaceStrSubNet();
    }
    catch (CAppException&)
    {
        return false;
    }
    std::memset(&m_setting, 0, sizeof(m_setting));
    // A dotted mask has at most 15 characters; the field keeps its NUL.
    std::strncpy(m_setting.szSubnetMask, strMask.c_str(), sizeof(m_setting.szSubnetMask) - 1);
    std::strncpy(m_setting.szGateway, kGateway, sizeof(m_setting.szGateway) - 1);
    m_setting.nIPConfigMode = kConfigMode;
    return true;
}

bool CIPConfigNetCardIPValid::ConfigAllDevices()
{
    if (!GetNetCardIPConfig())
        return false;

    MarkDev();

    std::vector<unsigned int> vecIP;
    // Not enough free addresses: no camera of this interface is changed.
    if (!GetIPList(&vecIP))
        return false;

    // Every address is taken before anything is sent.
    RecordIPAssignedToDev(vecIP);
    const bool bResult = ConfigDevIP(m_setting, m_vecConfigDevice, vecIP);

    for (size_t i = 0; i < m_vecConfigDevice.size(); ++i)
    {
        if (m_vecConfigDevice[i] != NULL)
            ms_vecConfigDevID.push_back(m_vecConfigDevice[i]->GetDevID());
    }
    return bResult;
}

} // namespace Client
} // namespace GenICam
