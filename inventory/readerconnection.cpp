/*
 * Holds a named Qt SQLite connection opened read-only, and publishes its raw sqlite3 handle under
 * a mutex so that interrupt() from another thread never reaches a closed handle. A progress
 * handler asks the stop check while a statement runs; a true answer aborts that statement. open()
 * keeps the connection when it is already open on the same file.
 */
#include "inventory/readerconnection.h"

#include "common/sql.h"

#include <QMutexLocker>
#include <QSqlError>

#include <sqlite3.h>

ReaderConnection::ReaderConnection(const QString &name, StopCheck stopCheck)
    : m_name(name), m_stopCheck(std::move(stopCheck))
{
}

ReaderConnection::~ReaderConnection()
{
    close();
}

Result ReaderConnection::open(const QString &file, const SetUp &setUp)
{
    if (m_file == file && QSqlDatabase::contains(m_name) && QSqlDatabase::database(m_name, false).isOpen())
        return Result::success();
    // A connection open on another file is removed first, so the name can be added again.
    close();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    db.setDatabaseName(file);
    if (!db.open()) {
        const QString why = db.lastError().text();
        // The local handle is dropped before removeDatabase, so no copy of the connection is still
        // in use when it is removed.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        return Result::failure(why);
    }
    m_file = file;
    if (setUp)
        setUp(db);
    sqlite3 *handle = Sql::handle(db);
    if (handle && m_stopCheck)
        sqlite3_progress_handler(handle, 1000, &ReaderConnection::progress, this);
    QMutexLocker lock(&m_lock);
    // The handle is published last, once the connection is fully set up.
    m_handle = handle;
    return Result::success();
}

QSqlDatabase ReaderConnection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

void ReaderConnection::close()
{
    {
        QMutexLocker lock(&m_lock);
        // Cleared under the lock before the close, so a later interrupt() does nothing.
        m_handle = nullptr;
    }
    m_file.clear();
    if (!QSqlDatabase::contains(m_name))
        return;
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
}

void ReaderConnection::interrupt()
{
    QMutexLocker lock(&m_lock);
    if (m_handle)
        sqlite3_interrupt(static_cast<sqlite3 *>(m_handle));
}

int ReaderConnection::progress(void *connection)
{
    // A non-zero return makes SQLite abort the running statement.
    return static_cast<const ReaderConnection *>(connection)->m_stopCheck() ? 1 : 0;
}
