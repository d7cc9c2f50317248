#include "reports/listtablepainter.h"

#include "reports/reporthtml.h"

#include <QAbstractTextDocumentLayout>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <chrono>

namespace Reports {

namespace {

// Rows the table is measured on, and rows read from the report at a time.
constexpr int sampleRows = 64;
constexpr int sliceRows = 256;
// How long a wait for the worker goes between two turns of the caller's events.
constexpr int waitMs = 20;
// Tall enough that no page break falls into the measured rows, and well
// inside the text layout's coordinate range.
constexpr double unpagedHeight = 1e7;
// Cell texts up to this long are laid out once per column and kept, up to
// this many per column.
constexpr qsizetype cachedTextLength = 48;
constexpr qsizetype cachedCellsPerColumn = 4096;
// Glyphs drawn with one call.
constexpr qsizetype glyphsPerRun = 512;

// A document laid out as the printer lays out its documents.
void layOut(QTextDocument *document, QPaintDevice *device, double width)
{
    document->setUseDesignMetrics(true);
    document->documentLayout()->setPaintDevice(device);
    document->setPageSize(QSizeF(width, unpagedHeight));
    QTextFrameFormat frame = document->rootFrame()->frameFormat();
    frame.setMargin(0);
    document->rootFrame()->setFrameFormat(frame);
}

QTextTable *firstTable(QTextDocument *document)
{
    for (QTextFrame *frame : document->rootFrame()->childFrames()) {
        if (auto *table = qobject_cast<QTextTable *>(frame))
            return table;
    }
    return nullptr;
}

QString sampleHtml(SlicedReport &report, const QList<QStringList> &rows)
{
    const QStringList titles = report.columnTitles();
    QString html = report.heading() + listReportTableTag() + listReportHeaderRow(titles);
    for (int r = 0; r < qMin(int(rows.size()), sampleRows); ++r)
        html += listReportRow(rows.at(r));
    // An empty report still needs a second row to measure the gap between rows.
    if (rows.isEmpty())
        html += listReportRow(QStringList(QVector<QString>(titles.size()).toList()));
    return html + listReportTail();
}

// Appends `from` to `to`, every glyph moved by `offset`.
void appendGlyphs(Glyphs *to, const Glyphs &from, const QPointF &offset)
{
    to->indexes += from.indexes;
    to->fonts += from.fonts;
    to->positions.reserve(to->positions.size() + from.positions.size());
    for (const QPointF &position : from.positions)
        to->positions.append(position + offset);
}

bool isHtmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
        || c == QLatin1Char('\f');
}

} // namespace

QString shownText(const QString &value)
{
    // As the rich-text table showed a value: none at the start, and runs of
    // blanks and line breaks become one blank.
    bool plain = value.isEmpty() || !isHtmlSpace(value.front());
    for (qsizetype i = 0; plain && i < value.size(); ++i) {
        const QChar c = value.at(i);
        plain = c == QLatin1Char(' ') ? (i + 1 == value.size() || !isHtmlSpace(value.at(i + 1))) : !isHtmlSpace(c);
    }
    if (plain)
        return value;
    QString shown;
    shown.reserve(value.size());
    for (const QChar c : value) {
        if (!isHtmlSpace(c))
            shown += c;
        else if (!shown.isEmpty() && shown.back() != QLatin1Char(' '))
            shown += QLatin1Char(' ');
    }
    return shown;
}

namespace {

// The widest word of `text` in `font` on `device`.
double widestWord(const QString &text, const QFont &font, QPaintDevice *device)
{
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(QTextOption::NoWrap);
    double widest = 0;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QTextLayout layout(word, font, device);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(unpagedHeight);
        layout.endLayout();
        widest = qMax(widest, line.naturalTextWidth());
    }
    return widest;
}

// Where the text of each cell of the header row begins and how wide it may run.
void headerTextSpans(QTextDocument *document, QTextTable *table, QVector<double> *lefts, QVector<double> *widths)
{
    lefts->clear();
    widths->clear();
    for (int c = 0; c < table->columns(); ++c) {
        const QRectF rect = document->documentLayout()->blockBoundingRect(table->cellAt(0, c).firstCursorPosition().block());
        *lefts << rect.left();
        *widths << rect.width();
    }
}

} // namespace

void keepHeaderWordsWhole(QTextDocument *document, QPaintDevice *device, double width)
{
    layOut(document, device, width);
    QTextTable *table = firstTable(document);
    if (!table || table->rows() < 1 || table->columns() < 2)
        return;
    const int columns = table->columns();
    // A hair over each word, so the line breaker's rounding never finds it too wide.
    constexpr double hair = 1;
    QVector<double> least;
    for (int c = 0; c < columns; ++c) {
        const QTextCursor cell = table->cellAt(0, c).firstCursorPosition();
        const QFont font(cell.charFormat().font().resolve(document->defaultFont()), device);
        least << widestWord(cell.block().text(), font, device) + hair;
    }
    // Column widths are lengths of 1/96 inch, cell padding and borders included.
    const double toLength = 96.0 / device->logicalDpiY();
    QVector<double> lefts;
    QVector<double> widths;
    headerTextSpans(document, table, &lefts, &widths);
    const double frame = lefts.at(1) - lefts.at(0) - widths.at(0); // between two columns' texts
    const double room = lefts.last() + widths.last() - lefts.first() + frame;
    double needed = 0;
    for (double w : least)
        needed += w + frame;

    // When they cannot all be whole, the layout's own widths stay.
    if (needed > room)
        return;
    QTextTableFormat format = table->format();
    QVector<QTextLength> constraints(columns);
    const auto keepOwnWidths = [&] {
        format.setColumnWidthConstraints({});
        table->setFormat(format);
    };
    // Each narrow column is held at its word; the layout shares the rest out
    // among the others, some of which may then be too narrow in turn.
    for (int attempt = 0; attempt <= 2 * columns; ++attempt) {
        // The others cannot be made as narrow as that: as it was.
        if (lefts.last() + widths.last() - lefts.first() + frame > room + 1)
            return keepOwnWidths();
        bool widened = false;
        for (int c = 0; c < columns; ++c) {
            const double lacking = least.at(c) - widths.at(c);
            if (lacking <= 0.01)
                continue;
            const double held = constraints.at(c).type() == QTextLength::FixedLength
                ? constraints.at(c).rawValue() + lacking * toLength
                : (least.at(c) + frame) * toLength;
            constraints[c] = QTextLength(QTextLength::FixedLength, held);
            widened = true;
        }
        if (!widened)
            return;
        format.setColumnWidthConstraints(constraints);
        table->setFormat(format);
        headerTextSpans(document, table, &lefts, &widths);
    }
    keepOwnWidths(); // no end to the widening
}

QStringList TableRow::lineTexts(int column) const
{
    QStringList texts;
    const QString value = values.value(column);
    for (const CellLine &line : lines) {
        if (line.column == column)
            texts << value.mid(line.start, line.length);
    }
    return texts;
}

TableGeometry measureTable(const QString &html, QPaintDevice *device, double width)
{
    TableGeometry g;
    QTextDocument document;
    document.setHtml(html);
    keepHeaderWordsWhole(&document, device, width);
    QTextTable *table = firstTable(&document);
    if (!table || table->rows() < 2)
        return g;
    QAbstractTextDocumentLayout *layout = document.documentLayout();
    auto firstRect = [&](int row, int column) {
        return layout->blockBoundingRect(table->cellAt(row, column).firstCursorPosition().block());
    };
    double headerBottom = 0;
    for (int c = 0; c < table->columns(); ++c) {
        const QRectF rect = firstRect(0, c);
        g.textLeft << rect.left();
        g.textWidth << rect.width();
        const QTextBlock last = table->cellAt(0, c).lastCursorPosition().block();
        headerBottom = qMax(headerBottom, layout->blockBoundingRect(last).bottom());
    }
    const double headerTop = firstRect(0, 0).top();
    const double gap = firstRect(1, 0).top() - headerBottom;
    const QTextTableFormat format = table->format();
    // Lengths of the HTML are pixels of 1/96 inch, as the layout scales them.
    g.padding = format.cellPadding() * device->logicalDpiY() / 96.0;
    g.cellBorder = qMax(0.0, gap / 2 - g.padding);
    g.tableLeft = 0; // the table spans the page's width
    g.tableBorder = qMax(0.0, g.textLeft.first() - g.tableLeft - g.cellBorder - g.padding);
    g.tableTop = headerTop - g.inset();
    g.tableRight = g.textLeft.last() + g.textWidth.last() + g.padding + g.cellBorder + g.tableBorder;
    g.borderColour = format.borderBrush().color();
    g.font = document.defaultFont();
    g.headerFont = g.font;
    const QTextCharFormat headerFormat = table->cellAt(0, 0).firstCursorPosition().charFormat();
    g.headerFont.setWeight(headerFormat.hasProperty(QTextFormat::FontWeight) ? QFont::Weight(headerFormat.fontWeight())
                                                                              : QFont::Bold);
    g.wrapMode = document.defaultTextOption().wrapMode();
    return g;
}

ListTablePainter::ListTablePainter(SlicedReport &report, QPaintDevice *device, const QSizeF &content)
    : m_report(report)
    , m_device(device)
    , m_content(content)
{
    m_pool.setMaxThreadCount(1); // slices one after the other, on a thread that keeps its fonts
}

ListTablePainter::~ListTablePainter()
{
    stopWorker();
}

void ListTablePainter::stopWorker()
{
    if (m_ahead.valid())
        m_ahead.wait();
    m_ahead = {};
    // The worker's fonts are let go on the worker's thread.
    if (m_worker)
        m_pool.start([worker = std::move(m_worker)]() mutable { worker.reset(); });
    m_pool.waitForDone();
}

Result ListTablePainter::fill()
{
    if (m_exhausted || !m_pending.isEmpty())
        return Result::success();
    const Result read = m_report.readRows(sliceRows, &m_pending);
    if (!read)
        return read;
    if (m_pending.isEmpty())
        m_exhausted = true;
    return Result::success();
}

Result ListTablePainter::layOutAhead()
{
    if (m_ahead.valid())
        return Result::success();
    if (const Result read = fill(); !read)
        return read;
    if (m_pending.isEmpty())
        return Result::success();
    auto promise = std::make_shared<std::promise<QList<TableRow>>>();
    m_ahead = promise->get_future();
    const qint64 first = m_nextIndex;
    m_nextIndex += m_pending.size();
    m_pool.start([worker = m_worker, values = std::exchange(m_pending, {}), first, promise] {
        QList<TableRow> rows;
        rows.reserve(values.size());
        for (qsizetype i = 0; i < values.size(); ++i)
            rows.append(worker->layoutRow(values.at(i), first + i, false));
        promise->set_value(std::move(rows));
    });
    return Result::success();
}

Result ListTablePainter::nextRow(TableRow *row, bool *got)
{
    *got = false;
    if (m_laid.isEmpty()) {
        if (const Result ahead = layOutAhead(); !ahead)
            return ahead;
        if (!m_ahead.valid())
            return Result::success(); // every row is laid out
        // The caller's window answers while the worker lays the slice out.
        while (m_ahead.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            if (!m_report.waitTurn())
                return Result::failure(Result::Cancelled, SlicedReport::cancelledText());
            m_ahead.wait_for(std::chrono::milliseconds(waitMs));
        }
        m_laid = m_ahead.get();
        m_ahead = {};
        // The next slice is laid out while these rows are painted.
        if (const Result ahead = layOutAhead(); !ahead)
            return ahead;
    }
    if (m_laid.isEmpty())
        return Result::success();
    *row = m_laid.takeFirst();
    if (row->foreign)
        *row = m_layouter->layoutRow(row->values, row->index, false);
    *got = true;
    return Result::success();
}

Result ListTablePainter::start()
{
    stopWorker();
    m_pending.clear();
    m_laid.clear();
    m_carried.reset();
    m_nextIndex = 0;
    m_placed = 0;
    m_exhausted = false;
    m_headerPlaced = false;
    m_started = false;
    // Each step takes a while: the window answers after each one.
    auto answered = [this] {
        return m_report.waitTurn() ? Result::success() : Result::failure(Result::Cancelled, SlicedReport::cancelledText());
    };
    if (const Result begun = m_report.begin(); !begun)
        return begun;
    if (const Result turn = answered(); !turn)
        return turn;
    if (const Result read = fill(); !read)
        return read;
    if (const Result turn = answered(); !turn)
        return turn;
    m_geometry = measureTable(sampleHtml(m_report, m_pending), m_device, m_content.width());
    if (m_geometry.textWidth.isEmpty())
        return Result::failure(QStringLiteral("The report's table could not be laid out."));
    if (const Result turn = answered(); !turn)
        return turn;
    m_heading = std::make_unique<QTextDocument>();
    m_heading->setHtml(m_report.heading());
    layOut(m_heading.get(), m_device, m_content.width());
    // Fonts as the device has them, so no thread asks the device; each
    // layouter its own, as a font keeps what it looked up for one thread.
    auto deviceFont = [this](const QFont &font) {
        QFont own;
        own.fromString(font.toString());
        return QFont(own, m_device);
    };
    m_layouter = std::make_unique<RowLayouter>(m_geometry, deviceFont(m_geometry.font),
                                               deviceFont(m_geometry.headerFont), true);
    m_worker = std::make_shared<RowLayouter>(m_geometry, deviceFont(m_geometry.font),
                                             deviceFont(m_geometry.headerFont), false);
    m_started = true;
    return layOutAhead();
}

bool ListTablePainter::atEnd() const
{
    return !m_started
        || (m_headerPlaced && !m_carried && m_laid.isEmpty() && !m_ahead.valid() && m_pending.isEmpty()
            && m_exhausted);
}

RowLayouter::RowLayouter(const TableGeometry &geometry, const QFont &font, const QFont &headerFont, bool keepsFonts)
    : m_geometry(geometry)
    , m_fonts{font, headerFont}
    , m_keepsFonts(keepsFonts)
{
}

const QList<QRawFont> &RowLayouter::fonts()
{
    // The table's two fonts as this thread has them: what a single letter is drawn in.
    for (int f = int(m_rawFonts.size()); f < 2; ++f) {
        QTextLayout probe(QStringLiteral("x"), m_fonts[f]);
        probe.beginLayout();
        probe.createLine();
        probe.endLayout();
        const QList<QGlyphRun> runs = probe.glyphRuns();
        m_rawFonts.append(runs.isEmpty() ? QRawFont::fromFont(m_fonts[f]) : runs.first().rawFont());
    }
    return m_rawFonts;
}

int RowLayouter::fontIndex(const QRawFont &font)
{
    const qsizetype known = fonts().indexOf(font);
    if (known >= 0 || !m_keepsFonts)
        return int(known);
    m_rawFonts.append(font);
    return int(m_rawFonts.size() - 1);
}

CellLayout RowLayouter::layoutCell(const QString &text, int column, bool header)
{
    QTextOption option(header ? Qt::AlignHCenter : Qt::AlignLeft);
    option.setWrapMode(m_geometry.wrapMode);
    option.setUseDesignMetrics(true);
    QTextLayout layout(text, m_fonts[header ? 1 : 0]);
    layout.setTextOption(option);
    layout.setCacheEnabled(true); // else ending the layout drops the glyphs, and reading them shapes anew
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(m_geometry.textWidth.at(column));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    CellLayout cell;
    const double left = m_geometry.textLeft.at(column);
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        CellLine cellLine;
        cellLine.column = column;
        cellLine.start = line.textStart();
        cellLine.length = line.textLength();
        cellLine.y = line.y();
        cellLine.height = line.height();
        cellLine.firstGlyph = cell.glyphs.size();
        for (const QGlyphRun &run : line.glyphRuns()) {
            const int known = fontIndex(run.rawFont());
            cell.foreign = cell.foreign || known < 0;
            const quint16 font = quint16(qMax(0, known));
            cell.glyphs.indexes += run.glyphIndexes();
            for (const QPointF &position : run.positions()) {
                cell.glyphs.positions.append(QPointF(position.x() + left, position.y()));
                cell.glyphs.fonts.append(font);
            }
        }
        cellLine.glyphCount = cell.glyphs.size() - cellLine.firstGlyph;
        cell.lines.append(cellLine);
    }
    return cell;
}

TableRow RowLayouter::layoutRow(const QStringList &values, qint64 index, bool header)
{
    TableRow row;
    row.index = index;
    row.values.reserve(values.size());
    for (const QString &value : values)
        row.values << shownText(value);
    const int columns = int(m_geometry.textWidth.size());
    if (m_cellCache.size() != columns)
        m_cellCache.resize(columns);
    auto append = [&row](const CellLayout &cell) {
        row.foreign = row.foreign || cell.foreign;
        const qsizetype first = row.glyphs.size();
        for (CellLine line : cell.lines) {
            line.firstGlyph += first;
            row.lines.append(line);
            row.textHeight = qMax(row.textHeight, line.y + line.height);
        }
        appendGlyphs(&row.glyphs, cell.glyphs, QPointF());
    };
    for (int c = 0; c < columns; ++c) {
        const QString text = row.values.value(c);
        // Locations, makers, dates and prices repeat: each is laid out once.
        if (header || text.size() > cachedTextLength) {
            append(layoutCell(text, c, header));
            continue;
        }
        QHash<QString, CellLayout> &cache = m_cellCache[c];
        auto hit = cache.constFind(text);
        if (hit == cache.constEnd()) {
            if (cache.size() >= cachedCellsPerColumn)
                cache.clear();
            hit = cache.insert(text, layoutCell(text, c, header));
        }
        append(*hit);
    }
    return row;
}

TableRow ListTablePainter::splitRow(TableRow *row, double available)
{
    // Lines that start above the first line that does not fit, in any cell,
    // stay; the rest move up by as much and go on on the next page.
    double cut = row->textHeight;
    for (const CellLine &line : row->lines) {
        if (line.y + line.height > available)
            cut = qMin(cut, line.y);
    }
    if (cut <= 0) { // not even one line fits: the first lines go all the same
        cut = row->textHeight;
        for (const CellLine &line : row->lines)
            cut = qMin(cut, line.height);
    }
    TableRow rest;
    rest.index = row->index;
    rest.values = row->values;
    rest.glyphs = row->glyphs;
    rest.continued = true;
    rest.textHeight = row->textHeight - cut;
    QList<CellLine> kept;
    double keptHeight = 0;
    for (CellLine line : row->lines) {
        if (line.y < cut) {
            keptHeight = qMax(keptHeight, line.y + line.height);
            kept.append(line);
            continue;
        }
        line.y -= cut;
        for (qsizetype g = line.firstGlyph; g < line.firstGlyph + line.glyphCount; ++g)
            rest.glyphs.positions[g].ry() -= cut;
        rest.lines.append(line);
    }
    row->lines = kept;
    row->textHeight = keptHeight;
    row->continues = true;
    return rest;
}

Result ListTablePainter::layoutPage(TablePage *page)
{
    *page = TablePage();
    if (atEnd())
        return Result::success();
    const TableGeometry &g = m_geometry;
    page->first = !m_headerPlaced && !m_carried;
    page->tableTop = page->first ? g.tableTop : 0;
    const double below = g.padding + g.cellBorder + g.tableBorder;
    double y = page->tableTop + g.inset();

    for (;;) {
        TableRow row;
        if (m_carried) {
            row = std::move(*m_carried);
            m_carried.reset();
        } else if (!m_headerPlaced) {
            row = m_layouter->layoutRow(m_report.columnTitles(), -1, true);
        } else {
            bool got = false;
            if (const Result next = nextRow(&row, &got); !next)
                return next;
            if (!got)
                break;
        }
        if (y + row.textHeight + below > m_content.height()) {
            if (!page->rows.isEmpty()) {
                m_carried = std::make_unique<TableRow>(std::move(row)); // the next page begins with it
                break;
            }
            // Taller than a whole page: what fits here, the rest on the next.
            m_carried = std::make_unique<TableRow>(splitRow(&row, m_content.height() - below - y));
        }
        row.top = y;
        y += row.textHeight + g.rowGap();
        if (!row.continues) {
            if (row.index < 0)
                m_headerPlaced = true;
            else
                ++m_placed;
        }
        page->rows.append(std::move(row));
        if (m_carried)
            break;
    }
    if (!page->rows.isEmpty()) {
        const TableRow &last = page->rows.last();
        page->tableBottom = last.top + last.textHeight + below;
    }
    // Knowing whether rows remain keeps the last page the last.
    return m_laid.isEmpty() ? layOutAhead() : Result::success();
}

void ListTablePainter::paintFrame(QPainter *painter, const TablePage &page) const
{
    if (page.rows.isEmpty())
        return;
    const TableGeometry &g = m_geometry;
    const QColor dark = g.borderColour;
    const QColor light = g.borderColour.lighter(150);
    const double top = page.rows.first().top - g.padding - g.cellBorder;
    const double bottom = page.tableBottom - g.tableBorder;
    const double left = g.tableLeft + g.tableBorder;
    const double right = g.tableRight - g.tableBorder;

    // Cells are sunken (dark above and left, light below and right), the
    // table raised: one rectangle per column and per row, not per cell.
    QVector<QRectF> darkRects;
    QVector<QRectF> lightRects;
    if (g.cellBorder > 0) {
        for (int c = 0; c < g.textLeft.size(); ++c) {
            const double cellLeft = g.textLeft.at(c) - g.padding - g.cellBorder;
            const double cellRight = g.textLeft.at(c) + g.textWidth.at(c) + g.padding + g.cellBorder;
            darkRects << QRectF(cellLeft, top, g.cellBorder, bottom - top);
            lightRects << QRectF(cellRight - g.cellBorder, top, g.cellBorder, bottom - top);
        }
        for (const TableRow &row : page.rows) {
            const double rowTop = row.top - g.padding - g.cellBorder;
            const double rowBottom = row.top + row.textHeight + g.padding + g.cellBorder;
            darkRects << QRectF(left, rowTop, right - left, g.cellBorder);
            lightRects << QRectF(left, rowBottom - g.cellBorder, right - left, g.cellBorder);
        }
    }
    QVector<QRectF> raisedLight;
    QVector<QRectF> raisedDark;
    if (g.tableBorder > 0) {
        const double width = g.tableRight - g.tableLeft;
        const double height = page.tableBottom - page.tableTop;
        raisedLight << QRectF(g.tableLeft, page.tableTop, width, g.tableBorder)
                    << QRectF(g.tableLeft, page.tableTop, g.tableBorder, height);
        raisedDark << QRectF(g.tableLeft, page.tableBottom - g.tableBorder, width, g.tableBorder)
                   << QRectF(g.tableRight - g.tableBorder, page.tableTop, g.tableBorder, height);
    }
    painter->save();
    painter->setPen(Qt::NoPen);
    const struct {
        const QVector<QRectF> &rects;
        const QColor &colour;
    } layers[] = {{darkRects, dark}, {lightRects, light}, {raisedLight, light}, {raisedDark, dark}};
    for (const auto &layer : layers) {
        painter->setBrush(layer.colour);
        painter->drawRects(layer.rects);
    }
    painter->restore();
}

void ListTablePainter::paintPage(QPainter *painter, const TablePage &page) const
{
    if (page.first && m_heading)
        m_heading->drawContents(painter, QRectF(0, 0, m_content.width(), page.tableTop));
    paintFrame(painter, page);

    const QList<QRawFont> &fonts = m_layouter->fonts();
    QVector<Glyphs> byFont(fonts.size());
    for (const TableRow &row : page.rows) {
        for (const CellLine &line : row.lines) {
            for (qsizetype g = line.firstGlyph; g < line.firstGlyph + line.glyphCount; ++g) {
                Glyphs &glyphs = byFont[row.glyphs.fonts.at(g)];
                glyphs.indexes.append(row.glyphs.indexes.at(g));
                glyphs.positions.append(row.glyphs.positions.at(g) + QPointF(0, row.top));
            }
        }
    }
    painter->save();
    painter->setPen(Qt::black);
    for (int f = 0; f < byFont.size(); ++f) {
        const Glyphs &glyphs = byFont.at(f);
        // In runs of a bounded size, so the memory they take is reused page by page.
        for (qsizetype from = 0; from < glyphs.size(); from += glyphsPerRun) {
            const qsizetype count = qMin<qsizetype>(glyphsPerRun, glyphs.size() - from);
            QGlyphRun run;
            run.setRawFont(fonts.at(f));
            run.setGlyphIndexes(glyphs.indexes.mid(from, count));
            run.setPositions(glyphs.positions.mid(from, count));
            painter->drawGlyphRun(QPointF(0, 0), run);
        }
    }
    painter->restore();
}

} // namespace Reports
