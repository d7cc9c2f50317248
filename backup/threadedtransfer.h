#pragma once

#include "backup/finishonce.h"
#include "backup/transfer.h"

#include <QMutex>
#include <QPair>
#include <QThread>

#include <functional>
#include <memory>

// A transfer whose work (its session, a Transfer itself) runs on a thread of
// its own, so the GUI thread never waits for a server, a file or an encoder.
// The session's signals come across queued; a cancel is the verdict at once;
// the session is torn down on its own thread. finished() never comes from
// inside start().
class ThreadedTransfer : public Transfer
{
    Q_OBJECT

public:
    ~ThreadedTransfer() override;

    void start() override;
    void cancel() override;

protected:
    using Interrupt = std::function<void(Transfer &session)>;
    // `interrupt`, called from this thread while the session runs on its
    // own, makes it let go of a wait it cannot leave by itself (libcurl's,
    // say); it may be empty.
    ThreadedTransfer(std::unique_ptr<Transfer> session, const QString &threadName, Interrupt interrupt,
                     QObject *parent);

private:
    void forwardProgress();
    void emitUnlessDone(qint64 done, qint64 total);
    void stopSession();

    QThread worker;
    std::unique_ptr<Transfer> session; // lives on `worker`
    Interrupt interrupt;
    FinishOnce verdict{this};
    QMutex latestLock; // the session's thread writes, this one reads
    QPair<qint64, qint64> latest;
    bool progressPosted = false;
};
