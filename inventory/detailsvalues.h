#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

// How the item editor turns stored item values into widget values and back.
namespace DetailsValues {

// The 51 codes of the state box, in the order it lists them.
const QStringList &stateCodes();

// Price text times quantity as decimal text. Computed in 64 bits: ten price
// digits times 99 does not fit 32. Text that is no whole number counts as 0.
QString totalPrice(const QString &priceText, int quantity);

// Dates are stored as "yyyy-MM-dd" text; an invalid date is stored as "".
QString dateText(const QDate &date);
// The stored text as a date; invalid when it is not "yyyy-MM-dd".
QDate storedDate(const QVariant &value);

// The stored quantity within 0..99 (the quantity box's range); 0 when it is
// not a whole number.
int storedQuantity(const QVariant &value);

// The location id stored for item `itemId`; -1 when there is none.
int itemLocationId(const QVariant &itemId, const QSqlDatabase &db);

// At most this many stored values are offered in one combo box's list.
constexpr int storedValuesLimit = 1000;

// The distinct non-empty values stored in item column `column` (one of the
// item field table's), in the order the database returns them, at most
// `storedValuesLimit` of them.
QStringList storedValues(int column, const QSqlDatabase &db);

// At most this many stored values are offered as completions of one text.
constexpr int completionsLimit = 50;

// A LIKE pattern (with ESCAPE '\') for the texts that start with `typed`:
// its %, _ and \ stand for themselves.
QString startsWithPattern(const QString &typed);

// The distinct values stored in the `items` column named `column` (one of
// our own names) that start with `typed`, letter case aside as SQL's LIKE
// takes it, in text order (so a value comes before the longer ones that
// start with it), at most `limit` of them; none for an empty `typed`.
QStringList completions(const QString &column, const QString &typed, const QSqlDatabase &db,
                        int limit = completionsLimit);

} // namespace DetailsValues
