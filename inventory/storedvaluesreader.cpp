/*
 * Runs the editors' list reads away from the window's thread. Each read becomes a Job kept in
 * m_jobs by id until it ends or is cancelled. A Worker made at the first read and moved to its own
 * QThread opens a read-only ReaderConnection to the file and runs the jobs in queue order. Results
 * return through a queued call to finished(), which drops cancelled jobs before calling done. An
 * in-memory database is read on the caller's thread, since a second connection would not see it.
 */
#include "inventory/storedvaluesreader.h"

#include "common/logging.h"
#include "inventory/readerconnection.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>

struct StoredValuesReader::Job {
    quint64 id = 0;
    Read read;
    Done done;
    // Atomic because the owner's thread sets it while the worker's thread reads it.
    std::atomic<bool> cancelled{false};
};

namespace {

bool isMemoryDatabase(const QString &name)
{
    // An empty name, ":memory:" and a URI with mode=memory all name SQLite in-memory databases.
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
        // Also stops a cancelled read that an interrupt came too early for.
        , m_connection(QStringLiteral("hoardwell-values-%1").arg(quintptr(this), 0, 16),
                       [this] { return m_running && m_running->cancelled.load(); })
    {
    }

    void run(const std::shared_ptr<Job> &job, StoredValuesReader *owner)
    {
        // A job cancelled while still queued is skipped without touching the file.
        if (job->cancelled.load())
            return;
        StoredValues values;
        Result result = m_connection.open(m_file, m_setUp);
        if (result) {
            // Marks the job as running only around the read, so interrupt() stops only this job.
            setRunning(job.get());
            result = job->read(m_connection.database(), &values);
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
        // A queued job that is not running is not interrupted; its cancelled flag makes run() skip
        // it.
        if (m_running == job)
            m_connection.interrupt();
    }

    void close() { m_connection.close(); }

private:
    void setRunning(const Job *job)
    {
        QMutexLocker lock(&m_lock);
        m_running = job;
    }

    const QString m_file;
    const SetUp m_setUp;
    ReaderConnection m_connection;
    // Guards m_running for interrupt() from another thread; only the
    // reader's thread sets it.
    QMutex m_lock;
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
    // The connection belongs to the worker's thread, so it is closed there, and the destructor
    // waits for that before ending the thread.
    QMetaObject::invokeMethod(worker, [worker] { worker->close(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

quint64 StoredValuesReader::read(Read read, Done done)
{
    auto job = std::make_shared<Job>();
    // Ids start at 1 and grow with each read.
    job->id = ++m_lastId;
    job->read = std::move(read);
    job->done = std::move(done);
    m_jobs.insert(job->id, job);

    if (isMemoryDatabase(m_db.databaseName())) {
        // Another connection would see another database: read here.
        StoredValues values;
        const Result result = job->read(m_db, &values);
        // Even this read's done runs later through the queue, so read() always returns the id
        // before done is called.
        QMetaObject::invokeMethod(
            this, [this, job, result, values] { finished(job, result, values); }, Qt::QueuedConnection);
        return job->id;
    }
    if (!m_worker) {
        // The Worker has no parent, so it can be moved to the new thread; the unique pointer owns
        // it, and the thread is a child of this object.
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
    // An unknown id, or one already finished or cancelled, does nothing.
    const std::shared_ptr<Job> job = m_jobs.take(id);
    if (!job)
        return;
    job->cancelled.store(true);
    if (m_worker)
        m_worker->interrupt(job.get());
}

void StoredValuesReader::stop()
{
    // The keys are copied first because cancel() removes entries from m_jobs.
    const QList<quint64> ids = m_jobs.keys();
    for (quint64 id : ids)
        cancel(id);
}

void StoredValuesReader::finished(const std::shared_ptr<Job> &job, const Result &result, const StoredValues &values)
{
    // A result can arrive after cancel() ran on this thread; such a job is dropped here.
    if (job->cancelled.load() || !m_jobs.contains(job->id))
        return;
    m_jobs.remove(job->id);
    if (!result)
        qCWarning(lcEditors) << "stored values could not be read:" << result.error();
    job->done(result, values);
}
