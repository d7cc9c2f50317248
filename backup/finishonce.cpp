#include "backup/finishonce.h"

#include <QTimer>

void FinishOnce::now(Transfer::Failure failure, const QString &reason)
{
    if (done)
        return;
    done = true;
    emit transfer->finished(failure, reason);
}

void FinishOnce::later(Transfer::Failure failure, const QString &reason)
{
    QTimer::singleShot(0, transfer, [this, failure, reason] { now(failure, reason); });
}
