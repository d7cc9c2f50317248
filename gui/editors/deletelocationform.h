#pragma once

#include <QDialog>

class QComboBox;
class QEvent;
class QRadioButton;
class ItemTableModel;

namespace Ui {
class DeleteLocationForm;
}

// Deletes location `locationId`; its items become unassigned, are deleted,
// or move to another location.
class DeleteLocationForm : public QDialog
{
    Q_OBJECT

public:
    DeleteLocationForm(ItemTableModel *model, int locationId, QWidget *parent = nullptr);
    ~DeleteLocationForm() override;

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void deleteLocation();

private:
    Ui::DeleteLocationForm *ui;
    ItemTableModel *model; // handed in by the main window; the work is plain SQL
    int locationId;
    QRadioButton *keepItemsRadio = nullptr;
    QRadioButton *deleteItemsRadio = nullptr;
    QRadioButton *reassignItemsRadio = nullptr;
    QComboBox *targetLocationCombo = nullptr;
    bool hasOtherLocations = false;
};
