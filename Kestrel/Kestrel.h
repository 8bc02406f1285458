#ifndef KESTREL_GUI_KESTREL_H
#define KESTREL_GUI_KESTREL_H

#include <string>
#include <vector>

#include <QMainWindow>
#include <QMutex>

#include "Device.h"
#include "DeviceManager.h"

class QAction;
class QCloseEvent;
class QMenu;
class QSplitter;
class CDeviceInfoWnd;
class CIPConfigWnd;
class CUpdateDevThread;

// The main window: device tree and property table on the left, the IP
// configuration panel on the right. It owns the program's link to the
// device core and runs every refresh.
class CKestrel : public QMainWindow
{
    Q_OBJECT

public:
    // Creates the one window on the first call (GUI thread only).
    static CKestrel* GetInstance();

    CKestrel(QWidget* pParent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    virtual ~CKestrel();

signals:
    void SigUpdateDeviceList();
    void SigUpdateDeviceList(GenICam::Client::CDeviceManager* pDevManager);
    void SigUpdateDeviceList(GenICam::Client::CDeviceManager* pDevManager, GenICam::Client::CDevice* pDevObj);
    void SigStartUpdateDev();
    void SigUpdateUI(bool bEnable);
    // Every refresh, successful or not, has ended and the tree is rebuilt.
    void SigUpdateDeviceListFinished();

public slots:
    void SlotUpdateDeviceList();
    void SlotUpdateDeviceList(const std::vector<std::string>& vecDeviceID);
    void SlotAbout();
    void SlotReleaseInstance();

protected:
    virtual void closeEvent(QCloseEvent* pEvent) override;

private:
    bool __InitKestrelWidget(std::string& strError);
    bool __InitUIModule(std::string& strError);
    bool __CreatCenterWindow(std::string& strError);
    bool __CreatMeanu(std::string& strError);
    bool __ConnectSignalWithSlot(std::string& strError);
    bool __InitDeviceModule(std::string& strError);
    void __UpdateDeviceList(int nMode, const std::vector<std::string>& vecDeviceID);

    GenICam::Client::CDeviceManager* m_pDevManager;
    CDeviceInfoWnd* m_pDeviceInfoWnd;
    CIPConfigWnd* m_pIPConfigWnd;
    QSplitter* m_pSplitter;
    CUpdateDevThread* m_pUpdateDevThread;
    QMenu* m_pHelpMenu;
    QAction* m_pAboutAction;
    int m_nDeviceInfoWndIndex;
    int m_nDeviceInfoWndStretch;
    int m_nIPConfigWndIndex;
    int m_nIPConfigWndStretch;
    int m_nX;
    int m_nY;
    int m_nWidth;
    int m_nHeight;
    QMutex m_mutexUpdate;

    static CKestrel* ms_pKestrel;
};

#endif
