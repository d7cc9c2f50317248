#pragma once

#include "backup/transfer.h"

#include <QString>

class QFile;

// Emits a transfer's finished() exactly once: the first verdict wins, later
// ones (a reply after a cancel, say) are dropped.
class FinishOnce
{
public:
    explicit FinishOnce(Transfer *owner) : transfer(owner) {}

    // True the first time only, and only while no verdict is in (a cancel
    // before start() ends the transfer for good).
    bool begin();
    bool isDone() const { return done; }
    // Marks the transfer done without a signal (its owner is tearing it down).
    void silence() { done = true; }
    void now(Transfer::Failure failure, const QString &reason);
    // From the event loop, so that a verdict known inside start() does not
    // reach the caller before start() has returned.
    void later(Transfer::Failure failure, const QString &reason);

private:
    Transfer *transfer;
    bool begun = false;
    bool done = false;
};

// Opens the file an upload sends; when it cannot be read, the verdict Other
// with the reason follows from the event loop and this answers false.
bool openUploadSource(QFile &file, FinishOnce &verdict);
