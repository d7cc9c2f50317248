/*
 * Paints reports onto a QPrinter with margins, an optional header and footer band with optional
 * rules, and a body between them, and drives preview, printing and PDF export. For the time of one
 * call, Holding keeps either a clone of a QTextDocument or a pointer to a sliced report.
 * printPages then picks the matching page source. DocumentPages paints slices of the laid-out
 * document. ReportPages lays a table out page by page on a single painting thread, while the
 * window's thread shows progress and takes Cancel. paintPages handles ranges, copies and page
 * order for both sources. A written PDF is read back and its pages are counted against those
 * painted, and a user's file is replaced through Reports::writeReplacing.
 */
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

// For example, 10 mm at 1200 dpi gives 10 × 0.039370147 × 1200 ≈ 472.4 device pixels.
double mmToDevice(double mm, int dpi)
{
    return mm * mmToInch * dpi;
}

// AnyTerritory, as in the C locale, also gets Letter; every other territory gets A4.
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
    // Full page puts the origin at the paper's corner, so every margin comes from this class's own
    // settings.
    printer->setFullPage(true);
    printer->setPageOrientation(QPageLayout::Portrait);
    printer->setPageSize(QPageSize(usesLetterPaper(QLocale().territory()) ? QPageSize::Letter : QPageSize::A4));
}

TextPrinter::~TextPrinter() = default;

double TextPrinter::paperWidthMm() const
{
    // Device pixels to inches to millimetres. An A4 width of 9921 px at 1200 dpi gives 8.2675 in,
    // which is about 210 mm.
    return printer->paperRect(QPrinter::DevicePixel).toRect().width() / double(printer->resolution()) / mmToInch;
}

double TextPrinter::paperHeightMm() const
{
    return printer->paperRect(QPrinter::DevicePixel).toRect().height() / double(printer->resolution()) / mmToInch;
}

void TextPrinter::setLeftMargin(double mm)
{
    // A value out of range becomes 0 instead of being clamped. Left and right margins must be
    // under half the paper width, so 120 mm on 210 mm paper gives no margin.
    m_leftMargin = (mm > 0 && mm < paperWidthMm() / 2) ? mm : 0;
}

void TextPrinter::setRightMargin(double mm)
{
    m_rightMargin = (mm > 0 && mm < paperWidthMm() / 2) ? mm : 0;
}

void TextPrinter::setTopMargin(double mm)
{
    // Top and bottom margins must be under a quarter of the height: 74.25 mm on A4's 297 mm.
    m_topMargin = (mm > 0 && mm < paperHeightMm() / 4) ? mm : 0;
}

void TextPrinter::setBottomMargin(double mm)
{
    m_bottomMargin = (mm > 0 && mm < paperHeightMm() / 4) ? mm : 0;
}

void TextPrinter::setMargins(double mm)
{
    // One value for all four sides must be under half of both the width and the height, otherwise
    // every side becomes 0.
    const double value = (mm > 0 && mm < paperHeightMm() / 2 && mm < paperWidthMm() / 2) ? mm : 0;
    m_leftMargin = m_rightMargin = m_topMargin = m_bottomMargin = value;
}

void TextPrinter::setSpacing(double mm)
{
    // Spacing, header and footer may each be up to an eighth of the paper height, 37.125 mm on A4,
    // with the limit itself allowed.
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
    // Keeps the printer's paper origin and scales its size by the device's dpi relative to the
    // printer's; on the printer itself the ratio is 1.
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
    // The header sits just inside the top margin, between the left and right margins.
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
    // The footer ends at the bottom margin, so its top is the paper height minus the bottom margin
    // and the footer size.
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
    // The paper less the four margins. The header with its spacing then comes off the top, and the
    // footer with its spacing off the bottom.
    QRectF rect(paper.left() + left, paper.top() + top, paper.width() - left - right,
                paper.height() - top - bottom);
    if (m_headerSize > 0) {
        const double band = mmToDevice(m_headerSize, dpiY) + spacing;
        rect.setTop(rect.top() + band); // moves the top edge, so the height shrinks by the band
    }
    // Only the height shrinks here, so the top stays below the header.
    if (m_footerSize > 0)
        rect.setHeight(rect.height() - mmToDevice(m_footerSize, dpiY) - spacing);
    return rect;
}

QString TextPrinter::fillPlaceholders(const QString &text, int page, const QDate &date, const QString &dateFormat)
{
    QString filled = text;
    filled.replace(QLatin1String("&page;"), QString::number(page), Qt::CaseSensitive);
    // An empty format gives Qt::TextDate. For example, "Page &page; of &date;" on page 3 fills in
    // "3" and today's date.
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
    // The text is measured on the painter's device, so its size in device pixels matches what is
    // painted.
    doc.documentLayout()->setPaintDevice(painter->device());
    doc.setPageSize(band.size());
    if (alignBottom) {
        // The header's text sits on the rule; a taller text starts above the band.
        const double height = doc.size().height();
        painter->translate(0, band.height() - height);
        doc.drawContents(painter, QRectF(0, 0, band.width(), height));
    } else {
        // The footer's text starts at the band's top and is clipped to the band.
        doc.drawContents(painter, QRectF(0, 0, band.width(), band.height()));
    }
    painter->restore();
}

void TextPrinter::paintBands(QPainter *painter, int page)
{
    QPaintDevice *device = painter->device();
    // Device pixels per typographic point. At 1200 dpi this is about 16.67, so a 1 pt rule is
    // about 16.67 px wide.
    const double point = device->logicalDpiY() / 72.0;

    if (m_headerSize > 0) {
        const QRectF r = headerRect(device);
        if (m_headerRule > 0) {
            painter->save();
            // Moves the rule down by one point plus half its width, so its upper edge lies one
            // point below the header band. At 1200 dpi with a 1 pt rule the shift is 16.67 + 8.33
            // = 25 px.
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
            // The mirror of the header rule: its lower edge lies one point above the footer band.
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
    // The document is laid out in pages of the content height, so page n starts at y = height × (n
    // − 1). With a height of 1000, page 3 clips to y 2000–3000, and the translation moves that
    // slice to the content's top.
    painter->translate(c.left(), c.top() - c.height() * (documentPage - 1));
    document->drawContents(painter, QRectF(0, c.height() * (documentPage - 1), c.width(), c.height()));
    painter->restore();
}

void TextPrinter::prepareLayout(QTextDocument *document, QPaintDevice *device) const
{
    document->setUseDesignMetrics(true);
    document->documentLayout()->setPaintDevice(device);
    // The document's page size equals the content rect, so its pageCount is the number of body
    // pages.
    document->setPageSize(contentRect(device).size());
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    // With no root frame margin the text starts exactly at the content rect's edge.
    frame.setMargin(0);
    document->rootFrame()->setFrameFormat(frame);
}

TextPrinter::Copies TextPrinter::copiesOf(QPrinter *p)
{
    // Printers that make their own copies (a CUPS queue) report it; painting
    // the copies as well would multiply them.
    const int copies = p->supportsMultipleCopies() ? 1 : qMax(1, p->copyCount());
    // The collate setting decides which member carries the count, and the other stays 1.
    // paintPages repeats whole runs by ofDocument and each page by ofPage. For example, 3 collated
    // copies give {1, 3}.
    return p->collateCopies() ? Copies{1, copies} : Copies{copies, 1};
}

// Sets what printPages paints for the lifetime of one object, and clears both members on
// destruction, also on an early return.
class TextPrinter::Holding
{
public:
    Holding(TextPrinter &owner, const QTextDocument *document) : m_owner(owner)
    {
        // A clone, because prepareLayout changes the page size, design metrics and frame margin of
        // the document it is given; the caller's document stays as it was.
        m_owner.tempDoc.reset(document->clone(nullptr));
    }
    // The report is only pointed to, so it must outlive the Holding.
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

// The pages of one copy are laid out in print order; a source whose pages
// are known ahead can also be asked for them backwards.
class TextPrinter::PageSource
{
public:
    virtual ~PageSource() = default;
    // The number of pages, or 0 when they are known only as they are laid
    // out, from the first on.
    virtual int pageCount() const = 0;
    // Begins a copy from its first page.
    virtual Result start() = 0;
    // Lays out the pages up to `page`; `exists` is false when the content
    // ends before it.
    virtual Result layOut(int page, bool *exists) = 0;
    virtual void paintBody(QPainter *painter, int page) = 0;
    virtual bool cancelled() const { return false; }
};

// Every page asked for is painted, also one beyond the document's last,
// which shows only its header and footer.
class TextPrinter::DocumentPages : public PageSource
{
public:
    DocumentPages(TextPrinter &owner, QTextDocument *document, QPrinter *p) : m_owner(owner), m_document(document)
    {
        m_owner.prepareLayout(m_document, p);
    }
    // At least 1, so an empty document still prints one page with its header and footer.
    int pageCount() const override { return qMax(1, m_document->pageCount()); }
    Result start() override { return Result::success(); }
    // Every page exists, so with a known count paintPages stops when it reaches `to`.
    Result layOut(int, bool *exists) override
    {
        *exists = true;
        return Result::success();
    }
    void paintBody(QPainter *painter, int page) override { m_owner.paintBody(painter, m_document, page); }

private:
    TextPrinter &m_owner;
    QTextDocument *m_document;
};

void TextPrinter::print(QPrinter *p)
{
    PrintedPages printed;
    printPages(p, printed);
}

Result TextPrinter::printPages(QPrinter *p, PrintedPages &printed)
{
    // Cleared first, so a null printer or an empty holder returns a count of 0.
    printed = PrintedPages();
    if (!p)
        return Result::success();
    // A held report wins over a held document.
    if (tempReport)
        return printSliced(p, *tempReport, printed);
    if (tempDoc) {
        DocumentPages document(*this, tempDoc.get(), p);
        return paintPages(p, document, printed);
    }
    return Result::success();
}

Result TextPrinter::paintPages(QPrinter *p, PageSource &source, PrintedPages &printed)
{
    printed = PrintedPages();
    const Copies copies = copiesOf(p);
    int from = p->fromPage();
    int to = p->toPage();
    // A from and to of 0 mean that no range was chosen. Then every page is painted, up to INT_MAX
    // when the source cannot count ahead, so the loop ends only when layOut reports no such page.
    if (from == 0 && to == 0) {
        from = 1;
        to = source.pageCount() > 0 ? source.pageCount() : INT_MAX;
    }
    int step = 1;
    // Only a source that counts ahead can run backwards: pages 1 to 5 become 5 down to 1 with a
    // step of -1. A sliced report keeps forward order.
    if (source.pageCount() > 0 && p->pageOrder() == QPrinter::LastPageFirst) {
        std::swap(from, to);
        step = -1;
    }
    // The print dialog may ask for pages such as "1-2,5"; only those print.
    const QPageRanges ranges = p->pageRanges();

    QPainter painter;
    // Each run of the document starts the source again, so a sliced report is laid out again for
    // every run.
    for (int dc = 0; dc < copies.ofDocument; ++dc) {
        const Result started = source.start();
        if (!started)
            return started;
        // The painter begins only after the first start succeeds, so a source failing at start
        // returns before the printer is begun. Later runs reuse the same painter.
        if (!painter.isActive()) {
            if (!painter.begin(p))
                return Result::failure(tr("The printer could not be started."));
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing
                                   | QPainter::SmoothPixmapTransform);
        }
        for (int page = from;; page += step) {
            bool exists = false;
            const Result laidOut = source.layOut(page, &exists);
            if (!laidOut)
                return laidOut;
            if (!exists)
                break;
            // Pages outside the ranges are still laid out, because a sliced report reaches a page
            // only through the pages before it, but they are not painted.
            const bool wanted = ranges.isEmpty() || ranges.contains(page);
            for (int pc = 0; wanted && pc < copies.ofPage; ++pc) {
                if (p->printerState() == QPrinter::Aborted || p->printerState() == QPrinter::Error) {
                    // Pages already painted stay; an export keeps none of them.
                    return Result::failure(tr("The printer stopped before the report was complete."));
                }
                // newPage comes only between painted pages, so no empty page precedes the first.
                if (printed.count > 0)
                    p->newPage();
                paintBands(&painter, page);
                source.paintBody(&painter, page);
                ++printed.count;
            }
            // Cancel is checked once per laid-out page, after that page's copies.
            if (source.cancelled())
                return Result::failure(Result::Cancelled, Reports::SlicedReport::cancelledText());
            // Also ends a range whose ends lie the wrong way round, instead of running on.
            if (page == to || page * step > to * step)
                break;
        }
    }
    painter.end();
    return Result::success();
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
    // Rows placed on the pages laid out so far; the painting thread writes it and the progress
    // dialog reads it.
    std::atomic<qint64> placed{0};
    // Set by the window's thread when Cancel is pressed, and read by the painting thread and the
    // report's callback.
    std::atomic<bool> cancelled{false};
};

// A sliced report is laid out from its first row on, so its pages come in
// forward order only, and it ends where its rows end.
class TextPrinter::ReportPages : public PageSource
{
public:
    ReportPages(Reports::SlicedReport &report, QPrinter *p, const QSizeF &content, const QPointF &origin,
                SlicedProgress &progress)
        : m_report(report), m_printer(p), m_content(content), m_origin(origin), m_progress(progress)
    {
    }
    int pageCount() const override { return 0; }
    Result start() override
    {
        // A fresh table for each run, so every copy is laid out from the first row, and the
        // progress count starts again from 0.
        m_table = std::make_unique<Reports::ListTablePainter>(m_report, m_printer, m_content);
        m_laidOut = 0;
        m_progress.placed.store(0);
        return m_table->start();
    }
    Result layOut(int page, bool *exists) override
    {
        // Lays pages out one at a time until the page asked for is reached, keeping only the last
        // one in m_page for paintBody. Asked for page 3 after page 1, it lays out pages 2 and 3
        // and keeps 3. When the table ends first, exists is false.
        while (m_laidOut < page && !m_table->atEnd()) {
            const Result laidOut = m_table->layoutPage(&m_page);
            if (!laidOut)
                return laidOut;
            ++m_laidOut;
            m_progress.placed.store(m_table->rowsPlaced());
            // Cancel is checked between the pages on the way. The page asked for is left to the
            // check paintPages makes after painting it.
            if (m_laidOut < page && cancelled())
                return Result::failure(Result::Cancelled, Reports::SlicedReport::cancelledText());
        }
        *exists = m_laidOut == page;
        return Result::success();
    }
    void paintBody(QPainter *painter, int) override
    {
        painter->save();
        // The table paints relative to the content rect's corner.
        painter->translate(m_origin);
        m_table->paintPage(painter, m_page);
        painter->restore();
    }
    bool cancelled() const override { return m_progress.cancelled.load(); }

private:
    Reports::SlicedReport &m_report;
    QPrinter *m_printer;
    const QSizeF m_content;
    const QPointF m_origin;
    SlicedProgress &m_progress;
    std::unique_ptr<Reports::ListTablePainter> m_table;
    // The page laid out last, which is painted.
    Reports::TablePage m_page;
    int m_laidOut = 0;
};

Result TextPrinter::printSliced(QPrinter *p, Reports::SlicedReport &report, PrintedPages &printed)
{
    // The pages are laid out and painted on a thread of their own: the
    // window's thread only shows the progress and sees Cancel, so a page,
    // the table's measuring or the printer's closing never holds it up.
    SlicedProgress progress;
    // The callback given to the report records its rowCount for the progress dialog and returns
    // false once Cancel has been pressed.
    report.setWaiter([&progress, &report] {
        progress.rows.store(report.rowCount());
        return !progress.cancelled.load();
    });
    // Clears the callback on every return, because it refers to progress, a local of this call.
    struct WaiterReset {
        Reports::SlicedReport &report;
        ~WaiterReset() { report.setWaiter({}); }
    } waiterReset{report};

    Result result;
    std::promise<void> painted;
    std::future<void> paintingDone = painted.get_future();
    // The task uses locals by reference. This method returns only after the loop below has seen
    // the future ready, so they outlive the task. contentRect and paintPages both run on the
    // painting thread.
    paintingThread().start([this, p, &report, &progress, &printed, &result, &painted] {
        const QRectF content = contentRect(p);
        ReportPages pages(report, p, content.size(), content.topLeft(), progress);
        result = paintPages(p, pages, printed);
        painted.set_value();
    });
    std::unique_ptr<QProgressDialog> dialog;
    // Waits up to 15 ms at a time; between waits, the window's thread handles its events so
    // windows keep painting.
    while (paintingDone.wait_for(std::chrono::milliseconds(waitMs)) != std::future_status::ready) {
        const qint64 rows = progress.rows.load();
        // The dialog appears only once the counted rows reach 2000. Its maximum is the row count,
        // limited to the int range.
        if (!dialog && rows >= progressFromRows) {
            dialog = std::make_unique<QProgressDialog>(tr("Making the report..."), tr("Cancel"), 0,
                                                       int(qMin<qint64>(rows, INT_MAX)), dialogParent());
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->setMinimumDuration(0);
            // With auto close and auto reset off, reaching the maximum neither hides nor resets
            // the dialog before painting ends.
            dialog->setAutoClose(false);
            dialog->setAutoReset(false);
            dialog->setValue(0);
        }
        if (!dialog) {
            // No input meanwhile: nothing can start another command.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            continue;
        }
        // The rows placed, capped at the maximum: 2500 placed of 2400 counted shows 2400. The
        // value is set only when it changes.
        const int placed = int(qMin<qint64>(progress.placed.load(), dialog->maximum()));
        if (placed != dialog->value())
            dialog->setValue(placed);
        // The dialog is application modal: only its Cancel takes input.
        QCoreApplication::processEvents();
        if (dialog->wasCanceled())
            progress.cancelled.store(true);
    }
    // A failure the report gives after Cancel was pressed is the cancel.
    if (progress.cancelled.load() && !result)
        return Result::failure(Result::Cancelled, result.error());
    // A cancel pressed after the last page was painted leaves the successful result.
    return result;
}

QThreadPool &TextPrinter::paintingThread()
{
    // Made on first use with a single thread, so sliced reports are painted one at a time on the
    // same thread.
    if (!m_painting) {
        m_painting = std::make_unique<QThreadPool>();
        m_painting->setMaxThreadCount(1);
        // Kept while this printer lives: the end of a thread frees its fonts
        // and caches, and whoever waits for it waits that long.
        m_painting->setExpiryTimeout(-1);
    }
    return *m_painting;
}

Result TextPrinter::writePdf(QPrinter *p, const QString &target, PrintedPages &printed)
{
    const Result run = printPages(p, printed);
    if (!run)
        return run;
    // A full disk ends the file early without a word from the printer; its
    // reader may even mend what is left, so the pages are counted.
    const std::unique_ptr<QPdfDocument> written(Reports::readPdf(p->outputFileName(), nullptr));
    // A status other than Ready, or a page count different from the pages painted, means the file
    // is incomplete.
    if (written->status() != QPdfDocument::Status::Ready || written->pageCount() != printed.count) {
        return Result::failure(tr("%1 could not be written completely; the disk may be full.")
                                   .arg(QDir::toNativeSeparators(target)));
    }
    return run;
}

Result TextPrinter::writePdfInPlaceOf(QPrinter *p, const QString &target, PrintedPages &printed)
{
    // The callback gets another file name to write to. The printer writes there and writePdf
    // checks that file, while the message names the target.
    const Result run = Reports::writeReplacing(target, [this, p, &target, &printed](const QString &partial) {
        p->setOutputFileName(partial);
        return writePdf(p, target, printed);
    });
    // Set back whether the run succeeded or not, so the printer names the user's file again.
    p->setOutputFileName(target);
    return run;
}

Result TextPrinter::printChosen(QPrinter *p, PrintedPages &printed)
{
    // A native printer, or a PDF printer with no file name, is painted on directly.
    if (p->outputFormat() != QPrinter::PdfFormat || p->outputFileName().isEmpty())
        return printPages(p, printed);
    // A cancelled or failed print to a file leaves the user's file as it was.
    const Result run = writePdfInPlaceOf(p, p->outputFileName(), printed);
    // The printer then returns to native output with no file name.
    p->setOutputFormat(QPrinter::NativeFormat);
    p->setOutputFileName(QString());
    return run;
}

Result TextPrinter::writePreviewPdf(const QString &fileName, PrintedPages &printed)
{
    // The printer's own layout, on a PDF printer of the preview's own: the
    // printer keeps its output format, and its pages, ranges and copies
    // are for printing.
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setFullPage(true);
    // The same resolution as the main printer, so paperRect, which reads the main printer, scales
    // by a ratio of 1 on this device.
    pdf.setResolution(printer->resolution());
    pdf.setPageLayout(printer->pageLayout());
    pdf.setOutputFileName(fileName);
    // The preview reads the file back and counts its pages itself.
    return printPages(&pdf, printed);
}

QWidget *TextPrinter::dialogParent() const
{
    // While a preview is open, progress dialogs from its relayouts sit over it; otherwise they sit
    // over the parent widget.
    return previewDialog ? previewDialog.data() : parentWidget;
}

Result TextPrinter::showPreview(const QString &caption)
{
    // With no usable printer the output becomes PDF, so the preview's Print exports to a file
    // instead.
    if (!printer->isValid())
        printer->setOutputFormat(QPrinter::PdfFormat);

    ReportPreviewDialog dialog(
        printer.get(),
        [this](const QString &fileName, PrintedPages &printed) { return writePreviewPdf(fileName, printed); },
        [this](PrintedPages &printed) { return printChosen(printer.get(), printed); }, parentWidget);
    // The primary screen less 50 pixels on each side: 1920 × 1080 gives 1820 × 980 at 50,50.
    QRect geometry = QGuiApplication::primaryScreen()->geometry();
    geometry.setLeft(50);
    geometry.setTop(50);
    geometry.setRight(geometry.right() - 50);
    geometry.setBottom(geometry.bottom() - 50);
    dialog.setGeometry(geometry);
    dialog.setWindowTitle(caption.isEmpty() ? tr("Print Preview") : caption);

    // The pages are written before the preview opens: a cancelled or
    // failed report shows none.
    PrintedPages printed;
    const Result first = dialog.showPages(printed);
    // A cancelled first run shows nothing and is no failure for the caller.
    if (!first)
        return first.kind() == Result::Cancelled ? Result::success() : first;
    // Set only for the time of exec, which is when relayouts may show progress dialogs over the
    // preview.
    previewDialog = &dialog;
    dialog.exec();
    previewDialog = nullptr;
    return Result::success();
}

Result TextPrinter::preview(const QTextDocument *document, const QString &caption)
{
    if (!document)
        return Result::success();
    // The clone is held until return, so laying it out for the printer leaves the caller's
    // document unchanged.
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
    // An existing file's name is used without asking, and that file is replaced. Otherwise the
    // save dialog opens with the given name as its start.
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
    // The main printer is switched to PDF output for the export.
    printer->setOutputFormat(QPrinter::PdfFormat);
    PrintedPages printed;
    const Result written = writePdfInPlaceOf(printer.get(), name, printed);
    // Cancelling an export is no failure for the caller.
    return written.kind() == Result::Cancelled ? Result::success() : written;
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
    // Native output with no file name, so the print dialog starts on a printer rather than on a
    // file.
    printer->setOutputFormat(QPrinter::NativeFormat);
    printer->setOutputFileName(QString());

    QPrintDialog dialog(printer.get(), parentWidget);
    dialog.setWindowTitle(caption.isEmpty() ? tr("Print Document") : caption);
    if (dialog.exec() == QDialog::Accepted) {
        // The clone is made only once the dialog has been accepted.
        const Holding held(*this, document);
        PrintedPages printed;
        printPages(printer.get(), printed);
    }
}
