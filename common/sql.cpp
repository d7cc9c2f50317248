#include "common/sql.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace Sql {

namespace {

Result failed(const QSqlQuery &query)
{
    const QString text = query.lastError().text().trimmed();
    return Result::failure(text.isEmpty() ? QStringLiteral("The database gave no reason.") : text);
}

} // namespace

QString literal(const QString &text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + doubled + QLatin1Char('\'');
}

int nextId(const QString &table, const QSqlDatabase &db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT MAX(id) FROM ") + table) || !query.next())
        return 0;
    return query.value(0).toInt() + 1;
}

Result run(QSqlQuery &query, const QString &statement, const QVariantList &values)
{
    // Nothing to bind: run the text as it is, without Qt's scan of a long
    // statement for placeholders.
    if (values.isEmpty())
        return query.exec(statement) ? Result::success() : failed(query);
    if (!query.prepare(statement))
        return failed(query);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return failed(query);
    return Result::success();
}

Result exec(const QString &statement, const QVariantList &values, const QSqlDatabase &db)
{
    QSqlQuery query(db);
    return run(query, statement, values);
}

sqlite3 *handle(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

} // namespace Sql
