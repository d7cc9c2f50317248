/*
 * Asks whether to delete one location and what becomes of its items: kept as unassigned (the
 * default), deleted, or moved to another location. The move choice and its combo box are created
 * only when at least one other location exists. Ok turns the ticked radio button into a
 * Locations::ItemPolicy and a target id, and hands both to the inventory's deleteLocation. The
 * dialog accepts on success; on failure it shows the error and rejects.
 */
#include "gui/editors/deletelocationform.h"

#include "inventory/inventory.h"
#include "inventory/locations.h"
#include "ui_deletelocationform.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QRadioButton>
#include <QVBoxLayout>

DeleteLocationForm::DeleteLocationForm(Inventory *document, int location, QWidget *parent)
    : QDialog(parent), ui(new Ui::DeleteLocationForm), inventory(document), locationId(location)
{
    ui->setupUi(this);

    auto *question = new QLabel(this);
    auto *layout = new QVBoxLayout(this);
    // The bottom margin leaves room for the form's own button row.
    layout->setContentsMargins(10, 10, 10, 100);
    layout->addWidget(question);
    setWindowTitle(QStringLiteral("Delete Selected Location"));

    // The name is looked up by the dialog's location id and serves only in the question text.
    const QString name = Locations::nameOf(inventory->database(), locationId);
    question->setText(QStringLiteral("Delete \"") + name + QStringLiteral("\" location?"));

    keepItemsRadio = new QRadioButton(QStringLiteral("Keep all items as unassigned"), this);
    deleteItemsRadio = new QRadioButton(QStringLiteral("Delete all items"), this);
    keepItemsRadio->setChecked(true);
    layout->addWidget(keepItemsRadio);
    layout->addWidget(deleteItemsRadio);

    const QList<Locations::Location> others = Locations::allBut(inventory->database(), locationId);
    // When this is false, reassignItemsRadio and targetLocationCombo stay null, so deleteLocation
    // checks it before touching either of them.
    hasOtherLocations = !others.isEmpty();
    if (hasOtherLocations) {
        targetLocationCombo = new QComboBox(this);
        // Each choice carries its id: two locations may share a name.
        for (const Locations::Location &other : others)
            targetLocationCombo->addItem(other.name, other.id);
        reassignItemsRadio = new QRadioButton(QStringLiteral("Re-assign all items to location:"), this);
        layout->addWidget(reassignItemsRadio);
        layout->addWidget(targetLocationCombo);
    }

    connect(ui->okButton, &QPushButton::clicked, this, &DeleteLocationForm::deleteLocation);
}

DeleteLocationForm::~DeleteLocationForm()
{
    delete ui;
}

void DeleteLocationForm::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

void DeleteLocationForm::deleteLocation()
{
    Locations::ItemPolicy policy = Locations::ItemPolicy::KeepAsUnassigned;
    // The target stays -1 unless the move choice is ticked; for example, keeping the items passes
    // KeepAsUnassigned with -1.
    int target = -1;
    if (deleteItemsRadio->isChecked()) {
        policy = Locations::ItemPolicy::DeleteItems;
    } else if (hasOtherLocations && reassignItemsRadio->isChecked()) {
        policy = Locations::ItemPolicy::Reassign;
        // Reads back the id stored beside the shown name, so of two locations both named "Garage",
        // the picked one is the one that receives the items.
        target = targetLocationCombo->currentData().toInt();
    }
    const Result removed = inventory->deleteLocation(locationId, policy, target);
    if (!removed) {
        // The transaction was rolled back: the location and its items are as they were.
        QMessageBox::warning(this, tr("Delete Location"),
                             tr("The location could not be deleted; nothing was changed.\n%1").arg(removed.error()));
        // A failed delete also ends the dialog as rejected, so the caller sees the same result as
        // after Cancel.
        reject();
        return;
    }
    accept();
}
