#ifndef KESTREL_GUI_UPDATEDEVTHREAD_H
#define KESTREL_GUI_UPDATEDEVTHREAD_H

#include <atomic>
#include <string>
#include <vector>

#include <QMutex>
#include <QThread>

namespace GenICam {
namespace Client {
class CDeviceManager;
}
}

// Refresh job of the window program, run on a thread of its own while the
// main window waits. Mode 0 refreshes once; any other mode refreshes until
// every given device ID is listed again, 25 s at most, or until the main
// window stops it.
class CUpdateDevThread : public QThread
{
public:
    CUpdateDevThread(GenICam::Client::CDeviceManager* pDeviceManager, int nMode,
                     const std::vector<std::string>& vecDeviceID);
    virtual ~CUpdateDevThread();

    bool IsUpdateSuccessful();
    // "{code}{text}" of the last failed refresh; read after the thread ended.
    std::string GetLastError();
    // A re-listing ends after its current pass.
    void Stop();

protected:
    virtual void run() override;

private:
    void __SetUpdateDevStatus(bool bStatus);
    void __SetLastError();
    void __RunOnce();
    void __RunUntilListed();

    unsigned long m_nPollInterval;
    GenICam::Client::CDeviceManager* m_pDeviceManager;
    int m_nMode;
    bool m_bUpdateSuccess;
    std::string m_strLastError;
    QMutex m_mutexSuccess;
    QMutex m_mutexError;
    QMutex m_mutexRunning;
    // Cleared by the GUI thread (close, destructor) while run() reads it.
    std::atomic<int> m_nRunning;
    // A stop that arrives before run() has set the running flag still counts.
    std::atomic<bool> m_bStopRequested;
    std::vector<std::string> m_vecDeviceID;
};

#endif
