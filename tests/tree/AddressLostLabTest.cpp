// An interface whose address disappears between the kernel's listing and
// the address query comes out of the listing without an address. Such a
// record must not make the whole refresh fail when the same-address flags
// are set: it matches no other interface.
//
// The race is made deterministic by failing SIOCGIFADDR for one interface
// name: this binary's ioctl wraps the C library's one.
#include <dlfcn.h>
#include <errno.h>
#include <net/if.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>

#include <atomic>
#include <mutex>

#include "TreeLab.h"

namespace {

std::mutex g_faultMutex;
std::string g_noAddressFor;  // interface name whose address query fails

typedef int (*IoctlFn)(int, unsigned long, ...);

IoctlFn RealIoctl() {
    static IoctlFn real = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));
    return real;
}

void FailAddressQueryOf(const std::string& name) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_noAddressFor = name;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    if (request == SIOCGIFADDR && arg != nullptr) {
        const ifreq* req = static_cast<const ifreq*>(arg);
        std::lock_guard<std::mutex> lock(g_faultMutex);
        if (!g_noAddressFor.empty() && strncmp(req->ifr_name, g_noAddressFor.c_str(), IFNAMSIZ) == 0) {
            errno = EADDRNOTAVAIL;
            return -1;
        }
    }
    return RealIoctl()(fd, request, arg);
}

namespace kestrel {
namespace treetest {
namespace {

using lab::Lab;

TEST(AddressLost, InterfaceWithoutAddressMatchesNothingAndTheRefreshSucceeds) {
    Lab lab;
    const int seg0 = lab.AddSegment();
    const int seg1 = lab.AddSegment();
    const int seg2 = lab.AddSegment();
    const int seg3 = lab.AddSegment();
    lab.AddHostInterface(seg0, "h0", "172.16.9.1/24");
    lab.AddHostInterface(seg1, "h1", "172.16.9.1/24");
    lab.AddHostInterface(seg2, "h2", "10.0.0.1/24");
    lab.AddHostInterface(seg3, "h3", "192.168.50.1/24");
    lab.AddCameras(seg2, {Cam("02:00:00:00:00:09", "10.0.0.9")});
    // Two cameras with one address behind h3.
    lab.AddCameras(seg3, {Cam("02:00:00:00:00:31", "192.168.50.7")});
    lab.AddCameras(seg3, {Cam("02:00:00:00:00:32", "192.168.50.7")});

    Lab::HostScope scope(lab);
    ManagerSession mgr;

    FailAddressQueryOf("h2");
    ASSERT_EQ(0, mgr.Refresh()) << mgr->GetLastErrorDescription();

    CInterface* h2 = mgr.Interface("h2");
    ASSERT_NE(nullptr, h2);
    EXPECT_EQ("h2(IP Error[" + lab.HostMac("h2") + "])", h2->GetDisplayName());
    EXPECT_FALSE(h2->GetSameFlag());
    EXPECT_TRUE(h2->GetDeviceList().empty());
    EXPECT_TRUE(mgr.Interface("h0")->GetSameFlag());
    EXPECT_TRUE(mgr.Interface("h1")->GetSameFlag());
    EXPECT_FALSE(mgr.Interface("h3")->GetSameFlag());

    // The cameras' flags are set all the same.
    ASSERT_EQ(2u, mgr.Macs("h3").size());
    for (CDevice* pDevice : mgr.Interface("h3")->GetDeviceList())
        EXPECT_TRUE(pDevice->GetSameFlag()) << pDevice->GetStrMac();

    // The address is back in the next listing: the same interface object
    // takes it and finds its camera.
    FailAddressQueryOf("");
    ASSERT_EQ(0, mgr.Refresh());
    EXPECT_EQ(h2, mgr.Interface("h2"));
    EXPECT_EQ("10.0.0.1", h2->GetInterfaceStrIP());
    EXPECT_EQ((std::vector<std::string>{"02-00-00-00-00-09"}), mgr.Macs("h2"));
}

}  // namespace
}  // namespace treetest
}  // namespace kestrel
