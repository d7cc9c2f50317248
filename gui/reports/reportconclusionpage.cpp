/*
 * Last page of the custom report wizard, which makes the report when the page is entered.
 * initializePage takes either the new report's fields from earlier pages, saving them as a
 * template when asked, or a saved template chosen by index. build then makes a pie chart or a
 * list. A pie chart is painted to an image, set with the report's html into the hidden text edit's
 * document and previewed through the TextPrinter; a list report is previewed directly. Failures
 * are shown in a message box.
 */
#include "gui/reports/reportconclusionpage.h"

#include "common/constants.h"
#include "common/logging.h"
#include "reports/piechart.h"
#include "reports/reporttemplates.h"
#include "gui/reports/reportwizard.h"
#include "gui/reports/textprinter.h"

#include <QLabel>
#include <QMessageBox>
#include "inventory/itemmodel.h"
#include <QTextEdit>
#include <QVBoxLayout>

ReportConclusionPage::ReportConclusionPage(ItemTableModel *itemModel, CustomReport::Definition *report,
                                           QWidget *parent)
    : QWizardPage(parent), model(itemModel), definition(report)
{
    setTitle(tr("Complete Custom Report"));
    resultLabel = new QLabel(this);
    resultLabel->setObjectName(QStringLiteral("resultLabel"));
    resultLabel->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(resultLabel);

    printer = new TextPrinter(this);
    printer->setHeaderSize(10);
    printer->setFooterSize(10);
    printer->setDateFormat(QStringLiteral("MMMM dd yyyy"));

    // Holds the report while the preview runs; never shown.
    reportEdit = new QTextEdit(this);
    reportEdit->setObjectName(QStringLiteral("reportEdit"));
    reportEdit->hide();
}

int ReportConclusionPage::nextId() const
{
    // -1 makes this the wizard's last page.
    return -1;
}

void ReportConclusionPage::initializePage()
{
    bool pieChart = false;
    // A visited NewPage means the report was defined in this run; otherwise a saved template was
    // picked.
    if (wizard()->hasVisitedPage(ReportWizard::NewPage)) {
        // A new.type of 1 picks a pie chart; any other value picks a list.
        pieChart = field(QStringLiteral("new.type")).toInt() == 1;
        if (field(QStringLiteral("new.save")).toBool())
            saveNewTemplate(pieChart);
        build(pieChart);
    } else {
        // The label already tells why; no report is made and the wizard stays open.
        if (!loadChosenTemplate(&pieChart))
            return;
        build(pieChart);
        // With a saved template the wizard closes once build returns.
        wizard()->close();
    }
    resultLabel->setText(tr("Report is now successfully completed!"));
}

bool ReportConclusionPage::loadChosenTemplate(bool *pieChart)
{
    const int index = field(QStringLiteral("template.index")).toInt();
    const QVector<ReportTemplate> templates = ReportTemplates::read();
    qCDebug(lcReports) << "saved templates:" << unsigned(templates.size());
    // template.index counts from 1: with two saved templates, index 2 takes templates.at(1), while
    // 0 or 3 is refused.
    if (index < 1) {
        resultLabel->setText(tr("No template was chosen, so no report was made. Go back and select a saved "
                                "template, or create a new one."));
        return false;
    }
    if (index > templates.size()) {
        // The file changed, or lost its end, since the first page listed it.
        resultLabel->setText(tr("The chosen template is no longer in the templates file %1, so no report was made.")
                                 .arg(ReportTemplates::filePath()));
        return false;
    }
    const ReportTemplate &chosen = templates.at(index - 1);
    // The file may come from anyone: only titles of the field list count.
    definition->chosenFields = CustomReport::knownFields(chosen.fields);
    definition->sortField = chosen.sort;
    *pieChart = chosen.isPieChart();
    return true;
}

void ReportConclusionPage::saveNewTemplate(bool pieChart)
{
    ReportTemplate record;
    record.name = field(QStringLiteral("new.name")).toString();
    // Stored as 1 for a pie chart and 0 for a list, the same values new.type uses.
    record.type = pieChart ? 1 : 0;
    record.fields = definition->chosenFields;
    record.sort = definition->sortField;
    // Saved before build. A failed save only warns.
    const Result saved = ReportTemplates::append(record);
    // The report is made all the same.
    if (!saved.ok())
        QMessageBox::warning(this, tr("Custom Report"), saved.error());
}

void ReportConclusionPage::build(bool pieChart)
{
    if (pieChart)
        pieChartReport();
    else
        listReport(definition->sortField);
}

void ReportConclusionPage::pieChartReport()
{
    const CustomReport::PieReport report = CustomReport::pieReport(definition->chosenFields, model->database());
    // Kept in members because paintPieChart reads chartValues and chartTotal.
    chartLabels = report.data.labels;
    chartValues = report.data.values;
    chartTotal = report.data.total;
    paintPieChart();
    Reports::setReportContent(reportEdit->document(), report.html, Reports::chartImageName, chartImage);
    showReport();
}

void ReportConclusionPage::listReport(QString sortTitle)
{
    const std::unique_ptr<Reports::ListReport> report =
        CustomReport::listReport(model, definition->chosenFields, sortTitle);
    // A null report ends here with no preview and no message.
    if (!report)
        return;
    // List reports carry an empty title in the header band.
    reportTitle = QString();
    setReportBands();
    reportFailed(printer->previewReport(report.get(), QStringLiteral("Property Report")));
}

void ReportConclusionPage::paintPieChart()
{
    chartImage = Reports::paintPieChart(chartValues, chartTotal);
}

void ReportConclusionPage::setReportBands()
{
    // The header template's %1 takes reportTitle.
    printer->setHeaderText(Hoardwell::printHeaderTemplate.arg(reportTitle));
    printer->setFooterText(Hoardwell::printFooterTemplate);
}

void ReportConclusionPage::showReport()
{
    setReportBands();
    reportFailed(printer->preview(reportEdit->document(), QStringLiteral("Property Report")));
}

void ReportConclusionPage::reportFailed(const Result &made)
{
    // Only a failure is told; success shows nothing here.
    if (!made)
        QMessageBox::warning(this, tr("Property Report"), tr("The report could not be made: %1").arg(made.error()));
}
