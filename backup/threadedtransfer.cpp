#include "backup/threadedtransfer.h"

ThreadedTransfer::ThreadedTransfer(std::unique_ptr<Transfer> work, const QString &threadName,
                                   Interrupt interruptWork, QObject *parent)
    : Transfer(parent), session(std::move(work)), interrupt(std::move(interruptWork))
{
    worker.setObjectName(threadName);
    session->moveToThread(&worker);
    // Progress crosses to this thread as one pending call at a time, holding
    // the latest figures: a fast session cannot flood the window's queue.
    connect(
        session.get(), &Transfer::progress, this,
        [this](qint64 done, qint64 total) {
            // The start is never merged into later figures: the dialog moves from 0.
            if (done == 0) {
                QMetaObject::invokeMethod(
                    this, [this, total] { emitUnlessDone(0, total); }, Qt::QueuedConnection);
                return;
            }
            const QMutexLocker lock(&latestLock);
            latest = {done, total};
            if (progressPosted)
                return;
            progressPosted = true;
            QMetaObject::invokeMethod(this, &ThreadedTransfer::forwardProgress, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    // Queued: the verdict crosses from the session's thread to this one.
    connect(session.get(), &Transfer::finished, this,
            [this](Failure failure, const QString &reason) { verdict.now(failure, reason); });
}

void ThreadedTransfer::forwardProgress()
{
    QPair<qint64, qint64> figures;
    {
        const QMutexLocker lock(&latestLock);
        figures = latest;
        progressPosted = false;
    }
    emitUnlessDone(figures.first, figures.second);
}

void ThreadedTransfer::emitUnlessDone(qint64 done, qint64 total)
{
    if (!verdict.isDone()) // nothing after a cancel
        emit progress(done, total);
}

ThreadedTransfer::~ThreadedTransfer()
{
    verdict.silence();
    stopSession();
}

void ThreadedTransfer::start()
{
    if (!verdict.begin())
        return;
    worker.start();
    QMetaObject::invokeMethod(session.get(), &Transfer::start, Qt::QueuedConnection);
}

void ThreadedTransfer::cancel()
{
    if (verdict.isDone())
        return;
    if (session) {
        if (interrupt)
            interrupt(*session);
        QMetaObject::invokeMethod(session.get(), &Transfer::cancel, Qt::QueuedConnection);
    }
    verdict.now(Failure::Cancelled, tr("The upload was cancelled."));
}

void ThreadedTransfer::stopSession()
{
    if (!session)
        return;
    session->disconnect(this);
    if (worker.isRunning()) {
        if (interrupt)
            interrupt(*session);
        // Its sockets and timers belong to the worker: they go there.
        Transfer *ending = session.release();
        QMetaObject::invokeMethod(
            ending, [ending] { delete ending; }, Qt::BlockingQueuedConnection);
        worker.quit();
        worker.wait();
    } else {
        session.reset();
    }
}
