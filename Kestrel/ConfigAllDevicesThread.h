#ifndef KESTREL_GUI_CONFIGALLDEVICESTHREAD_H
#define KESTREL_GUI_CONFIGALLDEVICESTHREAD_H

#include <QMutex>
#include <QThread>

// Runs one configure-all pass off the GUI thread for the panel's
// "Auto Config"; the panel re-lists the cameras afterwards.
class CConfigAllDevicesThread : public QThread
{
public:
    explicit CConfigAllDevicesThread(void* pOwner);
    virtual ~CConfigAllDevicesThread();

    bool GetResult();

protected:
    virtual void run() override;

private:
    bool __ConfigAllDevicesThread();

    void* m_pOwner;
    unsigned long m_nPollInterval;
    QMutex m_objMutex;
    bool m_bResult;
};

#endif
