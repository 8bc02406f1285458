// Many cameras answering one DISCOVERY at once, as cameras behind a switch do:
// the whole burst must reach the list, also while a noisy host on the segment
// floods the discovery port, and also when the program runs without the right
// to exceed the kernel's buffer cap.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "GVCPDiscoveryPort.h"
#include "TreeLab.h"
#include "UdpComm.h"
#include "Wire.h"

namespace kestrel {
namespace treetest {
namespace {

using GenICam::Client::CGVCPDiscoveryPort;
using lab::Lab;

const char kHostIf[] = "b0";
const char kHostIp[] = "10.5.0.1";
const uint16_t kHostPort = 59001;

std::string Hex2(int v) {
    char sz[3];
    std::snprintf(sz, sizeof(sz), "%02x", v & 0xFF);
    return sz;
}

// n cameras in 10.5.0.0/16, MACs 02:00:00:00:HH:LL.
std::vector<lab::CameraSettings> Cameras(int n) {
    std::vector<lab::CameraSettings> cams;
    for (int k = 0; k < n; ++k)
        cams.push_back(Cam("02:00:00:00:" + Hex2(k >> 8) + ":" + Hex2(k),
                           "10.5." + std::to_string(1 + k / 250) + "." + std::to_string(1 + k % 250),
                           {{"mask", "255.255.0.0"}, {"ccp", "0"}}));
    return cams;
}

// Empty when the interface lists exactly these cameras; else what differs.
std::string ListDiffers(ManagerSession& mgr, const std::vector<lab::CameraSettings>& cams) {
    std::set<std::string> expected, listed;
    for (const auto& c : cams)
        expected.insert(CoreMac(c.at("mac")));
    const std::vector<std::string> macs = mgr.Macs(kHostIf);
    listed.insert(macs.begin(), macs.end());
    std::string missing, extra;
    size_t nMissing = 0;
    for (const std::string& mac : expected)
        if (!listed.count(mac) && ++nMissing <= 5)
            missing += " " + mac;
    for (const std::string& mac : listed)
        if (!expected.count(mac))
            extra += " " + mac;
    if (nMissing == 0 && extra.empty() && macs.size() == cams.size())
        return "";
    return std::to_string(macs.size()) + " listed of " + std::to_string(cams.size()) + "; " +
           std::to_string(nMissing) + " missing:" + missing + (nMissing > 5 ? " ..." : "") +
           "; not cameras:" + extra;
}

// The host namespace's count of datagrams the kernel dropped for a full
// receive buffer, as nstat shows it (-s: nstat's history file stays untouched).
long UdpRcvbufErrors(Lab& lab) {
    lab::RunResult r = lab.RunInHost({"nstat", "-asz", "UdpRcvbufErrors"}, 10000);
    if (r.exitCode != 0)
        throw std::runtime_error("nstat failed: " + r.err);
    std::istringstream in(r.out);
    std::string name;
    long value = -1;
    while (in >> name)
        if (name == "UdpRcvbufErrors" && in >> value)
            return value;
    throw std::runtime_error("no UdpRcvbufErrors in: " + r.out);
}

// The malformed datagram number i of a flood answering DISCOVERY reqId: every
// kind the discovery port must pass over. Each carries a MAC of its own
// (02:EE:..) so that one taken for an acknowledge would show as a camera.
std::vector<uint8_t> Malformed(int i, uint16_t reqId) {
    std::vector<uint8_t> good(256, 0);
    lab::PutBe16(good, 2, 0x0003);
    lab::PutBe16(good, 4, 248);
    lab::PutBe16(good, 6, reqId);
    const uint8_t mac[6] = {0x02, 0xEE, 0, 0, uint8_t(i >> 8), uint8_t(i)};
    std::copy(mac, mac + 6, good.begin() + 18);
    lab::PutBe32(good, 44, lab::Ip("10.5.240.1"));
    lab::PutBe32(good, 60, 0xFFFF0000u);
    std::memcpy(&good[112], "Noise", 5);

    const int n = i / 4;
    switch (i % 4) {
    case 0:  // short: every length below 256, the empty datagram included
        good.resize(size_t(n % 256));
        break;
    case 1: {  // another answer code
        static const uint16_t answers[] = {0x0000, 0x0002, 0x0005, 0x0081, 0x0103, 0x9001, 0xFFFF};
        lab::PutBe16(good, 2, answers[size_t(n) % (sizeof(answers) / sizeof(answers[0]))]);
        break;
    }
    case 2:  // the acknowledge of another request
        lab::PutBe16(good, 6, uint16_t(reqId + 1 + n % 65535));
        break;
    default:  // over-long, up to a whole Ethernet payload, and garbage
        good.assign(size_t(257 + (n * 37) % 1216), 0xEE);
        break;
    }
    return good;
}

// A host on the segment that hears the DISCOVERY broadcast and at once floods
// the host's port 59001 with malformed datagrams (one in ten by broadcast, so
// that the any-address socket gets its share), at the same time as the
// cameras answer.
class NoisyPeer {
public:
    NoisyPeer(const std::string& ns, int count) : m_count(count) {
        m_thread = std::thread([this, ns] { Run(ns); });
    }
    ~NoisyPeer() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    NoisyPeer(const NoisyPeer&) = delete;
    NoisyPeer& operator=(const NoisyPeer&) = delete;

    // Waits (bounded) until the peer listens for the DISCOVERY.
    bool WaitReady(int timeoutMs) {
        const int64_t deadline = NowMs() + timeoutMs;
        while (!m_ready && !m_done && NowMs() < deadline)
            usleep(2000);
        return m_ready;
    }
    // Waits (bounded) until the flood is out; the number of datagrams sent.
    int Wait(int timeoutMs) {
        const int64_t deadline = NowMs() + timeoutMs;
        while (!m_done && NowMs() < deadline)
            usleep(2000);
        return m_sent;
    }
    int64_t HeardMs() const { return m_heardMs; }
    int64_t LastSendMs() const { return m_lastSendMs; }
    std::string Error() const { return m_done ? m_error : "flood not finished"; }

private:
    void Run(const std::string& ns) {
        int sock = -1;
        try {
            const int nsFd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
            if (nsFd < 0 || setns(nsFd, CLONE_NEWNET) != 0)
                throw std::runtime_error("cannot enter " + ns);
            close(nsFd);
            sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            const int one = 1;
            setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
            setsockopt(sock, SOL_SOCKET, SO_BROADCAST, &one, sizeof(one));
            // The peer has no route: its broadcasts leave through its one link.
            if (setsockopt(sock, SOL_SOCKET, SO_BINDTODEVICE, "eth0", 5) != 0)
                throw std::runtime_error("cannot bind to eth0");
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_port = htons(3956);
            if (bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0)
                throw std::runtime_error("cannot bind 3956");
            m_ready = true;

            uint8_t cmd[64];
            sockaddr_in from{};
            ssize_t n = -1;
            const int64_t deadline = NowMs() + 20000;
            while (!m_stop && NowMs() < deadline) {
                pollfd pfd = {sock, POLLIN, 0};
                if (poll(&pfd, 1, 20) != 1)
                    continue;
                socklen_t fromLen = sizeof(from);
                n = recvfrom(sock, cmd, sizeof(cmd), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
                if (n >= 8 && cmd[0] == 0x42 && cmd[2] == 0x00 && cmd[3] == 0x02)
                    break;
                n = -1;
            }
            if (n < 0)
                throw std::runtime_error("no DISCOVERY heard");
            m_heardMs = NowMs();
            const uint16_t reqId = uint16_t(cmd[6] << 8 | cmd[7]);

            sockaddr_in host{};
            host.sin_family = AF_INET;
            host.sin_port = htons(kHostPort);
            host.sin_addr.s_addr = from.sin_addr.s_addr;
            sockaddr_in all = host;
            all.sin_addr.s_addr = htonl(INADDR_BROADCAST);
            for (int i = 0; i < m_count; ++i) {
                const std::vector<uint8_t> d = Malformed(i, reqId);
                const sockaddr_in& to = i % 10 == 9 ? all : host;
                if (sendto(sock, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                           sizeof(to)) == ssize_t(d.size()))
                    ++m_sent;
            }
            m_lastSendMs = NowMs();
        } catch (const std::exception& e) {
            m_error = e.what();
        }
        if (sock >= 0)
            close(sock);
        m_done = true;
    }

    const int m_count;
    std::thread m_thread;
    std::atomic<bool> m_stop{false}, m_done{false}, m_ready{false};
    std::atomic<int> m_sent{0};
    std::atomic<int64_t> m_heardMs{0}, m_lastSendMs{0};
    std::string m_error;  // written before m_done, read after it
};

// Lets a test see the two sockets of a discovery port.
class BufferProbePort : public CGVCPDiscoveryPort {
public:
    explicit BufferProbePort(unsigned int hostIp) : CGVCPDiscoveryPort(hostIp, true, kHostIf) {}
    int InterfaceSocketBuffer() const { return m_pUdpComm->GetReceiveBufferSize(); }
    int AnySocketBuffer() const { return m_pUdpCommAny->GetReceiveBufferSize(); }
};

long RmemMax() {
    std::ifstream in("/proc/sys/net/core/rmem_max");
    long value = 0;
    in >> value;
    return value;
}

TEST(DiscoveryBurst, FiveHundredCamerasAtOnceAmidAFloodAreAllListedInOneRefresh) {
    const int kCameras = 500;
    const int kNoise = 1000;
    Lab lab;
    const int seg = lab.AddSegment();
    lab.AddHostInterface(seg, kHostIf, std::string(kHostIp) + "/16");
    const std::vector<lab::CameraSettings> cams = Cameras(kCameras);
    const int group = lab.AddCameras(seg, cams);
    const int peer = lab.AddPeerHost(seg, "10.5.250.250/16");

    NoisyPeer noise(lab.PeerNs(peer), kNoise);
    ASSERT_TRUE(noise.WaitReady(5000)) << noise.Error();
    Lab::HostScope scope(lab);
    ManagerSession mgr;
    lab.ClearReceived(group);
    ASSERT_EQ(0, mgr.Refresh());

    EXPECT_EQ(kNoise, noise.Wait(10000)) << noise.Error();
    // The whole flood went out while the 500 ms window was still open.
    EXPECT_LT(noise.LastSendMs() - noise.HeardMs(), 450);

    // Every camera answered once, and every answer made it into the list.
    const std::vector<lab::Datagram> sent = lab.Sent(group);
    std::set<int> answered;
    int64_t firstMs = INT64_MAX, lastMs = 0;
    for (const lab::Datagram& d : sent)
        if (d.bytes.size() == 256 && lab::Be16(d.bytes, 2) == 0x0003) {
            answered.insert(d.camera);
            firstMs = std::min(firstMs, d.ms);
            lastMs = std::max(lastMs, d.ms);
        }
    EXPECT_EQ(size_t(kCameras), answered.size());
    EXPECT_EQ("", ListDiffers(mgr, cams));

    const long drops = UdpRcvbufErrors(lab);
    std::printf("[ burst    ] %d acknowledges sent within %lld ms, %d malformed datagrams within "
                "%lld ms; listed %zu; host UdpRcvbufErrors %ld\n",
                kCameras, static_cast<long long>(lastMs - firstMs), kNoise,
                static_cast<long long>(noise.LastSendMs() - noise.HeardMs()), mgr.Macs(kHostIf).size(),
                drops);
    EXPECT_EQ(0, drops);
}

// The buffer as root and as a program with only the network-raw right: without
// CAP_NET_ADMIN the kernel caps the request at net.core.rmem_max instead of
// refusing the sockets, and 200 cameras at once are still all listed.
TEST(DiscoveryBurst, WithoutNetAdminTheBufferFallsBackToTheCapAndDiscoveryWorks) {
    const int kCameras = 200;
    Lab lab;
    const int seg = lab.AddSegment();
    lab.AddHostInterface(seg, kHostIf, std::string(kHostIp) + "/16");
    const std::vector<lab::CameraSettings> cams = Cameras(kCameras);
    lab.AddCameras(seg, cams);

    const long asked = CGVCPDiscoveryPort::kReceiveBufferBytes;
    const long cap = RmemMax();
    ASSERT_GT(cap, 0);
    const struct {
        const char* right;
        bool dropNetAdmin;
        long expected;  // the kernel reports twice what it grants
    } cases[] = {
        {"root", false, 2 * asked},
        {"without CAP_NET_ADMIN", true, 2 * std::min(asked, cap)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.right);
        std::unique_ptr<Lab::DropNetAdminScope> drop;
        if (c.dropNetAdmin)
            drop.reset(new Lab::DropNetAdminScope);
        Lab::HostScope scope(lab);
        {
            BufferProbePort port(lab::Ip(kHostIp));
            EXPECT_EQ(c.expected, port.InterfaceSocketBuffer());
            EXPECT_EQ(c.expected, port.AnySocketBuffer());
            const long got = port.InterfaceSocketBuffer();
            std::printf("[ buffer   ] %s: asked %ld bytes, got %ld (net.core.rmem_max %ld), "
                        "about %ld acknowledges of 256 bytes at 1280 bytes each\n",
                        c.right, asked, got, cap, got / 1280);
        }
        ManagerSession mgr;
        ASSERT_EQ(0, mgr.Refresh());
        EXPECT_EQ("", ListDiffers(mgr, cams));
    }
}

}  // namespace
}  // namespace treetest
}  // namespace kestrel
