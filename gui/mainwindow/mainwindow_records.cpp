#include "gui/mainwindow/mainwindow.h"

#include "inventory/inventory.h"
#include "inventory/itemmodel.h"
#include "inventory/recordtext.h"
#include "gui/mainwindow/viewertabs.h"
#include "common/itemfields.h"
#include "gui/editors/details.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QFontMetrics>
#include <QMessageBox>
#include <QSqlError>
#include <QSqlRecord>
#include <QToolBar>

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
    Details details(inventory.get(), -1, nullptr);
    if (details.exec() != QDialog::Accepted)
        return;
    ui->tableView->selectRow(model->rowCount() - 1);
    ui->tableView->scrollToBottom();
    refreshView();
    updateLocations();
}

void MainWindow::updateRecord()
{
    const int row = ui->tableView->currentIndex().row();
    // Without a current row the editor would add an item instead.
    if (row < 0)
        return;
    Details details(inventory.get(), row, nullptr);
    if (details.exec() != QDialog::Accepted)
        return;
    refreshView();
    updateLocations();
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
        const Result deleted = inventory->deleteItem(model->record(row).value(ItemFields::Id));
        if (deleted) {
            refreshView();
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
    const int count = model->totalRows();
    reserveCounterWidth(std::max<qint64>(count, model->rowsAtMost()));
    recordInfoAct->setText(RecordText::rowOfCount(ui->tableView->currentIndex().row(), count));
}

// While a search reads its rows the count grows from the first screen's to
// the total: the counter keeps the width of the largest count it can show,
// so the buttons after it do not move under the pointer. The width only
// grows.
void MainWindow::reserveCounterWidth(qint64 largest)
{
    const int digits = std::min(int(QString::number(largest).size()), 9);
    if (digits <= counterDigits)
        return;
    QWidget *counter = recordToolBar->widgetForAction(recordInfoAct);
    if (!counter)
        return;
    counterDigits = digits;
    QChar widest = QLatin1Char('0');
    const QFontMetrics metrics = counter->fontMetrics();
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    }
    int nines = 0;
    for (int d = 0; d < digits; ++d)
        nines = nines * 10 + 9;
    // The button measures the text as it will show it; the caller sets the
    // real text next, before anything is painted.
    recordInfoAct->setText(RecordText::rowOfCount(nines - 1, nines).replace(QLatin1Char('9'), widest));
    counter->setMinimumWidth(counter->sizeHint().width());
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
