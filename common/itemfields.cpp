/*
 * Holds the one table that describes every column of `items`: its enum number, column name,
 * caption, whether it is shown by default and its declared SQL type. all() builds the list once
 * and hands out the same vector on every call; field() indexes it by column number. So the rows
 * must stay in enum order, with one row per enum value before ColumnCount.
 */
#include "common/itemfields.h"

namespace ItemFields {

// A function-local static is built on the first call, and that initialization is thread-safe in
// C++11 and later; later calls return a reference to the same vector.
const QVector<Field> &all()
{
    // Rows follow the enum order, so a row moved out of place would make field(c).column differ
    // from c. The five rows with an empty caption, Id and the last four, are the hidden columns.
    // Nine rows, ItemName through PurchaseDate (columns 1..9), are shown by default.
    static const QVector<Field> fields = {
        {Id, "id", "", false, "int PRIMARY KEY"},
        {ItemName, "itemName", "Item Name", true, "char(200)"},
        {LocationId, "locationId", "Location", true, "int"},
        {Description, "description", "Description", true, "char(255)"},
        {Manufacturer, "manufacturer", "Manufacturer", true, "char(50)"},
        {ModelName, "modelName", "Model Name", true, "char(50)"},
        {SerialNumber, "serialNumber", "Serial Number", true, "char(50)"},
        {Category, "category", "Category", true, "char(50)"},
        {PurchasedFrom, "purchasedFrom", "Purchased From", true, "char(50)"},
        {PurchaseDate, "purchaseDate", "Purchase Date", true, "Date"},
        {PurchasedCondition, "purchasedCondition", "Purchased Condition", false, "char(50)"},
        {PurchasedPrice, "purchasedPrice", "Purchased Price", false, "char(50)"},
        {Quantity, "quantity", "Quantity", false, "char(50)"},
        {TotalPrice, "totalPrice", "Total Price", false, "char(50)"},
        {CompanyName, "companyName", "Company Name", false, "char(50)"},
        {Address, "address", "Address", false, "char(50)"},
        {City, "city", "City", false, "char(50)"},
        {State, "state", "State", false, "char(50)"},
        {ZipCode, "zipCode", "Zip Code", false, "char(50)"},
        {PhoneNumber, "phoneNumber", "Phone Number", false, "char(50)"},
        {WebsiteUrl, "websiteUrl", "Website Url", false, "char(50)"},
        {EmailAddress, "emailAddress", "Email Address", false, "char(50)"},
        {PolicyNumber, "policyNumber", "Policy Number", false, "char(50)"},
        {WarrantyTerm, "warrantyTerm", "Warranty Term", false, "char(50)"},
        {ExpirationDate, "expirationDate", "Expiration Date", false, "Date"},
        {CurrentCondition, "currentCondition", "Current Condition", false, "char(50)"},
        {AssessmentDate, "assessmentDate", "Assessment Date", false, "Date"},
        {AppraisedBy, "appraisedBy", "Appraised By", false, "char(50)"},
        {PhoneNumber2, "phoneNumber2", "Appraisal Phone Number", false, "char(50)"},
        {EmailAddress2, "emailAddress2", "Appraisal Email Address", false, "char(50)"},
        {CurrentValue, "currentValue", "Current Value", false, "char(50)"},
        {DescriptionPicture, "descriptionPicture", "", false, "char(50)"},
        {DatePicture, "datePicture", "", false, "Date"},
        {Notes, "notes", "", false, "Text"},
        {Picture, "picture", "", false, "Blob"},
    };
    return fields;
}

const Field &field(int column)
{
    // A column outside 0..34 is out of range for at(); ColumnCount (35) itself is one.
    return all().at(column);
}

} // namespace ItemFields
