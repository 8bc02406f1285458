// The configure-all pass (the console program's build, first candidate at
// the network address + 11) against simulated cameras: which cameras are
// re-addressed, which address each is given, and what is never touched.

#include "ConfigAllDevicesThread.h"
#include "Device.h"
#include "DeviceManager.h"
#include "IPConfigAllDevices.h"
#include "ipcalc.h"

#include "IpcfgTestUtil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <random>

using GenICam::Client::CConfigAllDevicesThread;
using GenICam::Client::CDevice;
using GenICam::Client::CDeviceManager;
using GenICam::Client::CIPConfigAllDevices;
using GenICam::Client::Cipcalc;
using kestrel::lab::CameraSettings;
using kestrel::lab::CapturedFrame;
using namespace ipcfgtest;

namespace {

// kIf2 is used only by the test that adds a second interface with a link-local address.
const char kIf[] = "kh0";
const char kIf2[] = "kh1";

// Only MAC, address and mask are set; individual tests add other lab keys, such as disc_ack or
// fipx_delay_ms, to the returned map.
CameraSettings Camera(const std::string& mac, const std::string& ip, const std::string& mask)
{
    return CameraSettings{{"mac", mac}, {"ip", ip}, {"mask", mask}};
}

// Turns "02:00:00:00:01:0a" into "02-00-00-00-01-0A", the form GetStrMac returns and that
// ms_vecConfigDevID entries contain.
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
    // Stops the core and leaves the namespace first. The member lab is declared before m_scope, so
    // it is destroyed after both, and the core never outlives the lab.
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
        // ASSERT failures here return only from Start. Each test therefore follows Start with a
        // CameraCount check.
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
        // Clear empties the shared static state of CIPConfigAllDevices, including
        // ms_vecConfigDevID. Otherwise a previous pass's entries would mix into this pass's list.
        CIPConfigAllDevices::Clear();
        CConfigAllDevicesThread pass;
        // Calls ConfigAllDevicesThread directly and returns its result, the value the tests check
        // with EXPECT_TRUE or EXPECT_FALSE.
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
        // do/while guarantees at least one refresh. The last address seen is returned, so a
        // failing EXPECT_EQ shows where the camera actually is.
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
        // Keeps only frames this host sent, dropping the replies peers and cameras put on the
        // link.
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
        // The first host offset is process-wide state set through a static setter. It is saved
        // here and restored in TearDown so no other test inherits 11.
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
        // The counts were asserted first, so cmds[i] and forceIps[i] are in range. They are paired
        // by arrival order, the i-th command with the i-th FORCEIP.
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

    // Default 1 applies only if SetUp never ran.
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
        // A fresh Session per case gives each offset its own lab and core instance.
        Session s;
        const int seg = s.lab.AddSegment();
        s.lab.AddHostInterface(seg, kIf, "192.168.1.100/24");
        const int group = s.lab.AddCameras(seg, {Camera(mac, "169.254.3.4", "255.255.0.0")});
        s.Start();
        ASSERT_EQ(s.CameraCount(), 1u);
        s.lab.ClearReceived(group);

        EXPECT_TRUE(s.RunPass());
        ExpectCommands(s.lab, group, {{mac, c.expected}}, "255.255.255.0");
        // Parsed with base 0, so a "5" or a "0x5" stored by the lab both compare equal to mode 5.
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
    // Of the two cameras at .50, only the higher MAC gets a command, and it receives the first
    // candidate, .11.
    ExpectCommands(s.lab, group, {{high, "192.168.1.11"}}, "255.255.255.0");
    // Exactly one device id was recorded as configured, and it names the re-addressed camera.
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
    // The peer answers ARP for .11, so the first candidate is skipped and the camera gets .12.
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
    // The camera stays at its link-local address because the pass failed before sending anything.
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
    // Both cameras are already on the subnet with the right mask and distinct addresses, so the
    // pass succeeds while sending neither commands nor probes.
    EXPECT_TRUE(ConfigTraffic(s.lab.Received(group)).empty());
    EXPECT_TRUE(s.OutgoingArp(kIf, 300).empty()) << "no probe when nobody needs an address";
}

TEST_F(ConfigAll, LongInterfaceNameStillProbesAndSkipsHeldAddresses)
{
    // A USB adapter's name: "enx" and its MAC, all 15 characters Linux allows.
    const std::string ifName = "enx02aa00000001";
    Session s;
    const int seg = s.lab.AddSegment();
    s.lab.AddHostInterface(seg, ifName, "192.168.77.100/24", "02:aa:00:00:00:01");
    // Peers hold .11 and .13, so the three cameras must take .12, .14 and .15 in MAC order.
    s.lab.AddPeerHost(seg, "192.168.77.11/24");
    s.lab.AddPeerHost(seg, "192.168.77.13/24");
    const std::vector<std::string> macs = {"02:00:00:00:77:0a", "02:00:00:00:77:0b",
                                           "02:00:00:00:77:0c"};
    const int group = s.lab.AddCameras(seg, {Camera(macs[0], "169.254.3.4", "255.255.0.0"),
                                             Camera(macs[1], "169.254.3.5", "255.255.0.0"),
                                             Camera(macs[2], "169.254.3.6", "255.255.0.0")});
    s.Start();
    ASSERT_EQ(s.CameraCount(), 3u);
    s.lab.ClearReceived(group);
    s.lab.StartCapture(ifName, 0x0806);

    EXPECT_TRUE(s.RunPass());
    ExpectCommands(s.lab, group,
                   {{macs[0], "192.168.77.12"}, {macs[1], "192.168.77.14"}, {macs[2], "192.168.77.15"}},
                   "255.255.255.0");

    // The probes went out on the link: one request for each candidate.
    std::vector<uint32_t> probed;
    for (const CapturedFrame& f : s.OutgoingArp(ifName, 300))
        if (Be16(f.bytes, 20) == 1 && Be32(f.bytes, 28) == Ip("192.168.77.100"))
            probed.push_back(Be32(f.bytes, 38));
    for (const char* ip : {"192.168.77.11", "192.168.77.12", "192.168.77.13", "192.168.77.14",
                           "192.168.77.15"})
        EXPECT_EQ(std::count(probed.begin(), probed.end(), Ip(ip)), 1) << ip;

    EXPECT_EQ(s.RefreshUntilAt(macs[0], "192.168.77.12"), "192.168.77.12");
    EXPECT_EQ(s.RefreshUntilAt(macs[1], "192.168.77.14"), "192.168.77.14");
    EXPECT_EQ(s.RefreshUntilAt(macs[2], "192.168.77.15"), "192.168.77.15");
}

// Sends random UDP datagrams from a namespace on the segment to the host's
// local ports of the IP commands and discovery, by unicast and broadcast,
// until stopped (at most kMaxMs).
class StrayFlood
{
public:
    // kPerSecond sets the pace. kMaxMs caps the run at 400 * 120000 / 1000 = 48000 datagrams when
    // Stop is never called.
    static constexpr int kPerSecond = 400;
    static constexpr int kMaxMs = 120000;

    StrayFlood(const std::string& ns, const std::string& hostIp) : m_ns(ns), m_hostIp(hostIp)
    {
        // The thread starts in the constructor body, after every member is initialised. Exceptions
        // from the namespace switch or from Run are stored rather than thrown off the thread.
        m_thread = std::thread([this]() {
            try
            {
                RunInNamespace(m_ns, [this]() { Run(); });
            }
            catch (const std::exception& e)
            {
                m_error = e.what();
            }
        });
    }
    ~StrayFlood() { Stop(); }

    // Joins the thread, so m_error is only safe to read after Stop. Calling Stop again is harmless
    // once the thread is no longer joinable.
    void Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    int Sent() const { return m_sent; }
    const std::string& Error() const { return m_error; }

private:
    void Run()
    {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            throw std::runtime_error("flood socket");
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one));
        // A fixed seed gives the same datagram sequence on every run.
        std::mt19937 random(14);
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        for (int i = 0; !m_stop && i < kPerSecond * kMaxMs / 1000; ++i)
        {
            // A third each: short datagrams, other bytes of any length, and
            // 0x9001 acknowledges of other commands (random identifiers).
            std::vector<uint8_t> d;
            switch (i % 3)
            {
            case 0:
                // For example, i = 0 gives 0 to 7 random bytes, i = 1 gives 8 to 307 bytes, and i
                // = 2 gives exactly 8 bytes.
                d.resize(random() % 8);
                break;
            case 1:
                d.resize(8 + random() % 300);
                break;
            default:
                d.resize(8);
                break;
            }
            for (uint8_t& b : d)
                b = static_cast<uint8_t>(random());
            if (i % 3 == 2)
            {
                // Turns the 8 random bytes into an acknowledge header: status 0, 0x9001 at offset
                // 2 and length 0. The random request id at offset 6 is kept.
                PutBe16(d, 0, 0);
                PutBe16(d, 2, 0x9001);
                PutBe16(d, 4, 0);
            }
            sockaddr_in to{};
            to.sin_family = AF_INET;
            // Ports cycle 59001 to 59004 with each datagram. The destination changes every four
            // datagrams: i = 0 to 3 go to the host's address, and 4 to 7 to broadcast.
            to.sin_port = htons(static_cast<uint16_t>(59001 + i % 4));
            to.sin_addr.s_addr = (i / 4) % 2 == 0 ? inet_addr(m_hostIp.c_str()) : INADDR_BROADCAST;
            // Only datagrams the socket accepted are counted.
            if (sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) >= 0)
                ++m_sent;
            // Sleeping until an absolute schedule 2500 µs apart keeps the average rate at 400 per
            // second even when one send runs late.
            next += std::chrono::microseconds(1000000 / kPerSecond);
            std::this_thread::sleep_until(next);
        }
        close(fd);
    }

    std::string m_ns;
    std::string m_hostIp;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_sent{0};
    std::string m_error;
};

TEST_F(ConfigAll, LateAcknowledgesAmidStrayDatagramsStillConfigureEveryCamera)
{
    const std::vector<std::string> macs = {"02:00:00:00:01:0a", "02:00:00:00:01:0b",
                                           "02:00:00:00:01:0c"};
    for (const bool bFlood : {false, true})
    {
        SCOPED_TRACE(bFlood ? "with stray datagrams" : "quiet network");
        Session s;
        const int seg = s.lab.AddSegment();
        s.lab.AddHostInterface(seg, kIf, "192.168.1.100/24");
        const int strayHost = s.lab.AddPeerHost(seg, "192.168.1.200/24");
        std::vector<CameraSettings> cams;
        for (size_t i = 0; i < macs.size(); ++i)
        {
            CameraSettings c = Camera(macs[i], "169.254.3." + std::to_string(4 + i), "255.255.0.0");
            // A 50 ms delay per acknowledge leaves room for strays to arrive before each real ack.
            c["fipx_delay_ms"] = "50";
            cams.push_back(c);
        }
        const int group = s.lab.AddCameras(seg, cams);
        s.Start();
        ASSERT_EQ(s.CameraCount(), 3u);
        s.lab.ClearReceived(group);

        // The strays go on while the cameras are listed again: discovery
        // shares port 59001 with them.
        std::unique_ptr<StrayFlood> flood;
        if (bFlood)
            flood.reset(new StrayFlood(s.lab.PeerNs(strayHost), "192.168.1.100"));
        EXPECT_TRUE(s.RunPass());
        ExpectCommands(s.lab, group,
                       {{macs[0], "192.168.1.11"}, {macs[1], "192.168.1.12"}, {macs[2], "192.168.1.13"}},
                       "255.255.255.0");
        EXPECT_EQ(s.RefreshUntilAt(macs[0], "192.168.1.11"), "192.168.1.11");
        EXPECT_EQ(s.RefreshUntilAt(macs[1], "192.168.1.12"), "192.168.1.12");
        EXPECT_EQ(s.RefreshUntilAt(macs[2], "192.168.1.13"), "192.168.1.13");
        if (flood)
        {
            // Stop joins the thread before Error is read. At least kPerSecond datagrams means the
            // flood lasted about a second or more of the pass and refreshes.
            flood->Stop();
            EXPECT_EQ(flood->Error(), "");
            EXPECT_GE(flood->Sent(), StrayFlood::kPerSecond) << "the flood ran through the pass";
        }
    }
}

} // namespace
