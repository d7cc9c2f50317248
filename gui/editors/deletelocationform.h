#pragma once

#include <QDialog>

class QComboBox;
class QEvent;
class QRadioButton;
class Inventory;

namespace Ui {
class DeleteLocationForm;
}

// Deletes location `locationId`; its items become unassigned, are deleted,
// or move to another location.
class DeleteLocationForm : public QDialog
{
    Q_OBJECT

public:
    DeleteLocationForm(Inventory *inventory, int locationId, QWidget *parent = nullptr);
    ~DeleteLocationForm() override;

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void deleteLocation();

private:
    Ui::DeleteLocationForm *ui;
    Inventory *inventory; // handed in by the main window, which owns it
    int locationId;
    QRadioButton *keepItemsRadio = nullptr;
    QRadioButton *deleteItemsRadio = nullptr;
    QRadioButton *reassignItemsRadio = nullptr;
    QComboBox *targetLocationCombo = nullptr;
    bool hasOtherLocations = false;
};
