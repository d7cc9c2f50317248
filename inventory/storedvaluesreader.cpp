#include "inventory/storedvaluesreader.h"

#include "common/logging.h"
#include "common/sql.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSqlError>
#include <QThread>

#include <atomic>

#include <sqlite3.h>

struct StoredValuesReader::Job {
    quint64 id = 0;
    Read read;
    Done done;
    std::atomic<bool> cancelled{false};
};

namespace {

bool isMemoryDatabase(const QString &name)
{
    return name.isEmpty() || name == QLatin1String(":memory:") || name.contains(QLatin1String("mode=memory"));
}

} // namespace

// Lives in the reader's thread, which alone uses its connection.
class StoredValuesReader::Worker : public QObject
{
public:
    Worker(const QString &file, SetUp setUp)
        : m_file(file)
        , m_setUp(std::move(setUp))
        , m_connection(QStringLiteral("hoardwell-values-%1").arg(quintptr(this), 0, 16))
    {
    }

    void run(const std::shared_ptr<Job> &job, StoredValuesReader *owner)
    {
        if (job->cancelled.load())
            return;
        StoredValues values;
        Result result = open();
        if (result) {
            setRunning(job.get());
            result = job->read(QSqlDatabase::database(m_connection, false), &values);
            setRunning(nullptr);
        }
        if (job->cancelled.load())
            return;
        QMetaObject::invokeMethod(
            owner, [owner, job, result, values] { owner->finished(job, result, values); }, Qt::QueuedConnection);
    }

    // Any thread.
    void interrupt(const Job *job)
    {
        QMutexLocker lock(&m_lock);
        if (m_handle && m_running == job)
            sqlite3_interrupt(m_handle);
    }

    void close()
    {
        {
            QMutexLocker lock(&m_lock);
            m_handle = nullptr;
        }
        if (!QSqlDatabase::contains(m_connection))
            return;
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }

private:
    Result open()
    {
        if (QSqlDatabase::contains(m_connection) && QSqlDatabase::database(m_connection, false).isOpen())
            return Result::success();
        close();
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.setDatabaseName(m_file);
        if (!db.open()) {
            const QString why = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connection);
            return Result::failure(why);
        }
        if (m_setUp)
            m_setUp(db);
        sqlite3 *handle = Sql::handle(db);
        // Also stops a cancelled read that an interrupt came too early for.
        if (handle)
            sqlite3_progress_handler(handle, 1000, &Worker::progress, this);
        QMutexLocker lock(&m_lock);
        m_handle = handle;
        return Result::success();
    }

    void setRunning(const Job *job)
    {
        QMutexLocker lock(&m_lock);
        m_running = job;
    }

    // Reader thread, inside a read: only it sets m_running.
    static int progress(void *worker)
    {
        const Job *job = static_cast<Worker *>(worker)->m_running;
        return job && job->cancelled.load() ? 1 : 0;
    }

    const QString m_file;
    const SetUp m_setUp;
    const QString m_connection;
    // Guards m_handle and m_running for interrupt() from another thread.
    QMutex m_lock;
    sqlite3 *m_handle = nullptr;
    const Job *m_running = nullptr;
};

StoredValues storedTexts(const QStringList &texts)
{
    StoredValues values;
    values.reserve(texts.size());
    for (const QString &text : texts)
        values.append({text, QVariant()});
    return values;
}

StoredValuesReader::StoredValuesReader(const QSqlDatabase &db, QObject *parent) : QObject(parent), m_db(db)
{
}

StoredValuesReader::~StoredValuesReader()
{
    stop();
    if (!m_worker)
        return;
    Worker *worker = m_worker.get();
    QMetaObject::invokeMethod(worker, [worker] { worker->close(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

quint64 StoredValuesReader::read(Read read, Done done)
{
    auto job = std::make_shared<Job>();
    job->id = ++m_lastId;
    job->read = std::move(read);
    job->done = std::move(done);
    m_jobs.insert(job->id, job);

    if (isMemoryDatabase(m_db.databaseName())) {
        // Another connection would see another database: read here.
        StoredValues values;
        const Result result = job->read(m_db, &values);
        QMetaObject::invokeMethod(
            this, [this, job, result, values] { finished(job, result, values); }, Qt::QueuedConnection);
        return job->id;
    }
    if (!m_worker) {
        m_worker = std::make_unique<Worker>(m_db.databaseName(), m_setUp);
        m_thread = new QThread(this);
        m_thread->setObjectName(QStringLiteral("stored values reader"));
        m_worker->moveToThread(m_thread);
        m_thread->start();
    }
    Worker *worker = m_worker.get();
    QMetaObject::invokeMethod(worker, [worker, job, this] { worker->run(job, this); }, Qt::QueuedConnection);
    return job->id;
}

void StoredValuesReader::cancel(quint64 id)
{
    const std::shared_ptr<Job> job = m_jobs.take(id);
    if (!job)
        return;
    job->cancelled.store(true);
    if (m_worker)
        m_worker->interrupt(job.get());
}

void StoredValuesReader::stop()
{
    const QList<quint64> ids = m_jobs.keys();
    for (quint64 id : ids)
        cancel(id);
}

void StoredValuesReader::finished(const std::shared_ptr<Job> &job, const Result &result, const StoredValues &values)
{
    if (job->cancelled.load() || !m_jobs.contains(job->id))
        return;
    m_jobs.remove(job->id);
    if (!result)
        qCWarning(lcEditors) << "stored values could not be read:" << result.error();
    job->done(result, values);
}
