// The ARP probe in a lab: one host interface on a segment, a peer host that
// holds an address, and for the stray-frame cases a fake responder on the
// segment's bridge that answers the probe with frames of its own.

#include "ARP.h"

#include "IpcfgTestUtil.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <future>

using GenICam::Client::CARP;
using kestrel::lab::CapturedFrame;
using namespace ipcfgtest;

namespace {

// The host interface and address sit on a /24 segment. The peer holds kPeerIp, and kFreeIp is
// assigned to no one, so probes for it get no reply.
const char kIf[] = "kh0";
const char kHostCidr[] = "192.168.50.1/24";
const char kHostIp[] = "192.168.50.1";
const char kHostMac[] = "02:00:00:00:50:01";
const char kPeerIp[] = "192.168.50.20";
const char kFreeIp[] = "192.168.50.77";

// Builds an Ethernet ARP frame of 60 bytes, the Ethernet minimum without FCS. Layout: destination
// at 0, source at 6, EtherType 0x0806 at 12, hardware type 1 at 14, protocol 0x0800 at 16, lengths
// 6 and 4 at 18–19, OPER at 20, SHA at 22, SPA at 28, THA at 32, TPA at 38. The ARP part ends at
// byte 42, and bytes 42–59 stay zero as padding. Each MAC vector must hold six bytes, or it runs
// into the next field.
std::vector<uint8_t> ArpFrame(const std::vector<uint8_t>& dst, const std::vector<uint8_t>& src,
                              uint16_t oper, const std::vector<uint8_t>& sha, uint32_t spa,
                              const std::vector<uint8_t>& tha, uint32_t tpa)
{
    std::vector<uint8_t> f(60, 0);
    std::copy(dst.begin(), dst.end(), f.begin());
    std::copy(src.begin(), src.end(), f.begin() + 6);
    PutBe16(f, 12, 0x0806);
    PutBe16(f, 14, 1);
    PutBe16(f, 16, 0x0800);
    f[18] = 6;
    f[19] = 4;
    PutBe16(f, 20, oper);
    std::copy(sha.begin(), sha.end(), f.begin() + 22);
    PutBe32(f, 28, spa);
    std::copy(tha.begin(), tha.end(), f.begin() + 32);
    PutBe32(f, 38, tpa);
    return f;
}

class ArpLab : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a fresh lab with its own segment, host interface and peer, so captures
        // and addresses never carry over between tests.
        m_segment = m_lab.AddSegment();
        m_lab.AddHostInterface(m_segment, kIf, kHostCidr, kHostMac);
        m_lab.AddPeerHost(m_segment, std::string(kPeerIp) + "/24");
        // The MAC passed to DetectIP is read back from the lab for kIf, not taken from kHostMac.
        m_mac = m_lab.HostMac(kIf, true);
    }

    // One probe from the host namespace; returns the result and its duration.
    bool Probe(const std::string& ip, int64_t* pElapsedMs, const std::string& ifName = kIf,
               const std::string& ownIp = kHostIp)
    {
        // The scope is held across the whole call, so DetectIP's interface lookup and socket
        // happen inside the lab's host context.
        Lab::HostScope scope(m_lab);
        CARP arp;
        // Only the DetectIP call is timed, in milliseconds, which is what the tests' timing bounds
        // measure.
        const int64_t t0 = Lab::NowMs();
        const bool bInUse =
            arp.DetectIP(ip.c_str(), ownIp.c_str(), m_mac.c_str(), ifName.c_str());
        *pElapsedMs = Lab::NowMs() - t0;
        return bInUse;
    }

    // Keeps only the frames the host sent, dropping incoming ones such as the peer's replies;
    // waitMs is passed on to the capture.
    std::vector<CapturedFrame> OutgoingArp(int waitMs)
    {
        std::vector<CapturedFrame> out;
        for (const CapturedFrame& f : m_lab.CapturedFrames(kIf, waitMs))
            if (f.outgoing)
                out.push_back(f);
        return out;
    }

    Lab m_lab;
    int m_segment = -1;
    std::string m_mac;
};

TEST_F(ArpLab, AddressHeldByAnotherHostIsInUseQuickly)
{
    int64_t elapsed = 0;
    EXPECT_TRUE(Probe(kPeerIp, &elapsed));
    EXPECT_LT(elapsed, 500) << "the holder's reply ends the wait";
}

TEST_F(ArpLab, FreeAddressIsFreeAfterTheReplyWait)
{
    int64_t elapsed = 0;
    EXPECT_FALSE(Probe(kFreeIp, &elapsed));
    // With no reply, the probe waits out its whole reply wait, roughly one second; the bounds give
    // 950 to 1700 ms.
    EXPECT_GE(elapsed, 950);
    EXPECT_LT(elapsed, 1700);
}

TEST_F(ArpLab, OwnAddressIsInUseWithoutSendingAFrame)
{
    m_lab.StartCapture(kIf, 0x0806);
    const struct
    {
        const char* probed;
        const char* own;
    } cases[] = {
        {kHostIp, kHostIp},
        {"192.168.50.01", kHostIp},  // the same value in another spelling
        {"no address", "nor this"},  // unreadable texts both read 0.0.0.0
    };
    // Each case must be answered in under 100 ms, and the capture after the loop must be empty.
    // Together these show the answer is decided before any frame or wait.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.probed) + " vs " + c.own);
        int64_t elapsed = 0;
        EXPECT_TRUE(Probe(c.probed, &elapsed, kIf, c.own));
        EXPECT_LT(elapsed, 100);
    }
    // The 300 ms wait gives any late frame time to reach the capture before the check for
    // emptiness.
    EXPECT_TRUE(OutgoingArp(300).empty());
}

TEST_F(ArpLab, RequestFrameIsTheSixtyByteBroadcastRequest)
{
    m_lab.StartCapture(kIf, 0x0806);
    int64_t elapsed = 0;
    Probe(kFreeIp, &elapsed);

    const std::vector<uint8_t> mac = MacBytes(kHostMac);
    // The expected request: broadcast destination, OPER 1, the host's MAC and IP as sender, a zero
    // target MAC, and the probed IP as target.
    const std::vector<uint8_t> expected = ArpFrame(std::vector<uint8_t>(6, 0xFF), mac, 1, mac,
                                                   Ip(kHostIp), std::vector<uint8_t>(6, 0),
                                                   Ip(kFreeIp));
    // No extra wait is needed: the probe has already returned, about a second after sending its
    // request.
    const std::vector<CapturedFrame> frames = OutgoingArp(0);
    ASSERT_EQ(frames.size(), 1u) << "one request per probe";
    // The frames are compared as hex, so a mismatch shows which bytes differ.
    EXPECT_EQ(Lab::Hex(frames[0].bytes), Lab::Hex(expected));
}

TEST_F(ArpLab, InterfaceNameTheKernelDoesNotKnowIsFreeWithoutSending)
{
    m_lab.StartCapture(kIf, 0x0806);
    const char* const names[] = {
        "nosuchif",
        "kh0kh0kh0kh0kh0k",  // 16 characters: longer than any interface name
        "",
    };
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        int64_t elapsed = 0;
        // Even the held peer address reads free when the interface is unknown, and the time limit
        // shows that no reply wait took place.
        EXPECT_FALSE(Probe(kPeerIp, &elapsed, name));
        EXPECT_LT(elapsed, 200);
    }
    EXPECT_TRUE(OutgoingArp(300).empty());
}

// Names of 14 and 15 characters do not fit the 14-byte device field of a
// generic socket address (USB adapters are named "enx" and their MAC). The
// probe still asks the link, with the same frame as for a short name.
TEST(ArpLongInterfaceName, HeldAddressIsInUseAndTheRequestIsTheSameFrame)
{
    const std::vector<uint8_t> mac = MacBytes(kHostMac);
    // The names are 14 and 15 characters long, the second being the longest that fits an interface
    // name with its terminator.
    for (const std::string ifName : {"enx02aa0000001", "enx02aa00000001"})
    {
        SCOPED_TRACE(ifName);
        // Each name needs its own lab, because the interface is created under that name.
        Lab lab;
        const int segment = lab.AddSegment();
        lab.AddHostInterface(segment, ifName, kHostCidr, kHostMac);
        lab.AddPeerHost(segment, std::string(kPeerIp) + "/24");
        lab.StartCapture(ifName, 0x0806);

        bool bHeld = false;
        bool bFree = true;
        {
            Lab::HostScope scope(lab);
            const std::string ownMac = lab.HostMac(ifName, true);
            CARP held;
            bHeld = held.DetectIP(kPeerIp, kHostIp, ownMac.c_str(), ifName.c_str());
            CARP unused;
            bFree = !unused.DetectIP(kFreeIp, kHostIp, ownMac.c_str(), ifName.c_str());
        }
        EXPECT_TRUE(bHeld);
        EXPECT_TRUE(bFree);

        std::vector<std::string> requests;
        for (const CapturedFrame& f : lab.CapturedFrames(ifName, 300))
            if (f.outgoing && Be32(f.bytes, 28) == Ip(kHostIp))
                requests.push_back(Lab::Hex(f.bytes));
        const std::vector<uint8_t> zeroMac(6, 0);
        const std::vector<uint8_t> bcast(6, 0xFF);
        // The requests appear in probe order: first the held address, then the free one.
        ASSERT_EQ(requests.size(), 2u) << "one request per probe";
        EXPECT_EQ(requests[0],
                  Lab::Hex(ArpFrame(bcast, mac, 1, mac, Ip(kHostIp), zeroMac, Ip(kPeerIp))));
        EXPECT_EQ(requests[1],
                  Lab::Hex(ArpFrame(bcast, mac, 1, mac, Ip(kHostIp), zeroMac, Ip(kFreeIp))));
    }
}

TEST_F(ArpLab, WithoutNetRawEveryProbeIsFreeAndOwnAddressStaysInUse)
{
    m_lab.StartCapture(kIf, 0x0806);
    {
        // The scope covers all three probes, so each one runs without NET_RAW.
        Lab::DropNetRawScope dropNetRaw;
        int64_t elapsed = 0;
        EXPECT_FALSE(Probe(kPeerIp, &elapsed)) << "a held address reads free";
        EXPECT_LT(elapsed, 200) << "nothing is awaited without a socket";
        EXPECT_FALSE(Probe(kFreeIp, &elapsed));
        // The own-address check happens before any socket is needed, so it still reports in use.
        EXPECT_TRUE(Probe(kHostIp, &elapsed));
    }
    // The empty capture confirms that none of the three probes sent a frame.
    EXPECT_TRUE(OutgoingArp(300).empty());
}

TEST_F(ArpLab, ProbeWorksWithDescriptorsAboveTheSelectSetSize)
{
    // A process with many open files gets a probe socket above FD_SETSIZE; the
    // wait for the reply must neither write outside a descriptor set nor fail.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit raised = saved;
    // The soft limit is raised to 2048 only if it is lower, and never beyond the hard limit. For
    // example, soft 1024 with hard 4096 becomes 2048; with hard 1500 it becomes 1500, and filling
    // may then fall short, which bFilled catches.
    if (raised.rlim_cur < 2048)
        raised.rlim_cur = std::min<rlim_t>(2048, raised.rlim_max);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);
    std::vector<int> fillers;
    const int nullFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(nullFd, 0);
    fillers.push_back(nullFd);
    // dup returns the lowest free descriptor, so each filler takes a higher number, until the last
    // one passes FD_SETSIZE + 8 or 4096 fillers are open. The probe's socket then lands above
    // FD_SETSIZE.
    while (fillers.back() < FD_SETSIZE + 8 && fillers.size() < 4096)
    {
        const int fd = dup(nullFd);
        if (fd < 0)
            break;
        fillers.push_back(fd);
    }
    // The result is recorded before cleanup, and the asserts come after it, so descriptors and the
    // limit are restored even when the test fails.
    const bool bFilled = fillers.back() >= FD_SETSIZE + 8;

    int64_t elapsed = 0;
    bool bHeld = false;
    bool bFree = true;
    if (bFilled)
    {
        bHeld = Probe(kPeerIp, &elapsed);
        bFree = !Probe(kFreeIp, &elapsed);
    }
    // Closing every filler, nullFd included, and restoring the saved limit puts the process back
    // as it was for the tests that follow.
    for (int fd : fillers)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);

    ASSERT_TRUE(bFilled) << "could not open descriptors beyond FD_SETSIZE";
    EXPECT_TRUE(bHeld) << "the holder's reply is seen";
    EXPECT_TRUE(bFree);
}

// A fake host on the segment's bridge: waits for the probe's request, sends
// stray ARP frames, then (optionally) the holder's reply after a delay.
enum StrayKind
{
    kOtherHostsRequest,     // someone else asking for another address
    kReplyFromOtherAddress, // a reply whose SPA differs in its last byte
    kReplyToOtherMac,       // a reply for the probed address to another MAC
    kRequestFromHolder,     // OPER 1 with the probed SPA and our MAC as THA
};

// holderReplies appends a matching reply after the strays; expectInUse is the probe result the
// case requires.
struct StrayCase
{
    const char* name;
    std::vector<StrayKind> strays;
    bool holderReplies;
    bool expectInUse;
};

// Runs on its own thread in the segment's namespace. The constructor waits for the thread's ready
// signal, which comes only after binding. Any error is stored in m_error and returned by Join.
class FakeResponder
{
public:
    FakeResponder(const std::string& ns, uint32_t probedIp, const StrayCase& c)
    {
        std::future<void> readyFuture = m_ready.get_future();
        // ns and c are captured by copy, so the thread does not depend on the caller's references.
        m_thread = std::thread([this, ns, probedIp, c]() {
            try
            {
                Run(ns, probedIp, c, m_ready);
            }
            catch (const std::exception& e)
            {
                // The error is kept for Join, and ready is signalled so the constructor does not
                // wait out its five seconds. If ready was already set, the second set_value
                // throws, and that is swallowed.
                m_error = e.what();
                try
                {
                    m_ready.set_value();
                }
                catch (...)
                {
                    // already signalled
                }
            }
        });
        // The responder must listen before the probe sends its request.
        readyFuture.wait_for(std::chrono::seconds(5));
    }
    // A joinable std::thread must be joined before destruction, so the destructor joins if Join
    // was never called, for example after an early-returning assertion.
    ~FakeResponder()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // Join may be called only once; after it the thread is no longer joinable, so the destructor
    // skips the join.
    std::string Join()
    {
        m_thread.join();
        return m_error;
    }

private:
    void Run(const std::string& ns, uint32_t probedIp, const StrayCase& c, std::promise<void>& ready)
    {
        const std::string path = "/run/netns/" + ns;
        const int nsFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // setns switches only the calling thread's network namespace, so the test's own thread
        // stays where it is.
        if (nsFd < 0 || setns(nsFd, CLONE_NEWNET) != 0)
            throw std::runtime_error("cannot enter " + ns);
        close(nsFd);

        // ETH_P_ARP limits the socket to ARP frames.
        const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ARP));
        if (fd < 0)
            throw std::runtime_error("packet socket");
        sockaddr_ll addr{};
        addr.sll_family = AF_PACKET;
        addr.sll_protocol = htons(ETH_P_ARP);
        addr.sll_ifindex = static_cast<int>(if_nametoindex("br0"));
        // if_nametoindex gives 0 for an unknown name, which is treated as a bind failure.
        if (addr.sll_ifindex == 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0)
        {
            close(fd);
            throw std::runtime_error("bind to br0");
        }
        // Ready is signalled only after the bind, so every frame from this point on can be
        // received.
        ready.set_value();

        const std::vector<uint8_t> hostMac = MacBytes(kHostMac);
        const std::vector<uint8_t> fakeMac = MacBytes("02:00:00:00:50:99");
        const std::vector<uint8_t> otherMac = MacBytes("02:00:00:00:50:98");
        const std::vector<uint8_t> bcast(6, 0xFF);
        const uint32_t hostIp = Ip(kHostIp);

        // Wait (bounded) for the probe's request.
        bool bSeen = false;
        const int64_t deadline = Lab::NowMs() + 5000;
        while (!bSeen && Lab::NowMs() < deadline)
        {
            pollfd p{fd, POLLIN, 0};
            // The poll timeout is the time left before the deadline, but at least 1. Zero would
            // make poll return at once, and a negative value would wait forever.
            if (poll(&p, 1, static_cast<int>(std::max<int64_t>(1, deadline - Lab::NowMs()))) <= 0)
                break;
            std::vector<uint8_t> f(1600);
            const ssize_t n = recv(fd, f.data(), f.size(), 0);
            // At least 42 bytes means a full ARP header. OPER 1 with TPA equal to the probed
            // address marks the probe's request; all other ARP traffic on the bridge is skipped.
            if (n >= 42 && Be16(f, 20) == 1 && Be32(f, 38) == probedIp)
                bSeen = true;
        }
        if (!bSeen)
        {
            close(fd);
            throw std::runtime_error("the probe's request never reached the segment");
        }

        // A short send counts as a failure, so a stray frame is never sent half-written.
        auto sendFrame = [fd](const std::vector<uint8_t>& f) {
            if (send(fd, f.data(), f.size(), 0) != static_cast<ssize_t>(f.size()))
                throw std::runtime_error("send on br0");
        };
        // The strays are sent in the order the case lists them, all before the optional reply.
        for (StrayKind k : c.strays)
        {
            switch (k)
            {
            case kOtherHostsRequest:
                sendFrame(ArpFrame(bcast, fakeMac, 1, fakeMac, Ip("192.168.50.30"),
                                   std::vector<uint8_t>(6, 0), Ip("192.168.50.31")));
                break;
            case kReplyFromOtherAddress:
                sendFrame(ArpFrame(hostMac, fakeMac, 2, fakeMac, probedIp + 1, hostMac, hostIp));
                break;
            case kReplyToOtherMac:
                sendFrame(ArpFrame(hostMac, fakeMac, 2, fakeMac, probedIp, otherMac, hostIp));
                break;
            case kRequestFromHolder:
                sendFrame(ArpFrame(hostMac, fakeMac, 1, fakeMac, probedIp, hostMac, hostIp));
                break;
            }
        }
        // The test requires at least 190 ms when the holder replies, which rests on this 200 ms
        // sleep.
        if (c.holderReplies)
        {
            // A slow holder: its reply comes well after the strays.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // The only frame that fully matches: OPER 2, SPA equal to the probed address, THA the
            // host's MAC, TPA the host's IP.
            sendFrame(ArpFrame(hostMac, fakeMac, 2, fakeMac, probedIp, hostMac, hostIp));
        }
        close(fd);
    }

    // m_ready is declared first and the thread is started in the constructor body, so every member
    // exists before the thread uses it.
    std::promise<void> m_ready;
    std::thread m_thread;
    std::string m_error;
};

TEST_F(ArpLab, StrayFramesAreIgnoredUntilTheDeadline)
{
    const StrayCase cases[] = {
        {"strays then the holder's reply",
         {kOtherHostsRequest, kReplyFromOtherAddress, kReplyToOtherMac, kRequestFromHolder},
         true,
         true},
        {"another host's request only", {kOtherHostsRequest}, false, false},
        {"a reply from another address only", {kReplyFromOtherAddress}, false, false},
        {"a reply to another MAC only", {kReplyToOtherMac}, false, false},
        {"a request instead of a reply", {kRequestFromHolder}, false, false},
    };
    // Nobody on the segment holds this address; only the fake responder
    // answers for it.
    const std::string probed = "192.168.50.99";
    for (const StrayCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The responder is created before the probe, and its constructor returns once it is
        // listening on the bridge.
        FakeResponder responder(m_lab.SegmentNs(m_segment), Ip(probed), c);
        int64_t elapsed = 0;
        const bool bInUse = Probe(probed, &elapsed);
        // Join comes before the result checks, so a responder failure is reported even when the
        // probe result also differs.
        EXPECT_EQ(responder.Join(), "");
        EXPECT_EQ(bInUse, c.expectInUse);
        if (c.expectInUse)
        {
            // The 190 ms bound leaves slack below the responder's 200 ms delay, and 950 ms shows
            // the probe did not wait out its whole reply wait.
            EXPECT_GE(elapsed, 190) << "the reply came after the strays";
            EXPECT_LT(elapsed, 950);
        }
        else
        {
            // When no frame matches, the probe must run to its full reply wait, whichever strays
            // arrived.
            EXPECT_GE(elapsed, 950) << "a stray frame must not end the wait";
        }
    }
}

} // namespace
