/*
 * Tests the HTML report builders against a fresh inventory database that init opens for each test
 * function or data row and cleanup closes. Rows are inserted through addItem, read by a configured
 * ItemTableModel, and passed to builtInListReport for the list report or detailsReport for one
 * item. Pie reports go from pieReportKind to a SQL statement, then through readPieData to counts
 * and through pieReportHtml to a legend table. The checks cover sort order, filters, HTML escaping
 * of stored text, the pie legend's colours and percentages, and how pictures are read from the
 * file and attached to a QTextDocument as resources.
 */
#include "reports/piechart.h"
#include "reports/reporthtml.h"
#include "inventory/itemmodel.h"
#include "support/images.h"
#include "support/inventory.h"
#include "support/result.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextBlock>
#include <QtTest>

namespace {

// Inserts one item; `values` maps column names to values.
void addItem(int id, const QVariantMap &values)
{
    // The id column always comes first, followed by one column and one placeholder per map entry.
    QStringList columns{QStringLiteral("id")};
    QStringList marks{QStringLiteral("?")};
    // QVariantMap iterates in key order, and both loops walk the same map, so each bound value
    // lines up with its column. Values are bound rather than spliced into the SQL text.
    for (auto it = values.begin(); it != values.end(); ++it) {
        columns << it.key();
        marks << QStringLiteral("?");
    }
    QSqlQuery q;
    q.prepare(QStringLiteral("INSERT INTO items (%1) VALUES (%2)").arg(columns.join(','), marks.join(',')));
    q.addBindValue(id);
    for (const QVariant &v : values)
        q.addBindValue(v);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

// First cell of every body row of a list report, in order.
QStringList firstCells(const QString &html)
{
    QStringList cells;
    // The lazy .*? stops at the first </td>, so only the first cell of each row is captured. The
    // header row uses <th> and is not matched.
    static const QRegularExpression row(QStringLiteral("<tr><td>(.*?)</td>"));
    for (auto it = row.globalMatch(html); it.hasNext();)
        cells << it.next().captured(1);
    return cells;
}

QStringList modelColumn(QAbstractItemModel *model, int column)
{
    QStringList values;
    // Reads the display text of one column for the rows the model currently holds, in its current
    // sort order.
    for (int r = 0; r < model->rowCount(); ++r)
        values << model->data(model->index(r, column)).toString();
    return values;
}

bool documentHasImage(const QTextDocument &doc)
{
    // Walks every block and fragment looking for an image character format, which QTextDocument
    // creates for each <img> it renders.
    for (QTextBlock b = doc.begin(); b != doc.end(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                return true;
    return false;
}

} // namespace

class TestReportHtml : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Counts databases so that each init opens a new file: 1.hwd, 2.hwd, and so on.
    int files = 0;

private slots:
    // QtTest runs init before and cleanup after every test function and every data row, so no rows
    // carry over between them.
    void init() { TestSupport::openNewInventory(dir.filePath(QStringLiteral("%1.hwd").arg(++files))); }
    void cleanup() { TestSupport::closeInventory(); }

    void listReportOrders_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("item") << 1 << "Item" << QStringList{"Alpha", "Bravo", "Charlie", "Delta"};
        // Delta, at location id 1, comes first. The others follow their location names rather than
        // their ids: Attic (Bravo), Basement (Alpha), Cellar (Charlie).
        QTest::newRow("location by name") << 2 << "Location" << QStringList{"Delta", "Bravo", "Alpha", "Charlie"};
        // The dates are ISO text, so text order is date order: 2019 Charlie, 2020 Alpha, 2021
        // Delta, 2023 Bravo.
        QTest::newRow("purchase date") << 3 << "Purchase Date" << QStringList{"Charlie", "Alpha", "Delta", "Bravo"};
        // Totals are stored as text: "100" sorts before "99".
        QTest::newRow("total price as text") << 4 << "Total Price" << QStringList{"Bravo", "Delta", "Alpha", "Charlie"};
    }
    // In text order the totals sort as "100" (Bravo), "150" (Delta), "5" (Alpha), "99" (Charlie).
    void listReportOrders()
    {
        QFETCH(int, kind);
        QFETCH(QString, heading);
        QFETCH(QStringList, names);

        // Location ids run against their names' order, so an id sort would differ.
        TestSupport::insertLocation(4, QStringLiteral("Attic"));
        TestSupport::insertLocation(3, QStringLiteral("Basement"));
        TestSupport::insertLocation(2, QStringLiteral("Cellar"));
        addItem(1, {{"itemName", "Delta"}, {"locationId", 1}, {"purchaseDate", "2021-03-04"}, {"totalPrice", "150"}});
        addItem(2, {{"itemName", "Charlie"}, {"locationId", 2}, {"purchaseDate", "2019-12-31"}, {"totalPrice", "99"}});
        addItem(3, {{"itemName", "Bravo"}, {"locationId", 4}, {"purchaseDate", "2023-01-02"}, {"totalPrice", "100"}});
        addItem(4, {{"itemName", "Alpha"}, {"locationId", 3}, {"purchaseDate", "2020-07-15"}, {"totalPrice", "5"}});

        ItemTableModel model(nullptr, QSqlDatabase::database());
        QVERIFY_RESULT(ItemModel::configure(&model));
        HW_WAIT_FOR_SEARCH(&model);
        // The model is first sorted descending on column 0, so a report that copied the model's
        // order would fail the ascending checks.
        model.sort(0, Qt::DescendingOrder);
        const QString html = Reports::builtInListReport(&model, kind);

        QVERIFY(html.startsWith(QStringLiteral("<h3>Property Report - Sorted by %1</h3><hr>"
                                               "<table width=\"100%\" border=1 cellspacing=0 cellpadding=3>\n"
                                               "<tr><th>Item Name</th><th>Location</th><th>Description</th>"
                                               "<th>Manufacturer</th><th>Model</th><th>Serial Number</th>"
                                               "<th>Purchase Date</th><th>Total Price</th></tr>")
                                    .arg(heading)));
        QVERIFY(html.endsWith(QStringLiteral("</table>\n<br>\n")));
        // The header row is checked by the prefix above. This compares only the body rows' first
        // cells with the expected order.
        QCOMPARE(firstCells(html), names);
        // The main table keeps the report's order.
        HW_WAIT_FOR_SEARCH(&model);
        QCOMPARE(modelColumn(&model, 1), names);
    }

    void listRowHoldsTheEightFields()
    {
        TestSupport::insertLocation(2, QStringLiteral("Den"));
        // A category is stored but must not appear, because the list row has exactly eight cells.
        addItem(1, {{"itemName", "Lamp"}, {"locationId", 2}, {"description", "Brass"}, {"manufacturer", "Acme"},
                    {"modelName", "L-1"}, {"serialNumber", "S9"}, {"category", "Light"}, {"purchaseDate", "2022-02-02"},
                    {"totalPrice", "40"}});
        ItemTableModel model(nullptr, QSqlDatabase::database());
        QVERIFY_RESULT(ItemModel::configure(&model));
        HW_WAIT_FOR_SEARCH(&model);
        const QString html = Reports::builtInListReport(&model, 1);
        QVERIFY(html.contains(QStringLiteral("<tr><td>Lamp</td><td>Den</td><td>Brass</td><td>Acme</td><td>L-1</td>"
                                             "<td>S9</td><td>2022-02-02</td><td>40</td></tr>")));
        // Kinds outside 1 to 4 produce an empty string.
        QVERIFY(Reports::builtInListReport(&model, 5).isEmpty());
        QVERIFY(Reports::builtInListReport(&model, 0).isEmpty());
    }

    void listReportHonoursTheFilterAndListsEveryRow()
    {
        // More rows than the model reads in one go.
        QSqlDatabase::database().transaction(); // one sync for the whole fixture
        // Names are zero-padded to four digits, so text order equals numeric order. Odd i gives
        // "Odd", even i gives "Even".
        for (int i = 1; i <= 600; ++i)
            addItem(i, {{"itemName", QStringLiteral("%1 %2").arg(i % 2 ? "Odd" : "Even").arg(i, 4, 10, QLatin1Char('0'))},
                        {"locationId", 1}});
        QVERIFY(QSqlDatabase::database().commit());
        ItemTableModel model(nullptr, QSqlDatabase::database());
        QVERIFY_RESULT(ItemModel::configure(&model));
        HW_WAIT_FOR_SEARCH(&model);
        // The filter is applied after the first search, so the report must use the model's current
        // filter and fetch all 300 matches, not only the rows already loaded.
        model.setFilter(QStringLiteral("itemName LIKE 'Odd%'"));
        QVERIFY_RESULT(model.select());
        const QString html = Reports::builtInListReport(&model, 1);
        const QStringList cells = firstCells(html);
        QCOMPARE(cells.size(), 300);
        QCOMPARE(cells.first(), QStringLiteral("Odd 0001"));
        QCOMPARE(cells.last(), QStringLiteral("Odd 0599"));
        QVERIFY(!html.contains(QLatin1String("Even")));
        // The report leaves the model's filter as it found it.
        QCOMPARE(model.filter(), QStringLiteral("itemName LIKE 'Odd%'"));
    }

    void valuesAreEscaped_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("angle brackets") << "Cable <HDMI>" << "Cable &lt;HDMI&gt;";
        // The apostrophe stays as it is; only <, >, & and " are replaced.
        QTest::newRow("ampersand and apostrophe") << "Tom & Jerry's" << "Tom &amp; Jerry's";
        QTest::newRow("double quotes") << "12\" ruler" << "12&quot; ruler";
        // An img tag stored as text must reach the page escaped, so rendering it can never load a
        // local file.
        QTest::newRow("local image") << "<img src=\"file:///etc/hostname\">" << "&lt;img src=&quot;file:///etc/hostname&quot;&gt;";
        // An entity in the data is escaped again, so the page shows "&lt;b&gt;" literally and not
        // "<b>".
        QTest::newRow("entity") << "&lt;b&gt;" << "&amp;lt;b&amp;gt;";
    }
    void valuesAreEscaped()
    {
        QFETCH(QString, value);
        QFETCH(QString, escaped);
        // The same value is used as the location name, item name, category and seller, so each
        // report path has to escape it.
        TestSupport::insertLocation(2, value);
        addItem(1, {{"itemName", value}, {"locationId", 2}, {"category", value}, {"purchasedFrom", value}});

        ItemTableModel model(nullptr, QSqlDatabase::database());
        QVERIFY_RESULT(ItemModel::configure(&model));
        HW_WAIT_FOR_SEARCH(&model);
        const QString list = Reports::builtInListReport(&model, 1);
        // The first two cells are the item name and its location name.
        QVERIFY(list.contains(QStringLiteral("<tr><td>%1</td><td>%1</td>").arg(escaped)));

        Reports::PieReportKind kind;
        QVERIFY(Reports::pieReportKind(1, &kind));
        const QString locationPie = Reports::pieReportHtml(kind.title, Reports::readPieData(kind.statement, QSqlDatabase::database()));
        // With one item, its slice is the whole total and the legend shows "100 % ".
        QVERIFY(locationPie.contains(QStringLiteral("<td>%1</td><td>100 % </td>").arg(escaped)));
        QVERIFY(Reports::pieReportKind(2, &kind));
        const QString categoryPie = Reports::pieReportHtml(kind.title, Reports::readPieData(kind.statement, QSqlDatabase::database()));
        QVERIFY(categoryPie.contains(QStringLiteral("<td>%1</td><td>100 % </td>").arg(escaped)));

        const Reports::DetailsReport details = Reports::detailsReport(model.record(0));
        QVERIFY(details.html.contains(QStringLiteral("<b>Item Name:</b></td><td>%1</td>").arg(escaped)));
        QVERIFY(details.html.contains(QStringLiteral("<b>Purchased From:</b></td><td>%1</td>").arg(escaped)));

        // The rendered page shows the value as written and no image of its own.
        for (const QString &html : {list, details.html}) {
            QTextDocument doc;
            doc.setHtml(html);
            // Rendered through QTextDocument, the plain text must contain the raw value and no
            // image may appear, which shows the escaping survives parsing.
            QVERIFY(doc.toPlainText().contains(value));
            QVERIFY(!documentHasImage(doc));
        }
    }

    void locationPie()
    {
        TestSupport::insertLocation(2, QStringLiteral("Attic"));
        TestSupport::insertLocation(3, QStringLiteral("Garage"));
        int id = 0;
        // Location 1 and the unknown id 9 both fall in the unnamed slice with a count of 2. Attic
        // has 3 items and Garage 1, for a total of 6.
        for (int loc : {2, 2, 3, 1, 2, 9}) // 9: no such location, shown with no name as the table shows it
            addItem(++id, {{"itemName", "x"}, {"locationId", loc}});

        Reports::PieReportKind kind;
        QVERIFY(Reports::pieReportKind(1, &kind));
        const Reports::PieData data = Reports::readPieData(kind.statement, QSqlDatabase::database());
        QCOMPARE(data.total, 6);
        QCOMPARE(data.labels, (QStringList{"", "Attic", "Garage"}));
        QCOMPARE(data.values, (QVector<int>{2, 3, 1}));

        // The percentages are 2/6 = 33.3, 3/6 = 50 and 1/6 = 16.7. The swatch colours follow slice
        // order: green, blue, cyan.
        const QString html = Reports::pieReportHtml(kind.title, data);
        const QString expected = QStringLiteral(
            "<h2>Property Report Chart by Location</h2>"
            "<br><br><table width=\"100%\" height=\"100%\" border=0 cellspacing=0 cellpadding=0><tr>"
            "<td valign=middle><img src=\"mydata://chartImage.png\" /></td><td align=center valign=middle>"
            "<table width=\"40%\" border=1 cellspacing=0 cellpadding=4><tr><td>"
            "<table width=\"100%\" border=0 cellspacing=2 cellpadding=5>"
            "<tr><td width=\"10%\" style='background-color: green'> </td><td></td><td>33.3 % </td></tr>"
            "<tr><td width=\"10%\" style='background-color: blue'> </td><td>Attic</td><td>50 % </td></tr>"
            "<tr><td width=\"10%\" style='background-color: cyan'> </td><td>Garage</td><td>16.7 % </td></tr>"
            "</table></td></tr></table></td></tr></table>");
        QCOMPARE(html, expected);
    }

    void categoryPieRepeatsColours()
    {
        // Fifteen categories, C00 to C14, plus the empty and null rows, give 16 labels and a total
        // of 17.
        for (int i = 0; i < 15; ++i)
            addItem(i + 1, {{"itemName", "x"}, {"category", QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0'))}});
        addItem(16, {{"itemName", "y"}, {"category", ""}}); // an empty category is a slice of its own
        addItem(17, {{"itemName", "z"}}); // no category at all: in the same slice, as it shows the same
        Reports::PieReportKind kind;
        QVERIFY(Reports::pieReportKind(2, &kind));
        // COALESCE maps a null category to '' in both the selected value and the grouping, which
        // merges the two rows.
        QCOMPARE(kind.statement,
                 QStringLiteral("SELECT COALESCE(category, ''), count(*) FROM items GROUP BY COALESCE(category, '')"));
        const Reports::PieData data = Reports::readPieData(kind.statement, QSqlDatabase::database());
        QCOMPARE(data.total, 17);
        QCOMPARE(data.labels.size(), 16);
        QCOMPARE(data.labels.first(), QString());
        QCOMPARE(data.values.first(), 2);
        const QString html = Reports::pieReportHtml(kind.title, data);
        QVERIFY(html.startsWith(QLatin1String("<h2>Property Report Chart by Category</h2>")));
        const auto colourOf = [&html](const QString &label) {
            const QRegularExpression colour(QStringLiteral("background-color: (\\w+)'> </td><td>%1</td>").arg(label));
            return colour.match(html).captured(1);
        };
        // The empty label is slice 0 (green) and C00 is slice 1 (blue), so C12 is slice 13 (red)
        // and C13 is slice 14, where the cycle restarts at green.
        QCOMPARE(colourOf(QString()), QStringLiteral("green"));
        QCOMPARE(colourOf(QStringLiteral("C00")), QStringLiteral("blue"));
        QCOMPARE(colourOf(QStringLiteral("C12")), QStringLiteral("red"));
        QCOMPARE(colourOf(QStringLiteral("C13")), QStringLiteral("green")); // slice 14 starts the cycle again
        // 1/17 is 5.88 percent, which rounds to 5.9.
        QVERIFY(html.contains(QLatin1String("<td>C00</td><td>5.9 % </td>")));
        // Kind 3 is not a pie kind, so the call returns false.
        QVERIFY(!Reports::pieReportKind(3, &kind));
    }

    void pieWithoutTitleOrRows()
    {
        const QString html = Reports::pieReportHtml(QString(), Reports::PieData());
        // An empty title leaves out the heading, and no rows means no legend swatches.
        QVERIFY(html.startsWith(QLatin1String("<br><br><table")));
        QVERIFY(!html.contains(QLatin1String("background-color")));
        // A failed statement gives no slices and leaves the total as counted.
        const Reports::PieData data = Reports::readPieData(QStringLiteral("SELECT nothing FROM nowhere"), QSqlDatabase::database());
        QVERIFY(data.labels.isEmpty());
        // The unknown table makes the statement fail, so readPieData returns empty labels and a
        // total of 0.
        QCOMPARE(data.total, 0);
    }

    // The picture is read from the file itself; a file that cannot be read
    // says why instead of passing for an item without a picture.
    void storedPictureSaysWhyItCannotBeRead()
    {
        // An 8×8 blue PNG is stored as the item's picture bytes.
        const QByteArray png = TestSupport::pngBytes(QSize(8, 8), Qt::blue);
        addItem(1, {{"itemName", "Lamp"}, {"picture", png}});
        // This is the path of the open database, so storedPicture reads the file on its own.
        const QString file = QSqlDatabase::database().databaseName();
        const Expected<QVariant> stored = Reports::storedPicture(file, 1);
        QVERIFY2(stored.ok(), qPrintable(stored.error()));
        QCOMPARE(stored->toByteArray(), png);
        const Expected<QVariant> noRow = Reports::storedPicture(file, 2);
        // A missing row is not an error: the result is ok with a null value.
        QVERIFY2(noRow.ok() && noRow->isNull(), qPrintable(noRow.error()));

        const Expected<QVariant> missing = Reports::storedPicture(dir.filePath(QStringLiteral("missing.hwd")), 1);
        QVERIFY_FAILURE(missing);
        // Both failure cases must carry a non-empty message.
        QVERIFY2(!missing.error().isEmpty(), "a failure must say why");
        const QString notes = dir.filePath(QStringLiteral("notes.hwd"));
        {
            QFile text(notes);
            // 4096 bytes of 'x' is a file that is not a database, and the error must carry the
            // driver's "not a database" text.
            QVERIFY(text.open(QIODevice::WriteOnly) && text.write(QByteArray(4096, 'x')) == 4096);
        }
        const Expected<QVariant> foreign = Reports::storedPicture(notes, 1);
        QVERIFY_FAILURE(foreign);
        QVERIFY2(foreign.error().contains(QLatin1String("not a database")), qPrintable(foreign.error()));
    }

    void details_data()
    {
        QTest::addColumn<QVariant>("picture");
        QTest::addColumn<bool>("hasPicture");
        QTest::addColumn<QSize>("imageSize");
        // A small picture keeps its own size.
        QTest::newRow("png") << QVariant(TestSupport::pngBytes(QSize(40, 20), Qt::red)) << true << QSize(40, 20);
        // Decoded no larger than its box prints: 938 dots at 300 dots an inch.
        QTest::newRow("phone photo") << QVariant(TestSupport::pngBytes(QSize(4000, 3000), Qt::red)) << true
                                     << QSize(938, 703);
        // The long side scales to 938 and the short side to 3000 × 938 / 4000 = 703.5, truncated
        // to 703. The landscape row above gives 938 × 703 the same way.
        QTest::newRow("portrait photo") << QVariant(TestSupport::pngBytes(QSize(3000, 4000), Qt::red)) << true
                                        << QSize(703, 938);
        QTest::newRow("none") << QVariant() << false << QSize();
        // An integer 0 counts as no picture, the same as a null value.
        QTest::newRow("cleared") << QVariant(0) << false << QSize();
        // Undecodable bytes still mark the item as having a picture and emit the image cell, but
        // the decoded image is empty.
        QTest::newRow("not an image") << QVariant(QByteArray("garbage")) << true << QSize();
    }
    void details()
    {
        QFETCH(QVariant, picture);
        QFETCH(bool, hasPicture);
        QFETCH(QSize, imageSize);
        TestSupport::insertLocation(2, QStringLiteral("Study"));
        addItem(1, {{"itemName", "Clock"}, {"locationId", 2}, {"description", "Wall"}, {"manufacturer", "Kee"},
                    {"modelName", "K2"}, {"serialNumber", "77"}, {"purchaseDate", "2020-01-01"},
                    {"purchasedFrom", "Shop"}, {"purchasedCondition", "New"}, {"purchasedPrice", "30"},
                    {"quantity", "2"}, {"totalPrice", "60"}, {"picture", picture}});
        ItemTableModel model(nullptr, QSqlDatabase::database());
        QVERIFY_RESULT(ItemModel::configure(&model));
        HW_WAIT_FOR_SEARCH(&model);
        // As the details command reads it: the table row with its stored picture.
        const Reports::DetailsReport report = Reports::detailsReport(ItemModel::recordWithPicture(&model, 0));

        const QString fields = QStringLiteral(
            "<hr><center><h2>Details Property Report</h2></center><br>"
            "<table width=\"100%\" border=0 cellspacing=0 cellpadding=3>\n<tr><td>"
            "<table width=\"100%\" border=0 cellspacing=0 cellpadding=3>\n"
            "<tr><td><b>Item Name:</b></td><td>Clock</td></tr>"
            "<tr><td><b>Location:</b></td><td>Study</td></tr>"
            "<tr><td><b>Description:</b></td><td>Wall</td></tr>"
            "<tr><td><b>Manufacturer:</b></td><td>Kee</td></tr>"
            "<tr><td><b>Model:</b></td><td>K2</td></tr>"
            "<tr><td><b>Serial Number:</b></td><td>77</td></tr>"
            "<tr><td><b>Purchase Date:</b></td><td>2020-01-01</td></tr>"
            "<tr><td><b>Purchased From:</b></td><td>Shop</td></tr>"
            "<tr><td><b>Purchased Condition:</b></td><td>New</td></tr>"
            "<tr><td><b>Purchased Price:</b></td><td>30</td></tr>"
            "<tr><td><b>Quantity:</b></td><td>2</td></tr>"
            "<tr><td><b>Total Price:</b></td><td>60</td></tr>"
            "</table></td>");
        // The img tag always asks for 300×300, whatever size the decoded picture has.
        const QString cell = QStringLiteral(
            "<td align=\"right\"><img src=\"mydata://detailsImage.png\" width=\"300\" height=\"300\" /></td>");
        QCOMPARE(report.html, fields + (hasPicture ? cell : QString()) + QStringLiteral("</tr></table>"));
        QCOMPARE(report.hasPicture, hasPicture);
        // For rows with no expected size, an empty QImage reports 0×0, which the invalid QSize()
        // is mapped to.
        QCOMPARE(report.picture.size(), imageSize.isValid() ? imageSize : QSize(0, 0));

        // The page finds its picture as a resource, and keeps it across setHtml.
        QTextDocument doc;
        // Without a picture the resource name is passed empty, so no image resource is registered.
        Reports::setReportContent(&doc, report.html, hasPicture ? Reports::detailsImageName : QString(), report.picture);
        QCOMPARE(documentHasImage(doc), hasPicture);
        if (hasPicture && imageSize.isValid()) {
            // The held resource has the decoded, scaled-down size. This shows the document keeps
            // the image produced by detailsReport.
            const QImage held = doc.resource(QTextDocument::ImageResource, QUrl(Reports::detailsImageName)).value<QImage>();
            QCOMPARE(held.size(), imageSize);
        }
    }
};

QTEST_MAIN(TestReportHtml)
#include "test_reporthtml.moc"
