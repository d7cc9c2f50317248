#include "common/offthread.h"

#include <QEventLoop>
#include <QThread>
#include <memory>

void runOffThread(const std::function<void()> &work)
{
    std::unique_ptr<QThread> worker(QThread::create(work));
    QEventLoop loop;
    // Queued to this thread, so an early end still finds the loop running.
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // A quit of the whole application also ends the loop: the work still ends first.
    worker->wait();
}
