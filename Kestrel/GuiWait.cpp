#include "GuiWait.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace GuiWait {

bool ForThread(QThread* pThread)
{
    QEventLoop loop;
    QObject::connect(pThread, &QThread::finished, &loop, &QEventLoop::quit);
    pThread->start(QThread::InheritPriority);
    // A thread the system refused (thread limit) is neither running nor
    // finished, and no finished() would ever end the loop.
    if (!pThread->isRunning() && !pThread->isFinished())
        return false;
    if (!pThread->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // A quitting application ends every event loop early; the thread's
    // result is still needed, so wait for it plainly then.
    pThread->wait();
    return true;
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
