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
#include <QVector>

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
// font is an index into the painter's fonts.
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

// Lays out the table of a list report row by row with QTextLayout and paints
// it with QPainter straight on the device, a page at a time: the cost of a
// page does not grow with the report, and only a slice of rows is held.
// Values are plain text and are shown as they stand. A row goes to the next
// page whole when it does not fit; only a row taller than a page is split.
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
    TableRow layoutRow(const QStringList &values, qint64 index, bool header) const;
    CellLayout layoutCell(const QString &text, int column, bool header) const;
    quint16 fontIndex(const QRawFont &font) const;
    static TableRow splitRow(TableRow *row, double available);
    void paintFrame(QPainter *painter, const TablePage &page) const;
    void paintLineTexts(QPainter *painter, const TablePage &page) const;

    SlicedReport &m_report;
    QPaintDevice *m_device;
    QSizeF m_content;
    TableGeometry m_geometry;
    std::unique_ptr<QTextDocument> m_heading;
    QList<QStringList> m_pending;
    qint64 m_nextIndex = 0;
    qint64 m_placed = 0;
    bool m_exhausted = false;
    bool m_started = false;
    bool m_headerPlaced = false;
    // The part of a row taller than a page still to be placed.
    std::unique_ptr<TableRow> m_carried;
    // Per column, the lines of short texts already laid out.
    mutable QVector<QHash<QString, CellLayout>> m_cellCache;
    mutable QList<QRawFont> m_fonts;
};

// A cell value as the report shows it, as HTML does: no blank at the start,
// and blanks and line breaks run together into one blank.
QString shownText(const QString &value);

// Measures the table of `html` (one table, laid out on `device` at `width`).
TableGeometry measureTable(const QString &html, QPaintDevice *device, double width);

} // namespace Reports
