#include "app/mainwindow.h"

#include "app/inventory.h"
#include "app/itemmodel.h"
#include "app/recordtext.h"
#include "app/viewertabs.h"
#include "common/itemfields.h"
#include "editors/details.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QMessageBox>
#include <QSqlError>
#include <QSqlRecord>

void MainWindow::refreshView()
{
    ui->tableView->hideColumn(ItemFields::Id);
    updateInfo();
}

void MainWindow::updateHeader(QModelIndex, int, int)
{
    if (fileOpen())
        refreshView();
}

void MainWindow::showAddRecord()
{
    // The editor is accepted only once the new item is in the database.
    Details details(model, -1, nullptr);
    if (details.exec() != QDialog::Accepted)
        return;
    ui->tableView->selectRow(model->rowCount() - 1);
    ui->tableView->scrollToBottom();
    refreshView();
    // The editor adds a typed location that is new.
    inventory->markLocationsChanged();
}

void MainWindow::updateRecord()
{
    const int row = ui->tableView->currentIndex().row();
    // Without a current row the editor would add an item instead.
    if (row < 0)
        return;
    Details details(model, row, nullptr);
    if (details.exec() != QDialog::Accepted)
        return;
    refreshView();
    inventory->markLocationsChanged();
}

void MainWindow::deleteRecord()
{
    QMessageBox ask(QMessageBox::Warning, tr("Delete Item"), tr("Do you want to delete item?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    ask.setDefaultButton(QMessageBox::Yes);
    ask.setEscapeButton(QMessageBox::Cancel);
    const int answer = ask.exec();
    if (answer != QMessageBox::Yes && answer != QMessageBox::No)
        return;
    if (answer == QMessageBox::Yes) {
        const int row = ui->tableView->currentIndex().row();
        const Result deleted = ItemModel::deleteRow(model, row);
        if (deleted) {
            refreshView();
            inventory->setModified(true);
        } else {
            QMessageBox::warning(this, tr("Delete Item"),
                                 tr("The item could not be deleted:\n%1").arg(deleted.error()));
        }
    }
    // Also after No: the browser reload drops any filter.
    updateLocations();
    updateTabs();
}

// A selected row becomes the current row, whose change updates the counter,
// the viewer and the actions; a row outside the table selects nothing (so
// "previous" of no row does nothing).
void MainWindow::moveFirst()
{
    ui->tableView->selectRow(0);
}

void MainWindow::movePrev()
{
    ui->tableView->selectRow(ui->tableView->currentIndex().row() - 1);
}

void MainWindow::moveNext()
{
    ui->tableView->selectRow(ui->tableView->currentIndex().row() + 1);
}

// The last item, not just the last row read so far: while the table is still
// counting its rows, the move waits for the count.
void MainWindow::moveLast()
{
    if (model->isSearching()) {
        connect(model, &ItemTableModel::searchFinished, this, &MainWindow::selectLastRow, Qt::SingleShotConnection);
        return;
    }
    selectLastRow();
}

void MainWindow::selectLastRow()
{
    QTableView *table = ui->tableView;
    table->selectRow(model->rowCount() - 1);
    // The view lays out rows just added later: until then its scroll bar ends
    // where the rows it had ended, and the scroll to the new row stops there.
    table->doItemsLayout();
    table->scrollTo(table->currentIndex());
}

void MainWindow::updateInfo()
{
    if (!fileOpen())
        return;
    updateRecordCount();
    updateActions();
    updateTabs();
}

void MainWindow::updateRecordCount()
{
    if (!fileOpen())
        return;
    recordInfoAct->setText(RecordText::rowOfCount(ui->tableView->currentIndex().row(), ItemModel::totalRows(model)));
}

void MainWindow::updateTabs()
{
    if (!fileOpen())
        return;
    const int row = ui->tableView->currentIndex().row();
    if (row < 0) {
        generalTab->clear();
        pictureTab->clear();
        warrantyTab->clear();
        return;
    }
    const QSqlRecord record = ItemModel::recordWithPicture(model, row);
    generalTab->showRecord(record);
    pictureTab->showRecord(record);
    warrantyTab->showRecord(record);
}
