#ifndef KESTREL_CORE_DEVICEDISCOVERY_H
#define KESTREL_CORE_DEVICEDISCOVERY_H

#include "DeviceInfo.h"
#include "GvcpProtocol.h"

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

namespace GenICam {
namespace Client {

class CGVCPDiscoveryPort;

// One discovery on one interface: broadcast DISCOVERY, then collect the
// acknowledges of a time window into records, one per device ID.
class CDeviceDiscovery
{
public:
    CDeviceDiscovery(unsigned int hostIp, std::string description);
    virtual ~CDeviceDiscovery();

    virtual int SendDiscoveryCmd();
    virtual void GetDeviceInfoList(std::vector<boost::shared_ptr<CDeviceInfo> >& list,
                                   unsigned long timeoutMs);

private:
    CDeviceDiscovery(const CDeviceDiscovery&);
    CDeviceDiscovery& operator=(const CDeviceDiscovery&);

    std::string __GetVendorMacFlag();
    bool __IsDeviceInlist(std::vector<boost::shared_ptr<CDeviceInfo> >& list,
                          const boost::shared_ptr<CDeviceInfo>& info);
    bool __CheckVendorMacFlag(const RY_DISCOVERY_ACK& ack);

    CGVCPDiscoveryPort* m_pDiscoveryPort;
    std::string m_strVendorMacFlag;
};

} // namespace Client
} // namespace GenICam

#endif
