#pragma once

#include <QString>
#include <QVector>

// The fixed, ordered columns of the `items` table. Column numbers are the
// table's (and the item model's) column numbers.
namespace ItemFields {

enum Column {
    Id = 0, ItemName, LocationId, Description, Manufacturer, ModelName, SerialNumber, Category,
    PurchasedFrom, PurchaseDate, PurchasedCondition, PurchasedPrice, Quantity, TotalPrice,
    CompanyName, Address, City, State, ZipCode, PhoneNumber, WebsiteUrl, EmailAddress,
    PolicyNumber, WarrantyTerm, ExpirationDate, CurrentCondition, AssessmentDate, AppraisedBy,
    PhoneNumber2, EmailAddress2, CurrentValue, DescriptionPicture, DatePicture, Notes, Picture,
    ColumnCount
};

constexpr int FirstVisible = 1;    // user-visible fields are columns 1..30
constexpr int LastVisible = 30;
constexpr int VisibleCount = 30;

struct Field {
    int column;
    const char *name;      // column name in `items`
    const char *caption;   // untranslated caption, empty for hidden columns
    bool shownByDefault;
    const char *type;      // declared type in the CREATE statement
};

// All 35 columns, indexed by column number.
const QVector<Field> &all();
const Field &field(int column);

// Settings index of a user-visible column (its number minus 1).
inline int settingsIndex(int column) { return column - 1; }

} // namespace ItemFields
