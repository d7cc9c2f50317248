#pragma once

#include "common/result.h"
#include "reports/slicedreport.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QSizeF>
#include <QStringList>
#include <QTextOption>
#include <QThreadPool>
#include <QVector>

#include <future>
#include <memory>

class QPaintDevice;
class QPainter;
class QTextDocument;

namespace Reports {

// Where the table of a list report stands and how its cells are framed, in
// device units; taken from the rich-text layout of the report's own HTML on
// the first rows, so the table looks as that document would.
struct TableGeometry {
    double tableTop = 0;    // the table's upper edge on the first page
    double tableLeft = 0;
    double tableRight = 0;
    double tableBorder = 0;
    double cellBorder = 0;
    double padding = 0;
    QColor borderColour = Qt::gray;
    QVector<double> textLeft;  // per column, where a cell's text begins
    QVector<double> textWidth; // per column, the width its text wraps at
    QFont font;
    QFont headerFont;
    QTextOption::WrapMode wrapMode = QTextOption::WrapAtWordBoundaryOrAnywhere;

    // From the text top of a row to the border-box top of the table above it.
    double inset() const { return tableBorder + cellBorder + padding; }
    // From the text bottom of a row to the text top of the next one.
    double rowGap() const { return 2 * (padding + cellBorder); }
};

// The glyphs of laid-out text, placed relative to a row's text top; a glyph's
// font is an index into its layouter's fonts.
struct Glyphs {
    QVector<quint32> indexes;
    QVector<QPointF> positions;
    QVector<quint16> fonts;

    qsizetype size() const { return indexes.size(); }
};

// One wrapped line of one cell, and its glyphs in the row's glyphs.
struct CellLine {
    int column = 0;
    int start = 0;  // in the cell's text
    int length = 0;
    double y = 0;   // below the row's text top
    double height = 0;
    qsizetype firstGlyph = 0;
    qsizetype glyphCount = 0;
};

// The lines of one cell as laid out, its glyphs from 0.
struct CellLayout {
    QList<CellLine> lines;
    Glyphs glyphs;
    bool foreign = false; // has glyphs of a font other than the table's own
};

// A row as laid out: its lines, and where it stands on its page.
struct TableRow {
    qint64 index = -1; // -1 for the header row
    QStringList values;
    QList<CellLine> lines;
    Glyphs glyphs;
    double textHeight = 0;
    double top = 0;       // the text top on the page
    bool continued = false; // the rest of a row taller than a page
    bool continues = false; // goes on on the next page
    bool foreign = false;   // laid out off the painting thread in a font it does not know

    // The text of each line of `column`, in order (for tests and traces).
    QStringList lineTexts(int column) const;
};

// The rows one page holds, and the table's extent on it.
struct TablePage {
    bool first = false; // the page with the heading and the header row
    double tableTop = 0;
    double tableBottom = 0;
    QList<TableRow> rows;
};

// Lays out rows of a list report's table with QTextLayout, each repeated
// short value once. A layouter belongs to one thread at a time. One that
// keeps its fonts (the painter's own) learns every font its glyphs use;
// one that does not (laying out ahead on a worker thread, whose fonts the
// painter must not use) marks rows with glyphs in any font but the table's
// two as foreign, to be laid out again where they are painted.
class RowLayouter
{
public:
    // `font` and `headerFont` resolved for the device the rows are painted on.
    RowLayouter(const TableGeometry &geometry, const QFont &font, const QFont &headerFont, bool keepsFonts);

    TableRow layoutRow(const QStringList &values, qint64 index, bool header);
    // Index 0 the font of the rows, 1 that of the header row, then any other.
    const QList<QRawFont> &fonts();

private:
    CellLayout layoutCell(const QString &text, int column, bool header);
    int fontIndex(const QRawFont &font);

    TableGeometry m_geometry;
    QFont m_fonts[2];
    bool m_keepsFonts;
    QList<QRawFont> m_rawFonts;
    // Per column, the lines of short texts already laid out.
    QVector<QHash<QString, CellLayout>> m_cellCache;
};

// Lays out the table of a list report row by row and paints it with
// QPainter straight on the device, a page at a time: the cost of a page does
// not grow with the report, and only a few slices of rows are held. The rows
// are read on the calling thread and laid out a slice ahead on a worker
// thread while the page before is painted. Values are plain text and are
// shown as they stand. A row goes to the next page whole when it does not
// fit; only a row taller than a page is split.
class ListTablePainter
{
public:
    // `content` is the size of the page's body on `device`.
    ListTablePainter(SlicedReport &report, QPaintDevice *device, const QSizeF &content);
    ~ListTablePainter();

    // Reads the first rows and measures the table on them.
    Result start();
    // True once every row has been laid out.
    bool atEnd() const;
    // The rows read so far that stand on laid-out pages.
    qint64 rowsPlaced() const { return m_placed; }

    // Lays out the next page.
    Result layoutPage(TablePage *page);
    // Paints a laid-out page with the body's top left at the painter's origin.
    // The glyphs of a page go out in a few runs per font: the cost of drawing
    // text lies in the number of runs, not of glyphs.
    void paintPage(QPainter *painter, const TablePage &page) const;

    const TableGeometry &geometry() const { return m_geometry; }

private:
    Result fill();
    // Reads the next slice and lays it out on the worker; none when no rows remain.
    Result layOutAhead();
    // The next row of the table; `got` false at its end.
    Result nextRow(TableRow *row, bool *got);
    void stopWorker();
    static TableRow splitRow(TableRow *row, double available);
    void paintFrame(QPainter *painter, const TablePage &page) const;

    SlicedReport &m_report;
    QPaintDevice *m_device;
    QSizeF m_content;
    TableGeometry m_geometry;
    std::unique_ptr<QTextDocument> m_heading;
    std::unique_ptr<RowLayouter> m_layouter;
    std::shared_ptr<RowLayouter> m_worker;
    QThreadPool m_pool;
    std::future<QList<TableRow>> m_ahead;
    QList<TableRow> m_laid;
    QList<QStringList> m_pending;
    qint64 m_nextIndex = 0;
    qint64 m_placed = 0;
    bool m_exhausted = false;
    bool m_started = false;
    bool m_headerPlaced = false;
    // The next row, laid out, or the part of a row taller than a page still to be placed.
    std::unique_ptr<TableRow> m_carried;
};

// A cell value as the report shows it, as HTML does: no blank at the start,
// and blanks and line breaks run together into one blank.
QString shownText(const QString &value);

// Lays out `document`, a list report, on `device` at `width` (as the printer
// lays out its documents) with every column at least as wide as the widest
// word of its header, which rich text would otherwise break anywhere
// ("Manufactur" / "er"); the room comes from the other columns. When the
// words cannot all fit on the page, the layout's own widths stay.
void keepHeaderWordsWhole(QTextDocument *document, QPaintDevice *device, double width);

// Measures the table of `html` (one table, laid out on `device` at `width`,
// header words kept whole).
TableGeometry measureTable(const QString &html, QPaintDevice *device, double width);

} // namespace Reports
