// Discovery on one host interface against simulated cameras in network
// namespaces of the test's own lab (run through lab-run.sh).
#include "AppException.h"
#include "DeviceDiscovery.h"
#include "DeviceInfo.h"
#include "GVCPDiscoveryPort.h"
#include "Helper.h"
#include "InstanceFactory.h"
#include "Lab.h"

#include <gtest/gtest.h>

#include <boost/shared_ptr.hpp>
#include <cstdio>
#include <dirent.h>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace GenICam::Client;
using kestrel::lab::CameraSettings;
using kestrel::lab::Datagram;
using kestrel::lab::Lab;

namespace {
typedef std::vector<boost::shared_ptr<CDeviceInfo> > InfoList;

const char kHostIf[] = "kd0";
const unsigned int kHostIp = 0xC0A84D01;  // 192.168.77.1
const char kHostCidr[] = "192.168.77.1/24";

// MAC in the lab's colon notation, with the last two bytes taken from n. For example, n = 0x105
// gives 02:00:00:00:01:05, so any n up to 0xFFFF gives a distinct camera.
std::string Mac(int n)
{
    char sz[32];
    std::snprintf(sz, sizeof(sz), "02:00:00:00:%02X:%02X", (n >> 8) & 0xFF, n & 0xFF);
    return sz;
}

// The MAC text the core makes of Mac(n).
std::string MacText(int n)
{
    char sz[32];
    std::snprintf(sz, sizeof(sz), "02-00-00-00-%02X-%02X", (n >> 8) & 0xFF, n & 0xFF);
    return sz;
}

// Every simulated camera gets a MAC, an IP and the model SimCam. Entries in extra override these
// or add settings such as disc_fault.
CameraSettings Camera(int n, const std::string& ip, const CameraSettings& extra = CameraSettings())
{
    CameraSettings cam = {{"mac", Mac(n)}, {"ip", ip}, {"model", "SimCam"}};
    for (const auto& kv : extra)
        cam[kv.first] = kv.second;
    return cam;
}

// Counts the entries in /proc/self/fd, which include . and .. and the descriptor of the open
// directory itself. That overhead is the same on every call, so two counts compare the descriptors
// the process holds. Gives 0 if the directory cannot be opened.
size_t OpenDescriptors()
{
    size_t n = 0;
    DIR* pDir = opendir("/proc/self/fd");
    if (pDir == NULL)
        return 0;
    while (readdir(pDir) != NULL)
        ++n;
    closedir(pDir);
    return n;
}

// Exposes the request identifier of the last DISCOVERY for wire checks.
class ProbePort : public CGVCPDiscoveryPort
{
public:
    // Opens a discovery port on the host interface. ReqId and SetReqId reach the base's m_nReqID,
    // so tests can read the request id and seed it.
    ProbePort(unsigned int hostIp) : CGVCPDiscoveryPort(hostIp, true, kHostIf) {}
    uint16_t ReqId() const { return m_nReqID; }
    void SetReqId(uint16_t nId) { m_nReqID = nId; }
};

class DiscoveryLab : public ::testing::Test
{
protected:
    // Each test gets a fresh segment with the host interface on it. Cameras join the segment later
    // through AddCameras.
    void SetUp() override
    {
        m_nSegment = m_lab.AddSegment();
        m_lab.AddHostInterface(m_nSegment, kHostIf, kHostCidr);
    }

    // Returns the camera group number that ClearReceived, WaitReceived and Sent take.
    int AddCameras(const std::vector<CameraSettings>& cams)
    {
        return m_lab.AddCameras(m_nSegment, cams);
    }

    // One discovery as the interface refresh runs it.
    InfoList Discover(unsigned long timeoutMs = 500, int64_t* pElapsedMs = NULL)
    {
        // Creating, using and destroying the discovery instance all happen while scope is alive.
        Lab::HostScope scope(m_lab);
        CDeviceDiscovery* pDiscovery = CInstanceFactory::CreateDeviceDiscoveryIntstance(kHostIp, kHostIf);
        InfoList list;
        try
        {
            // The 8 returned matches the 8-byte command checked in DiscoveryBytesOnTheWire. Only
            // GetDeviceInfoList, the listening window, is timed.
            EXPECT_EQ(8, pDiscovery->SendDiscoveryCmd());
            const int64_t nStart = Helper::GetSystemCounterMs();
            pDiscovery->GetDeviceInfoList(list, timeoutMs);
            if (pElapsedMs != NULL)
                *pElapsedMs = Helper::GetSystemCounterMs() - nStart;
        }
        catch (...)
        {
            // The instance came from the factory and goes back through it. On an exception it is
            // destroyed before rethrowing, so the destroy call is not skipped.
            CInstanceFactory::DestoryDeviceDiscoveryIntstance(pDiscovery);
            throw;
        }
        CInstanceFactory::DestoryDeviceDiscoveryIntstance(pDiscovery);
        return list;
    }

    // Keys records by MAC text. Records sharing a MAC keep only the last one, so this suits only
    // lists with unique MACs.
    static std::map<std::string, boost::shared_ptr<CDeviceInfo> > ByMac(const InfoList& list)
    {
        std::map<std::string, boost::shared_ptr<CDeviceInfo> > m;
        for (const auto& p : list)
            m[p->GetStrMAC()] = p;
        return m;
    }

    Lab m_lab;
    int m_nSegment = -1;
};
} // namespace

// One camera with every field set, decoded after a real round trip through the lab instead of from
// a hand-built image.
TEST_F(DiscoveryLab, OneCameraWithEveryFieldDecoded)
{
    const std::string strMfr = "Manufacturer-Name-Fills-32-Bytes";  // 32: no NUL on the wire
    const std::string strModel = "Model-Name-That-Fills-32-Bytes!!";
    const std::string strSerial = "SN-FULL-16-BYTES";
    const std::string strUser = "User-Name-16-Chr";
    ASSERT_EQ(32u, strMfr.size());
    ASSERT_EQ(32u, strModel.size());
    ASSERT_EQ(16u, strSerial.size());
    ASSERT_EQ(16u, strUser.size());
    AddCameras({{{"mac", "02:1a:2b:3c:4d:5e"},
                 {"ip", "192.168.77.20"},
                 {"mask", "255.255.255.0"},
                 {"gateway", "192.168.77.254"},
                 {"manufacturer", strMfr},
                 {"model", strModel},
                 {"version", "v3.2.1"},
                 {"mfr_info", "hex:0641424300ff"},
                 {"serial", strSerial},
                 {"user_name", strUser},
                 {"ipconfig_options", "0x80000007"},
                 {"ipconfig_current", "0x00000005"},
                 {"device_mode", "0x80000001"},
                 {"spec_major", "2"},
                 {"spec_minor", "1"}}});

    const InfoList list = Discover();
    ASSERT_EQ(1u, list.size());
    const CDeviceInfo& info = *list[0];
    EXPECT_EQ("02-1A-2B-3C-4D-5E", info.GetStrMAC());
    EXPECT_EQ(0x021A2B3C4D5Eull, info.GetInt64MAC());
    EXPECT_EQ(0xC0A84D14u, info.GetIntIP());
    EXPECT_EQ("192.168.77.20", info.GetStrIP());
    EXPECT_EQ(0xFFFFFF00u, info.GetIntSubnetMask());
    EXPECT_EQ("255.255.255.0", info.GetStrSubnetMask());
    EXPECT_EQ(0xC0A84DFEu, info.GetIntGateway());
    EXPECT_EQ("192.168.77.254", info.GetStrGateway());
    EXPECT_EQ(strMfr, info.GetManufacturerName());
    EXPECT_EQ(strModel, info.GetModelName());
    EXPECT_EQ("v3.2.1", info.GetDeviceVersion());
    // The expected text ends at the zero byte in mfr_info, and the feature value is the first byte
    // of the same setting.
    EXPECT_EQ(std::string("\x06" "ABC"), info.GetManufacturerSpecificInfo());
    EXPECT_EQ(6, info.GetRestartAndresetFeature());
    EXPECT_EQ(strSerial, info.GetSN());
    EXPECT_EQ(strUser, info.GetUserDefinedName());
    EXPECT_EQ(0x80000007u, info.GetIPConfigOptions());
    EXPECT_EQ(5u, info.GetIPConfigCurrent());
    EXPECT_EQ(0x80000001u, info.GetDevMode());
    EXPECT_EQ(2, info.GetSpecVersionMajor());
    EXPECT_EQ(1, info.GetSpecVersionMinor());
    EXPECT_EQ(0, info.GetAccessStatus());
    EXPECT_EQ(strModel + "(02-1A-2B-3C-4D-5E)", info.GetID());
    EXPECT_EQ(strModel + "(192.168.77.20[02-1A-2B-3C-4D-5E])", info.GetDisplayName());
}

TEST_F(DiscoveryLab, DiscoveryBytesOnTheWire)
{
    const int nGroup = AddCameras({Camera(1, "192.168.77.21")});
    // Drops what the group received earlier, so exactly one datagram is expected.
    m_lab.ClearReceived(nGroup);
    {
        Lab::HostScope scope(m_lab);
        ProbePort port(kHostIp);
        // The argument is the destination address, and all ones is the broadcast address.
        EXPECT_EQ(8, port.SendDiscoveryPacket(0xFFFFFFFFu));
        // Read after the send, ReqId holds the id the send just used.
        const uint16_t nId = port.ReqId();

        const std::vector<Datagram> got = m_lab.WaitReceived(
            nGroup, [](const std::vector<Datagram>& d) { return !d.empty(); }, 3000);
        ASSERT_EQ(1u, got.size());
        const std::vector<uint8_t> expected = {0x42, 0x11, 0x00, 0x02, 0x00, 0x00,
                                               static_cast<uint8_t>(nId >> 8),
                                               static_cast<uint8_t>(nId & 0xFF)};
        EXPECT_EQ(Lab::Hex(expected), Lab::Hex(got[0].bytes));
        EXPECT_EQ("192.168.77.1", got[0].srcIp);
        EXPECT_EQ(59001, got[0].srcPort);
        EXPECT_EQ("255.255.255.255", got[0].dstIp);
        EXPECT_EQ(3956, got[0].dstPort);

        RY_DISCOVERY_ACK ack;
        // The camera's answer is read through the same port, with 2 seconds allowed.
        port.RecvDiscoveryPacket(ack, 2000);
        EXPECT_EQ(MacText(1), CDeviceInfo(ack).GetStrMAC());
    }
}

// Seeding 65534 makes the next send use 65535. The send after that does not use 0 or 1 but 2.
TEST_F(DiscoveryLab, RequestIdWrapsFrom65535To2AndEarlierAnswersAreStale)
{
    const int nGroup = AddCameras({Camera(1, "192.168.77.21")});
    m_lab.ClearReceived(nGroup);
    Lab::HostScope scope(m_lab);
    ProbePort port(kHostIp);
    port.SetReqId(65534);
    port.SendDiscoveryPacket(0xFFFFFFFFu);
    EXPECT_EQ(65535, port.ReqId());
    // Let the camera's answer to 65535 arrive, unread, before the next request.
    m_lab.WaitReceived(nGroup, [](const std::vector<Datagram>& d) { return d.size() >= 1; }, 3000);
    port.SendDiscoveryPacket(0xFFFFFFFFu);
    EXPECT_EQ(2, port.ReqId());

    const std::vector<Datagram> got =
        m_lab.WaitReceived(nGroup, [](const std::vector<Datagram>& d) { return d.size() >= 2; }, 3000);
    ASSERT_EQ(2u, got.size());
    // Only the first 23 characters, the 8 header bytes in hex, are compared. The full text is
    // printed on failure.
    EXPECT_EQ("42 11 00 02 00 00 ff ff", Lab::Hex(got[0].bytes).substr(0, 23)) << Lab::Hex(got[0].bytes);
    EXPECT_EQ("42 11 00 02 00 00 00 02", Lab::Hex(got[1].bytes).substr(0, 23)) << Lab::Hex(got[1].bytes);

    // The acknowledge of 65535 waits first in the socket; it is skipped.
    RY_DISCOVERY_ACK ack;
    port.RecvDiscoveryPacket(ack, 2000);
    // ackId is read high byte first, so 00 02 gives 2: the port returned the answer to the newer
    // request.
    EXPECT_EQ(0x0002, (ack.ackId[0] << 8) | ack.ackId[1]);
}

// Fifty cameras with MACs 0x100 to 0x131 and IPs .10 to .59. Each must appear once with its own
// model, IP, ID and display name.
TEST_F(DiscoveryLab, FiftyCamerasOneRecordEach)
{
    std::vector<CameraSettings> cams;
    for (int i = 0; i < 50; ++i)
    {
        char szModel[16];
        std::snprintf(szModel, sizeof(szModel), "Cam-%02d", i);
        // 16 bytes are enough for Cam-00 to Cam-49 and the NUL.
        cams.push_back(Camera(0x100 + i, "192.168.77." + std::to_string(10 + i), {{"model", szModel}}));
    }
    AddCameras(cams);

    const InfoList list = Discover();
    ASSERT_EQ(50u, list.size());
    std::set<std::string> ids;
    const auto byMac = ByMac(list);
    for (int i = 0; i < 50; ++i)
    {
        const auto it = byMac.find(MacText(0x100 + i));
        ASSERT_NE(byMac.end(), it) << MacText(0x100 + i);
        const CDeviceInfo& info = *it->second;
        char szModel[16];
        std::snprintf(szModel, sizeof(szModel), "Cam-%02d", i);
        const std::string strIp = "192.168.77." + std::to_string(10 + i);
        EXPECT_EQ(strIp, info.GetStrIP());
        EXPECT_EQ(std::string(szModel) + "(" + MacText(0x100 + i) + ")", info.GetID());
        EXPECT_EQ(std::string(szModel) + "(" + strIp + "[" + MacText(0x100 + i) + "])",
                  info.GetDisplayName());
        ids.insert(info.GetID());
    }
    // Fifty distinct IDs means no two cameras were merged into one record.
    EXPECT_EQ(50u, ids.size());
}

TEST_F(DiscoveryLab, OneRecordPerDeviceId)
{
    // Two answers with the same model and MAC are one camera; the same MAC
    // under another model is another camera.
    AddCameras({Camera(7, "192.168.77.30", {{"model", "Twin"}}),
                Camera(7, "192.168.77.31", {{"model", "Twin"}}),
                Camera(7, "192.168.77.32", {{"model", "Other"}})});
    const InfoList list = Discover();
    // The two Twin answers come from different IPs yet yield one record, because the ID is model
    // plus MAC text.
    ASSERT_EQ(2u, list.size());
    std::set<std::string> ids;
    for (const auto& p : list)
        ids.insert(p->GetID());
    EXPECT_EQ(1u, ids.count("Twin(" + MacText(7) + ")"));
    EXPECT_EQ(1u, ids.count("Other(" + MacText(7) + ")"));
}

// Each case makes one camera send a malformed or unusual acknowledge, and listed says whether its
// MAC must appear.
TEST_F(DiscoveryLab, MalformedAcknowledgesAreIgnoredGoodOnesAccepted)
{
    const struct
    {
        int mac;
        CameraSettings extra;
        bool listed;
    } cases[] = {
        {0x10, {}, true},
        {0x11, {{"disc_fault", "short"}}, false},
        {0x12, {{"disc_fault", "long"}}, true},  // cut to its first 256 bytes
        {0x13, {{"disc_fault", "wrong_answer"}}, false},
        {0x14, {{"disc_fault", "stale_id"}}, false},
        {0x15, {{"disc_status", "0x8001"}}, true},  // status is not examined
        {0x16, {}, true},
    };
    std::vector<CameraSettings> cams;
    for (const auto& c : cases)
        cams.push_back(Camera(c.mac, "192.168.77." + std::to_string(c.mac), c.extra));
    const int nGroup = AddCameras(cams);

    const auto byMac = ByMac(Discover());
    size_t nListed = 0;
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.listed ? 1u : 0u, byMac.count(MacText(c.mac))) << MacText(c.mac);
        nListed += c.listed ? 1 : 0;
    }
    EXPECT_EQ(nListed, byMac.size());

    // Every camera did answer: the malformed ones were really on the wire.
    std::set<int> answered;
    // Cameras are counted by distinct number, so a camera that sent more than once still counts as
    // one.
    for (const Datagram& d : m_lab.Sent(nGroup))
        answered.insert(d.camera);
    EXPECT_EQ(sizeof(cases) / sizeof(cases[0]), answered.size());
}

TEST_F(DiscoveryLab, BroadcastOnlyAcknowledgeIsReceived)
{
    const int nGroup = AddCameras({Camera(0x20, "192.168.77.40", {{"disc_ack", "broadcast"}})});
    const InfoList list = Discover();
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(MacText(0x20), list[0]->GetStrMAC());
    const std::vector<Datagram> sent = m_lab.Sent(nGroup);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ("255.255.255.255", sent[0].dstIp);
    EXPECT_EQ(59001, sent[0].dstPort);
}

// Answers arrive at 0, 250 and 800 ms against a 500 ms window. The first two are listed, and the
// third comes after GetDeviceInfoList has returned.
TEST_F(DiscoveryLab, AcknowledgeAfterTheWindowIsNotListed)
{
    AddCameras({Camera(0x30, "192.168.77.50"),
                Camera(0x31, "192.168.77.51", {{"disc_delay_ms", "250"}}),
                Camera(0x32, "192.168.77.52", {{"disc_delay_ms", "800"}})});
    int64_t nElapsed = 0;
    const auto byMac = ByMac(Discover(500, &nElapsed));
    EXPECT_EQ(1u, byMac.count(MacText(0x30)));
    EXPECT_EQ(1u, byMac.count(MacText(0x31)));
    EXPECT_EQ(0u, byMac.count(MacText(0x32)));
    EXPECT_EQ(2u, byMac.size());
    // The window does not end early once cameras have answered.
    EXPECT_GE(nElapsed, 490);
    EXPECT_LT(nElapsed, 1500);
}

// With no camera, a window of 0 returns at once, under 50 ms. A 500 ms window is waited out in
// full, allowing 10 ms of clock slack.
TEST_F(DiscoveryLab, QuietInterfaceGivesEmptyListAfterTheWindow)
{
    int64_t nElapsed = -1;
    EXPECT_TRUE(Discover(0, &nElapsed).empty());
    EXPECT_LT(nElapsed, 50);
    EXPECT_TRUE(Discover(500, &nElapsed).empty());
    EXPECT_GE(nElapsed, 490);
    EXPECT_LT(nElapsed, 1500);
}

// With no camera, RecvDiscoveryPacket must throw, and the expected text shows which path ended the
// wait. Each call must also end within its time-out plus 500 ms.
TEST_F(DiscoveryLab, ReceiveTimeOutsOfThePort)
{
    Lab::HostScope scope(m_lab);
    ProbePort port(kHostIp);
    port.SendDiscoveryPacket(0xFFFFFFFFu);
    RY_DISCOVERY_ACK ack;
    const struct
    {
        unsigned int timeoutMs;
        const char* message;
    } cases[] = {
        // Half of 1 ms is 0: neither socket is read.
        {1, "{-1011}{__RecvEnumPacket:line[200]}{Timeout!}"},
        // A quiet socket ends the wait with the socket's own time-out.
        {100, "{-1011}{Receive:line[349]}{The configuration could not be save !}"},
    };
    for (const auto& c : cases)
    {
        const int64_t nStart = Helper::GetSystemCounterMs();
        try
        {
            port.RecvDiscoveryPacket(ack, c.timeoutMs);
            ADD_FAILURE() << "acknowledge without camera";
        }
        catch (CAppException& e)
        {
            EXPECT_STREQ(c.message, e.what());
        }
        EXPECT_LT(Helper::GetSystemCounterMs() - nStart, static_cast<int64_t>(c.timeoutMs) + 500);
    }
}

// Binding to an address the host lacks must throw from Open three times in a row. An unchanged
// descriptor count shows no attempt kept a descriptor.
TEST_F(DiscoveryLab, FailedPortSetUpLeaksNoSocket)
{
    Lab::HostScope scope(m_lab);
    const size_t nBefore = OpenDescriptors();
    const unsigned int nForeignIp = 0xC0A86301;  // 192.168.99.1: not on the host
    for (int i = 0; i < 3; ++i)
    {
        try
        {
            // The constructor opens the port itself, so the exception comes from construction and
            // no object is left to destroy.
            CDeviceDiscovery discovery(nForeignIp, kHostIf);
            ADD_FAILURE() << "bound to an address the host does not have";
        }
        catch (CAppException& e)
        {
            EXPECT_STREQ("{-1010}{Open:line[166]}{socket error 99}", e.what());
        }
    }
    EXPECT_EQ(nBefore, OpenDescriptors());

    // The port on the host's own address still works afterwards.
    ProbePort port(kHostIp);
    EXPECT_EQ(8, port.SendDiscoveryPacket(0xFFFFFFFFu));
}
