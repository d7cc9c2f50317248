/*
 * Converts between stored item values and the editor's widget values, and reads the value lists
 * offered by the editor's combo boxes and completers. Quantities are clamped to the quantity box's
 * range, and dates pass through "yyyy-MM-dd" text. The list queries go through
 * ItemFilters::nonEmptyValues; the column name is formatted into the SQL text, while the typed
 * text is bound as an escaped LIKE pattern.
 */
#include "inventory/detailsvalues.h"

#include "common/itemfields.h"
#include "common/sql.h"
#include "inventory/itemfilters.h"

#include <QSqlQuery>

namespace DetailsValues {

namespace {
constexpr qint64 minQuantity = 0;
constexpr qint64 maxQuantity = 99;
} // namespace

const QStringList &stateCodes()
{
    static const QStringList codes = {
        QStringLiteral("AK"), QStringLiteral("AL"), QStringLiteral("AR"), QStringLiteral("AZ"), QStringLiteral("CA"),
        QStringLiteral("CO"), QStringLiteral("CT"), QStringLiteral("DC"), QStringLiteral("DE"), QStringLiteral("FL"),
        QStringLiteral("GA"), QStringLiteral("HI"), QStringLiteral("IA"), QStringLiteral("ID"), QStringLiteral("IL"),
        QStringLiteral("IN"), QStringLiteral("KS"), QStringLiteral("KY"), QStringLiteral("LA"), QStringLiteral("MA"),
        QStringLiteral("MD"), QStringLiteral("ME"), QStringLiteral("MI"), QStringLiteral("MN"), QStringLiteral("MO"),
        QStringLiteral("MS"), QStringLiteral("MT"), QStringLiteral("NC"), QStringLiteral("ND"), QStringLiteral("NE"),
        QStringLiteral("NH"), QStringLiteral("NJ"), QStringLiteral("NM"), QStringLiteral("NV"), QStringLiteral("NY"),
        QStringLiteral("OH"), QStringLiteral("OK"), QStringLiteral("OR"), QStringLiteral("PA"), QStringLiteral("RI"),
        QStringLiteral("SC"), QStringLiteral("SD"), QStringLiteral("TN"), QStringLiteral("TX"), QStringLiteral("UT"),
        QStringLiteral("VA"), QStringLiteral("VT"), QStringLiteral("WA"), QStringLiteral("WI"), QStringLiteral("WV"),
        QStringLiteral("WY"),
    };
    return codes;
}

QString totalPrice(const QString &priceText, int quantity)
{
    bool ok = false;
    const qint64 price = priceText.toLongLong(&ok);
    // Example: "1250" with quantity 3 gives "3750", while "12.50" fails toLongLong and counts as
    // 0, giving "0".
    return QString::number((ok ? price : 0) * qint64(quantity));
}

QString dateText(const QDate &date)
{
    return date.toString(Qt::ISODate);
}

QDate storedDate(const QVariant &value)
{
    return QDate::fromString(value.toString(), QStringLiteral("yyyy-MM-dd"));
}

int storedQuantity(const QVariant &value)
{
    bool ok = false;
    const qint64 quantity = value.toString().toLongLong(&ok);
    // Clamping in 64 bits before narrowing keeps a huge text from wrapping around. "150" gives 99,
    // "-3" gives 0, "4000000000" gives 99, and "abc" gives 0.
    return ok ? int(qBound(minQuantity, quantity, maxQuantity)) : 0;
}

int itemLocationId(const QVariant &itemId, const QSqlDatabase &db)
{
    QSqlQuery query(db);
    // A failed query or a missing row gives -1, as does a value that does not convert to an
    // integer.
    if (!Sql::run(query, QStringLiteral("SELECT locationId FROM items WHERE id = ?"), {itemId}) || !query.next())
        return -1;
    bool ok = false;
    const int id = query.value(0).toInt(&ok);
    return ok ? id : -1;
}

QStringList storedValues(int column, const QSqlDatabase &db)
{
    const QString name = QLatin1String(ItemFields::field(column).name);
    // Column names cannot be bound, so the name and the limit are formatted into the SQL; `<> ''`
    // keeps empty texts out.
    return ItemFilters::nonEmptyValues(QStringLiteral("SELECT DISTINCT %1 FROM items WHERE %1 <> '' LIMIT %2")
                                           .arg(name)
                                           .arg(storedValuesLimit),
                                       {}, db);
}

QString startsWithPattern(const QString &typed)
{
    QString pattern;
    pattern.reserve(typed.size() + 1);
    // Each LIKE wildcard and the escape character get a backslash. Example: "50%_off" becomes
    // "50\%\_off%", which matches only texts starting with that literal prefix.
    for (const QChar c : typed) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char('\\'))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('%');
}

QStringList completions(const QString &column, const QString &typed, const QSqlDatabase &db, int limit)
{
    // Empty input returns no list without a query, because its pattern "%" would match every
    // stored value.
    if (typed.isEmpty())
        return {};
    // Only the typed text is bound; `column` goes into the SQL as it is given.
    return ItemFilters::nonEmptyValues(
        QStringLiteral("SELECT DISTINCT %1 FROM items WHERE %1 LIKE ? ESCAPE '\\' ORDER BY %1 LIMIT %2")
            .arg(column)
            .arg(limit),
        {startsWithPattern(typed)}, db);
}

} // namespace DetailsValues
