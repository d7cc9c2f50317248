/*
 * Holds the SQL that lays out a new inventory and a structural check for an existing one. create
 * runs the statements in order on one query and stops at the first failure; isInventory compares
 * table columns with the ItemFields list.
 */
#include "app/inventoryschema.h"

#include "common/itemfields.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace InventorySchema {

namespace {

// Order matters: the locations table must exist before the row for the unassigned location is
// inserted into it.
const char *const statements[] = {
    "CREATE TABLE 'items' ('id' int PRIMARY KEY,'itemName' char(200),'locationId' int,"
    "'description' char(255),'manufacturer' char(50),'modelName' char(50),'serialNumber' char(50),"
    "'category' char(50),'purchasedFrom' char(50),'purchaseDate' Date,'purchasedCondition' char(50),"
    "'purchasedPrice' char(50),'quantity' char(50),'totalPrice' char(50),'companyName' char(50),"
    "'address' char(50),'city' char(50),'state' char(50),'zipCode' char(50),'phoneNumber' char(50),"
    "'websiteUrl' char(50),'emailAddress' char(50),'policyNumber' char(50),'warrantyTerm' char(50),"
    "'expirationDate' Date,'currentCondition' char(50),'assessmentDate' Date,'appraisedBy' char(50),"
    "'phoneNumber2' char(50),'emailAddress2' char(50),'currentValue' char(50),"
    "'descriptionPicture' char(50),'datePicture' Date,'notes' Text,'picture' Blob)",
    "CREATE TABLE 'locations' ('id' int PRIMARY KEY,'location' char(200))",
    "INSERT INTO 'locations' ('id', 'location') VALUES ('1', '')",
};

} // namespace

bool create(const QSqlDatabase &db, QString *error)
{
    QSqlQuery query(db);
    for (const char *statement : statements) {
        // The statements run without a transaction, so a failure after the first leaves the tables
        // already made.
        if (!query.exec(QString::fromLatin1(statement))) {
            if (error)
                *error = query.lastError().text();
            return false;
        }
    }
    return true;
}

bool isInventory(const QSqlDatabase &db)
{
    // record() returns an empty record for a table that does not exist, so a missing table fails
    // the contains checks below.
    const QSqlRecord items = db.record(QStringLiteral("items"));
    const QSqlRecord locations = db.record(QStringLiteral("locations"));
    if (!locations.contains(QStringLiteral("id")) || !locations.contains(QStringLiteral("location")))
        return false;
    // Only column presence is compared; extra columns and column types are not looked at.
    for (const auto &field : ItemFields::all()) {
        if (!items.contains(QString::fromLatin1(field.name)))
            return false;
    }
    return true;
}

} // namespace InventorySchema
