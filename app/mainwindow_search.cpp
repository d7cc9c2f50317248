#include "app/mainwindow.h"

// Placeholders until the filter, search and location commands land.

void MainWindow::fastFilter()
{
}

void MainWindow::hideColumns()
{
    showNotAvailable(tr("Show/Hide Columns"));
}

void MainWindow::clearSearch()
{
    showNotAvailable(tr("Clear Search"));
}

void MainWindow::itemNameSearch()
{
    showNotAvailable(tr("Item Name Search..."));
}

void MainWindow::locationSearch()
{
    showNotAvailable(tr("Location Search..."));
}

void MainWindow::descriptionSearch()
{
    showNotAvailable(tr("Description Search..."));
}

void MainWindow::manufacturerSearch()
{
    showNotAvailable(tr("Manufacturer Search..."));
}

void MainWindow::modelSearch()
{
    showNotAvailable(tr("Model Search..."));
}

void MainWindow::serialNumberSearch()
{
    showNotAvailable(tr("Serial Number Search..."));
}

void MainWindow::purchaseDateSearch()
{
    showNotAvailable(tr("Purchase Date Search..."));
}

void MainWindow::purchasePriceSearch()
{
    showNotAvailable(tr("Purchase Price Search..."));
}

void MainWindow::categorySearch()
{
    showNotAvailable(tr("Category Search..."));
}

void MainWindow::purchasedFromSearch()
{
    showNotAvailable(tr("Purchased From Search..."));
}

void MainWindow::showAddLocation()
{
    showNotAvailable(tr("Add New Location"));
}

void MainWindow::updateLocation()
{
    showNotAvailable(tr("Update Selected Location"));
}

void MainWindow::deleteLocation()
{
    showNotAvailable(tr("Delete Selected Location"));
}

void MainWindow::updateLocations()
{
}

void MainWindow::locationsRowChanged(int)
{
}
