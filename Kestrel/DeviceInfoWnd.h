#ifndef KESTREL_GUI_DEVICEINFOWND_H
#define KESTREL_GUI_DEVICEINFOWND_H

#include <QSplitter>

#include "Device.h"
#include "DeviceManager.h"
#include "RyObjectBase.h"

class CDeviceTreeWnd;
class CRyObjInfoWnd;

// Left pane of the main window: the device tree above the property table.
// It relays the main window's refresh signals to the tree and the tree's
// selection to the panel.
class CDeviceInfoWnd : public QSplitter
{
    Q_OBJECT

public:
    CDeviceInfoWnd(Qt::Orientation orientation, QWidget* pParent = nullptr);
    virtual ~CDeviceInfoWnd();

signals:
    void SigRyObjSelected(const CRyObjectBase* pRyObject);
    void SigUpdateRyObjList(GenICam::Client::CDeviceManager* pDevManager);
    void SigUpdateRyObjList(GenICam::Client::CDeviceManager* pDevManager, GenICam::Client::CDevice* pObjDev);
    void SigStartUpdateList();

public slots:
    void SlotUpdateUI(bool bEnable);

private:
    bool __ConnectSignalsWithSlots();

    CDeviceTreeWnd* m_pTreeWnd;
    CRyObjInfoWnd* m_pInfoWnd;
    int m_nTreeIndex;
    int m_nInfoIndex;
    int m_nTreeStretch;
    int m_nInfoStretch;
};

#endif
