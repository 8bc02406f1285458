/*
 * Refreshes the device list through CDeviceManager, either once or in passes until the wanted
 * devices show up again. A failed refresh copies the manager's error description and clears the
 * success flag, which nothing sets back; an exception clears it without text. Passes are timed
 * with a lapping stopwatch whose laps are summed against the budget.
 */
#include "UpdateDevThread.h"

#include <stdio.h>
#include <unistd.h>

#include "DeviceManager.h"
#include "StopWatch.h"

namespace GenICam {
namespace Client {

namespace {

// The refresh itself ignores this; it is what every caller has always passed.
const uint64_t kRefreshTimeoutMs = 3000;
// Cameras that restart their IP configuration are given this long to return.
const int kRelistBudgetMs = 25000;
const useconds_t kPassPauseUs = 500000;

// Flushing makes each dot show at once; with no newline it would otherwise stay in stdout's
// buffer.
void WriteAndFlush(const char* text)
{
    fputs(text, stdout);
    fflush(stdout);
}

} // namespace

CUpdateDevThread::CUpdateDevThread(CDeviceManager* pDeviceManager, int mode, const std::vector<std::string>& devIDs)
    : m_pDeviceManager(pDeviceManager),
      m_nMode(mode),
      m_bUpdateSuccess(true),
      m_strLastError(),
      m_nRunning(0),
      m_vecDevID(devIDs)
{
}

CUpdateDevThread::~CUpdateDevThread()
{
    m_nRunning = 0;
}

bool CUpdateDevThread::IsUpdateSuccessful()
{
    return m_bUpdateSuccess;
}

void CUpdateDevThread::__SetUpdateDevStatus(bool status)
{
    m_bUpdateSuccess = status;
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
            m_strLastError = m_pDeviceManager->GetLastErrorDescription();
            __SetUpdateDevStatus(false);
        }
    }
    catch (...)
    {
        __SetUpdateDevStatus(false);
    }
}

void CUpdateDevThread::__RunUntilListed()
{
    try
    {
        double elapsedMs = 0.0;
        CStopWatch watch;
        watch.Start();
        m_nRunning = 1;

        while (m_nRunning != 0)
        {
            WriteAndFlush(".");

            // A failed refresh does not end the loop; the next pass tries again.
            if (m_pDeviceManager->UpdateDeviceList(kRefreshTimeoutMs) != 0)
            {
                m_strLastError = m_pDeviceManager->GetLastErrorDescription();
                __SetUpdateDevStatus(false);
            }

            if (m_pDeviceManager->CheckDeviceFromList(m_vecDevID))
            {
                m_nRunning = 0;
                WriteAndFlush("\n");
                return;
            }

            // Each lap also holds the previous pause. With 2500 ms refreshes the sum is 2500, 5500
            // and so on: 23500 after eight passes and 26500 after the ninth, which ends the loop.
            elapsedMs += watch.Stop(true);
            if (static_cast<int>(elapsedMs) > kRelistBudgetMs)
            {
                // Spending the budget ends the loop but does not clear the success flag.
                m_nRunning = 0;
                WriteAndFlush("\n");
            }

            // Also after the pass that spent the budget.
            usleep(kPassPauseUs);
        }
    }
    catch (...)
    {
        __SetUpdateDevStatus(false);
        try
        {
            // The newline is written inside its own try so output trouble cannot throw out of the
            // handler.
            WriteAndFlush("\n");
        }
        catch (...)
        {
        }
    }
}

} // namespace Client
} // namespace GenICam
