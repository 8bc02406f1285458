// Tests of the lab itself: namespaces, the simulated camera, captures and
// teardown. They talk to the simcam with small raw UDP sockets written here,
// never with the device core.
#include "Lab.h"
#include "Wire.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using kestrel::lab::CameraSettings;
using kestrel::lab::Datagram;
using kestrel::lab::Be16;
using kestrel::lab::Be32;
using kestrel::lab::Ip;
using kestrel::lab::IpText;
using kestrel::lab::Lab;
using kestrel::lab::PutBe16;
using kestrel::lab::PutBe32;

namespace {

using Bytes = std::vector<uint8_t>;

std::string Text(const Bytes& b, size_t o, size_t width) {
    std::string s(reinterpret_cast<const char*>(&b.at(o)), width);
    return s.substr(0, s.find('\0'));
}

Bytes Command(uint16_t cmd, uint16_t reqId, size_t payload, uint8_t flags = 0x01) {
    Bytes b(8 + payload, 0);
    b[0] = 0x42;
    b[1] = flags;
    PutBe16(b, 2, cmd);
    PutBe16(b, 4, uint16_t(payload));
    PutBe16(b, 6, reqId);
    return b;
}

// A plain UDP socket in the calling thread's namespace.
class Udp {
public:
    Udp(const std::string& addr, uint16_t port) {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        int one = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = inet_addr(addr.c_str());
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
            throw std::runtime_error("bind " + addr + ": " + std::strerror(errno));
    }
    ~Udp() { close(m_fd); }
    // Room for a burst that arrives faster than it is read (root only
    // beyond net.core.rmem_max).
    void BigReceiveBuffer() {
        int size = 8 << 20;
        setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
    }
    void SendTo(const std::string& addr, uint16_t port, const Bytes& b) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = inet_addr(addr.c_str());
        if (sendto(m_fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != ssize_t(b.size()))
            throw std::runtime_error("sendto " + addr + ": " + std::strerror(errno));
    }
    // One datagram within timeoutMs, with its sender; nothing at the time-out.
    std::optional<Bytes> Recv(int timeoutMs, std::string* from = nullptr) {
        pollfd pf{m_fd, POLLIN, 0};
        if (poll(&pf, 1, timeoutMs) != 1) return std::nullopt;
        Bytes b(2048);
        sockaddr_in sa{};
        socklen_t sl = sizeof sa;
        ssize_t n = recvfrom(m_fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&sa), &sl);
        if (n < 0) return std::nullopt;
        b.resize(size_t(n));
        if (from) *from = inet_ntoa(sa.sin_addr);
        return b;
    }
    // Every datagram until timeoutMs passes without one more.
    std::vector<Bytes> RecvAll(int quietMs) {
        std::vector<Bytes> r;
        while (auto b = Recv(quietMs)) r.push_back(*b);
        return r;
    }

private:
    int m_fd = -1;
};

CameraSettings Cam(const std::string& mac, const std::string& ip, const std::string& mask = "255.255.255.0") {
    return {{"mac", mac}, {"ip", ip}, {"mask", mask}};
}

bool NoNamespaceWith(const std::string& prefix) {
    FILE* p = popen("ip netns list", "r");
    if (!p) return false;
    char line[512];
    bool none = true;
    while (fgets(line, sizeof line, p))
        if (std::strncmp(line, prefix.c_str(), prefix.size()) == 0) none = false;
    pclose(p);
    return none;
}

std::string LabPrefix() {
    const char* p = std::getenv("KESTREL_LAB_PREFIX");
    return p && *p ? p : "kl" + std::to_string(getpid());
}

}  // namespace

// Two host interfaces on two segments, three cameras: a discovery broadcast
// from one interface reaches only the cameras on its segment, each answers
// with the 256-byte acknowledge laid out as the protocol says, a camera in
// another subnet still answers by unicast, and the log shows the command.
TEST(LabSelfTest, DiscoveryReachesOnlyTheSegmentAndAcknowledgesAreExact) {
    Lab lab;
    int s0 = lab.AddSegment(), s1 = lab.AddSegment();
    lab.AddHostInterface(s0, "eth1", "192.168.1.100/24");
    lab.AddHostInterface(s1, "eth10", "10.1.0.100/16");
    CameraSettings a = Cam("02:00:00:00:00:0a", "192.168.1.10");
    a["model"] = "ModelA";
    a["manufacturer"] = "hex:4b4c00ffff";  // "KL", NUL, garbage
    a["serial"] = "0123456789ABCDEF";      // full width, no NUL
    a["user_name"] = "left";
    a["mfr_info"] = "hex:03";
    a["gateway"] = "192.168.1.1";
    a["ipconfig_current"] = "5";
    a["device_mode"] = "0x80000002";
    a["spec_major"] = "1";
    a["spec_minor"] = "2";
    CameraSettings b = Cam("02:00:00:00:00:0b", "172.16.0.5");  // other subnet
    int g0 = lab.AddCameras(s0, {a, b});
    int g1 = lab.AddCameras(s1, {Cam("02:00:00:00:00:0c", "10.1.0.20", "255.255.0.0")});

    std::vector<Bytes> acks;
    {
        Lab::HostScope in(lab);
        Udp u("192.168.1.100", 59001);
        u.SendTo("255.255.255.255", 3956, Command(0x0002, 0x1234, 0, 0x11));
        acks = u.RecvAll(300);
    }
    ASSERT_EQ(acks.size(), 2u);
    std::map<uint8_t, Bytes> byMac;
    for (auto& k : acks) {
        ASSERT_EQ(k.size(), 256u);
        byMac[k[23]] = k;
    }
    ASSERT_EQ(byMac.count(0x0a), 1u);
    ASSERT_EQ(byMac.count(0x0b), 1u);
    const Bytes& k = byMac[0x0a];
    EXPECT_EQ(Be16(k, 0), 0);
    EXPECT_EQ(Be16(k, 2), 0x0003);
    EXPECT_EQ(Be16(k, 4), 248);
    EXPECT_EQ(Be16(k, 6), 0x1234);
    EXPECT_EQ(Be16(k, 8), 1);
    EXPECT_EQ(Be16(k, 10), 2);
    EXPECT_EQ(Be32(k, 12), 0x80000002u);
    EXPECT_EQ(Bytes(k.begin() + 18, k.begin() + 24), (Bytes{2, 0, 0, 0, 0, 0x0a}));
    EXPECT_EQ(Be32(k, 24), 0x80000007u);
    EXPECT_EQ(Be32(k, 28), 5u);
    EXPECT_EQ(Be32(k, 44), Ip("192.168.1.10"));
    EXPECT_EQ(Be32(k, 60), Ip("255.255.255.0"));
    EXPECT_EQ(Be32(k, 76), Ip("192.168.1.1"));
    EXPECT_EQ(Text(k, 80, 32), "KL");
    EXPECT_EQ(k[83], 0xff);
    EXPECT_EQ(Text(k, 112, 32), "ModelA");
    EXPECT_EQ(Text(k, 144, 32), "1.0.0");
    EXPECT_EQ(k[176], 0x03);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&k[224]), 16), "0123456789ABCDEF");
    EXPECT_EQ(Text(k, 240, 16), "left");
    EXPECT_EQ(Be32(byMac[0x0b], 44), Ip("172.16.0.5"));
    EXPECT_EQ(Text(byMac[0x0b], 224, 16), "SN02000000000B");

    auto rx = lab.Received(g0);
    ASSERT_EQ(rx.size(), 1u);
    EXPECT_EQ(rx[0].srcIp, "192.168.1.100");
    EXPECT_EQ(rx[0].srcPort, 59001);
    EXPECT_EQ(rx[0].dstIp, "255.255.255.255");
    EXPECT_EQ(rx[0].dstPort, 3956);
    EXPECT_EQ(Lab::Hex(rx[0].bytes), "42 11 00 02 00 00 12 34");
    auto tx = lab.Sent(g0);
    ASSERT_EQ(tx.size(), 2u);
    for (auto& d : tx) {
        EXPECT_EQ(d.dstIp, "192.168.1.100");
        EXPECT_EQ(d.dstPort, 59001);
        EXPECT_EQ(d.srcPort, 3956);
        EXPECT_EQ(d.srcIp, d.camera == 0 ? "192.168.1.10" : "172.16.0.5");
    }
    EXPECT_TRUE(lab.Received(g1).empty());
    lab.ClearReceived(g0);
    EXPECT_TRUE(lab.Received(g0).empty());
    EXPECT_TRUE(lab.Sent(g0).empty());
}

// A broadcast acknowledge reaches a socket bound to any address, not the one
// bound to the interface address (the kernel's delivery rule the core's two
// sockets rely on).
TEST(LabSelfTest, BroadcastAcknowledgeReachesOnlyTheAnyAddressSocket) {
    Lab lab;
    int s = lab.AddSegment();
    lab.AddHostInterface(s, "eth1", "192.168.1.100/24");
    CameraSettings c = Cam("02:00:00:00:00:01", "192.168.1.10");
    c["disc_ack"] = "broadcast";
    // Holds the host's own address: its unicast answer goes out as a broadcast.
    CameraSettings same = Cam("02:00:00:00:00:02", "192.168.1.100");
    int g = lab.AddCameras(s, {c, same});
    Lab::HostScope in(lab);
    Udp any("0.0.0.0", 59001);
    Udp own("192.168.1.100", 59001);
    own.SendTo("255.255.255.255", 3956, Command(0x0002, 7, 0, 0x11));
    auto got = any.RecvAll(300);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size(), 256u);
    EXPECT_FALSE(own.Recv(100).has_value());
    auto tx = lab.Sent(g);
    ASSERT_EQ(tx.size(), 2u);
    EXPECT_EQ(tx[0].dstIp, "255.255.255.255");
    EXPECT_EQ(tx[1].dstIp, "255.255.255.255");
}

// Each discovery fault changes exactly the property it names.
TEST(LabSelfTest, DiscoveryFaultsAndDelay) {
    struct Case {
        const char* fault;
        size_t size;
        uint16_t answer;
        uint16_t ackId;
    };
    const Case cases[] = {
        {"none", 256, 0x0003, 500},        {"short", 255, 0x0003, 500}, {"long", 300, 0x0003, 500},
        {"wrong_answer", 256, 0x0005, 500}, {"stale_id", 256, 0x0003, 499},
    };
    Lab lab;
    int s = lab.AddSegment();
    lab.AddHostInterface(s, "eth1", "192.168.1.100/24");
    std::vector<CameraSettings> cams;
    for (size_t i = 0; i < std::size(cases); ++i) {
        CameraSettings c = Cam("02:00:00:00:00:1" + std::to_string(i), "192.168.1.1" + std::to_string(i));
        c["disc_fault"] = cases[i].fault;
        c["disc_status"] = "0x8001";
        cams.push_back(c);
    }
    CameraSettings late = Cam("02:00:00:00:00:20", "192.168.1.20");
    late["disc_delay_ms"] = "400";
    cams.push_back(late);
    int g = lab.AddCameras(s, cams);

    Lab::HostScope in(lab);
    Udp u("192.168.1.100", 59001);
    int64_t t0 = Lab::NowMs();
    u.SendTo("255.255.255.255", 3956, Command(0x0002, 500, 0, 0x11));
    std::vector<Bytes> got = u.RecvAll(250);
    ASSERT_EQ(got.size(), std::size(cases));
    for (auto& k : got) {
        ASSERT_GE(k.size(), 24u);
        size_t i = size_t(k[23] - 0x10);
        ASSERT_LT(i, std::size(cases));
        SCOPED_TRACE(cases[i].fault);
        EXPECT_EQ(k.size(), cases[i].size);
        EXPECT_EQ(Be16(k, 0), 0x8001);
        EXPECT_EQ(Be16(k, 2), cases[i].answer);
        EXPECT_EQ(Be16(k, 6), cases[i].ackId);
    }
    auto lateAck = u.Recv(1000);
    ASSERT_TRUE(lateAck.has_value());
    EXPECT_EQ((*lateAck)[23], 0x20);
    EXPECT_GE(Lab::NowMs() - t0, 390);
    (void)g;
}

// disc_pace_us holds a camera's answer until that long after the previous
// held answer of its group; a camera without it is not held up behind them.
TEST(LabSelfTest, PacedAnswersKeepTheirDistance) {
    Lab lab;
    int s = lab.AddSegment();
    lab.AddHostInterface(s, "eth1", "192.168.1.100/24");
    std::vector<CameraSettings> cams;
    for (int i = 0; i < 5; ++i) {
        CameraSettings c = Cam("02:00:00:00:00:3" + std::to_string(i), "192.168.1.3" + std::to_string(i));
        if (i != 2) c["disc_pace_us"] = "30000";
        cams.push_back(c);
    }
    int g = lab.AddCameras(s, cams);
    EXPECT_EQ(lab.GetCamera(g, 0)["disc_pace_us"], "30000");
    EXPECT_EQ(lab.GetCamera(g, 2)["disc_pace_us"], "0");
    Lab::HostScope in(lab);
    Udp u("192.168.1.100", 59001);
    u.SendTo("255.255.255.255", 3956, Command(0x0002, 9, 0, 0x11));
    ASSERT_EQ(u.RecvAll(500).size(), 5u);
    std::vector<Datagram> tx = lab.Sent(g);
    ASSERT_EQ(tx.size(), 5u);
    std::vector<int64_t> paced;
    int64_t unpacedMs = -1;
    for (auto& d : tx) {
        if (d.camera == 2) unpacedMs = d.ms;
        else paced.push_back(d.ms);
    }
    ASSERT_EQ(paced.size(), 4u);
    for (size_t i = 1; i < paced.size(); ++i) EXPECT_GE(paced[i] - paced[i - 1], 29) << i;
    EXPECT_LT(unpacedMs, paced[1]);
}

// Live changes: a new address is taken by the namespace at once (unicast to
// it is answered), silent makes the camera vanish and 0 brings it back, and
// GetCamera shows the state the simcam holds.
TEST(LabSelfTest, LiveChangesVanishAndReturn) {
    Lab lab;
    int s = lab.AddSegment();
    lab.AddHostInterface(s, "eth1", "192.168.1.100/24");
    int g = lab.AddCameras(s, {Cam("02:00:00:00:00:01", "192.168.1.10"), Cam("02:00:00:00:00:02", "192.168.1.11")});

    lab.SetCamera(g, 0, {{"ip", "192.168.1.50"}, {"model", "Renamed"}, {"ccp", "2"}});
    CameraSettings st = lab.GetCamera(g, 0);
    EXPECT_EQ(st["ip"], "192.168.1.50");
    EXPECT_EQ(st["model"], "Renamed");
    EXPECT_EQ(st["ccp"], "0x2");
    EXPECT_EQ(st["state"], "up");
    EXPECT_THROW(lab.SetCamera(g, 0, "no_such_key", "1"), kestrel::lab::LabError);
    EXPECT_THROW(lab.SetCamera(g, 5, "ip", "1.2.3.4"), kestrel::lab::LabError);

    Lab::HostScope in(lab);
    Udp u("192.168.1.100", 59001);
    Bytes rr = Command(0x0080, 9, 4);
    PutBe32(rr, 8, 0x0A00);
    u.SendTo("192.168.1.50", 3956, rr);
    auto ack = u.Recv(1000);
    ASSERT_TRUE(ack.has_value());
    ASSERT_EQ(ack->size(), 12u);
    EXPECT_EQ(Be32(*ack, 8), 2u);

    lab.SetCamera(g, 0, "silent", "1");
    EXPECT_EQ(lab.GetCamera(g, 0)["state"], "silent");
    u.SendTo("255.255.255.255", 3956, Command(0x0002, 10, 0, 0x11));
    auto one = u.RecvAll(200);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0][23], 0x02);
    lab.SetCamera(g, 0, "silent", "0");
    u.SendTo("255.255.255.255", 3956, Command(0x0002, 11, 0, 0x11));
    EXPECT_EQ(u.RecvAll(200).size(), 2u);
    // The silent camera's datagram was still logged as received.
    EXPECT_EQ(lab.Received(g).size(), 3u);
}

// The control channel: registers and memory share one space; statuses,
// silence, lateness and noise as configured.
TEST(LabSelfTest, ControlChannelRegistersMemoryAndMisbehaviour) {
    Lab lab;
    int s = lab.AddSegment();
    lab.AddHostInterface(s, "eth1", "192.168.1.100/24");
    CameraSettings c = Cam("02:00:00:00:00:01", "192.168.1.10");
    c["ccp"] = "1";
    c["reg.0x0A04"] = "0x11223344";
    int g = lab.AddCameras(s, {c});
    Lab::HostScope in(lab);
    Udp u("192.168.1.100", 59001);
    auto exchange = [&](const Bytes& cmd) {
        u.SendTo("192.168.1.10", 3956, cmd);
        auto a = u.Recv(1000);
        if (!a) throw std::runtime_error("no answer");
        return *a;
    };

    // READREG of two registers.
    Bytes rr = Command(0x0080, 1, 8);
    PutBe32(rr, 8, 0x0A00);
    PutBe32(rr, 12, 0x0A04);
    Bytes a = exchange(rr);
    ASSERT_EQ(a.size(), 16u);
    EXPECT_EQ(Be16(a, 2), 0x0081);
    EXPECT_EQ(Be16(a, 6), 1);
    EXPECT_EQ(Be32(a, 8), 1u);
    EXPECT_EQ(Be32(a, 12), 0x11223344u);

    // WRITEREG, then READMEM of the same bytes.
    Bytes wr = Command(0x0082, 2, 8);
    PutBe32(wr, 8, 0x1000);
    PutBe32(wr, 12, 0xA1B2C3D4);
    a = exchange(wr);
    ASSERT_EQ(a.size(), 12u);
    EXPECT_EQ(Be16(a, 2), 0x0083);
    EXPECT_EQ(Be16(a, 10), 1);
    Bytes rm = Command(0x0084, 3, 8);
    PutBe32(rm, 8, 0x1000);
    PutBe16(rm, 14, 6);
    a = exchange(rm);
    ASSERT_EQ(a.size(), 18u);
    EXPECT_EQ(Be16(a, 2), 0x0085);
    EXPECT_EQ(Lab::Hex(Bytes(a.begin() + 12, a.end())), "a1 b2 c3 d4 00 00");

    // WRITEMEM, visible through GetCameraValue.
    Bytes wm = Command(0x0086, 4, 4 + 5);
    PutBe32(wm, 8, 0x2000);
    for (int i = 0; i < 5; ++i) wm[12 + i] = uint8_t(0xE0 + i);
    a = exchange(wm);
    ASSERT_EQ(a.size(), 12u);
    EXPECT_EQ(Be16(a, 10), 5);
    EXPECT_EQ(lab.GetCameraValue(g, 0, "mem.0x2000.6"), "hex:e0e1e2e3e400");

    // A status without data, then with data; a cut answer.
    lab.SetCamera(g, 0, "readreg_status", "0x8006");
    a = exchange(rr);
    EXPECT_EQ(a.size(), 8u);
    EXPECT_EQ(Be16(a, 0), 0x8006);
    lab.SetCamera(g, 0, "ctrl_data_on_error", "1");
    EXPECT_EQ(exchange(rr).size(), 16u);
    lab.SetCamera(g, 0, {{"readreg_status", "0"}, {"ctrl_ack_len", "6"}});
    EXPECT_EQ(exchange(rr).size(), 6u);
    lab.SetCamera(g, 0, "ctrl_ack_len", "-1");

    // Noise first, in the order given, then the good answer.
    lab.SetCamera(g, 0, "ctrl_noise", "wrong_id,wrong_answer,short,garbage");
    u.SendTo("192.168.1.10", 3956, rr);
    auto all = u.RecvAll(200);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(Be16(all[0], 6), 2);       // ack_id + 1
    EXPECT_EQ(Be16(all[1], 2), 0x0083);  // answer + 2
    EXPECT_EQ(all[2].size(), 6u);
    EXPECT_EQ(all[3], Bytes(16, 0xEE));
    EXPECT_EQ(Be16(all[4], 6), 1);
    lab.SetCamera(g, 0, "ctrl_noise", "");

    // Late, then silent, then ignoring one command only.
    lab.SetCamera(g, 0, "ctrl_delay_ms", "300");
    int64_t t0 = Lab::NowMs();
    u.SendTo("192.168.1.10", 3956, rr);
    EXPECT_FALSE(u.Recv(150).has_value());
    EXPECT_TRUE(u.Recv(1000).has_value());
    EXPECT_GE(Lab::NowMs() - t0, 290);
    lab.SetCamera(g, 0, {{"ctrl_delay_ms", "0"}, {"ctrl_silent", "1"}});
    u.SendTo("192.168.1.10", 3956, rr);
    EXPECT_FALSE(u.Recv(200).has_value());
    lab.SetCamera(g, 0, {{"ctrl_silent", "0"}, {"ctrl_ignore", "1"}});
    u.SendTo("192.168.1.10", 3956, rr);
    EXPECT_FALSE(u.Recv(200).has_value());
    u.SendTo("192.168.1.10", 3956, rr);
    EXPECT_TRUE(u.Recv(1000).has_value());
    EXPECT_EQ(lab.GetCamera(g, 0)["ctrl_ignore"], "0");
}

// Two hundred cameras in one process all answer one discovery, at once as
// cameras behind a switch do: a host socket with a large buffer gets every
// answer, one with the default buffer left unread until the burst is over
// loses the part beyond its room, which the host namespace counts.
TEST(LabSelfTest, TwoHundredCamerasAllAnswerOneDiscovery) {
    Lab lab;
    int s = lab.AddSegment();
    lab.AddHostInterface(s, "eth1", "10.0.0.1/16");
    std::vector<CameraSettings> cams;
    for (int i = 0; i < 200; ++i) {
        char mac[32], ip[32];
        std::snprintf(mac, sizeof mac, "02:00:00:00:%02x:%02x", i / 256, i % 256);
        std::snprintf(ip, sizeof ip, "10.0.%d.%d", 1 + i / 100, 10 + i % 100);
        cams.push_back(Cam(mac, ip, "255.255.0.0"));
    }
    int g = lab.AddCameras(s, cams);
    EXPECT_EQ(lab.CameraCount(g), 200);
    Lab::HostScope in(lab);
    {
        Udp big("10.0.0.1", 59001);
        big.BigReceiveBuffer();
        big.SendTo("255.255.255.255", 3956, Command(0x0002, 3, 0, 0x11));
        std::set<std::string> macs;
        for (auto& k : big.RecvAll(300)) macs.insert(Lab::Hex(Bytes(k.begin() + 18, k.begin() + 24)));
        EXPECT_EQ(macs.size(), 200u);
    }
    {
        Udp small("10.0.0.1", 59001);
        lab.ClearReceived(g);
        small.SendTo("255.255.255.255", 3956, Command(0x0002, 4, 0, 0x11));
        lab.WaitReceived(g, [](const std::vector<Datagram>& d) { return !d.empty(); }, 3000);
        auto answered = [&] { return lab.Sent(g).size() >= 200; };
        for (int64_t deadline = Lab::NowMs() + 5000; !answered() && Lab::NowMs() < deadline;)
            usleep(5000);
        ASSERT_TRUE(answered());
        // The default buffer (212992 bytes) holds about 166 answers of 256 bytes.
        size_t kept = small.RecvAll(100).size();
        EXPECT_GT(kept, 100u);
        EXPECT_LT(kept, 200u);
        auto nstat = lab.RunInHost({"nstat", "-asz", "UdpRcvbufErrors"}, 10000);
        std::istringstream in(nstat.out);
        std::string name;
        long drops = -1;
        while (in >> name)
            if (name == "UdpRcvbufErrors") in >> drops;
        EXPECT_EQ(long(200 - kept), drops) << nstat.out;
    }
    Udp u("10.0.0.1", 59001);
    // Unicast to the last camera's address works too: every address is on
    // the camera namespace.
    Bytes rr = Command(0x0080, 4, 4);
    PutBe32(rr, 8, 0x0A00);
    u.SendTo("10.0.2.109", 3956, rr);
    EXPECT_TRUE(u.Recv(1000).has_value());
}

// 0x9000 records the persistent configuration and acknowledges by broadcast;
// FORCEIP with zero addresses then moves the camera (and its namespace
// address) to it; the reset form makes it vanish for a while.
TEST(LabSelfTest, ForceIpExForceIpAndReset) {
    Lab lab;
    int s = lab.AddSegment();
    lab.AddHostInterface(s, "eth1", "192.168.1.100/24");
    CameraSettings c = Cam("02:00:00:00:00:07", "169.254.3.4", "255.255.0.0");
    c["reset_silent_ms"] = "600";
    int g = lab.AddCameras(s, {c, Cam("02:00:00:00:00:08", "192.168.1.30")});
    const Bytes mac = {2, 0, 0, 0, 0, 7};

    Lab::HostScope in(lab);
    Udp any("0.0.0.0", 59003);
    Udp own("192.168.1.100", 59003);
    Bytes fx = Command(0x9000, 77, 76, 0x11);
    std::copy(mac.begin(), mac.end(), fx.begin() + 10);
    PutBe32(fx, 16, 5);
    PutBe32(fx, 32, Ip("192.168.1.11"));
    PutBe32(fx, 48, Ip("255.255.255.0"));
    PutBe32(fx, 64, Ip("192.168.1.1"));
    const char name[16] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'};
    std::memcpy(&fx[68], name, 16);
    own.SendTo("255.255.255.255", 3956, fx);
    auto ack = any.Recv(1000);
    ASSERT_TRUE(ack.has_value());
    EXPECT_EQ(Lab::Hex(*ack), "00 00 90 01 00 00 00 4d");
    CameraSettings st = lab.GetCamera(g, 0);
    EXPECT_EQ(st["persistent_ip"], "192.168.1.11");
    EXPECT_EQ(st["persistent_mask"], "255.255.255.0");
    EXPECT_EQ(st["persistent_gateway"], "192.168.1.1");
    EXPECT_EQ(st["persistent_mode"], "0x5");
    EXPECT_EQ(st["user_name"], "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(st["ip"], "169.254.3.4");
    EXPECT_EQ(lab.GetCamera(g, 1)["fipx_count"], "0");  // another MAC: untouched

    // Status 0x8002 records nothing.
    lab.SetCamera(g, 1, "fipx_status", "0x8002");
    Bytes fx2 = fx;
    fx2[15] = 8;
    PutBe32(fx2, 32, Ip("192.168.1.99"));
    own.SendTo("255.255.255.255", 3956, fx2);
    ack = any.Recv(1000);
    ASSERT_TRUE(ack.has_value());
    EXPECT_EQ(Be16(*ack, 0), 0x8002);
    EXPECT_EQ(lab.GetCamera(g, 1)["persistent_ip"], "0.0.0.0");

    // FORCEIP with zero addresses: the persistent address is taken.
    Udp fi("192.168.1.100", 59002);
    Bytes f = Command(0x0004, 78, 56);
    std::copy(mac.begin(), mac.end(), f.begin() + 10);
    fi.SendTo("255.255.255.255", 3956, f);
    lab.WaitReceived(g, [](const std::vector<Datagram>& r) { return r.size() >= 3; }, 2000);
    EXPECT_EQ(lab.GetCamera(g, 0)["ip"], "192.168.1.11");
    // Unicast to the new address is answered from the namespace.
    Udp ctl("192.168.1.100", 59001);
    Bytes rr = Command(0x0080, 5, 4);
    PutBe32(rr, 8, 0x0A00);
    ctl.SendTo("192.168.1.11", 3956, rr);
    ASSERT_TRUE(ctl.Recv(1000).has_value());

    // Reset form: silent for reset_silent_ms, then back.
    Udp rs("192.168.1.100", 59004);
    Bytes r = Command(0x9000, 79, 76, 0x11);
    std::copy(mac.begin(), mac.end(), r.begin() + 10);
    PutBe32(r, 20, 2);
    rs.SendTo("255.255.255.255", 3956, r);
    lab.WaitReceived(g, [](const std::vector<Datagram>& d) { return d.size() >= 5; }, 2000);
    st = lab.GetCamera(g, 0);
    EXPECT_EQ(st["state"], "restarting");
    EXPECT_EQ(st["last_reset"], "2");
    ctl.SendTo("192.168.1.11", 3956, rr);
    EXPECT_FALSE(ctl.Recv(200).has_value());
    int64_t deadline = Lab::NowMs() + 3000;
    bool back = false;
    while (!back && Lab::NowMs() < deadline) {
        ctl.SendTo("192.168.1.11", 3956, rr);
        back = ctl.Recv(100).has_value();
    }
    EXPECT_TRUE(back);
}

// The acknowledge of 0x9000 can come late, repeated among noise, or not at
// all; with status 0 the settings are recorded when the command arrives.
TEST(LabSelfTest, ForceIpExLateRepeatedOrMissingAcknowledge) {
    Lab lab;
    int s = lab.AddSegment();
    lab.AddHostInterface(s, "eth1", "192.168.1.100/24");
    int g = lab.AddCameras(s, {Cam("02:00:00:00:00:07", "169.254.3.4", "255.255.0.0")});
    Lab::HostScope in(lab);
    Udp any("0.0.0.0", 59003);
    Udp own("192.168.1.100", 59003);
    Bytes fx = Command(0x9000, 90, 76, 0x11);
    fx[10] = 2, fx[15] = 7;
    PutBe32(fx, 16, 5);
    const struct {
        const char* what;
        CameraSettings settings;
        std::vector<std::string> expected;  // datagrams at the host, in order
        int64_t minMs;
        bool records;
    } cases[] = {
        {"late", {{"fipx_delay_ms", "300"}}, {"00 00 90 01 00 00 00 5a"}, 290, true},
        {"repeated among noise",
         {{"fipx_delay_ms", "0"}, {"fipx_status", "0x8001"}, {"fipx_noise", "repeat,garbage"}},
         {"80 01 90 01 00 00 00 5a", Lab::Hex(Bytes(16, 0xEE)), "80 01 90 01 00 00 00 5a"},
         0,
         false},
        {"noise only", {{"fipx_status", "0"}, {"fipx_noise", "wrong_id"}, {"fipx_ack", "none"}},
         {"00 00 90 01 00 00 00 5b"},
         0,
         true},
    };
    uint32_t ip = Ip("192.168.1.50");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lab.SetCamera(g, 0, c.settings);
        const std::string before = lab.GetCameraValue(g, 0, "persistent_ip");
        PutBe32(fx, 32, ++ip);
        int64_t t0 = Lab::NowMs();
        own.SendTo("255.255.255.255", 3956, fx);
        std::vector<std::string> got;
        while (auto b = any.Recv(got.size() < c.expected.size() ? 1500 : 300)) got.push_back(Lab::Hex(*b));
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(lab.GetCameraValue(g, 0, "persistent_ip"), c.records ? IpText(ip) : before);
        if (c.minMs > 0) {
            auto sent = lab.Sent(g);
            ASSERT_FALSE(sent.empty());
            EXPECT_GE(sent.back().ms - t0, c.minMs);
        }
        lab.ClearReceived(g);
    }
    EXPECT_EQ(lab.GetCameraValue(g, 0, "fipx_ack"), "none");
    EXPECT_EQ(lab.GetCameraValue(g, 0, "fipx_delay_ms"), "0");
}

// A host interface may carry any name the kernel allows: up to 15 characters.
TEST(LabSelfTest, HostInterfaceNamesUpToFifteenCharacters) {
    Lab lab;
    int s = lab.AddSegment();
    const std::string name = "enx02aa00000001";
    lab.AddHostInterface(s, name, "192.168.1.100/24", "02:aa:00:00:00:01");
    EXPECT_EQ(lab.HostMac(name), "02-AA-00-00-00-01");
    int peer = lab.AddPeerHost(s, "192.168.1.11/24");
    EXPECT_EQ(peer, 0);
    EXPECT_NE(lab.PeerNs(peer), lab.HostNs());
    EXPECT_THROW(lab.PeerNs(1), kestrel::lab::LabError);
    lab.StartCapture(name, 0x0806);
    {
        Lab::HostScope in(lab);
        Udp u("192.168.1.100", 0);
        u.SendTo("192.168.1.11", 9, Bytes{1});
    }
    auto frames = lab.CapturedFrames(name, 500);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_TRUE(frames[0].outgoing);
    EXPECT_EQ(Be32(frames[1].bytes, 28), Ip("192.168.1.11"));
    EXPECT_THROW(lab.AddHostInterface(s, "enx02aa000000012", "192.168.2.100/24"), kestrel::lab::LabError);
    EXPECT_THROW(lab.AddHostInterface(s, "", "192.168.2.100/24"), kestrel::lab::LabError);
}

// A camera that does not take its new address keeps answering at the old one.
TEST(LabSelfTest, ForceIpNotTakenKeepsTheOldAddress) {
    Lab lab;
    int s = lab.AddSegment();
    lab.AddHostInterface(s, "eth1", "192.168.1.100/24");
    CameraSettings c = Cam("02:00:00:00:00:07", "192.168.1.40");
    c["forceip_take"] = "0";
    int g = lab.AddCameras(s, {c});
    Lab::HostScope in(lab);
    Udp fi("192.168.1.100", 59002);
    Bytes f = Command(0x0004, 78, 56);
    f[10] = 2, f[15] = 7;
    fi.SendTo("255.255.255.255", 3956, f);
    lab.WaitReceived(g, [](const std::vector<Datagram>& r) { return !r.empty(); }, 2000);
    CameraSettings st = lab.GetCamera(g, 0);
    EXPECT_EQ(st["forceip_count"], "1");
    EXPECT_EQ(st["ip"], "192.168.1.40");
}

// Captures see the ARP request a host sends and the peer host's reply;
// dropping CAP_NET_RAW makes packet sockets fail on this thread only.
TEST(LabSelfTest, CaptureSeesArpAndPeerHostAnswers) {
    Lab lab;
    int s = lab.AddSegment();
    lab.AddHostInterface(s, "eth1", "192.168.1.100/24", "02:00:00:00:01:01");
    lab.AddPeerHost(s, "192.168.1.11/24");
    EXPECT_EQ(lab.HostMac("eth1"), "02-00-00-00-01-01");
    lab.StartCapture("eth1", 0x0806);
    {
        Lab::HostScope in(lab);
        Udp u("192.168.1.100", 0);
        u.SendTo("192.168.1.11", 9, Bytes{1});
    }
    auto frames = lab.CapturedFrames("eth1", 500);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_TRUE(frames[0].outgoing);
    EXPECT_EQ(Lab::Hex(Bytes(frames[0].bytes.begin(), frames[0].bytes.begin() + 14)),
              "ff ff ff ff ff ff 02 00 00 00 01 01 08 06");
    EXPECT_FALSE(frames[1].outgoing);
    EXPECT_EQ(Be16(frames[1].bytes, 20), 2);  // ARP reply
    EXPECT_EQ(Be32(frames[1].bytes, 28), Ip("192.168.1.11"));
    EXPECT_TRUE(lab.CapturedFrames("eth1").empty());

    {
        Lab::DropNetRawScope noRaw;
        int fd = socket(AF_PACKET, SOCK_RAW, 0);
        EXPECT_LT(fd, 0);
        if (fd >= 0) close(fd);
    }
    int fd = socket(AF_PACKET, SOCK_RAW, 0);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
}

TEST(LabSelfTest, RunInHostSeesTheHostNamespaceAndIsBounded) {
    Lab lab;
    int s = lab.AddSegment();
    lab.AddHostInterface(s, "eth1", "192.168.1.100/24");
    lab.SetHostDefaultRoute("eth1", "192.168.1.1");
    auto r = lab.RunInHost({"sh", "-c", "cat /proc/net/route; echo $KL_X; echo err >&2; exit 3"}, 5000, {"KL_X=42"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_FALSE(r.timedOut);
    EXPECT_NE(r.out.find("eth1\t00000000\t0101A8C0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("42"), std::string::npos);
    EXPECT_EQ(r.err, "err\n");
    int64_t t0 = Lab::NowMs();
    r = lab.RunInHost({"sleep", "20"}, 300);
    EXPECT_TRUE(r.timedOut);
    EXPECT_LT(Lab::NowMs() - t0, 3000);
    EXPECT_NE(lab.HostIp({"route", "show"}).find("default via 192.168.1.1"), std::string::npos);
    {
        Lab::HostScope in(lab);
        std::ifstream route("/proc/net/route");
        std::string all((std::istreambuf_iterator<char>(route)), std::istreambuf_iterator<char>());
        EXPECT_NE(all.find("eth1"), std::string::npos);
    }
}

// Teardown leaves nothing: after a Lab is destroyed, and after a test binary
// running under lab-run.sh is killed outright.
TEST(LabSelfTest, TeardownLeavesNoNamespace) {
    {
        Lab lab;
        int s = lab.AddSegment();
        lab.AddHostInterface(s, "eth1", "192.168.1.100/24");
        lab.AddCameras(s, {Cam("02:00:00:00:00:01", "192.168.1.10")});
        lab.AddPeerHost(s, "192.168.1.11/24");
        EXPECT_FALSE(NoNamespaceWith(LabPrefix() + "-"));
    }
    EXPECT_TRUE(NoNamespaceWith(LabPrefix() + "-"));
}

TEST(LabSelfTest, LabRunRemovesWhatAKilledBinaryLeft) {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::string marker = "/tmp/kestrel-lab-marker-" + std::to_string(getpid());
    for (int sig : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(sig);
        unlink(marker.c_str());
        pid_t script = fork();
        ASSERT_GE(script, 0);
        if (script == 0) {
            setenv("KESTREL_LAB_HANG_MARKER", marker.c_str(), 1);
            execl(KESTREL_LAB_RUN, KESTREL_LAB_RUN, self, "--gtest_filter=LabHang.BuildThenHang", (char*)nullptr);
            _exit(127);
        }
        std::string prefix = "k" + std::to_string(script) + "-";
        int64_t deadline = Lab::NowMs() + 20000;
        while (access(marker.c_str(), F_OK) != 0 && Lab::NowMs() < deadline) usleep(10000);
        ASSERT_EQ(access(marker.c_str(), F_OK), 0);
        EXPECT_FALSE(NoNamespaceWith(prefix));
        if (sig == SIGKILL) {
            // The binary dies without running any destructor.
            std::ifstream pidFile(marker);
            pid_t bin = 0;
            pidFile >> bin;
            ASSERT_GT(bin, 0);
            kill(bin, SIGKILL);
        } else {
            kill(script, SIGTERM);
        }
        int status = 0;
        bool ended = false;
        while (Lab::NowMs() < deadline) {
            if (waitpid(script, &status, WNOHANG) == script) {
                ended = true;
                break;
            }
            usleep(10000);
        }
        if (!ended) {
            kill(script, SIGKILL);
            waitpid(script, &status, 0);
        }
        EXPECT_TRUE(ended);
        EXPECT_NE(WEXITSTATUS(status), 0);
        EXPECT_TRUE(NoNamespaceWith(prefix));
        unlink(marker.c_str());
    }
}

// Names left by a run whose process is gone are removed by the next Lab;
// a run still alive keeps its names.
TEST(LabSelfTest, NewLabSweepsWhatDeadRunsLeft) {
    pid_t dead = fork();
    ASSERT_GE(dead, 0);
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    std::string stale = "k" + std::to_string(dead) + "-0h";
    std::string alive = "k" + std::to_string(getpid()) + "-77h";
    std::string staleDir = "/tmp/kestrel-lab/k" + std::to_string(dead) + "-0";
    ASSERT_EQ(std::system(("ip netns add " + stale + " && ip netns add " + alive + " && mkdir -p " + staleDir).c_str()), 0);
    {
        Lab lab;
    }
    EXPECT_TRUE(NoNamespaceWith(stale));
    EXPECT_FALSE(NoNamespaceWith(alive));
    EXPECT_NE(access(staleDir.c_str(), F_OK), 0);
    std::system(("ip netns del " + alive + "; ip netns del " + stale + " 2>/dev/null; rm -rf " + staleDir).c_str());
}

// Helper of LabRunRemovesWhatAKilledBinaryLeft: builds a lab, writes its pid, then waits to be
// killed. Skipped unless that test starts it.
TEST(LabHang, BuildThenHang) {
    const char* marker = std::getenv("KESTREL_LAB_HANG_MARKER");
    if (!marker) GTEST_SKIP() << "only run by LabRunRemovesWhatAKilledBinaryLeft";
    Lab lab;
    int s = lab.AddSegment();
    lab.AddHostInterface(s, "eth1", "192.168.1.100/24");
    lab.AddCameras(s, {Cam("02:00:00:00:00:01", "192.168.1.10")});
    {
        std::ofstream m(std::string(marker) + ".tmp");
        m << getpid() << "\n";
    }
    rename((std::string(marker) + ".tmp").c_str(), marker);
    sleep(30);
}
