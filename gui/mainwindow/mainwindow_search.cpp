#include "gui/mainwindow/mainwindow.h"

#include "inventory/inventory.h"
#include "inventory/itemmodel.h"
#include "gui/editors/columnschecker.h"
#include "gui/editors/deletelocationform.h"
#include "inventory/itemfilters.h"
#include "gui/editors/locationform.h"
#include "inventory/locations.h"
#include "gui/editors/searchform.h"
#include "common/itemfields.h"
#include "common/settings.h"
#include "ui_mainwindow.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStatusBar>

namespace {

const char *const searchingText = QT_TRANSLATE_NOOP("MainWindow", "Searching...");
const char *const refusedText = QT_TRANSLATE_NOOP("MainWindow", "The filter was not applied: %1");
const char *const unreadText = QT_TRANSLATE_NOOP("MainWindow", "The items could not all be read: %1");

bool startsAs(const QString &message, const char *text)
{
    return message.startsWith(MainWindow::tr(text).section(QLatin1String("%1"), 0, 0));
}

// Our own words on the status line, which a later search may replace.
bool ownMessage(const QString &message)
{
    return message == MainWindow::tr(searchingText) || startsAs(message, refusedText) || startsAs(message, unreadText);
}

// Each browser row carries its location's id: names need not be unique.
constexpr int LocationIdRole = Qt::UserRole;

// The id of the location picked in the browser, -1 when none is. A rename or
// delete must not go on with -1: it would ask the dialog for a new location.
int pickedLocationId(const QListWidget *list)
{
    const QListWidgetItem *current = list->currentItem();
    return current && list->currentRow() > 0 ? current->data(LocationIdRole).toInt() : -1;
}

} // namespace

void MainWindow::fastFilter()
{
    if (!fileOpen())
        return;
    applyFilter(ItemFilters::fastFilter(fastFilterEdit->text()));
}

// A refused filter is told on the status line, not in a box, so typing in the
// fast filter goes on; the table keeps the rows of the previous filter.
void MainWindow::applyFilter(const QString &filter)
{
    const Result applied = model->setFilter(filter);
    // The counter tells how many items the filter now in force selects.
    updateRecordCount();
    if (!applied)
        statusBar()->showMessage(tr(refusedText).arg(applied.error()));
    else if (model->isSearching() && !model->lastSearchRefused()) // the refusal stays on the line
        searchStarted();
}

// A good filter takes back only our own words; other news (a check that is
// still running) stays on the line.
void MainWindow::searchStarted()
{
    const QString message = statusBar()->currentMessage();
    if (message.isEmpty() || ownMessage(message))
        statusBar()->showMessage(tr(searchingText));
}

void MainWindow::searchFinished(bool ok, const QString &reason)
{
    if (statusBar()->currentMessage() == tr(searchingText))
        statusBar()->clearMessage();
    if (!ok && fileOpen())
        statusBar()->showMessage(tr(model->lastSearchRefused() ? refusedText : unreadText).arg(reason));
    updateRecordCount();
    updateActions();
}

void MainWindow::hideColumns()
{
    QTableView *table = ui->tableView;
    ColumnsChecker chooser(table);
    if (chooser.exec() != QDialog::Accepted)
        return;
    // A column hidden since the file was opened has no width of its own: it
    // would be shown 0 pixels wide. It gets room for its caption, as at open.
    const QHeaderView *header = table->horizontalHeader();
    for (int c = ItemFields::FirstVisible; c <= ItemFields::LastVisible; ++c) {
        if (!table->isColumnHidden(c) && table->columnWidth(c) == 0)
            table->setColumnWidth(c, std::max(header->sectionSizeHint(c), header->minimumSectionSize()));
    }
    refreshView();
    Settings settings;
    for (int c = ItemFields::FirstVisible; c <= ItemFields::LastVisible; ++c)
        settings.setValue(WindowSettings::columnHidden, ItemFields::settingsIndex(c), table->isColumnHidden(c));
}

void MainWindow::clearSearch()
{
    applyFilter(QString());
    refreshView();
}

void MainWindow::showSearchForm(int kind)
{
    SearchForm search(kind, model);
    if (search.exec() == QDialog::Accepted)
        refreshView();
}

void MainWindow::itemNameSearch() { showSearchForm(ItemFilters::ItemNameSearch); }
void MainWindow::locationSearch() { showSearchForm(ItemFilters::LocationSearch); }
void MainWindow::descriptionSearch() { showSearchForm(ItemFilters::DescriptionSearch); }
void MainWindow::manufacturerSearch() { showSearchForm(ItemFilters::ManufacturerSearch); }
void MainWindow::modelSearch() { showSearchForm(ItemFilters::ModelSearch); }
void MainWindow::serialNumberSearch() { showSearchForm(ItemFilters::SerialNumberSearch); }
void MainWindow::purchaseDateSearch() { showSearchForm(ItemFilters::PurchaseDateSearch); }
void MainWindow::purchasePriceSearch() { showSearchForm(ItemFilters::PurchasePriceSearch); }
void MainWindow::categorySearch() { showSearchForm(ItemFilters::CategorySearch); }
void MainWindow::purchasedFromSearch() { showSearchForm(ItemFilters::PurchasedFromSearch); }

void MainWindow::runLocationDialog(QDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return;
    refreshView();
    // Also after a refused name, which changed nothing.
    updateLocations();
}

void MainWindow::showAddLocation()
{
    LocationForm form(inventory.get(), -1);
    runLocationDialog(form);
}

void MainWindow::updateLocation()
{
    const int id = pickedLocationId(locationList);
    if (id < 0)
        return;
    LocationForm form(inventory.get(), id);
    runLocationDialog(form);
}

void MainWindow::deleteLocation()
{
    const int id = pickedLocationId(locationList);
    if (id < 0)
        return;
    DeleteLocationForm form(inventory.get(), id);
    runLocationDialog(form);
}

void MainWindow::updateLocations()
{
    if (!fileOpen()) {
        clearLocations();
        return;
    }
    locationList->clear();
    for (const Locations::Location &location : Locations::all(inventory->database())) {
        auto *item = new QListWidgetItem(location.name, locationList);
        item->setData(LocationIdRole, location.id);
    }
    locationList->insertItem(0, ItemFilters::showAllText());
    // The list was emptied, so this is a change of row: its pick clears the filter.
    locationList->setCurrentRow(0);
}

// With no file open there is nothing to pick: a stale name would filter a
// file that is gone.
void MainWindow::clearLocations()
{
    const QSignalBlocker quiet(locationList);
    locationList->clear();
}

void MainWindow::locationsRowChanged(int row)
{
    if (fileOpen() && row >= 0) {
        const QListWidgetItem *item = locationList->item(row);
        applyFilter(row == 0 || !item ? QString()
                                      : ItemFilters::location(item->data(LocationIdRole).toInt(), item->text()));
    }
    updateActions();
}
