/*
 * Splits the pane between the device tree and the object-info view with equal stretch, and wires
 * the signals between them. Construction failures are recorded in CGuiError rather than returned:
 * the constructor checks allocation first, then any error the child constructors recorded, then
 * the connections, and records the first problem it finds. The two overloads of SigUpdateRyObjList
 * map one to one onto the tree's two SlotUpdateDeviceList overloads, which qOverload tells apart.
 */
#include "DeviceInfoWnd.h"

#include <new>

#include "DeviceTreeWnd.h"
#include "GuiError.h"
#include "GuiLog.h"
#include "RyObjInfoWnd.h"

using GenICam::Client::CDevice;
using GenICam::Client::CDeviceManager;

CDeviceInfoWnd::CDeviceInfoWnd(Qt::Orientation orientation, QWidget* pParent)
    : QSplitter(orientation, pParent),
      m_pTreeWnd(nullptr),
      m_pInfoWnd(nullptr),
      m_nTreeIndex(0),
      m_nInfoIndex(1),
      m_nTreeStretch(1),
      m_nInfoStretch(1)
{
    QString strError;
    m_pTreeWnd = new (std::nothrow) CDeviceTreeWnd(this);
    m_pInfoWnd = new (std::nothrow) CRyObjInfoWnd(this);
    if (m_pTreeWnd == nullptr || m_pInfoWnd == nullptr)
    {
        strError = QObject::tr("Failed to creat UI window.");
        KESTREL_GUI_WARNING("Failed to create DeviceTreeWnd and RyObjectInfo View");
    }
    else if (!CGuiError::IsSuccess())
    {
        // The children record their own failures in CGuiError; that message is passed on
        // unchanged.
        strError = CGuiError::GetLastErrorInfo();
    }
    else
    {
        addWidget(m_pTreeWnd);
        addWidget(m_pInfoWnd);
        // Indices 0 and 1 follow the order of the two addWidget calls; equal factors share extra
        // space evenly.
        setStretchFactor(m_nTreeIndex, m_nTreeStretch);
        setStretchFactor(m_nInfoIndex, m_nInfoStretch);
        if (!__ConnectSignalsWithSlots())
        {
            KESTREL_GUI_WARNING("Failed to connect signals and slots");
            strError = QObject::tr("Failed to create device list window");
        }
    }
    if (!strError.isEmpty())
    {
        CGuiError::SetSuccessStatus(false);
        CGuiError::SetLastErrorInfo(strError);
    }
}

CDeviceInfoWnd::~CDeviceInfoWnd()
{
}

bool CDeviceInfoWnd::__ConnectSignalsWithSlots()
{
    if (!connect(this, qOverload<CDeviceManager*>(&CDeviceInfoWnd::SigUpdateRyObjList), m_pTreeWnd,
                 qOverload<CDeviceManager*>(&CDeviceTreeWnd::SlotUpdateDeviceList)))
        return false;
    if (!connect(this, qOverload<CDeviceManager*, CDevice*>(&CDeviceInfoWnd::SigUpdateRyObjList), m_pTreeWnd,
                 qOverload<CDeviceManager*, CDevice*>(&CDeviceTreeWnd::SlotUpdateDeviceList)))
        return false;
    if (!connect(this, &CDeviceInfoWnd::SigStartUpdateList, m_pTreeWnd, &CDeviceTreeWnd::SlotStartUpdateDev))
        return false;
    // A tree selection goes both out through this splitter's own signal and straight to the info
    // view.
    if (!connect(m_pTreeWnd, &CDeviceTreeWnd::SigCurItemSelected, this, &CDeviceInfoWnd::SigRyObjSelected))
        return false;
    return static_cast<bool>(
        connect(m_pTreeWnd, &CDeviceTreeWnd::SigCurItemSelected, m_pInfoWnd, &CRyObjInfoWnd::SlotSetCurObject));
}

void CDeviceInfoWnd::SlotUpdateUI(bool bEnable)
{
    // Only the info view is switched; the tree stays usable.
    m_pInfoWnd->setEnabled(bEnable);
}
