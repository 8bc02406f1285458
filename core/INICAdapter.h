#ifndef KESTREL_INICADAPTER_H
#define KESTREL_INICADAPTER_H

#include <string>
#include <vector>

namespace GenICam {
namespace Client {

// One raw listing of a network interface as the kernel reports it. Addresses are
// host-order values; the texts are their dotted forms, element by element.
struct NIC_INFO
{
    std::vector<unsigned int> m_vecIP;          // one address, or none when the query failed
    std::vector<unsigned int> m_vecGateway;     // always one element, 0 when no gateway
    std::vector<unsigned int> m_vecSubnetMask;  // one mask, or none when the query failed
    unsigned char m_szMAC[6] = {0, 0, 0, 0, 0, 0};
    std::vector<std::string> m_vecStrIP;
    std::vector<std::string> m_vecStrSubnetMask;
    std::vector<std::string> m_vecStrGateway;
    std::string m_strMAC;                       // "%02X-%02X-..." or empty
    std::string m_strDescription;               // operating-system interface name
    std::string m_strName;                      // the same name again
};

class INICAdapter
{
public:
    virtual ~INICAdapter() {}
    // Appends one record per IPv4 interface; reports no failure of its own.
    virtual void GetInterfaceList(std::vector<NIC_INFO>& list) = 0;
};

} // namespace Client
} // namespace GenICam

#endif
