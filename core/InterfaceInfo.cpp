/*
 * Holds one listed network interface: parallel numeric and text lists of addresses, masks and
 * gateways, the raw and text MAC, and a description. The ID and display name are derived once at
 * construction, and copying carries them over rather than recomputing them. Indexed getters throw
 * on an out-of-range index, and GetInfo answers the three GenTL queries. Equality checks the
 * adapter and its numeric lists, while IsSameInterface checks the adapter alone.
 */
#include "InterfaceInfo.h"

#include "AppException.h"
#include "Helper.h"

#include <cstring>

namespace GenICam {
namespace Client {

namespace {

// The index texts read "Index : 3 Invalid  when GetStrIP": two blanks before
// "when", as users have always seen them.
std::string IndexError(unsigned int index, const char* getter)
{
    return Helper::MsgComposer("Index : %d Invalid  when %s", static_cast<int>(index), getter);
}

} // namespace

CInterfaceInfo::CInterfaceInfo(const NIC_INFO& nic)
    : m_vecIP(nic.m_vecIP),
      m_vecSubnetMask(nic.m_vecSubnetMask),
      m_vecGateway(nic.m_vecGateway),
      m_vecStrIP(nic.m_vecStrIP),
      m_vecStrSubnetMask(nic.m_vecStrSubnetMask),
      m_vecStrGateway(nic.m_vecStrGateway),
      m_strMAC(nic.m_strMAC),
      m_strDescription(nic.m_strDescription),
      m_strName(nic.m_strName)
{
    // The six raw bytes are what IsSameInterface and GetInt64MAC use.
    std::memcpy(m_szMAC, nic.m_szMAC, sizeof(m_szMAC));
    // With no address text, the display name starts with "IP Error", followed by the MAC text in
    // brackets.
    const std::string& ip = m_vecStrIP.empty() ? std::string("IP Error") : m_vecStrIP[0];
    m_strDisplayName = Helper::MsgComposer("%s[%s]", ip.c_str(), m_strMAC.c_str());
    // The ID is the MAC text, so IsMyID matches text while IsSameInterface matches bytes.
    m_strID = m_strMAC;
}

CInterfaceInfo::CInterfaceInfo(CInterfaceInfo& other)
{
    __CopyFrom(other);
}

CInterfaceInfo& CInterfaceInfo::operator=(const CInterfaceInfo& other)
{
    if (this != &other)
        __CopyFrom(other);
    return *this;
}

CInterfaceInfo::~CInterfaceInfo()
{
}

// The derived ID and display name are copied as they stand and are not rebuilt from the other
// fields.
void CInterfaceInfo::__CopyFrom(const CInterfaceInfo& other)
{
    m_strID = other.m_strID;
    m_strDisplayName = other.m_strDisplayName;
    m_vecIP = other.m_vecIP;
    m_vecSubnetMask = other.m_vecSubnetMask;
    m_vecGateway = other.m_vecGateway;
    m_vecStrIP = other.m_vecStrIP;
    m_vecStrSubnetMask = other.m_vecStrSubnetMask;
    m_vecStrGateway = other.m_vecStrGateway;
    m_strMAC = other.m_strMAC;
    m_strDescription = other.m_strDescription;
    m_strName = other.m_strName;
    std::memcpy(m_szMAC, other.m_szMAC, sizeof(m_szMAC));
}

void CInterfaceInfo::GetInfo(int id, int* type, void* buffer, size_t* size)
{
    switch (id)
    {
    case 0:
        Helper::SetReturnParam(buffer, size, type, m_strID);
        break;
    case 1:
        Helper::SetReturnParam(buffer, size, type, m_strDisplayName);
        break;
    case 2:
        Helper::SetReturnParam(buffer, size, type, std::string("GEV"));
        break;
    default:
        // Any id other than 0, 1 or 2 throws, with the id in the message.
        throw CAppException("GetInfo", 255, -1003,
                            Helper::MsgComposer("Information %d not implemented", id));
    }
}

bool CInterfaceInfo::operator==(const CInterfaceInfo& other) const
{
    // The text lists, description and name take no part, so a renamed description alone compares
    // equal.
    return IsSameInterface(other) && m_vecIP == other.m_vecIP &&
           m_vecSubnetMask == other.m_vecSubnetMask && m_vecGateway == other.m_vecGateway;
}

bool CInterfaceInfo::IsSameInterface(const CInterfaceInfo& other) const
{
    return std::memcmp(m_szMAC, other.m_szMAC, sizeof(m_szMAC)) == 0;
}

bool CInterfaceInfo::IsMyID(const std::string& id) const
{
    return id == m_strID;
}

unsigned int CInterfaceInfo::GetIntIP(unsigned int index)
{
    // An out-of-range index throws; this getter reports -1009, and the other indexed getters
    // report -1001.
    if (index >= m_vecIP.size())
        throw CAppException("GetIntIP", 315, -1009, IndexError(index, "GetIntIP"));
    return m_vecIP[index];
}

std::string CInterfaceInfo::GetStrIP(unsigned int index)
{
    if (index >= m_vecStrIP.size())
        throw CAppException("GetStrIP", 340, -1001, IndexError(index, "GetStrIP"));
    return m_vecStrIP[index];
}

unsigned int CInterfaceInfo::GetIntSubnetMask(unsigned int index)
{
    if (index >= m_vecSubnetMask.size())
        throw CAppException("GetIntSubnetMask", 365, -1001, IndexError(index, "GetIntSubnetMask"));
    return m_vecSubnetMask[index];
}

std::string CInterfaceInfo::GetStrSubnetMask(unsigned int index)
{
    if (index >= m_vecStrSubnetMask.size())
        throw CAppException("GetStrSubnetMask", 390, -1001, IndexError(index, "GetStrSubnetMask"));
    return m_vecStrSubnetMask[index];
}

unsigned int CInterfaceInfo::GetIntGateway(unsigned int index)
{
    if (index >= m_vecGateway.size())
        throw CAppException("GetIntGateway", 415, -1001, IndexError(index, "GetIntGateway"));
    return m_vecGateway[index];
}

std::string CInterfaceInfo::GetStrGateway(unsigned int index)
{
    if (index >= m_vecStrGateway.size())
        throw CAppException("GetStrGateway", 440, -1001, IndexError(index, "GetStrGateway"));
    return m_vecStrGateway[index];
}

size_t CInterfaceInfo::GetNumSubnets() const
{
    // This counts address texts, not masks.
    return m_vecStrIP.size();
}

size_t CInterfaceInfo::GetNumGateways() const
{
    return m_vecStrGateway.size();
}

std::string CInterfaceInfo::GetDisplayName() const
{
    return m_strDisplayName;
}

std::string CInterfaceInfo::GetStrMAC() const
{
    return m_strMAC;
}

std::string CInterfaceInfo::GetStrDescription() const
{
    return m_strDescription;
}

void CInterfaceInfo::GetHexMAC(unsigned char* out) const
{
    // out must hold at least six bytes.
    std::memcpy(out, m_szMAC, sizeof(m_szMAC));
}

uint64_t CInterfaceInfo::GetInt64MAC() const
{
    uint64_t value = 0;
    // The first byte ends up most significant: bytes 00 11 22 33 44 55 give 0x001122334455, so the
    // value never exceeds 48 bits.
    for (unsigned char byte : m_szMAC)
        value = (value << 8) | byte;
    return value;
}

} // namespace Client
} // namespace GenICam
