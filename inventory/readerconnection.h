#pragma once

#include "common/result.h"

#include <QMutex>
#include <QSqlDatabase>
#include <QString>

#include <functional>

// A read-only connection to an inventory's file for a reader thread, whose
// running statement another thread can stop. It is opened, used and closed
// on the reader thread; interrupt() may come from any thread.
class ReaderConnection
{
public:
    // Asked now and then inside a running statement, on the reader thread:
    // true ends it. It catches a stop that came just before the statement
    // started, which an interrupt would miss.
    using StopCheck = std::function<bool()>;
    // Runs on a connection just opened (a slow SQL function for a test).
    using SetUp = std::function<void(QSqlDatabase &db)>;

    ReaderConnection(const QString &name, StopCheck stopCheck);
    ~ReaderConnection();
    ReaderConnection(const ReaderConnection &) = delete;
    ReaderConnection &operator=(const ReaderConnection &) = delete;

    // Opens `file`, unless the connection is open on it already; fails with
    // the driver's reason.
    Result open(const QString &file, const SetUp &setUp = {});
    QSqlDatabase database() const;
    void close();

    // Any thread: ends the statement running on the connection, if any.
    void interrupt();

private:
    static int progress(void *connection);

    const QString m_name;
    const StopCheck m_stopCheck;
    QString m_file;
    // Guards m_handle: an interrupt never meets a closed handle. Untyped,
    // so that SQLite's names stay out of the headers that include this one.
    QMutex m_lock;
    void *m_handle = nullptr;
};
