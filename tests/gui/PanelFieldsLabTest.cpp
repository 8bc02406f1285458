// The IP configuration panel in Kestrel's main window, against simulated cameras: what
// each selection in the tree turns on, and the checks of every field as the user types.
#include "PanelLabUtil.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>

using namespace paneltest;

namespace {

const char kIf[] = "kh0";
const char kHostIp[] = "192.168.1.100";

// Cameras of the lab: current configuration bits and capability byte differ.
const char kStatic[] = "02:00:00:00:03:01";  // 5, reset and reconnect
const char kDhcp[] = "02:00:00:00:03:02";    // 6, reset only
const char kLla[] = "02:00:00:00:03:03";     // 4, reconnect only
const char kOther[] = "02:00:00:00:03:04";   // 1 (no visible button), neither
const char kStatic7[] = "02:00:00:00:03:05"; // 7, neither
const char kNoGateway[] = "02:00:00:00:03:06"; // 5, neither, gateway 0.0.0.0

CameraSettings Camera(const std::string& mac, const std::string& ip, const std::string& current,
                      const std::string& features, const std::string& gateway = "192.168.1.1")
{
    return CameraSettings{{"mac", mac},
                          {"ip", ip},
                          {"mask", "255.255.255.0"},
                          {"gateway", gateway},
                          {"ipconfig_current", current},
                          {"mfr_info", features},
                          {"user_name", "line-" + mac.substr(mac.size() - 1)}};
}

class PanelFields : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const int nSegment = m_objKestrel.lab.AddSegment();
        m_objKestrel.lab.AddHostInterface(nSegment, kIf, std::string(kHostIp) + "/24");
        m_objKestrel.lab.AddCameras(nSegment, {Camera(kStatic, "192.168.1.20", "5", "hex:03"),
                                               Camera(kDhcp, "192.168.1.21", "6", "hex:02"),
                                               Camera(kLla, "192.168.1.22", "4", "hex:01"),
                                               Camera(kOther, "192.168.1.23", "1", ""),
                                               Camera(kStatic7, "192.168.1.24", "7", "hex:00"),
                                               Camera(kNoGateway, "192.168.1.25", "5", "", "0.0.0.0")});
        m_objKestrel.Start(6);
    }

    // What the camera controls allow, as one text: radio buttons and user ID field (R),
    // address fields (F), Save (S), Reset Device (X), Reconnect Device (C); '-' when off.
    QString CameraControls() const
    {
        const KestrelLab& k = m_objKestrel;
        const bool bRadios = k.Radio("Static IP")->isEnabled();
        EXPECT_EQ(k.Radio("DHCP")->isEnabled(), bRadios);
        EXPECT_EQ(k.Radio("LLA")->isEnabled(), bRadios);
        EXPECT_EQ(k.UserIDField()->isEnabled(), bRadios);
        const bool bFields = k.AddressField()->isEnabled();
        EXPECT_EQ(k.MaskField()->isEnabled(), bFields);
        EXPECT_EQ(k.GatewayField()->isEnabled(), bFields);
        QString strControls;
        strControls += bRadios ? 'R' : '-';
        strControls += bFields ? 'F' : '-';
        strControls += k.Button("Save")->isEnabled() ? 'S' : '-';
        strControls += k.Button("Reset Device")->isEnabled() ? 'X' : '-';
        strControls += k.Button("Reconnect Device")->isEnabled() ? 'C' : '-';
        return strControls;
    }

    // Which of the three visible radio buttons is on ("" for none).
    QString CheckedRadio() const
    {
        QString strChecked;
        for (const char* szCaption : {"Static IP", "DHCP", "LLA"})
        {
            if (m_objKestrel.Radio(szCaption)->isChecked())
                strChecked += szCaption;
        }
        return strChecked;
    }

    KestrelLab m_objKestrel;
};

} // namespace

TEST_F(PanelFields, SelectionTurnsOnWhatTheCameraAllows)
{
    KestrelLab& k = m_objKestrel;
    // After the first refresh the tree selects "System": every camera control is off.
    EXPECT_EQ(k.Tree()->currentItem(), k.SystemItem());
    EXPECT_EQ(CameraControls(), "-----");
    EXPECT_TRUE(k.Button("Refresh Devices")->isEnabled());
    EXPECT_TRUE(k.Button("Auto Config")->isEnabled());

    struct Row
    {
        const char* szWhat;
        std::function<QTreeWidgetItem*()> fnItem;
        const char* szControls;
        const char* szChecked; // the visible radio button that is on afterwards
        const char* szIp;      // the address shown, nullptr when no camera is shown
    };
    const Row kRows[] = {
        {"static camera", [&] { return k.CameraItem(kStatic); }, "RFSXC", "Static IP", "192.168.1.20"},
        {"interface", [&] { return k.InterfaceItem(kHostIp); }, "-----", "Static IP", nullptr},
        {"DHCP camera", [&] { return k.CameraItem(kDhcp); }, "R-SX-", "DHCP", "192.168.1.21"},
        {"System", [&] { return k.SystemItem(); }, "-----", "DHCP", nullptr},
        {"link-local camera", [&] { return k.CameraItem(kLla); }, "R-S-C", "LLA", "192.168.1.22"},
        // Bits 0 to 3 switch on the invisible button, which leaves the visible three as they were.
        {"camera with bits 1", [&] { return k.CameraItem(kOther); }, "R-S--", "LLA", "192.168.1.23"},
        {"static camera with bits 7", [&] { return k.CameraItem(kStatic7); }, "RFS--", "Static IP", "192.168.1.24"},
    };
    for (const Row& objRow : kRows)
    {
        SCOPED_TRACE(objRow.szWhat);
        k.Select(objRow.fnItem());
        EXPECT_EQ(CameraControls(), objRow.szControls);
        EXPECT_EQ(CheckedRadio(), objRow.szChecked);
        // Refresh Devices and Auto Config are never touched by a selection.
        EXPECT_TRUE(k.Button("Refresh Devices")->isEnabled());
        EXPECT_TRUE(k.Button("Auto Config")->isEnabled());
        if (objRow.szIp != nullptr)
        {
            EXPECT_EQ(k.AddressField()->text(), objRow.szIp);
            EXPECT_EQ(k.MaskField()->text(), "255.255.255.0");
            EXPECT_EQ(k.GatewayField()->text(), "192.168.1.1");
            EXPECT_TRUE(k.UserIDField()->text().startsWith("line-"));
            EXPECT_EQ(k.ShownIcons(), "----");
        }
    }
}

TEST_F(PanelFields, AddressMaskAndGatewayAreCheckedAsTyped)
{
    KestrelLab& k = m_objKestrel;
    k.SelectCamera(kStatic);
    QPushButton* pSave = k.Button("Save");
    ASSERT_TRUE(pSave->isEnabled());

    struct Case
    {
        const char* szTyped;
        const char* szIcons; // address, mask, gateway, user ID
        bool bSave;
    };
    {
        SCOPED_TRACE("address, mask 255.255.255.0");
        const Case kCases[] = {
            {"127.0.0.5", "A---", false},
            {"224.0.0.1", "A---", false},
            {"192.168.1.60", "----", true},
            // The network and the broadcast address of the mask fail the pair rule: both icons.
            {"192.168.1.0", "AM--", false},
            {"192.168.1.255", "AM--", false},
            // No address below 1.0.0.0 passes the pair rule either.
            {"0.1.2.3", "AM--", false},
            // Another subnet is no field rule; Save asks about it.
            {"10.0.0.7", "----", true},
            {"192.168.1.20", "----", true},
        };
        for (const Case& objCase : kCases)
        {
            SCOPED_TRACE(objCase.szTyped);
            KestrelLab::Type(k.AddressField(), objCase.szTyped);
            EXPECT_EQ(k.AddressField()->text(), objCase.szTyped);
            EXPECT_EQ(k.ShownIcons(), objCase.szIcons);
            EXPECT_EQ(pSave->isEnabled(), objCase.bSave);
        }
    }
    {
        SCOPED_TRACE("mask, address 192.168.1.20");
        const Case kCases[] = {
            {"255.255.0.0", "----", true},
            // 192.168.1.20 is the network address of this mask.
            {"255.255.255.252", "AM--", false},
            {"0.0.0.0", "-M--", false},
            // Correcting the mask clears both icons.
            {"255.255.255.0", "----", true},
        };
        for (const Case& objCase : kCases)
        {
            SCOPED_TRACE(objCase.szTyped);
            KestrelLab::Type(k.MaskField(), objCase.szTyped);
            EXPECT_EQ(k.ShownIcons(), objCase.szIcons);
            EXPECT_EQ(pSave->isEnabled(), objCase.bSave);
        }
    }
    {
        SCOPED_TRACE("gateway");
        const Case kCases[] = {
            {"0.0.0.0", "--G-", false},
            {"127.0.0.1", "--G-", false},
            {"230.1.1.1", "--G-", false},
            // A gateway outside the subnet of the address and the mask is checked alone.
            {"10.9.8.7", "----", true},
            {"192.168.1.1", "----", true},
        };
        for (const Case& objCase : kCases)
        {
            SCOPED_TRACE(objCase.szTyped);
            KestrelLab::Type(k.GatewayField(), objCase.szTyped);
            EXPECT_EQ(k.ShownIcons(), objCase.szIcons);
            EXPECT_EQ(pSave->isEnabled(), objCase.bSave);
        }
    }

    // DHCP and LLA send no address: Save comes on, the icon stays.
    KestrelLab::Type(k.AddressField(), "127.0.0.5");
    ASSERT_FALSE(pSave->isEnabled());
    const struct
    {
        const char* szRadio;
        bool bFields;
        bool bSave;
    } kRadios[] = {{"DHCP", false, true}, {"LLA", false, true}, {"Static IP", true, false}};
    for (const auto& objRadio : kRadios)
    {
        SCOPED_TRACE(objRadio.szRadio);
        KestrelLab::Click(k.Radio(objRadio.szRadio));
        EXPECT_TRUE(k.Radio(objRadio.szRadio)->isChecked());
        EXPECT_EQ(k.AddressField()->isEnabled(), objRadio.bFields);
        EXPECT_EQ(pSave->isEnabled(), objRadio.bSave);
        EXPECT_EQ(k.ShownIcons(), "A---");
    }

    // Another selection turns the controls off and leaves the icon; the camera selected
    // again is shown afresh from its record.
    k.Select(k.InterfaceItem(kHostIp));
    EXPECT_FALSE(pSave->isEnabled());
    EXPECT_EQ(k.ShownIcons(), "A---");
    k.SelectCamera(kStatic);
    EXPECT_EQ(k.ShownIcons(), "----");
    EXPECT_EQ(k.AddressField()->text(), "192.168.1.20");
    EXPECT_TRUE(pSave->isEnabled());
}

// A gateway inside the subnet that the address and mask fields give may be neither that
// subnet's network nor its broadcast address; any change of the three fields judges it again.
TEST_F(PanelFields, GatewayInTheSubnetMayNotBeItsNetworkOrBroadcastAddress)
{
    KestrelLab& k = m_objKestrel;
    const struct
    {
        char cField; // A address, M mask, G gateway
        const char* szTyped;
        const char* szIcons; // address, mask, gateway, user ID
        bool bSave;
    } kSteps[] = {
        // Address 192.168.1.20, mask 255.255.255.0.
        {'G', "192.168.1.255", "--G-", false},
        {'G', "192.168.1.0", "--G-", false},
        {'G', "192.168.1.254", "----", true},
        // Outside 192.168.1.0/25 the gateway is checked alone.
        {'M', "255.255.255.128", "----", true},
        {'G', "192.168.1.127", "--G-", false},
        // Another mask makes .127 an ordinary host again, and the icon goes.
        {'M', "255.255.255.0", "----", true},
        {'G', "10.1.1.255", "----", true},
        // The address moves the subnet onto the gateway: now it is the broadcast address.
        {'A', "10.1.1.1", "--G-", false},
        {'M', "255.255.0.0", "----", true},
        {'M', "255.255.255.0", "--G-", false},
        {'A', "10.1.2.1", "----", true},
    };
    k.SelectCamera(kStatic);
    for (const auto& objStep : kSteps)
    {
        SCOPED_TRACE(std::string(1, objStep.cField) + " " + objStep.szTyped);
        QLineEdit* pField = objStep.cField == 'A'   ? k.AddressField()
                            : objStep.cField == 'M' ? k.MaskField()
                                                    : k.GatewayField();
        KestrelLab::Type(pField, objStep.szTyped);
        EXPECT_EQ(k.ShownIcons(), objStep.szIcons);
        EXPECT_EQ(k.Button("Save")->isEnabled(), objStep.bSave);
    }

    // A gateway not typed in: 0.0.0.0 (no gateway) stays valid whatever the address and
    // mask become; another one is judged by the subnet alone once they change.
    k.SelectCamera(kNoGateway);
    for (const char* szMask : {"255.255.255.0", "255.255.0.0"})
    {
        SCOPED_TRACE(szMask);
        KestrelLab::Type(k.AddressField(), "192.168.1.77");
        KestrelLab::Type(k.MaskField(), szMask);
        EXPECT_EQ(k.GatewayField()->text(), "0.0.0.0");
        EXPECT_EQ(k.ShownIcons(), "----");
        EXPECT_TRUE(k.Button("Save")->isEnabled());
    }
    k.SelectCamera(kStatic);
    ASSERT_EQ(k.GatewayField()->text(), "192.168.1.1");
    KestrelLab::Type(k.MaskField(), "255.255.255.254");
    EXPECT_EQ(k.ShownIcons(), "AM--") << ".20 is the network address of .20/31; .1 lies outside";
    KestrelLab::Type(k.AddressField(), "192.168.1.0");
    EXPECT_EQ(k.ShownIcons(), "AMG-") << ".1 is the broadcast address of .0/31";
    EXPECT_FALSE(k.Button("Save")->isEnabled());
}

TEST_F(PanelFields, UserIDOutsidePrintableAsciiShowsTheToolTip)
{
    KestrelLab& k = m_objKestrel;
    k.SelectCamera(kStatic);
    QLineEdit* pUserID = k.UserIDField();
    QPushButton* pSave = k.Button("Save");
    const QString strTip = ObjectText("The string of User Define Name should be all ASCII.");

    KestrelLab::Type(pUserID, "cam-01");
    EXPECT_EQ(k.ShownIcons(), "----");
    EXPECT_TRUE(pSave->isEnabled());

    // One character outside 0x20..0x7E is enough.
    // A u with diaeresis from a German keyboard: one Latin-1 byte.
    QTest::sendKeyEvent(QTest::Click, pUserID, Qt::Key_Udiaeresis, QString::fromUtf8("\xC3\xBC"),
                        Qt::NoModifier);
    EXPECT_EQ(pUserID->text(), QString::fromUtf8("cam-01\xC3\xBC"));
    EXPECT_EQ(k.ShownIcons(), "---U");
    EXPECT_FALSE(pSave->isEnabled());
    EXPECT_TRUE(WaitUntil([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), strTip);

    // Removing it takes the icon and the tool tip away and turns Save on again.
    QTest::keyClick(pUserID, Qt::Key_Backspace);
    EXPECT_EQ(pUserID->text(), "cam-01");
    EXPECT_EQ(k.ShownIcons(), "----");
    EXPECT_TRUE(pSave->isEnabled());
    EXPECT_TRUE(WaitUntil([] { return !QToolTip::isVisible(); }));

    // Chinese characters, as an input method commits them, have no one-byte form at all.
    QInputMethodEvent objCommit;
    objCommit.setCommitString(QString::fromUtf8("\xE7\x9B\xB8\xE6\x9C\xBA"));
    QApplication::sendEvent(pUserID, &objCommit);
    EXPECT_EQ(pUserID->text(), QString::fromUtf8("cam-01\xE7\x9B\xB8\xE6\x9C\xBA"));
    EXPECT_EQ(k.ShownIcons(), "---U");
    EXPECT_FALSE(pSave->isEnabled());
    EXPECT_TRUE(WaitUntil([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), strTip);

    // The field takes 16 characters; an empty name is valid.
    KestrelLab::Type(pUserID, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(pUserID->text(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(k.ShownIcons(), "----");
    EXPECT_TRUE(pSave->isEnabled());
    KestrelLab::Type(pUserID, "");
    EXPECT_EQ(pUserID->text(), "");
    EXPECT_EQ(k.ShownIcons(), "----");
    EXPECT_TRUE(pSave->isEnabled());
}

namespace {

// Pixels a line editor has for its text, as QLineEdit lays it out when it paints: the
// style's contents rectangle inside the frame, less the text margins and the editor's own
// two pixels on either side.
int TextRoom(QLineEdit* pEdit)
{
    QStyleOptionFrame objOption;
    objOption.initFrom(pEdit);
    objOption.rect = pEdit->contentsRect();
    objOption.lineWidth =
        pEdit->hasFrame() ? pEdit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &objOption, pEdit) : 0;
    objOption.midLineWidth = 0;
    objOption.state |= QStyle::State_Sunken;
    objOption.features = QStyleOptionFrame::None;
    const QRect objContents =
        pEdit->style()->subElementRect(QStyle::SE_LineEditContents, &objOption, pEdit) - pEdit->textMargins();
    return objContents.width() - 2 * 2;
}

// Width of the widest text an address editor can hold, in its own font: twelve of the
// widest digit and three dots ("255.255.255.255" in most fonts). QLineEdit scrolls its
// text once that width and one pixel for the cursor no longer fit.
int WidestAddressWidth(QLineEdit* pEdit)
{
    const QFontMetrics objMetrics(pEdit->font());
    int nWidest = objMetrics.horizontalAdvance(QStringLiteral("255.255.255.255"));
    for (char c = '0'; c <= '9'; ++c)
    {
        const QString strGroup(3, QChar(c));
        nWidest = std::max(nWidest, objMetrics.horizontalAdvance(
                                        strGroup + '.' + strGroup + '.' + strGroup + '.' + strGroup));
    }
    return nWidest + 1;
}

} // namespace

// The address editors show a whole address, also beside a warning icon, in both variants'
// fonts: none of them scrolls its first digits out of sight.
TEST_F(PanelFields, AddressFieldsHoldTheWidestAddressWithOrWithoutTheirIcons)
{
    KestrelLab& k = m_objKestrel;
    k.SelectCamera(kStatic);
    auto expectRoom = [&k](const char* szWhen) {
        SCOPED_TRACE(szWhen);
        const struct
        {
            const char* szName;
            QLineEdit* pField;
        } kFields[] = {{"address", k.AddressField()}, {"mask", k.MaskField()}, {"gateway", k.GatewayField()}};
        for (const auto& objField : kFields)
        {
            SCOPED_TRACE(objField.szName);
            EXPECT_GE(TextRoom(objField.pField), WidestAddressWidth(objField.pField))
                << "editor " << objField.pField->width() << " px wide";
            EXPECT_GE(TextRoom(objField.pField),
                      QFontMetrics(objField.pField->font()).horizontalAdvance(objField.pField->displayText()) + 1)
                << objField.pField->displayText().toStdString();
        }
    };
    expectRoom("camera shown, no icon");

    // 255.255.255.255 is wrong in every field: all three icons show beside the widest text.
    for (QLineEdit* pField : {static_cast<QLineEdit*>(k.AddressField()), static_cast<QLineEdit*>(k.MaskField()),
                              static_cast<QLineEdit*>(k.GatewayField())})
        KestrelLab::Type(pField, "255.255.255.255");
    ASSERT_EQ(k.ShownIcons(), "AMG-");
    QApplication::processEvents();
    expectRoom("three icons shown");
    EXPECT_FALSE(SaveScreenshot(k.Panel(), "panel-all-icons").isEmpty());
    EXPECT_FALSE(SaveScreenshot(k.Window(), "kestrel-all-icons").isEmpty());
}

// Every caption of the main window and its panel as the variant shows it: the catalogue's
// Chinese in X86, the English source in ARM64. The Chinese is written out here, so that a
// source text that drifts from the catalogue's shows up as English in X86.
TEST_F(PanelFields, CaptionsShowTheCataloguesTextsOfTheVariant)
{
    struct Caption
    {
        const char* szEnglish;
        const char* szChinese;
    };
    const Caption kWindow[] = {
        {"Kestrel", "IP配置工具"}, // window title
        {"&Help", "帮助(&H)"},     // menu
        {"&About", "关于(&A)"},    // its item
    };
    const Caption kPanel[] = {
        {"Refresh Devices", "刷新设备"}, {"Auto Config", "自动配置"},   {"Manual Config", "手动配置"},
        {"Static IP", "静态IP"},         {"IP Address ", "IP地址"},     {"Subnet Mask", "子网掩码"},
        {"Gateway", "默认网关"},         {"DHCP", "DHCP"},             {"LLA", "LLA"},
        {"Device User ID", "设备用户ID"}, {"Save", "保存"},             {"Reset Device", "复位设备"},
        {"Reconnect Device", "重连设备"},
    };
#if defined(KESTREL_VARIANT_ARM64) && KESTREL_VARIANT_ARM64
    auto shown = [](const Caption& objCaption) { return QString::fromUtf8(objCaption.szEnglish); };
#else
    auto shown = [](const Caption& objCaption) { return QString::fromUtf8(objCaption.szChinese); };
#endif

    KestrelLab& k = m_objKestrel;
    k.SelectCamera(kStatic);
    QMenuBar* pBar = k.Window()->menuBar();
    ASSERT_EQ(pBar->actions().size(), 1);
    QMenu* pMenu = pBar->actions()[0]->menu();
    ASSERT_NE(pMenu, nullptr);
    ASSERT_EQ(pMenu->actions().size(), 1);
    const QStringList lstWindow{k.Window()->windowTitle(), pBar->actions()[0]->text(), pMenu->actions()[0]->text()};
    for (size_t i = 0; i < sizeof(kWindow) / sizeof(kWindow[0]); ++i)
    {
        SCOPED_TRACE(kWindow[i].szEnglish);
        EXPECT_EQ(lstWindow[static_cast<int>(i)], shown(kWindow[i]));
    }

    // Every visible caption of the panel, and no other.
    QStringList lstPanel;
    for (QWidget* pWidget : k.Panel()->findChildren<QWidget*>())
    {
        if (!pWidget->isVisible())
            continue;
        QString strCaption;
        if (QAbstractButton* pButton = qobject_cast<QAbstractButton*>(pWidget))
            strCaption = pButton->text();
        else if (QLabel* pLabel = qobject_cast<QLabel*>(pWidget))
            strCaption = pLabel->text();
        else if (QGroupBox* pGroup = qobject_cast<QGroupBox*>(pWidget))
            strCaption = pGroup->title();
        if (!strCaption.isEmpty())
            lstPanel << strCaption;
    }
    QStringList lstExpected;
    for (const Caption& objCaption : kPanel)
        lstExpected << shown(objCaption);
    lstPanel.sort();
    lstExpected.sort();
    EXPECT_EQ(lstPanel, lstExpected);
}

TEST_F(PanelFields, ScreenshotsOfTheCameraAndOfAnInvalidAddress)
{
    KestrelLab& k = m_objKestrel;
    k.SelectCamera(kStatic);
    EXPECT_FALSE(SaveScreenshot(k.Panel(), "panel-camera").isEmpty());
    EXPECT_FALSE(SaveScreenshot(k.Window(), "kestrel-camera").isEmpty());

    KestrelLab::Type(k.AddressField(), "127.0.0.5");
    KestrelLab::Type(k.GatewayField(), "0.0.0.0");
    ASSERT_EQ(k.ShownIcons(), "A-G-");
    EXPECT_FALSE(SaveScreenshot(k.Panel(), "panel-invalid-address").isEmpty());
}
