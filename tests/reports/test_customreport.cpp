/*
 * Tests CustomReport and the Reports helpers it relies on, each test against a fresh inventory
 * file opened by init and closed by cleanup. Items are written straight into the items table with
 * addItem, after which field lookup, column choice, list reports built from an ItemTableModel, pie
 * reports and the generated SQL are checked. The HTML is checked by pulling capture groups out of
 * it with matches, so the tests depend on the exact markup of table rows, colour cells and
 * percentage cells.
 */
#include "inventory/itemquery.h"
#include "inventory/itemmodel.h"
#include "common/itemfields.h"
#include "inventory/itemfilters.h"
#include "reports/customreport.h"
#include "reports/piechart.h"
#include "support/inventory.h"
#include "support/result.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

void addItem(int id, const QString &name, int location, const QString &category)
{
    // A prepared statement with positional placeholders; values are bound in the order of the
    // column list.
    QSqlQuery q;
    q.prepare(QStringLiteral("INSERT INTO items (id, itemName, locationId, category) VALUES (?, ?, ?, ?)"));
    for (const QVariant &v : {QVariant(id), QVariant(name), QVariant(location), QVariant(category)})
        q.addBindValue(v);
    // QVERIFY2 inside a helper returns from the helper only, so a failed insert is recorded while
    // the calling test goes on.
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

QStringList matches(const QString &html, const QString &pattern)
{
    QStringList found;
    // Every match contributes its first capture group, so each pattern passed in needs exactly one
    // group.
    QRegularExpressionMatchIterator it = QRegularExpression(pattern).globalMatch(html);
    while (it.hasNext())
        found << it.next().captured(1);
    return found;
}

} // namespace

class TestCustomReport : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Numbers the inventory files 1.hwd, 2.hwd and so on, so no test or data row sees another's
    // items.
    int files = 0;

private slots:
    // Runs before every test function and before each data row of a data-driven test.
    void init() { TestSupport::openNewInventory(dir.filePath(QStringLiteral("%1.hwd").arg(++files))); }
    void cleanup() { TestSupport::closeInventory(); }

    void fieldListIsTheItemFieldTable()
    {
        const QStringList &titles = CustomReport::fieldTitles();
        const QStringList &names = CustomReport::fieldNames();
        // The table has 30 fields; "Total Price" sits at index 12, and lookup by title is
        // case-sensitive, so the lowercase form gives -1.
        QCOMPARE(titles.size(), 30);
        QCOMPARE(names.size(), 30);
        QCOMPARE(titles.first(), QStringLiteral("Item Name"));
        QCOMPARE(names.at(1), QStringLiteral("locationId"));
        QCOMPARE(titles.at(27), QStringLiteral("Appraisal Phone Number"));
        QCOMPARE(names.at(27), QStringLiteral("phoneNumber2"));
        QCOMPARE(titles.last(), QStringLiteral("Current Value"));
        QCOMPARE(CustomReport::fieldIndex(QStringLiteral("Total Price")), 12);
        QCOMPARE(CustomReport::fieldIndex(QStringLiteral("total price")), -1);
    }

    void columnsFollowTheFieldList()
    {
        // Four titles in, three columns out: the unknown one is dropped and the rest come back in
        // field-list order, not in the order chosen.
        const QVector<Reports::ReportColumn> columns =
            CustomReport::chosenColumns({"Total Price", "Nonsense", "Item Name", "Location"});
        QCOMPARE(columns.size(), 3);
        QCOMPARE(columns.at(0).title, QStringLiteral("Item Name"));
        QCOMPARE(columns.at(0).column, int(ItemFields::ItemName));
        QCOMPARE(columns.at(1).column, int(ItemFields::LocationId));
        QCOMPARE(columns.at(2).column, int(ItemFields::TotalPrice));
        // Only exact titles pass, so both the statement text and the lowercase "category" are
        // dropped.
        QCOMPARE(CustomReport::knownFields({"x; DROP TABLE items", "Category", "category"}), QStringList{"Category"});
    }

    void unknownSortTitleSortsByLocationWithAnEmptyHeading()
    {
        TestSupport::insertLocation(2, QStringLiteral("Bedroom"));
        TestSupport::insertLocation(3, QStringLiteral("Attic"));
        addItem(1, "Bed", 2, "");
        addItem(2, "Box", 3, "");
        ItemTableModel model(nullptr, QSqlDatabase::database());
        QVERIFY_RESULT(ItemModel::configure(&model));
        HW_WAIT_FOR_SEARCH(&model);
        // With the unknown sort title "Nowhere" the heading stays empty after "Sorted by", and
        // rows go by location name: Box in Attic before Bed in Bedroom.
        const QString html = Reports::wholeHtml(*CustomReport::listReport(&model, {"Item Name", "Location"}, QStringLiteral("Nowhere")));
        QVERIFY2(html.startsWith(QLatin1String("<h3>Property Report - Sorted by </h3><hr>")), qPrintable(html.left(80)));
        QCOMPARE(matches(html, QStringLiteral("<tr><td>([^<]*)</td>")), (QStringList{"Box", "Bed"}));
        HW_WAIT_FOR_SEARCH(&model);
        // The model's own first row is also Box, so report and table agree on order.
        QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("Box"));
    }

    void listFollowsTheModelFilter_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("names");
        // Each row's filter text comes from ItemFilters; the expected names are in item-name order
        // because the report is sorted by "Item Name".
        QTest::newRow("location browser") << ItemFilters::location(2, QStringLiteral("Kitchen"))
                                          << QStringList{"Pan", "Pot"};
        QTest::newRow("fast filter on a location") << ItemFilters::fastFilter(QStringLiteral("itch"))
                                                   << QStringList{"Pan", "Pot"};
        QTest::newRow("fast filter on a name") << ItemFilters::fastFilter(QStringLiteral("of")) << QStringList{"Sofa"};
        QTest::newRow("search by item name") << ItemFilters::contains("itemname", QStringLiteral("o"))
                                             << QStringList{"Pot", "Sofa"};
        QTest::newRow("purchase date range")
            << ItemFilters::purchaseDateRange(QDate(2020, 1, 1), QDate(2020, 12, 31)) << QStringList{"Sofa"};
        // A null filter string applies no filter, so all three items are listed.
        QTest::newRow("no filter") << QString() << QStringList{"Pan", "Pot", "Sofa"};
    }
    void listFollowsTheModelFilter()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, names);
        TestSupport::insertLocation(2, QStringLiteral("Kitchen"));
        addItem(1, "Pan", 2, "Cook");
        addItem(2, "Sofa", 1, "Seat");
        addItem(3, "Pot", 2, "Cook");
        // Only Sofa has a purchase date, and only Sofa is at location 1, so the date range and the
        // "of" filter both give Sofa alone, while "itch" finds the two Kitchen items.
        TestSupport::exec(QStringLiteral("UPDATE items SET purchaseDate = '2020-06-01' WHERE id = 2"));
        ItemTableModel model(nullptr, QSqlDatabase::database());
        QVERIFY_RESULT(ItemModel::configure(&model));
        HW_WAIT_FOR_SEARCH(&model);
        // A filter the model rejects fails here with its message rather than as a wrong row list
        // later.
        const Result applied = model.setFilter(filter);
        QVERIFY2(applied, qPrintable(applied.error()));
        HW_WAIT_FOR_SEARCH(&model);
        const QString html = Reports::wholeHtml(*CustomReport::listReport(&model, {"Item Name", "Location"}, QStringLiteral("Item Name")));
        QCOMPARE(matches(html, QStringLiteral("<tr><td>([^<]*)</td>")), names);
        // The same rows as the main table shows, in the same order.
        HW_WAIT_FOR_SEARCH(&model);
        QStringList shown;
        // Reads the item names as the main table holds them, row by row, to compare with the
        // report.
        for (int r = 0; r < model.rowCount(); ++r)
            shown << model.data(model.index(r, ItemFields::ItemName)).toString();
        QCOMPARE(shown, names);
    }

    void fifteenSlicesWrapTheLegendColours()
    {
        // Fifteen categories C00 to C14, one item each, zero-padded so they also sort in number
        // order.
        for (int i = 0; i < 15; ++i)
            addItem(i + 1, QStringLiteral("Thing"), 1, QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')));
        const CustomReport::PieReport pie = CustomReport::pieReport({"Category"}, QSqlDatabase::database());
        QCOMPARE(pie.title, QStringLiteral("Category"));
        QCOMPARE(pie.data.labels.size(), 15);
        QCOMPARE(pie.data.total, 15);
        // One legend colour per slice; the first slice and the fifteenth are both green while the
        // fourteenth is red, so the colours start over after fourteen. Each slice is 1 of 15,
        // 6.666…%, shown as 6.7.
        const QStringList colours = matches(pie.html, QStringLiteral("background-color: (\\w+)'"));
        QCOMPARE(colours.size(), 15);
        QCOMPARE(colours.at(0), QStringLiteral("green"));
        QCOMPARE(colours.at(13), QStringLiteral("red"));
        QCOMPARE(colours.at(14), QStringLiteral("green"));
        QCOMPARE(matches(pie.html, QStringLiteral("<td>([\\d.]+) % </td>")).first(), QStringLiteral("6.7"));
    }

    void pieTakesTheFirstChosenFieldInListOrder()
    {
        TestSupport::insertLocation(2, QStringLiteral("Hall"));
        addItem(1, "Coat", 2, "Wear");
        addItem(2, "Hat", 1, "Wear");
        // Category is chosen first, yet Location wins because it comes earlier in the field list.
        const CustomReport::PieReport pie = CustomReport::pieReport({"Category", "Location"}, QSqlDatabase::database());
        QCOMPARE(pie.title, QStringLiteral("Location"));
        // Hat's location 1 yields an empty label, which sorts before "Hall".
        QCOMPARE(pie.data.labels, (QStringList{"", "Hall"}));
        QVERIFY(pie.html.startsWith(QLatin1String("<h2>Property Report Chart by Location</h2>")));
    }

    void pieWithoutFieldOrItems_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<bool>("items");
        QTest::addColumn<QString>("title");
        // With no usable field the title is null and no heading is written; with a field but no
        // items the title is kept and only the slices are missing.
        QTest::newRow("no field") << QStringList() << true << QString();
        QTest::newRow("no known field") << QStringList{"Shoe Size"} << true << QString();
        QTest::newRow("no items") << QStringList{"Category"} << false << "Category";
    }
    void pieWithoutFieldOrItems()
    {
        QFETCH(QStringList, chosen);
        QFETCH(bool, items);
        QFETCH(QString, title);
        if (items)
            addItem(1, "Lamp", 1, "Light");
        const CustomReport::PieReport pie = CustomReport::pieReport(chosen, QSqlDatabase::database());
        QCOMPARE(pie.title, title);
        QVERIFY(pie.data.labels.isEmpty());
        // A heading appears exactly when there is a title.
        QCOMPARE(pie.html.startsWith(QLatin1String("<h2>")), !title.isNull());
        QVERIFY(!pie.html.contains(QLatin1String("%</td>")));
        // Nothing to share out: a white image, no division by zero.
        const QImage image = Reports::paintPieChart(pie.data.values, pie.data.total);
        QCOMPARE(image.pixelColor(200, 200), QColor(Qt::white));
        QCOMPARE(Reports::percentageText(0, 0), QStringLiteral("0"));
    }

    void statementsUseOnlyFieldTableNames()
    {
        // Arguments: no title, the two chosen columns, the database, the filter and PurchaseDate
        // as the sort column.
        const Reports::ListReport list(QString(), CustomReport::chosenColumns({"Item Name", "Location"}),
                                       QSqlDatabase::database(), QStringLiteral("category = 'x'"),
                                       ItemFields::PurchaseDate);
        // The rows the table reads, in its order for that column.
        QCOMPARE(list.selectStatement(),
                 QStringLiteral("SELECT \"itemName\",\"location\" FROM ") + ItemQuery::source()
                     + QStringLiteral(" WHERE (category = 'x') ORDER BY \"purchaseDate\" ASC,\"id\" ASC"));
        // COALESCE puts NULL and empty categories into one group with an empty label.
        QCOMPARE(Reports::pieStatement(ItemFields::Category),
                 QStringLiteral("SELECT COALESCE(category, ''), count(*) FROM items GROUP BY COALESCE(category, '')"));
        // Location pies reuse the location-count statement, and a Picture field gets no pie
        // statement at all.
        QCOMPARE(Reports::pieStatement(ItemFields::LocationId), Reports::locationCountStatement());
        QVERIFY(Reports::pieStatement(ItemFields::Picture).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCustomReport)
#include "test_customreport.moc"
