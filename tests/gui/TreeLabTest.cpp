// The left pane against the real core and simulated cameras: the tree of "System",
// interfaces and cameras with its marks, the property table of what the user clicks, the
// selection across refreshes, the ARM64 variant's refresh animation, and a screenshot.
#include <gtest/gtest.h>

#include <boost/weak_ptr.hpp>

#include <QHeaderView>
#include <QLineEdit>
#include <QMovie>
#include <QTextCodec>
#include <QTimer>
#include <QTreeWidgetItemIterator>

#include "Kestrel.h"
#include "LeftPaneLab.h"

using namespace leftpane;

namespace {

const char* const kHostMac0 = "02:00:00:00:01:00";
const char* const kHostMac1 = "02:00:00:00:01:01";

// The row names of a camera, in their order, as the variant shows them.
QStringList CameraRowNames()
{
    // Order matters: the tests compare whole row lists against this one and look rows up by
    // position, so index 4 is the access row, 5 the MAC, 6 the IP configuration and 7 the IP
    // address. Reordering the entries moves those lookups. Each entry pairs an English text with a
    // Chinese one.
    return QStringList{Shown("Vender", "厂商"),
                       Shown("Model", "型号"),
                       Shown("Device User ID", "设备用户ID"),
                       Shown("Serial Number", "序列号"),
                       Shown("Access", "访问权限"),
                       Shown("MAC Address", "MAC地址"),
                       Shown("IP Configuration", "IP配置"),
                       Shown("IP Address", "IP地址"),
                       Shown("Subnet Mask", "子网掩码"),
                       Shown("Gateway", "默认网关")};
}

// Keeps only the row names, in table order, so a test can check a table's layout without its
// values; an empty input gives an empty list.
QStringList NamesOf(const Rows& vecRows)
{
    QStringList lstNames;
    for (const Row& objRow : vecRows) {
        lstNames << objRow.strName;
    }
    return lstNames;
}

// The codec for 8-bit texts replaced for one scope, as on a system whose locale cannot
// hold every character.
class LocaleCodecScope
{
public:
    // The codec is looked up by name and set for the whole process, so every 8-bit conversion
    // anywhere uses it until the scope ends.
    explicit LocaleCodecScope(const char* szCodec) { QTextCodec::setCodecForLocale(QTextCodec::codecForName(szCodec)); }
    // Passing null puts back Qt's default locale codec, not whatever codec was set before the
    // scope, so nested scopes do not restore the outer one.
    ~LocaleCodecScope() { QTextCodec::setCodecForLocale(nullptr); }
};

} // namespace

// Six interfaces, one per segment, and six cameras; the tree's shape, order, colours and icons are
// checked against each case's expected marks.
TEST(DeviceTree, ShowsSystemInterfacesAndCamerasWithTheirMarks)
{
    // Red and warning are separate flags, so each case checks both marks independently.
    struct InterfaceCase
    {
        const char* szName;
        const char* szCidr;
        const char* szIp;
        bool bRed;     // no usable address
        bool bWarning; // shares its address with another interface
    };
    const InterfaceCase kInterfaces[] = {
        {"h0", "192.168.1.100/24", "192.168.1.100", false, false},
        {"h1", "169.254.3.1/16", "169.254.3.1", true, false},
        {"h2", "169.255.0.1/16", "169.255.0.1", false, false},
        {"h3", "169.253.255.254/16", "169.253.255.254", false, false},
        {"h4", "10.9.0.1/24", "10.9.0.1", false, true},
        {"h5", "10.9.0.1/24", "10.9.0.1", false, true},
    };
    struct CameraCase
    {
        const char* szMac;
        const char* szIp;
        const char* szInterface;
        bool bRed;     // outside its interface's subnet
        bool bWarning; // shares its address with another camera
    };
    const CameraCase kCameras[] = {
        {"02:00:00:00:00:21", "192.168.1.21", "h0", false, false},
        {"02:00:00:00:00:22", "192.168.7.5", "h0", true, false},   // another subnet
        {"02:00:00:00:00:23", "192.168.1.23", "h0", true, false},  // another mask
        {"02:00:00:00:00:30", "192.168.1.30", "h0", false, true},
        {"02:00:00:00:00:31", "192.168.1.30", "h0", false, true},
        {"02:00:00:00:00:41", "169.254.3.9", "h1", false, false},  // link-local, as its interface
    };

    Lab lab;
    std::vector<int> vecSegments;
    // One segment per interface: cameras added to vecSegments[0] are seen only through h0, those
    // on vecSegments[1] only through h1.
    for (const InterfaceCase& c : kInterfaces) {
        vecSegments.push_back(lab.AddSegment());
        lab.AddHostInterface(vecSegments.back(), c.szName, c.szCidr);
    }
    // Only the third camera gets a mask override; the other two keep the mask that matches h0's
    // /24.
    lab.AddCameras(vecSegments[0], {Cam(kCameras[0].szMac, kCameras[0].szIp), Cam(kCameras[1].szMac, kCameras[1].szIp),
                                    Cam(kCameras[2].szMac, kCameras[2].szIp, {{"mask", "255.255.0.0"}})});
    // Two namespaces: one cannot hold the same address twice.
    lab.AddCameras(vecSegments[0], {Cam(kCameras[3].szMac, kCameras[3].szIp)});
    lab.AddCameras(vecSegments[0], {Cam(kCameras[4].szMac, kCameras[4].szIp)});
    lab.AddCameras(vecSegments[1], {Cam(kCameras[5].szMac, kCameras[5].szIp, {{"mask", "255.255.0.0"}})});

    // Declared before the core and the window so it outlives both, since locals are destroyed in
    // reverse order.
    Lab::HostScope objScope(lab);
    CoreSession objCore;
    PaneWindow objWin;
    // The log is attached before the first refresh, so the announcement of "System" made by that
    // refresh is counted.
    SelectionLog objLog(objWin.Pane());
    CDeviceTreeWnd* pTree = objWin.Tree();
    ASSERT_NE(pTree, nullptr);
    EXPECT_EQ(pTree->topLevelItemCount(), 0) << "empty until the first refresh";

    // Stops the test if the refresh fails, so the lookups below never run on an empty tree.
    ASSERT_TRUE(objWin.Refresh(objCore));

    ASSERT_EQ(pTree->topLevelItemCount(), 1);
    QTreeWidgetItem* pRoot = pTree->topLevelItem(0);
    EXPECT_EQ(pRoot->text(0), QString("System"));
    EXPECT_TRUE(IconIs(pRoot, kPcIcon));
    EXPECT_TRUE(HasDefaultColour(pRoot));
    EXPECT_TRUE(pTree->header()->isHidden());

    // Interfaces in the core's order, cameras in their interface's order.
    QStringList lstCoreInterfaces;
    // The expected order comes from the core itself, not from kInterfaces, so this holds in
    // whatever order the core enumerates interfaces.
    for (CInterface* pInterface : objCore.TL()->GetCurInterfaceList()) {
        lstCoreInterfaces << QString::fromStdString(pInterface->GetDisplayName());
    }
    EXPECT_EQ(ChildTexts(pRoot), lstCoreInterfaces);

    for (const InterfaceCase& c : kInterfaces) {
        SCOPED_TRACE(c.szName);
        // A null item means no tree text equals the built text; the message lists the root's
        // children so the mismatch can be seen.
        QTreeWidgetItem* pItem = ItemByText(pTree, InterfaceText(lab, c.szName, c.szIp));
        ASSERT_NE(pItem, nullptr) << ChildTexts(pRoot).join(" | ").toStdString();
        EXPECT_EQ(pItem->parent(), pRoot);
        EXPECT_EQ(IsRed(pItem), c.bRed);
        // Red and default colour must be exact opposites: a red item may not also report the
        // default colour.
        EXPECT_EQ(HasDefaultColour(pItem), !c.bRed);
        // The warning icon takes the place of the NIC icon; no item is expected to carry both.
        EXPECT_TRUE(IconIs(pItem, c.bWarning ? kWarningIcon : kNicIcon));
        EXPECT_TRUE(pItem->isExpanded());
    }

    QTreeWidgetItem* pH0 = ItemByText(pTree, InterfaceText(lab, "h0", "192.168.1.100"));
    ASSERT_NE(pH0, nullptr);
    QStringList lstCoreCameras;
    for (CDevice* pDevice : objCore.Interface("h0")->GetDeviceList()) {
        lstCoreCameras << QString::fromStdString(pDevice->GetDisPlayName());
    }
    EXPECT_EQ(ChildTexts(pH0), lstCoreCameras);
    // Five cameras sit under h0, kCameras[0] to [4]; the sixth belongs to h1.
    EXPECT_EQ(ChildTexts(pH0).size(), 5);

    for (const CameraCase& c : kCameras) {
        SCOPED_TRACE(c.szMac);
        QTreeWidgetItem* pItem = ItemByText(pTree, CameraText(c.szIp, c.szMac));
        ASSERT_NE(pItem, nullptr);
        ASSERT_NE(pItem->parent(), nullptr);
        // Only h0 and h1 have cameras here, so the parent's address is chosen by name; a camera
        // case on another interface would need its own branch.
        const std::string strIfIp = c.szInterface == std::string("h0") ? "192.168.1.100" : "169.254.3.1";
        EXPECT_EQ(pItem->parent()->text(0), InterfaceText(lab, c.szInterface, strIfIp));
        EXPECT_EQ(IsRed(pItem), c.bRed);
        EXPECT_EQ(HasDefaultColour(pItem), !c.bRed);
        EXPECT_TRUE(IconIs(pItem, c.bWarning ? kWarningIcon : kDeviceIcon));
    }

    // Every item, from "System" down to the cameras, must have height 20 and the default width of
    // -1.
    for (QTreeWidgetItemIterator it(pTree); *it != nullptr; ++it) {
        EXPECT_EQ((*it)->sizeHint(0), QSize(-1, 20)) << (*it)->text(0).toStdString();
    }

    // The first rebuild remembers nothing: "System" is current and announced.
    EXPECT_EQ(pTree->currentItem(), pRoot);
    // At least one announcement came from the first refresh, and the last one is the core's TL
    // object, which is what "System" stands for.
    ASSERT_GE(objLog.Count(), 1u);
    EXPECT_EQ(objLog.Last(), objCore.TL());
    // "System" shows an empty table.
    EXPECT_EQ(objWin.Table()->rowCount(), 0);
}

TEST(PropertyTable, ShowsTheRowsOfTheClickedInterfaceOrCamera)
{
    Lab lab;
    const int nSeg0 = lab.AddSegment();
    const int nSeg1 = lab.AddSegment();
    lab.AddHostInterface(nSeg0, "h0", "192.168.1.100/24", kHostMac0);
    lab.AddHostInterface(nSeg1, "h1", "10.1.0.1/16", kHostMac1);
    // Only h0 gets a default route; h1 is left without one so its gateway row can be checked
    // further down.
    lab.SetHostDefaultRoute("h0", "192.168.1.1");

    struct CameraCase
    {
        const char* szMac;
        const char* szIp;
        CameraSettings mapSettings;
        QString strAccess;
        QString strIPConfiguration;
    };
    // The access row expects "Unknown" and the IP configuration row expects "UnKnown"; the two
    // English spellings differ, while their Chinese text is the same.
    const QString strUnknown = Shown("Unknown", "未知");
    const QString strUnKnown = Shown("UnKnown", "未知");
    const QString strStatic = Shown("Static IP", "静态IP");
    // Access traced per case: ccp 0, 2 and 1 give read/write, read only and no access; status
    // 0x8006 gives no access; status 0xC000 and ccp 7 give unknown. IP configuration: 5 gives
    // static, 6 DHCP, 4 LLA, 7 static, and 3, 0 and 0x80000002 unknown. 0xFFFFFFFD keeps 5 in its
    // low three bits, so it shows static like the first camera.
    const std::vector<CameraCase> vecCases = {
        {"02:00:00:00:00:51", "192.168.1.51",
         {{"ccp", "0"}, {"ipconfig_current", "5"}, {"manufacturer", "Acme Vision"}, {"model", "AV-100"},
          {"user_name", "line-3"}, {"serial", "S0051"}, {"gateway", "192.168.1.1"}},
         Shown("Read/Write", "读写"), strStatic},
        {"02:00:00:00:00:52", "192.168.1.52", {{"ccp", "2"}, {"ipconfig_current", "6"}}, Shown("Read Only", "只读"),
         "DHCP"},
        {"02:00:00:00:00:53", "192.168.1.53", {{"ccp", "1"}, {"ipconfig_current", "4"}},
         Shown("No Access", "不可访问"), "LLA"},
        {"02:00:00:00:00:54", "192.168.1.54", {{"readreg_status", "0x8006"}, {"ipconfig_current", "7"}},
         Shown("No Access", "不可访问"), strStatic},
        // The device's own status: access 1000.
        {"02:00:00:00:00:55", "192.168.1.55", {{"readreg_status", "0xC000"}, {"ipconfig_current", "3"}}, strUnknown,
         strUnKnown},
        // A register value with no meaning: access 0.
        {"02:00:00:00:00:56", "192.168.1.56", {{"ccp", "7"}, {"ipconfig_current", "0x80000002"}}, strUnknown,
         strUnKnown},
        // Outside the interface's subnet: not probed, access 0.
        {"02:00:00:00:00:57", "192.168.9.57", {{"ccp", "0"}, {"ipconfig_current", "1"}}, strUnknown, strUnKnown},
        {"02:00:00:00:00:58", "192.168.1.58", {{"ccp", "0"}, {"ipconfig_current", "0"}}, Shown("Read/Write", "读写"),
         strUnKnown},
        {"02:00:00:00:00:59", "192.168.1.59", {{"ccp", "0"}, {"ipconfig_current", "0xFFFFFFFD"}},
         Shown("Read/Write", "读写"), strStatic},
    };
    std::vector<CameraSettings> vecCameras;
    for (const CameraCase& c : vecCases) {
        // Cases without a "model" setting show "SimCam" in their tree text, which the lookup loop
        // below relies on.
        vecCameras.push_back(Cam(c.szMac, c.szIp, c.mapSettings));
    }
    // All nine cameras go on h0's segment, so every one of them appears under h0.
    lab.AddCameras(nSeg0, vecCameras);

    Lab::HostScope objScope(lab);
    CoreSession objCore;
    PaneWindow objWin;
    CDeviceTreeWnd* pTree = objWin.Tree();
    CRyObjInfoWnd* pTable = objWin.Table();
    ASSERT_NE(pTable, nullptr);
    ASSERT_TRUE(objWin.Refresh(objCore));

    // One camera with every row.
    ClickItem(pTree, ItemByText(pTree, CameraText("192.168.1.51", "02:00:00:00:00:51", "AV-100")));
    const Rows vecFull = {{CameraRowNames()[0], "Acme Vision"},
                          {CameraRowNames()[1], "AV-100"},
                          {CameraRowNames()[2], "line-3"},
                          {CameraRowNames()[3], "S0051"},
                          {CameraRowNames()[4], Shown("Read/Write", "读写")},
                          {CameraRowNames()[5], "02-00-00-00-00-51"},
                          {CameraRowNames()[6], strStatic},
                          {CameraRowNames()[7], "192.168.1.51"},
                          {CameraRowNames()[8], "255.255.255.0"},
                          {CameraRowNames()[9], "192.168.1.1"}};
    EXPECT_EQ(TableRows(pTable), vecFull);
    // The table keeps two columns, no headers, a stretched last column, no Tab movement between
    // cells, and rows of 20 pixels.
    EXPECT_EQ(pTable->columnCount(), 2);
    EXPECT_TRUE(pTable->horizontalHeader()->isHidden());
    EXPECT_TRUE(pTable->verticalHeader()->isHidden());
    EXPECT_TRUE(pTable->horizontalHeader()->stretchLastSection());
    EXPECT_FALSE(pTable->tabKeyNavigation());
    for (int nRow = 0; nRow < pTable->rowCount(); ++nRow) {
        EXPECT_EQ(pTable->rowHeight(nRow), 20) << nRow;
    }

    // Access by status, IP configuration by the low three bits of the current mode.
    for (const CameraCase& c : vecCases) {
        SCOPED_TRACE(c.szMac);
        const auto itModel = c.mapSettings.find("model");
        // The tree text is found by the model shown in it: "SimCam" unless the case overrides
        // "model".
        ClickItem(pTree, ItemByText(pTree, CameraText(c.szIp, c.szMac,
                                                      itModel == c.mapSettings.end() ? "SimCam" : itModel->second)));
        const Rows vecRows = TableRows(pTable);
        // Every camera has all ten rows, even when most of its values are unknown.
        EXPECT_EQ(NamesOf(vecRows), CameraRowNames());
        EXPECT_EQ(RowValue(pTable, CameraRowNames()[4]), c.strAccess);
        EXPECT_EQ(RowValue(pTable, CameraRowNames()[6]), c.strIPConfiguration);
        // CoreMac turns the lab's address into the core's form, the one the table shows.
        EXPECT_EQ(RowValue(pTable, CameraRowNames()[5]), QString::fromStdString(CoreMac(c.szMac)));
        EXPECT_EQ(RowValue(pTable, CameraRowNames()[7]), QString(c.szIp));
    }

    // From a camera to an interface: four rows and nothing left of the camera's ten.
    ClickItem(pTree, ItemByText(pTree, InterfaceText(lab, "h0", "192.168.1.100")));
    // An interface has four rows: its display name, the address and mask from its CIDR, and the
    // gateway from the host's default route.
    const Rows vecH0 = {{Shown("Display Name", "显示名称"), InterfaceText(lab, "h0", "192.168.1.100")},
                        {Shown("IP Address", "IP地址"), "192.168.1.100"},
                        {Shown("Subnet Mask", "子网掩码"), "255.255.255.0"},
                        {Shown("GateWay", "默认网关"), "192.168.1.1"}};
    EXPECT_EQ(TableRows(pTable), vecH0);
    EXPECT_EQ(pTable->columnCount(), 2);
    // 8 cell items, four rows times two columns, prove that no item is left over from the camera's
    // ten rows.
    EXPECT_EQ(CellItemCount(pTable), 8);
    EXPECT_EQ(pTable->model()->rowCount(), 4);

    // An interface without a default gateway.
    ClickItem(pTree, ItemByText(pTree, InterfaceText(lab, "h1", "10.1.0.1")));
    EXPECT_EQ(RowValue(pTable, Shown("GateWay", "默认网关")), QString("0.0.0.0"));
    EXPECT_EQ(RowValue(pTable, Shown("Subnet Mask", "子网掩码")), QString("255.255.0.0"));
    EXPECT_EQ(pTable->rowCount(), 4);

    // "System": no rows.
    ClickItem(pTree, pTree->topLevelItem(0));
    // "System" clears the rows but keeps the two columns and the hidden header.
    EXPECT_EQ(pTable->rowCount(), 0);
    EXPECT_EQ(pTable->columnCount(), 2);
    EXPECT_EQ(CellItemCount(pTable), 0);
    EXPECT_TRUE(pTable->horizontalHeader()->isHidden());
}

TEST(PropertyTable, CellsCanBeSelectedButNotEdited)
{
    Lab lab;
    const int nSeg = lab.AddSegment();
    lab.AddHostInterface(nSeg, "h0", "192.168.1.100/24", kHostMac0);
    // Cell (2,1), used below, is the value of the "Device User ID" row, here "cam-a".
    lab.AddCameras(nSeg, {Cam("02:00:00:00:00:61", "192.168.1.61", {{"user_name", "cam-a"}})});

    Lab::HostScope objScope(lab);
    CoreSession objCore;
    PaneWindow objWin;
    CDeviceTreeWnd* pTree = objWin.Tree();
    CRyObjInfoWnd* pTable = objWin.Table();
    ASSERT_TRUE(objWin.Refresh(objCore));
    ClickItem(pTree, ItemByText(pTree, CameraText("192.168.1.61", "02:00:00:00:00:61")));
    // Ten rows must exist before the loop dereferences item(nRow, nCol) directly.
    ASSERT_EQ(pTable->rowCount(), 10);
    const Rows vecBefore = TableRows(pTable);

    for (int nRow = 0; nRow < pTable->rowCount(); ++nRow) {
        for (int nCol = 0; nCol < 2; ++nCol) {
            const Qt::ItemFlags nFlags = pTable->item(nRow, nCol)->flags();
            EXPECT_FALSE(nFlags.testFlag(Qt::ItemIsEditable)) << nRow << "," << nCol;
            EXPECT_TRUE(nFlags.testFlag(Qt::ItemIsSelectable)) << nRow << "," << nCol;
        }
    }

    // The user's way into an editor: a double click, F2, or typing over the cell.
    QTableWidgetItem* pCell = pTable->item(2, 1);
    // visualItemRect gives viewport coordinates, which is why the clicks below go to the viewport
    // and not to the table.
    const QPoint objPoint = pTable->visualItemRect(pCell).center();
    QTest::mouseClick(pTable->viewport(), Qt::LeftButton, Qt::NoModifier, objPoint);
    EXPECT_EQ(pTable->currentItem(), pCell);
    EXPECT_TRUE(pCell->isSelected());
    // An open editor is a line edit inside the view.
    auto fnEditorOpen = [pTable] {
        for (QLineEdit* pEdit : pTable->findChildren<QLineEdit*>()) {
            if (pEdit->isVisible()) {
                return true;
            }
        }
        return false;
    };
    QTest::mouseDClick(pTable->viewport(), Qt::LeftButton, Qt::NoModifier, objPoint);
    EXPECT_FALSE(fnEditorOpen()) << "double click";
    QTest::keyClick(pTable, Qt::Key_F2);
    EXPECT_FALSE(fnEditorOpen()) << "F2";
    // Plain typing would open an editor if typing were among the table's edit triggers.
    QTest::keyClicks(pTable, "xyz");
    EXPECT_FALSE(fnEditorOpen()) << "typing";
    // Return would commit an editor had one opened; the rows must still equal those read before
    // any of the attempts.
    QTest::keyClick(pTable, Qt::Key_Return);
    EXPECT_EQ(TableRows(pTable), vecBefore);
}

// The catalogue's values are turned into 8-bit text by the locale's codec, as the camera's
// own texts are; a codec without Chinese loses their characters, the row names stay whole.
TEST(PropertyTable, TranslatedValuesGoThroughTheLocaleCodec)
{
    // Without the catalogue the Chinese texts checked below would never appear.
    if (kArm64) {
        GTEST_SKIP() << "the ARM64 variant installs no catalogue";
    }
    Lab lab;
    const int nSeg = lab.AddSegment();
    lab.AddHostInterface(nSeg, "h0", "192.168.1.100/24", kHostMac0);
    // Camera 71 has ccp 2 and mode 3, so read only and unknown, both Chinese texts; camera 72 has
    // only ccp 2.
    lab.AddCameras(nSeg, {Cam("02:00:00:00:00:71", "192.168.1.71", {{"ccp", "2"}, {"ipconfig_current", "3"}}),
                          Cam("02:00:00:00:00:72", "192.168.1.72", {{"ccp", "2"}})});

    Lab::HostScope objScope(lab);
    CoreSession objCore;
    PaneWindow objWin;
    CDeviceTreeWnd* pTree = objWin.Tree();
    CRyObjInfoWnd* pTable = objWin.Table();
    ASSERT_TRUE(objWin.Refresh(objCore));

    // A precondition: if the tests' locale codec cannot encode these characters, the values below
    // cannot match.
    ASSERT_TRUE(QTextCodec::codecForLocale()->canEncode(QString::fromUtf8("只读未知")))
        << "the tests run in a locale that holds Chinese";
    ClickItem(pTree, ItemByText(pTree, CameraText("192.168.1.71", "02:00:00:00:00:71")));
    // Rows are looked up by their Chinese names, so this test depends on the Chinese display.
    EXPECT_EQ(RowValue(pTable, QString::fromUtf8("访问权限")), QString::fromUtf8("只读"));
    EXPECT_EQ(RowValue(pTable, QString::fromUtf8("IP配置")), QString::fromUtf8("未知"));

    {
        // The scope ends at the closing brace, so the default codec is back before the test
        // returns and later tests are unaffected.
        LocaleCodecScope objLatin1("ISO-8859-1");
        ClickItem(pTree, ItemByText(pTree, CameraText("192.168.1.72", "02:00:00:00:00:72")));
        // Row names still match in full: unlike the values, they do not pass through the codec.
        EXPECT_EQ(NamesOf(TableRows(pTable)), CameraRowNames());
        // Latin-1 holds neither character of the read-only text, so each one becomes a question
        // mark.
        EXPECT_EQ(RowValue(pTable, QString::fromUtf8("访问权限")), QString("??"));
        // "SimCam" is plain ASCII and survives the Latin-1 codec.
        EXPECT_EQ(RowValue(pTable, QString::fromUtf8("型号")), QString("SimCam"));
    }
}

TEST(DeviceTree, SelectionFollowsTheObjectAcrossRefreshes)
{
    Lab lab;
    const int nSeg0 = lab.AddSegment();
    const int nSeg1 = lab.AddSegment();
    lab.AddHostInterface(nSeg0, "h0", "192.168.1.100/24", kHostMac0);
    lab.AddHostInterface(nSeg1, "h1", "10.1.0.1/16", kHostMac1);
    const char* const kMacA = "02:00:00:00:00:81";
    const char* const kMacB = "02:00:00:00:00:82";
    const char* const kMacC = "02:00:00:00:00:83";
    // AddCameras returns a group id; SetCamera addresses cameras by that id and their index in the
    // group, 0 for A and 1 for B.
    const int nGroup0 = lab.AddCameras(nSeg0, {Cam(kMacA, "192.168.1.81", {{"user_name", "a"}}),
                                              Cam(kMacB, "192.168.1.82", {{"user_name", "b"}})});
    lab.AddCameras(nSeg1, {Cam(kMacC, "10.1.0.83", {{"mask", "255.255.0.0"}})});

    Lab::HostScope objScope(lab);
    CoreSession objCore;
    PaneWindow objWin;
    SelectionLog objLog(objWin.Pane());
    CDeviceTreeWnd* pTree = objWin.Tree();
    CRyObjInfoWnd* pTable = objWin.Table();
    ASSERT_TRUE(objWin.Refresh(objCore));
    const QString strTextA = CameraText("192.168.1.81", kMacA);
    const QString strTextC = CameraText("10.1.0.83", kMacC);
    const QString strUserRow = Shown("Device User ID", "设备用户ID");

    // Nothing changed: the same camera object is current and announced again.
    ClickItem(pTree, ItemByText(pTree, strTextA));
    // The object's pointer is kept so that identity, not just the text, can be compared after each
    // refresh.
    CDevice* pCameraA = objCore.Camera(CoreMac(kMacA));
    ASSERT_NE(pCameraA, nullptr);
    EXPECT_EQ(objLog.Last(), pCameraA);
    const size_t nBeforeSameClick = objLog.Count();
    // A second click on the item that is already current must not add an announcement.
    ClickItem(pTree, ItemByText(pTree, strTextA));
    EXPECT_EQ(objLog.Count(), nBeforeSameClick) << "a click on the current item announces nothing";
    ASSERT_TRUE(objWin.Refresh(objCore));
    // Nothing changed, so the core still holds the very same object for camera A.
    EXPECT_EQ(objCore.Camera(CoreMac(kMacA)), pCameraA);
    ASSERT_NE(pTree->currentItem(), nullptr);
    EXPECT_EQ(pTree->currentItem()->text(0), strTextA);
    EXPECT_EQ(objLog.Last(), pCameraA);
    EXPECT_EQ(RowValue(pTable, strUserRow), QString("a"));

    // Another interface changed: the camera on this one stays selected.
    ClickItem(pTree, ItemByText(pTree, strTextC));
    CDevice* pCameraC = objCore.Camera(CoreMac(kMacC));
    ASSERT_NE(pCameraC, nullptr);
    // B, on h0, changes while C, on h1, is selected; h1's cameras are left as they were.
    lab.SetCamera(nGroup0, 1, "user_name", "b2");
    ASSERT_TRUE(objWin.Refresh(objCore));
    EXPECT_EQ(objCore.Camera(CoreMac(kMacC)), pCameraC);
    ASSERT_NE(pTree->currentItem(), nullptr);
    EXPECT_EQ(pTree->currentItem()->text(0), strTextC);
    EXPECT_EQ(objLog.Last(), pCameraC);

    // Its own interface rebuilt: the new object of the same camera is selected again.
    ClickItem(pTree, ItemByText(pTree, strTextA));
    pCameraA = objCore.Camera(CoreMac(kMacA));
    // A weak pointer to A's record: once it has expired, the core has dropped that record, so
    // reselecting A must rest on matching the camera and not the old object.
    const boost::weak_ptr<GenICam::Client::CDeviceInfo> objOldRecord(pCameraA->m_pDeviceInfo);
    // Changing B rebuilds every camera on h0, A included, although A itself is unchanged.
    lab.SetCamera(nGroup0, 1, "user_name", "b3");
    ASSERT_TRUE(objWin.Refresh(objCore));
    EXPECT_TRUE(objOldRecord.expired()) << "the refresh rebuilt the interface's cameras";
    ASSERT_NE(objCore.Camera(CoreMac(kMacA)), nullptr);
    ASSERT_NE(pTree->currentItem(), nullptr);
    EXPECT_EQ(pTree->currentItem()->text(0), strTextA);
    EXPECT_EQ(objLog.Last(), objCore.Camera(CoreMac(kMacA)));
    // The table now shows the rebuilt A, whose user ID is still "a".
    EXPECT_EQ(RowValue(pTable, strUserRow), QString("a"));

    // A selected interface keeps its object through refreshes.
    const QString strTextH0 = InterfaceText(lab, "h0", "192.168.1.100");
    ClickItem(pTree, ItemByText(pTree, strTextH0));
    lab.SetCamera(nGroup0, 1, "user_name", "b4");
    ASSERT_TRUE(objWin.Refresh(objCore));
    ASSERT_NE(pTree->currentItem(), nullptr);
    EXPECT_EQ(pTree->currentItem()->text(0), strTextH0);
    EXPECT_EQ(objLog.Last(), objCore.Interface("h0"));
    // The selected interface still shows its four rows after the refresh.
    EXPECT_EQ(pTable->rowCount(), 4);

    // "System" selected: announced again after the rebuild.
    ClickItem(pTree, pTree->topLevelItem(0));
    EXPECT_EQ(objLog.Last(), objCore.TL());
    const size_t nBeforeSystemRefresh = objLog.Count();
    ASSERT_TRUE(objWin.Refresh(objCore));
    EXPECT_EQ(pTree->currentItem(), pTree->topLevelItem(0));
    // The count grows: the refresh announces "System" again even though the selection did not
    // move.
    EXPECT_GT(objLog.Count(), nBeforeSystemRefresh);
    EXPECT_EQ(objLog.Last(), objCore.TL());

    // The camera gone: "System".
    ClickItem(pTree, ItemByText(pTree, strTextA));
    // After this setting, camera A is missing from the tree on the next refresh, as the next
    // lookup checks.
    lab.SetCamera(nGroup0, 0, "silent", "1");
    ASSERT_TRUE(objWin.Refresh(objCore));
    EXPECT_EQ(ItemByText(pTree, strTextA), nullptr);
    EXPECT_EQ(pTree->currentItem(), pTree->topLevelItem(0));
    EXPECT_EQ(objLog.Last(), objCore.TL());
    EXPECT_EQ(pTable->rowCount(), 0);

    // The interface gone: "System".
    ClickItem(pTree, ItemByText(pTree, InterfaceText(lab, "h1", "10.1.0.1")));
    EXPECT_EQ(objLog.Last(), objCore.Interface("h1"));
    // Removing h1's only address takes h1 out of the core and its camera C out of the tree.
    lab.DelHostAddress("h1", "10.1.0.1/16");
    ASSERT_TRUE(objWin.Refresh(objCore));
    EXPECT_EQ(objCore.Interface("h1"), nullptr);
    EXPECT_EQ(ItemByText(pTree, strTextC), nullptr);
    EXPECT_EQ(pTree->currentItem(), pTree->topLevelItem(0));
    EXPECT_EQ(objLog.Last(), objCore.TL());

    // Whatever was announced last is an object the core holds.
    for (QTreeWidgetItemIterator it(pTree); *it != nullptr; ++it) {
        ClickItem(pTree, *it);
        EXPECT_TRUE(objCore.IsPresent(objLog.Last())) << (*it)->text(0).toStdString();
    }
}

// While the main window refreshes, "System" is collapsed, the table is off and the tree
// stays usable; the ARM64 variant also turns the "System" icon into the progress wheel
// and puts pc.png back after.
TEST(MainWindowRefresh, SystemItemAnimatesInTheArm64VariantOnly)
{
    Lab lab;
    const int nSeg = lab.AddSegment();
    lab.AddHostInterface(nSeg, "h0", "192.168.1.100/24", kHostMac0);
    lab.AddCameras(nSeg, {Cam("02:00:00:00:00:91", "192.168.1.91")});

    Lab::HostScope objScope(lab);
    // The full main window posts its own first refresh at start-up instead of being refreshed
    // through a CoreSession.
    CKestrel objWindow;
    objWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&objWindow));
    CDeviceTreeWnd* pTree = objWindow.findChild<CDeviceTreeWnd*>();
    CRyObjInfoWnd* pTable = objWindow.findChild<CRyObjInfoWnd*>();
    ASSERT_NE(pTree, nullptr);
    ASSERT_NE(pTable, nullptr);
    // The first refresh, posted at start-up.
    ASSERT_TRUE(WaitUntil(
        [&] { return pTree->topLevelItemCount() == 1 && pTree->topLevelItem(0)->childCount() == 1; }, 10000));
    // The table being enabled again marks the end of the start-up refresh, so the click below
    // starts from a settled window.
    ASSERT_TRUE(WaitUntil([&] { return pTable->isEnabled(); }));

    // The movie exists as a child of the tree only in the ARM64 variant.
    QMovie* pMovie = pTree->findChild<QMovie*>();
    EXPECT_EQ(pMovie != nullptr, kArm64);
    int nFrames = 0;
    if (pMovie != nullptr) {
        // With the tree as context, the connection is dropped along with the tree.
        QObject::connect(pMovie, &QMovie::frameChanged, pTree, [&nFrames](int) { ++nFrames; });
        EXPECT_EQ(pMovie->state(), QMovie::NotRunning);
    }

    struct Sample
    {
        bool bPcIcon;
        bool bExpanded;
        bool bTableEnabled;
        bool bTreeEnabled;
    };
    std::vector<Sample> vecSamples;
    // Every 15 ms while the click blocks. The timer can fire only while the refresh processes
    // events, so every sample falls inside the refresh.
    QTimer objSampler;
    objSampler.setInterval(15);
    QObject::connect(&objSampler, &QTimer::timeout, [&] {
        QTreeWidgetItem* pSystem = pTree->topLevelItem(0);
        if (pSystem != nullptr) {
            vecSamples.push_back(
                Sample{IconIs(pSystem, kPcIcon), pSystem->isExpanded(), pTable->isEnabled(), pTree->isEnabled()});
            // One screenshot, at the tenth sample, in the middle of the refresh.
            if (vecSamples.size() == 10) {
                SaveScreenshot(&objWindow, "main_window_refreshing");
            }
        }
    });
    objSampler.start();

    QPushButton* pRefresh = ButtonByText(&objWindow, Shown("Refresh Devices", "刷新设备"));
    ASSERT_NE(pRefresh, nullptr);
    // The whole refresh runs inside the click; the sampler runs during its wait.
    QTest::mouseClick(pRefresh, Qt::LeftButton);
    objSampler.stop();

    // Ten samples at 15 ms need at least 150 ms of refresh.
    ASSERT_GE(vecSamples.size(), 10u) << "the refresh lasts at least its 500 ms discovery";
    int nAnimated = 0;
    for (const Sample& s : vecSamples) {
        // Counts the samples in which "System" did not show pc.png.
        nAnimated += s.bPcIcon ? 0 : 1;
        EXPECT_FALSE(s.bExpanded);
        EXPECT_FALSE(s.bTableEnabled);
        EXPECT_TRUE(s.bTreeEnabled);
    }
    if (kArm64) {
        EXPECT_GT(nAnimated, 0) << "the wheel showed during the refresh";
        // More than one frame means the wheel moved during the refresh, not just that it was set
        // once.
        EXPECT_GT(nFrames, 1);
    } else {
        EXPECT_EQ(nAnimated, 0);
    }

    // After it: pc.png again, expanded, table on, and the wheel stands still.
    QTreeWidgetItem* pSystem = pTree->topLevelItem(0);
    ASSERT_NE(pSystem, nullptr);
    EXPECT_TRUE(IconIs(pSystem, kPcIcon));
    EXPECT_TRUE(pSystem->isExpanded());
    EXPECT_TRUE(pTable->isEnabled());
    if (pMovie != nullptr) {
        EXPECT_EQ(pMovie->state(), QMovie::NotRunning);
        const int nFramesAfter = nFrames;
        // After 300 ms the frame count must be unchanged, proving the movie really stopped and did
        // not just report NotRunning.
        QTest::qWait(300);
        EXPECT_EQ(nFrames, nFramesAfter);
        EXPECT_TRUE(IconIs(pTree->topLevelItem(0), kPcIcon));
    }
}

TEST(LeftPane, ScreenshotShowsMarksAndRowsReadably)
{
    Lab lab;
    const int nSeg0 = lab.AddSegment();
    const int nSeg1 = lab.AddSegment();
    lab.AddHostInterface(nSeg0, "eth0", "192.168.1.100/24", kHostMac0);
    lab.AddHostInterface(nSeg1, "eth1", "169.254.20.1/16", kHostMac1);
    const char* const kMacWrong = "02:00:00:00:00:a2";
    lab.AddCameras(nSeg0, {Cam("02:00:00:00:00:a1", "192.168.1.11",
                               {{"manufacturer", "Acme Vision"}, {"model", "AV-100"}, {"ccp", "2"},
                                {"ipconfig_current", "5"}, {"user_name", "line-3"}}),
                           Cam(kMacWrong, "10.0.0.12")});
    lab.AddCameras(nSeg0, {Cam("02:00:00:00:00:a3", "192.168.1.20")});
    lab.AddCameras(nSeg0, {Cam("02:00:00:00:00:a4", "192.168.1.20")});

    Lab::HostScope objScope(lab);
    CoreSession objCore;
    PaneWindow objWin;
    CDeviceTreeWnd* pTree = objWin.Tree();
    ASSERT_TRUE(objWin.Refresh(objCore));
    QTreeWidgetItem* pSelected = ItemByText(pTree, CameraText("192.168.1.11", "02:00:00:00:00:a1", "AV-100"));
    ClickItem(pTree, pSelected);
    ASSERT_EQ(objWin.Table()->rowCount(), 10);

    // An empty path means the screenshot was not saved.
    const QString strPath = SaveScreenshot(objWin.Window(), "left_pane");
    ASSERT_FALSE(strPath.isEmpty());

    // The red text is red on screen: the wrong-subnet camera's text has red pixels right
    // of its icon, an ordinary camera's none.
    const QImage objShot = objWin.Window()->grab().toImage();
    auto fnRedPixels = [&](QTreeWidgetItem* pItem) {
        const QRect objItem = pTree->visualItemRect(pItem);
        // Maps the item's corner from the viewport into the window, the space of the grabbed
        // image.
        const QPoint objOrigin = pTree->viewport()->mapTo(objWin.Window(), objItem.topLeft());
        // Starts to the right of the icon and a fixed offset, so icon pixels, such as those of the
        // warning icon, are left out of the count.
        const int nTextLeft = objOrigin.x() + pTree->iconSize().width() + 24;
        int nRed = 0;
        for (int y = objOrigin.y(); y < objOrigin.y() + objItem.height(); ++y) {
            // Also bounded by the image width, so pixelColor is never read past the image's right
            // edge.
            for (int x = nTextLeft; x < objOrigin.x() + objItem.width() && x < objShot.width(); ++x) {
                const QColor c = objShot.pixelColor(x, y);
                // A pixel counts only when it is strongly red: red above 180, with green and blue
                // both below 90.
                nRed += c.red() > 180 && c.green() < 90 && c.blue() < 90 ? 1 : 0;
            }
        }
        return nRed;
    };
    // More than 20 such pixels are needed, enough to be the text's colour rather than a stray
    // pixel.
    EXPECT_GT(fnRedPixels(ItemByText(pTree, CameraText("10.0.0.12", kMacWrong))), 20);
    // This camera carries the warning icon, but its text area must hold no red pixels at all.
    EXPECT_EQ(fnRedPixels(ItemByText(pTree, CameraText("192.168.1.20", "02:00:00:00:00:a3"))), 0);
}
