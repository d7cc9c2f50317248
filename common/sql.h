#pragma once

#include <QSqlDatabase>
#include <QString>

namespace Sql {

// User text that must become part of a model filter: an SQL string literal
// with its single quotes doubled. Everything else is a bound parameter.
QString literal(const QString &text);

// The id for a new row of `table`: its largest id plus 1 (1 for an empty
// table, 0 when the query yields no row). `table` is one of our own names.
int nextId(const QString &table, const QSqlDatabase &db = QSqlDatabase::database());

} // namespace Sql
