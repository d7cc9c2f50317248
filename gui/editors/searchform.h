#pragma once

#include <QDialog>

class QComboBox;
class QDateEdit;
class QEvent;
class QLineEdit;
class ItemTableModel;
class StoredValuesReader;

namespace Ui {
class SearchForm;
}

// Asks for the value of one field (a date range for the purchase date) and,
// on Ok, sets the matching filter on the item model.
class SearchForm : public QDialog
{
    Q_OBJECT

public:
    SearchForm(int fieldKind, ItemTableModel *itemModel, QWidget *parent = nullptr);
    ~SearchForm() override;

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void searchTableView();

private:
    Ui::SearchForm *ui;
    ItemTableModel *model;
    int kind;
    QLineEdit *valueEdit = nullptr;
    QComboBox *valueCombo = nullptr;
    QDateEdit *fromDate = nullptr;
    QDateEdit *toDate = nullptr;
    StoredValuesReader *valuesReader = nullptr;
};
