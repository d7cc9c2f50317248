#pragma once

#include "common/result.h"
#include "reports/customreport.h"

#include <QImage>
#include <QStringList>
#include <QVector>
#include <QWizardPage>

class QLabel;
class ItemTableModel;
class QTextEdit;
class TextPrinter;

// Last page: saves a new template when asked, or loads the saved one,
// builds the report and shows it in the print preview.
class ReportConclusionPage : public QWizardPage
{
    Q_OBJECT

public:
    ReportConclusionPage(ItemTableModel *model, CustomReport::Definition *definition,
                         QWidget *parent = nullptr);

    void initializePage() override;
    int nextId() const override;

private:
    // False, with the reason on the page, when no saved template is chosen.
    bool loadChosenTemplate(bool *pieChart);
    void saveNewTemplate(bool pieChart);
    void build(bool pieChart);
    void pieChartReport();
    void listReport(QString sortTitle);
    void paintPieChart();
    void setReportBands();
    void showReport();
    // Tells why a report could not be shown.
    void reportFailed(const Result &made);

    ItemTableModel *model;
    CustomReport::Definition *definition;
    QLabel *resultLabel;
    QStringList chartLabels;
    QVector<int> chartValues;
    int chartTotal = 0;
    QImage chartImage;
    QTextEdit *reportEdit;
    TextPrinter *printer;
    QString reportTitle;
};
