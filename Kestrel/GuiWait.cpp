#include "GuiWait.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace GuiWait {

void ForThread(QThread* pThread)
{
    QEventLoop loop;
    QObject::connect(pThread, &QThread::finished, &loop, &QEventLoop::quit);
    pThread->start(QThread::InheritPriority);
    if (!pThread->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // A quitting application ends every event loop early; the thread's
    // result is still needed, so wait for it plainly then.
    pThread->wait();
}

void While(const std::function<bool()>& bStillWaiting)
{
    if (!bStillWaiting())
        return;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&]() {
        if (!bStillWaiting())
            loop.quit();
    });
    poll.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace GuiWait
