/*
 * Main window of the program, created once through GetInstance, which builds the splitter panels
 * and the Help menu, wires their signals and opens the device core; any failure in that chain
 * shows a message and closes the window as soon as the event loop runs. Every device-list refresh
 * passes through __UpdateDeviceList, which m_mutexUpdate admits one at a time: it disables the
 * panels, runs a CUpdateDevThread and waits for it, rebuilds the tree from the manager's present
 * lists, enables the panels again and emits SigUpdateDeviceListFinished. The destructor releases
 * the device core only if it was obtained.
 */
#include "Kestrel.h"

#include <new>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSplitter>
#include <QTimer>

#include "AboutDlg.h"
#include "DeviceInfoWnd.h"
#include "DeviceManager.h"
#include "GuiError.h"
#include "GuiWait.h"
#include "Helper.h"
#include "IPConfigWnd.h"
#include "UpdateDevThread.h"

using GenICam::Client::CDevice;
using GenICam::Client::CDeviceManager;
using GenICam::Client::Helper::MsgComposer;

// The single window; GetInstance sets it and SlotReleaseInstance deletes it and resets it to null.
CKestrel* CKestrel::ms_pKestrel = nullptr;

CKestrel* CKestrel::GetInstance()
{
    if (ms_pKestrel == nullptr)
    {
        try
        {
            // Only allocation failure leaves the pointer null. A construction that fails in any
            // other way still returns a window, which shows its error and closes itself.
            ms_pKestrel = new CKestrel(nullptr, Qt::WindowFlags());
        }
        catch (const std::bad_alloc&)
        {
            // The caller tells the user: "Not enough memory!".
            ms_pKestrel = nullptr;
        }
    }
    return ms_pKestrel;
}

CKestrel::CKestrel(QWidget* pParent, Qt::WindowFlags flags)
    : QMainWindow(pParent, flags),
      m_pDevManager(nullptr),
      m_pDeviceInfoWnd(nullptr),
      m_pIPConfigWnd(nullptr),
      m_pSplitter(nullptr),
      m_pUpdateDevThread(nullptr),
      m_pHelpMenu(nullptr),
      m_pAboutAction(nullptr),
      m_nDeviceInfoWndIndex(0),
      m_nDeviceInfoWndStretch(5),
      m_nIPConfigWndIndex(1),
      m_nIPConfigWndStretch(2),
      m_nX(150),
      m_nY(150),
      m_nWidth(800),
      m_nHeight(450),
      m_mutexUpdate()
{
    setWindowTitle(tr("Kestrel"));
    // Opens at 150,150 with 800 by 450 pixels.
    setGeometry(m_nX, m_nY, m_nWidth, m_nHeight);

    std::string strError;
    if (!__InitKestrelWidget(strError))
    {
        QMessageBox::information(this, tr("Error"), QString::fromLocal8Bit(strError.c_str()), QMessageBox::Ok);
        // Closes the window once the event loop runs, so that no refresh starts.
        QTimer* pTimer = new (std::nothrow) QTimer(this);
        if (pTimer != nullptr)
        {
            connect(pTimer, &QTimer::timeout, this, &QWidget::close);
            pTimer->start();
        }
    }
}

CKestrel::~CKestrel()
{
    // Only what this program put there: clearing it unconditionally would
    // destroy what another program offers.
    QClipboard* pClipboard = QApplication::clipboard();
    if (pClipboard != nullptr)
    {
        if (pClipboard->ownsSelection())
            pClipboard->clear(QClipboard::Selection);
        if (pClipboard->ownsClipboard())
            pClipboard->clear(QClipboard::Clipboard);
    }
    if (m_pDevManager != nullptr)
    {
        // The environment is closed before the singleton is released. Both steps are skipped when
        // GetInstanse returned null during initialisation.
        m_pDevManager->UnInitEnvironment();
        CDeviceManager::ReleaseInstance();
        m_pDevManager = nullptr;
    }
    // The job's destructor requests a stop and waits until its run() has returned.
    delete m_pUpdateDevThread;
    m_pUpdateDevThread = nullptr;
}

bool CKestrel::__InitKestrelWidget(std::string& strError)
{
    try
    {
        // The order is required: the connections need both panels and the About action from the UI
        // step. The || short-circuits, so strError holds the first failure and the later steps
        // never run.
        if (!__InitUIModule(strError) || !__ConnectSignalWithSlot(strError) || !__InitDeviceModule(strError))
            return false;
        // The first refresh is queued until the event loop runs, so the constructor returns before
        // any waiting or message box happens.
        QTimer::singleShot(0, this, qOverload<>(&CKestrel::SlotUpdateDeviceList));
        return true;
    }
    catch (...)
    {
        // Any exception from the steps above becomes error text, and the constructor reports it
        // like a failed step.
        strError = MsgComposer("{APP}{%s:line[%d]}{Unexpected Error!}", "__InitKestrelWidget", __LINE__);
        return false;
    }
}

bool CKestrel::__InitUIModule(std::string& strError)
{
    std::string strInner;
    // The inner text is wrapped once more with this function's tag and line.
    if (!__CreatCenterWindow(strInner) || !__CreatMeanu(strInner))
    {
        strError = MsgComposer("{APP}{%s:line[%d]}{%s}", "__InitUIModule", __LINE__, strInner.c_str());
        return false;
    }
    return true;
}

bool CKestrel::__CreatCenterWindow(std::string& strError)
{
    // All three are created before any check, so one failed allocation does not hide the others.
    // addWidget below reparents both panels into the splitter.
    m_pSplitter = new (std::nothrow) QSplitter(Qt::Horizontal, this);
    m_pDeviceInfoWnd = new (std::nothrow) CDeviceInfoWnd(Qt::Vertical, this);
    m_pIPConfigWnd = new (std::nothrow) CIPConfigWnd(this);
    if (m_pSplitter == nullptr || m_pDeviceInfoWnd == nullptr || m_pIPConfigWnd == nullptr)
    {
        strError = "Failed to creat UI window.";
        return false;
    }
    // The allocations can succeed while the shared GUI error state reports a failure; its text
    // then becomes the error.
    if (!CGuiError::IsSuccess())
    {
        strError = CGuiError::GetLastErrorInfo().toLocal8Bit().toStdString();
        return false;
    }
    m_pSplitter->addWidget(m_pDeviceInfoWnd);
    m_pSplitter->addWidget(m_pIPConfigWnd);
    // A stretch of 5 for the tree and 2 for the IP panel: of 700 spare pixels, about 500 go left
    // and 200 go right.
    m_pSplitter->setStretchFactor(m_nDeviceInfoWndIndex, m_nDeviceInfoWndStretch);
    m_pSplitter->setStretchFactor(m_nIPConfigWndIndex, m_nIPConfigWndStretch);
    setCentralWidget(m_pSplitter);
    return true;
}

bool CKestrel::__CreatMeanu(std::string& strError)
{
    // menuBar() creates the bar on its first call.
    m_pHelpMenu = menuBar()->addMenu(tr("&Help"));
    m_pAboutAction = new (std::nothrow) QAction(tr("&About"), this);
    if (m_pHelpMenu == nullptr || m_pAboutAction == nullptr)
    {
        strError = MsgComposer("{APP}{%s:line[%d]}{Create meanu error!}", "__CreatMeanu", __LINE__);
        return false;
    }
    m_pHelpMenu->addAction(m_pAboutAction);
    return true;
}

bool CKestrel::__ConnectSignalWithSlot(std::string& strError)
{
    typedef CDeviceManager* Manager;
    // The && chain stops at the first connect that fails, and every connection after it is left
    // out. Auto connections run direct on the GUI thread; a SigUpdateDeviceList() from the reset
    // worker's thread arrives queued.
    const bool bConnected =
        connect(this, qOverload<>(&CKestrel::SigUpdateDeviceList), this, qOverload<>(&CKestrel::SlotUpdateDeviceList)) &&
        connect(this, qOverload<Manager>(&CKestrel::SigUpdateDeviceList), m_pDeviceInfoWnd,
                qOverload<Manager>(&CDeviceInfoWnd::SigUpdateRyObjList)) &&
        (connect(this, qOverload<Manager, CDevice*>(&CKestrel::SigUpdateDeviceList), m_pDeviceInfoWnd,
                 qOverload<Manager, CDevice*>(&CDeviceInfoWnd::SigUpdateRyObjList)),
         true) &&
        connect(m_pIPConfigWnd, qOverload<>(&CIPConfigWnd::SigUpdateDeviceList), this,
                qOverload<>(&CKestrel::SlotUpdateDeviceList)) &&
        connect(this, &CKestrel::SigStartUpdateDev, m_pDeviceInfoWnd, &CDeviceInfoWnd::SigStartUpdateList) &&
        connect(m_pIPConfigWnd, &CIPConfigWnd::SigStartUpdateDev, m_pDeviceInfoWnd,
                &CDeviceInfoWnd::SigStartUpdateList) &&
        // Direct: Save and Auto Config wait inside their emit for the whole re-listing.
        connect(m_pIPConfigWnd, qOverload<const std::vector<std::string>&>(&CIPConfigWnd::SigUpdateDeviceList), this,
                qOverload<const std::vector<std::string>&>(&CKestrel::SlotUpdateDeviceList), Qt::DirectConnection) &&
        connect(this, &CKestrel::SigUpdateUI, m_pDeviceInfoWnd, &CDeviceInfoWnd::SlotUpdateUI) &&
        connect(this, &CKestrel::SigUpdateUI, m_pIPConfigWnd, &CIPConfigWnd::SlotUpdateUI) &&
        connect(m_pIPConfigWnd, qOverload<bool>(&CIPConfigWnd::SigUpdateUI), m_pIPConfigWnd,
                &CIPConfigWnd::SlotUpdateUI) &&
        connect(m_pDeviceInfoWnd, &CDeviceInfoWnd::SigRyObjSelected, m_pIPConfigWnd, &CIPConfigWnd::SlotRyObjSelected) &&
        connect(m_pAboutAction, &QAction::triggered, this, &CKestrel::SlotAbout) &&
        // The reset worker learns from here that the refresh it asked for has ended.
        connect(this, &CKestrel::SigUpdateDeviceListFinished, m_pIPConfigWnd,
                &CIPConfigWnd::SlotUpdateDeviceListFinished);
    if (!bConnected)
    {
        strError =
            MsgComposer("{APP}{%s:line[%d]}{Connect signals with slot error!}", "__ConnectSignalWithSlot", __LINE__);
        return false;
    }
    return true;
}

bool CKestrel::__InitDeviceModule(std::string& strError)
{
    // The manager is a process-wide singleton; the destructor hands it back through
    // ReleaseInstance.
    m_pDevManager = CDeviceManager::GetInstanse();
    if (m_pDevManager == nullptr)
    {
        strError = MsgComposer("{APP}{%s:line[%d]}{{CDeviceManager::GetInstance Error!}", "__InitDeviceModule",
                               __LINE__);
        return false;
    }
    // Any nonzero return means failure, and the manager's own description is shown to the user.
    if (m_pDevManager->InitEnvironment() != 0)
    {
        strError = m_pDevManager->GetLastErrorDescription();
        return false;
    }
    return true;
}

void CKestrel::SlotUpdateDeviceList()
{
    // Mode 0 refreshes once and shows its error.
    __UpdateDeviceList(0, std::vector<std::string>());
}

void CKestrel::SlotUpdateDeviceList(const std::vector<std::string>& vecDeviceID)
{
    // Mode 1 repeats refreshes until the given IDs are listed again; its errors are not shown (see
    // below).
    __UpdateDeviceList(1, vecDeviceID);
}

void CKestrel::__UpdateDeviceList(int nMode, const std::vector<std::string>& vecDeviceID)
{
    // Held only by an earlier refresh further down this thread's stack, whose
    // wait delivers queued requests: those are dropped.
    if (!m_mutexUpdate.tryLock())
        return;

    // Normally already null, since every refresh deletes its job at the end.
    delete m_pUpdateDevThread;
    m_pUpdateDevThread = new CUpdateDevThread(m_pDevManager, nMode, vecDeviceID);
    // The panels stay disabled for the whole wait, so no second action starts from them.
    emit SigUpdateUI(false);
    emit SigStartUpdateDev();
    bool bSuccess = false;
    std::string strError;
    // The result and error text are read only when the wait reports that the job ran.
    if (GuiWait::ForThread(m_pUpdateDevThread))
    {
        bSuccess = m_pUpdateDevThread->IsUpdateSuccessful();
        strError = m_pUpdateDevThread->GetLastError();
    }
    else
    {
        // The job's own flag would still say success: nothing was refreshed.
        strError = MsgComposer("{APP}{%s:line[%d]}{%s}", "SlotUpdateDeviceList", __LINE__,
                               "Failed to start the refresh thread.");
    }
    // Also after a failed refresh: it may already have deleted objects that
    // the old items stand for, so the tree is built from the present lists.
    emit SigUpdateDeviceList(m_pDevManager);
    // Only a single refresh reports to the user. A re-listing after Save or Auto Config fails
    // silently and still rebuilds the tree.
    if (!bSuccess && nMode == 0)
        QMessageBox::information(this, tr("Error"), QString::fromLocal8Bit(strError.c_str()), QMessageBox::Ok);
    emit SigUpdateUI(true);

    delete m_pUpdateDevThread;
    m_pUpdateDevThread = nullptr;
    // The lock is released before the finished signal, so a refresh requested in reaction to it is
    // not dropped by tryLock.
    m_mutexUpdate.unlock();
    emit SigUpdateDeviceListFinished();
}

void CKestrel::SlotAbout()
{
    // The dialog is modal and lives on the stack until it closes.
    CAboutDlg dlg(this);
    dlg.exec();
}

void CKestrel::SlotReleaseInstance()
{
    // The next GetInstance call builds a new window.
    delete ms_pKestrel;
    ms_pKestrel = nullptr;
}

void CKestrel::closeEvent(QCloseEvent* pEvent)
{
    // Closing is refused while the panel's reset or configure-all worker runs, because those
    // workers still emit to this window.
    if (m_pIPConfigWnd != nullptr && (m_pIPConfigWnd->m_bResetRunning || m_pIPConfigWnd->m_bConfigAllRunning))
    {
        pEvent->ignore();
        QMessageBox::information(this, QString(), tr("Thread is running, please try later"), QMessageBox::Ok,
                                 QMessageBox::NoButton);
        return;
    }
    // The refresh slot further down the stack still finishes its wait.
    if (m_pUpdateDevThread != nullptr)
        m_pUpdateDevThread->Stop();
    pEvent->accept();
}
