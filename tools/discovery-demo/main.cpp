// Builds a lab (one host interface, three simulated cameras on its segment),
// discovers the cameras from the host namespace as one interface refresh
// does, prints them and tears the lab down.
#include "AppException.h"
#include "DeviceDiscovery.h"
#include "DeviceInfo.h"
#include "InstanceFactory.h"
#include "Lab.h"

#include <boost/shared_ptr.hpp>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

using namespace GenICam::Client;
using kestrel::lab::CameraSettings;
using kestrel::lab::Lab;

namespace {
const char kHostIf[] = "kdemo0";
const char kHostCidr[] = "192.168.50.1/24";
// This is the same address as kHostCidr in numeric form. The discovery object gets this number
// while the lab gets the text, so the two must be changed together.
const unsigned int kHostIp = 0xC0A83201;      // 192.168.50.1
const unsigned long kDiscoveryWindowMs = 500;  // as every interface refresh
// main succeeds only when discovery finds exactly this many cameras, so this must equal the number
// of entries in DemoCameras.
const size_t kCameraCount = 3;

// The three cameras differ in which fields they set: only the first has a gateway, the second has
// no user name, and the third is link-local with a /16 mask and no mfr_info.
std::vector<CameraSettings> DemoCameras()
{
    return {
        {{"mac", "02:00:00:50:00:0b"}, {"ip", "192.168.50.11"}, {"gateway", "192.168.50.254"},
         {"manufacturer", "KestrelLab"}, {"model", "SimCam-A"}, {"version", "1.2.0"},
         {"serial", "A0001"}, {"user_name", "line-1"}, {"mfr_info", "hex:03"},
         {"ipconfig_current", "0x5"}},
        {{"mac", "02:00:00:50:00:0c"}, {"ip", "192.168.50.12"}, {"manufacturer", "KestrelLab"},
         {"model", "SimCam-B"}, {"version", "2.0.1"}, {"serial", "B0002"},
         {"mfr_info", "hex:02"}, {"ipconfig_current", "0x6"}},
        {{"mac", "02:00:00:50:00:0d"}, {"ip", "169.254.7.9"}, {"mask", "255.255.0.0"},
         {"manufacturer", "KestrelLab"}, {"model", "SimCam-C"}, {"version", "0.9.7"},
         {"serial", "C0003"}, {"user_name", "spare"}, {"ipconfig_current", "0x4"}},
    };
}

// Creates the discovery object for the host address and interface, sends one discovery command,
// then gathers replies for kDiscoveryWindowMs into the list it returns.
std::vector<boost::shared_ptr<CDeviceInfo> > Discover()
{
    std::vector<boost::shared_ptr<CDeviceInfo> > list;
    CDeviceDiscovery* pDiscovery = CInstanceFactory::CreateDeviceDiscoveryIntstance(kHostIp, kHostIf);
    try
    {
        pDiscovery->SendDiscoveryCmd();
        pDiscovery->GetDeviceInfoList(list, kDiscoveryWindowMs);
    }
    catch (...)
    {
        // The object is destroyed before the exception goes on, so a throw from either call does
        // not leave it behind; main's handlers then report the error.
        CInstanceFactory::DestoryDeviceDiscoveryIntstance(pDiscovery);
        throw;
    }
    CInstanceFactory::DestoryDeviceDiscoveryIntstance(pDiscovery);
    return list;
}

void Print(const CDeviceInfo& info)
{
    // Camera texts are data: always %s arguments.
    std::printf("%s\n", info.GetDisplayName().c_str());
    std::printf("  ID            %s\n", info.GetID().c_str());
    std::printf("  MAC           %s\n", info.GetStrMAC().c_str());
    std::printf("  IP            %s\n", info.GetStrIP().c_str());
    std::printf("  Subnet mask   %s\n", info.GetStrSubnetMask().c_str());
    std::printf("  Gateway       %s\n", info.GetStrGateway().c_str());
    std::printf("  Manufacturer  %s\n", info.GetManufacturerName().c_str());
    std::printf("  Model         %s\n", info.GetModelName().c_str());
    std::printf("  Version       %s\n", info.GetDeviceVersion().c_str());
    std::printf("  Serial        %s\n", info.GetSN().c_str());
    std::printf("  User name     %s\n", info.GetUserDefinedName().c_str());
    std::printf("  GigE Vision   %u.%u\n", info.GetSpecVersionMajor(), info.GetSpecVersionMinor());
    std::printf("  IP config     current 0x%08X, options 0x%08X\n", info.GetIPConfigCurrent(),
                info.GetIPConfigOptions());
    // Bit value 2 of the feature value means reset and bit value 1 means reconnect: a value of 3
    // prints yes and yes, and a value of 2 prints yes and no.
    std::printf("  Features      reset %s, reconnect %s\n",
                (info.GetRestartAndresetFeature() & 2) ? "yes" : "no",
                (info.GetRestartAndresetFeature() & 1) ? "yes" : "no");
}
} // namespace

int main()
{
    try
    {
        Lab lab;
        const int nSegment = lab.AddSegment();
        lab.AddHostInterface(nSegment, kHostIf, kHostCidr);
        lab.AddCameras(nSegment, DemoCameras());
        std::printf("Lab ready: host interface %s %s, %zu simulated cameras.\n", kHostIf, kHostCidr,
                    kCameraCount);

        // Declared outside the block so that the found records outlive the HostScope below.
        std::vector<boost::shared_ptr<CDeviceInfo> > list;
        {
            // Only the discovery runs while this object lives; it is destroyed at the closing
            // brace, before anything is printed.
            Lab::HostScope scope(lab);
            list = Discover();
        }
        std::printf("Discovery on %s found %zu camera(s):\n\n", kHostIf, list.size());
        for (size_t i = 0; i < list.size(); ++i)
        {
            Print(*list[i]);
            std::printf("\n");
        }
        // Any other count, more or fewer than three, makes the exit code 1.
        return list.size() == kCameraCount ? 0 : 1;
    }
    catch (CAppException& e)
    {
        // This handler, listed first, tells discovery errors apart from lab errors; both handlers
        // fall through to return 1.
        std::fprintf(stderr, "discovery failed: %s\n", e.what());
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "lab failed: %s\n", e.what());
    }
    return 1;
}
