#include "app/mainwindow.h"

// Placeholders until the record commands and the item viewer land.

void MainWindow::refreshView()
{
}

void MainWindow::updateHeader(QModelIndex, int, int)
{
}

void MainWindow::showAddRecord()
{
    showNotAvailable(tr("Add New Record"));
}

void MainWindow::updateRecord()
{
    showNotAvailable(tr("Update Selected Record"));
}

void MainWindow::deleteRecord()
{
    showNotAvailable(tr("Delete Selected Record"));
}

void MainWindow::moveFirst()
{
    showNotAvailable(tr("Move First"));
}

void MainWindow::movePrev()
{
    showNotAvailable(tr("Move Previos"));
}

void MainWindow::moveNext()
{
    showNotAvailable(tr("Move Next"));
}

void MainWindow::moveLast()
{
    showNotAvailable(tr("Move Last"));
}

void MainWindow::updateInfo()
{
}

void MainWindow::updateTabs()
{
}
