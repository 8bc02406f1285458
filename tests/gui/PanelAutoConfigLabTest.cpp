// "Auto Config" in Kestrel's main window against simulated cameras: which cameras get
// which address (the window program starts at the network address + 1), the panel while
// the pass runs, and the box after a re-listing that misses a camera.
#include "PanelLabUtil.h"


using namespace paneltest;

namespace {

const char kIf[] = "kh0";
const char kHostIp[] = "192.168.1.100";
const char kMask[] = "255.255.255.0";

CameraSettings Camera(const std::string& mac, const std::string& ip, const std::string& mask,
                      const CameraSettings& extra = {})
{
    CameraSettings objCamera{{"mac", mac}, {"ip", ip}, {"mask", mask}, {"mfr_info", "hex:03"}};
    for (const auto& objSetting : extra)
        objCamera[objSetting.first] = objSetting.second;
    return objCamera;
}

QString FailureText()
{
    return PanelText("Configure some devices failed,please see those marked red or check if the device is offline");
}

// Makes the lab (one interface, the cameras in one group) and starts the main window.
int StartLab(KestrelLab& k, const std::vector<CameraSettings>& vecCameras, int* pSegment = nullptr)
{
    const int nSegment = k.lab.AddSegment();
    k.lab.AddHostInterface(nSegment, kIf, std::string(kHostIp) + "/24");
    if (pSegment != nullptr)
        *pSegment = nSegment;
    return vecCameras.empty() ? -1 : k.lab.AddCameras(nSegment, vecCameras);
}

// The panel's controls as one text, from its samples while the pass ran: Refresh Devices
// (U), Auto Config (A), Save (S), Reset Device (X); '-' when off.
QString Controls(const KestrelLab& k)
{
    QString strControls;
    strControls += k.Button("Refresh Devices")->isEnabled() ? 'U' : '-';
    strControls += k.Button("Auto Config")->isEnabled() ? 'A' : '-';
    strControls += k.Button("Save")->isEnabled() ? 'S' : '-';
    strControls += k.Button("Reset Device")->isEnabled() ? 'X' : '-';
    return strControls;
}

// Clicks "Auto Config" and records the controls while the pass and its re-listing run
// (each change once).
QStringList ClickAutoConfig(KestrelLab& k, const std::function<void()>& fnOnTick = {})
{
    QStringList lstControls;
    Watcher objWatcher([&]() {
        QWidget* pBox = QApplication::activeModalWidget();
        if (!k.Panel()->m_bConfigAllRunning || (pBox != nullptr && pBox->isVisible()))
            return;
        const QString strControls = Controls(k);
        if (lstControls.isEmpty() || lstControls.last() != strControls)
            lstControls << strControls;
        if (fnOnTick)
            fnOnTick();
    });
    KestrelLab::Click(k.Button("Auto Config"));
    return lstControls;
}

} // namespace

TEST(PanelAutoConfig, CamerasOutsideTheSubnetGetNetworkPlusOneUpwardsSkippingTakenAddresses)
{
    KestrelLab k;
    int nSegment = -1;
    const char kKept[] = "02:00:00:00:08:01";
    const struct
    {
        const char* szMac;
        const char* szNewIp;
    } kMoved[] = {
        {"02:00:00:00:08:02", "192.168.1.3"}, // another subnet
        {"02:00:00:00:08:03", "192.168.1.4"}, // link-local
        {"02:00:00:00:08:04", "192.168.1.5"}, // the subnet's address with another mask
    };
    const int nGroup = StartLab(k,
                                {Camera(kKept, "192.168.1.1", kMask), Camera(kMoved[0].szMac, "10.0.0.5", kMask),
                                 Camera(kMoved[1].szMac, "169.254.3.4", "255.255.0.0"),
                                 Camera(kMoved[2].szMac, "192.168.1.50", "255.255.0.0")},
                                &nSegment);
    // Network + 1 is the kept camera's, network + 2 answers the address probe.
    k.lab.AddPeerHost(nSegment, "192.168.1.2/24");
    k.Start(4);
    k.SelectCamera(kKept);
    ASSERT_EQ(Controls(k), "UASX");
    k.lab.ClearReceived(nGroup);
    const int nRefreshes = k.Refreshes();

    // The user tries to close the window while the pass runs.
    BoxAnswers objAnswers({"OK"});
    bool bCloseTried = false;
    const QStringList lstControls = ClickAutoConfig(k, [&]() {
        if (!bCloseTried && Controls(k) == "----")
        {
            bCloseTried = true;
            k.Window()->close();
        }
    });

    // Everything went off when the pass started and stayed off to the end of the re-listing.
    ASSERT_FALSE(lstControls.isEmpty());
    EXPECT_EQ(lstControls.last(), "----") << lstControls.join(" ").toStdString();
    EXPECT_LE(lstControls.size(), 2) << lstControls.join(" ").toStdString();
    EXPECT_EQ(Texts(objAnswers.Seen()), QStringList{"Thread is running, please try later"});
    EXPECT_TRUE(k.Window()->isVisible());

    const std::vector<Datagram> vecCommands = Commands(k.lab.Received(nGroup), 0x9000, 59003);
    const std::vector<Datagram> vecForceIps = Commands(k.lab.Received(nGroup), 0x0004, 59002);
    ASSERT_EQ(vecCommands.size(), 3u);
    ASSERT_EQ(vecForceIps.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(kMoved[i].szMac);
        const std::vector<uint8_t>& vecSent = vecCommands[i].bytes;
        EXPECT_EQ(Lab::Hex(vecSent), Lab::Hex(ExpectedForceIpEx(Be16(vecSent, 6), MacBytes(kMoved[i].szMac), 5,
                                                                Ip(kMoved[i].szNewIp), Ip(kMask), 0, {})));
        EXPECT_EQ(Lab::Hex(vecForceIps[i].bytes),
                  Lab::Hex(ExpectedForceIp(Be16(vecForceIps[i].bytes, 6), MacBytes(kMoved[i].szMac))));
        // Re-listed: the tree shows the camera at its new address, in the subnet.
        EXPECT_EQ(k.ShownCameraIp(kMoved[i].szMac), kMoved[i].szNewIp);
        EXPECT_NE(k.CameraItem(kMoved[i].szMac)->foreground(0).color(), QColor(255, 0, 0));
    }
    EXPECT_EQ(k.ShownCameraIp(kKept), "192.168.1.1");
    EXPECT_EQ(k.Refreshes(), nRefreshes + 1);
    // The rebuilt tree selects the camera again, which turns its controls on.
    EXPECT_EQ(Controls(k), "UASX");
    EXPECT_FALSE(k.Panel()->m_bConfigAllRunning);
}

TEST(PanelAutoConfig, CameraThatFailsOrNeverComesBackGivesTheBoxAfterTheReListing)
{
    const struct
    {
        const char* szWhat;
        CameraSettings objFault;
        int64_t nMinMs; // the box comes after the re-listing's budget
    } kCases[] = {
        {"refuses its address", {{"fipx_status", "0x8002"}}, 0},
        {"silent after FORCEIP", {{"forceip_delay_ms", "600000"}}, 25000},
    };
    for (const auto& objCase : kCases)
    {
        SCOPED_TRACE(objCase.szWhat);
        KestrelLab k;
        const char kMac[] = "02:00:00:00:09:01";
        const int nGroup = StartLab(k, {Camera(kMac, "10.0.0.5", kMask, objCase.objFault),
                                        Camera("02:00:00:00:09:02", "192.168.1.20", kMask)});
        k.Start(2);
        const int nRefreshes = k.Refreshes();

        // What the window looks like when the box opens.
        int nRefreshesAtBox = -1;
        int64_t nBoxAfterMs = -1;
        const int64_t nStartMs = Lab::NowMs();
        BoxAnswers objAnswers({"OK"}, 120000, [&](size_t, QWidget*) {
            nRefreshesAtBox = k.Refreshes();
            nBoxAfterMs = Lab::NowMs() - nStartMs;
        });
        const QStringList lstControls = ClickAutoConfig(k);

        const std::vector<ModalSeen> vecSeen = objAnswers.Seen();
        ASSERT_EQ(vecSeen.size(), 1u);
        EXPECT_EQ(vecSeen[0].strText, FailureText());
        EXPECT_EQ(vecSeen[0].strTitle, "");
        EXPECT_EQ(nRefreshesAtBox, nRefreshes + 1) << "the box comes after the re-listing";
        EXPECT_GE(nBoxAfterMs, objCase.nMinMs);
        // Off while the pass ran; the re-listing's end turns the buttons on before the box.
        EXPECT_TRUE(lstControls.contains("----")) << lstControls.join(" ").toStdString();
        EXPECT_EQ(Commands(k.lab.Received(nGroup), 0x9000, 59003).size(), 1u);
        EXPECT_EQ(k.Refreshes(), nRefreshes + 1);
        EXPECT_TRUE(k.Button("Refresh Devices")->isEnabled());
        EXPECT_TRUE(k.Button("Auto Config")->isEnabled());
        EXPECT_FALSE(k.Panel()->m_bConfigAllRunning);
    }
}

TEST(PanelAutoConfig, CameraThatAcknowledgesButKeepsItsAddressStaysRedWithoutABox)
{
    // The box reports a failed pass or a camera missing from the re-listing; a camera that
    // took the command but not the address is listed again, and the tree marks it red.
    KestrelLab k;
    const char kMac[] = "02:00:00:00:0a:01";
    const int nGroup = StartLab(k, {Camera(kMac, "10.0.0.5", kMask, {{"forceip_take", "0"}})});
    k.Start(1);

    BoxAnswers objNoBox({}, 5000);
    ClickAutoConfig(k);
    EXPECT_EQ(Texts(objNoBox.Seen()), QStringList());
    const std::vector<Datagram> vecCommands = Commands(k.lab.Received(nGroup), 0x9000, 59003);
    ASSERT_EQ(vecCommands.size(), 1u);
    EXPECT_EQ(Be32(vecCommands[0].bytes, 32), Ip("192.168.1.1"));
    EXPECT_EQ(k.ShownCameraIp(kMac), "10.0.0.5");
    EXPECT_EQ(k.CameraItem(kMac)->foreground(0).color(), QColor(255, 0, 0));
}

TEST(PanelAutoConfig, NoCameraListedDoesNothing)
{
    KestrelLab k;
    StartLab(k, {});
    k.Start(0);
    const int nRefreshes = k.Refreshes();

    BoxAnswers objNoBox({}, 2000);
    ClickAutoConfig(k);
    EXPECT_EQ(Texts(objNoBox.Seen()), QStringList());
    EXPECT_EQ(k.Refreshes(), nRefreshes);
    EXPECT_FALSE(k.Panel()->m_bConfigAllRunning);
    EXPECT_TRUE(k.Button("Refresh Devices")->isEnabled());
    EXPECT_TRUE(k.Button("Auto Config")->isEnabled());
}
