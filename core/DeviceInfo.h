#ifndef KESTREL_CORE_DEVICEINFO_H
#define KESTREL_CORE_DEVICEINFO_H

#include "GvcpProtocol.h"

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <stdint.h>
#include <string>

namespace GenICam {
namespace Client {

// One camera as decoded from its discovery acknowledge, plus the texts the
// rest of the system shows and compares.
class CDeviceInfo
{
public:
    // ack must hold a complete 256-byte acknowledge whose received length was
    // checked (the discovery port accepts nothing else).
    explicit CDeviceInfo(const RY_DISCOVERY_ACK& ack);
    CDeviceInfo(const CDeviceInfo& other);
    CDeviceInfo& operator=(const CDeviceInfo& other);
    virtual ~CDeviceInfo();

    bool IsMyID(const std::string& id) const;
    bool IsMyMAC(const std::string& mac) const;
    bool operator==(const CDeviceInfo& other) const;

    std::string GetID() const { return m_strID; }
    std::string GetStrMAC() const { return m_strMAC; }
    std::string GetStrIP() const { return m_strIP; }
    std::string GetModelName() const { return m_strModelName; }
    std::string GetSN() const { return m_strSerialNumber; }
    unsigned int GetIntIP() const { return m_nIP; }
    unsigned int GetIntSubnetMask() const { return m_nSubnetMask; }
    unsigned int GetDevMode() const { return m_nDeviceMode; }
    uint8_t GetRestartAndresetFeature() const { return m_nFeatureFlags; }
    void SetAccessStatus(int status) { m_nAccessStatus = status; }
    void GetHexMAC(unsigned char* out) const;
    uint64_t GetInt64MAC() const;

    // The remaining fields, read by the views and the console report.
    uint16_t GetSpecVersionMajor() const { return m_nSpecVersionMajor; }
    uint16_t GetSpecVersionMinor() const { return m_nSpecVersionMinor; }
    unsigned int GetIPConfigOptions() const { return m_nIPConfigOptions; }
    unsigned int GetIPConfigCurrent() const { return m_nIPConfigCurrent; }
    unsigned int GetIntGateway() const { return m_nGateway; }
    std::string GetStrGateway() const { return m_strGateway; }
    std::string GetStrSubnetMask() const { return m_strSubnetMask; }
    std::string GetManufacturerName() const { return m_strManufacturerName; }
    std::string GetDeviceVersion() const { return m_strDeviceVersion; }
    std::string GetManufacturerSpecificInfo() const { return m_strManufacturerSpecificInfo; }
    std::string GetUserDefinedName() const { return m_strUserDefinedName; }
    std::string GetDisplayName() const { return m_strDisplayName; }
    int GetAccessStatus() const { return m_nAccessStatus; }

    // GenTL-style device information: 0 ID, 1 manufacturer, 2 model,
    // 4 display text, 5 access status.
    void GetInfo(int id, int* pType, void* pBuffer, size_t* pSize);

    // A decoded record: every field is readable by the views and the jobs.
    // After decoding only the access status changes (SetAccessStatus).
    uint16_t m_nSpecVersionMajor;
    uint16_t m_nSpecVersionMinor;
    uint32_t m_nDeviceMode;
    unsigned char m_szMAC[6];
    std::string m_strMAC;
    uint32_t m_nIPConfigOptions;
    uint32_t m_nIPConfigCurrent;
    uint32_t m_nIP;
    uint32_t m_nGateway;
    uint32_t m_nSubnetMask;
    std::string m_strIP;
    std::string m_strGateway;
    std::string m_strSubnetMask;
    std::string m_strManufacturerName;
    std::string m_strModelName;
    std::string m_strDeviceVersion;
    std::string m_strManufacturerSpecificInfo;
    std::string m_strUserDefinedName;
    std::string m_strSerialNumber;
    std::string m_strID;
    std::string m_strDisplayName;
    uint8_t m_nFeatureFlags;
    int32_t m_nAccessStatus;
};

// Orders records by MAC text (std::sort over shared pointers).
struct DeviceInfoPtrOps
{
    bool operator()(const boost::shared_ptr<CDeviceInfo>& a,
                    const boost::shared_ptr<CDeviceInfo>& b) const
    {
        return a->GetStrMAC() < b->GetStrMAC();
    }
};

} // namespace Client
} // namespace GenICam

#endif
