/*
 * Tests Reports::ListTablePainter, which lays out a list report's rows page by page for a printer,
 * together with shownText's normalisation of values and the TextPrinter paths that preview, print
 * and export such reports. Each test opens a fresh inventory file, fills the items table by SQL
 * and builds a ListReport over it. It then either drives the painter directly (start, then
 * layoutPage until atEnd) to check geometry, splitting, order and cancellation, or writes PDFs and
 * reads their text back. PaintedReport bundles the report, the main window's printer set-up and
 * the painter in the order their construction needs.
 */
#include "common/itemfields.h"
#include "reports/customreport.h"
#include "reports/listreport.h"
#include "reports/listtablepainter.h"
#include "reports/reporthtml.h"
#include "gui/reports/textprinter.h"
#include "support/inventory.h"
#include "support/isolation.h"
#include "support/modal.h"
#include "support/pdftext.h"
#include "support/reportprinter.h"
#include "support/result.h"

#include <QImage>
#include <QPainter>
#include <QPageRanges>
#include <QPrinter>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextCursor>
#include <QTextTable>
#include <QTextDocument>
#include <QtTest>

#include <algorithm>

namespace {

using Rows = QList<QStringList>;

// The columns of the test reports: item name, description, serial number.
const QVector<Reports::ReportColumn> &testColumns()
{
    // Built once and returned by reference, so every report and check shares one column list;
    // column indices 0, 1 and 2 below refer to these three.
    static const QVector<Reports::ReportColumn> columns = {
        {ItemFields::ItemName, QStringLiteral("Item Name")},
        {ItemFields::Description, QStringLiteral("Description")},
        {ItemFields::SerialNumber, QStringLiteral("Serial Number")},
    };
    return columns;
}

QString words(int count)
{
    // For example, words(3) is "word0 word1 word2"; used for descriptions long enough to wrap.
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("word%1").arg(i);
    return list.join(QLatin1Char(' '));
}

// `count` rows named so that their order is the insertion order; every
// `longEvery`th (when not 0) gets `longText` as its description.
Rows numberedRows(int count, int longEvery = 0, const QString &longText = QString())
{
    Rows rows;
    for (int i = 0; i < count; ++i) {
        // Whenever longEvery is set, row 0 is long; longEvery 7, for example, makes rows 0, 7, 14
        // and so on long.
        const bool isLong = longEvery > 0 && i % longEvery == 0;
        // Five-digit zero padding ("Item 00007") makes text order equal numeric order for up to
        // 99999 rows.
        rows << QStringList{QStringLiteral("Item %1").arg(i, 5, 10, QLatin1Char('0')),
                            isLong ? longText : QStringLiteral("short"), QStringLiteral("S-%1").arg(i)};
    }
    return rows;
}

void insertRows(const Rows &rows)
{
    // All inserts run in one transaction, committed at the end.
    QSqlDatabase db = QSqlDatabase::database();
    QVERIFY(db.transaction());
    QSqlQuery insert(db);
    QVERIFY(insert.prepare(QStringLiteral(
        "INSERT INTO items (id, itemName, locationId, description, serialNumber) VALUES (?, ?, 1, ?, ?)")));
    for (int i = 0; i < rows.size(); ++i) {
        // Ids start at 1, and every row is placed at location 1.
        insert.addBindValue(i + 1);
        insert.addBindValue(rows.at(i).at(0));
        insert.addBindValue(rows.at(i).at(1));
        insert.addBindValue(rows.at(i).at(2));
        QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    }
    QVERIFY(db.commit());
}

// The printer the main window prints on, and the body of its pages.
struct PrinterSetUp {
    TextPrinter textPrinter;
    QPrinter device{QPrinter::HighResolution};
    PrinterSetUp()
    {
        TestSupport::configureAsTheMainWindow(textPrinter);
        // Full-page mode on A4, so contentRect is measured against the whole sheet.
        device.setFullPage(true);
        device.setPageSize(QPageSize(QPageSize::A4));
    }
    // The body size handed to the painter; the layout test checks rows against the same value.
    QSizeF content() { return textPrinter.contentRect(&device).size(); }
};

// The list report of the items of the open inventory, and its row painter
// on the main window's printer.
struct PaintedReport {
    // Declared before printer and painter because members are constructed in declaration order,
    // and the painter is given the report and the printer's device.
    Reports::ListReport report{QStringLiteral("Item"), testColumns(), QSqlDatabase::database(), QString(),
                               ItemFields::ItemName};
    PrinterSetUp printer;
    Reports::ListTablePainter painter{report, &printer.device, printer.content()};

    // Starts the painter and lays out its first page.
    Reports::TablePage firstPage()
    {
        Reports::TablePage page;
        // On failure the page stays empty and only a warning is printed, so callers check the page
        // itself.
        const Result started = painter.start();
        if (!started)
            qWarning() << started.error();
        else if (const Result laid = painter.layoutPage(&page); !laid)
            qWarning() << laid.error();
        return page;
    }
};

} // namespace

// cleanup closes the inventory after every test, so each test opens its own.
class TestListTablePainter : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    int files = 0;

    // Numbered file names (1.hwd, 2.hwd and so on) give each test a new, empty inventory.
    void openInventory() { TestSupport::openNewInventory(dir.filePath(QStringLiteral("%1.hwd").arg(++files))); }

private slots:
    void initTestCase() { TestSupport::isolateSettings(dir.path()); }
    void cleanup()
    {
        TestSupport::resetModals();
        TestSupport::closeInventory();
    }

    void layout_data()
    {
        // minPages is a lower bound on the page count. splitRows says that some row must be split
        // across pages, and when false, that no row may be.
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<int>("minPages");
        QTest::addColumn<bool>("splitRows"); // some row is taller than a page

        // With no rows, the header alone fills the one page.
        QTest::newRow("empty report") << Rows() << 1 << false;
        QTest::newRow("one row") << numberedRows(1) << 1 << false;
        // Rows 0 and 2 get 120 words each.
        QTest::newRow("long cell wraps") << numberedRows(3, 2, words(120)) << 1 << false;
        QTest::newRow("word longer than its column")
            << numberedRows(2, 1, QString(400, QLatin1Char('x'))) << 1 << false;
        // 600 rows, every seventh with 40 words.
        QTest::newRow("rows of two heights over many pages") << numberedRows(600, 7, words(40)) << 10 << false;
        // Rows 0 and 3 get 4000 words, more than a page holds, so each must be split.
        QTest::newRow("row taller than a page") << numberedRows(5, 3, words(4000)) << 3 << true;
        // Values pass through shownText, so blanks, tabs and line breaks collapse.
        QTest::newRow("blanks and line breaks run together")
            << Rows{{QStringLiteral("Item  one"), QStringLiteral(" two\nlines \t and\r\n a tab "), QStringLiteral("x")}}
            << 1 << false;
        QTest::newRow("markup shown as text")
            << Rows{{QStringLiteral("<b>bold</b> &amp; <tr><td>x"), QStringLiteral("a < b & c > d \"q\" 'p'"),
                     QStringLiteral("<script>alert(1)</script>")}}
            << 1 << false;
    }

    // Every row on exactly one page (or, when taller than a page, on pages
    // in a row), in order, whole: its lines joined give its text again;
    // every row inside its page; the header row first on the first page only.
    void layout()
    {
        QFETCH(Rows, rows);
        QFETCH(int, minPages);
        QFETCH(bool, splitRows);
        openInventory();
        insertRows(rows);
        PaintedReport painted;
        Reports::ListTablePainter &painter = painted.painter;
        const QSizeF content = painted.printer.content();
        const Result started = painter.start();
        QVERIFY2(started.ok(), qPrintable(started.error()));
        // Geometry is read after start, which measures the columns.
        const Reports::TableGeometry &g = painter.geometry();
        QCOMPARE(g.textWidth.size(), testColumns().size());
        // The space below a row's text inside its frame, added to each row's bottom before
        // comparing it with the body height.
        const double below = g.padding + g.cellBorder + g.tableBorder;

        // For each row and column, the text gathered from all of that row's pieces; cells start as
        // empty strings so += works on every one.
        QVector<QStringList> printed(rows.size(), QStringList(QVector<QString>(testColumns().size()).toList()));
        // Counts the pages each row appears on.
        QVector<int> parts(rows.size(), 0);
        // -1 is the header's index, so the first data row must be 0.
        qint64 lastIndex = -1;
        bool sawSplit = false;
        int pages = 0;
        // Lays out pages until atEnd, checking each page as it comes.
        while (!painter.atEnd()) {
            Reports::TablePage page;
            const Result laid = painter.layoutPage(&page);
            QVERIFY2(laid.ok(), qPrintable(laid.error()));
            ++pages;
            // Stops a layout that never reaches atEnd.
            QVERIFY2(pages < 10000, "the layout does not end");
            QVERIFY2(!page.rows.isEmpty(), qPrintable(QStringLiteral("page %1 is empty").arg(pages)));
            // page.first and the leading header row hold for the first page only.
            QCOMPARE(page.first, pages == 1);
            QCOMPARE(page.rows.first().index == -1, pages == 1);
            for (int r = 0; r < page.rows.size(); ++r) {
                const Reports::TableRow &row = page.rows.at(r);
                const double bottom = row.top + row.textHeight + below;
                // A 0.01 tolerance for floating-point layout.
                QVERIFY2(bottom <= content.height() + 0.01,
                         qPrintable(QStringLiteral("page %1 row %2 ends at %3 below the body's %4")
                                        .arg(pages).arg(row.index).arg(bottom).arg(content.height())));
                if (r > 0)
                    QVERIFY2(row.index != -1, "the header row is repeated");
                if (row.index == -1) {
                    for (int c = 0; c < testColumns().size(); ++c)
                        QCOMPARE(row.lineTexts(c).join(QString()), testColumns().at(c).title);
                    continue;
                }
                // A row is split only when it would not fit on a page of its own.
                if (row.continues || row.continued) {
                    sawSplit = true;
                    // A continued row that does not continue further must head its page, and a row
                    // that continues must end its page.
                    QVERIFY2(r == 0 || row.continues, "a continued row does not start its page");
                    QVERIFY2(r == page.rows.size() - 1 || !row.continues, "a split row is not last on its page");
                }
                // Each row is the next index, or the same index again when it continues a split
                // row.
                QVERIFY2(row.index == lastIndex + 1 || (row.index == lastIndex && row.continued),
                         qPrintable(QStringLiteral("row %1 follows row %2").arg(row.index).arg(lastIndex)));
                lastIndex = row.index;
                ++parts[row.index];
                for (int c = 0; c < testColumns().size(); ++c)
                    printed[row.index][c] += row.lineTexts(c).join(QString());
            }
        }
        QVERIFY2(pages >= minPages, qPrintable(QStringLiteral("%1 pages").arg(pages)));
        QCOMPARE(sawSplit, splitRows);
        // rowsPlaced counts data rows only, not the header.
        QCOMPARE(painter.rowsPlaced(), qint64(rows.size()));
        for (int i = 0; i < rows.size(); ++i) {
            QVERIFY2(parts.at(i) >= 1, qPrintable(QStringLiteral("row %1 is missing").arg(i)));
            // Without splitRows, each row appears exactly once.
            QVERIFY2(splitRows || parts.at(i) == 1, qPrintable(QStringLiteral("row %1 is split").arg(i)));
            for (int c = 0; c < testColumns().size(); ++c)
                QVERIFY2(printed.at(i).at(c) == Reports::shownText(rows.at(i).at(c)),
                         qPrintable(QStringLiteral("row %1 column %2 shows \"%3\", not \"%4\"")
                                        .arg(i).arg(c).arg(printed.at(i).at(c).left(200), rows.at(i).at(c).left(200))));
        }
    }

    // A wrapped cell keeps to its column: no line is wider than the column,
    // and the row is as tall as its lines.
    void wrappedLinesStayInTheirColumn()
    {
        openInventory();
        // Both rows are long (longEvery 1): 60 words followed by a 300-character word that must be
        // broken inside itself.
        insertRows(numberedRows(2, 1, words(60) + QLatin1Char(' ') + QString(300, QLatin1Char('y'))));
        PaintedReport painted;
        const Reports::TablePage page = painted.firstPage();
        // The header plus the two rows, all on the first page.
        QCOMPARE(page.rows.size(), 3);
        const Reports::TableGeometry &g = painted.painter.geometry();
        // The first data row; column 1 is the description.
        const Reports::TableRow &row = page.rows.at(1);
        QVERIFY2(row.lineTexts(1).size() > 3, qPrintable(row.lineTexts(1).join(QLatin1Char('|'))));
        double lines = 0;
        for (const Reports::CellLine &line : row.lines) {
            if (line.column != 1)
                continue;
            lines += line.height;
            QVERIFY(line.glyphCount > 0);
            // A line's glyphs are a slice of the row's glyph positions, starting at firstGlyph and
            // running for glyphCount glyphs.
            for (const QPointF &p : row.glyphs.positions.mid(line.firstGlyph, line.glyphCount)) {
                QVERIFY2(p.x() >= g.textLeft.at(1) - 0.01 && p.x() <= g.textLeft.at(1) + g.textWidth.at(1),
                         qPrintable(QStringLiteral("a glyph at %1 outside %2 + %3")
                                        .arg(p.x()).arg(g.textLeft.at(1)).arg(g.textWidth.at(1))));
            }
        }
        // The description is the tallest cell, so the row's text height equals the summed heights
        // of its lines.
        QCOMPARE(row.textHeight, lines);
        // The next row begins below it, the cell frames between them.
        QCOMPARE(page.rows.at(2).top, row.top + row.textHeight + g.rowGap());
    }

    // The caller's events run after each step of setting the table up (the
    // rows counted, the first slice read, the columns measured), and Cancel
    // pressed at any of them stops it there, before a row is laid out.
    void cancelWhileStartingStopsAtOnce_data()
    {
        // The turn on which the waiter first returns false.
        QTest::addColumn<int>("cancelAtTurn");
        QTest::newRow("first turn") << 1;
        QTest::newRow("second turn") << 2;
        QTest::newRow("third turn") << 3;
    }
    void cancelWhileStartingStopsAtOnce()
    {
        QFETCH(int, cancelAtTurn);
        openInventory();
        insertRows(numberedRows(10));
        PaintedReport painted;
        int turns = 0;
        // The waiter returns true while turns < cancelAtTurn. For 2, turn 1 gives true and turn 2
        // gives false, so turns ends at 2.
        painted.report.setWaiter([&] { return ++turns < cancelAtTurn; });
        const Result started = painted.painter.start();
        // Cleared so that the restart below is not cancelled.
        painted.report.setWaiter({});
        QVERIFY2(!started.ok(), "the report went on after Cancel");
        QCOMPARE(started.error(), QStringLiteral("The report was cancelled."));
        QCOMPARE(turns, cancelAtTurn);
        // A cancelled start leaves the painter at its end, so a caller's loop over layoutPage
        // stops.
        QVERIFY(painted.painter.atEnd());

        // Started again without Cancel, it lays out every row.
        Reports::TablePage page;
        const Result again = painted.painter.start();
        QVERIFY2(again.ok(), qPrintable(again.error()));
        const Result laid = painted.painter.layoutPage(&page);
        QVERIFY2(laid.ok(), qPrintable(laid.error()));
        QCOMPARE(page.rows.size(), 11); // the header and the 10 rows
    }

    void shownText_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("a b") << QStringLiteral("a b");
        QTest::newRow("empty") << QString() << QString();
        // Leading blanks are removed, but a trailing run collapses to one space rather than being
        // removed.
        QTest::newRow("blanks at the ends") << QStringLiteral("  a b  ") << QStringLiteral("a b ");
        QTest::newRow("runs of blanks") << QStringLiteral("a  \t b") << QStringLiteral("a b");
        QTest::newRow("line breaks") << QStringLiteral("a\r\nb\nc") << QStringLiteral("a b c");
        // A value of blanks only becomes an empty string.
        QTest::newRow("only blanks") << QStringLiteral(" \n ") << QString();
        QTest::newRow("no-break space kept") << QStringLiteral("a\u00a0\u00a0b") << QStringLiteral("a\u00a0\u00a0b");
    }

    void shownText()
    {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QCOMPARE(Reports::shownText(value), shown);
    }

    // The document showed the same: the rich-text table of the same value.
    void shownTextIsWhatTheDocumentShows()
    {
        const QString value = QStringLiteral(" two\nlines \t and\r\n  more ");
        QTextDocument document;
        // A one-row, one-column table built from the Reports list-report HTML helpers.
        document.setHtml(Reports::listReportTableTag() + Reports::listReportRow({value}) + Reports::listReportTail());
        QTextCursor cursor(&document);
        // A document puts an empty block before a table, so the next block is the first cell.
        cursor.movePosition(QTextCursor::NextBlock);
        QTextTable *table = cursor.currentTable();
        QVERIFY(table);
        QCOMPARE(table->cellAt(0, 0).firstCursorPosition().block().text(), Reports::shownText(value));
    }

    void printedPagesOfAReport_data()
    {
        // ranges uses the printer's page-range syntax; sequence lists the page numbers expected in
        // the printed file, in order.
        QTest::addColumn<QString>("ranges");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("collate");
        QTest::addColumn<QStringList>("sequence");
        QTest::newRow("every page") << QString() << 1 << false << QStringList{"1", "2", "3", "4", "5", "6"};
        // Only pages 2, 3 and 5 of the six.
        QTest::newRow("ranges") << QStringLiteral("2-3,5") << 1 << false << QStringList{"2", "3", "5"};
        // Collated, each page is painted as often as there are copies, in a row.
        QTest::newRow("copies collated") << QStringLiteral("1-2") << 2 << true << QStringList{"1", "1", "2", "2"};
        // Uncollated, the whole range is printed once per copy.
        QTest::newRow("copies uncollated") << QStringLiteral("1-2") << 2 << false << QStringList{"1", "2", "1", "2"};
    }

    // Printing from the preview prints the pages asked for, as the export
    // makes them, page for page.
    void printedPagesOfAReport()
    {
        QFETCH(QString, ranges);
        QFETCH(int, copies);
        QFETCH(bool, collate);
        QFETCH(QStringList, sequence);
        openInventory();
        // 150 rows, every fourth with 25 words, which the reference export lays out on exactly six
        // pages.
        insertRows(numberedRows(150, 4, words(25)));
        Reports::ListReport report(QStringLiteral("Item"), testColumns(), QSqlDatabase::database(), QString(),
                                   ItemFields::ItemName);
        TextPrinter printer;
        TestSupport::configureAsTheMainWindow(printer);
        const QString referencePdf = dir.filePath(QStringLiteral("reference.pdf"));
        // Creates the target file before exporting into it.
        QFile(referencePdf).open(QIODevice::WriteOnly);
        QVERIFY_RESULT(printer.exportReportPdf(&report, QString(), referencePdf));
        const QStringList reference = TestSupport::pdfPages(referencePdf);
        QCOMPARE(reference.size(), 6);

        const QString target = dir.filePath(QStringLiteral("printed.pdf"));
        QFile::remove(target);
        // While the preview is open, prints into a second PDF with the requested ranges and
        // copies, then closes the preview.
        TestSupport::answerNextModal([&](QWidget *modal) {
            QPrinter out(QPrinter::HighResolution);
            TestSupport::setUpPdfPrinter(out, target, ranges, copies, collate);
            QVERIFY(QMetaObject::invokeMethod(&printer, "print", Qt::DirectConnection, Q_ARG(QPrinter *, &out)));
            TestSupport::rejectDialog(modal);
        });
        // Returns only after the answer above has closed the preview.
        const Result shown = printer.previewReport(&report, QStringLiteral("Property Report"));
        QVERIFY2(shown.ok(), qPrintable(shown.error()));
        QVERIFY(TestSupport::allModalsAnswered());

        const QStringList pages = TestSupport::pdfPages(target);
        QCOMPARE(TestSupport::lastLines(pages), sequence);
        for (int i = 0; i < pages.size(); ++i)
            QCOMPARE(pages.at(i), reference.at(sequence.at(i).toInt() - 1));
    }

    // A sign that the table's font lacks is drawn from a font that has it
    // (FontAwesome's house here): rows are laid out ahead on a worker
    // thread, and such a row is laid out again in the fonts of the thread
    // that paints it.
    void signsOfAnotherFontArePrinted()
    {
        openInventory();
        // The sign goes into two rows far apart in a 600-row report.
        const QString house = QString(QChar(0xF015));
        Rows rows = numberedRows(600);
        rows[3][1] = QStringLiteral("at the ") + house;
        rows[400][1] = QStringLiteral("by the ") + house;
        insertRows(rows);
        PaintedReport painted;
        QVERIFY_RESULT(painted.painter.start());
        QList<qint64> inOtherFont;
        while (!painted.painter.atEnd()) {
            Reports::TablePage page;
            QVERIFY_RESULT(painted.painter.layoutPage(&page));
            for (const Reports::TableRow &row : page.rows) {
                // No row handed back by layoutPage may carry the foreign flag.
                QVERIFY(!row.foreign);
                const QVector<quint16> &fonts = row.glyphs.fonts;
                // Collects rows with any glyph whose font index is 2 or more; only rows 3 and 400
                // may be among them.
                if (std::any_of(fonts.begin(), fonts.end(), [](quint16 f) { return f >= 2; }))
                    inOtherFont << row.index;
            }
        }
        QCOMPARE(inOtherFont, (QList<qint64>{3, 400}));

        TextPrinter printer;
        TestSupport::configureAsTheMainWindow(printer);
        const QString pdf = dir.filePath(QStringLiteral("signs.pdf"));
        QFile(pdf).open(QIODevice::WriteOnly);
        const Result made = printer.exportReportPdf(&painted.report, QString(), pdf);
        QVERIFY2(made.ok(), qPrintable(made.error()));
        const QString all = TestSupport::pdfPages(pdf).join(QLatin1Char('\n'));
        // Exactly two house signs in the PDF text, one for each row that has one.
        QCOMPARE(all.count(house), 2);
        // The last row, 599, is printed too.
        QVERIFY(all.contains(QStringLiteral("Item 00599")));
    }

    // A header is broken between its words only: every column is at least
    // as wide as its header's widest word, however much room the other
    // columns' values ask for; the table keeps to the page. The printed
    // page shows every header word whole.
    void headerWordsStayWhole_data()
    {
        QTest::addColumn<int>("descriptionWords");
        QTest::addColumn<bool>("landscape");
        // 120-word descriptions ask for as much width as they can get.
        QTest::newRow("long descriptions") << 120 << false;
        QTest::newRow("long descriptions, landscape") << 120 << true;
        // Short descriptions leave width to spare.
        QTest::newRow("short descriptions") << 2 << false;
    }
    void headerWordsStayWhole()
    {
        QFETCH(int, descriptionWords);
        QFETCH(bool, landscape);
        openInventory();
        // A recursive CTE inserts 40 items, "Lamp 1" to "Lamp 40", all sharing one description of
        // descriptionWords words.
        TestSupport::exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) "
            "INSERT INTO items (id, itemName, locationId, description, manufacturer, modelName, serialNumber,"
            " purchaseDate, totalPrice) SELECT i, printf('Lamp %d', i), 1, '%1', 'Acme', 'M1', printf('S%d', i),"
            " '2020-01-01', '10' FROM n").arg(words(descriptionWords)));
        // The built-in list columns, whose titles include the multi-word headers checked below.
        const QVector<Reports::ReportColumn> &columns = Reports::builtInListColumns();
        Reports::ListReport report(QStringLiteral("Item"), columns, QSqlDatabase::database(), QString(),
                                   ItemFields::ItemName);
        TextPrinter textPrinter;
        TestSupport::configureAsTheMainWindow(textPrinter);
        // The text printer and the device are both set to landscape, so the body measured here
        // matches what the export below uses.
        if (landscape)
            textPrinter.setOrientation(QPageLayout::Landscape);
        QPrinter device(QPrinter::HighResolution);
        device.setFullPage(true);
        device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                         landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF()));
        const QSizeF content = textPrinter.contentRect(&device).size();
        Reports::ListTablePainter painter(report, &device, content);
        Reports::TablePage page;
        QVERIFY_RESULT(painter.start());
        QVERIFY_RESULT(painter.layoutPage(&page));
        const Reports::TableGeometry &g = painter.geometry();
        // Half a unit of tolerance for rounding.
        QVERIFY2(g.tableRight <= content.width() + 0.5,
                 qPrintable(QStringLiteral("the table ends at %1 of %2").arg(g.tableRight).arg(content.width())));
        // The header font resolved for the device, so word widths are in the same units as the
        // geometry.
        const QFont headerFont(g.headerFont, &device);
        const Reports::TableRow &header = page.rows.first();
        QCOMPARE(header.index, qint64(-1));
        for (int c = 0; c < columns.size(); ++c) {
            const QStringList words = columns.at(c).title.split(QLatin1Char(' '));
            for (const QString &word : words) {
                // Measures one word alone on a practically unbounded line with design metrics,
                // which gives its unbroken natural width.
                QTextLayout layout(word, headerFont, &device);
                QTextOption option;
                option.setUseDesignMetrics(true);
                layout.setTextOption(option);
                layout.beginLayout();
                QTextLine line = layout.createLine();
                line.setLineWidth(1e7);
                layout.endLayout();
                QVERIFY2(g.textWidth.at(c) >= line.naturalTextWidth(),
                         qPrintable(QStringLiteral("column %1 is %2 wide, \"%3\" %4")
                                        .arg(columns.at(c).title).arg(g.textWidth.at(c)).arg(word)
                                        .arg(line.naturalTextWidth())));
            }
            // Each line of the header holds whole words.
            for (const QString &line : header.lineTexts(c)) {
                // Each blank-separated piece of a header line must be one of the title's words, so
                // no word was cut.
                for (const QString &piece : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    QVERIFY2(words.contains(piece), qPrintable(header.lineTexts(c).join(QLatin1Char('|'))));
            }
        }

        const QString pdf = dir.filePath(QStringLiteral("headers.pdf"));
        QFile(pdf).open(QIODevice::WriteOnly);
        const Result made = textPrinter.exportReportPdf(&report, QString(), pdf);
        QVERIFY2(made.ok(), qPrintable(made.error()));
        const QStringList pages = TestSupport::pdfPages(pdf);
        QVERIFY(!pages.isEmpty());
        // Splitting the PDF text at whitespace makes a word broken across lines show up as two
        // pieces.
        const QStringList printed = pages.first().split(QRegularExpression(QStringLiteral("\\s+")));
        for (const char *word : {"Manufacturer", "Description", "Location", "Purchase", "Serial", "Number"})
            QVERIFY2(printed.contains(QLatin1String(word)), qPrintable(word + QStringLiteral(" not whole in:\n")
                                                                        + pages.first().left(3000)));
    }

    // Every field of the custom report: the header words cannot all be
    // whole, and the table still keeps to the page.
    void tooManyHeaderWordsShareThePage()
    {
        openInventory();
        insertRows(numberedRows(5, 2, words(30)));
        QStringList everyField;
        // Every visible field's caption, the widest table the custom report can ask for.
        for (int c = ItemFields::FirstVisible; c <= ItemFields::LastVisible; ++c)
            everyField << QLatin1String(ItemFields::field(c).caption);
        Reports::ListReport report(QStringLiteral("Item"), CustomReport::chosenColumns(everyField),
                                   QSqlDatabase::database(), QString(), ItemFields::ItemName);
        PrinterSetUp printer;
        Reports::ListTablePainter painter(report, &printer.device, printer.content());
        QVERIFY_RESULT(painter.start());
        const Reports::TableGeometry &g = painter.geometry();
        // One column per field. The check after this allows logicalDpiX / 100 device units, a
        // hundredth of an inch; at 1200 dpi, for example, that is 12.
        QCOMPARE(g.textWidth.size(), everyField.size());
        // Within the layout's own rounding, a quarter of a millimetre.
        QVERIFY2(g.tableRight <= printer.content().width() + printer.device.logicalDpiX() / 100.0,
                 qPrintable(QStringLiteral("the table ends at %1 of %2").arg(g.tableRight).arg(printer.content().width())));
        // Every column keeps some width, even where its header words must break.
        for (int c = 0; c < g.textWidth.size(); ++c)
            QVERIFY2(g.textWidth.at(c) > 0, qPrintable(everyField.at(c)));
    }

    // Values are text: markup in them is printed as it stands.
    void markupIsPrintedAsText()
    {
        openInventory();
        // Tags, an ampersand and escaped entities; each must appear in the PDF text exactly as
        // stored.
        const Rows rows{{QStringLiteral("<b>bold</b>"), QStringLiteral("Tom & Jerry <i>x</i>"),
                         QStringLiteral("&lt;tag&gt;")}};
        insertRows(rows);
        Reports::ListReport report(QStringLiteral("Item"), testColumns(), QSqlDatabase::database(), QString(),
                                   ItemFields::ItemName);
        TextPrinter printer;
        TestSupport::configureAsTheMainWindow(printer);
        const QString pdf = dir.filePath(QStringLiteral("markup.pdf"));
        QFile(pdf).open(QIODevice::WriteOnly);
        const Result made = printer.exportReportPdf(&report, QString(), pdf);
        QVERIFY2(made.ok(), qPrintable(made.error()));
        QString error;
        const QStringList pages = TestSupport::pdfPages(pdf, &error);
        // The single row fits on one page.
        QCOMPARE(pages.size(), 1);
        for (const QString &value : rows.first())
            QVERIFY2(pages.first().contains(value), qPrintable(value + QStringLiteral(" not in:\n") + pages.first()));
    }
};

QTEST_MAIN(TestListTablePainter)
#include "test_listtablepainter.moc"
