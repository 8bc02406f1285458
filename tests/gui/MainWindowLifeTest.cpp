// Kestrel's whole life in this process, from its start-up function to the end of its event
// loop, against the real core and simulated cameras: a failed initialisation, a failed
// refresh, closing during a re-listing, and the core shut down on quit.
//
// Failures that a lab cannot make happen on purpose come from this binary's own
// pthread_create and pthread_mutex_init, which wrap the C library's: the system refuses the
// core's threads (a thread limit reached), every thread, or recursive mutexes, as told; and,
// outside AddressSanitizer (whose allocator its own operator new must stay paired with),
// from its operator new, which can refuse one allocation of a given size; and from the
// nothrow operator new of NothrowNewFault.cpp, which refuses one of the window's own widgets
// by its size without hitting an allocation of Qt's of the same size.
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>

#include <new>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "DeviceManager.h"
#include "AppSetup.h"
#include "GuiError.h"
#include "GuiTestUtil.h"
#include "IPConfigWnd.h"
#include "Kestrel.h"
#include "MainWindowLab.h"
#include "NothrowNewFault.h"

using namespace guilab;

namespace {

enum class Refuse { Nothing, CoreThreads, AllThreads, RecursiveMutexes };
std::atomic<Refuse> g_refuse{Refuse::Nothing};

// Marks this executable's code: the device core is linked into it, Qt is not.
void ExecutableMark() {}

bool StartsInThisExecutable(void* pCode)
{
    Dl_info objCode, objMark;
    return dladdr(pCode, &objCode) != 0 && dladdr(reinterpret_cast<void*>(&ExecutableMark), &objMark) != 0 &&
           objCode.dli_fbase == objMark.dli_fbase;
}

} // namespace

extern "C" int pthread_create(pthread_t* pThread, const pthread_attr_t* pAttr, void* (*fnStart)(void*), void* pArg)
{
    typedef int (*CreateFn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static CreateFn fnReal = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
    const Refuse eRefuse = g_refuse.load();
    if (eRefuse == Refuse::AllThreads ||
        (eRefuse == Refuse::CoreThreads && StartsInThisExecutable(reinterpret_cast<void*>(fnStart)))) {
        return EAGAIN;
    }
    return fnReal(pThread, pAttr, fnStart, pArg);
}

extern "C" int pthread_mutex_init(pthread_mutex_t* pMutex, const pthread_mutexattr_t* pAttr)
{
    typedef int (*InitFn)(pthread_mutex_t*, const pthread_mutexattr_t*);
    static InitFn fnReal = reinterpret_cast<InitFn>(dlsym(RTLD_NEXT, "pthread_mutex_init"));
    int nType = PTHREAD_MUTEX_DEFAULT;
    if (g_refuse.load() == Refuse::RecursiveMutexes && pAttr != nullptr &&
        pthread_mutexattr_gettype(pAttr, &nType) == 0 && nType == PTHREAD_MUTEX_RECURSIVE) {
        return EAGAIN;
    }
    return fnReal(pMutex, pAttr);
}

#if !defined(__SANITIZE_ADDRESS__)
#define KESTREL_TEST_OWN_NEW 1
namespace {
// Size of the next allocation to refuse; 0: none.
std::atomic<size_t> g_refuseNewOfSize{0};
} // namespace

// The C++ library's operator delete and nothrow new pair with this one (free, and a call of
// this one).
void* operator new(size_t nSize)
{
    size_t nRefused = g_refuseNewOfSize.load();
    if (nRefused != 0 && nSize == nRefused && g_refuseNewOfSize.compare_exchange_strong(nRefused, 0)) {
        throw std::bad_alloc();
    }
    void* pMemory = malloc(nSize == 0 ? 1 : nSize);
    if (pMemory == nullptr) {
        throw std::bad_alloc();
    }
    return pMemory;
}
#endif

namespace {

const int kRefreshBoundMs = 10000;

class MainWindowLifeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Whatever Qt makes once per process for a shown window (backing store, fonts) is
        // made here, before the counts that the tests compare.
        QMainWindow objWarmUp;
        objWarmUp.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&objWarmUp));
        objWarmUp.grab();
    }

    void TearDown() override
    {
        g_refuse = Refuse::Nothing;
        m_pScope.reset();
    }

    void EnterHost() { m_pScope.reset(new Lab::HostScope(m_lab)); }

    // eth0 with two cameras, eth1 with one.
    void TwoInterfaces()
    {
        const int nSegment0 = m_lab.AddSegment();
        m_lab.AddHostInterface(nSegment0, "eth0", "192.168.1.100/24", "02:00:00:00:01:01");
        m_nGroup0 = m_lab.AddCameras(nSegment0, {Camera("00:11:1c:00:00:01", "192.168.1.20"),
                                                 Camera("00:11:1c:00:00:02", "192.168.1.21")});
        const int nSegment1 = m_lab.AddSegment();
        m_lab.AddHostInterface(nSegment1, "eth1", "10.10.0.1/16", "02:00:00:00:01:02");
        m_nGroup1 = m_lab.AddCameras(nSegment1, {Camera("00:11:1c:00:01:01", "10.10.3.7", "255.255.0.0")});
    }

    Lab m_lab;
    std::unique_ptr<Lab::HostScope> m_pScope;
    int m_nGroup0 = -1;
    int m_nGroup1 = -1;
};

// The device manager was released: a new one has no transport-layer object. (An instance
// left behind would still hold the old one.)
bool CoreReleased()
{
    GenICam::Client::CDeviceManager* pManager = GenICam::Client::CDeviceManager::GetInstanse();
    const bool bReleased = pManager != nullptr && pManager->GetTLObject() == nullptr;
    GenICam::Client::CDeviceManager::ReleaseInstance();
    return bReleased;
}

bool NoKestrelWindowLeft()
{
    for (QWidget* pWidget : QApplication::topLevelWidgets()) {
        if (qobject_cast<CKestrel*>(pWidget) != nullptr) {
            return false;
        }
    }
    return true;
}

} // namespace

TEST_F(MainWindowLifeTest, FailedInitialisationShowsErrorThenTheProgramEndsWithoutARefresh)
{
    TwoInterfaces();
    EnterHost();
    const int nThreadsBefore = ThreadCount();
    const std::multiset<std::string> setFdsBefore = OpenDescriptors();

    // The transport-layer object cannot get its locks.
    g_refuse = Refuse::RecursiveMutexes;
    ModalAnswer objAnswer;
    objAnswer.Click("OK");
    objAnswer.OnOpen([](QWidget*) { g_refuse = Refuse::Nothing; });
    bool bAfterFirstRefresh = false;
    const int nExitCode = RunKestrel([&](CKestrel* pWindow) {
        bAfterFirstRefresh = true;
        pWindow->close();
    });

    EXPECT_EQ(nExitCode, 0);
    EXPECT_FALSE(bAfterFirstRefresh);
    ASSERT_TRUE(objAnswer.Done());
    EXPECT_TRUE(objAnswer.Seen().bAnswered);
    EXPECT_EQ(objAnswer.Seen().strTitle, QCoreApplication::translate("CKestrel", "Error"));
    EXPECT_TRUE(objAnswer.Seen().strText.startsWith("{-1001}{{-1001}{InitEnvironment:line[91]}{"))
        << objAnswer.Seen().strText.toStdString();
    EXPECT_TRUE(objAnswer.Seen().strText.contains("recursive_mutex")) << objAnswer.Seen().strText.toStdString();
    EXPECT_EQ(objAnswer.Seen().lstButtons, QStringList{"OK"});
    EXPECT_TRUE(NoKestrelWindowLeft());
    EXPECT_EQ(DiscoveryCount(m_lab, m_nGroup0), 0);
    EXPECT_EQ(DiscoveryCount(m_lab, m_nGroup1), 0);
    EXPECT_TRUE(CoreReleased());
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == nThreadsBefore; }, 2000)) << ThreadCount();
    EXPECT_EQ(OpenDescriptors(), setFdsBefore);
}

TEST_F(MainWindowLifeTest, QuitShutsTheCoreDownLeavingNoThreadOrSocket)
{
    TwoInterfaces();
    EnterHost();
    const int nThreadsBefore = ThreadCount();
    const std::multiset<std::string> setFdsBefore = OpenDescriptors();

    int nCamerasListed = -1;
    int nThreadsWhileRunning = 0;
    const int nExitCode = RunKestrel([&](CKestrel* pWindow) {
        nCamerasListed = CameraItems(pWindow);
        // One more refresh, from the button, before the user closes the window.
        QTest::mouseClick(PanelButton(pWindow, "Refresh Devices"), Qt::LeftButton);
        nThreadsWhileRunning = ThreadCount();
        pWindow->close();
    });

    EXPECT_EQ(nExitCode, 0);
    EXPECT_EQ(nCamerasListed, 3);
    EXPECT_TRUE(NoKestrelWindowLeft());
    EXPECT_EQ(DiscoveryCount(m_lab, m_nGroup0), 2);
    EXPECT_EQ(DiscoveryCount(m_lab, m_nGroup1), 2);
    // Every refresh joined its threads; the window's deletion released the core, whose
    // sockets all closed.
    EXPECT_EQ(nThreadsWhileRunning, nThreadsBefore);
    EXPECT_TRUE(CoreReleased());
    EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == nThreadsBefore; }, 2000)) << ThreadCount();
    EXPECT_EQ(OpenDescriptors(), setFdsBefore);
}

TEST_F(MainWindowLifeTest, ClosingDuringARelistingEndsItAfterItsPassAndTheEventLoopsCodeIsReturned)
{
    TwoInterfaces();
    // The camera takes its settings and then stays silent far longer than the re-listing
    // would wait for it.
    m_lab.SetCamera(m_nGroup0, 0, "forceip_delay_ms", "60000");
    EnterHost();

    int64_t nClosedMs = 0;
    int64_t nRelistingEndedMs = 0;
    int nDiscoveriesAtClose = -1;
    bool bWindowHiddenAtEnd = false;
    const int nExitCode = RunKestrel([&](CKestrel* pWindow) {
        QObject::connect(pWindow, &CKestrel::SigUpdateDeviceListFinished, pWindow, [&, pWindow] {
            nRelistingEndedMs = Lab::NowMs();
            bWindowHiddenAtEnd = !pWindow->isVisible();
        });
        // Once the re-listing has run two passes without the camera, the window is closed.
        QTimer* pCloser = new QTimer(pWindow);
        pCloser->setInterval(50);
        QObject::connect(pCloser, &QTimer::timeout, pWindow, [&, pWindow, pCloser] {
            if (DiscoveryCount(m_lab, m_nGroup1) < 3) {
                return;
            }
            pCloser->stop();
            nDiscoveriesAtClose = DiscoveryCount(m_lab, m_nGroup1);
            nClosedMs = Lab::NowMs();
            pWindow->close();
        });
        pCloser->start();

        // The user saves the first camera's settings unchanged: the window lists the cameras
        // again until that camera is back, inside the click.
        ASSERT_TRUE(ClickTreeItem(pWindow, TreeItem(pWindow, "SimCam-GE(192.168.1.20")));
        QPushButton* pSave = PanelButton(pWindow, "Save");
        ASSERT_TRUE(WaitUntil([pSave] { return pSave->isEnabled(); }));
        QTest::mouseClick(pSave, Qt::LeftButton);
    });

    EXPECT_EQ(nExitCode, 0);
    ASSERT_GT(nClosedMs, 0);
    ASSERT_GT(nRelistingEndedMs, nClosedMs);
    EXPECT_TRUE(bWindowHiddenAtEnd);
    // The pass that was running when the window closed is the last one: at most one more
    // discovery, and the end comes within that pass, long before the 25 s budget.
    EXPECT_LE(DiscoveryCount(m_lab, m_nGroup1), nDiscoveriesAtClose + 1);
    EXPECT_LT(nRelistingEndedMs - nClosedMs, 3000);
    EXPECT_TRUE(NoKestrelWindowLeft());
}

TEST_F(MainWindowLifeTest, FailedRefreshShowsErrorAndTheControlsComeBack)
{
    TwoInterfaces();
    EnterHost();

    struct Case
    {
        Refuse eRefuse;
        const char* pStart; // how the box's text starts
    };
    const Case aCases[] = {
        // The core cannot start its first interface's thread.
        {Refuse::CoreThreads, "{-1001}{{-1001}{StartUpdateThread:line[444]}{Unexpected error}}"},
        // The window cannot start the refresh job at all.
        {Refuse::AllThreads, "{APP}{SlotUpdateDeviceList:line["},
    };
    std::vector<QString> vecTexts;
    std::vector<QStringList> vecTrees;
    std::vector<bool> vecControls;
    QStringList lstTreeBefore;
    const int nExitCode = RunKestrel([&](CKestrel* pWindow) {
        lstTreeBefore = TreeLines(pWindow);
        for (const Case& objCase : aCases) {
            ModalAnswer objAnswer;
            objAnswer.Click("OK");
            g_refuse = objCase.eRefuse;
            QTest::mouseClick(PanelButton(pWindow, "Refresh Devices"), Qt::LeftButton);
            g_refuse = Refuse::Nothing;
            vecTexts.push_back(objAnswer.Done() && objAnswer.Seen().strTitle ==
                                                       QCoreApplication::translate("CKestrel", "Error")
                                   ? objAnswer.Seen().strText
                                   : QString("(no Error box)"));
            vecTrees.push_back(TreeLines(pWindow));
            vecControls.push_back(PanelButton(pWindow, "Refresh Devices")->isEnabled() &&
                                  PanelButton(pWindow, "Auto Config")->isEnabled() &&
                                  PropertyTable(pWindow)->isEnabled());
        }
        pWindow->close();
    });

    EXPECT_EQ(nExitCode, 0);
    ASSERT_EQ(vecTexts.size(), 2u);
    ASSERT_EQ(lstTreeBefore.size(), 6);
    for (size_t i = 0; i < vecTexts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(vecTexts[i].startsWith(aCases[i].pStart)) << vecTexts[i].toStdString();
        // The cameras are kept as they were, and the user can go on.
        EXPECT_EQ(vecTrees[i], lstTreeBefore);
        EXPECT_TRUE(vecControls[i]);
    }
}

TEST_F(MainWindowLifeTest, ResetOrAutoConfigWhoseWorkerCannotStartIsReportedAsFailed)
{
    TwoInterfaces();
    EnterHost();

    // A worker that never ran sent nothing; the user must not be told all went well.
    QString strResetText;
    QString strConfigText;
    int nResetCommands = -1;
    const int nExitCode = RunKestrel([&](CKestrel* pWindow) {
        ASSERT_TRUE(ClickTreeItem(pWindow, TreeItem(pWindow, "SimCam-GE(192.168.1.20")));
        QPushButton* pReset = PanelButton(pWindow, "Reset Device");
        ASSERT_TRUE(WaitUntil([pReset] { return pReset->isEnabled(); }));
        {
            ModalAnswer objAnswer;
            objAnswer.Click("OK");
            g_refuse = Refuse::AllThreads;
            QTest::mouseClick(pReset, Qt::LeftButton);
            g_refuse = Refuse::Nothing;
            strResetText = objAnswer.Done() ? objAnswer.Seen().strText : QString("(no box)");
        }
        nResetCommands = std::stoi(m_lab.GetCameraValue(m_nGroup0, 0, "reset_count"));
        {
            ModalAnswer objAnswer;
            objAnswer.Click("OK");
            // Refused for the worker and the re-listing after it, until the box opens.
            g_refuse = Refuse::AllThreads;
            objAnswer.OnOpen([](QWidget*) { g_refuse = Refuse::Nothing; });
            QTest::mouseClick(PanelButton(pWindow, "Auto Config"), Qt::LeftButton);
            g_refuse = Refuse::Nothing;
            strConfigText = objAnswer.Done() ? objAnswer.Seen().strText : QString("(no box)");
        }
        pWindow->close();
    });

    EXPECT_EQ(nExitCode, 0);
    EXPECT_EQ(strResetText, "Failed to reset the device,due to network delay.Please try again");
    EXPECT_EQ(nResetCommands, 0);
    EXPECT_EQ(strConfigText,
              "Configure some devices failed,please see those marked red or check if the device is offline");
}

TEST_F(MainWindowLifeTest, WindowThatCannotBeAllocatedShowsNotEnoughMemoryAndTheProgramEnds)
{
#if !defined(KESTREL_TEST_OWN_NEW)
    GTEST_SKIP() << "needs this binary's own operator new, which AddressSanitizer's replaces";
#else
    TwoInterfaces();
    EnterHost();

    ModalAnswer objAnswer;
    objAnswer.Click("OK");
    g_refuseNewOfSize = sizeof(CKestrel);
    const int nExitCode = KestrelRunMainWindow();
    g_refuseNewOfSize = 0;

    EXPECT_EQ(nExitCode, 0);
    ASSERT_TRUE(objAnswer.Done());
    EXPECT_TRUE(objAnswer.Seen().bAnswered);
    EXPECT_EQ(objAnswer.Seen().strTitle, QCoreApplication::applicationName());
    EXPECT_EQ(objAnswer.Seen().strText, QCoreApplication::translate("QObject", "Not enough memory!"));
    EXPECT_EQ(objAnswer.Seen().lstButtons, QStringList{"OK"});
    EXPECT_TRUE(NoKestrelWindowLeft());
    EXPECT_EQ(DiscoveryCount(m_lab, m_nGroup0), 0);
    EXPECT_TRUE(CoreReleased());
#endif
}

TEST_F(MainWindowLifeTest, WindowWhosePanelFailsShowsErrorAndTheProgramEndsWithoutTheCore)
{
    TwoInterfaces();
    EnterHost();

    struct Case
    {
        const char* pName;
        // Makes the panel fail, for the life of what it returns.
        std::function<std::unique_ptr<CRefuseNothrowNew>()> fnBreak;
        QString strInner; // the failure's own text inside the box's text
    };
    const std::vector<Case> vecCases = {
        // A child widget that fails records why in the window error record.
        {"the window reads the record a failed child left",
         [] {
             CGuiError::SetSuccessStatus(false);
             CGuiError::SetLastErrorInfo(QObject::tr("Failed to create IP configuration window"));
             return std::unique_ptr<CRefuseNothrowNew>();
         },
         QObject::tr("Failed to create IP configuration window")},
        {"panel cannot be allocated", [] { return std::make_unique<CRefuseNothrowNew>(sizeof(CIPConfigWnd), 0); },
         "Failed to creat UI window."},
    };
    for (const Case& objCase : vecCases) {
        SCOPED_TRACE(objCase.pName);
        ModalAnswer objAnswer;
        objAnswer.Click("OK");
        std::unique_ptr<CRefuseNothrowNew> pBroken = objCase.fnBreak();
        bool bAfterFirstRefresh = false;
        const int nExitCode = RunKestrel([&](CKestrel* pWindow) {
            bAfterFirstRefresh = true;
            pWindow->close();
        });
        pBroken.reset();
        CGuiError::Reset();

        EXPECT_EQ(nExitCode, 0);
        EXPECT_FALSE(bAfterFirstRefresh);
        ASSERT_TRUE(objAnswer.Done());
        EXPECT_EQ(objAnswer.Seen().strTitle, QCoreApplication::translate("CKestrel", "Error"));
        const QString strText = objAnswer.Seen().strText;
        EXPECT_TRUE(strText.startsWith("{APP}{__InitUIModule:line[")) << strText.toStdString();
        EXPECT_TRUE(strText.endsWith("]}{" + objCase.strInner + "}")) << strText.toStdString();
        EXPECT_TRUE(NoKestrelWindowLeft());
        EXPECT_EQ(DiscoveryCount(m_lab, m_nGroup0), 0);
        EXPECT_TRUE(CoreReleased());
    }
}
