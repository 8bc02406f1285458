/*
 * Central allocation point for the core's transport objects. Each Create returns a new heap object
 * of the Linux implementation, and the matching Destory deletes it. CreateNICAdapterIntstance
 * hands out the Linux adapter behind INICAdapter, so callers depend only on that interface.
 */
#include "InstanceFactory.h"

#include "DeviceDiscovery.h"
#include "GVCPCtrlPort.h"
#include "GVCPDiscoveryPort.h"
#include "LinuxAPI.h"
#include "LinuxNICAdapter.h"
#include "UdpComm.h"

namespace GenICam {
namespace Client {

// --- UDP socket -----------------------------------------------------------
CUdpComm* CInstanceFactory::CreateUdpCommIntstance()
{
    return new CUdpComm();
}

void CInstanceFactory::DestoryUdpCommIntstance(CUdpComm* pUdpComm)
{
    // Each object must be released once, by the Destory that matches its Create.
    delete pUdpComm;
}

// --- discovery port -------------------------------------------------------
CGVCPDiscoveryPort* CInstanceFactory::CreateGVCPDiscoveryPortIntstance(unsigned int hostIp,
                                                                       bool broadcast,
                                                                       std::string description)
{
    // Arguments are forwarded unchanged; description is taken by value.
    return new CGVCPDiscoveryPort(hostIp, broadcast, description);
}

void CInstanceFactory::DestoryGVCPDiscoveryPortIntstance(CGVCPDiscoveryPort* pPort)
{
    delete pPort;
}

// --- discovery collection and resource loader -----------------------------
CDeviceDiscovery* CInstanceFactory::CreateDeviceDiscoveryIntstance(unsigned int hostIp,
                                                                   std::string description)
{
    return new CDeviceDiscovery(hostIp, description);
}

void CInstanceFactory::DestoryDeviceDiscoveryIntstance(CDeviceDiscovery* pDiscovery)
{
    delete pDiscovery;
}

CLinuxAPI* CInstanceFactory::CreateLinuxAPIIntstance()
{
    return new CLinuxAPI();
}

void CInstanceFactory::DestoryLinuxAPIIntstance(CLinuxAPI* pLinuxAPI)
{
    delete pLinuxAPI;
}

// --- network-interface adapter --------------------------------------------
INICAdapter* CInstanceFactory::CreateNICAdapterIntstance()
{
    return new CLinuxNICAdapter();
}

void CInstanceFactory::DestoryNICAdapterIntstance(INICAdapter* pAdapter)
{
    // Deleted through the interface pointer; INICAdapter's virtual destructor makes the
    // CLinuxNICAdapter destructor run.
    delete pAdapter;
}

// --- control port ---------------------------------------------------------
CGVCPCtrlPort* CInstanceFactory::CreateGVCPCtrlPortIntstance(unsigned int hostIp, unsigned int devIp,
                                                             std::string description)
{
    return new CGVCPCtrlPort(hostIp, devIp, description);
}

void CInstanceFactory::DestoryGVCPCtrlPortIntstance(CGVCPCtrlPort* pPort)
{
    delete pPort;
}

} // namespace Client
} // namespace GenICam
