#ifndef KESTREL_GUI_IPCONFIGWND_H
#define KESTREL_GUI_IPCONFIGWND_H

#include <stdint.h>

#include <string>
#include <vector>

#include <QMetaType>
#include <QString>
#include <QWidget>

#include "Device.h"
#include "RyObjectBase.h"
#include "ipcalc.h"

class QLabel;
class QLineEdit;
class QPushButton;
class CIpv4Editor;
class CMyRadioButton;
class CResetHandlerThread;
class CWaringLabel;

// What the tree has selected, as far as the panel's controls care.
enum TREE_ITEM_TYPE : int32_t
{
    TREE_ITEM_SYSTEM = 0,    // "System", nothing, or the panel is busy: camera controls off
    TREE_ITEM_INTERFACE = 1, // an interface: camera controls off
    TREE_ITEM_DEVICE = 2     // a camera: camera controls on as the field checks allow
};
Q_DECLARE_METATYPE(TREE_ITEM_TYPE)

// Right-hand pane: shows the selected camera's IP settings, checks each
// field as it is typed, saves them, and starts reset, reconnect, refresh
// and configure-all.
class CIPConfigWnd : public QWidget
{
    Q_OBJECT

public:
    explicit CIPConfigWnd(QWidget* pParent = nullptr);
    virtual ~CIPConfigWnd();

signals:
    void SigUpdateDeviceList();
    void SigUpdateDeviceList(const std::vector<std::string>& vecDeviceID);
    void SigUpdateDeviceList(const GenICam::Client::CDevice* pObj);
    void SigUpdateUI(TREE_ITEM_TYPE emItemType);
    void SigUpdateUI(bool bEnable);
    void SigStartUpdateDev();

public slots:
    void SlotRyObjSelected(const CRyObjectBase* pObject);
    void SlotUpdateUI(bool bEnable);
    void SlotUpdateResetLabel(QString strReset);
    // The main window has finished a refresh and rebuilt the tree.
    void SlotUpdateDeviceListFinished();

private slots:
    void __SlotClickUpdateDevList();
    void __SlotClickSaveSettings();
    void __SlotClickReset();
    void __SlotClickReconnect();
    void __SlotClickConfigAllDevices();
    void __SlotClickdRadioButton();
    void __SlotUserIDTextChanged(const QString& strUserID);
    void __SlotIPEditTextChanged(const QString& strIP);
    void __SlotSubnetTextChanged(const QString& strSubNet);
    void __SlotGateWayTextChanged(const QString& strGateWay);
    void __SlotUpdateUI(TREE_ITEM_TYPE emItemType);

public:
    // Read by the main window's close handling.
    bool m_bResetRunning;
    bool m_bConfigAllRunning;

private:
    bool __InitIPConfigWnd();
    bool __CreateWidgets();
    bool __ConnectSignalsWithSlots();
    bool __ShowDeviceInfo(const GenICam::Client::CDevice* pDevice, QString& strErr);
    void __ClearDevPixMap();
    bool __IsAllVisibleASCII(const char* s, size_t* pLen);
    bool __FindDevInList(const std::string& strID, std::vector<GenICam::Client::CDevice*>& vecDevice);
    void __RunResetOperation(unsigned int nOperation, const QString& strFailure);
    bool __IsAddressValid(const QByteArray& ip);
    void __CheckAddressAndMask(const QByteArray& ip, const QByteArray& mask);
    void __CheckGateWay(const QByteArray& gateway, const QByteArray& ip, const QByteArray& mask);

    uint32_t m_nIPConfigMode;
    QPushButton* m_pBtnUpdateDevList;
    QPushButton* m_pBtnConfigAllDevices;
    CMyRadioButton* m_pRadioStaticIP;
    CIpv4Editor* m_pIPEditor;
    CIpv4Editor* m_pSubnetEditor;
    CIpv4Editor* m_pGateWayEditor;
    CMyRadioButton* m_pRadioDHCP;
    CMyRadioButton* m_pRadioLLA;
    CMyRadioButton* m_pRadioHidden;
    QLineEdit* m_pEditUserID;
    QPushButton* m_pBtnSaveSettings;
    QPushButton* m_pBtnReset;
    QPushButton* m_pBtnReconnect;
    QLabel* m_pLabelReset;
    bool m_bIPValid;
    bool m_bSubnetValid;
    bool m_bGateWayValid;
    bool m_bUserIDValid;
    bool m_bSupportReset;
    bool m_bSupportReconnect;
    const GenICam::Client::CDevice* m_pCurDevice;
    GenICam::Client::Cipcalc m_objIPCalc;
    std::string m_strCurDevID;
    uint32_t m_nResetOperation;
    CWaringLabel* m_pIPWarning;
    CWaringLabel* m_pGateWayWarning;
    CWaringLabel* m_pSubnetWarning;
    CWaringLabel* m_pUserIDWarning;
    // The gateway was typed in since the camera was selected: only then do
    // its own checks count.
    bool m_bGateWayEdited;
    // The name field's text as shown for the camera: while the field still
    // holds it, Save sends the camera's own name bytes.
    QString m_strShownUserID;
    // The reset or reconnect worker while its slot waits for it.
    CResetHandlerThread* m_pResetThread;
};

#endif
