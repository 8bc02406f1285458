#ifndef KESTREL_GUI_RESETHANDLERTHREAD_H
#define KESTREL_GUI_RESETHANDLERTHREAD_H

#include <stdint.h>

#include <string>

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

namespace GenICam {
namespace Client {
class CDevice;
}
}

// Resets or reconnects one camera, then asks the main window to refresh
// until the camera is listed again with read/write access.
class CResetHandlerThread : public QThread
{
    Q_OBJECT

public:
    // pOwner is the CIPConfigWnd that starts the worker; the camera is
    // named by its device ID, which outlives every refresh, and the
    // operation is 2 (reset) or 1 (reconnect).
    CResetHandlerThread(void* pOwner, const std::string& strDevID, uint32_t nOperation);
    virtual ~CResetHandlerThread();

    bool GetResult();
    // GUI thread, after every refresh the main window finished: looks the
    // camera up while no refresh can run, and wakes the waiting poll.
    void DeviceListUpdated();

signals:
    void SigtUpdateResetLabel(QString strReset);

protected:
    virtual void run() override;

private:
    bool __ResetHandlerThread();
    // Waits until a refresh has finished after the one counted in nSeen.
    bool __WaitForRefresh(uint64_t nSeen);

    void* m_pOwner;
    unsigned long m_nPollInterval;
    QMutex m_objMutex;
    bool m_bResult;

    const std::string m_strDevID;
    const uint32_t m_nOperation;
    // Guarded by m_objMutex: refreshes finished since the start, and
    // whether the last one listed the camera with read/write access.
    uint64_t m_nRefreshCount;
    bool m_bListedAgain;
    QWaitCondition m_condRefresh;
    // Unlinked from its interface by the reset; the caller of the unlink
    // owns it, and it can go once a rebuilt tree no longer shows it.
    GenICam::Client::CDevice* m_pReleasedDevice;
};

#endif
