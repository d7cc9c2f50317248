#pragma once

#include "common/result.h"
#include "reports/printrun.h"
#include "reports/slicedreport.h"

#include <QDate>
#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <QPageSize>
#include <QRectF>
#include <QString>

#include <memory>

class QPaintDevice;
class QPainter;
class QPrinter;
class QThreadPool;
class QTextDocument;
class QWidget;

// Pages a rich-text document between an HTML header band and an HTML
// footer band ("&page;" and "&date;" are filled in per page) for print
// preview, printing and PDF export. Lengths are millimetres, rules points.
class TextPrinter : public QObject
{
    Q_OBJECT

public:
    explicit TextPrinter(QObject *parent = nullptr);
    ~TextPrinter() override;

    double leftMargin() const { return m_leftMargin; }
    double rightMargin() const { return m_rightMargin; }
    double topMargin() const { return m_topMargin; }
    double bottomMargin() const { return m_bottomMargin; }
    double spacing() const { return m_spacing; }
    double headerSize() const { return m_headerSize; }
    double headerRule() const { return m_headerRule; }
    const QString &headerText() const { return m_headerText; }
    double footerSize() const { return m_footerSize; }
    double footerRule() const { return m_footerRule; }
    const QString &footerText() const { return m_footerText; }
    const QString &dateFormat() const { return m_dateFormat; }

    // A refused value stores 0, not the previous value.
    void setLeftMargin(double mm);
    void setRightMargin(double mm);
    void setTopMargin(double mm);
    void setBottomMargin(double mm);
    void setMargins(double mm);
    void setSpacing(double mm);
    void setHeaderSize(double mm);
    void setHeaderRule(double points);
    void setHeaderText(const QString &text);
    void setFooterSize(double mm);
    void setFooterRule(double points);
    void setFooterText(const QString &text);
    void setDateFormat(const QString &format);

    void setOrientation(QPageLayout::Orientation orientation);
    QPageLayout::Orientation orientation() const;
    void setPageSize(const QPageSize &size);
    QPageSize pageSize() const;

    // The preview's pages are written once into a temporary PDF file and
    // shown from there; the result says why they could not be.
    Result preview(const QTextDocument *document, const QString &caption = QString());
    void printDocument(const QTextDocument *document, const QString &caption = QString());
    // Written as a report export is: a failed or cancelled write leaves the
    // file as it was, and the result says why.
    Result exportPdf(const QTextDocument *document, const QString &caption = QString(),
                     const QString &fileName = QString());

    // A report of any length, laid out and painted a slice of rows at a time
    // (a long one shows its progress and can be cancelled). The result says
    // why the report could not be made; a cancelled report is no failure
    // but leaves nothing behind: no preview, no file.
    Result previewReport(Reports::SlicedReport *report, const QString &caption = QString());
    Result exportReportPdf(Reports::SlicedReport *report, const QString &caption, const QString &fileName);

    // Page geometry in the device units of `device`.
    QRectF paperRect(QPaintDevice *device) const;
    QRectF headerRect(QPaintDevice *device) const;
    QRectF footerRect(QPaintDevice *device) const;
    QRectF contentRect(QPaintDevice *device) const;

    // A header or footer text with every "&page;" and "&date;" (exactly so
    // written) replaced; an empty format gives Qt's text date form.
    static QString fillPlaceholders(const QString &text, int page, const QDate &date, const QString &dateFormat);

    // Paper size of the printer in millimetres, as the setters compare.
    double paperWidthMm() const;
    double paperHeightMm() const;

private slots:
    void print(QPrinter *printer);

private:
    struct Copies {
        int ofDocument;
        int ofPage;
    };
    // Holds the pages being printed (a copy of a document, or a sliced
    // report) while an operation runs.
    class Holding;
    // What the page loop paints: a document's pages or a sliced report's.
    class PageSource;
    class DocumentPages;
    class ReportPages;

    void paintBands(QPainter *painter, int page);
    void paintBody(QPainter *painter, QTextDocument *document, int documentPage);
    void prepareLayout(QTextDocument *document, QPaintDevice *device) const;
    static Copies copiesOf(QPrinter *p);
    // The one page loop: the pages of `source` that `p` asks for, in its
    // order and copies, each between the header and the footer.
    Result paintPages(QPrinter *p, PageSource &source, PrintedPages &printed);
    // Paints the pages held on `p`, as many pages as it asks for.
    Result printPages(QPrinter *p, PrintedPages &printed);
    struct SlicedProgress;
    // Paints a sliced report on a thread of its own while this one shows
    // the progress (of a long one) and sees Cancel.
    Result printSliced(QPrinter *p, Reports::SlicedReport &report, PrintedPages &printed);
    // The thread sliced reports are painted on.
    QThreadPool &paintingThread();
    // Every page into the PDF file `p` writes, read back to see it is whole;
    // a failure names `target`, the file the user knows.
    Result writePdf(QPrinter *p, const QString &target, PrintedPages &printed);
    // The same, by way of a partial file that takes `target`'s place only
    // when whole; `p` is left with `target` as its file name.
    Result writePdfInPlaceOf(QPrinter *p, const QString &target, PrintedPages &printed);
    // A document or a report, written into the file named or chosen.
    template<typename Content>
    Result exportAs(Content *content, const QString &caption, const QString &fileName);
    // The pages asked for in the print dialog, on the printer it left `p`
    // set to; its "Print to File" writes as an export does, and `p` is then
    // the printer again.
    Result printChosen(QPrinter *p, PrintedPages &printed);
    // Every page into `fileName`, laid out as for the printer.
    Result writePreviewPdf(const QString &fileName, PrintedPages &printed);
    Result showPreview(const QString &caption);
    // The parent of the progress dialog: the preview while it is open.
    QWidget *dialogParent() const;
    // The export's file name: `fileName` when it exists, else asked for; empty when cancelled.
    QString pdfName(const QString &caption, const QString &fileName);
    void paintBand(QPainter *painter, const QRectF &band, const QString &text, int page, bool alignBottom);

    QWidget *parentWidget = nullptr;
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<QTextDocument> tempDoc;
    // The sliced report while previewReport or exportReportPdf runs.
    Reports::SlicedReport *tempReport = nullptr;
    QPointer<QWidget> previewDialog;
    std::unique_ptr<QThreadPool> m_painting;
    double m_leftMargin = 15;
    double m_rightMargin = 15;
    double m_topMargin = 15;
    double m_bottomMargin = 15;
    double m_spacing = 5;
    double m_headerSize = 0;
    double m_headerRule = 0.5;
    QString m_headerText;
    double m_footerSize = 0;
    double m_footerRule = 0.5;
    QString m_footerText;
    QString m_dateFormat;
};
