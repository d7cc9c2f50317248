/*
 * Test helpers that run a Transfer through the event loop and record its signals, capture log
 * messages through a process-wide message handler, and prepare inputs: a sparse file, a recently
 * free port, extra trusted CA certificates and reproducible bytes. TraceCapture's constructor
 * clears the shared list and installs the handler, and its destructor restores the previous
 * handler and filter rules; text() reads the list in between. runTransfer connects its slots
 * before start() and disconnects them before returning, because they capture locals by reference.
 */
#include "support/transferrun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QMutex>
#include <QRandomGenerator>
#include <QTest>

namespace TestSupport {

namespace {

QStringList caught;
QMutex caughtLock; // traces may come from a transfer's worker thread
QtMessageHandler previousHandler = nullptr;

void catchTrace(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        const QMutexLocker lock(&caughtLock);
        caught << message;
    }
    // Every message is kept here; warnings and worse also reach the previous handler, while debug
    // lines stop here.
    if (type != QtDebugMsg && previousHandler)
        previousHandler(type, context, message);
}

} // namespace

TraceCapture::TraceCapture(const QString &category)
{
    {
        const QMutexLocker lock(&caughtLock);
        caught.clear();
    }
    // This replaces any earlier filter rules and turns on debug output for the one category, for
    // example "backup.debug=true".
    QLoggingCategory::setFilterRules(category + QStringLiteral(".debug=true"));
    previousHandler = qInstallMessageHandler(catchTrace);
}

TraceCapture::~TraceCapture()
{
    qInstallMessageHandler(previousHandler);
    // Empty rules undo the rule set in the constructor.
    QLoggingCategory::setFilterRules(QString());
}

QString TraceCapture::text() const
{
    const QMutexLocker lock(&caughtLock);
    return caught.join(QLatin1Char('\n'));
}

QString TransferOutcome::describe() const
{
    return QStringLiteral("finished %1 time(s) with %2: %3 (the server's log follows the failure)")
        .arg(finishedCount)
        .arg(QString::fromLatin1(QMetaEnum::fromType<Transfer::Failure>().valueToKey(int(failure))), reason);
}

QString TransferOutcome::progressFault(qint64 total, bool mustReachTotal) const
{
    qint64 last = 0;
    for (const auto &step : progress) {
        // For the steps (10,100) then (5,100), this returns "progress went back from 10 to 5".
        if (step.first < last)
            return QStringLiteral("progress went back from %1 to %2").arg(last).arg(step.first);
        if (step.second != total)
            return QStringLiteral("progress total %1, expected %2").arg(step.second).arg(total);
        last = step.first;
    }
    // With mustReachTotal set, no signals at all, or a last value of 90 of 100, is a fault;
    // without it an empty list passes.
    if (mustReachTotal && (progress.isEmpty() || last != total))
        return QStringLiteral("progress ended at %1 of %2 (%3 signals)").arg(last).arg(total).arg(progress.size());
    return QString();
}

TransferOutcome runTransfer(Transfer &transfer, int timeoutMs,
                            const std::function<void(qint64, qint64)> &onProgress)
{
    TransferOutcome outcome;
    const QMetaObject::Connection progressed =
        QObject::connect(&transfer, &Transfer::progress, [&outcome, &onProgress](qint64 done, qint64 total) {
            outcome.progress.append({done, total});
            if (onProgress)
                onProgress(done, total);
        });
    const QMetaObject::Connection ended =
        QObject::connect(&transfer, &Transfer::finished, [&outcome](Transfer::Failure failure, const QString &reason) {
            ++outcome.finishedCount;
            outcome.failure = failure;
            outcome.reason = reason;
        });
    transfer.start();
    // The deadline starts only after start() has returned.
    const QDeadlineTimer deadline(timeoutMs);
    while (outcome.finishedCount == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // A second verdict would show here. Nothing signals that a transfer has
    // nothing more to say: a late verdict would come from its worker thread
    // or its socket (a reply after a cancel), a loop turn or two after the
    // first on loopback. The wait can miss a very late one but cannot fail
    // a transfer that keeps to one verdict.
    if (outcome.finishedCount > 0)
        QTest::qWait(200);
    // Both lambdas refer to outcome and onProgress, so they must be disconnected before those go
    // out of scope.
    QObject::disconnect(progressed);
    QObject::disconnect(ended);
    return outcome;
}

int cancelCountingVerdicts(Transfer &transfer)
{
    int count = 0;
    // Only verdicts emitted during cancel() are counted; a queued one delivered later arrives
    // after the disconnect.
    const auto counting = QObject::connect(&transfer, &Transfer::finished, [&count] { ++count; });
    transfer.cancel();
    QObject::disconnect(counting);
    return count;
}

QString makeSparseFile(const QString &path, qint64 size)
{
    QFile file(path);
    // The reason returned is the path followed by the QFile error text.
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        return path + QStringLiteral(": ") + file.errorString();
    return QString();
}

quint16 unusedPort()
{
    QTcpServer probe;
    // This returns 0 if listening fails; the probe closes on return, so another process may take
    // the port before it is used.
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

TrustedInThisProcess::TrustedInThisProcess(const QList<QSslCertificate> &certificates)
    : previous(QSslConfiguration::defaultConfiguration())
{
    // The default configuration plus the certificates; the destructor puts back the saved
    // original.
    QSslConfiguration trusting = previous;
    trusting.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(trusting);
}

TrustedInThisProcess::~TrustedInThisProcess()
{
    QSslConfiguration::setDefaultConfiguration(previous);
}

QByteArray transferTestBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(seed);
    // A fixed seed gives the same bytes on every run.
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char(random.bounded(256));
    // This is 262 bytes: each of the 256 values once, then CR LF, LF, CR and CR LF.
    const QByteArray every = [] {
        QByteArray all;
        for (int value = 0; value < 256; ++value)
            all += char(value);
        return all + "\r\n\n\r\r\n";
    }();
    // This overwrites the start of the buffer; for a size of 100, only the first 100 of those
    // bytes are used.
    bytes.replace(0, qMin<qint64>(size, every.size()), every.left(size));
    return bytes;
}

} // namespace TestSupport
