#pragma once

#include "backup/transfer.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace TestSupport {

// What one run of a transfer did, as its signals told it.
struct TransferOutcome {
    int finishedCount = 0;
    Transfer::Failure failure = Transfer::Failure::Other;
    QString reason;
    QList<QPair<qint64, qint64>> progress;

    // "finished 1 time(s) with Put: reason": for failure messages.
    QString describe() const;
    // Empty when every value rose or stayed, every total was `total` and
    // the last value was `total`; else what was wrong.
    QString progressFault(qint64 total, bool mustReachTotal) const;
};

// Starts `transfer` and runs the event loop until it has finished or
// `timeoutMs` have passed, then a little longer to catch a second verdict.
// `onProgress` runs in the progress slot (to cancel mid-way, say).
TransferOutcome runTransfer(Transfer &transfer, int timeoutMs,
                            const std::function<void(qint64 done, qint64 total)> &onProgress = {});

// `size` bytes holding every byte value, line ends of every kind included, in
// an order that differs from file to file of the same size only by `seed`.
QByteArray transferTestBytes(qint64 size, quint32 seed = 1);

} // namespace TestSupport
