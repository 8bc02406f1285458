/*
 * Implements the panel that edits one camera's IP settings and runs the list refresh,
 * configure-all, reset and reconnect actions. A tree selection fills the fields from the device
 * core, and the TREE_ITEM_TYPE overload of SigUpdateUI, connected back to this panel, enables the
 * controls according to the kind of object selected, the chosen mode and the per-field validity
 * flags. Each edit of an address field re-runs the address, mask and gateway checks and updates
 * the warning icons. Save writes the settings through SetForceIPEx after asking about subnet or
 * address conflicts, and long actions run on worker threads while GuiWait keeps the window
 * painting and holds back user input.
 */
#include "IPConfigWnd.h"

#include <string.h>

#include <exception>
#include <new>

#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "ConfigAllDevicesThread.h"
#include "Device.h"
#include "DeviceManager.h"
#include "GuiError.h"
#include "GuiLog.h"
#include "GuiWait.h"
#include "IPConfigAllDevices.h"
#include "Interface.h"
#include "Ipv4Editor.h"
#include "MyRadioButton.h"
#include "ResetHandlerThread.h"
#include "TL.h"
#include "WaringLabel.h"
#include "YesNoCancelBox.h"

using GenICam::Client::CDevice;
using GenICam::Client::CDeviceManager;
using GenICam::Client::CInterface;
using GenICam::Client::CIPConfigAllDevices;
using GenICam::Client::CTL;

namespace {

// GigE Vision IP configuration bits as the radio buttons send them.
const uint32_t kModeStatic = 5; // persistent IP and link-local
const uint32_t kModeDHCP = 6;   // DHCP and link-local
const uint32_t kModeLLA = 4;    // link-local only
const uint32_t kDHCPBit = 2;

// Size of the user ID in bytes: the edit's maximum length and the size of the name buffer passed
// to SetForceIPEx.
const int kNameBytes = 16;

bool IsStaticMode(uint32_t nMode)
{
    // Masking off the DHCP bit makes 5 and 7 both static: 7 & ~2 = 5, while 6 & ~2 = 4 is not.
    return (nMode & ~kDHCPBit) == kModeStatic;
}

// The user ID as single bytes; a character without a one-byte form becomes
// 0x80, which the printable-ASCII test refuses like any other.
QByteArray UserIDBytes(const QString& strUserID)
{
    QByteArray bytes;
    bytes.reserve(strUserID.size());
    for (const QChar c : strUserID)
        bytes.append(c.unicode() <= 0xFF ? static_cast<char>(c.unicode()) : static_cast<char>(0x80));
    return bytes;
}

} // namespace

CIPConfigWnd::CIPConfigWnd(QWidget* pParent)
    : QWidget(pParent),
      m_bResetRunning(false),
      m_bConfigAllRunning(false),
      m_nIPConfigMode(kModeLLA),
      m_pBtnUpdateDevList(nullptr),
      m_pBtnConfigAllDevices(nullptr),
      m_pRadioStaticIP(nullptr),
      m_pIPEditor(nullptr),
      m_pSubnetEditor(nullptr),
      m_pGateWayEditor(nullptr),
      m_pRadioDHCP(nullptr),
      m_pRadioLLA(nullptr),
      m_pRadioHidden(nullptr),
      m_pEditUserID(nullptr),
      m_pBtnSaveSettings(nullptr),
      m_pBtnReset(nullptr),
      m_pBtnReconnect(nullptr),
      m_pLabelReset(nullptr),
      m_bIPValid(true),
      m_bSubnetValid(true),
      m_bGateWayValid(true),
      m_bUserIDValid(true),
      m_bSupportReset(false),
      m_bSupportReconnect(false),
      m_pCurDevice(nullptr),
      m_objIPCalc(),
      m_strCurDevID(),
      m_nResetOperation(0),
      m_pIPWarning(nullptr),
      m_pGateWayWarning(nullptr),
      m_pSubnetWarning(nullptr),
      m_pUserIDWarning(nullptr),
      m_bGateWayEdited(false),
      m_strShownUserID(),
      m_pResetThread(nullptr)
{
    // Failure is recorded in CGuiError, for the creator to read right after construction.
    if (!__InitIPConfigWnd())
    {
        CGuiError::SetSuccessStatus(false);
        CGuiError::SetLastErrorInfo(QObject::tr("Failed to create IP configuration window"));
    }
}

CIPConfigWnd::~CIPConfigWnd()
{
}

bool CIPConfigWnd::__InitIPConfigWnd()
{
    if (!__CreateWidgets())
        return false;
    if (!__ConnectSignalsWithSlots())
        return false;
    // Connected at the end of __ConnectSignalsWithSlots, so this reaches __SlotUpdateUI at once
    // and starts the panel with every device control disabled.
    emit SigUpdateUI(TREE_ITEM_SYSTEM);
    return true;
}

bool CIPConfigWnd::__CreateWidgets()
{
    // Widgets made with this panel as parent are freed with it, so a failure only has to delete
    // the reset label; the caller learns of it through the false result.
    auto fail = [this]() {
        // Made without a parent: only the finished layout adopts it.
        if (m_pLabelReset != nullptr && m_pLabelReset->parent() == nullptr)
        {
            delete m_pLabelReset;
            m_pLabelReset = nullptr;
        }
        KESTREL_GUI_WARNING("Null Pointer!");
        KESTREL_GUI_WARNING(tr("CIPConfigWnd::__CreateWidgets error!"));
        return false;
    };
    auto button = [this](const QString& strCaption) {
        QPushButton* pButton = new (std::nothrow) QPushButton(strCaption, this);
        if (pButton != nullptr)
            pButton->setAutoDefault(true);
        return pButton;
    };

    if ((m_pBtnUpdateDevList = button(tr("Refresh Devices"))) == nullptr)
        return fail();
    if ((m_pBtnConfigAllDevices = button(tr("Auto Config"))) == nullptr)
        return fail();
    if ((m_pRadioStaticIP = new (std::nothrow) CMyRadioButton(tr("Static IP"), this)) == nullptr)
        return fail();
    QLabel* pLabelIP = new (std::nothrow) QLabel(tr("IP Address "), this);
    if (pLabelIP == nullptr)
        return fail();
    if ((m_pIPEditor = new (std::nothrow) CIpv4Editor(this)) == nullptr)
        return fail();
    if ((m_pIPWarning = new (std::nothrow) CWaringLabel(this)) == nullptr)
        return fail();
    QLabel* pLabelSubnet = new (std::nothrow) QLabel(tr("Subnet Mask"), this);
    if (pLabelSubnet == nullptr)
        return fail();
    if ((m_pSubnetEditor = new (std::nothrow) CIpv4Editor(this)) == nullptr)
        return fail();
    if ((m_pSubnetWarning = new (std::nothrow) CWaringLabel(this)) == nullptr)
        return fail();
    QLabel* pLabelGateway = new (std::nothrow) QLabel(tr("Gateway"), this);
    if (pLabelGateway == nullptr)
        return fail();
    if ((m_pGateWayEditor = new (std::nothrow) CIpv4Editor(this)) == nullptr)
        return fail();
    if ((m_pGateWayWarning = new (std::nothrow) CWaringLabel(this)) == nullptr)
        return fail();
    if ((m_pRadioDHCP = new (std::nothrow) CMyRadioButton(tr("DHCP"), this)) == nullptr)
        return fail();
    if ((m_pRadioLLA = new (std::nothrow) CMyRadioButton(tr("LLA"), this)) == nullptr)
        return fail();
    QLabel* pLabelUserID = new (std::nothrow) QLabel(tr("Device User ID"), this);
    if (pLabelUserID == nullptr)
        return fail();
    if ((m_pEditUserID = new (std::nothrow) QLineEdit(this)) == nullptr)
        return fail();
    // UserIDBytes gives one byte per character, so 16 characters match the 16-byte name buffer
    // used on Save.
    m_pEditUserID->setMaxLength(kNameBytes);
    if ((m_pUserIDWarning = new (std::nothrow) CWaringLabel(this)) == nullptr)
        return fail();
    QLabel* pLabelFiller = new (std::nothrow) QLabel(tr(""), this);
    if (pLabelFiller == nullptr)
        return fail();
    if ((m_pBtnSaveSettings = button(tr("Save"))) == nullptr)
        return fail();
    if ((m_pBtnReset = button(tr("Reset Device"))) == nullptr)
        return fail();
    if ((m_pBtnReconnect = button(tr("Reconnect Device"))) == nullptr)
        return fail();
    // Parentless until the panel layout is set, hence the special case in fail.
    if ((m_pLabelReset = new (std::nothrow) QLabel(QString())) == nullptr)
        return fail();

    // Kept apart from the visible three so that switching it on leaves them as they are.
    if ((m_pRadioHidden = new (std::nothrow) CMyRadioButton(QString(), this)) == nullptr)
        return fail();
    // Checked by __ShowDeviceInfo for a mode that none of the visible three stands for: radio
    // buttons with the same parent are auto-exclusive, so checking it unchecks the other three.
    m_pRadioHidden->hide();
    QGroupBox* pGroup = new (std::nothrow) QGroupBox(tr("Manual Config"), this);
    if (pGroup == nullptr)
        return fail();
    // Empty labels serve as spacing above the group and below the Auto Config button.
    QLabel* pLabelGroupTop = new (std::nothrow) QLabel(QString(), this);
    if (pLabelGroupTop == nullptr)
        return fail();
    QLabel* pLabelBelowAuto = new (std::nothrow) QLabel(QString(), this);
    if (pLabelBelowAuto == nullptr)
        return fail();

    // Every layout is made before any is filled, so that a failure leaves
    // only empty, unowned layouts (and the reset label) to delete.
    QHBoxLayout* pRowIP = new (std::nothrow) QHBoxLayout();
    QHBoxLayout* pRowSubnet = new (std::nothrow) QHBoxLayout();
    QHBoxLayout* pRowGateway = new (std::nothrow) QHBoxLayout();
    QVBoxLayout* pColLabels = new (std::nothrow) QVBoxLayout();
    QVBoxLayout* pColFields = new (std::nothrow) QVBoxLayout();
    QHBoxLayout* pRowAddress = new (std::nothrow) QHBoxLayout();
    QHBoxLayout* pRowUserID = new (std::nothrow) QHBoxLayout();
    QHBoxLayout* pRowSave = new (std::nothrow) QHBoxLayout();
    QHBoxLayout* pRowReset = new (std::nothrow) QHBoxLayout();
    QVBoxLayout* pColReset = new (std::nothrow) QVBoxLayout();
    QVBoxLayout* pGroupLayout = new (std::nothrow) QVBoxLayout();
    QVBoxLayout* pPanelLayout = new (std::nothrow) QVBoxLayout();
    QLayout* layouts[] = {pRowIP,      pRowSubnet, pRowGateway, pColLabels, pColFields,   pRowAddress,
                          pRowUserID,  pRowSave,   pRowReset,   pColReset,  pGroupLayout, pPanelLayout};
    for (QLayout* pLayout : layouts)
    {
        if (pLayout == nullptr)
        {
            // Deleting a null entry does nothing, so the loop frees just the layouts that were
            // made.
            for (QLayout* pMade : layouts)
                delete pMade;
            return fail();
        }
    }

    pRowIP->addWidget(m_pIPEditor);
    pRowIP->addWidget(m_pIPWarning);
    pRowSubnet->addWidget(m_pSubnetEditor);
    pRowSubnet->addWidget(m_pSubnetWarning);
    pRowGateway->addWidget(m_pGateWayEditor);
    pRowGateway->addWidget(m_pGateWayWarning);
    pColLabels->addWidget(pLabelIP);
    pColLabels->addWidget(pLabelSubnet);
    pColLabels->addWidget(pLabelGateway);
    pColFields->addLayout(pRowIP);
    pColFields->addLayout(pRowSubnet);
    pColFields->addLayout(pRowGateway);
    // Labels in one column beside the field rows in another, so each label stands level with its
    // editor.
    pRowAddress->addLayout(pColLabels);
    pRowAddress->addLayout(pColFields);
    pRowUserID->addWidget(pLabelUserID);
    pRowUserID->addWidget(m_pEditUserID);
    pRowUserID->addWidget(m_pUserIDWarning);
    pRowSave->addWidget(pLabelFiller);
    pRowSave->addWidget(m_pBtnSaveSettings);
    pRowReset->addWidget(m_pBtnReset);
    pRowReset->addWidget(m_pBtnReconnect);
    pColReset->addLayout(pRowReset);
    pColReset->addWidget(m_pLabelReset);

    pGroupLayout->setSpacing(10);
    pGroupLayout->addWidget(pLabelGroupTop);
    pGroupLayout->addWidget(m_pRadioStaticIP);
    pGroupLayout->addLayout(pRowAddress);
    pGroupLayout->addWidget(m_pRadioDHCP);
    pGroupLayout->addWidget(m_pRadioLLA);
    pGroupLayout->addLayout(pRowUserID);
    pGroupLayout->addLayout(pRowSave);
    // setLayout gives the group box as parent to the widgets placed in this layout.
    pGroup->setLayout(pGroupLayout);
    pGroup->setStyleSheet("QGroupBox{border-width:1px;border-style:solid;border-color:black;}");

    pPanelLayout->setSpacing(10);
    pPanelLayout->addWidget(m_pBtnUpdateDevList, 1);
    pPanelLayout->addWidget(m_pBtnConfigAllDevices);
    pPanelLayout->addWidget(pLabelBelowAuto);
    pPanelLayout->addWidget(pGroup);
    pPanelLayout->addLayout(pColReset);
    pPanelLayout->addWidget(m_pRadioHidden);
    // Setting the panel layout gives this panel as parent to the widgets in its nested layouts,
    // the reset label included.
    setLayout(pPanelLayout);
    return true;
}

bool CIPConfigWnd::__ConnectSignalsWithSlots()
{
    if (!connect(m_pBtnUpdateDevList, &QPushButton::clicked, this, &CIPConfigWnd::__SlotClickUpdateDevList))
        return false;
    if (!connect(m_pBtnConfigAllDevices, &QPushButton::clicked, this, &CIPConfigWnd::__SlotClickConfigAllDevices))
        return false;
    if (!connect(m_pBtnSaveSettings, &QPushButton::clicked, this, &CIPConfigWnd::__SlotClickSaveSettings))
        return false;
    // The three visible radio buttons share one slot, which tells them apart by sender().
    if (!connect(m_pRadioStaticIP, &QRadioButton::clicked, this, &CIPConfigWnd::__SlotClickdRadioButton))
        return false;
    if (!connect(m_pRadioDHCP, &QRadioButton::clicked, this, &CIPConfigWnd::__SlotClickdRadioButton))
        return false;
    if (!connect(m_pRadioLLA, &QRadioButton::clicked, this, &CIPConfigWnd::__SlotClickdRadioButton))
        return false;
    // textEdited fires only for user edits, not for setText, so filling the fields in
    // __ShowDeviceInfo runs no checks.
    if (!connect(m_pEditUserID, &QLineEdit::textEdited, this, &CIPConfigWnd::__SlotUserIDTextChanged))
        return false;
    if (!connect(m_pIPEditor, &QLineEdit::textEdited, this, &CIPConfigWnd::__SlotIPEditTextChanged))
        return false;
    if (!connect(m_pSubnetEditor, &QLineEdit::textEdited, this, &CIPConfigWnd::__SlotSubnetTextChanged))
        return false;
    if (!connect(m_pGateWayEditor, &QLineEdit::textEdited, this, &CIPConfigWnd::__SlotGateWayTextChanged))
        return false;
    if (!connect(m_pBtnReset, &QPushButton::clicked, this, &CIPConfigWnd::__SlotClickReset))
        return false;
    if (!connect(m_pBtnReconnect, &QPushButton::clicked, this, &CIPConfigWnd::__SlotClickReconnect))
        return false;
    // The configure-all worker emits it from its own thread.
    qRegisterMetaType<TREE_ITEM_TYPE>("TREE_ITEM_TYPE");
    // qOverload picks the TREE_ITEM_TYPE overload of SigUpdateUI; the bool overload is not
    // connected here.
    return static_cast<bool>(connect(this, qOverload<TREE_ITEM_TYPE>(&CIPConfigWnd::SigUpdateUI), this,
                                     &CIPConfigWnd::__SlotUpdateUI));
}

// ---------------------------------------------------------------------------
// Selection and display
// ---------------------------------------------------------------------------

void CIPConfigWnd::SlotRyObjSelected(const CRyObjectBase* pObject)
{
    try
    {
        // The validity flags describe the fields of the previous object, so every selection starts
        // from valid and untyped.
        m_bIPValid = true;
        m_bSubnetValid = true;
        m_bGateWayValid = true;
        m_bUserIDValid = true;
        m_bGateWayEdited = false;

        // A null object, as sent when a rebuild leaves no selection, is handled like the system
        // root.
        if (pObject == nullptr || dynamic_cast<const CTL*>(pObject) != nullptr)
        {
            emit SigUpdateUI(TREE_ITEM_SYSTEM);
        }
        else if (dynamic_cast<const CInterface*>(pObject) != nullptr)
        {
            emit SigUpdateUI(TREE_ITEM_INTERFACE);
        }
        else if (const CDevice* pDevice = dynamic_cast<const CDevice*>(pObject))
        {
            // Set before the fields are filled; Save later reads the device's info through it.
            m_pCurDevice = pDevice;
            QString strErr;
            __ShowDeviceInfo(pDevice, strErr);
            // These two flags decide later whether the Reset and Reconnect buttons are enabled.
            m_bSupportReset = pDevice->IsImplemented(GenICam::Client::MSI_RESET);
            m_bSupportReconnect = pDevice->IsImplemented(GenICam::Client::MSI_RECONNECT);
            // The ID, not the pointer, goes to the reset worker, since a refresh may free the
            // device object.
            m_strCurDevID = pDevice->m_pDeviceInfo->m_strID;
            emit SigUpdateUI(TREE_ITEM_DEVICE);
        }
    }
    catch (...)
    {
        // Any exception from the core is only logged; controls keep the state they had before.
        KESTREL_GUI_WARNING("Unknown exception");
    }
}

bool CIPConfigWnd::__ShowDeviceInfo(const CDevice* pDevice, QString& /*strErr*/)
{
    // The fields are refilled with the device's own values, so warnings from earlier edits no
    // longer apply.
    __ClearDevPixMap();
    const GenICam::Client::CDeviceInfo& info = *pDevice->m_pDeviceInfo;
    m_pIPEditor->setText(QString::fromLocal8Bit(info.m_strIP.c_str()));
    m_pSubnetEditor->setText(QString::fromLocal8Bit(info.m_strSubnetMask.c_str()));
    m_pGateWayEditor->setText(QString::fromLocal8Bit(info.m_strGateway.c_str()));
    m_pEditUserID->setText(QString::fromLocal8Bit(info.m_strUserDefinedName.c_str()));
    // Remembered so that Save can tell whether the user changed the name.
    m_strShownUserID = m_pEditUserID->text();

    // Only the three low bits count: a value of 13 (binary 1101) reads as 5, static.
    const uint32_t nCurrent = info.m_nIPConfigCurrent & 7u;
    if (nCurrent == 5 || nCurrent == 7)
        m_pRadioStaticIP->setChecked(true);
    else if (nCurrent == kModeDHCP)
        m_pRadioDHCP->setChecked(true);
    else if (nCurrent == kModeLLA)
        m_pRadioLLA->setChecked(true);
    else
        m_pRadioHidden->setChecked(true);
    const bool bStatic = nCurrent == 5 || nCurrent == 7;
    m_pIPEditor->setEnabled(bStatic);
    m_pSubnetEditor->setEnabled(bStatic);
    m_pGateWayEditor->setEnabled(bStatic);

    // The value is kept as read, so Save sends 7 back as 7 unless the user clicks a radio button.
    m_nIPConfigMode = nCurrent;
    return true;
}

void CIPConfigWnd::__ClearDevPixMap()
{
    m_pIPWarning->ShowWaringPixmap(false);
    m_pSubnetWarning->ShowWaringPixmap(false);
    m_pGateWayWarning->ShowWaringPixmap(false);
    m_pUserIDWarning->ShowWaringPixmap(false);
}

void CIPConfigWnd::__SlotUpdateUI(TREE_ITEM_TYPE emItemType)
{
    const bool bDevice = emItemType == TREE_ITEM_DEVICE;
    const bool bStatic = IsStaticMode(m_nIPConfigMode);
    // Address validity gates Save only in static mode; in DHCP or LLA mode invalid address fields
    // do not disable it, while the user ID must be valid in every mode.
    const bool bAllValid = (m_bIPValid && m_bSubnetValid && m_bGateWayValid) || !bStatic;

    m_pRadioStaticIP->setEnabled(bDevice);
    m_pRadioDHCP->setEnabled(bDevice);
    m_pRadioLLA->setEnabled(bDevice);
    m_pEditUserID->setEnabled(bDevice);
    m_pIPEditor->setEnabled(bDevice && bStatic);
    m_pSubnetEditor->setEnabled(bDevice && bStatic);
    m_pGateWayEditor->setEnabled(bDevice && bStatic);
    m_pBtnSaveSettings->setEnabled(bDevice && bAllValid && m_bUserIDValid);
    m_pBtnReset->setEnabled(bDevice && m_bSupportReset);
    m_pBtnReconnect->setEnabled(bDevice && m_bSupportReconnect);
}

void CIPConfigWnd::SlotUpdateUI(bool bEnable)
{
    // Refresh and Auto Config stay disabled while a reset runs, whatever the caller asks.
    const bool bOn = bEnable && !m_bResetRunning;
    m_pBtnUpdateDevList->setEnabled(bOn);
    m_pBtnConfigAllDevices->setEnabled(bOn);
}

void CIPConfigWnd::SlotUpdateResetLabel(QString strReset)
{
    m_pLabelReset->setText(strReset);
}

void CIPConfigWnd::SlotUpdateDeviceListFinished()
{
    // Passed on to the running reset worker; the pointer is null while no reset runs.
    if (m_pResetThread != nullptr)
        m_pResetThread->DeviceListUpdated();
}

// ---------------------------------------------------------------------------
// Field checks, as typed
// ---------------------------------------------------------------------------

void CIPConfigWnd::__SlotClickdRadioButton()
{
    QObject* pSender = sender();
    if (pSender == m_pRadioStaticIP)
        m_nIPConfigMode = kModeStatic;
    else if (pSender == m_pRadioDHCP)
        m_nIPConfigMode = kModeDHCP;
    else if (pSender == m_pRadioLLA)
        m_nIPConfigMode = kModeLLA;
    // Recomputes the controls, which enables the three address editors only for the static choice.
    emit SigUpdateUI(TREE_ITEM_DEVICE);
}

// A unicast host address of classes A to C: the rule of the address field and,
// on its own, of the gateway field.
bool CIPConfigWnd::__IsAddressValid(const QByteArray& ip)
{
    if (!m_objIPCalc.isvalidip(ip.constData()))
        return false;
    int octets[4] = {0, 0, 0, 0};
    m_objIPCalc.ip2dotted_decimal(m_objIPCalc.iptolong(ip.constData()), octets);
    return octets[0] >= 1 && octets[0] <= 223 && octets[0] != 127;
}

void CIPConfigWnd::__CheckAddressAndMask(const QByteArray& ip, const QByteArray& mask)
{
    // The address-and-mask pairing decides both flags, so a mismatch marks both fields.
    const bool bPair = m_objIPCalc.IPisValidToMask(m_objIPCalc.iptolong(ip.constData()),
                                                   m_objIPCalc.iptolong(mask.constData()));
    m_bIPValid = __IsAddressValid(ip) && bPair;
    m_bSubnetValid = m_objIPCalc.isvalidSubnetMask(mask.constData()) && bPair;
    m_pIPWarning->ShowWaringPixmap(!m_bIPValid);
    m_pSubnetWarning->ShowWaringPixmap(!m_bSubnetValid);
    // The gateway rule depends on the address and the mask, so it is checked again after either
    // changes.
    __CheckGateWay(m_pGateWayEditor->text().toLatin1(), ip, mask);
    emit SigUpdateUI(TREE_ITEM_DEVICE);
}

// The gateway's own rule counts once it was typed. Whether typed or not, a
// gateway inside the subnet of the address and mask fields may not be that
// subnet's network or broadcast address: the octet 255 is a valid host in a
// wider subnet, so only the subnet can tell. 0.0.0.0 means no gateway.
void CIPConfigWnd::__CheckGateWay(const QByteArray& gateway, const QByteArray& ip, const QByteArray& mask)
{
    // Until the gateway field is typed in, a shown gateway passes the address rule, so a camera's
    // stored value does not block Save by itself.
    bool bValid = !m_bGateWayEdited || __IsAddressValid(gateway);
    const unsigned int nGateWay = m_objIPCalc.iptolong(gateway.constData());
    const unsigned int nIP = m_objIPCalc.iptolong(ip.constData());
    const unsigned int nMask = m_objIPCalc.iptolong(mask.constData());
    if (nGateWay != 0 && m_objIPCalc.IsInSameSubnet(nGateWay, nIP, nMask) &&
        (nGateWay == m_objIPCalc.getsubnetipEX(nIP, nMask) || nGateWay == m_objIPCalc.getcastipEX(nIP, nMask)))
        bValid = false;
    m_bGateWayValid = bValid;
    m_pGateWayWarning->ShowWaringPixmap(!m_bGateWayValid);
}

void CIPConfigWnd::__SlotIPEditTextChanged(const QString& strIP)
{
    // toLatin1 gives the bytes the ipcalc functions take; the other field is read from its editor
    // as it stands.
    __CheckAddressAndMask(strIP.toLatin1(), m_pSubnetEditor->text().toLatin1());
}

void CIPConfigWnd::__SlotSubnetTextChanged(const QString& strSubNet)
{
    __CheckAddressAndMask(m_pIPEditor->text().toLatin1(), strSubNet.toLatin1());
}

void CIPConfigWnd::__SlotGateWayTextChanged(const QString& strGateWay)
{
    // From now on the gateway's own rule applies, until the next selection resets the flag.
    m_bGateWayEdited = true;
    __CheckGateWay(strGateWay.toLatin1(), m_pIPEditor->text().toLatin1(), m_pSubnetEditor->text().toLatin1());
    // __CheckGateWay does not refresh the controls itself, so it is done here.
    emit SigUpdateUI(TREE_ITEM_DEVICE);
}

void CIPConfigWnd::__SlotUserIDTextChanged(const QString& strUserID)
{
    const QByteArray bytes = UserIDBytes(strUserID);
    size_t nLen = static_cast<size_t>(bytes.size());
    if (__IsAllVisibleASCII(bytes.constData(), &nLen))
    {
        QToolTip::hideText();
        m_pUserIDWarning->ShowWaringPixmap(false);
        m_bUserIDValid = true;
    }
    else
    {
        // The tooltip appears 2 pixels below the edit's top-left corner, in screen coordinates.
        QToolTip::showText(m_pEditUserID->mapToGlobal(QPoint(0, 2)),
                           QObject::tr("The string of User Define Name should be all ASCII."), m_pEditUserID);
        m_pUserIDWarning->ShowWaringPixmap(true);
        m_bUserIDValid = false;
    }
    emit SigUpdateUI(TREE_ITEM_DEVICE);
}

bool CIPConfigWnd::__IsAllVisibleASCII(const char* s, size_t* pLen)
{
    if (s == nullptr || pLen == nullptr)
        return false;
    // Checks up to *pLen bytes or the first NUL; an empty string passes, and the accepted range
    // runs from 0x20 (space) to 0x7E ('~').
    for (size_t i = 0; i < *pLen && s[i] != '\0'; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

bool CIPConfigWnd::__FindDevInList(const std::string& strID, std::vector<CDevice*>& vecDevice)
{
    for (CDevice* pDevice : vecDevice)
    {
        // True when any non-null device in the list reports the ID as its own.
        if (pDevice != nullptr && pDevice->IsMe(strID))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Actions
// ---------------------------------------------------------------------------

void CIPConfigWnd::__SlotClickUpdateDevList()
{
    // Device controls are disabled before the request, so no stale device stays editable while the
    // list is rebuilt.
    emit SigUpdateUI(TREE_ITEM_SYSTEM);
    emit SigUpdateDeviceList();
}

void CIPConfigWnd::__SlotClickSaveSettings()
{
    // Device controls go off first; only the cancel and failure paths below turn them back on.
    emit SigUpdateUI(TREE_ITEM_SYSTEM);
    if (m_pCurDevice == nullptr)
        return;

    QByteArray ip = m_pIPEditor->text().toLatin1();
    QByteArray mask = m_pSubnetEditor->text().toLatin1();
    QByteArray gateway = m_pGateWayEditor->text().toLatin1();
    // The locale's reading of a camera's name need not give its bytes back
    // (UTF-8 has no Latin-1 form, Latin-1 bytes are no UTF-8): a name the user
    // left alone goes back to the camera exactly as it came.
    const std::string& strOwnName = m_pCurDevice->m_pDeviceInfo->m_strUserDefinedName;
    const QByteArray userID = m_pEditUserID->text() == m_strShownUserID
                                  ? QByteArray(strOwnName.data(), static_cast<int>(strOwnName.size()))
                                  : m_pEditUserID->text().toLatin1();
    char szName[kNameBytes];
    // Zero-filled first, so a name shorter than 16 bytes is NUL-padded, and a longer one is cut to
    // 16 bytes.
    memset(szName, 0, sizeof(szName));
    memcpy(szName, userID.constData(), std::min<size_t>(sizeof(szName), static_cast<size_t>(userID.size())));

    std::string strError;
    bool bSaved = false;
    try
    {
        // Questions are asked only in static mode, and only when the device does not report the
        // typed address as its own.
        if (IsStaticMode(m_nIPConfigMode) && !m_pCurDevice->IsMyIP(ip.toStdString()))
        {
            QString strQuestion;
            // A subnet mismatch with the interface is asked about first, and then the conflict
            // checks are skipped.
            if (!m_pCurDevice->IsSameSubnetWithIF(ip.data(), mask.data(), gateway.data()))
            {
                strQuestion = QObject::tr("The IP Configuration may be incompatible with your Interface "
                                          "settings.Are you sure you want to continue?");
            }
            else
            {
                CDeviceManager* pManager = CDeviceManager::GetInstanse();
                // The listed cameras first: the address probe takes a second.
                if ((pManager != nullptr && pManager->IsExitSameIP(ip.data())) ||
                    m_pCurDevice->IsAnyoneHasTheIP(ip.data()))
                {
                    strQuestion = QObject::tr("The IP Configuration is conflict with other devices including "
                                              "pc.Are you sure you want to continue?");
                }
            }
            if (!strQuestion.isEmpty())
            {
                CYesNoCancelBox box(strQuestion, this);
                if (!box.m_bValid)
                {
                    KESTREL_GUI_WARNING("Failed to create CYesNoCancelBox object");
                }
                else if (box.Exec() != QMessageBox::Yes)
                {
                    // Any answer but Yes cancels and brings the device controls back.
                    emit SigUpdateUI(TREE_ITEM_DEVICE);
                    return;
                }
            }
        }
        // The mode goes out as held, so a value read as 7 is written back as 7.
        bSaved = m_pCurDevice->SetForceIPEx(ip.constData(), mask.constData(), gateway.constData(), szName,
                                            m_nIPConfigMode, strError);
    }
    catch (const std::exception& e)
    {
        // The interface lost its address record while the camera was shown.
        bSaved = false;
        strError = e.what();
    }

    if (bSaved)
    {
        // On success only this device's ID is re-listed.
        std::vector<std::string> vecDeviceID(1, m_pCurDevice->m_pDeviceInfo->m_strID);
        emit SigUpdateDeviceList(vecDeviceID);
        return;
    }
    // The core's error text, or the exception's, is decoded with the locale's 8-bit codec.
    QMessageBox::information(this, tr("Error"), QString::fromLocal8Bit(strError.c_str()), QMessageBox::Ok);
    emit SigUpdateUI(TREE_ITEM_DEVICE);
}

void CIPConfigWnd::__SlotClickConfigAllDevices()
{
    // Cleared again on every return path below.
    m_bConfigAllRunning = true;
    // Cleared before the pass runs.
    CIPConfigAllDevices::Clear();

    CDeviceManager* pManager = CDeviceManager::GetInstanse();
    if (pManager == nullptr)
    {
        KESTREL_GUI_WARNING("Null Pointer!");
        m_bConfigAllRunning = false;
        return;
    }
    std::vector<CDevice*> vecDevice;
    pManager->GetAllDevice(&vecDevice);
    if (vecDevice.empty())
    {
        m_bConfigAllRunning = false;
        return;
    }
    // Taken before the pass: the camera objects may not outlive the re-listing.
    std::vector<std::string> vecDeviceID;
    vecDeviceID.reserve(vecDevice.size());
    for (CDevice* pDevice : vecDevice)
        vecDeviceID.push_back(pDevice->m_pDeviceInfo->m_strID);
    vecDevice.clear();

    // Deleted at the end, after its result has been read; ForThread has already waited for it to
    // end.
    CConfigAllDevicesThread* pThread = new CConfigAllDevicesThread(this);
    // A worker the system could not start configured nothing; its result
    // would still read true.
    const bool bRan = GuiWait::ForThread(pThread);

    // The re-listing goes by the saved IDs, and the wait below lasts until the manager's static
    // update flag reads false, with user input held back.
    emit SigUpdateDeviceList(vecDeviceID);
    GuiWait::While([]() { return CDeviceManager::ms_bUpdateFlag.load(); });

    // Any of three failures: the worker never ran, the pass returned false, or the manager's check
    // after the re-listing failed.
    if (!bRan || !pThread->GetResult() || !pManager->GetCheckResult())
    {
        QMessageBox box(QMessageBox::Information, QString(),
                        tr("Configure some devices failed,please see those marked red or check if the device is "
                           "offline"),
                        QMessageBox::Ok, this);
        box.setDefaultButton(QMessageBox::NoButton);
        box.exec();
    }
    delete pThread;
    m_bConfigAllRunning = false;
}

void CIPConfigWnd::__SlotClickReset()
{
    __RunResetOperation(GenICam::Client::MSI_RESET,
                        tr("Failed to reset the device,due to network delay.Please try again"));
}

void CIPConfigWnd::__SlotClickReconnect()
{
    __RunResetOperation(GenICam::Client::MSI_RECONNECT,
                        tr("Failed to reconnect the device,due to network delay.Please try again"));
}

void CIPConfigWnd::__RunResetOperation(unsigned int nOperation, const QString& strFailure)
{
    m_bResetRunning = true;
    // Both overloads: the bool one turns off refresh and configure-all, the other the device
    // controls.
    emit SigUpdateUI(false);
    emit SigUpdateUI(TREE_ITEM_SYSTEM);
    m_nResetOperation = nOperation;

    CResetHandlerThread* pThread = new CResetHandlerThread(this, m_strCurDevID, m_nResetOperation);
    // Held only while the worker runs, so that SlotUpdateDeviceListFinished can reach it; cleared
    // before the worker is deleted.
    m_pResetThread = pThread;
    const bool bRan = GuiWait::ForThread(pThread);
    m_pResetThread = nullptr;

    // A worker the system could not start sent nothing; its result would still read true.
    if (!bRan || !pThread->GetResult())
    {
        QMessageBox box(QMessageBox::Information, QString(), strFailure, QMessageBox::Ok, this);
        box.setDefaultButton(QMessageBox::NoButton);
        box.exec();
    }
    delete pThread;
    // Cleared before SlotUpdateUI(true) is emitted, since that slot keeps the buttons off while
    // this flag is set.
    m_bResetRunning = false;
    emit SigUpdateUI(true);
}
