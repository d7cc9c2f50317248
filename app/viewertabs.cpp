/*
 * Builds the item viewer's three pages and fills them from one item record. The general and
 * warranty pages are described by the generalRows and warrantyRows tables. buildRows lays those
 * out as caption and value pairs, and showColumns copies each listed column into its label. Both
 * rely on valueLabels returning the labels in the same order as the table rows. The warranty
 * address row has no column of its own; showRecord fills it from four address fields. The picture
 * page decodes the record's picture bytes into a scaled pixmap. Each page's clear() empties its
 * labels.
 */
#include "app/viewertabs.h"

#include "app/recordtext.h"
#include "common/itemfields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QSqlRecord>
#include <QVBoxLayout>
#include <QVariant>

namespace {

// One caption and value row of a page.
struct Row {
    // The untranslated text is looked up through Tab::tr when the row is built.
    const char *caption;
    int column; // shown column, -1 when the page fills the value itself
};

QLabel *newValueLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The sunken panel frame marks a value label; captions are plain labels.
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return label;
}

// Builds caption/value rows under each other and returns the value labels in order.
template <typename Tab, size_t N>
void buildRows(Tab *tab, const Row (&rows)[N], const QList<QLabel *> &values)
{
    // The rows table and the label list must have equal length, and index i of one belongs to
    // index i of the other.
    Q_ASSERT(values.size() == int(N));
    auto *layout = new QVBoxLayout;
    for (size_t i = 0; i < N; ++i) {
        auto *row = new QHBoxLayout;
        auto *caption = new QLabel(Tab::tr(rows[i].caption), tab);
        // Captions are capped at 150 pixels, so most of the row's width goes to the values.
        caption->setMaximumWidth(150);
        row->addWidget(caption, 0);
        row->addWidget(values[i], 0);
        layout->addLayout(row, 0);
    }
    // The stretch keeps the rows at the top of the page when it is taller than they are.
    layout->addStretch(1);
    tab->setLayout(layout);
}

// The order here must match QGeneralTab::valueLabels, since rows and labels are paired by index.
const Row generalRows[] = {
    {QT_TRANSLATE_NOOP("QGeneralTab", "Item Name:"), ItemFields::ItemName},
    {QT_TRANSLATE_NOOP("QGeneralTab", "Location:"), ItemFields::LocationId},
    {QT_TRANSLATE_NOOP("QGeneralTab", "Description:"), ItemFields::Description},
    {QT_TRANSLATE_NOOP("QGeneralTab", "Manufacturer:"), ItemFields::Manufacturer},
    {QT_TRANSLATE_NOOP("QGeneralTab", "Model:"), ItemFields::ModelName},
    {QT_TRANSLATE_NOOP("QGeneralTab", "Serial Number:"), ItemFields::SerialNumber},
    {QT_TRANSLATE_NOOP("QGeneralTab", "Category:"), ItemFields::Category},
    {QT_TRANSLATE_NOOP("QGeneralTab", "Total Price:"), ItemFields::TotalPrice},
};

const Row warrantyRows[] = {
    {QT_TRANSLATE_NOOP("QWarrantyTab", "Company Name:"), ItemFields::CompanyName},
    {QT_TRANSLATE_NOOP("QWarrantyTab", "Address:"), -1},
    {QT_TRANSLATE_NOOP("QWarrantyTab", "Phone Number:"), ItemFields::PhoneNumber},
    {QT_TRANSLATE_NOOP("QWarrantyTab", "Website Url:"), ItemFields::WebsiteUrl},
    {QT_TRANSLATE_NOOP("QWarrantyTab", "Policy Number:"), ItemFields::PolicyNumber},
};

template <size_t N>
void showColumns(const Row (&rows)[N], const QList<QLabel *> &values, const QSqlRecord &record)
{
    for (size_t i = 0; i < N; ++i) {
        // A row with -1 keeps whatever text its label already had.
        if (rows[i].column >= 0)
            values[i]->setText(record.value(rows[i].column).toString());
    }
}

// setText() leaves a label that is empty already alone; clear() would
// repaint it, and the viewer's frames under it, on every re-read.
void clearLabels(const QList<QLabel *> &values)
{
    for (QLabel *value : values)
        value->setText(QString());
}

} // namespace

QGeneralTab::QGeneralTab(QWidget *parent)
    : QWidget(parent)
    , itemNameValue(newValueLabel(this))
    , locationValue(newValueLabel(this))
    , descriptionValue(newValueLabel(this))
    , manufacturerValue(newValueLabel(this))
    , modelValue(newValueLabel(this))
    , serialNumberValue(newValueLabel(this))
    , categoryValue(newValueLabel(this))
    , totalPriceValue(newValueLabel(this))
{
    // The labels already exist from the member initialisers, so buildRows only has to place them.
    buildRows(this, generalRows, valueLabels());
}

QList<QLabel *> QGeneralTab::valueLabels() const
{
    // This order is the pairing key for generalRows, so reordering either one alone puts values
    // under the wrong captions.
    return {itemNameValue, locationValue, descriptionValue, manufacturerValue,
            modelValue, serialNumberValue, categoryValue, totalPriceValue};
}

void QGeneralTab::showRecord(const QSqlRecord &record)
{
    showColumns(generalRows, valueLabels(), record);
}

void QGeneralTab::clear()
{
    clearLabels(valueLabels());
}

QPictureTab::QPictureTab(QWidget *parent)
    : QWidget(parent)
    , pictureValue(new QLabel(this))
{
    auto *layout = new QVBoxLayout;
    layout->addWidget(pictureValue);
    layout->addStretch(1);
    setLayout(layout);
}

void QPictureTab::showRecord(const QSqlRecord &record)
{
    const QByteArray bytes = record.value(ItemFields::Picture).toByteArray();
    // An empty or null picture value clears the page instead of decoding.
    if (bytes.isEmpty()) {
        clear();
        return;
    }
    QPixmap picture;
    picture.loadFromData(bytes); // bytes that do not decode leave it empty
    pictureValue->setPixmap(picture);
    // Scaled contents stretch the picture to the label's size instead of its own.
    pictureValue->setScaledContents(true);
}

void QPictureTab::clear()
{
    pictureValue->clear();
}

QWarrantyTab::QWarrantyTab(QWidget *parent)
    : QWidget(parent)
    , companyNameValue(newValueLabel(this))
    , addressValue(newValueLabel(this))
    , phoneNumberValue(newValueLabel(this))
    , websiteUrlValue(newValueLabel(this))
    , policyNumberValue(newValueLabel(this))
{
    buildRows(this, warrantyRows, valueLabels());
}

QList<QLabel *> QWarrantyTab::valueLabels() const
{
    return {companyNameValue, addressValue, phoneNumberValue, websiteUrlValue, policyNumberValue};
}

void QWarrantyTab::showRecord(const QSqlRecord &record)
{
    // showColumns fills every row but the address row, which is written below.
    showColumns(warrantyRows, valueLabels(), record);
    QStringList parts;
    // The four parts go to RecordText::addressLine in the order address, city, state, zip.
    for (int column : {ItemFields::Address, ItemFields::City, ItemFields::State, ItemFields::ZipCode})
        parts << record.value(column).toString();
    addressValue->setText(RecordText::addressLine(parts));
}

void QWarrantyTab::clear()
{
    clearLabels(valueLabels());
}
