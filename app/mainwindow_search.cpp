/*
 * Covers the window's filter, search, column and location commands. The fast filter and a pick in
 * the location browser both call model->setFilter with a whole new filter, so each one replaces
 * the other, and clearSearch removes either. Search forms and location dialogs are given the model
 * and do their own work. On acceptance the window only refreshes; a location dialog also marks the
 * locations as changed. updateLocations rebuilds the browser with the show-all entry on top, and
 * locationsRowChanged turns the picked row's text into a location filter. hideColumns saves each
 * visible column's hidden state to the settings.
 */
#include "app/mainwindow.h"

#include "app/inventory.h"
#include "editors/columnschecker.h"
#include "editors/deletelocationform.h"
#include "editors/itemfilters.h"
#include "editors/locationform.h"
#include "editors/locations.h"
#include "editors/searchform.h"
#include "common/itemfields.h"
#include "common/settings.h"
#include "ui_mainwindow.h"

#include <QLineEdit>
#include <QListWidget>
#include <QSqlRelationalTableModel>

namespace {

// The id of the location picked in the browser, -1 when none is. A rename or
// delete must not go on with -1: it would ask the dialog for a new location.
int pickedLocationId(const QListWidget *list)
{
    // With no current item the list has no pick, so -1 is returned and Locations::idOf is not
    // called.
    const QListWidgetItem *current = list->currentItem();
    return current ? Locations::idOf(current->text()) : -1;
}

} // namespace

void MainWindow::fastFilter()
{
    if (!fileOpen())
        return;
    // Each edit of the text rebuilds the whole filter from it, which drops any location pick.
    model->setFilter(ItemFilters::fastFilter(fastFilterEdit->text()));
}

void MainWindow::hideColumns()
{
    ColumnsChecker chooser(ui->tableView);
    // A cancelled chooser returns before anything is refreshed or saved.
    if (chooser.exec() != QDialog::Accepted)
        return;
    refreshView();
    Settings settings;
    // The bounds are inclusive, and each column is saved under its own settings index rather than
    // under its column number.
    for (int c = ItemFields::FirstVisible; c <= ItemFields::LastVisible; ++c)
        settings.setValue(WindowSettings::columnHidden, ItemFields::settingsIndex(c),
                          ui->tableView->isColumnHidden(c));
}

void MainWindow::clearSearch()
{
    model->setFilter(QString());
    refreshView();
}

void MainWindow::showSearchForm(int kind)
{
    // The form gets both the kind and the model; the window only refreshes once the form is
    // accepted.
    SearchForm search(kind, model);
    if (search.exec() == QDialog::Accepted)
        refreshView();
}

void MainWindow::itemNameSearch() { showSearchForm(1); }
void MainWindow::locationSearch() { showSearchForm(2); }
void MainWindow::descriptionSearch() { showSearchForm(3); }
void MainWindow::manufacturerSearch() { showSearchForm(4); }
void MainWindow::modelSearch() { showSearchForm(5); }
void MainWindow::serialNumberSearch() { showSearchForm(6); }
void MainWindow::purchaseDateSearch() { showSearchForm(7); }
void MainWindow::purchasePriceSearch() { showSearchForm(8); }
void MainWindow::categorySearch() { showSearchForm(9); }
void MainWindow::purchasedFromSearch() { showSearchForm(10); }

// Shared by add, rename and delete. A cancelled dialog leaves both the view and the
// locations-changed mark untouched.
void MainWindow::runLocationDialog(QDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return;
    refreshView();
    inventory->markLocationsChanged();
}

void MainWindow::showAddLocation()
{
    // An id of -1 asks the form for a new location.
    LocationForm form(model, -1);
    runLocationDialog(form);
}

void MainWindow::updateLocation()
{
    const int id = pickedLocationId(locationList);
    if (id < 0)
        return;
    LocationForm form(model, id);
    runLocationDialog(form);
}

void MainWindow::deleteLocation()
{
    const int id = pickedLocationId(locationList);
    if (id < 0)
        return;
    DeleteLocationForm form(model, id);
    runLocationDialog(form);
}

void MainWindow::updateLocations()
{
    if (!fileOpen())
        return;
    locationList->clear();
    // The names go in first, and the show-all entry is then put at row 0 above them.
    locationList->addItems(Locations::names());
    locationList->insertItem(0, ItemFilters::showAllText());
    // The list was emptied, so this is a change of row: its pick clears the filter.
    locationList->setCurrentRow(0);
}

void MainWindow::locationsRowChanged(int row)
{
    // A row of -1 arrives while the list is emptied; the filter is then left alone, but the
    // actions are still updated.
    if (fileOpen() && row >= 0) {
        const QListWidgetItem *item = locationList->item(row);
        // A missing item gives an empty text to ItemFilters::location.
        model->setFilter(ItemFilters::location(item ? item->text() : QString()));
    }
    updateActions();
}
