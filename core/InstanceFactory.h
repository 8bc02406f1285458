#ifndef KESTREL_CORE_INSTANCEFACTORY_H
#define KESTREL_CORE_INSTANCEFACTORY_H

#include <string>

namespace GenICam {
namespace Client {

class CUdpComm;
class CGVCPDiscoveryPort;
class CDeviceDiscovery;
class CLinuxAPI;
class INICAdapter;
class CGVCPCtrlPort;

// Paired creation and destruction of the core's transport objects. Create
// lets an allocation failure or the constructor's exception pass; Destory
// ignores null. (The names keep the library's established spelling.)
class CInstanceFactory
{
public:
    // --- UDP socket -------------------------------------------------------
    static CUdpComm* CreateUdpCommIntstance();
    static void DestoryUdpCommIntstance(CUdpComm* pUdpComm);

    // --- discovery port ---------------------------------------------------
    static CGVCPDiscoveryPort* CreateGVCPDiscoveryPortIntstance(unsigned int hostIp, bool broadcast,
                                                                std::string description);
    static void DestoryGVCPDiscoveryPortIntstance(CGVCPDiscoveryPort* pPort);

    // --- discovery collection and resource loader -------------------------
    static CDeviceDiscovery* CreateDeviceDiscoveryIntstance(unsigned int hostIp,
                                                            std::string description);
    static void DestoryDeviceDiscoveryIntstance(CDeviceDiscovery* pDiscovery);
    static CLinuxAPI* CreateLinuxAPIIntstance();
    static void DestoryLinuxAPIIntstance(CLinuxAPI* pLinuxAPI);

    // --- network-interface adapter ----------------------------------------
    static INICAdapter* CreateNICAdapterIntstance();
    static void DestoryNICAdapterIntstance(INICAdapter* pAdapter);

    // --- control port -----------------------------------------------------
    static CGVCPCtrlPort* CreateGVCPCtrlPortIntstance(unsigned int hostIp, unsigned int devIp,
                                                      std::string description);
    static void DestoryGVCPCtrlPortIntstance(CGVCPCtrlPort* pPort);

private:
    CInstanceFactory();
};

} // namespace Client
} // namespace GenICam

#endif
