// "Save" in Kestrel's main window against simulated cameras: the exact command the camera
// receives for each way of choosing the mode, the FORCEIP after it, the re-listing that
// finds the camera at its new address, the two questions, and a camera that refuses.
#include "PanelLabUtil.h"

#include "Lab.h"

using kestrel::lab::CapturedFrame;
using namespace paneltest;

namespace {

const char kIf[] = "kh0";
const char kHostIp[] = "192.168.1.100";
const char kMask[] = "255.255.255.0";
const char kGateway[] = "192.168.1.1";

CameraSettings Camera(const std::string& mac, const std::string& ip, const std::string& current,
                      const CameraSettings& extra = {})
{
    CameraSettings objCamera{{"mac", mac},
                             {"ip", ip},
                             {"mask", kMask},
                             {"gateway", kGateway},
                             {"ipconfig_current", current},
                             {"user_name", "shown-name"}};
    for (const auto& objSetting : extra)
        objCamera[objSetting.first] = objSetting.second;
    return objCamera;
}

std::vector<uint8_t> NameBytes(const std::string& strName)
{
    return std::vector<uint8_t>(strName.begin(), strName.end());
}

// Exact bytes for a text setting of the simulated camera.
std::string HexSetting(const std::vector<uint8_t>& vecBytes)
{
    std::string strSetting = "hex:";
    char szByte[3];
    for (uint8_t nByte : vecBytes)
    {
        std::snprintf(szByte, sizeof(szByte), "%02x", nByte);
        strSetting += szByte;
    }
    return strSetting;
}

// The address probe's requests for the address: 60-byte frames (the kernel's own requests
// leave the host's side of the link unpadded, 42 bytes).
size_t ArpRequestsFor(const std::vector<CapturedFrame>& vecFrames, const std::string& ip)
{
    size_t nRequests = 0;
    for (const CapturedFrame& objFrame : vecFrames)
    {
        // Ethernet header 14 bytes; ARP operation at 6, target address at 24.
        if (objFrame.outgoing && objFrame.bytes.size() == 60 && Be16(objFrame.bytes, 12) == 0x0806 &&
            Be16(objFrame.bytes, 20) == 1 && Be32(objFrame.bytes, 38) == Ip(ip))
            ++nRequests;
    }
    return nRequests;
}

class PanelSave : public ::testing::Test
{
protected:
    void StartLab(const std::vector<CameraSettings>& vecCameras)
    {
        m_nSegment = k.lab.AddSegment();
        k.lab.AddHostInterface(m_nSegment, kIf, std::string(kHostIp) + "/24");
        m_nGroup = k.lab.AddCameras(m_nSegment, vecCameras);
    }

    std::vector<Datagram> DeviceCommands() { return Commands(k.lab.Received(m_nGroup), 0x9000, 59003); }
    std::vector<Datagram> ForceIps() { return Commands(k.lab.Received(m_nGroup), 0x0004, 59002); }

    KestrelLab k;
    int m_nSegment = -1;
    int m_nGroup = -1;
};

} // namespace

TEST_F(PanelSave, SendsTheFieldsWithTheChosenModeThenFindsTheCameraAtItsNewAddress)
{
    struct Case
    {
        const char* szWhat;
        const char* szMac;
        const char* szRadio;   // radio button clicked, nullptr for none
        const char* szTyped;   // address typed, nullptr for none
        const char* szName;    // user ID typed, nullptr to keep the camera's
        uint32_t nMode;
        const char* szSentIp;
        std::string strSentName;
        const char* szListedAt; // where the re-listing finds the camera
    };
    const Case kCases[] = {
        {"current bits 5, 16-character name", "02:00:00:00:04:01", nullptr, "192.168.1.30", "ABCDEFGHIJKLMNOP",
         5, "192.168.1.30", "ABCDEFGHIJKLMNOP", "192.168.1.30"},
        {"current bits 7, empty name", "02:00:00:00:04:02", nullptr, "192.168.1.31", "", 7, "192.168.1.31", "",
         "192.168.1.31"},
        {"DHCP clicked", "02:00:00:00:04:03", "DHCP", nullptr, "dhcp", 6, "192.168.1.22", "dhcp",
         "169.254.5.4"},
        {"LLA clicked, the camera's name kept", "02:00:00:00:04:04", "LLA", nullptr, nullptr, 4, "192.168.1.23",
         "shown-name", "169.254.5.5"},
        {"Static IP clicked on a DHCP camera", "02:00:00:00:04:05", "Static IP", "192.168.1.34", "static", 5,
         "192.168.1.34", "static", "192.168.1.34"},
        {"current bits 1, no button", "02:00:00:00:04:06", nullptr, nullptr, nullptr, 1, "192.168.1.25",
         "shown-name", "192.168.1.25"},
    };
    StartLab({Camera(kCases[0].szMac, "192.168.1.20", "5"), Camera(kCases[1].szMac, "192.168.1.21", "7"),
              Camera(kCases[2].szMac, "192.168.1.22", "5"), Camera(kCases[3].szMac, "192.168.1.23", "6"),
              Camera(kCases[4].szMac, "192.168.1.24", "6"), Camera(kCases[5].szMac, "192.168.1.25", "1")});
    k.Start(6);

    for (const Case& objCase : kCases)
    {
        SCOPED_TRACE(objCase.szWhat);
        k.SelectCamera(objCase.szMac);
        if (objCase.szRadio != nullptr)
            KestrelLab::Click(k.Radio(objCase.szRadio));
        if (objCase.szTyped != nullptr)
            KestrelLab::Type(k.AddressField(), objCase.szTyped);
        if (objCase.szName != nullptr)
            KestrelLab::Type(k.UserIDField(), objCase.szName);
        k.lab.ClearReceived(m_nGroup);
        const int nRefreshes = k.Refreshes();

        {
            BoxAnswers objNoBox({}, 5000);
            KestrelLab::Click(k.Button("Save"));
            EXPECT_EQ(Texts(objNoBox.Seen()), QStringList()) << "no question and no error";
        }

        const std::vector<Datagram> vecCommands = DeviceCommands();
        const std::vector<Datagram> vecForceIps = ForceIps();
        ASSERT_EQ(vecCommands.size(), 1u);
        ASSERT_EQ(vecForceIps.size(), 1u);
        const std::vector<uint8_t>& vecSent = vecCommands[0].bytes;
        ASSERT_EQ(vecSent.size(), 84u);
        EXPECT_EQ(Lab::Hex(vecSent),
                  Lab::Hex(ExpectedForceIpEx(Be16(vecSent, 6), MacBytes(objCase.szMac), objCase.nMode,
                                             Ip(objCase.szSentIp), Ip(kMask), Ip(kGateway),
                                             NameBytes(objCase.strSentName))));
        EXPECT_EQ(Lab::Hex(vecForceIps[0].bytes),
                  Lab::Hex(ExpectedForceIp(Be16(vecForceIps[0].bytes, 6), MacBytes(objCase.szMac))));
        EXPECT_GE(vecForceIps[0].ms, vecCommands[0].ms);

        // The click returned after the re-listing: the tree shows the camera at its new
        // address and selects it again, and the panel shows it with Save on.
        EXPECT_GT(k.Refreshes(), nRefreshes);
        EXPECT_EQ(k.ShownCameraIp(objCase.szMac), objCase.szListedAt);
        EXPECT_EQ(k.Tree()->currentItem(), k.CameraItem(objCase.szMac));
        EXPECT_EQ(k.AddressField()->text(), objCase.szListedAt);
        EXPECT_TRUE(k.Button("Save")->isEnabled());
    }
}

TEST_F(PanelSave, AsksOneQuestionAndNoSendsNothing)
{
    const char kMac[] = "02:00:00:00:05:01";
    StartLab({Camera(kMac, "192.168.1.20", "5"), Camera("02:00:00:00:05:02", "192.168.1.40", "5"),
              Camera("02:00:00:00:05:03", "10.1.1.5", "5", {{"mask", "255.255.255.0"}})});
    k.lab.AddPeerHost(m_nSegment, "192.168.1.60/24");
    k.Start(3);
    k.lab.StartCapture(kIf, 0x0806);
    const QString strSubnet = ObjectText("The IP Configuration may be incompatible with your Interface "
                                         "settings.Are you sure you want to continue?");
    const QString strConflict = ObjectText("The IP Configuration is conflict with other devices including "
                                           "pc.Are you sure you want to continue?");

    struct Case
    {
        const char* szWhat;
        const char* szAddress;
        const char* szMask;
        QString strQuestion;
        bool bProbed; // an ARP request asked for the address
    };
    const Case kCases[] = {
        // Another subnet comes first, even when a listed camera holds the address.
        {"other subnet, held by a listed camera", "10.1.1.5", kMask, strSubnet, false},
        {"the interface's subnet with another mask", "192.168.1.50", "255.255.0.0", strSubnet, false},
        // A listed camera's address is known without asking the network.
        {"held by a listed camera", "192.168.1.40", kMask, strConflict, false},
        {"held by another host", "192.168.1.60", kMask, strConflict, true},
        // Leading zeros are decimal, as Save sends them: the probe asks for .60 too.
        {"held by another host, leading zeros", "192.168.001.060", kMask, strConflict, true},
    };
    k.SelectCamera(kMac);
    for (const Case& objCase : kCases)
    {
        SCOPED_TRACE(objCase.szWhat);
        KestrelLab::Type(k.AddressField(), objCase.szAddress);
        KestrelLab::Type(k.MaskField(), objCase.szMask);
        k.lab.ClearReceived(m_nGroup);
        k.lab.CapturedFrames(kIf);
        const int nRefreshes = k.Refreshes();

        BoxAnswers objAnswers({ObjectText("No")});
        KestrelLab::Click(k.Button("Save"));

        const std::vector<ModalSeen> vecSeen = objAnswers.Seen();
        ASSERT_EQ(vecSeen.size(), 1u) << Texts(vecSeen).join(" | ").toStdString();
        EXPECT_EQ(vecSeen[0].strText, objCase.strQuestion);
        EXPECT_EQ(vecSeen[0].strTitle, ObjectText("Warning"));
        EXPECT_EQ(vecSeen[0].lstButtons.size(), 2);
        EXPECT_TRUE(vecSeen[0].bAnswered);
        EXPECT_EQ(ArpRequestsFor(k.lab.CapturedFrames(kIf), objCase.szAddress), objCase.bProbed ? 1u : 0u);
        // Nothing sent, nothing re-listed; the controls are on again with what was typed.
        EXPECT_TRUE(DeviceCommands().empty());
        EXPECT_TRUE(ForceIps().empty());
        EXPECT_EQ(k.Refreshes(), nRefreshes);
        EXPECT_TRUE(k.Button("Save")->isEnabled());
        EXPECT_TRUE(k.Radio("Static IP")->isEnabled());
        EXPECT_EQ(k.AddressField()->text(), objCase.szAddress);
    }

    // Yes sends it: the camera moves to the other subnet and is listed there (in red).
    KestrelLab::Type(k.AddressField(), "10.1.1.7");
    KestrelLab::Type(k.MaskField(), kMask);
    k.lab.ClearReceived(m_nGroup);
    {
        BoxAnswers objAnswers({ObjectText("Yes")});
        KestrelLab::Click(k.Button("Save"));
        EXPECT_EQ(Texts(objAnswers.Seen()), QStringList{strSubnet});
    }
    const std::vector<Datagram> vecCommands = DeviceCommands();
    ASSERT_EQ(vecCommands.size(), 1u);
    EXPECT_EQ(Be32(vecCommands[0].bytes, 32), Ip("10.1.1.7"));
    EXPECT_EQ(ForceIps().size(), 1u);
    EXPECT_EQ(k.ShownCameraIp(kMac), "10.1.1.7");
    EXPECT_EQ(k.CameraItem(kMac)->foreground(0).color(), QColor(255, 0, 0));
}

TEST_F(PanelSave, CameraThatRefusesGivesTheErrorBoxWithTheCoresText)
{
    struct Case
    {
        const char* szWhat;
        const char* szMac;
        const char* szIp;
        const char* szText;
    };
    const Case kCases[] = {
        {"status 0x8002", "02:00:00:00:06:01", "192.168.1.20",
         "{-1001}{__SendForceIPExCmd:line[475]}{IP Configuration is forbidden to set to device!}"},
        {"no acknowledge", "02:00:00:00:06:02", "192.168.1.21",
         "{-1011}{Receive:line[349]}{The configuration could not be save !}"},
    };
    StartLab({Camera(kCases[0].szMac, kCases[0].szIp, "5", {{"fipx_status", "0x8002"}}),
              Camera(kCases[1].szMac, kCases[1].szIp, "5", {{"fipx_ack", "none"}})});
    k.Start(2);

    for (const Case& objCase : kCases)
    {
        SCOPED_TRACE(objCase.szWhat);
        k.SelectCamera(objCase.szMac);
        KestrelLab::Type(k.AddressField(), "192.168.1.70");
        k.lab.ClearReceived(m_nGroup);
        const int nRefreshes = k.Refreshes();

        BoxAnswers objAnswers({"OK"});
        KestrelLab::Click(k.Button("Save"));

        const std::vector<ModalSeen> vecSeen = objAnswers.Seen();
        ASSERT_EQ(vecSeen.size(), 1u);
        EXPECT_EQ(vecSeen[0].strTitle, PanelText("Error"));
        EXPECT_EQ(vecSeen[0].strText, objCase.szText);
        EXPECT_EQ(DeviceCommands().size(), 1u);
        EXPECT_TRUE(ForceIps().empty()) << "no FORCEIP after a refused command";
        EXPECT_EQ(k.Refreshes(), nRefreshes);
        // The camera controls are on again, with what was typed.
        EXPECT_TRUE(k.Button("Save")->isEnabled());
        EXPECT_EQ(k.AddressField()->text(), "192.168.1.70");
        EXPECT_EQ(k.ShownCameraIp(objCase.szMac), objCase.szIp);
    }
}

// A camera's name is bytes of the camera's own; the panel shows them in the locale's
// encoding, which cannot always give them back (a Chinese name has no Latin-1 form, a
// Latin-1 name is no UTF-8). Save must not rewrite a name that the user left alone.
TEST_F(PanelSave, ANameTheUserLeftAloneIsSentAsTheCameraHasIt)
{
    struct Case
    {
        const char* szWhat;
        const char* szMac;
        std::vector<uint8_t> vecName; // the camera's name bytes
        const char* szTyped;          // name typed before Save, nullptr for none
        std::vector<uint8_t> vecSent; // name field of the command
    };
    const std::vector<uint8_t> vecChinese = {0xE7, 0x9B, 0xB8, 0xE6, 0x9C, 0xBA, 0x31}; // "相机1" in UTF-8
    const std::vector<uint8_t> vecLatin1 = {0x63, 0x61, 0x66, 0xE9};                   // "café" in Latin-1
    // 16 bytes without NUL: five Chinese characters and the first byte of a sixth.
    const std::vector<uint8_t> vecCut = {0xE7, 0x9B, 0xB8, 0xE6, 0x9C, 0xBA, 0xE7, 0x9B,
                                         0xB8, 0xE6, 0x9C, 0xBA, 0xE7, 0x9B, 0xB8, 0xE6};
    const Case kCases[] = {
        {"Chinese name in UTF-8", "02:00:00:00:07:01", vecChinese, nullptr, vecChinese},
        {"Latin-1 name", "02:00:00:00:07:02", vecLatin1, nullptr, vecLatin1},
        {"16 bytes, the last character cut", "02:00:00:00:07:03", vecCut, nullptr, vecCut},
        // A name the user types is sent as typed, also where it replaces such a name.
        {"typed over a Chinese name", "02:00:00:00:07:04", vecChinese, "cam-4", NameBytes("cam-4")},
    };
    std::vector<CameraSettings> vecCameras;
    for (size_t i = 0; i < sizeof(kCases) / sizeof(kCases[0]); ++i)
    {
        vecCameras.push_back(Camera(kCases[i].szMac, "192.168.1." + std::to_string(20 + i), "5",
                                    {{"user_name", HexSetting(kCases[i].vecName)}}));
    }
    StartLab(vecCameras);
    k.Start(vecCameras.size());

    for (size_t i = 0; i < sizeof(kCases) / sizeof(kCases[0]); ++i)
    {
        const Case& objCase = kCases[i];
        SCOPED_TRACE(objCase.szWhat);
        k.SelectCamera(objCase.szMac);
        // Shown as the locale's encoding reads the bytes.
        const QByteArray objName(reinterpret_cast<const char*>(objCase.vecName.data()),
                                 static_cast<int>(objCase.vecName.size()));
        EXPECT_EQ(k.UserIDField()->text(), QString::fromLocal8Bit(objName));
        const std::string strNewIp = "192.168.1." + std::to_string(40 + i);
        KestrelLab::Type(k.AddressField(), QString::fromStdString(strNewIp));
        if (objCase.szTyped != nullptr)
            KestrelLab::Type(k.UserIDField(), objCase.szTyped);
        k.lab.ClearReceived(m_nGroup);

        {
            BoxAnswers objNoBox({}, 5000);
            KestrelLab::Click(k.Button("Save"));
            EXPECT_EQ(Texts(objNoBox.Seen()), QStringList());
        }

        const std::vector<Datagram> vecCommands = DeviceCommands();
        ASSERT_EQ(vecCommands.size(), 1u);
        const std::vector<uint8_t>& vecSent = vecCommands[0].bytes;
        ASSERT_EQ(vecSent.size(), 84u);
        EXPECT_EQ(Lab::Hex(vecSent), Lab::Hex(ExpectedForceIpEx(Be16(vecSent, 6), MacBytes(objCase.szMac), 5,
                                                                Ip(strNewIp), Ip(kMask), Ip(kGateway),
                                                                objCase.vecSent)));
        // The camera keeps its name, and the panel shows it as before at the new address.
        EXPECT_EQ(k.ShownCameraIp(objCase.szMac), QString::fromStdString(strNewIp));
        EXPECT_EQ(k.Tree()->currentItem(), k.CameraItem(objCase.szMac));
        if (objCase.szTyped == nullptr)
        {
            EXPECT_EQ(k.UserIDField()->text(), QString::fromLocal8Bit(objName));
        }
    }
}
