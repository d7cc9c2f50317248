#pragma once

#include "common/result.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QThread;

// One value an editor offers in a list: its text and what tells apart two
// of one text (invalid for lists of plain texts).
struct StoredValue {
    QString text;
    QVariant data;
};
using StoredValues = QList<StoredValue>;

// Plain texts as values.
StoredValues storedTexts(const QStringList &texts);

// Reads the values that the editors' lists offer on a read-only connection
// of its own to the open inventory's file, on a thread of its own, so that
// the window never waits for a list however many items there are. Reads
// run one at a time, in the order they were asked for; a read that is
// cancelled stops where it stands.
class StoredValuesReader : public QObject
{
    Q_OBJECT

public:
    // Runs on the reader's thread with the reader's connection; fills `values`.
    using Read = std::function<Result(const QSqlDatabase &db, StoredValues *values)>;
    // Runs on this object's thread once the read has ended, unless it was cancelled.
    using Done = std::function<void(const Result &result, const StoredValues &values)>;
    using SetUp = std::function<void(QSqlDatabase &db)>;

    // `db` is the open inventory's connection; the reader opens its file.
    explicit StoredValuesReader(const QSqlDatabase &db, QObject *parent = nullptr);
    // Stops the running read and waits for the thread, which is quick.
    ~StoredValuesReader() override;

    // Starts `read`; the id names it for cancel() and isPending().
    quint64 read(Read read, Done done);
    // Its `done` will not run.
    void cancel(quint64 id);
    // Cancels every read, so that a writer gets the file at once.
    void stop();
    // The read has neither ended nor been cancelled.
    bool isPending(quint64 id) const { return m_jobs.contains(id); }

    // For tests, before the first read: runs on the reader's connection when
    // it is opened, in the reader's thread (a slow SQL function, for example).
    void setSetUp(SetUp setUp) { m_setUp = std::move(setUp); }

private:
    struct Job;
    class Worker;

    void finished(const std::shared_ptr<Job> &job, const Result &result, const StoredValues &values);

    QSqlDatabase m_db;
    QThread *m_thread = nullptr;
    std::unique_ptr<Worker> m_worker;
    SetUp m_setUp;
    quint64 m_lastId = 0;
    QHash<quint64, std::shared_ptr<Job>> m_jobs;
};
