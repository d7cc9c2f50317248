/*
 * The main window's report commands: each action picks a list, pie chart or details report, fills
 * the shared report document or builds a sliced list report, and hands it to the one TextPrinter
 * for preview. Every preview path calls setReportBands first, so the header carries the current
 * reportTitle. A failed preview only raises a warning through reportFailed, and the table view is
 * refreshed afterwards. The pie chart keeps its labels, values and total in members, which
 * paintPieChart reads to paint chartImage.
 */
#include "gui/mainwindow/mainwindow.h"

#include "inventory/inventory.h"
#include "inventory/itemmodel.h"
#include "common/constants.h"
#include "common/itemfields.h"
#include "common/offthread.h"
#include "reports/listreport.h"
#include "reports/piechart.h"
#include "reports/reporthtml.h"
#include "gui/reports/reportwizard.h"
#include "gui/reports/textprinter.h"
#include "ui_mainwindow.h"

#include <QMessageBox>
#include <QSqlRecord>
#include <QTextEdit>

// Must run before any report method, since each of them dereferences printer.
void MainWindow::createPrinter()
{
    printer = new TextPrinter(this);
    printer->setHeaderSize(10);
    printer->setFooterSize(10);
    printer->setDateFormat(QStringLiteral("MMMM dd yyyy"));
}

void MainWindow::reportItem()
{
    listReport(ListReport::ByItem);
}

void MainWindow::reportLocation()
{
    listReport(ListReport::ByLocation);
}

void MainWindow::reportDate()
{
    listReport(ListReport::ByDate);
}

void MainWindow::reportPrice()
{
    listReport(ListReport::ByPrice);
}

void MainWindow::pieChartLocation()
{
    pieChartReport(PieReport::ByLocation);
}

void MainWindow::pieChartCategory()
{
    pieChartReport(PieReport::ByCategory);
}

void MainWindow::reportDetails()
{
    detailsReport();
}

void MainWindow::setReportBands()
{
    // reportTitle is read at each report, so a title changed since the last one shows in the next
    // header.
    printer->setHeaderText(Hoardwell::printHeaderTemplate.arg(reportTitle));
    printer->setFooterText(Hoardwell::printFooterTemplate);
}

void MainWindow::showReport(const QString &caption)
{
    setReportBands();
    // The preview's Result is passed on; refreshView then re-hides the Id column and updates the
    // counter, actions and tabs.
    reportFailed(printer->preview(reportEdit->document(), caption), caption);
    refreshView();
}

void MainWindow::reportFailed(const Result &made, const QString &caption)
{
    if (!made)
        QMessageBox::warning(this, caption, tr("The report could not be made: %1").arg(made.error()));
}

void MainWindow::listReport(ListReport kind)
{
    // Rows go from the database to the printer a slice at a time: a report
    // of any length, never all rows in memory.
    const std::unique_ptr<Reports::ListReport> report = Reports::builtInList(model, int(kind));
    // A kind builtInList does not know yields no report: nothing is shown and no warning is
    // raised.
    if (!report)
        return;
    setReportBands();
    reportFailed(printer->previewReport(report.get(), QStringLiteral("Property Report")), QStringLiteral("Property Report"));
    refreshView();
}

void MainWindow::pieChartReport(PieReport kind)
{
    Reports::PieReportKind pie;
    // An unknown kind returns here, before the stored chart data is touched.
    if (!Reports::pieReportKind(int(kind), &pie))
        return;
    chartLabels.clear();
    chartValues.clear();
    chartTotal = 0;
    const Reports::PieData pieData = Reports::readPieData(pie.statement, inventory->database());
    chartLabels = pieData.labels;
    chartValues = pieData.values;
    chartTotal = pieData.total;
    // paintPieChart reads the members just assigned, so they must be set before it runs.
    paintPieChart();
    // The painted image goes in under chartImageName, the name the pie chart HTML is given to
    // refer to it.
    Reports::setReportContent(reportEdit->document(), Reports::pieReportHtml(pie.title, pieData), Reports::chartImageName,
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
    // The row as the table holds it; its picture is read and decoded off
    // the window's thread (a phone's photo takes SQLite a good part of a
    // second to read, and as long again to decode).
    QSqlRecord record = model->record(current.row());
    const QString file = inventory->database().databaseName();
    Reports::DetailsReport report;
    Result pictureRead;
    // The lambda writes record, pictureRead and report by reference; the lines after it read them.
    runOffThread([&] {
        const Expected<QVariant> picture = Reports::storedPicture(file, record.value(ItemFields::Id));
        pictureRead = picture.result();
        record.setValue(ItemFields::Picture, picture.value());
        report = Reports::detailsReport(record);
    });
    // detailsImage is replaced only when the item has a picture; without one an empty image name
    // is passed.
    if (report.hasPicture)
        detailsImage = report.picture;
    Reports::setReportContent(reportEdit->document(), report.html,
                              report.hasPicture ? Reports::detailsImageName : QString(), detailsImage);
    showReport(QStringLiteral("Property Details Report"));
    // The fields are shown all the same; the user must know the picture is missing.
    if (!pictureRead)
        QMessageBox::warning(this, tr("Details Report"),
                             tr("The item's picture could not be read, so the report shows none.\n\n%1")
                                 .arg(pictureRead.error()));
}

void MainWindow::customReport()
{
    ReportWizard wizard(model, nullptr);
    wizard.exec();
}
