/*
 * Fills the shared report document reportEdit with HTML built by the Reports helpers, then
 * previews it through printer. createPrinter must run first, because showReport uses printer
 * directly. The list commands pass a kind number straight to Reports::builtInListReport. The pie
 * commands turn their kind into a statement and a title, read the data from db into chartLabels,
 * chartValues and chartTotal, paint chartImage from those members and add the image to the
 * document. The details report uses the current row's record. The custom report hands the model to
 * a wizard that does not go through this preview.
 */
#include "app/mainwindow.h"

#include "common/constants.h"
#include "reports/piechart.h"
#include "reports/reporthtml.h"
#include "reports/reportwizard.h"
#include "reports/textprinter.h"
#include "ui_mainwindow.h"

#include <QMessageBox>
#include <QSqlRecord>
#include <QSqlRelationalTableModel>
#include <QTextEdit>

// The header and footer sizes and the date format set here apply to every later preview.
void MainWindow::createPrinter()
{
    printer = new TextPrinter(this);
    printer->setHeaderSize(10);
    printer->setFooterSize(10);
    printer->setDateFormat(QStringLiteral("MMMM dd yyyy"));
}

void MainWindow::reportItem()
{
    listReport(1);
}

void MainWindow::reportLocation()
{
    listReport(2);
}

void MainWindow::reportDate()
{
    listReport(3);
}

void MainWindow::reportPrice()
{
    listReport(4);
}

void MainWindow::pieChartLocation()
{
    pieChartReport(1);
}

void MainWindow::pieChartCategory()
{
    pieChartReport(2);
}

void MainWindow::reportDetails()
{
    detailsReport();
}

void MainWindow::showReport(const QString &caption)
{
    // The header is rebuilt from reportTitle on each preview, so a change to the title shows up in
    // the next report.
    printer->setHeaderText(Hoardwell::printHeaderTemplate.arg(reportTitle));
    printer->setFooterText(Hoardwell::printFooterTemplate);
    printer->preview(reportEdit->document(), caption);
    refreshView();
}

void MainWindow::listReport(int kind)
{
    Reports::setReportContent(reportEdit->document(), Reports::builtInListReport(model, kind));
    showReport(QStringLiteral("Property Report"));
}

void MainWindow::pieChartReport(int kind)
{
    Reports::PieReportKind pie;
    // An unknown kind returns before anything is cleared, so the previous chart data and document
    // stay as they were.
    if (!Reports::pieReportKind(kind, &pie))
        return;
    chartLabels.clear();
    chartValues.clear();
    chartTotal = 0;
    const Reports::PieData data = Reports::readPieData(pie.statement, db);
    chartLabels = data.labels;
    chartValues = data.values;
    chartTotal = data.total;
    // paintPieChart reads the members rather than data, so they must be filled before this call.
    paintPieChart();
    Reports::setReportContent(reportEdit->document(), Reports::pieReportHtml(pie.title, data), Reports::chartImageName,
                              chartImage);
    showReport(QStringLiteral("Property Report"));
}

void MainWindow::paintPieChart()
{
    chartImage = Reports::paintPieChart(chartValues, chartTotal);
}

void MainWindow::detailsReport()
{
    const QModelIndex current = ui->tableView->currentIndex();
    if (!current.isValid()) {
        QMessageBox::warning(this, tr("Error !"), tr("You have to select item !"), QMessageBox::Ok);
        return;
    }
    const Reports::DetailsReport report = Reports::detailsReport(model->record(current.row()));
    // detailsImage keeps the last picture. A record without a picture passes an empty image name,
    // so that picture is not attached to the document.
    if (report.hasPicture)
        detailsImage = report.picture;
    Reports::setReportContent(reportEdit->document(), report.html,
                              report.hasPicture ? Reports::detailsImageName : QString(), detailsImage);
    showReport(QStringLiteral("Property Details Report"));
}

void MainWindow::customReport()
{
    // The wizard runs modally with no parent, and its result is not used here.
    ReportWizard wizard(model, nullptr);
    wizard.exec();
}
