#pragma once

#include "common/result.h"
#include "inventory/readerconnection.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <functional>


// The statements of the item table. Rows are read from a sub-select whose
// output columns carry the names filters use ("location" is the location's
// name, "locationId" its id); the picture is never part of it.
namespace ItemQuery {

using Row = QVector<QVariant>;
using Rows = QVector<Row>;

// "items LEFT JOIN locations" with every column but the picture, under the
// names the filters know. Every item is there, with or without its location
// row; reports read their rows from it too, so they list what the table lists.
QString source();
// The quoted name of model column `column` in source().
QString columnName(int column);
// The 35 model columns over source(): the picture as a NULL without a name,
// so that a filter cannot take it for the picture field.
QString columnList();
// ORDER BY clause (with its keywords) for model column `column` (< 0: the
// table's own order), id breaking ties so that two reads give the same order.
QString orderBy(int column, Qt::SortOrder order);
QString whereClause(const QString &filter);

// All rows under `filter`, in `order`; `limit` > 0 reads only the first ones.
QString rowsStatement(const QString &filter, const QString &order, int limit = 0);
// The ids of those rows, in the same order.
QString idsStatement(const QString &filter, const QString &order);
// The rows whose ids are bound to `count` placeholders.
QString rowsByIdStatement(int count);

// Reads every row of `statement` (prepared, `values` bound) as model rows;
// on a failure `rows` holds those read before it.
Result readRows(const QSqlDatabase &db, const QString &statement, const QVariantList &values, Rows *rows);
// The first column of every row of `statement`, as ids.
Result readIds(const QSqlDatabase &db, const QString &statement, QVector<qint64> *ids);


} // namespace ItemQuery

// Reads the table's rows on its own read-only connection, in the thread it
// lives in. Only the newest job matters: an older one is stopped where it
// stands (SQLite's interrupt and a progress check) and its result dropped.
// A job stopped for another reason (a write that needed the file) is run again.
class ItemReader : public QObject
{
    Q_OBJECT

public:
    struct Job {
        quint64 generation = 0;
        QString file;
        QString firstStatement; // the first screen, with its LIMIT; empty when only the ids are wanted
        int firstLimit = 0;
        QString idsStatement;
    };
    using FirstHandler = std::function<void(quint64 generation, ItemQuery::Rows rows, Result result)>;
    using IdsHandler = std::function<void(quint64 generation, QVector<qint64> ids, Result result)>;
    using SetUp = std::function<void(QSqlDatabase &db)>;

    ItemReader(FirstHandler first, IdsHandler ids);
    ~ItemReader() override;

    // Any thread: `generation` is now the newest; an older running read stops.
    void supersede(quint64 generation);
    // Any thread: stops the running read so that a writer gets the file; the
    // read starts again afterwards.
    void yieldToWriter();
    quint64 newest() const { return m_newest.load(); }
    // Reads stopped because a newer job came (for tests and traces).
    int supersededReads() const { return m_superseded.load(); }

    // Reader thread.
    void run(const Job &job);
    void closeConnection();
    // Runs on the connection each time it is opened (reader thread).
    void setSetUp(SetUp setUp) { m_setUp = std::move(setUp); }

private:
    Result open(const QString &file);
    bool stale(const Job &job) const { return job.generation != m_newest.load(); }
    Result readAgainIfYielded(const Job &job, const std::function<Result()> &read);

    FirstHandler m_first;
    IdsHandler m_ids;
    SetUp m_setUp;
    QString m_connection;
    ReaderConnection m_reader;
    std::atomic<quint64> m_newest{0};
    std::atomic<quint64> m_running{0};
    std::atomic<int> m_yields{0};
    std::atomic<int> m_superseded{0};
};
