#pragma once

#include <QDialog>

class QComboBox;
class QEvent;
class QSqlRelationalTableModel;
class Ui_Details;

// The item editor: a new item (row < 0) or model row `row` of the item table
// model. Accepted only once the item has been written to the database.
class Details : public QDialog
{
    Q_OBJECT

public:
    Details(QSqlRelationalTableModel *model, int row, QWidget *parent = nullptr);
    ~Details() override;

protected:
    void changeEvent(QEvent *event) override;

private slots:
    void addRecord();
    void showWhatsThis();
    void calcTotal();
    void openPicture();
    void clearPicture();

private:
    struct ListedCombo {
        QComboBox *combo;
        int column;
    };
    QVector<ListedCombo> listedCombos() const;
    void fillLists();
    void loadItem();
    QStringList texts() const;

    Ui_Details *ui;
    QSqlRelationalTableModel *model;
    int row;
    bool pictureChanged;
    bool pictureCleared;
};
