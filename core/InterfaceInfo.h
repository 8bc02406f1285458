#ifndef KESTREL_INTERFACEINFO_H
#define KESTREL_INTERFACEINFO_H

#include "INICAdapter.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace GenICam {
namespace Client {

// One network interface as the core keeps it between refreshes, built from one
// NIC_INFO listing. Its identity is the MAC text.
class CInterfaceInfo
{
public:
    explicit CInterfaceInfo(const NIC_INFO& nic);
    CInterfaceInfo(CInterfaceInfo& other);
    CInterfaceInfo& operator=(const CInterfaceInfo& other);
    virtual ~CInterfaceInfo();

    // GenTL interface information: 0 ID, 1 display name, 2 transport type.
    virtual void GetInfo(int id, int* type, void* buffer, size_t* size);

    // Same adapter, and the same address, mask and gateway lists in the same order.
    bool operator==(const CInterfaceInfo& other) const;
    bool IsSameInterface(const CInterfaceInfo& other) const;
    bool IsMyID(const std::string& id) const;

    unsigned int GetIntIP(unsigned int index);
    std::string GetStrIP(unsigned int index);
    unsigned int GetIntSubnetMask(unsigned int index);
    std::string GetStrSubnetMask(unsigned int index);
    unsigned int GetIntGateway(unsigned int index);
    std::string GetStrGateway(unsigned int index);
    size_t GetNumSubnets() const;
    size_t GetNumGateways() const;

    std::string GetDisplayName() const;
    std::string GetStrMAC() const;
    std::string GetStrDescription() const;
    void GetHexMAC(unsigned char* out) const;
    uint64_t GetInt64MAC() const;

private:
    void __CopyFrom(const CInterfaceInfo& other);

    std::string m_strID;
    std::string m_strDisplayName;
    std::vector<unsigned int> m_vecIP;
    std::vector<unsigned int> m_vecSubnetMask;
    std::vector<unsigned int> m_vecGateway;
    std::vector<std::string> m_vecStrIP;
    std::vector<std::string> m_vecStrSubnetMask;
    std::vector<std::string> m_vecStrGateway;
    std::string m_strMAC;
    std::string m_strDescription;
    std::string m_strName;
    unsigned char m_szMAC[6];
};

} // namespace Client
} // namespace GenICam

#endif
