/*
 * Decodes one discovery acknowledge into a camera record and serves the record's fields. The
 * constructor reads the numbers with Gvcp::Get16/Get32 at fixed offsets and keeps the six raw MAC
 * bytes. It then builds the text forms: the MAC text, dotted address texts through Cipcalc, and
 * bounded copies of the text fields. The model name and MAC texts make up the ID, and the IP is
 * added for the display name. Copying copies every field. operator== compares only the fields that
 * a refresh watches, and GetInfo hands selected fields to Helper::SetReturnParam by number.
 */
#include "DeviceInfo.h"

#include "AppException.h"
#include "Helper.h"
#include "ipcalc.h"

#include <cstring>

namespace GenICam {
namespace Client {

namespace {
// A camera text field may fill its whole width without a NUL: take the bytes
// up to the first NUL, never beyond the field.
std::string FieldText(const unsigned char* pAck, size_t nOffset, size_t nWidth)
{
    // At most nWidth bytes are scanned: a field "ABC" followed by NULs gives "ABC", and a field
    // filled completely gives all nWidth characters.
    const char* pField = reinterpret_cast<const char*>(pAck + nOffset);
    return std::string(pField, strnlen(pField, nWidth));
}

std::string AddressText(uint32_t nAddress)
{
    // Zero-filled so that every byte longtoip leaves unwritten reads as a terminator.
    char szText[260];
    std::memset(szText, 0, sizeof(szText));
    Cipcalc().longtoip(nAddress, szText);
    return szText;
}
} // namespace

// Only the access status starts at a fixed value. Every other field comes from the acknowledge,
// and later only SetAccessStatus changes it.
CDeviceInfo::CDeviceInfo(const RY_DISCOVERY_ACK& ack)
    : m_nAccessStatus(0)
{
    const unsigned char* pAck = ack.Bytes();

    m_nSpecVersionMajor = Gvcp::Get16(pAck, Gvcp::kDiscSpecMajorOffset);
    m_nSpecVersionMinor = Gvcp::Get16(pAck, Gvcp::kDiscSpecMinorOffset);
    m_nDeviceMode = Gvcp::Get32(pAck, Gvcp::kDiscDeviceModeOffset);

    // The raw bytes feed GetHexMAC and GetInt64MAC. The text prints each byte as two uppercase hex
    // digits joined by dashes, so a byte 0x0A prints as 0A, and IsMyMAC compares against that
    // exact form.
    std::memcpy(m_szMAC, pAck + Gvcp::kDiscMacOffset, Gvcp::kDiscMacSize);
    m_strMAC = Helper::MsgComposer("%02X-%02X-%02X-%02X-%02X-%02X", m_szMAC[0], m_szMAC[1],
                                   m_szMAC[2], m_szMAC[3], m_szMAC[4], m_szMAC[5]);

    m_nIPConfigOptions = Gvcp::Get32(pAck, Gvcp::kDiscIpConfigOptionsOffset);
    m_nIPConfigCurrent = Gvcp::Get32(pAck, Gvcp::kDiscIpConfigCurrentOffset);

    m_nIP = Gvcp::Get32(pAck, Gvcp::kDiscCurrentIpOffset);
    m_nSubnetMask = Gvcp::Get32(pAck, Gvcp::kDiscSubnetMaskOffset);
    m_nGateway = Gvcp::Get32(pAck, Gvcp::kDiscGatewayOffset);
    // The numbers serve comparisons (operator== and the same-address checks), and the texts serve
    // display and the display name.
    m_strIP = AddressText(m_nIP);
    m_strSubnetMask = AddressText(m_nSubnetMask);
    m_strGateway = AddressText(m_nGateway);

    m_strManufacturerName = FieldText(pAck, Gvcp::kDiscManufacturerOffset, Gvcp::kDiscManufacturerSize);
    m_strModelName = FieldText(pAck, Gvcp::kDiscModelOffset, Gvcp::kDiscModelSize);
    m_strDeviceVersion = FieldText(pAck, Gvcp::kDiscVersionOffset, Gvcp::kDiscVersionSize);
    // The first byte of this field is read again below as m_nFeatureFlags, so a nonzero capability
    // byte also becomes the first character of this text.
    m_strManufacturerSpecificInfo = FieldText(pAck, Gvcp::kDiscMfrInfoOffset, Gvcp::kDiscMfrInfoSize);
    m_strUserDefinedName = FieldText(pAck, Gvcp::kDiscUserNameOffset, Gvcp::kDiscUserNameSize);
    m_strSerialNumber = FieldText(pAck, Gvcp::kDiscSerialOffset, Gvcp::kDiscSerialSize);

    // The capability byte counts even when it is 0 and the text is empty.
    m_nFeatureFlags = pAck[Gvcp::kDiscMfrInfoOffset];

    // Camera texts are arguments, never the format.
    m_strID = Helper::MsgComposer("%s(%s)", m_strModelName.c_str(), m_strMAC.c_str());
    m_strDisplayName = Helper::MsgComposer("%s(%s[%s])", m_strModelName.c_str(), m_strIP.c_str(),
                                           m_strMAC.c_str());
}

// The members start default-constructed, then the assignment operator overwrites every field.
CDeviceInfo::CDeviceInfo(const CDeviceInfo& other)
{
    *this = other;
}

CDeviceInfo& CDeviceInfo::operator=(const CDeviceInfo& other)
{
    // A self-assignment returns at once, before any field is touched.
    if (this == &other)
        return *this;
    m_nSpecVersionMajor = other.m_nSpecVersionMajor;
    m_nSpecVersionMinor = other.m_nSpecVersionMinor;
    m_nDeviceMode = other.m_nDeviceMode;
    std::memcpy(m_szMAC, other.m_szMAC, sizeof(m_szMAC));
    m_strMAC = other.m_strMAC;
    m_nIPConfigOptions = other.m_nIPConfigOptions;
    m_nIPConfigCurrent = other.m_nIPConfigCurrent;
    m_nIP = other.m_nIP;
    m_nGateway = other.m_nGateway;
    m_nSubnetMask = other.m_nSubnetMask;
    m_strIP = other.m_strIP;
    m_strGateway = other.m_strGateway;
    m_strSubnetMask = other.m_strSubnetMask;
    m_strManufacturerName = other.m_strManufacturerName;
    m_strModelName = other.m_strModelName;
    m_strDeviceVersion = other.m_strDeviceVersion;
    m_strManufacturerSpecificInfo = other.m_strManufacturerSpecificInfo;
    m_strUserDefinedName = other.m_strUserDefinedName;
    m_strSerialNumber = other.m_strSerialNumber;
    m_strID = other.m_strID;
    m_strDisplayName = other.m_strDisplayName;
    m_nFeatureFlags = other.m_nFeatureFlags;
    m_nAccessStatus = other.m_nAccessStatus;
    return *this;
}

CDeviceInfo::~CDeviceInfo()
{
}

bool CDeviceInfo::IsMyID(const std::string& id) const
{
    // An exact, case-sensitive string match: the ID has the form model(MAC) with the MAC in
    // uppercase and dashes.
    return id == m_strID;
}

bool CDeviceInfo::IsMyMAC(const std::string& mac) const
{
    return mac == m_strMAC;
}

// The equality goes through IsMyID, so it covers the model name and MAC. It ignores the spec
// version, device mode, version, serial, manufacturer texts and feature flags.
bool CDeviceInfo::operator==(const CDeviceInfo& other) const
{
    // The fields whose change makes a refresh rebuild the interface's cameras.
    return IsMyID(other.GetID()) && m_strUserDefinedName == other.m_strUserDefinedName &&
           m_nIP == other.m_nIP && m_nGateway == other.m_nGateway &&
           m_nSubnetMask == other.m_nSubnetMask && m_nAccessStatus == other.m_nAccessStatus &&
           m_nIPConfigOptions == other.m_nIPConfigOptions &&
           m_nIPConfigCurrent == other.m_nIPConfigCurrent;
}

void CDeviceInfo::GetHexMAC(unsigned char* out) const
{
    // out must have room for six bytes.
    std::memcpy(out, m_szMAC, sizeof(m_szMAC));
}

uint64_t CDeviceInfo::GetInt64MAC() const
{
    uint64_t nMac = 0;
    // The bytes shift in most significant first: 01 02 03 04 05 06 gives 0x010203040506, and the
    // top two bytes stay zero.
    for (size_t i = 0; i < sizeof(m_szMAC); ++i)
        nMac = (nMac << 8) | m_szMAC[i];
    return nMac;
}

void CDeviceInfo::GetInfo(int id, int* pType, void* pBuffer, size_t* pSize)
{
    // Each known id passes one field and the caller's three pointers to Helper::SetReturnParam.
    // Ids 3 and above 5, and all negative ids, throw GC_ERR_NOT_IMPLEMENTED.
    switch (id)
    {
    case 0:
        Helper::SetReturnParam(pBuffer, pSize, pType, m_strID);
        break;
    case 1:
        Helper::SetReturnParam(pBuffer, pSize, pType, m_strManufacturerName);
        break;
    case 2:
        Helper::SetReturnParam(pBuffer, pSize, pType, m_strModelName);
        break;
    case 4:
        Helper::SetReturnParam(pBuffer, pSize, pType, m_strDisplayName);
        break;
    case 5:
        // The cast selects the int form of SetReturnParam for the status.
        Helper::SetReturnParam(pBuffer, pSize, pType, static_cast<int>(m_nAccessStatus));
        break;
    default:
        // %ld needs a long: passing the int as is would be undefined.
        throw CAppException("GetInfo", 425, GC_ERR_NOT_IMPLEMENTED,
                            Helper::MsgComposer("INFO ID %ld is out of range", static_cast<long>(id)));
    }
}

} // namespace Client
} // namespace GenICam
