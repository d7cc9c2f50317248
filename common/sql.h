#pragma once

#include "common/result.h"

#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QSqlQuery;
struct sqlite3;
struct sqlite3_stmt;

namespace Sql {

// User text that must become part of a model filter: an SQL string literal
// with its single quotes doubled. Everything else is a bound parameter.
QString literal(const QString &text);

// The id for a new row of `table`: its largest id plus 1 (1 for an empty
// table), or the driver's words when it cannot be read. `table` is one of our
// own names.
Expected<int> nextId(const QString &table, const QSqlDatabase &db = QSqlDatabase::database());

// Prepares `statement` on `query`, binds `values` in order and runs it. On
// failure the result holds the driver's text; the rows, if any, stay on `query`.
Result run(QSqlQuery &query, const QString &statement, const QVariantList &values = {});

// As run(), on a query of its own on `db`, for statements whose rows do not matter.
Result exec(const QString &statement, const QVariantList &values = {},
            const QSqlDatabase &db = QSqlDatabase::database());

// SQLite's own handle under a Qt connection; null for another driver.
sqlite3 *handle(const QSqlDatabase &db);

// Runs a query on SQLite's handle with `values` bound in order and hands
// `row` each row's values, typed as Qt's SQLite driver types them. Skips
// what a QSqlQuery adds for every row (its cache, its record), which is most
// of the time of a short read.
using RowHandler = std::function<void(QVector<QVariant> &&values)>;
Result readRows(const QSqlDatabase &db, const QString &statement, const QVariantList &values, const RowHandler &row);

// How a read ended.
enum class ReadEnd {
    Done,    // every row was handed over
    Refused, // the statement was not taken: nothing was read
    TimeUp,  // the time given ran out; the rows read so far were handed over
    Failed,  // a row could not be read; the rows before it were handed over
};
struct Read {
    ReadEnd end = ReadEnd::Done;
    Result result;
};

// As readRows(), but gives up once `deadline` has expired, so that a read on
// the window's thread stays short whatever the statement. It takes SQLite's
// progress handler of the connection for the read: not for a connection
// that has one of its own.
Read readRowsUntil(const QSqlDatabase &db, const QString &statement, const QVariantList &values,
                   const RowHandler &row, const QDeadlineTimer &deadline);

// `statement` with each string literal made a numbered parameter (?1, ?2,
// ...) and the literal's text its value, in order: statements that differ
// only in their literals (the fast filter's, a keystroke apart) get one text.
// None for a statement with parameters of its own, one whose quotes do not
// close, or one with a literal its text and a bound value would read apart
// (a NUL, half a surrogate pair).
struct Parameters {
    QString statement;
    QVariantList values;
};
std::optional<Parameters> withParameters(const QString &statement);

struct FinalizeStatement {
    void operator()(sqlite3_stmt *statement) const;
};

// Reads as readRowsUntil(), with the statements kept prepared on one
// connection and used again: preparing a long statement costs more than
// reading a screen of rows with it. A statement without values is kept with
// its literals as parameters (withParameters); one SQLite does not take in
// that form is read as it stands, unkept. Statements are reset after each
// read, so none holds the file.

class PreparedReads
{
public:
    PreparedReads();
    ~PreparedReads();
    PreparedReads(const PreparedReads &) = delete;
    PreparedReads &operator=(const PreparedReads &) = delete;

    Read readRowsUntil(const QSqlDatabase &db, const QString &statement, const QVariantList &values,
                       const RowHandler &row, const QDeadlineTimer &deadline);
    Result readRows(const QSqlDatabase &db, const QString &statement, const QVariantList &values,
                    const RowHandler &row);

    // Lets go of every statement. Needed before the connection closes:
    // SQLite does not close a connection that still has statements.
    void clear();
    int size() const { return int(m_statements.size()); }

    // Statements kept; the one used longest ago goes first.
    static constexpr int maxStatements = 8;

private:
    sqlite3 *m_handle = nullptr;
    bool m_utf8 = false; // the database keeps its text in UTF-8
    // The most recently used first.
    std::vector<std::pair<QString, std::unique_ptr<sqlite3_stmt, FinalizeStatement>>> m_statements;
};

} // namespace Sql
