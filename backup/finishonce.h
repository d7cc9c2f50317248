#pragma once

#include "backup/transfer.h"

#include <QString>

// Emits a transfer's finished() exactly once: the first verdict wins, later
// ones (a reply after a cancel, say) are dropped.
class FinishOnce
{
public:
    explicit FinishOnce(Transfer *transfer) : transfer(transfer) {}

    bool isDone() const { return done; }
    // Marks the transfer done without a signal (its owner is tearing it down).
    void silence() { done = true; }
    void now(Transfer::Failure failure, const QString &reason);
    // From the event loop, so that a verdict known inside start() does not
    // reach the caller before start() has returned.
    void later(Transfer::Failure failure, const QString &reason);

private:
    Transfer *transfer;
    bool done = false;
};
