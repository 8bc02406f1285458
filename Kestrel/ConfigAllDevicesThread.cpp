/*
 * Runs one configure-all pass of the device core on a worker thread and keeps its result under a
 * mutex, for the GUI thread to read once the run has ended. Before the pass it emits the owning
 * panel's signals that disable its controls and collapse the tree. Any exception from the pass
 * counts as failure. The opaque owner pointer must point to a CIPConfigWnd.
 */
#include "ConfigAllDevicesThread.h"

#include "IPConfigWnd.h"
#include "core/ConfigAllDevicesThread.h"

CConfigAllDevicesThread::CConfigAllDevicesThread(void* pOwner)
    : QThread(nullptr), m_pOwner(pOwner), m_nPollInterval(20), m_objMutex(), m_bResult(true)
{
}

CConfigAllDevicesThread::~CConfigAllDevicesThread()
{
    // Members such as the mutex must not be destroyed under a running thread, so destruction waits
    // here, polling every 20 ms.
    while (isRunning())
        QThread::msleep(m_nPollInterval);
}

bool CConfigAllDevicesThread::GetResult()
{
    QMutexLocker lock(&m_objMutex);
    return m_bResult;
}

void CConfigAllDevicesThread::run()
{
    __ConfigAllDevicesThread();
}

bool CConfigAllDevicesThread::__ConfigAllDevicesThread()
{
    CIPConfigWnd* pOwner = static_cast<CIPConfigWnd*>(m_pOwner);
    // Queued to the GUI thread: the panel and the tree show that a run is on.
    emit pOwner->SigUpdateUI(TREE_ITEM_SYSTEM);
    emit pOwner->SigUpdateUI(false);
    emit pOwner->SigStartUpdateDev();

    bool bResult = false;
    try
    {
        GenICam::Client::CConfigAllDevicesThread pass;
        bResult = pass.ConfigAllDevicesThread();
    }
    catch (...)
    {
        bResult = false;
    }

    QMutexLocker lock(&m_objMutex);
    m_bResult = bResult;
    return bResult;
}
