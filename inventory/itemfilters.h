#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>

// Filter strings for the item model. User text only ever enters them as an
// SQL string literal, so a quote in it can never end the literal.
namespace ItemFilters {

// The browser's first row; picking it (or a location of that name) lists all.
inline QString showAllText() { return QStringLiteral("- Show All -"); }

// Text typed into the fast filter, matched anywhere in nine columns.
QString fastFilter(const QString &text);

// `column` LIKE '%value%' (value keeps its % and _ wildcards).
QString contains(const char *column, const QString &value);

// Purchase dates between `from` and `to`, both included.
QString purchaseDateRange(const QDate &from, const QDate &to);

// The items of location `id`. Empty (all items) for the browser's show-all
// row and for a location that is named like it.
QString location(int id, const QString &name);

// The field searches, numbered as the search dialog takes them.
enum SearchField {
    ItemNameSearch = 1, LocationSearch, DescriptionSearch, ManufacturerSearch, ModelSearch,
    SerialNumberSearch, PurchaseDateSearch, PurchasePriceSearch, CategorySearch, PurchasedFromSearch
};

struct SearchKind {
    int kind;
    const char *title;
    const char *prompt;
    const char *column;        // filtered column; null for the date range
    const char *choicesQuery;  // distinct values for the combo box; null for no combo
};

// The kind's row, or null for a kind outside 1..10.
const SearchKind *searchKind(int kind);

// The non-empty texts of the first column that `statement` (one of our own,
// with `values` bound in order) returns, in the order the database returns
// them, at most `limit` of them unless it is negative; empty when the
// statement fails.
QStringList nonEmptyValues(const QString &statement, const QVariantList &values, const QSqlDatabase &db,
                           int limit = -1);

} // namespace ItemFilters
