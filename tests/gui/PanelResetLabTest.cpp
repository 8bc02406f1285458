// "Reset Device" and "Reconnect Device" in Kestrel's main window against simulated cameras:
// the reset form the camera receives, the status line while the worker polls, the window
// that refuses to close meanwhile, and the camera that is found again or never comes back.
#include "PanelLabUtil.h"

using namespace paneltest;

namespace {

const char kIf[] = "kh0";
const char kHostIp[] = "192.168.1.100";

QString StatusText()
{
    return QCoreApplication::translate("CResetHandlerThread", "Reset/Reconnect the longest 38S");
}

CameraSettings Camera(const std::string& mac, const std::string& ip, const CameraSettings& extra = {})
{
    CameraSettings objCamera{{"mac", mac}, {"ip", ip}, {"mask", "255.255.255.0"}, {"mfr_info", "hex:03"}};
    for (const auto& objSetting : extra)
        objCamera[objSetting.first] = objSetting.second;
    return objCamera;
}

// What the window showed while a reset or reconnect ran.
struct WhileRunning
{
    QStringList lstStatus;         // texts of the status line from its first text on, each once
    bool bButtonsOn = false;       // "Refresh Devices" or "Auto Config" was on meanwhile
    int nTicks = 0;                // samples taken while it ran
};

class PanelReset : public ::testing::Test
{
protected:
    void StartLab(const std::vector<CameraSettings>& vecCameras)
    {
        const int nSegment = k.lab.AddSegment();
        k.lab.AddHostInterface(nSegment, kIf, std::string(kHostIp) + "/24");
        m_nGroup = k.lab.AddCameras(nSegment, vecCameras);
        k.Start(vecCameras.size());
    }

    // Clicks the button and watches the window until the slot behind it has returned;
    // fnOnTick runs at every sample taken while the worker runs.
    WhileRunning ClickAndWatch(const char* szButton, const std::function<void()>& fnOnTick = {})
    {
        WhileRunning objSeen;
        Watcher objWatcher([&]() {
            if (!k.Panel()->m_bResetRunning)
                return;
            ++objSeen.nTicks;
            objSeen.bButtonsOn = objSeen.bButtonsOn || k.Button("Refresh Devices")->isEnabled() ||
                                 k.Button("Auto Config")->isEnabled();
            // The line before the worker first sets it is of no interest.
            const QString strStatus = k.ResetStatusLine()->text();
            if (!(objSeen.lstStatus.isEmpty() ? strStatus.isEmpty() : objSeen.lstStatus.last() == strStatus))
                objSeen.lstStatus << strStatus;
            if (fnOnTick)
                fnOnTick();
        });
        KestrelLab::Click(k.Button(szButton));
        return objSeen;
    }

    std::vector<Datagram> ResetForms() { return Commands(k.lab.Received(m_nGroup), 0x9000, 59004); }

    KestrelLab k;
    int m_nGroup = -1;
};

} // namespace

TEST_F(PanelReset, ResetFormReachesTheCameraWhichIsFoundAgainAndClosingIsRefused)
{
    const char kMac[] = "02:00:00:00:07:01";
    StartLab({Camera(kMac, "192.168.1.20", {{"reset_silent_ms", "1000"}})});

    const struct
    {
        const char* szButton;
        uint32_t nRequest;
    } kCases[] = {{"Reset Device", 2}, {"Reconnect Device", 1}};
    for (const auto& objCase : kCases)
    {
        SCOPED_TRACE(objCase.szButton);
        k.SelectCamera(kMac);
        k.lab.ClearReceived(m_nGroup);
        const int nRefreshes = k.Refreshes();

        // The user tries to close the window once the worker polls.
        BoxAnswers objAnswers({"OK"});
        bool bCloseTried = false;
        const WhileRunning objSeen = ClickAndWatch(objCase.szButton, [&]() {
            if (!bCloseTried && k.ResetStatusLine()->text() == StatusText())
            {
                bCloseTried = true;
                if (objCase.nRequest == 2)
                {
                    EXPECT_FALSE(SaveScreenshot(k.Panel(), "panel-reset-running").isEmpty());
                }
                k.Window()->close();
            }
        });

        const std::vector<ModalSeen> vecSeen = objAnswers.Seen();
        ASSERT_EQ(vecSeen.size(), 1u) << Texts(vecSeen).join(" | ").toStdString();
        EXPECT_EQ(vecSeen[0].strText, "Thread is running, please try later");
        EXPECT_EQ(vecSeen[0].strTitle, "");
        EXPECT_TRUE(k.Window()->isVisible());

        const std::vector<Datagram> vecForms = ResetForms();
        ASSERT_EQ(vecForms.size(), 1u);
        EXPECT_EQ(Lab::Hex(vecForms[0].bytes),
                  Lab::Hex(ExpectedReset(Be16(vecForms[0].bytes, 6), MacBytes(kMac), objCase.nRequest)));
        EXPECT_EQ(std::stoul(k.lab.GetCameraValue(m_nGroup, 0, "last_reset"), nullptr, 0), objCase.nRequest);

        // The worker clears the line as it ends, which a sample may or may not catch.
        QStringList lstStatus = objSeen.lstStatus;
        if (lstStatus.size() == 2 && lstStatus.last().isEmpty())
            lstStatus.removeLast();
        EXPECT_EQ(lstStatus, QStringList{StatusText()}) << objSeen.lstStatus.join(" | ").toStdString();
        EXPECT_FALSE(objSeen.bButtonsOn);
        EXPECT_EQ(k.ResetStatusLine()->text(), "");
        // Found again: the rebuilt tree selects the camera, and everything is on again.
        EXPECT_GT(k.Refreshes(), nRefreshes);
        EXPECT_EQ(k.Tree()->currentItem(), k.CameraItem(kMac));
        EXPECT_TRUE(k.Button("Refresh Devices")->isEnabled());
        EXPECT_TRUE(k.Button("Auto Config")->isEnabled());
        EXPECT_TRUE(k.Button(objCase.szButton)->isEnabled());
        EXPECT_FALSE(k.Panel()->m_bResetRunning);
    }
}

TEST_F(PanelReset, CameraBackWithoutReadWriteAccessIsNotBackYet)
{
    // Register value 1 of the privilege register: another host controls the camera.
    const char kMac[] = "02:00:00:00:07:02";
    StartLab({Camera(kMac, "192.168.1.21", {{"reset_silent_ms", "500"}, {"ccp", "1"}})});
    k.SelectCamera(kMac);
    const int nRefreshes = k.Refreshes();

    BoxAnswers objNoBox({});
    bool bReleased = false;
    int nRefreshesAtRelease = 0;
    ClickAndWatch("Reset Device", [&]() {
        // Two polls have found the camera listed without read/write access.
        if (!bReleased && k.Refreshes() >= nRefreshes + 2)
        {
            bReleased = true;
            nRefreshesAtRelease = k.Refreshes();
            k.lab.SetCamera(m_nGroup, 0, "ccp", "0");
        }
    });

    EXPECT_EQ(Texts(objNoBox.Seen()), QStringList()) << "success: no failure box";
    ASSERT_TRUE(bReleased) << "the worker stopped polling while the camera had no access";
    EXPECT_GT(k.Refreshes(), nRefreshesAtRelease);
    EXPECT_EQ(k.Tree()->currentItem(), k.CameraItem(kMac));
}

TEST_F(PanelReset, InterfaceWithoutItsAddressGivesTheFailureText)
{
    const char kMac[] = "02:00:00:00:07:03";
    StartLab({Camera(kMac, "192.168.1.22")});
    k.SelectCamera(kMac);
    // The address vanishes from the system; the tree still holds the last refresh.
    k.lab.DelHostAddress(kIf, std::string(kHostIp) + "/24");
    k.lab.ClearReceived(m_nGroup);

    BoxAnswers objAnswers({"OK"});
    ClickAndWatch("Reset Device");

    EXPECT_EQ(Texts(objAnswers.Seen()), QStringList{PanelText("Failed to reset the device,due to network delay.Please try again")});
    EXPECT_TRUE(ResetForms().empty());
    EXPECT_EQ(k.ResetStatusLine()->text(), "");
    EXPECT_FALSE(k.Panel()->m_bResetRunning);
    EXPECT_TRUE(k.Button("Refresh Devices")->isEnabled());
    EXPECT_TRUE(k.Button("Auto Config")->isEnabled());
}

TEST_F(PanelReset, CameraThatNeverComesBackGivesTheFailureTextAfterFifteenPolls)
{
    const char kMac[] = "02:00:00:00:07:04";
    StartLab({Camera(kMac, "192.168.1.23", {{"reset_silent_ms", "600000"}})});
    k.SelectCamera(kMac);
    const int nRefreshes = k.Refreshes();
    const int64_t nStartMs = Lab::NowMs();

    BoxAnswers objAnswers({"OK"});
    const WhileRunning objSeen = ClickAndWatch("Reconnect Device");

    const std::vector<ModalSeen> vecSeen = objAnswers.Seen();
    ASSERT_EQ(vecSeen.size(), 1u);
    EXPECT_EQ(vecSeen[0].strText, PanelText("Failed to reconnect the device,due to network delay.Please try again"));
    EXPECT_EQ(vecSeen[0].strTitle, "");
    EXPECT_EQ(k.Refreshes(), nRefreshes + 15);
    EXPECT_GE(Lab::NowMs() - nStartMs, 15 * 2500);
    EXPECT_EQ(std::stoul(k.lab.GetCameraValue(m_nGroup, 0, "last_reset"), nullptr, 0), 1u);
    EXPECT_TRUE(objSeen.lstStatus.contains(StatusText()));
    EXPECT_FALSE(objSeen.bButtonsOn);
    // The camera is gone from the tree, which selects "System".
    EXPECT_EQ(k.CameraItem(kMac), nullptr);
    EXPECT_EQ(k.Tree()->currentItem(), k.SystemItem());
    EXPECT_EQ(k.ResetStatusLine()->text(), "");
    EXPECT_TRUE(k.Button("Refresh Devices")->isEnabled());
    EXPECT_TRUE(k.Button("Auto Config")->isEnabled());
    EXPECT_FALSE(k.Button("Reconnect Device")->isEnabled());
}
