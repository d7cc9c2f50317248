/*
 * Prints, previews and exports reports to PDF on one QPrinter kept for the object's life. Margins,
 * header and footer bands and the body area are measured in millimetres and converted for each
 * paint device. Plain QTextDocuments are cloned into tempDoc and paged by print(), which lays the
 * clone out to the body size and paints page slices. Sliced reports set tempReport and go through
 * printSliced(), which lays out and paints one page at a time through ListTablePainter. The
 * preview dialog's paintRequested calls print(), so one path serves preview, PDF and printer.
 */
#include "reports/textprinter.h"

#include "reports/listtablepainter.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileDialog>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPageRanges>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QTemporaryFile>
#include <QScreen>
#include <QTextDocument>
#include <QTextFrame>
#include <QWidget>

#include <climits>

namespace {

// Millimetres to inches as the reports have always converted them.
constexpr double mmToInch = 0.039370147;

// Example: 10 mm at 600 dpi is 10 * 0.039370147 * 600 = 236.2 device pixels.
double mmToDevice(double mm, int dpi)
{
    return mm * mmToInch * dpi;
}

bool usesLetterPaper(QLocale::Territory territory)
{
    // AnyTerritory counts as Letter too, so a locale with no territory gets Letter, not A4.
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
    // Paper width in device pixels divided by dots per inch gives inches; dividing again by
    // mmToInch gives millimetres, about 210 for A4.
    return printer->paperRect(QPrinter::DevicePixel).toRect().width() / double(printer->resolution()) / mmToInch;
}

double TextPrinter::paperHeightMm() const
{
    return printer->paperRect(QPrinter::DevicePixel).toRect().height() / double(printer->resolution()) / mmToInch;
}

void TextPrinter::setLeftMargin(double mm)
{
    // A margin outside (0, half the paper width) falls back to 0: on A4, a left margin of 105 mm
    // or more, or a negative one, becomes 0.
    m_leftMargin = (mm > 0 && mm < paperWidthMm() / 2) ? mm : 0;
}

void TextPrinter::setRightMargin(double mm)
{
    m_rightMargin = (mm > 0 && mm < paperWidthMm() / 2) ? mm : 0;
}

void TextPrinter::setTopMargin(double mm)
{
    // Top and bottom margins must stay under a quarter of the paper height, about 74.25 mm on A4
    // portrait.
    m_topMargin = (mm > 0 && mm < paperHeightMm() / 4) ? mm : 0;
}

void TextPrinter::setBottomMargin(double mm)
{
    m_bottomMargin = (mm > 0 && mm < paperHeightMm() / 4) ? mm : 0;
}

void TextPrinter::setMargins(double mm)
{
    // All four margins take the same value, bounded by half of both the width and the height.
    const double value = (mm > 0 && mm < paperHeightMm() / 2 && mm < paperWidthMm() / 2) ? mm : 0;
    m_leftMargin = m_rightMargin = m_topMargin = m_bottomMargin = value;
}

void TextPrinter::setSpacing(double mm)
{
    // Spacing is the gap between a band and the body; values up to an eighth of the paper height
    // (37.125 mm on A4) are kept.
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
    // Rules are in points with no upper bound; 0 or less draws no rule.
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
    // Width and height are scaled by the device's DPI over the printer's, so another device gets
    // the paper in its own pixels; the corner is not scaled.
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
        // Shifting by band height minus text height puts the last line on the band's bottom edge;
        // a text taller than the band gives a negative shift.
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
    // Converts points to device pixels: at 600 dpi, one point is 8.33 pixels.
    const double point = device->logicalDpiY() / 72.0;

    if (m_headerSize > 0) {
        const QRectF r = headerRect(device);
        if (m_headerRule > 0) {
            painter->save();
            // The rule's centre moves one point plus half its width below the band's bottom, so
            // its upper edge lies one point below the band. A 1 pt rule at 600 dpi shifts 12.5
            // pixels.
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
    // Page N of the laid-out document starts at y = height * (N - 1). Translating up by that
    // amount brings it to the content rect's top, and the clip rectangle limits drawing to that
    // page. Example: page 3 of a 5000-pixel body draws document y 10000 to 15000.
    painter->translate(c.left(), c.top() - c.height() * (documentPage - 1));
    document->drawContents(painter, QRectF(0, c.height() * (documentPage - 1), c.width(), c.height()));
    painter->restore();
}

void TextPrinter::prepareLayout(QTextDocument *document, QPaintDevice *device) const
{
    document->setUseDesignMetrics(true);
    document->documentLayout()->setPaintDevice(device);
    // The page size equals the body rect, so the document's pageCount() and paintBody()'s slicing
    // agree on where pages break.
    document->setPageSize(contentRect(device).size());
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    // The root frame's default margin would add space inside every page; set to 0, the body rect
    // alone sets the margins.
    frame.setMargin(0);
    document->rootFrame()->setFrameFormat(frame);
}

TextPrinter::Copies TextPrinter::copiesOf(QPrinter *p)
{
    // Printers that make their own copies (a CUPS queue) report it; painting
    // the copies as well would multiply them.
    const int copies = p->supportsMultipleCopies() ? 1 : qMax(1, p->copyCount());
    // Collating repeats the whole document; otherwise each page is repeated before the next. With
    // 3 copies of a 2-page document, collated output is 1,2,1,2,1,2 and uncollated output is
    // 1,1,1,2,2,2.
    return p->collateCopies() ? Copies{1, copies} : Copies{copies, 1};
}

void TextPrinter::print(QPrinter *p)
{
    if (!p)
        return;
    if (tempReport) {
        sliceRun = printSliced(p, *tempReport);
        // A cancelled or failed report shows no preview at all.
        if (sliceRun.cancelled || !sliceRun.result.ok()) {
            if (previewDialog)
                QMetaObject::invokeMethod(previewDialog, &QDialog::reject, Qt::QueuedConnection);
        }
        return;
    }
    if (!tempDoc)
        return;

    prepareLayout(tempDoc.get(), p);
    const Copies copies = copiesOf(p);

    int from = p->fromPage();
    int to = p->toPage();
    // 0 to 0 means no range was chosen, so every page from 1 to pageCount() prints.
    if (from == 0 && to == 0) {
        from = 1;
        to = tempDoc->pageCount();
    }
    int step = 1;
    if (p->pageOrder() == QPrinter::LastPageFirst) {
        // Last page first walks the same range backwards: 1..5 becomes 5 down to 1 with step -1.
        std::swap(from, to);
        step = -1;
    }
    // The print dialog may ask for pages such as "1-2,5"; only those print.
    const QPageRanges ranges = p->pageRanges();
    QList<int> pages;
    // Example: pages 1 to 5 with ranges "1-2,5" collect 1, 2 and 5; with no ranges set, all five
    // are collected.
    for (int page = from;; page += step) {
        if (ranges.isEmpty() || ranges.contains(page))
            pages << page;
        // Also ends a range whose ends lie the wrong way round, instead of running on.
        if (page == to || page * step > to * step)
            break;
    }

    QPainter painter;
    if (!painter.begin(p))
        return;
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

    bool first = true;
    for (int dc = 0; dc < copies.ofDocument; ++dc) {
        for (int page : pages) {
            for (int pc = 0; pc < copies.ofPage; ++pc) {
                // Checked before each page, so an aborted or failed printer stops the run without
                // painting more.
                if (p->printerState() == QPrinter::Aborted || p->printerState() == QPrinter::Error)
                    return; // the painter closes as it leaves scope
                if (!first)
                    p->newPage();
                first = false;
                paintPage(&painter, tempDoc.get(), page);
            }
        }
    }
    painter.end();
}

namespace {

// A report this long shows its progress and can be cancelled.
constexpr qint64 progressFromRows = 2000;
constexpr qint64 eventsEveryMs = 50;

} // namespace

TextPrinter::SliceRun TextPrinter::printSliced(QPrinter *p, Reports::SlicedReport &report)
{
    SliceRun run;
    const Copies copies = copiesOf(p);
    // Forward order only: a sliced report is laid out from its first row on.
    const int from = p->fromPage();
    const int to = p->toPage();
    const QPageRanges ranges = p->pageRanges();
    // A page is wanted when it lies in the from-to span (in either order) and, if ranges are set,
    // in them too; 0 to 0 allows any page.
    auto wanted = [&](int page) {
        if ((from != 0 || to != 0) && (page < qMin(from, to) || page > qMax(from, to)))
            return false;
        return ranges.isEmpty() || ranges.contains(page);
    };
    const int lastWanted = (from != 0 || to != 0) ? qMax(from, to) : 0;

    QPainter painter;
    bool painting = false;
    bool firstPainted = true;
    std::unique_ptr<QProgressDialog> progress;
    QElapsedTimer sinceEvents;
    const QRectF content = contentRect(p);
    qint64 placed = 0;

    // A long report shows its progress, and the window answers meanwhile;
    // false once Cancel was pressed.
    auto answer = [&] {
        const qint64 total = report.rowCount();
        // The dialog is created once, only for reports of 2000 rows or more, with its maximum
        // capped at INT_MAX. Until then, events run without user input.
        if (!progress && total >= progressFromRows) {
            progress = std::make_unique<QProgressDialog>(tr("Making the report..."), tr("Cancel"), 0,
                                                         int(qMin<qint64>(total, INT_MAX)), parentWidget);
            progress->setWindowModality(Qt::ApplicationModal);
            progress->setMinimumDuration(0);
            progress->setAutoClose(false);
            progress->setAutoReset(false);
            progress->setValue(0);
        }
        if (!progress) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return true;
        }
        progress->setValue(int(qMin<qint64>(placed, progress->maximum())));
        QCoreApplication::processEvents();
        // With the dialog up, all events run so that Cancel can be clicked; its state is the
        // answer.
        return !progress->wasCanceled();
    };
    // The rows may be read elsewhere: while the report waits for them the
    // same progress and Cancel hold.
    report.setWaiter(answer);
    struct WaiterReset {
        Reports::SlicedReport &report;
        ~WaiterReset() { report.setWaiter({}); }
    } waiterReset{report};
    // A failure the report gives after Cancel was pressed is the cancel.
    auto stopped = [&](const Result &result) {
        // Only a failure seen after Cancel counts: it becomes a successful, cancelled run, so no
        // error is returned.
        if (result || !progress || !progress->wasCanceled())
            return false;
        run.result = Result::success();
        run.cancelled = true;
        return true;
    };

    for (int dc = 0; dc < copies.ofDocument; ++dc) {
        // Each document copy lays the report out anew with its own ListTablePainter, and placed
        // restarts from 0 for the progress.
        Reports::ListTablePainter table(report, p, content.size());
        placed = 0;
        run.result = table.start();
        if (stopped(run.result) || !run.result)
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
        // Pages are laid out in order even when not wanted, since each page's rows follow from the
        // ones before.
        for (int pageNumber = 1; !table.atEnd(); ++pageNumber) {
            run.result = table.layoutPage(&page);
            if (stopped(run.result) || !run.result)
                return run;
            if (wanted(pageNumber)) {
                for (int pc = 0; pc < copies.ofPage; ++pc) {
                    if (p->printerState() == QPrinter::Aborted || p->printerState() == QPrinter::Error) {
                        // Pages already painted stay; an export keeps none of them.
                        run.result = Result::failure(tr("The printer stopped before the report was complete."));
                        return run;
                    }
                    if (!firstPainted)
                        p->newPage();
                    firstPainted = false;
                    paintBands(&painter, pageNumber);
                    painter.save();
                    painter.translate(content.topLeft());
                    table.paintPage(&painter, page);
                    painter.restore();
                }
            }
            // The window answers, and Cancel is seen, a few times a second:
            // drawing the dialog for every page would cost more than the page.
            if (report.rowCount() >= progressFromRows
                && (!sinceEvents.isValid() || sinceEvents.elapsed() >= eventsEveryMs)) {
                placed = table.rowsPlaced();
                sinceEvents.start();
                if (!answer()) {
                    run.cancelled = true;
                    return run;
                }
            }
            // With pages 1 to 3 chosen, layout stops after page 3 instead of reading the rest of
            // the rows.
            if (lastWanted > 0 && pageNumber >= lastWanted)
                break;
        }
    }
    if (painting)
        painter.end();
    return run;
}

void TextPrinter::printClone(const QTextDocument *document)
{
    // A clone is printed because prepareLayout() changes the page size, paint device and root
    // frame margin; the caller's document stays as it was.
    tempDoc.reset(document->clone(nullptr));
    print(printer.get());
    tempDoc.reset();
}

QPrintPreviewDialog *TextPrinter::makePreviewDialog(const QString &caption)
{
    if (!printer->isValid())
        printer->setOutputFormat(QPrinter::PdfFormat);

    auto *dialog = new QPrintPreviewDialog(printer.get(), parentWidget);
    QRect geometry = QGuiApplication::primaryScreen()->geometry();
    geometry.setLeft(50);
    geometry.setTop(50);
    geometry.setRight(geometry.right() - 50);
    geometry.setBottom(geometry.bottom() - 50);
    dialog->setGeometry(geometry);
    dialog->setWindowTitle(caption.isEmpty() ? tr("Print Preview") : caption);
    // Each time the preview repaints, print() runs again with the printer the dialog passes,
    // reading whichever of tempDoc or tempReport the caller set.
    connect(dialog, &QPrintPreviewDialog::paintRequested, this, &TextPrinter::print);
    return dialog;
}

void TextPrinter::preview(const QTextDocument *document, const QString &caption)
{
    if (!document)
        return;
    std::unique_ptr<QPrintPreviewDialog> dialog(makePreviewDialog(caption));
    tempDoc.reset(document->clone(nullptr));
    dialog->exec();
    tempDoc.reset();
}

Result TextPrinter::previewReport(Reports::SlicedReport *report, const QString &caption)
{
    if (!report)
        return Result::success();
    std::unique_ptr<QPrintPreviewDialog> dialog(makePreviewDialog(caption));
    tempReport = report;
    previewDialog = dialog.get();
    sliceRun = SliceRun();
    dialog->exec();
    previewDialog = nullptr;
    tempReport = nullptr;
    return sliceRun.result;
}

QString TextPrinter::pdfName(const QString &caption, const QString &fileName)
{
    const QString dialogCaption = caption.isEmpty() ? tr("Export PDF") : caption;
    QString name = fileName;
    // An existing file name is used as it is, without a dialog; otherwise the dialog starts at
    // `fileName`, and an empty answer means cancelled.
    if (!QFile::exists(name))
        name = QFileDialog::getSaveFileName(parentWidget, dialogCaption, fileName, QStringLiteral("*.pdf"));
    if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
        name += QLatin1String(".pdf");
    return name;
}

void TextPrinter::exportPdf(const QTextDocument *document, const QString &caption, const QString &fileName)
{
    if (!document)
        return;
    const QString name = pdfName(caption, fileName);
    if (name.isEmpty())
        return;
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(name);
    printClone(document);
}

Result TextPrinter::exportReportPdf(Reports::SlicedReport *report, const QString &caption, const QString &fileName)
{
    if (!report)
        return Result::success();
    const QString name = pdfName(caption, fileName);
    if (name.isEmpty())
        return Result::success();

    // Written beside the target and put in its place only when complete: a
    // cancelled or failed report leaves no file, and an older one untouched.
    QTemporaryFile partial(QFileInfo(name).absolutePath() + QStringLiteral("/.report-XXXXXX.pdf"));
    if (!partial.open())
        return Result::failure(tr("%1 could not be written: %2").arg(name, partial.errorString()));
    partial.close();
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(partial.fileName());
    const SliceRun run = printSliced(printer.get(), *report);
    printer->setOutputFileName(name);
    if (run.cancelled || !run.result)
        return run.result;
    // An older target is removed first because QFile::rename() does not overwrite an existing
    // file.
    if (QFile::exists(name) && !QFile::remove(name))
        return Result::failure(tr("%1 could not be replaced.").arg(name));
    if (!QFile::rename(partial.fileName(), name))
        return Result::failure(tr("%1 could not be written.").arg(name));
    // Auto-removal, on by default, deletes the partial file on every earlier return; it is turned
    // off only after the rename.
    partial.setAutoRemove(false);
    return Result::success();
}

void TextPrinter::printDocument(const QTextDocument *document, const QString &caption)
{
    if (!document)
        return;
    // Resets the format and file name a PDF export leaves behind, so the dialog prints to a real
    // printer.
    printer->setOutputFormat(QPrinter::NativeFormat);
    printer->setOutputFileName(QString());

    QPrintDialog dialog(printer.get(), parentWidget);
    dialog.setWindowTitle(caption.isEmpty() ? tr("Print Document") : caption);
    if (dialog.exec() == QDialog::Accepted)
        printClone(document);
}
