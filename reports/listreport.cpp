#include "reports/listreport.h"

#include "inventory/itemquery.h"
#include "common/logging.h"
#include "inventory/readerconnection.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QMutex>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>
#include <QWaitCondition>

#include <atomic>
#include <optional>

namespace Reports {

namespace {

const QString cancelled = QStringLiteral("The report was cancelled.");

} // namespace

// Reads the count and then the rows of a report on a thread of its own,
// which owns its connection from open to removal. At most `aheadRows` rows
// wait for the caller, so memory stays flat whatever the size.
class RowReader
{
public:
    RowReader(const QString &path, const QString &countStatement, const QString &selectStatement, int columns)
        // A statement that starts after a stop is ended by the stop check.
        : m_connection(QStringLiteral("hoardwell-report-%1").arg(serial.fetchAndAddRelaxed(1)),
                       [this] { return m_cancelled.load(); })
        , m_thread(QThread::create([this, path, countStatement, selectStatement, columns] {
            run(path, countStatement, selectStatement, columns);
        }))
    {
        m_thread->start();
    }

    ~RowReader()
    {
        stop();
        m_thread->wait();
    }

    // Any thread. Interrupts the statement running, if any.
    void stop()
    {
        QMutexLocker lock(&m_mutex);
        m_stopped = true;
        m_cancelled.store(true);
        m_connection.interrupt();
        m_changed.wakeAll();
    }

    // Waits a little for the count; none until it (or a failure) is there.
    std::optional<Expected<qint64>> counted()
    {
        QMutexLocker lock(&m_mutex);
        if (!m_counted && m_error.isEmpty() && !m_stopped)
            m_changed.wait(&m_mutex, waitMs);
        if (const Result failed = failure(); !failed)
            return Expected<qint64>(failed);
        if (m_counted)
            return Expected<qint64>(m_count);
        return std::nullopt;
    }

    // Waits a little for rows; none until some are moved to `rows` (up to
    // `max`), the table is complete (`*end`) or a failure is there.
    std::optional<Result> take(int max, QList<QStringList> *rows, bool *end)
    {
        QMutexLocker lock(&m_mutex);
        if (m_rows.isEmpty() && !m_finished && m_error.isEmpty() && !m_stopped)
            m_changed.wait(&m_mutex, waitMs);
        if (const Result failed = failure(); !failed)
            return failed;
        *end = m_rows.isEmpty() && m_finished;
        const qsizetype n = qMin<qsizetype>(max, m_rows.size());
        if (n > 0) {
            rows->append(m_rows.mid(0, n));
            m_rows.remove(0, n);
            m_changed.wakeAll(); // room to read ahead again
        }
        if (n > 0 || *end)
            return Result::success();
        return std::nullopt;
    }

private:
    // With the mutex held: a stop, or why the reading failed.
    Result failure() const
    {
        if (m_stopped)
            return Result::failure(Result::Cancelled, cancelled);
        return m_error.isEmpty() ? Result::success() : Result::failure(m_error);
    }

    static constexpr int sliceRows = 256;
    static constexpr int aheadRows = 2 * sliceRows;
    // Long enough not to spin, short enough that the window never waits on it.
    static constexpr int waitMs = 20;

    void run(const QString &path, const QString &countStatement, const QString &selectStatement, int columns)
    {
        const Result opened = m_connection.open(path);
        if (!opened)
            fail(QStringLiteral("The items could not be counted: ") + opened.error());
        else
            read(m_connection.database(), countStatement, selectStatement, columns);
        m_connection.close();
    }

    void read(const QSqlDatabase &db, const QString &countStatement, const QString &selectStatement, int columns)
    {
        {
            QSqlQuery count(db);
            if (!count.exec(countStatement) || !count.next()) {
                fail(QStringLiteral("The items could not be counted: ") + count.lastError().text());
                return;
            }
            QMutexLocker lock(&m_mutex);
            m_count = count.value(0).toLongLong();
            m_counted = true;
            m_changed.wakeAll();
            // An interrupt only reaches a statement that runs, so a stop
            // between the two is seen here.
            if (m_stopped)
                return;
        }
        // Forward only: the driver keeps one row at a time, not every row read.
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.exec(selectStatement)) {
            fail(QStringLiteral("The items could not be read: ") + query.lastError().text());
            return;
        }
        qCDebug(lcReports) << "list report of" << m_count << "rows:" << selectStatement;
        QList<QStringList> slice;
        for (;;) {
            slice.clear();
            while (slice.size() < sliceRows && query.next()) {
                QStringList values;
                values.reserve(columns);
                for (int c = 0; c < columns; ++c)
                    values << query.value(c).toString();
                slice.append(values);
            }
            const bool last = slice.size() < sliceRows;
            const QSqlError error = query.lastError();
            QMutexLocker lock(&m_mutex);
            if (m_stopped)
                return;
            if (last && error.isValid()) {
                m_error = QStringLiteral("The items could not be read: ") + error.text();
                m_changed.wakeAll();
                return;
            }
            while (!m_stopped && m_rows.size() >= aheadRows)
                m_changed.wait(&m_mutex);
            if (m_stopped)
                return;
            m_rows.append(slice);
            m_finished = last;
            m_changed.wakeAll();
            if (last)
                return;
        }
    }

    void fail(const QString &why)
    {
        QMutexLocker lock(&m_mutex);
        m_error = why;
        m_changed.wakeAll();
    }

    static inline QAtomicInt serial;
    QMutex m_mutex;
    QWaitCondition m_changed;
    ReaderConnection m_connection;
    bool m_stopped = false;
    std::atomic<bool> m_cancelled{false}; // m_stopped, for the progress check
    bool m_counted = false;
    qint64 m_count = 0;
    QList<QStringList> m_rows;
    bool m_finished = false;
    QString m_error;
    std::unique_ptr<QThread> m_thread;
};

bool SlicedReport::waitTurn() const
{
    if (m_waiter)
        return m_waiter();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return true;
}

QString SlicedReport::cancelledText()
{
    return cancelled;
}

ListReport::ListReport(const QString &sortTitle, const QVector<ReportColumn> &columns, const QSqlDatabase &db,
                       const QString &filter, int sortColumn)
    : m_sortTitle(sortTitle)
    , m_columns(columns)
    , m_db(db)
    , m_filter(filter)
    , m_sortColumn(sortColumn)
{
}

ListReport::~ListReport() = default;

void ListReport::cancel()
{
    if (m_reader)
        m_reader->stop();
}

QString ListReport::fromAndWhere() const
{
    // The rows the table reads, under its names: the same items (one whose
    // location row is missing too), and the filter means what it means there.
    return QStringLiteral(" FROM ") + ItemQuery::source() + ItemQuery::whereClause(m_filter);
}

QString ListReport::selectStatement() const
{
    QStringList expressions;
    for (const ReportColumn &c : m_columns)
        expressions << ItemQuery::columnName(c.column);
    return QStringLiteral("SELECT ") + expressions.join(QLatin1Char(',')) + fromAndWhere()
        + ItemQuery::orderBy(m_sortColumn, Qt::AscendingOrder);
}

QString ListReport::countStatement() const
{
    // Every item is listed, so without a filter the items are counted as they stand.
    if (m_filter.trimmed().isEmpty())
        return QStringLiteral("SELECT count(*) FROM items");
    return QStringLiteral("SELECT count(*)") + fromAndWhere();
}

Result ListReport::begin()
{
    m_reader.reset();
    m_rowCount = 0;
    m_reader = std::make_unique<RowReader>(m_db.databaseName(), countStatement(), selectStatement(), m_columns.size());
    std::optional<Expected<qint64>> count;
    while (!(count = m_reader->counted())) {
        if (!waitTurn()) {
            m_reader.reset();
            return Result::failure(Result::Cancelled, cancelled);
        }
    }
    if (!*count) {
        m_reader.reset();
        return count->result();
    }
    m_rowCount = count->value();
    return Result::success();
}

Result ListReport::readRows(int max, QList<QStringList> *rows)
{
    if (!m_reader)
        return Result::success();
    bool end = false;
    std::optional<Result> taken;
    while (!(taken = m_reader->take(max, rows, &end))) {
        if (!waitTurn()) {
            m_reader.reset();
            return Result::failure(Result::Cancelled, cancelled);
        }
    }
    if (!*taken || end)
        m_reader.reset(); // its statement ends, so no read lock stays behind
    return *taken;
}

QString ListReport::heading() const
{
    return listReportHeading(m_sortTitle);
}

QStringList ListReport::columnTitles() const
{
    QStringList titles;
    for (const ReportColumn &c : m_columns)
        titles << c.title;
    return titles;
}

QString wholeHtml(SlicedReport &report)
{
    if (!report.begin())
        return QString();
    QString html = report.heading() + listReportTableTag() + listReportHeaderRow(report.columnTitles());
    QList<QStringList> rows;
    for (;;) {
        rows.clear();
        if (!report.readRows(1000, &rows))
            return QString();
        if (rows.isEmpty())
            break;
        for (const QStringList &values : rows)
            html += listReportRow(values);
    }
    return html + listReportTail();
}

} // namespace Reports
