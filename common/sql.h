#pragma once

#include "common/result.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

class QSqlQuery;
struct sqlite3;

namespace Sql {

// User text that must become part of a model filter: an SQL string literal
// with its single quotes doubled. Everything else is a bound parameter.
QString literal(const QString &text);

// The id for a new row of `table`: its largest id plus 1 (1 for an empty
// table, 0 when the query yields no row). `table` is one of our own names.
int nextId(const QString &table, const QSqlDatabase &db = QSqlDatabase::database());

// Prepares `statement` on `query`, binds `values` in order and runs it. On
// failure the result holds the driver's text; the rows, if any, stay on `query`.
Result run(QSqlQuery &query, const QString &statement, const QVariantList &values = {});

// As run(), on a query of its own on `db`, for statements whose rows do not matter.
Result exec(const QString &statement, const QVariantList &values = {},
            const QSqlDatabase &db = QSqlDatabase::database());

// SQLite's own handle under a Qt connection; null for another driver.
sqlite3 *handle(const QSqlDatabase &db);

} // namespace Sql
