// The main window against the real device core and simulated cameras: the tree after the
// first refresh, "Refresh Devices", refresh requests that arrive while a refresh runs, the
// Help menu, and closing while a reset runs. The test's main thread enters the lab's host
// namespace before the core makes any socket, so the core's threads work inside it.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>

#include "GuiTestUtil.h"
#include "IPConfigWnd.h"
#include "Kestrel.h"
#include "MainWindowLab.h"

using namespace guilab;

namespace {

#if defined(KESTREL_VARIANT_ARM64) && KESTREL_VARIANT_ARM64
const char* const kTitle = "Kestrel";
#else
const char* const kTitle = "IP配置工具";
#endif

// A refresh lists one interface's cameras within this bound (one 500 ms discovery and the
// access probes of a few cameras).
const int kRefreshBoundMs = 10000;

class MainWindowTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (!m_pWindow.isNull()) {
            m_pWindow->SlotReleaseInstance();
        }
        m_pScope.reset();
    }

    // Enters the host namespace: from here on the core's sockets and threads are the lab's.
    void EnterHost() { m_pScope.reset(new Lab::HostScope(m_lab)); }

    // The window as Kestrel's main makes and shows it; the first refresh is posted, not run.
    CKestrel* Create()
    {
        m_pWindow = CKestrel::GetInstance();
        return m_pWindow.data();
    }

    void Show()
    {
        m_pWindow->show();
        m_pWindow->activateWindow();
        QApplication::setActiveWindow(m_pWindow);
    }

    // Shows the window and lets the event loop run the first refresh.
    CKestrel* Start(int nCameras)
    {
        Create();
        Show();
        EXPECT_TRUE(WaitUntil([this, nCameras] { return CameraItems(m_pWindow) == nCameras; }, kRefreshBoundMs))
            << TreeLines(m_pWindow).join('\n').toStdString();
        return m_pWindow.data();
    }

    // Camera lines listed under the interface whose item starts with strInterface.
    QStringList CamerasUnder(const QString& strInterface)
    {
        QStringList lstCameras;
        QTreeWidgetItem* pItem = TreeItem(m_pWindow, strInterface);
        for (int i = 0; pItem != nullptr && i < pItem->childCount(); ++i) {
            lstCameras << pItem->child(i)->text(0);
        }
        return lstCameras;
    }

    // The controls that every refresh turns off and on again.
    bool ControlsEnabled()
    {
        return PanelButton(m_pWindow, "Refresh Devices")->isEnabled() &&
               PanelButton(m_pWindow, "Auto Config")->isEnabled() && PropertyTable(m_pWindow)->isEnabled();
    }

    Lab m_lab;
    std::unique_ptr<Lab::HostScope> m_pScope;
    QPointer<CKestrel> m_pWindow;
};

} // namespace

TEST_F(MainWindowTest, StartUpShowsTheTreeAfterTheFirstRefreshUnderTheVariantsTitle)
{
    // X86 with cameras on two interfaces (one in another subnet, one link-local), ARM64 with
    // one: the screenshots of both variants come from here.
    const int nSegment0 = m_lab.AddSegment();
    m_lab.AddHostInterface(nSegment0, "eth0", "192.168.1.100/24", "02:00:00:00:01:01");
#if defined(KESTREL_VARIANT_ARM64) && KESTREL_VARIANT_ARM64
    const int nGroup0 = m_lab.AddCameras(nSegment0, {Camera("00:11:1c:00:00:01", "192.168.1.20")});
    const QStringList lstCameras0 = {"SimCam-GE(192.168.1.20[00-11-1C-00-00-01])"};
#else
    const int nGroup0 = m_lab.AddCameras(nSegment0, {Camera("00:11:1c:00:00:01", "192.168.1.20"),
                                                     Camera("00:11:1c:00:00:02", "10.0.0.5"),
                                                     Camera("00:11:1c:00:00:03", "169.254.3.4", "255.255.0.0"),
                                                     Camera("00:11:1c:00:00:04", "192.168.1.30")});
    const QStringList lstCameras0 = {
        "SimCam-GE(192.168.1.20[00-11-1C-00-00-01])", "SimCam-GE(10.0.0.5[00-11-1C-00-00-02])",
        "SimCam-GE(169.254.3.4[00-11-1C-00-00-03])", "SimCam-GE(192.168.1.30[00-11-1C-00-00-04])"};
    const int nSegment1 = m_lab.AddSegment();
    m_lab.AddHostInterface(nSegment1, "eth1", "10.10.0.1/16", "02:00:00:00:01:02");
    const int nGroup1 = m_lab.AddCameras(nSegment1, {Camera("00:11:1c:00:01:01", "10.10.3.7", "255.255.0.0")});
#endif
    EnterHost();

    CKestrel* pWindow = Create();
    ASSERT_NE(pWindow, nullptr);
    EXPECT_EQ(pWindow->windowTitle(), QString::fromUtf8(kTitle));
    // The core is initialised but has sent nothing: the first refresh waits for the event loop.
    EXPECT_EQ(CameraItems(pWindow), 0);
    EXPECT_EQ(DiscoveryCount(m_lab, nGroup0), 0);

    Show();
#if defined(KESTREL_VARIANT_ARM64) && KESTREL_VARIANT_ARM64
    const int nAllCameras = 1;
#else
    const int nAllCameras = 5;
#endif
    ASSERT_TRUE(WaitUntil([&] { return CameraItems(pWindow) == nAllCameras; }, kRefreshBoundMs))
        << TreeLines(pWindow).join('\n').toStdString();
    EXPECT_EQ(TreeLines(pWindow).value(0), "System");
    EXPECT_EQ(CamerasUnder("eth0(192.168.1.100[02-00-00-00-01-01])"), lstCameras0);
    EXPECT_EQ(DiscoveryCount(m_lab, nGroup0), 1);
#if !(defined(KESTREL_VARIANT_ARM64) && KESTREL_VARIANT_ARM64)
    EXPECT_EQ(CamerasUnder("eth1(10.10.0.1[02-00-00-00-01-02])"),
              QStringList{"SimCam-GE(10.10.3.7[00-11-1C-00-01-01])"});
    EXPECT_EQ(DiscoveryCount(m_lab, nGroup1), 1);
#endif
    EXPECT_TRUE(ControlsEnabled());

    // The user picks the first camera: its properties and settings fill the window.
    ASSERT_TRUE(ClickTreeItem(pWindow, TreeItem(pWindow, lstCameras0.value(0))));
    ASSERT_TRUE(WaitUntil([&] { return PanelButton(pWindow, "Save")->isEnabled(); }));
    EXPECT_FALSE(SaveScreenshot(pWindow, "main_window").isEmpty());
}

TEST_F(MainWindowTest, RefreshDevicesListsTheCamerasAgainWithTheControlsOffMeanwhile)
{
    const int nSegment = m_lab.AddSegment();
    m_lab.AddHostInterface(nSegment, "eth0", "192.168.1.100/24", "02:00:00:00:01:01");
    const int nGroup = m_lab.AddCameras(nSegment, {Camera("00:11:1c:00:00:01", "192.168.1.20"),
                                                   Camera("00:11:1c:00:00:02", "192.168.1.21")});
    EnterHost();
    CKestrel* pWindow = Start(2);
    ASSERT_EQ(CameraItems(pWindow), 2);

    // One camera goes away, another one is plugged in.
    m_lab.SetCamera(nGroup, 1, "silent", "1");
    const int nNewGroup = m_lab.AddCameras(nSegment, {Camera("00:11:1c:00:00:03", "192.168.1.22")});

    bool bSeenStart = false;
    bool bControlsOffDuringRefresh = false;
    QObject::connect(pWindow, &CKestrel::SigStartUpdateDev, pWindow, [&] {
        bSeenStart = true;
        bControlsOffDuringRefresh = !PanelButton(pWindow, "Refresh Devices")->isEnabled() &&
                                    !PanelButton(pWindow, "Auto Config")->isEnabled() &&
                                    !PropertyTable(pWindow)->isEnabled();
    });
    // The refresh runs inside the click: when the click returns the tree is rebuilt.
    QTest::mouseClick(PanelButton(pWindow, "Refresh Devices"), Qt::LeftButton);

    EXPECT_TRUE(bSeenStart);
    EXPECT_TRUE(bControlsOffDuringRefresh);
    EXPECT_EQ(CamerasUnder("eth0("), QStringList({"SimCam-GE(192.168.1.20[00-11-1C-00-00-01])",
                                                  "SimCam-GE(192.168.1.22[00-11-1C-00-00-03])"}));
    EXPECT_TRUE(ControlsEnabled());
    EXPECT_EQ(DiscoveryCount(m_lab, nGroup), 2);
    EXPECT_EQ(DiscoveryCount(m_lab, nNewGroup), 1);
}

TEST_F(MainWindowTest, RefreshRequestsArrivingDuringARefreshStartNoOtherDiscovery)
{
    const int nSegment0 = m_lab.AddSegment();
    m_lab.AddHostInterface(nSegment0, "eth0", "192.168.1.100/24", "02:00:00:00:01:01");
    const int nGroup0 = m_lab.AddCameras(nSegment0, {Camera("00:11:1c:00:00:01", "192.168.1.20")});
    const int nSegment1 = m_lab.AddSegment();
    m_lab.AddHostInterface(nSegment1, "eth1", "10.10.0.1/16", "02:00:00:00:01:02");
    const int nGroup1 = m_lab.AddCameras(nSegment1, {Camera("00:11:1c:00:01:01", "10.10.3.7", "255.255.0.0")});
    EnterHost();
    CKestrel* pWindow = Start(2);
    ASSERT_EQ(CameraItems(pWindow), 2);
    m_lab.ClearReceived(nGroup0);
    m_lab.ClearReceived(nGroup1);

    CIPConfigWnd* pPanel = pWindow->findChild<CIPConfigWnd*>();
    ASSERT_NE(pPanel, nullptr);
    int nStarts = 0;
    int nWorkerRequests = 0; // requests of the worker thread delivered to the GUI thread
    int nTimerRequests = 0;
    int nRequestsWhenRefreshEnded = -1;
    QObject objProbe;
    QObject::connect(pPanel, qOverload<>(&CIPConfigWnd::SigUpdateDeviceList), &objProbe,
                     [&] { ++nWorkerRequests; });
    QObject::connect(pWindow, &CKestrel::SigUpdateDeviceListFinished, &objProbe,
                     [&] { nRequestsWhenRefreshEnded = nWorkerRequests + nTimerRequests; });
    QObject::connect(pWindow, &CKestrel::SigStartUpdateDev, &objProbe, [&] {
        if (++nStarts != 1) {
            return;
        }
        // Once the refresh has begun: a request from another thread, as the reset worker
        // asks (queued to the GUI thread), and one from a timer. Both reach the main window
        // while it waits for the refresh.
        std::thread([pPanel] { emit pPanel->SigUpdateDeviceList(); }).join();
        QTimer::singleShot(0, pWindow, [&] {
            ++nTimerRequests;
            pWindow->SlotUpdateDeviceList();
        });
    });

    QTest::mouseClick(PanelButton(pWindow, "Refresh Devices"), Qt::LeftButton);
    // Anything still queued would start its refresh here.
    QCoreApplication::processEvents();

    EXPECT_EQ(nRequestsWhenRefreshEnded, 2);
    EXPECT_EQ(nStarts, 1);
    EXPECT_EQ(DiscoveryCount(m_lab, nGroup0), 1);
    EXPECT_EQ(DiscoveryCount(m_lab, nGroup1), 1);
    EXPECT_EQ(CameraItems(pWindow), 2);
    EXPECT_TRUE(ControlsEnabled());
}

TEST_F(MainWindowTest, HelpAboutOpensTheAboutBox)
{
    const int nSegment = m_lab.AddSegment();
    m_lab.AddHostInterface(nSegment, "eth0", "192.168.1.100/24");
    m_lab.AddCameras(nSegment, {Camera("00:11:1c:00:00:01", "192.168.1.20")});
    EnterHost();
    CKestrel* pWindow = Start(1);

    QMenuBar* pBar = pWindow->menuBar();
    ASSERT_EQ(pBar->actions().size(), 1);
    QAction* pHelp = pBar->actions().first();
    EXPECT_EQ(pHelp->text(), QCoreApplication::translate("CKestrel", "&Help"));
    QTest::mouseClick(pBar, Qt::LeftButton, Qt::NoModifier, pBar->actionGeometry(pHelp).center());
    QMenu* pMenu = pHelp->menu();
    ASSERT_NE(pMenu, nullptr);
    ASSERT_TRUE(WaitUntil([pMenu] { return pMenu->isVisible(); }));
    ASSERT_EQ(pMenu->actions().size(), 1);
    QAction* pAbout = pMenu->actions().first();
    EXPECT_EQ(pAbout->text(), QCoreApplication::translate("CKestrel", "&About"));

    ModalAnswer objAnswer;
    objAnswer.Click(QCoreApplication::translate("QObject", "OK"));
    QTest::mouseClick(pMenu, Qt::LeftButton, Qt::NoModifier, pMenu->actionGeometry(pAbout).center());
    ASSERT_TRUE(WaitUntil([&] { return objAnswer.Done(); }));
    EXPECT_TRUE(objAnswer.Seen().bAnswered);
    EXPECT_EQ(objAnswer.Seen().strClass, "CAboutDlg");
    EXPECT_EQ(objAnswer.Seen().strTitle,
              QCoreApplication::translate("QObject", "About ") + QCoreApplication::applicationName());
    EXPECT_TRUE(pWindow->isVisible());
}

TEST_F(MainWindowTest, ClosingWhileAResetRunsIsRefusedAndTheWindowStays)
{
    const int nSegment = m_lab.AddSegment();
    m_lab.AddHostInterface(nSegment, "eth0", "192.168.1.100/24");
    m_lab.AddCameras(nSegment, {Camera("00:11:1c:00:00:01", "192.168.1.20")});
    EnterHost();
    CKestrel* pWindow = Start(1);
    CIPConfigWnd* pPanel = pWindow->findChild<CIPConfigWnd*>();
    ASSERT_NE(pPanel, nullptr);
    ASSERT_TRUE(ClickTreeItem(pWindow, TreeItem(pWindow, "SimCam-GE(192.168.1.20")));
    QPushButton* pReset = PanelButton(pWindow, "Reset Device");
    ASSERT_NE(pReset, nullptr);
    ASSERT_TRUE(WaitUntil([pReset] { return pReset->isEnabled(); }));

    // While the reset runs (its wait holds the click back), the window is asked to close.
    bool bClosedDuringReset = false;
    bool bStillVisible = false;
    ModalAnswer objAnswer;
    QTimer objCloser;
    objCloser.setInterval(20);
    QObject::connect(&objCloser, &QTimer::timeout, [&] {
        if (!pPanel->m_bResetRunning) {
            return;
        }
        objCloser.stop();
        objAnswer.Click(QCoreApplication::translate("QPlatformTheme", "OK"));
        bClosedDuringReset = true;
        pWindow->close();
        bStillVisible = pWindow->isVisible();
    });
    objCloser.start();
    QTest::mouseClick(pReset, Qt::LeftButton);
    objCloser.stop();

    ASSERT_TRUE(bClosedDuringReset);
    ASSERT_TRUE(objAnswer.Done());
    EXPECT_TRUE(objAnswer.Seen().bAnswered);
    EXPECT_EQ(objAnswer.Seen().strTitle, QString());
    EXPECT_EQ(objAnswer.Seen().strText, "Thread is running, please try later");
    EXPECT_EQ(objAnswer.Seen().lstButtons, QStringList{"OK"});
    EXPECT_TRUE(bStillVisible);
    EXPECT_TRUE(pWindow->isVisible());
    EXPECT_FALSE(pPanel->m_bResetRunning);
}
