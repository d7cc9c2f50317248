#pragma once

#include <QDialog>

class QEvent;
class QLineEdit;
class ItemTableModel;

namespace Ui {
class LocationForm;
}

// Adds a location (id -1) or gives location `locationId` a new name.
class LocationForm : public QDialog
{
    Q_OBJECT

public:
    LocationForm(ItemTableModel *model, int locationId, QWidget *parent = nullptr);
    ~LocationForm() override;

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void addUpdateLocation();

private:
    Ui::LocationForm *ui;
    ItemTableModel *model; // handed in by the main window; the work is plain SQL
    int locationId;
    QLineEdit *nameEdit;
};
