/*
 * Asks for one location name and, on Ok, adds it to the inventory when the id is negative or
 * renames that location otherwise. The constructor lays a prompt and a line edit over the designer
 * form, and the form's Ok button runs addUpdateLocation, which turns the inventory's result into a
 * note, a warning or closing the dialog.
 */
#include "gui/editors/locationform.h"

#include "inventory/inventory.h"
#include "inventory/locations.h"
#include "ui_locationform.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

LocationForm::LocationForm(Inventory *document, int location, QWidget *parent)
    : QDialog(parent), ui(new Ui::LocationForm), inventory(document), locationId(location)
{
    ui->setupUi(this);

    auto *prompt = new QLabel(this);
    auto *layout = new QVBoxLayout(this);
    // The bottom margin leaves room for the form's own button row.
    layout->setContentsMargins(10, 10, 10, 100);
    layout->addWidget(prompt);
    setWindowTitle(QStringLiteral("Add New Location"));
    prompt->setText(QStringLiteral("Enter new location:"));

    nameEdit = new QLineEdit(this);
    // A negative id stands for a new location, so the edit starts empty; for id 3 it starts with
    // location 3's current name, read from the inventory's database.
    if (locationId >= 0)
        nameEdit->setText(Locations::nameOf(inventory->database(), locationId));
    layout->addWidget(nameEdit);
    nameEdit->setFocus();
    // Only the Ok button is wired here; nothing is written until it is clicked.
    connect(ui->okButton, &QPushButton::clicked, this, &LocationForm::addUpdateLocation);
}

LocationForm::~LocationForm()
{
    delete ui;
}

void LocationForm::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The base class sees the event first; after a language switch the designer form's texts are
    // set again.
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

void LocationForm::addUpdateLocation()
{
    const QString name = nameEdit->text();
    // The same negative-id test picks between adding and renaming, and the result's kind picks
    // what the dialog does next.
    const Expected<int> result =
        locationId < 0 ? inventory->addLocation(name) : inventory->renameLocation(locationId, name);
    switch (result.kind()) {
    // None is success and goes straight to accept.
    case Result::None:
        break;
    case Result::EmptyName:
        QMessageBox::information(this, tr("Add Location"), tr("Please provide location !"));
        break;
    case Result::Duplicate:
        QMessageBox::information(this, tr("Add Location"), QStringLiteral("This location is already exists!"));
        break;
    default:
        // Nothing was written: close without claiming a change.
        QMessageBox::warning(this, tr("Add Location"),
                             tr("The location could not be saved:\n%1").arg(result.error()));
        reject();
        return;
    }
    accept();
}
