// The configure-all pass (the console program's build, first candidate at
// the network address + 11) against simulated cameras: which cameras are
// re-addressed, which address each is given, and what is never touched.

#include "ConfigAllDevicesThread.h"
#include "Device.h"
#include "DeviceManager.h"
#include "IPConfigAllDevices.h"
#include "ipcalc.h"

#include "IpcfgTestUtil.h"

#include <algorithm>
#include <memory>

using GenICam::Client::CConfigAllDevicesThread;
using GenICam::Client::CDevice;
using GenICam::Client::CDeviceManager;
using GenICam::Client::CIPConfigAllDevices;
using GenICam::Client::Cipcalc;
using kestrel::lab::CameraSettings;
using kestrel::lab::CapturedFrame;
using namespace ipcfgtest;

namespace {

const char kIf[] = "kh0";
const char kIf2[] = "kh1";

CameraSettings Camera(const std::string& mac, const std::string& ip, const std::string& mask)
{
    return CameraSettings{{"mac", mac}, {"ip", ip}, {"mask", mask}};
}

std::string CoreMac(const std::string& mac)
{
    std::string out = mac;
    std::replace(out.begin(), out.end(), ':', '-');
    std::transform(out.begin(), out.end(), out.begin(), ::toupper);
    return out;
}

// One lab with the device core running in its host namespace.
class Session
{
public:
    ~Session()
    {
        if (m_manager != nullptr)
        {
            m_manager->UnInitEnvironment();
            CDeviceManager::ReleaseInstance();
        }
        m_scope.reset();
    }

    // Enters the host namespace, starts the core and refreshes once.
    void Start()
    {
        m_scope.reset(new Lab::HostScope(lab));
        m_manager = CDeviceManager::GetInstanse();
        ASSERT_NE(m_manager, nullptr);
        ASSERT_EQ(m_manager->InitEnvironment(), 0);
        Refresh();
    }

    void Refresh()
    {
        ASSERT_EQ(m_manager->UpdateDeviceList(3000), 0) << m_manager->GetLastErrorDescription();
    }

    // One configure-all run as both programs start it.
    bool RunPass()
    {
        CIPConfigAllDevices::Clear();
        CConfigAllDevicesThread pass;
        return pass.ConfigAllDevicesThread();
    }

    CDevice* Find(const std::string& mac)
    {
        std::vector<CDevice*> all;
        m_manager->GetAllDevice(&all);
        for (CDevice* p : all)
            if (p->GetStrMac() == CoreMac(mac))
                return p;
        return nullptr;
    }

    size_t CameraCount()
    {
        std::vector<CDevice*> all;
        m_manager->GetAllDevice(&all);
        return all.size();
    }

    // Refreshes (bounded) until the camera is listed at ip; returns the
    // address it was last listed at ("" when not listed).
    std::string RefreshUntilAt(const std::string& mac, const std::string& ip, int timeoutMs = 6000)
    {
        const int64_t deadline = Lab::NowMs() + timeoutMs;
        std::string at;
        do
        {
            Refresh();
            CDevice* p = Find(mac);
            at = p != nullptr ? p->GetStrIP() : "";
        } while (at != ip && Lab::NowMs() < deadline);
        return at;
    }

    std::vector<CapturedFrame> OutgoingArp(const std::string& ifName, int waitMs)
    {
        std::vector<CapturedFrame> out;
        for (const CapturedFrame& f : lab.CapturedFrames(ifName, waitMs))
            if (f.outgoing)
                out.push_back(f);
        return out;
    }

    Lab lab;

private:
    std::unique_ptr<Lab::HostScope> m_scope;
    CDeviceManager* m_manager = nullptr;
};

class ConfigAll : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldOffset = Cipcalc::GetFirstHostOffset();
        Cipcalc::SetFirstHostOffset(11);
    }
    void TearDown() override { Cipcalc::SetFirstHostOffset(m_oldOffset); }

    // Asserts that the group received exactly these IP commands, in order:
    // each a 0x9000 for (mac, ip) with the interface's mask, gateway 0,
    // mode 5 and an empty name, followed by its FORCEIP.
    static void ExpectCommands(Lab& lab, int group,
                               const std::vector<std::pair<std::string, std::string>>& macIp,
                               const std::string& mask)
    {
        const std::vector<Datagram> received = lab.Received(group);
        const std::vector<Datagram> cmds = Commands(received, 0x9000, 59003);
        const std::vector<Datagram> forceIps = Commands(received, 0x0004, 59002);
        ASSERT_EQ(cmds.size(), macIp.size());
        ASSERT_EQ(forceIps.size(), macIp.size());
        for (size_t i = 0; i < macIp.size(); ++i)
        {
            SCOPED_TRACE(macIp[i].first);
            const std::vector<uint8_t>& b = cmds[i].bytes;
            ASSERT_EQ(b.size(), 84u);
            EXPECT_EQ(Lab::Hex(b),
                      Lab::Hex(ExpectedForceIpEx(Be16(b, 6), MacBytes(macIp[i].first), 5,
                                                 Ip(macIp[i].second), Ip(mask), 0, {})));
            EXPECT_EQ(Lab::Hex(forceIps[i].bytes),
                      Lab::Hex(ExpectedForceIp(Be16(forceIps[i].bytes, 6), MacBytes(macIp[i].first))));
            EXPECT_GE(forceIps[i].ms, cmds[i].ms);
        }
    }

    int m_oldOffset = 1;
};

TEST_F(ConfigAll, LinkLocalCameraGetsTheFirstCandidateOfTheProgram)
{
    const struct
    {
        int offset;
        const char* expected;
    } cases[] = {
        {11, "192.168.1.11"},  // console program
        {1, "192.168.1.1"},    // window program
    };
    const std::string mac = "02:00:00:00:01:0a";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.offset);
        Cipcalc::SetFirstHostOffset(c.offset);
        Session s;
        const int seg = s.lab.AddSegment();
        s.lab.AddHostInterface(seg, kIf, "192.168.1.100/24");
        const int group = s.lab.AddCameras(seg, {Camera(mac, "169.254.3.4", "255.255.0.0")});
        s.Start();
        ASSERT_EQ(s.CameraCount(), 1u);
        s.lab.ClearReceived(group);

        EXPECT_TRUE(s.RunPass());
        ExpectCommands(s.lab, group, {{mac, c.expected}}, "255.255.255.0");
        EXPECT_EQ(std::stoul(s.lab.GetCameraValue(group, 0, "persistent_mode"), nullptr, 0), 5u);
        EXPECT_EQ(s.RefreshUntilAt(mac, c.expected), c.expected);
        CDevice* p = s.Find(mac);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->IsSameSubnetWithIF());
    }
}

TEST_F(ConfigAll, OfTwoCamerasWithOneAddressTheLowerMacKeepsIt)
{
    Session s;
    const int seg = s.lab.AddSegment();
    s.lab.AddHostInterface(seg, kIf, "192.168.1.100/24");
    const std::string low = "02:00:00:00:01:0a";
    const std::string high = "02:00:00:00:01:0b";
    const int group = s.lab.AddCameras(seg, {Camera(high, "192.168.1.50", "255.255.255.0"),
                                             Camera(low, "192.168.1.50", "255.255.255.0")});
    s.Start();
    ASSERT_EQ(s.CameraCount(), 2u);
    s.lab.ClearReceived(group);

    EXPECT_TRUE(s.RunPass());
    ExpectCommands(s.lab, group, {{high, "192.168.1.11"}}, "255.255.255.0");
    ASSERT_EQ(CIPConfigAllDevices::ms_vecConfigDevID.size(), 1u);
    EXPECT_NE(CIPConfigAllDevices::ms_vecConfigDevID[0].find(CoreMac(high)), std::string::npos);
    EXPECT_EQ(s.RefreshUntilAt(high, "192.168.1.11"), "192.168.1.11");
    EXPECT_EQ(s.RefreshUntilAt(low, "192.168.1.50"), "192.168.1.50");
}

TEST_F(ConfigAll, AddressHeldByALabHostIsSkipped)
{
    Session s;
    const int seg = s.lab.AddSegment();
    s.lab.AddHostInterface(seg, kIf, "192.168.1.100/24");
    s.lab.AddPeerHost(seg, "192.168.1.11/24");
    const std::string mac = "02:00:00:00:01:0a";
    const int group = s.lab.AddCameras(seg, {Camera(mac, "169.254.3.4", "255.255.0.0")});
    s.Start();
    s.lab.ClearReceived(group);

    EXPECT_TRUE(s.RunPass());
    ExpectCommands(s.lab, group, {{mac, "192.168.1.12"}}, "255.255.255.0");
    EXPECT_EQ(s.RefreshUntilAt(mac, "192.168.1.12"), "192.168.1.12");
}

TEST_F(ConfigAll, CamerasOnTheInterfaceAddressOrWithAnotherMaskAreReaddressed)
{
    Session s;
    const int seg = s.lab.AddSegment();
    s.lab.AddHostInterface(seg, kIf, "192.168.1.100/24");
    const std::string onIfAddress = "02:00:00:00:01:0a";
    const std::string otherMask = "02:00:00:00:01:0b";
    // While two hosts of the link claim 192.168.1.100, unicast answers to it
    // may reach either, so both cameras answer discovery by broadcast; and
    // both sides accept datagrams whose source is one of their own addresses.
    CameraSettings shared = Camera(onIfAddress, "192.168.1.100", "255.255.255.0");
    shared["disc_ack"] = "broadcast";
    CameraSettings masked = Camera(otherMask, "192.168.1.60", "255.255.0.0");
    masked["disc_ack"] = "broadcast";
    const int groupShared = s.lab.AddCameras(seg, {shared});
    const int groupMask = s.lab.AddCameras(seg, {masked});
    SetNsSysctl(s.lab.HostNs(), "net/ipv4/conf/all/accept_local", "1");
    SetNsSysctl(s.lab.CameraNs(groupShared), "net/ipv4/conf/all/accept_local", "1");
    s.Start();
    ASSERT_EQ(s.CameraCount(), 2u);
    s.lab.ClearReceived(groupShared);
    s.lab.ClearReceived(groupMask);

    EXPECT_TRUE(s.RunPass());
    // Camera order is ascending MAC text, and the camera with another mask
    // gives up 192.168.1.60 although nobody else holds it.
    ExpectCommands(s.lab, groupShared, {{onIfAddress, "192.168.1.11"}, {otherMask, "192.168.1.12"}},
                   "255.255.255.0");
    EXPECT_EQ(s.RefreshUntilAt(onIfAddress, "192.168.1.11"), "192.168.1.11");
    EXPECT_EQ(s.RefreshUntilAt(otherMask, "192.168.1.12"), "192.168.1.12");
}

TEST_F(ConfigAll, CameraOnTheSubnetsNetworkAddressIsReaddressed)
{
    Session s;
    const int seg = s.lab.AddSegment();
    s.lab.AddHostInterface(seg, kIf, "192.168.1.100/24");
    const std::string mac = "02:00:00:00:01:0a";
    const int group = s.lab.AddCameras(seg, {Camera(mac, "192.168.1.0", "255.255.255.0")});
    s.Start();
    ASSERT_EQ(s.CameraCount(), 1u);
    s.lab.ClearReceived(group);

    EXPECT_TRUE(s.RunPass());
    ExpectCommands(s.lab, group, {{mac, "192.168.1.11"}}, "255.255.255.0");
}

TEST_F(ConfigAll, SubnetWithoutCandidatesFailsWithNothingSent)
{
    Session s;
    const int seg = s.lab.AddSegment();
    s.lab.AddHostInterface(seg, kIf, "192.168.1.100/29");
    const std::string mac = "02:00:00:00:01:0a";
    const int group = s.lab.AddCameras(seg, {Camera(mac, "169.254.3.4", "255.255.0.0")});
    s.Start();
    ASSERT_EQ(s.CameraCount(), 1u);
    s.lab.ClearReceived(group);
    s.lab.StartCapture(kIf, 0x0806);

    EXPECT_FALSE(s.RunPass());
    EXPECT_TRUE(ConfigTraffic(s.lab.Received(group)).empty());
    EXPECT_TRUE(s.OutgoingArp(kIf, 300).empty()) << "no candidate, no probe";
    EXPECT_EQ(s.lab.GetCameraValue(group, 0, "ip"), "169.254.3.4");
}

TEST_F(ConfigAll, CamerasBehindAnInterfaceWithoutUsableAddressAreLeftAlone)
{
    Session s;
    const int seg = s.lab.AddSegment();
    const int segLinkLocal = s.lab.AddSegment();
    s.lab.AddHostInterface(seg, kIf, "192.168.1.100/24");
    s.lab.AddHostInterface(segLinkLocal, kIf2, "169.254.1.1/16");
    const std::string toConfigure = "02:00:00:00:01:0a";
    const std::string behindLinkLocal = "02:00:00:00:02:0a";
    const int group = s.lab.AddCameras(seg, {Camera(toConfigure, "169.254.3.4", "255.255.0.0")});
    const int groupLinkLocal =
        s.lab.AddCameras(segLinkLocal, {Camera(behindLinkLocal, "192.168.1.11", "255.255.255.0")});
    s.Start();
    ASSERT_EQ(s.CameraCount(), 2u);
    s.lab.ClearReceived(group);
    s.lab.ClearReceived(groupLinkLocal);

    EXPECT_TRUE(s.RunPass());
    // 192.168.1.11 belongs to the camera behind the link-local interface.
    ExpectCommands(s.lab, group, {{toConfigure, "192.168.1.12"}}, "255.255.255.0");
    EXPECT_TRUE(ConfigTraffic(s.lab.Received(groupLinkLocal)).empty());
    EXPECT_EQ(s.lab.GetCameraValue(groupLinkLocal, 0, "ip"), "192.168.1.11");
}

TEST_F(ConfigAll, NothingToChangeSendsNothing)
{
    Session s;
    const int seg = s.lab.AddSegment();
    s.lab.AddHostInterface(seg, kIf, "192.168.1.100/24");
    const int group =
        s.lab.AddCameras(seg, {Camera("02:00:00:00:01:0a", "192.168.1.50", "255.255.255.0"),
                               Camera("02:00:00:00:01:0b", "192.168.1.51", "255.255.255.0")});
    s.Start();
    ASSERT_EQ(s.CameraCount(), 2u);
    s.lab.ClearReceived(group);
    s.lab.StartCapture(kIf, 0x0806);

    EXPECT_TRUE(s.RunPass());
    EXPECT_TRUE(ConfigTraffic(s.lab.Received(group)).empty());
    EXPECT_TRUE(s.OutgoingArp(kIf, 300).empty()) << "no probe when nobody needs an address";
}

} // namespace
