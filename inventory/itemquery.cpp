/*
 * Builds the SQL text that reads the item table and runs those reads, and provides a reader that
 * runs them on a connection of its own. Every statement reads from the one sub-select made by
 * source(), so filters and sort clauses use its output names. ItemReader::run takes a job through
 * these steps: it opens the file, reads the first screen of rows for the first handler, then reads
 * the ids of all matching rows, in the same order, for the ids handler. supersede() and
 * yieldToWriter() are called from other threads and stop the running read through shared atomics.
 * A read stopped for a writer is run again; one stopped by a newer job is dropped.
 */
#include "inventory/itemquery.h"

#include "common/itemfields.h"
#include "common/logging.h"
#include "common/sql.h"

#include <QThread>

namespace ItemQuery {

namespace {

QString quoted(const char *name)
{
    // Double quotes make the name an SQL identifier, so a field name that is also a keyword still
    // names a column.
    return QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"');
}

// The output name of a model column: column 2 is the location's name.
QString outputName(int column)
{
    // The location id's model column is mapped to the location name column that source() adds, so
    // sorting or filtering that column goes by the name, not the id.
    return column == ItemFields::LocationId ? QStringLiteral("\"location\"") : quoted(ItemFields::field(column).name);
}

} // namespace

QString columnName(int column)
{
    return outputName(column);
}

QString source()
{
    // The same text every time: made once.
    static const QString text = [] {
        QStringList columns;
        for (int c = 0; c < ItemFields::ColumnCount; ++c) {
            if (c == ItemFields::Picture)
                continue;
            const QString name = quoted(ItemFields::field(c).name);
            // Each column keeps its own name as its alias, so the outer select and filter texts
            // use it without the table prefix.
            columns << QStringLiteral("items.") + name + QStringLiteral(" AS ") + name;
            // An item whose location row is missing, or whose location has
            // no name, shows an empty name: searches, sorts and reports
            // take it as they take the unassigned location.
            if (c == ItemFields::LocationId)
                columns << QStringLiteral("COALESCE(locations.\"location\", '') AS \"location\"");
        }
        // Unsorted rows come in the table's own order.
        columns << QStringLiteral("items.rowid AS \"itemRowid\"");
        // A LEFT JOIN: an item whose location row is missing still shows.
        return QStringLiteral("(SELECT ") + columns.join(QLatin1Char(','))
            + QStringLiteral(" FROM items LEFT JOIN locations ON items.\"locationId\" = locations.\"id\")");
    }();
    return text;
}

QString columnList()
{
    static const QString text = [] {
        QStringList columns;
        for (int c = 0; c < ItemFields::ColumnCount; ++c)
            columns << (c == ItemFields::Picture ? QStringLiteral("NULL") : outputName(c));
        return columns.join(QLatin1Char(','));
    }();
    return text;
}

QString orderBy(int column, Qt::SortOrder order)
{
    const QString id = outputName(ItemFields::Id);
    const QString direction = order == Qt::AscendingOrder ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    // The picture is not in source(), and an out-of-range column has nothing to sort by, so both
    // fall back to the table's own order.
    if (column < 0 || column >= ItemFields::ColumnCount || column == ItemFields::Picture)
        return QStringLiteral(" ORDER BY \"itemRowid\"");
    if (column == ItemFields::Id)
        return QStringLiteral(" ORDER BY ") + id + direction;
    // Descending by a column x gives ` ORDER BY "x" DESC,` followed by the id column and ` ASC`:
    // ties are always broken by ascending id, whatever the direction.
    return QStringLiteral(" ORDER BY ") + outputName(column) + direction + QLatin1Char(',') + id
        + QStringLiteral(" ASC");
}

QString whereClause(const QString &filter)
{
    // The filter text goes in as it is, not bound; the parentheses keep it one expression before
    // the ORDER BY that follows. A filter of only spaces adds no WHERE.
    return filter.trimmed().isEmpty() ? QString() : QStringLiteral(" WHERE (") + filter + QLatin1Char(')');
}

QString rowsStatement(const QString &filter, const QString &order, int limit)
{
    QString sql = QStringLiteral("SELECT ") + columnList() + QStringLiteral(" FROM ") + source() + whereClause(filter)
        + order;
    // Zero or a negative limit reads every row.
    if (limit > 0)
        sql += QStringLiteral(" LIMIT ") + QString::number(limit);
    return sql;
}

QString idsStatement(const QString &filter, const QString &order)
{
    return QStringLiteral("SELECT ") + outputName(ItemFields::Id) + QStringLiteral(" FROM ") + source()
        + whereClause(filter) + order;
}

QString rowsByIdStatement(int count)
{
    QStringList marks;
    marks.reserve(count);
    // One placeholder per id: a count of 3 gives `IN (?,?,?)`.
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("SELECT ") + columnList() + QStringLiteral(" FROM ") + source() + QStringLiteral(" WHERE ")
        + outputName(ItemFields::Id) + QStringLiteral(" IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

namespace {

Sql::RowHandler appendTo(Rows *rows)
{
    return [rows](Row &&row) {
        // Padding or cutting to the model's column count keeps every row the same width; padded
        // values are invalid QVariants.
        row.resize(ItemFields::ColumnCount);
        rows->append(std::move(row));
    };
}

} // namespace

Result readRows(const QSqlDatabase &db, const QString &statement, const QVariantList &values, Rows *rows)
{
    return Sql::readRows(db, statement, values, appendTo(rows));
}

Result readIds(const QSqlDatabase &db, const QString &statement, QVector<qint64> *ids)
{
    // A NULL or non-numeric first column becomes id 0.
    return Sql::readRows(db, statement, {}, [ids](Row &&row) { ids->append(row.value(0).toLongLong()); });
}

} // namespace ItemQuery

// The object's address makes the connection name distinct among live readers. The stop check is
// true while the running generation is not the newest one.
ItemReader::ItemReader(FirstHandler first, IdsHandler ids)
    : m_first(std::move(first))
    , m_ids(std::move(ids))
    , m_connection(QStringLiteral("hoardwell-reader-%1").arg(quintptr(this), 0, 16))
    // A newer job stops the running read.
    , m_reader(m_connection, [this] { return m_running.load() != m_newest.load(); })
{
}

ItemReader::~ItemReader()
{
    closeConnection();
}

void ItemReader::supersede(quint64 generation)
{
    m_newest.store(generation);
    // Only a running read of another generation is stopped; an idle reader, or one already on that
    // generation, is left alone.
    if (m_running.load() != 0 && m_running.load() != generation)
        m_reader.interrupt();
}

void ItemReader::yieldToWriter()
{
    if (m_running.load() != 0) {
        // The count goes up before the interrupt, so readAgainIfYielded sees that a yield came
        // during its read.
        ++m_yields;
        m_reader.interrupt();
    }
}

Result ItemReader::open(const QString &file)
{
    return m_reader.open(file, m_setUp);
}

void ItemReader::closeConnection()
{
    m_reader.close();
}

// A runaway retry loop must end even if something keeps interrupting.
constexpr int maxReadAttempts = 1000;

Result ItemReader::readAgainIfYielded(const Job &job, const std::function<Result()> &read)
{
    Result result = Result::failure(QString());
    // The loop ends on success, on a stale job, or on a failure with no yield during it. Example:
    // a yield during attempt 1 moves m_yields from 0 to 1, so attempt 2 runs.
    for (int attempt = 0; attempt < maxReadAttempts; ++attempt) {
        const int yieldsBefore = m_yields.load();
        // Set before the read so that supersede(), yieldToWriter() and the stop check see which
        // generation is running; reset to 0 when idle.
        m_running.store(job.generation);
        result = read();
        m_running.store(0);
        if (result || stale(job) || m_yields.load() == yieldsBefore)
            break;
        qCDebug(lcTable) << "read of search" << job.generation << "gave way to a write; reading again";
        // Lets the writer thread take the file before the read starts again.
        QThread::yieldCurrentThread();
    }
    return result;
}

void ItemReader::run(const Job &job)
{
    if (stale(job))
        return;
    const Result opened = open(job.file);
    if (!opened) {
        // A failed open goes to the first handler with no rows, even for a job that has no first
        // statement.
        m_first(job.generation, {}, opened);
        return;
    }
    const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // No first statement: the rows shown need only their ids.
    if (!job.firstStatement.isEmpty()) {
        ItemQuery::Rows rows;
        const Result first = readAgainIfYielded(job, [&] {
            // Cleared on each attempt, so a retry does not add to the rows of an interrupted one.
            rows.clear();
            return ItemQuery::readRows(db, job.firstStatement, {}, &rows);
        });
        // The result of a job a newer one replaced is counted and never handed on.
        if (stale(job)) {
            ++m_superseded;
            return;
        }
        m_first(job.generation, rows, first);
        // Fewer rows than the screen asked for: they are all there are.
        if (!first || rows.size() < job.firstLimit)
            return;
    }

    QVector<qint64> ids;
    const Result read = readAgainIfYielded(job, [&] {
        ids.clear();
        return ItemQuery::readIds(db, job.idsStatement, &ids);
    });
    if (stale(job)) {
        ++m_superseded;
        return;
    }
    // The ids come in the order of the job's ids statement.
    m_ids(job.generation, ids, read);
}
