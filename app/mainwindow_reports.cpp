#include "app/mainwindow.h"

// Placeholders until the report printer and the reports land.

void MainWindow::createPrinter()
{
}

void MainWindow::reportItem()
{
    showNotAvailable(tr("Property Item by Item"));
}

void MainWindow::reportLocation()
{
    showNotAvailable(tr("Property Item by Location"));
}

void MainWindow::reportDate()
{
    showNotAvailable(tr("Property Item by Date"));
}

void MainWindow::reportPrice()
{
    showNotAvailable(tr("Property Item by Price"));
}

void MainWindow::reportDetails()
{
    showNotAvailable(tr("Property Details"));
}

void MainWindow::pieChartLocation()
{
    showNotAvailable(tr("Pie Chart by Location"));
}

void MainWindow::pieChartCategory()
{
    showNotAvailable(tr("Pie Chart by Category"));
}

void MainWindow::customReport()
{
    showNotAvailable(tr("Custom Report"));
}
