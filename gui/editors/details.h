#pragma once

#include <QDialog>
#include <QVariant>
#include <QVector>

class QEvent;
class QLabel;
class DetailsPicture;
class Inventory;
class ItemTableModel;
class StoredValuesReader;
class Ui_Details;

// The item editor: a new item (row < 0) or model row `row` of the document's
// item table model. Accepted only once the document has written the item.
class Details : public QDialog
{
    Q_OBJECT

public:
    Details(Inventory *document, int modelRow, QWidget *parent = nullptr);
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
    // How a field's widget shows and gives its value.
    enum class Kind { Line, Listed, Location, State, Date, Quantity, Notes };
    // One item field and the widget that edits it.
    struct FieldWidget {
        int column;
        QWidget *widget;
        QLabel *info; // shows the info icon; null for none
        Kind kind;
    };
    QVector<FieldWidget> fieldTable() const;
    void fillLists();
    void loadItem();
    // OK waits for the loaded picture's stored form: the picture stays as
    // it is meanwhile, and Cancel still cancels.
    void waitForPicture(bool waiting);
    void pictureStored();

    Ui_Details *ui;
    Inventory *inventory;
    ItemTableModel *model;
    int row;
    // The edited item: rows move when the table reads again while the editor is open.
    QVariant itemId;
    bool pictureChanged;
    bool pictureCleared;
    // Shows the picture and makes the stored form of a loaded one.
    DetailsPicture *picture;
    // OK was pressed while the loaded picture was still being stored.
    bool savingWhenStored;
    // Reads the lists of the combo boxes, and the stored picture, off the
    // window's thread.
    StoredValuesReader *valuesReader;
};
