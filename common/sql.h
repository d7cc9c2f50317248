#pragma once

#include "common/result.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <QVector>

#include <functional>

class QSqlQuery;
struct sqlite3;

namespace Sql {

// User text that must become part of a model filter: an SQL string literal
// with its single quotes doubled. Everything else is a bound parameter.
QString literal(const QString &text);

// The id for a new row of `table`: its largest id plus 1 (1 for an empty
// table), or the driver's words when it cannot be read. `table` is one of our
// own names.
Expected<int> nextId(const QString &table, const QSqlDatabase &db);

// Prepares `statement` on `query`, binds `values` in order and runs it. On
// failure the result holds the driver's text; the rows, if any, stay on `query`.
Result run(QSqlQuery &query, const QString &statement, const QVariantList &values = {});

// As run(), on a query of its own on `db`, for statements whose rows do not matter.
Result exec(const QString &statement, const QVariantList &values, const QSqlDatabase &db);

// SQLite's own handle under a Qt connection; null for another driver.
sqlite3 *handle(const QSqlDatabase &db);

// Runs a query on SQLite's handle with `values` bound in order and hands
// `row` each row's values, typed as Qt's SQLite driver types them. Skips
// what a QSqlQuery adds for every row (its cache, its record), which is most
// of the time of a short read.
using RowHandler = std::function<void(QVector<QVariant> &&values)>;
Result readRows(const QSqlDatabase &db, const QString &statement, const QVariantList &values, const RowHandler &row);

// Prepares `statement` on `db` without running it: fails with the database's
// reason when it refuses the statement (a second one is refused as Qt does).
Result check(const QSqlDatabase &db, const QString &statement);

} // namespace Sql
