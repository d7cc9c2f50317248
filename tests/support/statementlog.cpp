/*
 * Logs, through SQLite's trace hook on a Qt SQL connection, each statement started and the rows
 * returned for each statement text, so that tests can count reads. The constructor sets the hook
 * only when the driver hands out a sqlite3* handle; otherwise handle stays null and nothing is
 * logged.
 */
#include "support/statementlog.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace TestSupport {

StatementLog::StatementLog(const QSqlDatabase &db)
{
    const QVariant driverHandle = db.driver() ? db.driver()->handle() : QVariant();
    if (!driverHandle.isValid() || qstrcmp(driverHandle.typeName(), "sqlite3*") != 0)
        return;
    // The QVariant holds the sqlite3* pointer itself, so constData points at that pointer.
    handle = *static_cast<sqlite3 *const *>(driverHandle.constData());
    // A failed registration clears handle, so the destructor does not try to remove a hook that
    // was never set.
    if (handle && sqlite3_trace_v2(handle, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, &StatementLog::traced, this) != SQLITE_OK)
        handle = nullptr;
}

StatementLog::~StatementLog()
{
    if (handle)
        sqlite3_trace_v2(handle, 0, nullptr, nullptr);
}

int StatementLog::traced(unsigned kind, void *log, void *statement, void *)
{
    auto *self = static_cast<StatementLog *>(log);
    const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement)));
    // Rows are keyed by SQL text, so one statement run twice sums its rows, and report prints that
    // sum on each of its lines.
    if (kind == SQLITE_TRACE_STMT)
        self->run.append(sql);
    else if (kind == SQLITE_TRACE_ROW)
        ++self->rows[sql];
    return 0;
}

int StatementLog::rowsRead() const
{
    int total = 0;
    for (int n : rows)
        total += n;
    return total;
}

// Matches by substring: for example, part "items" counts the rows of every statement whose text
// contains that word.
int StatementLog::rowsRead(const QString &part) const
{
    int total = 0;
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        if (it.key().contains(part))
            total += it.value();
    }
    return total;
}

QString StatementLog::report() const
{
    QStringList lines;
    for (const QString &sql : run)
        lines << QStringLiteral("%1 [%2 rows]").arg(sql).arg(rows.value(sql));
    return lines.isEmpty() ? QStringLiteral("(no statement)") : lines.join(QLatin1Char('\n'));
}

void StatementLog::clear()
{
    run.clear();
    rows.clear();
}

} // namespace TestSupport
