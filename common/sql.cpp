#include "common/sql.h"

#include <QSqlQuery>
#include <QVariant>

namespace Sql {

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

} // namespace Sql
