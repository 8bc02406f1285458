// The camera IP commands of CDevice against a simulated camera: the
// device-specific command 0x9000 with its acknowledge, the FORCEIP that
// follows it, the reset and reconnect form, and the ARP question.

#include "Device.h"
#include "DeviceManager.h"

#include "IpcfgTestUtil.h"

#include <cstdio>
#include <cstring>
#include <memory>

using GenICam::Client::CDevice;
using GenICam::Client::CDeviceManager;
using kestrel::lab::CameraSettings;
using kestrel::lab::CapturedFrame;
using namespace ipcfgtest;

namespace {

const char kIf[] = "kh0";
const char kHostIp[] = "192.168.60.1";
const char kCamMac[] = "02:00:00:00:60:0a";
const char kCamIp[] = "192.168.60.50";
// Expected err from SetForceIPEx when the wait runs to its deadline: for a silent camera, and for
// a camera whose non-success status is acknowledged only once or twice. kAckErrorText is expected
// when datagrams arrived but none of them was the acknowledge.
const char kTimeoutText[] = "{-1011}{Receive:line[349]}{The configuration could not be save !}";
const char kAckErrorText[] = "{-1001}{__SendForceIPExCmd:line[475]}{ACK error!}";

class CameraCommands : public ::testing::Test
{
protected:
    // Builds one segment with the host interface and a single camera at kCamIp.
    // ResetAndReconnectSendTheResetFormAndTheCameraComesBack relies on "reset_silent_ms": right
    // after a reset, the camera must be absent from a refresh.
    void SetUp() override
    {
        m_segment = m_lab.AddSegment();
        m_lab.AddHostInterface(m_segment, kIf, std::string(kHostIp) + "/24", "02:00:00:00:60:01");
        m_group = m_lab.AddCameras(m_segment, {CameraSettings{{"mac", kCamMac},
                                                            {"ip", kCamIp},
                                                            {"mask", "255.255.255.0"},
                                                            {"mfr_info", "hex:03"},
                                                            {"reset_silent_ms", "1500"}}});
        // The host scope is entered before the manager instance is created and initialised, so the
        // core starts inside the lab's host namespace. TearDown undoes these steps in reverse
        // order.
        m_scope.reset(new Lab::HostScope(m_lab));
        m_manager = CDeviceManager::GetInstanse();
        ASSERT_NE(m_manager, nullptr);
        ASSERT_EQ(m_manager->InitEnvironment(), 0);
    }

    void TearDown() override
    {
        // m_manager is null only when SetUp stopped before GetInstanse returned, so there is
        // nothing to release.
        if (m_manager != nullptr)
        {
            m_manager->UnInitEnvironment();
            CDeviceManager::ReleaseInstance();
        }
        m_scope.reset();
    }

    // Refreshes and returns the camera, or null when it is not listed.
    CDevice* RefreshAndFind()
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only return from void
        // functions. A failed refresh still falls through to the search.
        EXPECT_EQ(m_manager->UpdateDeviceList(3000), 0) << m_manager->GetLastErrorDescription();
        std::vector<CDevice*> all;
        m_manager->GetAllDevice(&all);
        // GetStrMac reports the dashed, upper-case form, so kCamMac "02:00:00:00:60:0a" is looked
        // for as "02-00-00-00-60-0A".
        const std::string mac = "02-00-00-00-60-0A";
        for (CDevice* p : all)
            if (p->GetStrMac() == mac)
                return p;
        return nullptr;
    }

    // Refreshes until the camera is listed at ip (or absent when ip is
    // empty); bounded.
    CDevice* RefreshUntil(const std::string& ip, int timeoutMs)
    {
        // There is no sleep: each RefreshAndFind waits in UpdateDeviceList(3000), which paces the
        // loop. The deadline is tested only after a refresh, so at least one refresh always runs,
        // and the last one may end past the deadline.
        const int64_t deadline = Lab::NowMs() + timeoutMs;
        for (;;)
        {
            CDevice* p = RefreshAndFind();
            const bool bDone = ip.empty() ? p == nullptr : (p != nullptr && p->GetStrIP() == ip);
            if (bDone || Lab::NowMs() >= deadline)
                return p;
        }
    }

    // Each helper selects, from everything the camera group received since the last ClearReceived,
    // one kind of datagram. The first kind is the 0x9000 device-specific commands; the second is
    // the FORCEIP (0x0004) commands.
    std::vector<Datagram> DeviceCommands() { return Commands(m_lab.Received(m_group), 0x9000, 59003); }
    std::vector<Datagram> ForceIps() { return Commands(m_lab.Received(m_group), 0x0004, 59002); }

    Lab m_lab;
    // m_segment and m_group stay -1 until SetUp. m_group selects the camera group for Received,
    // Sent, SetCamera and GetCameraValue, always with camera index 0.
    int m_segment = -1;
    int m_group = -1;
    std::unique_ptr<Lab::HostScope> m_scope;
    CDeviceManager* m_manager = nullptr;
};

TEST_F(CameraCommands, SetForceIPExSendsTheCommandAndOnlyThenForceIP)
{
    // A 16-byte name without NUL (followed in memory by other bytes) and an
    // empty name.
    struct
    {
        char field[16];
        char after[16];
    } fullName;
    // field holds exactly 16 bytes with no terminator, and the 'X' bytes behind it stand for
    // whatever follows in memory. The expected name of exactly 16 letters shows that only the
    // field's own 16 bytes were copied.
    std::memcpy(fullName.field, "ABCDEFGHIJKLMNOP", 16);
    std::memset(fullName.after, 'X', sizeof(fullName.after) - 1);
    // Terminating after[] keeps any read that runs past field within the struct.
    fullName.after[15] = '\0';

    const struct
    {
        const char* ip;
        const char* name;
        std::string expectedName;
    } cases[] = {
        {"192.168.60.77", fullName.field, "ABCDEFGHIJKLMNOP"},
        {"192.168.60.78", "", ""},
    };

    CDevice* pCamera = RefreshAndFind();
    ASSERT_NE(pCamera, nullptr);
    const std::vector<uint8_t> mac = MacBytes(kCamMac);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ip);
        // Each case starts with an empty record, so the command and FORCEIP counted below belong
        // to this call only.
        m_lab.ClearReceived(m_group);
        // The sentinel "untouched" proves that a successful call leaves err as it was.
        std::string err = "untouched";
        ASSERT_TRUE(pCamera->SetForceIPEx(c.ip, "255.255.255.0", "192.168.60.254", c.name, 5, err));
        EXPECT_EQ(err, "untouched") << "err is written only on failure";

        const std::vector<Datagram> cmds = DeviceCommands();
        ASSERT_EQ(cmds.size(), 1u);
        const Datagram& cmd = cmds[0];
        EXPECT_EQ(cmd.srcIp, kHostIp);
        EXPECT_EQ(cmd.dstIp, "255.255.255.255");
        ASSERT_EQ(cmd.bytes.size(), 84u);
        // In the GVCP command header, the command code is at offset 2 and the request id at offset
        // 6, both big-endian. The expected bytes are rebuilt with the id the core chose.
        const uint16_t reqId = Be16(cmd.bytes, 6);
        EXPECT_NE(reqId, 0) << "GVCP reserves request identifier 0";
        const std::vector<uint8_t> name(c.expectedName.begin(), c.expectedName.end());
        EXPECT_EQ(Lab::Hex(cmd.bytes),
                  Lab::Hex(ExpectedForceIpEx(reqId, mac, 5, Ip(c.ip), Ip("255.255.255.0"),
                                             Ip("192.168.60.254"), name)));

        const std::vector<Datagram> forceIps = ForceIps();
        ASSERT_EQ(forceIps.size(), 1u);
        const Datagram& forceIp = forceIps[0];
        EXPECT_EQ(forceIp.srcIp, kHostIp);
        EXPECT_EQ(forceIp.dstIp, "255.255.255.255");
        ASSERT_EQ(forceIp.bytes.size(), 64u);
        EXPECT_NE(Be16(forceIp.bytes, 6), 0);
        EXPECT_EQ(Lab::Hex(forceIp.bytes), Lab::Hex(ExpectedForceIp(Be16(forceIp.bytes, 6), mac)));

        // The FORCEIP left only after the camera's acknowledge.
        int64_t ackMs = -1;
        // Scans what the camera sent for an 8-byte acknowledge (0x9001 at offset 2) carrying this
        // command's request id. The timestamp of the last match is kept.
        for (const Datagram& d : m_lab.Sent(m_group))
            if (d.bytes.size() == 8 && Be16(d.bytes, 2) == 0x9001 && Be16(d.bytes, 6) == reqId)
                ackMs = d.ms;
        ASSERT_GE(ackMs, 0) << "the camera acknowledged";
        // GE rather than GT, because the ack and the FORCEIP can carry the same millisecond
        // timestamp.
        EXPECT_GE(forceIp.ms, ackMs);

        // The camera stores the address and name from the 0x9000 command. The all-letters name
        // arrives without any of the 'X' bytes.
        EXPECT_EQ(m_lab.GetCameraValue(m_group, 0, "persistent_ip"), c.ip);
        EXPECT_EQ(m_lab.GetCameraValue(m_group, 0, "user_name"), c.expectedName);
    }

    // The second case was the last write, so the camera is expected back at .78 within 5000 ms.
    CDevice* pMoved = RefreshUntil("192.168.60.78", 5000);
    ASSERT_NE(pMoved, nullptr);
    EXPECT_EQ(pMoved->GetStrIP(), "192.168.60.78");
}

TEST_F(CameraCommands, RefusedOrUnansweredCommandSendsNoForceIP)
{
    const struct
    {
        const char* what;
        CameraSettings settings;
        std::string expectedErr;
        int64_t minMs;
        int64_t maxMs;
    } cases[] = {
        {"forbidden",
         {{"fipx_status", "0x8002"}},
         "{-1001}{__SendForceIPExCmd:line[475]}{IP Configuration is forbidden to set to device!}",
         0,
         1000},
        // Another status is noted and the wait goes on to its deadline.
        {"other status", {{"fipx_status", "0x8001"}}, kTimeoutText, 2900, 4500},
        {"other status twice among unrelated datagrams",
         {{"fipx_status", "0x8001"}, {"fipx_noise", "garbage,repeat,wrong_id"}},
         kTimeoutText,
         2900,
         4500},
        // Three acknowledges of the command end the wait, unrelated datagrams
        // between them do not count.
        {"other status three times among unrelated datagrams",
         {{"fipx_status", "0x8001"}, {"fipx_noise", "wrong_id,repeat,garbage,short,repeat"}},
         "{-1001}{__SendForceIPExCmd:line[475]}{{App}{__SendForceIPExCmd:line[438]}{ACK Status = "
         "0x8001!}}",
         0,
         1000},
        {"silent", {{"fipx_silent", "1"}}, kTimeoutText, 2900, 4500},
        // Datagrams came, none of them the acknowledge.
        {"only unrelated datagrams",
         {{"fipx_noise", "wrong_id,wrong_answer,garbage,short"}, {"fipx_ack", "none"}},
         kAckErrorText,
         2900,
         4500},
    };
    CDevice* pCamera = RefreshAndFind();
    ASSERT_NE(pCamera, nullptr);
    // The time windows reflect a wait of about three seconds. A forbidden status (0x8002), or a
    // third acknowledge of a non-success status, ends the call well under 1000 ms. The other cases
    // fail only after at least 2900 ms.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_lab.SetCamera(m_group, 0, c.settings);
        m_lab.ClearReceived(m_group);
        std::string err;
        const int64_t t0 = Lab::NowMs();
        EXPECT_FALSE(pCamera->SetForceIPEx("192.168.60.90", "255.255.255.0", "0.0.0.0", "", 5, err));
        const int64_t elapsed = Lab::NowMs() - t0;
        EXPECT_EQ(err, c.expectedErr);
        EXPECT_GE(elapsed, c.minMs);
        EXPECT_LT(elapsed, c.maxMs);
        // Exactly one 0x9000 reaches the camera even across a three-second wait, so the core does
        // not resend while it waits.
        EXPECT_EQ(DeviceCommands().size(), 1u) << "one command, no resend";
        EXPECT_TRUE(ForceIps().empty());
        // Returns the camera to a normal answer after each case (status 0, not silent, no noise,
        // broadcast ack). Otherwise the next case would inherit this case's noise or status.
        m_lab.SetCamera(m_group, 0,
                        {{"fipx_status", "0"}, {"fipx_silent", "0"}, {"fipx_noise", ""}, {"fipx_ack", "broadcast"}});
    }
    // The current address is unchanged because no FORCEIP ever followed.
    EXPECT_EQ(m_lab.GetCameraValue(m_group, 0, "ip"), kCamIp) << "the camera kept its address";
}

TEST_F(CameraCommands, GoodAcknowledgeCountsAfterUnrelatedDatagramsAndByUnicast)
{
    const struct
    {
        const char* what;
        CameraSettings settings;
    } cases[] = {
        {"wrong identifier and wrong answer first",
         {{"fipx_noise", "wrong_id,wrong_answer"}, {"fipx_ack", "broadcast"}, {"fipx_delay_ms", "0"}}},
        {"short and garbage datagrams first",
         {{"fipx_noise", "short,garbage"}, {"fipx_ack", "broadcast"}, {"fipx_delay_ms", "0"}}},
        // Unrelated datagrams do not use up the receives.
        {"many unrelated datagrams first",
         {{"fipx_noise", "wrong_id,wrong_answer,garbage,short,wrong_id,wrong_answer,garbage,short"},
          {"fipx_ack", "broadcast"},
          {"fipx_delay_ms", "0"}}},
        {"unicast acknowledge", {{"fipx_noise", ""}, {"fipx_ack", "unicast"}, {"fipx_delay_ms", "0"}}},
        {"unicast after noise",
         {{"fipx_noise", "short,wrong_id,garbage,wrong_answer"}, {"fipx_ack", "unicast"}, {"fipx_delay_ms", "0"}}},
        {"late acknowledge after noise",
         {{"fipx_noise", "short,wrong_id,garbage"}, {"fipx_ack", "broadcast"}, {"fipx_delay_ms", "400"}}},
    };
    CDevice* pCamera = RefreshAndFind();
    ASSERT_NE(pCamera, nullptr);
    // Starting at 100, case n asks for 192.168.60.(100+n), so persistent_ip can only match if this
    // very case's command landed.
    unsigned int last = 100;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every case sets noise, ack form and delay together, so no setting carries over from the
        // previous case.
        m_lab.SetCamera(m_group, 0, c.settings);
        m_lab.ClearReceived(m_group);
        const std::string ip = "192.168.60." + std::to_string(++last);
        std::string err;
        const int64_t t0 = Lab::NowMs();
        EXPECT_TRUE(pCamera->SetForceIPEx(ip.c_str(), "255.255.255.0", "0.0.0.0", "", 5, err)) << err;
        // Even the 400 ms late ack finishes far inside 1500 ms, well short of the roughly
        // three-second deadline. So the acknowledge was taken when it arrived, after the noise.
        EXPECT_LT(Lab::NowMs() - t0, 1500);
        EXPECT_EQ(DeviceCommands().size(), 1u);
        EXPECT_EQ(ForceIps().size(), 1u);
        EXPECT_EQ(m_lab.GetCameraValue(m_group, 0, "persistent_ip"), ip);
    }
}

TEST_F(CameraCommands, NullArgumentSendsNothing)
{
    CDevice* pCamera = RefreshAndFind();
    ASSERT_NE(pCamera, nullptr);
    const char* ip = "192.168.60.91";
    const char* mask = "255.255.255.0";
    const char* gw = "0.0.0.0";
    const char* name = "";
    const struct
    {
        const char* ip;
        const char* mask;
        const char* gw;
        const char* name;
    } cases[] = {
        {nullptr, mask, gw, name},
        {ip, nullptr, gw, name},
        {ip, mask, nullptr, name},
        {ip, mask, gw, nullptr},
    };
    // Cleared once for all four cases, so the single ConfigTraffic check after the loop covers
    // every call.
    m_lab.ClearReceived(m_group);
    for (const auto& c : cases)
    {
        std::string err;
        // Each case leaves out exactly one of the four strings, and every one must be refused
        // before anything is sent.
        EXPECT_FALSE(pCamera->SetForceIPEx(c.ip, c.mask, c.gw, c.name, 5, err));
        EXPECT_EQ(err, "{App}{Invalid parameter!}");
    }
    EXPECT_TRUE(ConfigTraffic(m_lab.Received(m_group)).empty());
}

TEST_F(CameraCommands, ResetAndReconnectSendTheResetFormAndTheCameraComesBack)
{
    const std::vector<uint8_t> mac = MacBytes(kCamMac);
    // Per the trace text, 2 is the reset request and 1 is the reconnect. The second round looks
    // the camera up afresh after the first round brought it back.
    for (unsigned int request : {2u, 1u})
    {
        SCOPED_TRACE(request == 2 ? "reset" : "reconnect");
        CDevice* pCamera = RefreshAndFind();
        ASSERT_NE(pCamera, nullptr);
        m_lab.ClearReceived(m_group);

        EXPECT_TRUE(pCamera->Reset(request));

        // The reset form is filtered with 59004, unlike SetForceIPEx's 59003. It has the same
        // 84-byte length and the same request-id position.
        const std::vector<Datagram> cmds = Commands(m_lab.Received(m_group), 0x9000, 59004);
        ASSERT_EQ(cmds.size(), 1u) << "one complete send";
        EXPECT_EQ(cmds[0].srcIp, kHostIp);
        EXPECT_EQ(cmds[0].dstIp, "255.255.255.255");
        ASSERT_EQ(cmds[0].bytes.size(), 84u);
        const uint16_t reqId = Be16(cmds[0].bytes, 6);
        EXPECT_NE(reqId, 0);
        EXPECT_EQ(Lab::Hex(cmds[0].bytes), Lab::Hex(ExpectedReset(reqId, mac, request)));
        // The lab records the request value the camera received, so "2" or "1" proves the form
        // carried the value passed to Reset.
        EXPECT_EQ(m_lab.GetCameraValue(m_group, 0, "last_reset"), std::to_string(request));

        // reset_silent_ms is 1500, so the refresh right after Reset must miss the camera.
        // RefreshUntil then allows 8000 ms for its return.
        EXPECT_EQ(RefreshAndFind(), nullptr) << "the camera is away while it resets";
        CDevice* pBack = RefreshUntil(kCamIp, 8000);
        ASSERT_NE(pBack, nullptr) << "the camera came back";
        EXPECT_EQ(pBack->GetStrIP(), kCamIp);
    }
}

TEST_F(CameraCommands, IsAnyoneHasTheIPAsksTheLink)
{
    CDevice* pCamera = RefreshAndFind();
    ASSERT_NE(pCamera, nullptr);
    // Captures ARP frames only (EtherType 0x0806) on the host interface.
    m_lab.StartCapture(kIf, 0x0806);

    char own[] = "192.168.60.1";
    EXPECT_TRUE(pCamera->IsAnyoneHasTheIP(own));
    // Waits 300 ms for frames. Asking about the interface's own address returns true without any
    // request leaving the host.
    std::vector<CapturedFrame> frames = m_lab.CapturedFrames(kIf, 300);
    for (const CapturedFrame& f : frames)
        EXPECT_FALSE(f.outgoing) << "no request for the interface's own address";

    char camera[] = "192.168.60.50";
    // The camera holds .50 and answers, so true. Nobody holds .222, so false.
    EXPECT_TRUE(pCamera->IsAnyoneHasTheIP(camera));
    char freeIp[] = "192.168.60.222";
    EXPECT_FALSE(pCamera->IsAnyoneHasTheIP(freeIp));
}

// The address editor takes groups with leading zeros, and Save sends them read
// as decimal: the probe must ask the link for that same address, not for an
// octal reading of it (or for 255.255.255.255 when a group such as "09" is no
// octal number).
TEST_F(CameraCommands, IsAnyoneHasTheIPReadsLeadingZerosAsTheAddressThatIsSent)
{
    m_lab.AddPeerHost(m_segment, "192.168.60.24/24");
    m_lab.AddPeerHost(m_segment, "192.168.60.9/24");
    CDevice* pCamera = RefreshAndFind();
    ASSERT_NE(pCamera, nullptr);
    m_lab.StartCapture(kIf, 0x0806);

    const struct
    {
        const char* typed;
        bool inUse;
        const char* asked; // the address the request asks for, nullptr for no request
    } cases[] = {
        {"192.168.60.024", true, "192.168.60.24"},  // octal would be .20
        {"192.168.060.24", true, "192.168.60.24"},  // octal would be 192.168.48.24
        {"192.168.60.09", true, "192.168.60.9"},    // no octal number at all
        {"192.168.060.001", true, nullptr},         // the interface's own address
        {"192.168.60.050", true, "192.168.60.50"},  // the camera itself
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        // Called without a wait and discarded, so frames left from the previous case are not
        // counted in this one.
        m_lab.CapturedFrames(kIf);
        char typed[32];
        // Copied into a writable buffer because IsAnyoneHasTheIP takes a char*, not a const char*.
        std::snprintf(typed, sizeof(typed), "%s", c.typed);
        EXPECT_EQ(pCamera->IsAnyoneHasTheIP(typed), c.inUse);

        std::vector<std::string> asked;
        for (const CapturedFrame& f : m_lab.CapturedFrames(kIf, 200))
            // The probe's own requests are 60 bytes (the kernel's leave the host
            // unpadded, 42); Ethernet header 14 bytes, ARP operation at 6,
            // sender address at 14, target address at 24.
            if (f.outgoing && f.bytes.size() == 60 && Be16(f.bytes, 20) == 1 &&
                Be32(f.bytes, 28) == Ip(kHostIp))
                asked.push_back(IpText(Be32(f.bytes, 38)));
        if (c.asked == nullptr)
            EXPECT_TRUE(asked.empty()) << "no request for the interface's own address";
        else
            EXPECT_EQ(asked, std::vector<std::string>{c.asked});
    }
}

} // namespace
