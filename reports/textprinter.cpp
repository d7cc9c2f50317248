#include "reports/textprinter.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QPageRanges>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QTextDocument>
#include <QTextFrame>
#include <QWidget>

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

    painter->save();
    const QRectF c = contentRect(device);
    painter->translate(c.left(), c.top() - c.height() * (page - 1));
    document->drawContents(painter, QRectF(0, c.height() * (page - 1), c.width(), c.height()));
    painter->restore();
}

void TextPrinter::print(QPrinter *p)
{
    if (!p || !tempDoc)
        return;

    tempDoc->setUseDesignMetrics(true);
    tempDoc->documentLayout()->setPaintDevice(p);
    tempDoc->setPageSize(contentRect(p).size());
    QTextFrameFormat frame = tempDoc->rootFrame()->frameFormat();
    frame.setMargin(0);
    tempDoc->rootFrame()->setFrameFormat(frame);

    // Printers that make their own copies (a CUPS queue) report it; painting
    // the copies as well would multiply them.
    const int copies = p->supportsMultipleCopies() ? 1 : qMax(1, p->copyCount());
    const int docCopies = p->collateCopies() ? 1 : copies;
    const int pageCopies = p->collateCopies() ? copies : 1;

    int from = p->fromPage();
    int to = p->toPage();
    if (from == 0 && to == 0) {
        from = 1;
        to = tempDoc->pageCount();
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
        return;
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

    bool first = true;
    for (int dc = 0; dc < docCopies; ++dc) {
        for (int page : pages) {
            for (int pc = 0; pc < pageCopies; ++pc) {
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

void TextPrinter::printClone(const QTextDocument *document)
{
    tempDoc.reset(document->clone(nullptr));
    print(printer.get());
    tempDoc.reset();
}

void TextPrinter::preview(const QTextDocument *document, const QString &caption)
{
    if (!document)
        return;
    if (!printer->isValid())
        printer->setOutputFormat(QPrinter::PdfFormat);

    QPrintPreviewDialog dialog(printer.get(), parentWidget);
    QRect geometry = QGuiApplication::primaryScreen()->geometry();
    geometry.setLeft(50);
    geometry.setTop(50);
    geometry.setRight(geometry.right() - 50);
    geometry.setBottom(geometry.bottom() - 50);
    dialog.setGeometry(geometry);
    dialog.setWindowTitle(caption.isEmpty() ? tr("Print Preview") : caption);
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this, &TextPrinter::print);

    tempDoc.reset(document->clone(nullptr));
    dialog.exec();
    tempDoc.reset();
}

void TextPrinter::exportPdf(const QTextDocument *document, const QString &caption, const QString &fileName)
{
    if (!document)
        return;
    const QString dialogCaption = caption.isEmpty() ? tr("Export PDF") : caption;
    QString name = fileName;
    if (!QFile::exists(name))
        name = QFileDialog::getSaveFileName(parentWidget, dialogCaption, fileName, QStringLiteral("*.pdf"));
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty())
        name += QLatin1String(".pdf");

    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(name);
    printClone(document);
}

void TextPrinter::printDocument(const QTextDocument *document, const QString &caption)
{
    if (!document)
        return;
    printer->setOutputFormat(QPrinter::NativeFormat);
    printer->setOutputFileName(QString());

    QPrintDialog dialog(printer.get(), parentWidget);
    dialog.setWindowTitle(caption.isEmpty() ? tr("Print Document") : caption);
    if (dialog.exec() == QDialog::Accepted)
        printClone(document);
}
