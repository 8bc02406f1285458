#ifndef KESTREL_CORE_IPCONFIGFACTORY_H
#define KESTREL_CORE_IPCONFIGFACTORY_H

#include <vector>

namespace GenICam {
namespace Client {

class CInterface;
class CIPConfigAllDevices;

// How the cameras of one interface are treated in a configure-all run.
enum IPCONFIG_ENVIRONMENT_TYPE
{
    // The interface's own address is usable: its cameras are configured.
    IPCONFIG_ENV_NETCARD_IP_VALID = 1,
    // Its address is 0 or link-local: its cameras' usable addresses are only
    // recorded as used.
    IPCONFIG_ENV_NETCARD_IP_INVALID = 2
};

// Set-up of a configure-all run: records the addresses no camera may be
// given and creates one configuration object per interface to configure.
class CIPConfigFactory
{
public:
    CIPConfigFactory();
    ~CIPConfigFactory();

    // The caller owns the objects appended to vecObjects (a null entry stands
    // for one that could not be allocated).
    bool CreateObject(std::vector<CIPConfigAllDevices*>& vecObjects);
    bool GetInterFaceList();
    bool CheckConfigType(CInterface* pInterface, IPCONFIG_ENVIRONMENT_TYPE* pType);

private:
    CIPConfigFactory(const CIPConfigFactory&);
    CIPConfigFactory& operator=(const CIPConfigFactory&);

    std::vector<CInterface*> m_vecInterface;
};

} // namespace Client
} // namespace GenICam

#endif
