#pragma once

#include <QDialog>

class QEvent;
class QLineEdit;
class Inventory;

namespace Ui {
class LocationForm;
}

// Adds a location (id -1) or gives location `locationId` a new name.
class LocationForm : public QDialog
{
    Q_OBJECT

public:
    LocationForm(Inventory *inventory, int locationId, QWidget *parent = nullptr);
    ~LocationForm() override;

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void addUpdateLocation();

private:
    Ui::LocationForm *ui;
    Inventory *inventory; // handed in by the main window, which owns it
    int locationId;
    QLineEdit *nameEdit;
};
