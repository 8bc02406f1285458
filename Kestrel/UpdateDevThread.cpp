/*
 * Runs a device-list refresh on its own thread for the main window. Mode 0 calls UpdateDeviceList
 * once; any other mode repeats it until CheckDeviceFromList finds the given IDs, the elapsed time
 * passes 25000 ms, or Stop clears the running flag. The status and error text sit behind separate
 * mutexes, so the GUI thread reads them through the getters.
 */
#include "UpdateDevThread.h"

#include <stdint.h>

#include "DeviceManager.h"
#include "StopWatch.h"

namespace {

// The refresh ignores it; it is the value every caller passes.
const uint64_t kRefreshTimeoutMs = 3000;
// Cameras that restart their IP configuration are given this long to return.
const int kRelistBudgetMs = 25000;

} // namespace

CUpdateDevThread::CUpdateDevThread(GenICam::Client::CDeviceManager* pDeviceManager, int nMode,
                                   const std::vector<std::string>& vecDeviceID)
    : QThread(nullptr),
      m_nPollInterval(20),
      m_pDeviceManager(pDeviceManager),
      m_nMode(nMode),
      m_bUpdateSuccess(true),
      m_strLastError(),
      m_nRunning(0),
      m_bStopRequested(false),
      m_vecDeviceID(vecDeviceID)
{
}

CUpdateDevThread::~CUpdateDevThread()
{
    // Stops a re-listing, then polls every 20 ms until run() has returned, so the object is never
    // freed while run() uses it.
    Stop();
    while (isRunning())
        QThread::msleep(m_nPollInterval);
}

bool CUpdateDevThread::IsUpdateSuccessful()
{
    QMutexLocker lock(&m_mutexSuccess);
    return m_bUpdateSuccess;
}

std::string CUpdateDevThread::GetLastError()
{
    QMutexLocker lock(&m_mutexError);
    return m_strLastError;
}

void CUpdateDevThread::Stop()
{
    QMutexLocker lock(&m_mutexRunning);
    m_bStopRequested = true;
    // Both flags are set: m_nRunning ends a running loop after its pass, and m_bStopRequested
    // catches a stop that arrives before run() sets the flag.
    m_nRunning = 0;
}

void CUpdateDevThread::__SetUpdateDevStatus(bool bStatus)
{
    QMutexLocker lock(&m_mutexSuccess);
    m_bUpdateSuccess = bStatus;
}

void CUpdateDevThread::__SetLastError()
{
    const std::string strError = m_pDeviceManager->GetLastErrorDescription();
    QMutexLocker lock(&m_mutexError);
    m_strLastError = strError;
}

void CUpdateDevThread::run()
{
    if (m_nMode == 0)
        __RunOnce();
    else
        __RunUntilListed();
}

void CUpdateDevThread::__RunOnce()
{
    try
    {
        if (m_pDeviceManager->UpdateDeviceList(kRefreshTimeoutMs) != 0)
        {
            __SetLastError();
            __SetUpdateDevStatus(false);
        }
    }
    catch (...)
    {
        // An exception only clears the status; the error text keeps any earlier value.
        __SetUpdateDevStatus(false);
    }
}

void CUpdateDevThread::__RunUntilListed()
{
    try
    {
        double dElapsedMs = 0.0;
        CStopWatch watch;
        watch.Start();
        m_nRunning = 1;
        if (m_bStopRequested)
            m_nRunning = 0;

        while (m_nRunning != 0)
        {
            if (m_pDeviceManager->UpdateDeviceList(kRefreshTimeoutMs) != 0)
            {
                __SetLastError();
                __SetUpdateDevStatus(false);
            }
            // Checked even after a failed refresh, so one failed pass does not end the loop.
            if (m_pDeviceManager->CheckDeviceFromList(m_vecDeviceID))
            {
                m_nRunning = 0;
                return;
            }
            // The times that watch.Stop(true) returns are summed across passes.
            dElapsedMs += watch.Stop(true);
            if (static_cast<int>(dElapsedMs) > kRelistBudgetMs)
            {
                // An exhausted budget is not marked as a failure; the status keeps its last value.
                m_nRunning = 0;
                return;
            }
        }
    }
    catch (...)
    {
        __SetUpdateDevStatus(false);
    }
}
