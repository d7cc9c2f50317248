#include "common/itemfields.h"

namespace ItemFields {

const QVector<Field> &all()
{
    static const QVector<Field> fields = {
        {Id, "id", "", false},
        {ItemName, "itemName", "Item Name", true},
        {LocationId, "locationId", "Location", true},
        {Description, "description", "Description", true},
        {Manufacturer, "manufacturer", "Manufacturer", true},
        {ModelName, "modelName", "Model Name", true},
        {SerialNumber, "serialNumber", "Serial Number", true},
        {Category, "category", "Category", true},
        {PurchasedFrom, "purchasedFrom", "Purchased From", true},
        {PurchaseDate, "purchaseDate", "Purchase Date", true},
        {PurchasedCondition, "purchasedCondition", "Purchased Condition", false},
        {PurchasedPrice, "purchasedPrice", "Purchased Price", false},
        {Quantity, "quantity", "Quantity", false},
        {TotalPrice, "totalPrice", "Total Price", false},
        {CompanyName, "companyName", "Company Name", false},
        {Address, "address", "Address", false},
        {City, "city", "City", false},
        {State, "state", "State", false},
        {ZipCode, "zipCode", "Zip Code", false},
        {PhoneNumber, "phoneNumber", "Phone Number", false},
        {WebsiteUrl, "websiteUrl", "Website Url", false},
        {EmailAddress, "emailAddress", "Email Address", false},
        {PolicyNumber, "policyNumber", "Policy Number", false},
        {WarrantyTerm, "warrantyTerm", "Warranty Term", false},
        {ExpirationDate, "expirationDate", "Expiration Date", false},
        {CurrentCondition, "currentCondition", "Current Condition", false},
        {AssessmentDate, "assessmentDate", "Assessment Date", false},
        {AppraisedBy, "appraisedBy", "Appraised By", false},
        {PhoneNumber2, "phoneNumber2", "Appraisal Phone Number", false},
        {EmailAddress2, "emailAddress2", "Appraisal Email Address", false},
        {CurrentValue, "currentValue", "Current Value", false},
        {DescriptionPicture, "descriptionPicture", "", false},
        {DatePicture, "datePicture", "", false},
        {Notes, "notes", "", false},
        {Picture, "picture", "", false},
    };
    return fields;
}

const Field &field(int column)
{
    return all().at(column);
}

} // namespace ItemFields
