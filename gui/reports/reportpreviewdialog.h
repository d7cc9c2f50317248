#pragma once

#include "common/result.h"
#include "reports/printrun.h"

#include <QDialog>
#include <QPageLayout>

#include <functional>
#include <memory>

class QComboBox;
class QIntValidator;
class QLabel;
class QLineEdit;
class QPdfDocument;
class QPdfView;
class QPrinter;
class QTemporaryFile;

namespace Ui {
class ReportPreviewDialog;
}

// Shows a report's pages from a PDF file written for the purpose into the
// temporary folder; Qt PDF renders only the pages in view, so the memory a
// preview takes does not grow with the report. A new page layout (portrait,
// landscape, page setup) writes the pages again; Print sends them to the
// printer, or, with no printer installed, to a PDF file the user names.
// The file goes with the dialog.
class ReportPreviewDialog : public QDialog
{
    Q_OBJECT

public:
    // Writes every page, laid out for the printer as it is now, into the named PDF file.
    using PageWriter = std::function<Result(const QString &pdfFile, PrintedPages &printed)>;
    // Prints every page asked for on the printer, as its print dialog left it.
    using PagePrinter = std::function<Result(PrintedPages &printed)>;

    ReportPreviewDialog(QPrinter *printer, PageWriter write, PagePrinter print, QWidget *parent = nullptr);
    ~ReportPreviewDialog() override;

    // Writes the pages for the printer's layout and shows them; a run that
    // fails or is cancelled leaves the pages shown before.
    Result showPages(PrintedPages &printed);

    int pageCount() const;
    int currentPage() const; // from 1
    // The file the pages shown are read from.
    QString pdfFileName() const;
    QPdfView *view() const;
    QPrinter *printer() const { return m_printer; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setUpActions();
    void goToPage(int page); // from 1
    void pageEdited();
    void currentPageChanged();
    void zoomBy(double factor);
    void zoomEdited();
    void setFit(int mode);
    void showZoom();
    // The zoom the pages are shown at, also in a fit mode.
    double shownZoom() const;
    void setPageMode(int mode);
    // Sets the printer's layout and writes the pages again; a write that
    // does not complete puts the old layout back.
    void relayout(const QPageLayout &layout);
    void setOrientation(QPageLayout::Orientation orientation);
    void pageSetup();
    void printPages();
    // The pages to a PDF file the user names, copied from those shown.
    void printToFile();
    void showFailure(const Result &result);
    void updateControls();

    std::unique_ptr<Ui::ReportPreviewDialog> ui;
    QPrinter *m_printer;
    PageWriter write;
    PagePrinter print;
    std::unique_ptr<QTemporaryFile> file;
    QPdfDocument *document = nullptr;
    QLineEdit *pageEdit = nullptr;
    QIntValidator *pageRange = nullptr;
    QLabel *pageCountLabel = nullptr;
    QComboBox *zoomCombo = nullptr;
};
