#include "ResetHandlerThread.h"

#include <QDeadlineTimer>

#include "Device.h"
#include "DeviceManager.h"
#include "IPConfigWnd.h"

using GenICam::Client::CDevice;
using GenICam::Client::CDeviceManager;

namespace {

// Polls of the camera; with 2000 + 500 ms each this is the "38S" the
// status line announces.
const int kPolls = 15;
const unsigned long kBeforeRequestMs = 2000;
const unsigned long kAfterRequestMs = 500;
// A refresh of every interface takes about a second; a refresh whose
// access probes all time out takes longer. The bound only keeps a lost
// notice from stopping the polls for good.
const int kRefreshWaitMs = 60000;

} // namespace

CResetHandlerThread::CResetHandlerThread(void* pOwner, const std::string& strDevID, uint32_t nOperation)
    : QThread(nullptr),
      m_pOwner(pOwner),
      m_nPollInterval(20),
      m_objMutex(),
      m_bResult(true),
      m_strDevID(strDevID),
      m_nOperation(nOperation),
      m_nRefreshCount(0),
      m_bListedAgain(false),
      m_pReleasedDevice(nullptr)
{
}

CResetHandlerThread::~CResetHandlerThread()
{
    while (isRunning())
        QThread::msleep(m_nPollInterval);
    // Not deleted when no refresh followed the reset: the tree may still
    // hold an item that points at it.
}

bool CResetHandlerThread::GetResult()
{
    QMutexLocker lock(&m_objMutex);
    return m_bResult;
}

void CResetHandlerThread::DeviceListUpdated()
{
    bool bListed = false;
    CDeviceManager* pManager = CDeviceManager::GetInstanse();
    const CDevice* pDevice = nullptr;
    if (pManager != nullptr && pManager->GetDevObjByID(m_strDevID, &pDevice) && pDevice != nullptr)
        bListed = pDevice->m_pDeviceInfo->m_nAccessStatus == 1;

    QMutexLocker lock(&m_objMutex);
    // The refresh has rebuilt the tree, so no item points at the unlinked camera any more.
    delete m_pReleasedDevice;
    m_pReleasedDevice = nullptr;
    m_bListedAgain = bListed;
    ++m_nRefreshCount;
    m_condRefresh.wakeAll();
}

void CResetHandlerThread::run()
{
    const bool bResult = __ResetHandlerThread();
    QMutexLocker lock(&m_objMutex);
    m_bResult = bResult;
}

bool CResetHandlerThread::__WaitForRefresh(uint64_t nSeen)
{
    QDeadlineTimer deadline(kRefreshWaitMs);
    QMutexLocker lock(&m_objMutex);
    while (m_nRefreshCount == nSeen)
    {
        if (!m_condRefresh.wait(&m_objMutex, deadline))
            break;
    }
    return m_nRefreshCount != nSeen && m_bListedAgain;
}

bool CResetHandlerThread::__ResetHandlerThread()
{
    CIPConfigWnd* pOwner = static_cast<CIPConfigWnd*>(m_pOwner);
    connect(this, &CResetHandlerThread::SigtUpdateResetLabel, pOwner, &CIPConfigWnd::SlotUpdateResetLabel);

    bool bResult = false;
    CDeviceManager* pManager = CDeviceManager::GetInstanse();
    CDevice* pDevice = nullptr;
    bool bSent = false;
    try
    {
        // No refresh runs here: the panel's click cannot arrive during one, and
        // this worker asks for the first one only further down.
        bSent = pManager != nullptr && pManager->GetDevObjByID(m_strDevID, &pDevice) && pDevice != nullptr &&
                pDevice->Reset(m_nOperation);
    }
    catch (...)
    {
        // The request's socket cannot be opened, for instance when the
        // interface lost its address since the last refresh: nothing was sent,
        // which is a failure like any other, not the end of the program.
        bSent = false;
    }
    if (bSent)
    {
        pDevice->ReleaseMeFromList();
        {
            QMutexLocker lock(&m_objMutex);
            m_pReleasedDevice = pDevice;
        }
        emit SigtUpdateResetLabel(tr("Reset/Reconnect the longest 38S"));

        for (int i = 0; i < kPolls && !bResult; ++i)
        {
            QThread::msleep(kBeforeRequestMs);
            uint64_t nSeen = 0;
            {
                QMutexLocker lock(&m_objMutex);
                nSeen = m_nRefreshCount;
            }
            // Queued: the main window refreshes on the GUI thread and then
            // reports back through DeviceListUpdated.
            emit pOwner->SigUpdateDeviceList();
            QThread::msleep(kAfterRequestMs);
            bResult = __WaitForRefresh(nSeen);
        }
    }

    emit SigtUpdateResetLabel(QString());
    return bResult;
}
