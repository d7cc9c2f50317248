/*
 * Builds SQL filter clauses for the item model from typed text, dates and location ids, and keeps
 * the search dialog's table of field searches. User text enters a clause only through
 * Sql::literal. nonEmptyValues runs a statement and gathers the first column's non-empty texts,
 * for example to fill a search's combo box from that search's choicesQuery.
 */
#include "inventory/itemfilters.h"

#include "common/sql.h"

#include <QSqlQuery>
#include <QVariant>

namespace ItemFilters {

namespace {

// The nine columns of the fast filter; their order is the order of the OR clauses.
const char *const fastFilterColumns[] = {
    "itemname", "location", "description", "manufacturer", "modelName",
    "serialNumber", "category", "purchasedFrom", "purchasedPrice",
};

// One row per SearchField, found by searchKind. Item name has no choice list, and location takes
// its choices from the locations table, not from items. The date search has neither a column nor
// choices.
const SearchKind searchKinds[] = {
    {ItemNameSearch, "Search by Item Name", "Enter item name to search for:", "itemname", nullptr},
    {LocationSearch, "Search by Location", "Enter location to search for:", "location",
     "SELECT DISTINCT location FROM locations"},
    {DescriptionSearch, "Search by Description", "Enter description to search for:", "description",
     "SELECT DISTINCT description FROM items"},
    {ManufacturerSearch, "Search by Manufacturer", "Enter manufacturer to search for:", "manufacturer",
     "SELECT DISTINCT manufacturer FROM items"},
    {ModelSearch, "Search by Model", "Enter model to search for:", "modelName",
     "SELECT DISTINCT modelName FROM items"},
    {SerialNumberSearch, "Search by Serial number", "Enter serial number to search for:", "serialNumber",
     "SELECT DISTINCT serialNumber FROM items"},
    {PurchaseDateSearch, "Search by Purchased Date Name", "Enter purchased range to search for:", nullptr, nullptr},
    {PurchasePriceSearch, "Search by Purchase price", "Enter purchase price to search for:", "purchasedPrice",
     "SELECT DISTINCT purchasedPrice FROM items"},
    {CategorySearch, "Search by Category price", "Enter category to search for:", "category",
     "SELECT DISTINCT category FROM items"},
    {PurchasedFromSearch, "Search by Purchased From price", "Enter purchased from to search for:", "purchasedFrom",
     "SELECT DISTINCT purchasedFrom FROM items"},
};

} // namespace

QString contains(const char *column, const QString &value)
{
    // The value is wrapped in % on both sides, so "ab" gives column LIKE '%ab%'. Its own % and _
    // still act as wildcards.
    return QLatin1String(column) + QLatin1String(" LIKE ")
        + Sql::literal(QLatin1Char('%') + value + QLatin1Char('%'));
}

QString fastFilter(const QString &text)
{
    QStringList clauses;
    for (const char *column : fastFilterColumns)
        clauses << contains(column, text);
    // Text "x" gives nine clauses, "itemname LIKE '%x%' OR location LIKE '%x%' OR ...". Empty text
    // gives LIKE '%%' in each clause, which any non-NULL value matches.
    return clauses.join(QLatin1String(" OR "));
}

QString purchaseDateRange(const QDate &from, const QDate &to)
{
    // Both ends are included (>= and <=). Year first with zero-padded parts makes text order
    // follow date order.
    const QString format = QStringLiteral("yyyy-MM-dd");
    return QLatin1String("purchaseDate>=") + Sql::literal(from.toString(format))
        + QLatin1String(" AND purchaseDate<=") + Sql::literal(to.toString(format));
}

QString location(int id, const QString &name)
{
    // The test is on the name, not the id, so a real location named like the show-all row also
    // yields no filter.
    if (name == showAllText())
        return QString();
    // The id is an int, so it is written as a number with no literal quoting.
    return QLatin1String("locationId = ") + QString::number(id);
}

const SearchKind *searchKind(int kind)
{
    for (const SearchKind &row : searchKinds) {
        if (row.kind == kind)
            return &row;
    }
    return nullptr;
}

QStringList nonEmptyValues(const QString &statement, const QVariantList &values, const QSqlDatabase &db, int limit)
{
    QStringList texts;
    QSqlQuery query(db);
    // A statement that fails gives the same empty list as one that returns no rows.
    if (!Sql::run(query, statement, values))
        return texts;
    // SQLite makes the rows as they are stepped: stopping early reads no more.
    while ((limit < 0 || texts.size() < limit) && query.next()) {
        const QString text = query.value(0).toString();
        if (!text.isEmpty())
            texts << text;
    }
    return texts;
}

} // namespace ItemFilters
