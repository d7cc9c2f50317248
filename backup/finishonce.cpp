/*
 * Emits a transfer's finished() at most once, either at once or from the next event-loop turn, and
 * opens upload sources through it.
 */
#include "backup/finishonce.h"

#include <QFile>
#include <QTimer>

bool FinishOnce::begin()
{
    if (begun || done)
        return false;
    begun = true;
    return true;
}

void FinishOnce::now(Transfer::Failure failure, const QString &reason)
{
    if (done)
        return;
    done = true;
    emit transfer->finished(failure, reason);
}

void FinishOnce::later(Transfer::Failure failure, const QString &reason)
{
    // The zero-delay lambda runs later on the transfer's thread; now() still drops it if another
    // verdict came first.
    QTimer::singleShot(0, transfer, [this, failure, reason] { now(failure, reason); });
}

bool openUploadSource(QFile &file, FinishOnce &verdict)
{
    if (file.open(QIODevice::ReadOnly))
        return true;
    verdict.later(Transfer::Failure::Other,
                  Transfer::tr("Cannot read %1: %2").arg(file.fileName(), file.errorString()));
    return false;
}
