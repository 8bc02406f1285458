// The left pane when the core fails under it: an interface whose address vanished between
// two kernel queries, and a refresh that fails after it has already deleted objects the
// tree showed. Run under AddressSanitizer, a freed object handed to the property table or
// the panel ends the test.
//
// Failures a lab cannot make on purpose come from this binary's own wrappers of the C
// library's ioctl and pthread_create; they are kept in a binary of their own so that no
// other test runs with them.
#include <dlfcn.h>
#include <errno.h>
#include <net/if.h>
#include <pthread.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include <boost/weak_ptr.hpp>

#include <QTreeWidgetItemIterator>

#include "IPConfigWnd.h"
#include "Ipv4Editor.h"
#include "Kestrel.h"
#include "LeftPaneLab.h"

namespace {

std::mutex g_faultMutex;
std::string g_noAddressFor; // interface whose address query fails
std::atomic<bool> g_failWorkerThreads(false);
const pthread_t g_mainThread = pthread_self(); // static initialisation runs on the main thread

typedef int (*IoctlFn)(int, unsigned long, ...);
typedef int (*PthreadCreateFn)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

void FailAddressQueryOf(const std::string& strName)
{
    std::lock_guard<std::mutex> objLock(g_faultMutex);
    g_noAddressFor = strName;
}

// While set, threads can be started only from the GUI thread: the window's refresh job
// starts, the interface threads it starts fail as at the thread limit.
class WorkerThreadsFailScope
{
public:
    WorkerThreadsFailScope() { g_failWorkerThreads = true; }
    ~WorkerThreadsFailScope() { g_failWorkerThreads = false; }
};

} // namespace

extern "C" int ioctl(int nFd, unsigned long nRequest, ...)
{
    static IoctlFn pReal = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));
    va_list args;
    va_start(args, nRequest);
    void* pArg = va_arg(args, void*);
    va_end(args);
    if (nRequest == SIOCGIFADDR && pArg != nullptr) {
        const ifreq* pReq = static_cast<const ifreq*>(pArg);
        std::lock_guard<std::mutex> objLock(g_faultMutex);
        if (!g_noAddressFor.empty() && strncmp(pReq->ifr_name, g_noAddressFor.c_str(), IFNAMSIZ) == 0) {
            errno = EADDRNOTAVAIL;
            return -1;
        }
    }
    return pReal(nFd, nRequest, pArg);
}

extern "C" int pthread_create(pthread_t* pThread, const pthread_attr_t* pAttr, void* (*fnStart)(void*), void* pArg)
{
    static PthreadCreateFn pReal = reinterpret_cast<PthreadCreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
    if (g_failWorkerThreads && !pthread_equal(pthread_self(), g_mainThread)) {
        return EAGAIN;
    }
    return pReal(pThread, pAttr, fnStart, pArg);
}

using namespace leftpane;

namespace {

const char* const kHostMac0 = "02:00:00:00:01:00";
const char* const kHostMac1 = "02:00:00:00:01:01";

} // namespace

// The interface is listed without an address ("IP Error"): its item is red like one
// without a usable address, its cameras red, and no error box stops the program.
TEST(DeviceTree, InterfaceWhoseAddressVanishedShowsRedAndTheProgramGoesOn)
{
    Lab lab;
    const int nSeg0 = lab.AddSegment();
    const int nSeg1 = lab.AddSegment();
    lab.AddHostInterface(nSeg0, "h0", "192.168.1.100/24", kHostMac0);
    lab.AddHostInterface(nSeg1, "h1", "10.1.0.1/24", kHostMac1);
    lab.AddCameras(nSeg0, {Cam("02:00:00:00:00:21", "192.168.1.21")});
    lab.AddCameras(nSeg1, {Cam("02:00:00:00:00:31", "10.1.0.31")});

    Lab::HostScope objScope(lab);
    CoreSession objCore;
    PaneWindow objWin;
    SelectionLog objLog(objWin.Pane());
    CDeviceTreeWnd* pTree = objWin.Tree();
    CRyObjInfoWnd* pTable = objWin.Table();
    ASSERT_TRUE(objWin.Refresh(objCore));
    const QString strCameraB = CameraText("10.1.0.31", "02:00:00:00:00:31");
    ClickItem(pTree, ItemByText(pTree, strCameraB));
    ASSERT_EQ(pTable->rowCount(), 10);

    FailAddressQueryOf("h1");
    {
        ModalAnswer objBox;
        objBox.Click(QString(), 3000);
        objWin.Refresh(objCore);
        EXPECT_FALSE(objBox.Seen().bAnswered) << "box: " << objBox.Seen().strText.toStdString();
    }
    const QString strNoAddress = QString::fromStdString("h1(IP Error[" + lab.HostMac("h1") + "])");
    QTreeWidgetItem* pH1 = ItemByText(pTree, strNoAddress);
    ASSERT_NE(pH1, nullptr) << ChildTexts(pTree->topLevelItem(0)).join(" | ").toStdString();
    EXPECT_TRUE(IsRed(pH1));
    EXPECT_TRUE(IconIs(pH1, kNicIcon));
    // No discovery without an address: the camera of the last one stays, red.
    ASSERT_EQ(ChildTexts(pH1), QStringList{strCameraB});
    EXPECT_TRUE(IsRed(pH1->child(0)));
    QTreeWidgetItem* pH0 = ItemByText(pTree, InterfaceText(lab, "h0", "192.168.1.100"));
    ASSERT_NE(pH0, nullptr);
    EXPECT_TRUE(HasDefaultColour(pH0));
    ASSERT_EQ(pH0->childCount(), 1);
    EXPECT_TRUE(HasDefaultColour(pH0->child(0)));

    // Its properties cannot be read: the table shows none rather than the camera's.
    ClickItem(pTree, pH1);
    EXPECT_EQ(objLog.Last(), objCore.Interface("h1"));
    EXPECT_EQ(pTable->rowCount(), 0);
    EXPECT_EQ(CellItemCount(pTable), 0);
    ClickItem(pTree, pH0);
    EXPECT_EQ(pTable->rowCount(), 4);
    ClickItem(pTree, pH1->child(0));
    EXPECT_EQ(RowValue(pTable, Shown("IP Address", "IP地址")), QString("10.1.0.31"));

    // The address back: the same interface, its camera found again, nothing red.
    FailAddressQueryOf("");
    ASSERT_TRUE(objWin.Refresh(objCore));
    QTreeWidgetItem* pH1Again = ItemByText(pTree, InterfaceText(lab, "h1", "10.1.0.1"));
    ASSERT_NE(pH1Again, nullptr);
    EXPECT_TRUE(HasDefaultColour(pH1Again));
    EXPECT_EQ(ChildTexts(pH1Again), QStringList{strCameraB});
    EXPECT_TRUE(HasDefaultColour(pH1Again->child(0)));
}

// A refresh that cannot start its interface threads fails after it has re-read the
// interfaces, so an interface that vanished is already deleted with its cameras. The main
// window rebuilds the tree all the same: the user is told, and every item still stands for
// an object the core holds.
TEST(MainWindowRefresh, FailedRefreshLeavesNoFreedObjectInTheTree)
{
    Lab lab;
    const int nSeg0 = lab.AddSegment();
    const int nSeg1 = lab.AddSegment();
    lab.AddHostInterface(nSeg0, "h0", "192.168.1.100/24", kHostMac0);
    lab.AddHostInterface(nSeg1, "h1", "10.1.0.1/24", kHostMac1);
    const char* const kMacA = "02:00:00:00:00:21";
    const char* const kMacB = "02:00:00:00:00:31";
    lab.AddCameras(nSeg0, {Cam(kMacA, "192.168.1.21")});
    lab.AddCameras(nSeg1, {Cam(kMacB, "10.1.0.31"), Cam("02:00:00:00:00:32", "10.1.0.32")});

    Lab::HostScope objScope(lab);
    CKestrel objWindow;
    objWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&objWindow));
    CDeviceInfoWnd* pPane = objWindow.findChild<CDeviceInfoWnd*>();
    CDeviceTreeWnd* pTree = objWindow.findChild<CDeviceTreeWnd*>();
    CRyObjInfoWnd* pTable = objWindow.findChild<CRyObjInfoWnd*>();
    ASSERT_NE(pPane, nullptr);
    SelectionLog objLog(pPane);
    // The first refresh, posted at start-up.
    const QString strCameraA = CameraText("192.168.1.21", kMacA);
    const QString strCameraB = CameraText("10.1.0.31", kMacB);
    ASSERT_TRUE(WaitUntil([&] { return ItemByText(pTree, strCameraB) != nullptr && pTable->isEnabled(); }, 10000));
    CDeviceManager* pManager = CDeviceManager::GetInstanse();
    QPushButton* pRefresh = ButtonByText(&objWindow, Shown("Refresh Devices", "刷新设备"));
    ASSERT_NE(pRefresh, nullptr);

    auto fnFailingRefresh = [&](ModalSeen& objSeen) {
        WorkerThreadsFailScope objFail;
        ModalAnswer objBox;
        objBox.Click(QString());
        QTest::mouseClick(pRefresh, Qt::LeftButton);
        objSeen = objBox.Seen();
    };

    ClickItem(pTree, ItemByText(pTree, strCameraB));
    ASSERT_EQ(pTable->rowCount(), 10);
    CDevice* pCameraB = nullptr;
    ASSERT_TRUE(pManager->GetDevObjByID(std::string("SimCam(") + CoreMac(kMacB) + ")", &pCameraB));
    const boost::weak_ptr<GenICam::Client::CDeviceInfo> objRecordB(pCameraB->m_pDeviceInfo);
    lab.DelHostAddress("h1", "10.1.0.1/24");

    ModalSeen objSeen;
    fnFailingRefresh(objSeen);
    EXPECT_TRUE(objSeen.bAnswered);
    EXPECT_EQ(objSeen.strTitle, QString("Error"));
    EXPECT_TRUE(objSeen.strText.startsWith("{-1001}")) << objSeen.strText.toStdString();
    EXPECT_TRUE(objRecordB.expired()) << "the failed refresh deleted the vanished interface's cameras";

    // Rebuilt from what the core holds: "System" and h0 with its camera, "System" current.
    ASSERT_EQ(pTree->topLevelItemCount(), 1);
    QTreeWidgetItem* pRoot = pTree->topLevelItem(0);
    EXPECT_EQ(ChildTexts(pRoot), QStringList{InterfaceText(lab, "h0", "192.168.1.100")});
    EXPECT_EQ(ItemByText(pTree, strCameraB), nullptr);
    EXPECT_EQ(pTree->currentItem(), pRoot);
    EXPECT_EQ(objLog.Last(), pManager->GetTLObject());
    EXPECT_EQ(pTable->rowCount(), 0);
    EXPECT_TRUE(pTable->isEnabled());
    EXPECT_TRUE(pRefresh->isEnabled());

    // A camera whose interface the failed refresh left alone stays selected.
    ClickItem(pTree, ItemByText(pTree, strCameraA));
    const CRyObjectBase* pCameraA = objLog.Last();
    fnFailingRefresh(objSeen);
    EXPECT_TRUE(objSeen.bAnswered);
    ASSERT_NE(pTree->currentItem(), nullptr);
    EXPECT_EQ(pTree->currentItem()->text(0), strCameraA);
    EXPECT_EQ(objLog.Last(), pCameraA);
    EXPECT_TRUE(IsPresentIn(pManager, pCameraA));
    EXPECT_EQ(pTable->rowCount(), 10);

    // Every object the user can reach now is one the core holds.
    for (QTreeWidgetItemIterator it(pTree); *it != nullptr; ++it) {
        ClickItem(pTree, *it);
        EXPECT_TRUE(IsPresentIn(pManager, objLog.Last())) << (*it)->text(0).toStdString();
    }

    // A refresh that succeeds again shows the same.
    QTest::mouseClick(pRefresh, Qt::LeftButton);
    EXPECT_EQ(ChildTexts(pTree->topLevelItem(0)), QStringList{InterfaceText(lab, "h0", "192.168.1.100")});
    EXPECT_TRUE(IsPresentIn(pManager, objLog.Last()));
}

// The selected camera's interface lost its address record since the camera was shown: the
// panel's Save asks the core about that interface and gets an exception, which must reach
// the user as the "Error" box, with nothing sent, instead of ending the program.
TEST(MainWindowSave, SaveOnACameraWhoseInterfaceLostItsAddressShowsError)
{
    Lab lab;
    const int nSeg = lab.AddSegment();
    lab.AddHostInterface(nSeg, "h1", "10.1.0.1/24", kHostMac1);
    const char* const kMac = "02:00:00:00:00:41";
    const int nGroup = lab.AddCameras(nSeg, {Cam(kMac, "10.1.0.41", {{"ipconfig_current", "5"}})});

    Lab::HostScope objScope(lab);
    CKestrel objWindow;
    objWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&objWindow));
    CDeviceTreeWnd* pTree = objWindow.findChild<CDeviceTreeWnd*>();
    const QString strCamera = CameraText("10.1.0.41", kMac);
    ASSERT_TRUE(WaitUntil([&] { return ItemByText(pTree, strCamera) != nullptr; }, 10000));
    QPushButton* pRefresh = ButtonByText(&objWindow, Shown("Refresh Devices", "刷新设备"));
    QPushButton* pSave = ButtonByText(&objWindow, Shown("Save", "保存"));
    ASSERT_NE(pRefresh, nullptr);
    ASSERT_NE(pSave, nullptr);

    ClickItem(pTree, ItemByText(pTree, strCamera));
    FailAddressQueryOf("h1");
    QTest::mouseClick(pRefresh, Qt::LeftButton);
    // The camera is still listed (red) and selected again; its fields can be typed in.
    ASSERT_NE(pTree->currentItem(), nullptr);
    ASSERT_EQ(pTree->currentItem()->text(0), strCamera);
    ASSERT_TRUE(pSave->isEnabled());

    CIPConfigWnd* pPanel = objWindow.findChild<CIPConfigWnd*>();
    ASSERT_NE(pPanel, nullptr);
    QList<CIpv4Editor*> lstFields = pPanel->findChildren<CIpv4Editor*>();
    ASSERT_EQ(lstFields.size(), 3);
    std::sort(lstFields.begin(), lstFields.end(), [pPanel](CIpv4Editor* a, CIpv4Editor* b) {
        return a->mapTo(pPanel, QPoint(0, 0)).y() < b->mapTo(pPanel, QPoint(0, 0)).y();
    });
    CIpv4Editor* pAddress = lstFields.front();
    pAddress->setFocus();
    QTest::keyClick(pAddress, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(pAddress, Qt::Key_Delete);
    QTest::keyClick(pAddress, Qt::Key_Home);
    QTest::keyClicks(pAddress, "10.1.0.50");
    ASSERT_TRUE(pSave->isEnabled());

    ModalAnswer objBox;
    objBox.Click(QString());
    QTest::mouseClick(pSave, Qt::LeftButton);
    FailAddressQueryOf("");

    EXPECT_TRUE(objBox.Seen().bAnswered);
    EXPECT_EQ(objBox.Seen().strTitle, QString("Error"));
    EXPECT_FALSE(objBox.Seen().strText.isEmpty());
    EXPECT_EQ(lab.GetCameraValue(nGroup, 0, "fipx_count"), "0");
    EXPECT_EQ(lab.GetCameraValue(nGroup, 0, "ip"), "10.1.0.41");
}
