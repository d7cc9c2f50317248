#pragma once

#include "backup/transfer.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>

#include <functional>

namespace TestSupport {

// What one run of a transfer did, as its signals told it.
struct TransferOutcome {
    int finishedCount = 0;
    Transfer::Failure failure = Transfer::Failure::Other;
    QString reason;
    QList<QPair<qint64, qint64>> progress;

    // "finished 1 time(s) with Put: reason": for failure messages, which
    // also point to the server's log printed after them.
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

// Cancels `transfer` and answers how many verdicts it gave before cancel()
// returned (1: the cancel is reported at once, not later from the network).
int cancelCountingVerdicts(Transfer &transfer);

// A file of `size` bytes that takes no room (a hole); empty, or the reason.
QString makeSparseFile(const QString &path, qint64 size);

// A port on 127.0.0.1 that was free a moment ago: nothing listens there.
quint16 unusedPort();

// Collects the debug lines of one logging category (turned on meanwhile)
// while it lives; other messages go on to the previous handler.
class TraceCapture
{
public:
    explicit TraceCapture(const QString &category);
    ~TraceCapture();
    TraceCapture(const TraceCapture &) = delete;
    TraceCapture &operator=(const TraceCapture &) = delete;

    QString text() const; // every line caught, one a line
};

// Trusts `certificates` in this test process while it lives: they join the
// default configuration every socket starts from. The program itself never
// sets a CA list (that would stop Qt loading the system's store); tests of
// TLS itself use this, tests of trust run with the system's store (see
// tests/peers/with-system-ca.sh).
class TrustedInThisProcess
{
public:
    explicit TrustedInThisProcess(const QList<QSslCertificate> &certificates);
    ~TrustedInThisProcess();
    TrustedInThisProcess(const TrustedInThisProcess &) = delete;
    TrustedInThisProcess &operator=(const TrustedInThisProcess &) = delete;

private:
    QSslConfiguration previous;
};

// `size` bytes holding every byte value, line ends of every kind included, in
// an order that differs from file to file of the same size only by `seed`.
QByteArray transferTestBytes(qint64 size, quint32 seed = 1);

} // namespace TestSupport
