#include "gui/reports/textprinter.h"

#include "reports/listtablepainter.h"
#include "reports/pdffile.h"
#include "gui/reports/pdfreading.h"
#include "gui/reports/reportpreviewdialog.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileDialog>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPageRanges>
#include <QPainter>
#include <QPrintDialog>
#include <QPdfDocument>
#include <QPrinter>
#include <QProgressDialog>
#include <QDir>
#include <QScreen>
#include <QThreadPool>
#include <QTextDocument>
#include <QTextFrame>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <future>
#include <climits>

namespace {

// Millimetres to inches as the reports have always converted them.
constexpr double mmToInch = 0.039370147;

double mmToDevice(double mm, int dpi)
{
    return mm * mmToInch * dpi;
}

bool usesLetterPaper(QLocale::Territory territory)
{
    return territory == QLocale::AnyTerritory || territory == QLocale::Canada
        || territory == QLocale::UnitedStates || territory == QLocale::UnitedStatesMinorOutlyingIslands;
}

} // namespace

TextPrinter::TextPrinter(QObject *parent)
    : QObject(parent)
    , parentWidget(qobject_cast<QWidget *>(parent))
    , printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    printer->setFullPage(true);
    printer->setPageOrientation(QPageLayout::Portrait);
    printer->setPageSize(QPageSize(usesLetterPaper(QLocale().territory()) ? QPageSize::Letter : QPageSize::A4));
}

TextPrinter::~TextPrinter() = default;

double TextPrinter::paperWidthMm() const
{
    return printer->paperRect(QPrinter::DevicePixel).toRect().width() / double(printer->resolution()) / mmToInch;
}

double TextPrinter::paperHeightMm() const
{
    return printer->paperRect(QPrinter::DevicePixel).toRect().height() / double(printer->resolution()) / mmToInch;
}

void TextPrinter::setLeftMargin(double mm)
{
    m_leftMargin = (mm > 0 && mm < paperWidthMm() / 2) ? mm : 0;
}

void TextPrinter::setRightMargin(double mm)
{
    m_rightMargin = (mm > 0 && mm < paperWidthMm() / 2) ? mm : 0;
}

void TextPrinter::setTopMargin(double mm)
{
    m_topMargin = (mm > 0 && mm < paperHeightMm() / 4) ? mm : 0;
}

void TextPrinter::setBottomMargin(double mm)
{
    m_bottomMargin = (mm > 0 && mm < paperHeightMm() / 4) ? mm : 0;
}

void TextPrinter::setMargins(double mm)
{
    const double value = (mm > 0 && mm < paperHeightMm() / 2 && mm < paperWidthMm() / 2) ? mm : 0;
    m_leftMargin = m_rightMargin = m_topMargin = m_bottomMargin = value;
}

void TextPrinter::setSpacing(double mm)
{
    m_spacing = (mm > 0 && mm <= paperHeightMm() / 8) ? mm : 0;
}

void TextPrinter::setHeaderSize(double mm)
{
    m_headerSize = (mm > 0 && mm <= paperHeightMm() / 8) ? mm : 0;
}

void TextPrinter::setFooterSize(double mm)
{
    m_footerSize = (mm > 0 && mm <= paperHeightMm() / 8) ? mm : 0;
}

void TextPrinter::setHeaderRule(double points)
{
    m_headerRule = points > 0 ? points : 0;
}

void TextPrinter::setFooterRule(double points)
{
    m_footerRule = points > 0 ? points : 0;
}

void TextPrinter::setHeaderText(const QString &text)
{
    m_headerText = text;
}

void TextPrinter::setFooterText(const QString &text)
{
    m_footerText = text;
}

void TextPrinter::setDateFormat(const QString &format)
{
    m_dateFormat = format;
}

void TextPrinter::setOrientation(QPageLayout::Orientation orientation)
{
    printer->setPageOrientation(orientation);
}

QPageLayout::Orientation TextPrinter::orientation() const
{
    return printer->pageLayout().orientation();
}

void TextPrinter::setPageSize(const QPageSize &size)
{
    printer->setPageSize(size);
}

QPageSize TextPrinter::pageSize() const
{
    return printer->pageLayout().pageSize();
}

QRectF TextPrinter::paperRect(QPaintDevice *device) const
{
    const QRect paper = printer->paperRect(QPrinter::DevicePixel).toRect();
    return QRectF(paper.left(), paper.top(),
                  paper.width() * (double(device->logicalDpiX()) / printer->logicalDpiX()),
                  paper.height() * (double(device->logicalDpiY()) / printer->logicalDpiY()));
}

QRectF TextPrinter::headerRect(QPaintDevice *device) const
{
    const QRectF paper = paperRect(device);
    const double left = mmToDevice(m_leftMargin, device->logicalDpiX());
    const double right = mmToDevice(m_rightMargin, device->logicalDpiX());
    const double top = mmToDevice(m_topMargin, device->logicalDpiY());
    return QRectF(paper.left() + left, paper.top() + top, paper.width() - left - right,
                  mmToDevice(m_headerSize, device->logicalDpiY()));
}

QRectF TextPrinter::footerRect(QPaintDevice *device) const
{
    const QRectF paper = paperRect(device);
    const double left = mmToDevice(m_leftMargin, device->logicalDpiX());
    const double right = mmToDevice(m_rightMargin, device->logicalDpiX());
    const double bottom = mmToDevice(m_bottomMargin, device->logicalDpiY());
    const double footer = mmToDevice(m_footerSize, device->logicalDpiY());
    return QRectF(paper.left() + left, paper.top() + paper.height() - bottom - footer,
                  paper.width() - left - right, footer);
}

QRectF TextPrinter::contentRect(QPaintDevice *device) const
{
    const QRectF paper = paperRect(device);
    const int dpiY = device->logicalDpiY();
    const double left = mmToDevice(m_leftMargin, device->logicalDpiX());
    const double right = mmToDevice(m_rightMargin, device->logicalDpiX());
    const double top = mmToDevice(m_topMargin, dpiY);
    const double bottom = mmToDevice(m_bottomMargin, dpiY);
    const double spacing = mmToDevice(m_spacing, dpiY);
    QRectF rect(paper.left() + left, paper.top() + top, paper.width() - left - right,
                paper.height() - top - bottom);
    if (m_headerSize > 0) {
        const double band = mmToDevice(m_headerSize, dpiY) + spacing;
        rect.setTop(rect.top() + band); // moves the top edge, so the height shrinks by the band
    }
    if (m_footerSize > 0)
        rect.setHeight(rect.height() - mmToDevice(m_footerSize, dpiY) - spacing);
    return rect;
}

QString TextPrinter::fillPlaceholders(const QString &text, int page, const QDate &date, const QString &dateFormat)
{
    QString filled = text;
    filled.replace(QLatin1String("&page;"), QString::number(page), Qt::CaseSensitive);
    const QString dateText = dateFormat.isEmpty() ? date.toString(Qt::TextDate) : date.toString(dateFormat);
    filled.replace(QLatin1String("&date;"), dateText, Qt::CaseSensitive);
    return filled;
}

void TextPrinter::paintBand(QPainter *painter, const QRectF &band, const QString &text, int page, bool alignBottom)
{
    painter->save();
    painter->translate(band.left(), band.top());
    QTextDocument doc;
    doc.setUseDesignMetrics(true);
    doc.setHtml(fillPlaceholders(text, page, QDate::currentDate(), m_dateFormat));
    doc.documentLayout()->setPaintDevice(painter->device());
    doc.setPageSize(band.size());
    if (alignBottom) {
        // The header's text sits on the rule; a taller text starts above the band.
        const double height = doc.size().height();
        painter->translate(0, band.height() - height);
        doc.drawContents(painter, QRectF(0, 0, band.width(), height));
    } else {
        doc.drawContents(painter, QRectF(0, 0, band.width(), band.height()));
    }
    painter->restore();
}

void TextPrinter::paintPage(QPainter *painter, QTextDocument *document, int page)
{
    paintBands(painter, page);
    paintBody(painter, document, page);
}

void TextPrinter::paintBands(QPainter *painter, int page)
{
    QPaintDevice *device = painter->device();
    const double point = device->logicalDpiY() / 72.0;

    if (m_headerSize > 0) {
        const QRectF r = headerRect(device);
        if (m_headerRule > 0) {
            painter->save();
            painter->translate(0, point + m_headerRule * point * 0.5);
            painter->setPen(QPen(QBrush(Qt::black), m_headerRule * point, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter->drawLine(QLineF(r.left(), r.top() + r.height(), r.left() + r.width(), r.top() + r.height()));
            painter->restore();
        }
        paintBand(painter, r, m_headerText, page, true);
    }

    if (m_footerSize > 0) {
        const QRectF r = footerRect(device);
        if (m_footerRule > 0) {
            painter->save();
            painter->translate(0, -(m_footerRule * point * 0.5) - point);
            painter->setPen(QPen(QBrush(Qt::black), m_footerRule * point, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter->drawLine(QLineF(r.left(), r.top(), r.left() + r.width(), r.top()));
            painter->restore();
        }
        paintBand(painter, r, m_footerText, page, false);
    }
}

void TextPrinter::paintBody(QPainter *painter, QTextDocument *document, int documentPage)
{
    painter->save();
    const QRectF c = contentRect(painter->device());
    painter->translate(c.left(), c.top() - c.height() * (documentPage - 1));
    document->drawContents(painter, QRectF(0, c.height() * (documentPage - 1), c.width(), c.height()));
    painter->restore();
}

void TextPrinter::prepareLayout(QTextDocument *document, QPaintDevice *device) const
{
    document->setUseDesignMetrics(true);
    document->documentLayout()->setPaintDevice(device);
    document->setPageSize(contentRect(device).size());
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    frame.setMargin(0);
    document->rootFrame()->setFrameFormat(frame);
}

TextPrinter::Copies TextPrinter::copiesOf(QPrinter *p)
{
    // Printers that make their own copies (a CUPS queue) report it; painting
    // the copies as well would multiply them.
    const int copies = p->supportsMultipleCopies() ? 1 : qMax(1, p->copyCount());
    return p->collateCopies() ? Copies{1, copies} : Copies{copies, 1};
}

class TextPrinter::Holding
{
public:
    Holding(TextPrinter &owner, const QTextDocument *document) : m_owner(owner)
    {
        m_owner.tempDoc.reset(document->clone(nullptr));
    }
    Holding(TextPrinter &owner, Reports::SlicedReport *report) : m_owner(owner) { m_owner.tempReport = report; }
    ~Holding()
    {
        m_owner.tempDoc.reset();
        m_owner.tempReport = nullptr;
    }
    Holding(const Holding &) = delete;
    Holding &operator=(const Holding &) = delete;

private:
    TextPrinter &m_owner;
};

void TextPrinter::print(QPrinter *p)
{
    printPages(p);
}

PrintRun TextPrinter::printPages(QPrinter *p)
{
    if (!p)
        return PrintRun();
    if (tempReport)
        return printSliced(p, *tempReport);
    if (tempDoc)
        return printDocumentPages(p, tempDoc.get());
    return PrintRun();
}

PrintRun TextPrinter::printDocumentPages(QPrinter *p, QTextDocument *document)
{
    prepareLayout(document, p);
    const Copies copies = copiesOf(p);

    int from = p->fromPage();
    int to = p->toPage();
    if (from == 0 && to == 0) {
        from = 1;
        to = document->pageCount();
    }
    int step = 1;
    if (p->pageOrder() == QPrinter::LastPageFirst) {
        std::swap(from, to);
        step = -1;
    }
    // The print dialog may ask for pages such as "1-2,5"; only those print.
    const QPageRanges ranges = p->pageRanges();
    QList<int> pages;
    for (int page = from;; page += step) {
        if (ranges.isEmpty() || ranges.contains(page))
            pages << page;
        // Also ends a range whose ends lie the wrong way round, instead of running on.
        if (page == to || page * step > to * step)
            break;
    }

    QPainter painter;
    if (!painter.begin(p))
        return PrintRun::failed(tr("The printer could not be started."));
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

    PrintRun run;
    for (int dc = 0; dc < copies.ofDocument; ++dc) {
        for (int page : pages) {
            for (int pc = 0; pc < copies.ofPage; ++pc) {
                if (p->printerState() == QPrinter::Aborted || p->printerState() == QPrinter::Error) {
                    // Pages already painted stay; the painter closes as it leaves scope.
                    run.result = Result::failure(tr("The printer stopped before the report was complete."));
                    return run;
                }
                if (run.pages > 0)
                    p->newPage();
                paintPage(&painter, document, page);
                ++run.pages;
            }
        }
    }
    painter.end();
    return run;
}

namespace {

// A report this long shows its progress and can be cancelled.
constexpr qint64 progressFromRows = 2000;
// How long the window's thread waits for the painting thread between two
// turns of its events.
constexpr int waitMs = 15;

} // namespace

// What the window's thread and the painting thread of a sliced report share.
struct TextPrinter::SlicedProgress {
    std::atomic<qint64> rows{-1}; // the report's rows, once counted
    std::atomic<qint64> placed{0};
    std::atomic<bool> cancelled{false};
};

PrintRun TextPrinter::printSliced(QPrinter *p, Reports::SlicedReport &report)
{
    // The pages are laid out and painted on a thread of their own: the
    // window's thread only shows the progress and sees Cancel, so a page,
    // the table's measuring or the printer's closing never holds it up.
    SlicedProgress progress;
    report.setWaiter([&progress, &report] {
        progress.rows.store(report.rowCount());
        return !progress.cancelled.load();
    });
    struct WaiterReset {
        Reports::SlicedReport &report;
        ~WaiterReset() { report.setWaiter({}); }
    } waiterReset{report};

    PrintRun run;
    std::promise<void> painted;
    std::future<void> paintingDone = painted.get_future();
    paintingThread().start([this, p, &report, &progress, &run, &painted] {
        run = paintSliced(p, report, progress);
        painted.set_value();
    });
    std::unique_ptr<QProgressDialog> dialog;
    while (paintingDone.wait_for(std::chrono::milliseconds(waitMs)) != std::future_status::ready) {
        const qint64 rows = progress.rows.load();
        if (!dialog && rows >= progressFromRows) {
            dialog = std::make_unique<QProgressDialog>(tr("Making the report..."), tr("Cancel"), 0,
                                                       int(qMin<qint64>(rows, INT_MAX)), dialogParent());
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->setMinimumDuration(0);
            dialog->setAutoClose(false);
            dialog->setAutoReset(false);
            dialog->setValue(0);
        }
        if (!dialog) {
            // No input meanwhile: nothing can start another command.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            continue;
        }
        const int placed = int(qMin<qint64>(progress.placed.load(), dialog->maximum()));
        if (placed != dialog->value())
            dialog->setValue(placed);
        // The dialog is application modal: only its Cancel takes input.
        QCoreApplication::processEvents();
        if (dialog->wasCanceled())
            progress.cancelled.store(true);
    }
    // A failure the report gives after Cancel was pressed is the cancel.
    if (progress.cancelled.load() && !run.result) {
        run.result = Result::success();
        run.cancelled = true;
    }
    return run;
}

QThreadPool &TextPrinter::paintingThread()
{
    if (!m_painting) {
        m_painting = std::make_unique<QThreadPool>();
        m_painting->setMaxThreadCount(1);
        // Kept while this printer lives: the end of a thread frees its fonts
        // and caches, and whoever waits for it waits that long.
        m_painting->setExpiryTimeout(-1);
    }
    return *m_painting;
}

PrintRun TextPrinter::paintSliced(QPrinter *p, Reports::SlicedReport &report, SlicedProgress &progress)
{
    PrintRun run;
    const Copies copies = copiesOf(p);
    // Forward order only: a sliced report is laid out from its first row on.
    const int from = p->fromPage();
    const int to = p->toPage();
    const QPageRanges ranges = p->pageRanges();
    auto wanted = [&](int page) {
        if ((from != 0 || to != 0) && (page < qMin(from, to) || page > qMax(from, to)))
            return false;
        return ranges.isEmpty() || ranges.contains(page);
    };
    const int lastWanted = (from != 0 || to != 0) ? qMax(from, to) : 0;

    QPainter painter;
    bool painting = false;
    const QRectF content = contentRect(p);
    for (int dc = 0; dc < copies.ofDocument; ++dc) {
        Reports::ListTablePainter table(report, p, content.size());
        progress.placed.store(0);
        run.result = table.start();
        if (!run.result)
            return run;
        if (!painting) {
            if (!painter.begin(p)) {
                run.result = Result::failure(tr("The printer could not be started."));
                return run;
            }
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                                   | QPainter::SmoothPixmapTransform);
            painting = true;
        }
        Reports::TablePage page;
        for (int pageNumber = 1; !table.atEnd(); ++pageNumber) {
            run.result = table.layoutPage(&page);
            if (!run.result)
                return run;
            if (wanted(pageNumber)) {
                for (int pc = 0; pc < copies.ofPage; ++pc) {
                    if (p->printerState() == QPrinter::Aborted || p->printerState() == QPrinter::Error) {
                        // Pages already painted stay; an export keeps none of them.
                        run.result = Result::failure(tr("The printer stopped before the report was complete."));
                        return run;
                    }
                    if (run.pages > 0)
                        p->newPage();
                    paintBands(&painter, pageNumber);
                    painter.save();
                    painter.translate(content.topLeft());
                    table.paintPage(&painter, page);
                    painter.restore();
                    ++run.pages;
                }
            }
            progress.placed.store(table.rowsPlaced());
            if (progress.cancelled.load()) {
                run.cancelled = true;
                return run;
            }
            if (lastWanted > 0 && pageNumber >= lastWanted)
                break;
        }
    }
    if (painting)
        painter.end();
    return run;
}

PrintRun TextPrinter::writePdf(QPrinter *p, const QString &target)
{
    const PrintRun run = printPages(p);
    if (!run.completed())
        return run;
    // A full disk ends the file early without a word from the printer; its
    // reader may even mend what is left, so the pages are counted.
    const std::unique_ptr<QPdfDocument> written(Reports::readPdf(p->outputFileName(), nullptr));
    if (written->status() != QPdfDocument::Status::Ready || written->pageCount() != run.pages) {
        return PrintRun::failed(tr("%1 could not be written completely; the disk may be full.")
                                    .arg(QDir::toNativeSeparators(target)));
    }
    return run;
}

PrintRun TextPrinter::writePdfInPlaceOf(QPrinter *p, const QString &target)
{
    const PrintRun run = Reports::writeReplacing(target, [this, p, &target](const QString &partial) {
        p->setOutputFileName(partial);
        return writePdf(p, target);
    });
    p->setOutputFileName(target);
    return run;
}

PrintRun TextPrinter::printChosen(QPrinter *p)
{
    if (p->outputFormat() != QPrinter::PdfFormat || p->outputFileName().isEmpty())
        return printPages(p);
    // A cancelled or failed print to a file leaves the user's file as it was.
    const PrintRun run = writePdfInPlaceOf(p, p->outputFileName());
    p->setOutputFormat(QPrinter::NativeFormat);
    p->setOutputFileName(QString());
    return run;
}

PrintRun TextPrinter::writePreviewPdf(const QString &fileName)
{
    // The printer's own layout, on a PDF printer of the preview's own: the
    // printer keeps its output format, and its pages, ranges and copies
    // are for printing.
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setFullPage(true);
    pdf.setResolution(printer->resolution());
    pdf.setPageLayout(printer->pageLayout());
    pdf.setOutputFileName(fileName);
    // The preview reads the file back and counts its pages itself.
    return printPages(&pdf);
}

QWidget *TextPrinter::dialogParent() const
{
    return previewDialog ? previewDialog.data() : parentWidget;
}

Result TextPrinter::showPreview(const QString &caption)
{
    if (!printer->isValid())
        printer->setOutputFormat(QPrinter::PdfFormat);

    ReportPreviewDialog dialog(
        printer.get(), [this](const QString &fileName) { return writePreviewPdf(fileName); },
        [this] { return printChosen(printer.get()); }, parentWidget);
    QRect geometry = QGuiApplication::primaryScreen()->geometry();
    geometry.setLeft(50);
    geometry.setTop(50);
    geometry.setRight(geometry.right() - 50);
    geometry.setBottom(geometry.bottom() - 50);
    dialog.setGeometry(geometry);
    dialog.setWindowTitle(caption.isEmpty() ? tr("Print Preview") : caption);

    // The pages are written before the preview opens: a cancelled or
    // failed report shows none.
    const PrintRun first = dialog.showPages();
    if (!first.completed())
        return first.result;
    previewDialog = &dialog;
    dialog.exec();
    previewDialog = nullptr;
    return Result::success();
}

Result TextPrinter::preview(const QTextDocument *document, const QString &caption)
{
    if (!document)
        return Result::success();
    const Holding held(*this, document);
    return showPreview(caption);
}

Result TextPrinter::previewReport(Reports::SlicedReport *report, const QString &caption)
{
    if (!report)
        return Result::success();
    const Holding held(*this, report);
    return showPreview(caption);
}

QString TextPrinter::pdfName(const QString &caption, const QString &fileName)
{
    const QString dialogCaption = caption.isEmpty() ? tr("Export PDF") : caption;
    QString name = fileName;
    if (!QFile::exists(name))
        name = QFileDialog::getSaveFileName(parentWidget, dialogCaption, fileName, QStringLiteral("*.pdf"));
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += QLatin1String(".pdf");
    return name;
}

template<typename Content>
Result TextPrinter::exportAs(Content *content, const QString &caption, const QString &fileName)
{
    if (!content)
        return Result::success();
    const QString name = pdfName(caption, fileName);
    if (name.isEmpty())
        return Result::success();
    const Holding held(*this, content);
    printer->setOutputFormat(QPrinter::PdfFormat);
    return writePdfInPlaceOf(printer.get(), name).result;
}

Result TextPrinter::exportPdf(const QTextDocument *document, const QString &caption, const QString &fileName)
{
    return exportAs(document, caption, fileName);
}

Result TextPrinter::exportReportPdf(Reports::SlicedReport *report, const QString &caption, const QString &fileName)
{
    return exportAs(report, caption, fileName);
}

void TextPrinter::printDocument(const QTextDocument *document, const QString &caption)
{
    if (!document)
        return;
    printer->setOutputFormat(QPrinter::NativeFormat);
    printer->setOutputFileName(QString());

    QPrintDialog dialog(printer.get(), parentWidget);
    dialog.setWindowTitle(caption.isEmpty() ? tr("Print Document") : caption);
    if (dialog.exec() == QDialog::Accepted) {
        const Holding held(*this, document);
        printPages(printer.get());
    }
}
