/*
 * Builds one inventory file of six items with raw SQL, then checks that every view of it agrees
 * with the locations the table shows: the table itself, the four built-in list reports, the
 * details report, both pie charts, the custom list and pie reports, and the location search. Each
 * test creates its own MainWindow and opens the file through an answered file dialog. printReport
 * answers the preview dialog by printing it to a PDF and reading the text back. The expected map,
 * filled in initTestCase, is the single reference for every comparison, and it gives three items
 * an empty location.
 */
#include "inventory/itemmodel.h"
#include "gui/mainwindow/mainwindow.h"
#include "common/itemfields.h"
#include "reports/customreport.h"
#include "reports/listreport.h"
#include "reports/piechart.h"
#include "reports/reporthtml.h"
#include "gui/reports/textprinter.h"
#include "support/inventory.h"
#include "support/isolation.h"
#include "support/mainwindowaccess.h"
#include "support/modal.h"
#include "support/pdftext.h"
#include "support/reportprinter.h"

#include <QComboBox>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QtMath>
#include <QtTest>

// One inventory in which one item's location row is missing and another has
// no location at all, read by the table, every report and a field search:
// all of them list every item, those two with an empty location, as the
// table shows them.
namespace {

// One row of the items table as inserted. The QVariant fields let a test bind SQL NULL (a default
// QVariant), which a const char * could not; this is how Spare key gets a NULL location and Old
// radio and Box a NULL category.
struct Item {
    int id;
    const char *name;
    QVariant location; // a location id; 9 has no row, NULL none at all
    QVariant category;
    const char *date;
    const char *total;
};

// Lamp has an empty category and two items have NULL, so the category pie puts three items under
// the empty label, two under Appliance and one under Electronics. Prices are stored as text, which
// the price order in listReports_data depends on.
const Item items[] = {
    {1, "Toaster", 2, "Appliance", "2022-05-01", "100"},
    {2, "Blender", 2, "Appliance", "2023-08-20", "45"},
    {3, "Lamp", 3, "", "2021-01-10", "30"},
    {4, "Old radio", 9, QVariant(), "2020-02-02", "20"},
    {5, "Spare key", QVariant(), "Electronics", "2019-03-03", "5"},
    {6, "Box", 1, QVariant(), "2024-04-04", "7"},
};
// Six, the divisor for every pie share below; for example, the three empty-location items make 3 /
// 6 = 50 %.
constexpr int itemCount = int(std::size(items));

// The location names the table shows, by item name.
QMap<QString, QString> shownLocations(QAbstractItemModel *model)
{
    // Keyed by item name, so rows with equal names would collapse into one entry; the six names
    // here are distinct.
    QMap<QString, QString> shown;
    for (int r = 0; r < model->rowCount(); ++r)
        shown.insert(model->index(r, ItemFields::ItemName).data().toString(),
                     model->index(r, ItemFields::LocationId).data().toString());
    return shown;
}

QStringList names(QAbstractItemModel *model)
{
    // Names in the model's current row order, which the ordering checks compare against.
    QStringList list;
    for (int r = 0; r < model->rowCount(); ++r)
        list << model->index(r, ItemFields::ItemName).data().toString();
    return list;
}

// Every row of a report from its row source, the cells as printed.
QList<QStringList> reportRows(Reports::SlicedReport &report, QString *error)
{
    QList<QStringList> rows;
    // If begin fails, the loop never runs and its error is reported below.
    Result read = report.begin();
    while (read) {
        const qsizetype before = rows.size();
        // Rows come in slices of at most 100. A successful read that adds no row ends the loop
        // even though read is still true.
        read = report.readRows(100, &rows);
        if (rows.size() == before)
            break;
    }
    // Only a failed read fills error; rows read before the failure are still returned.
    if (!read)
        *error = read.error();
    return rows;
}

// The item names in the order their rows stand in printed text.
QStringList namesInPrint(const QString &text)
{
    // Holds the position of the first occurrence of each name. The map sorts by position, so
    // values() yields the names in printed order. A name that never occurs is left out, so a
    // missing row shows up as a shorter list.
    QMap<int, QString> byPosition;
    for (const Item &item : items) {
        const int at = text.indexOf(QLatin1String(item.name));
        if (at >= 0)
            byPosition.insert(at, QLatin1String(item.name));
    }
    return byPosition.values();
}

// The percentages of a pie's legend, as the report shows them.
QList<double> legendPercentages(const QString &text)
{
    QList<double> percentages;
    // Matches a number with at most one decimal followed by a space and a percent sign; for
    // example, "16.7 %" captures 16.7. The expression is static, so it is built only once.
    static const QRegularExpression percentage(QStringLiteral("(\\d+(?:\\.\\d)?) %"));
    for (auto it = percentage.globalMatch(text); it.hasNext();)
        percentages << it.next().captured(1).toDouble();
    return percentages;
}

// The chart's pixel a little inside the circle at `sixteenths` (Qt's angles).
QRgb pixelAt(const QImage &image, double sixteenths)
{
    // Qt angles are sixteenths of a degree, counted anticlockwise from three o'clock. y is
    // subtracted because image rows grow downwards. The chart is taken as centred at (200, 200)
    // and sampled 150 pixels out; for example, 1440 sixteenths (90 degrees) reads pixel (200, 50).
    const double r = qDegreesToRadians(sixteenths / 16.0);
    return image.pixel(qRound(200 + 150 * qCos(r)), qRound(200 - 150 * qSin(r)));
}

} // namespace

// Each test builds its own MainWindow and reopens the shared file, so no window state carries
// between tests; cleanup discards any modal answers a test left unused.
class TestItemsWithoutLocation : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // The inventory file written by initTestCase and reopened by every test.
    QString path;
    // The location each item has in the table, read once the file is open.
    QMap<QString, QString> expected;

    void trigger(MainWindow &window, const char *action)
    {
        // Waits until the model's search ends, so the table reflects the action before the caller
        // reads it.
        TestSupport::trigger(window, action);
        HW_WAIT_FOR_SEARCH_END(MainWindowTestAccess::model(window));
    }

    bool open(MainWindow &window)
    {
        // The answer is queued before the action because the file dialog opens during the trigger
        // call.
        TestSupport::answerNextModal([this](QWidget *modal) { TestSupport::acceptFileDialog(modal, path); });
        TestSupport::trigger(window, "openFileAct");
        QString why;
        // A search that does not finish only produces a warning; the return value reports only
        // whether the file dialog was answered.
        if (!TestSupport::waitForSearch(MainWindowTestAccess::model(window), &why))
            qWarning() << why;
        return TestSupport::allModalsAnswered();
    }

    // Shows the report of `action` and, through its print path, prints it
    // into a PDF file; the printed text, and the report document's text.
    QString printReport(MainWindow &window, const char *action, QString *documentText = nullptr)
    {
        // One PDF per action inside the temporary directory, so reports do not overwrite each
        // other.
        const QString pdf = dir.filePath(QStringLiteral("%1.pdf").arg(QLatin1String(action)));
        QStringList pages;
        TestSupport::answerNextModal([&](QWidget *modal) {
            // The document text is captured while the preview is still open, before it is
            // rejected.
            if (documentText)
                *documentText = MainWindowTestAccess::document(window)->toPlainText();
            QPrinter out(QPrinter::HighResolution);
            TestSupport::setUpPdfPrinter(out, pdf, QString(), 1, false);
            // Calls the print slot of the window's printer object directly and synchronously, so
            // the PDF is complete when pdfPages reads it.
            QMetaObject::invokeMethod(MainWindowTestAccess::printer(window), "print", Qt::DirectConnection,
                                      Q_ARG(QPrinter *, &out));
            pages = TestSupport::pdfPages(pdf);
            // Closing the preview lets the trigger call below return.
            TestSupport::rejectDialog(modal);
        });
        trigger(window, action);
        if (!TestSupport::allModalsAnswered())
            qWarning() << action << "showed no preview";
        // Pages are joined by form feeds; the result is empty when no preview appeared, which the
        // warning above reports.
        return pages.join(QLatin1Char('\f'));
    }

private slots:
    void initTestCase()
    {
        // Settings are kept under the temporary directory, so the test does not touch the user's
        // own.
        TestSupport::isolateSettings(dir.path());
        path = dir.filePath(QStringLiteral("house.hwd"));
        TestSupport::openNewInventory(path);
        // Only locations 2 and 3 are named here; item 4 points at 9, which has no row.
        TestSupport::insertLocation(2, QStringLiteral("Kitchen"));
        TestSupport::insertLocation(3, QStringLiteral("Attic"));
        QSqlQuery q;
        // Uses raw SQL rather than the application's editing code, so that a dangling location id
        // and a NULL location can be stored.
        for (const Item &i : items) {
            QVERIFY(q.prepare(QStringLiteral("INSERT INTO items (id, itemName, locationId, category, purchaseDate,"
                                             " totalPrice) VALUES (?, ?, ?, ?, ?, ?)")));
            for (const QVariant &v : {QVariant(i.id), QVariant(i.name), i.location, i.category, QVariant(i.date),
                                      QVariant(i.total)})
                q.addBindValue(v);
            QVERIFY(q.exec());
        }
        // Closed so that each test opens the file itself through the window.
        TestSupport::closeInventory();
        expected = {{"Toaster", "Kitchen"}, {"Blender", "Kitchen"}, {"Lamp", "Attic"},
                    {"Old radio", ""},      {"Spare key", ""},      {"Box", ""}};
    }
    void cleanup() { TestSupport::resetModals(); }

    void theTableListsEveryItem()
    {
        MainWindow window;
        QVERIFY(open(window));
        QCOMPARE(shownLocations(MainWindowTestAccess::model(window)), expected);
    }

    // Each list report prints every item in the order the table then shows;
    // its rows give the same locations as the table.
    void listReports_data()
    {
        // Each row pairs an action with the kind number passed to Reports::builtInList and with
        // the item order the report leaves the table in.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("by item") << "reportItemAct" << 1
                                 << QStringList{"Blender", "Box", "Lamp", "Old radio", "Spare key", "Toaster"};
        // The three items with an empty location come first, then Attic's Lamp, then Kitchen's two
        // items.
        QTest::newRow("by location") << "reportLocationAct" << 2
                                     << QStringList{"Old radio", "Spare key", "Box", "Lamp", "Toaster", "Blender"};
        // Ascending purchase date, from 2019 to 2024.
        QTest::newRow("by date") << "reportDateAct" << 3
                                 << QStringList{"Spare key", "Old radio", "Lamp", "Toaster", "Blender", "Box"};
        // Prices sort as text: "100" < "20" < "30" < "45" < "5" < "7".
        QTest::newRow("by price") << "reportPriceAct" << 4
                                  << QStringList{"Toaster", "Old radio", "Lamp", "Blender", "Spare key", "Box"};
    }
    void listReports()
    {
        QFETCH(QString, action);
        QFETCH(int, kind);
        QFETCH(QStringList, order);
        MainWindow window;
        QVERIFY(open(window));
        ItemTableModel *model = MainWindowTestAccess::model(window);

        // Prints first; the table's order is checked afterwards because the report action changes
        // it.
        const QString printed = printReport(window, qPrintable(action));
        QVERIFY2(namesInPrint(printed) == order, qPrintable(printed));
        QCOMPARE(names(model), order);

        // Builds the same report directly from the model and reads it row by row, independent of
        // the printed text.
        const std::unique_ptr<Reports::ListReport> report = Reports::builtInList(model, kind);
        QVERIFY(report);
        QString error;
        const QList<QStringList> rows = reportRows(*report, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QMap<QString, QString> reported;
        QStringList reportedOrder;
        for (const QStringList &row : rows) {
            // Column 0 is the item name and column 1 the location, the same pairing that expected
            // holds.
            reported.insert(row.value(0), row.value(1));
            reportedOrder << row.value(0);
        }
        QCOMPARE(reported, expected);
        QCOMPARE(reportedOrder, order);
    }

    void detailsOfAnItemWithoutItsLocation()
    {
        MainWindow window;
        QVERIFY(open(window));
        ItemTableModel *model = MainWindowTestAccess::model(window);
        // Old radio has location id 9, which names no location.
        const int row = int(names(model).indexOf(QStringLiteral("Old radio")));
        QVERIFY(row >= 0);
        // Made the current item before the details report is triggered.
        MainWindowTestAccess::tableView(window)->setCurrentIndex(model->index(row, ItemFields::ItemName));
        printReport(window, "reportDetailsAct");
        QTextDocument *document = MainWindowTestAccess::document(window);
        // Finds the label, then returns the text of the cell to its right in the same table row. A
        // label outside any table yields a "(no …)" marker, so the failing comparison names the
        // label.
        auto valueOf = [document](const QString &label) {
            QTextCursor cursor = document->find(label);
            QTextTable *table = cursor.currentTable();
            if (!table)
                return QStringLiteral("(no %1)").arg(label);
            const QTextTableCell cell = table->cellAt(cursor);
            return table->cellAt(cell.row(), cell.column() + 1).firstCursorPosition().block().text();
        };
        QCOMPARE(valueOf(QStringLiteral("Item Name:")), QStringLiteral("Old radio"));
        // The unnamed location shows as an empty value, not as a missing row.
        QCOMPARE(valueOf(QStringLiteral("Location:")), QString());
    }

    // Every item is in one slice; the legend adds up to 100 % and each slice
    // is painted at its own share.
    void pieCharts_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QVector<int>>("values");
        // Location: Old radio, Spare key and Box are empty, Lamp is in Attic, Toaster and Blender
        // are in Kitchen.
        QTest::newRow("location") << "pieChartLocationAct" << QStringList{"", "Attic", "Kitchen"}
                                  << QVector<int>{3, 1, 2};
        // Category: Lamp's empty string and the two NULLs share the empty label.
        QTest::newRow("category") << "pieChartCategoryAct" << QStringList{"", "Appliance", "Electronics"}
                                  << QVector<int>{3, 2, 1};
    }
    void pieCharts()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, labels);
        QFETCH(QVector<int>, values);
        MainWindow window;
        QVERIFY(open(window));
        QString text;
        printReport(window, qPrintable(action), &text);
        QCOMPARE(MainWindowTestAccess::chartLabels(window), labels);
        // Six, one per item, so no item is dropped from the chart.
        QCOMPARE(MainWindowTestAccess::chartTotal(window), MainWindowTestAccess::model(window)->rowCount());

        const QList<double> percentages = legendPercentages(text);
        QCOMPARE(percentages.size(), labels.size());
        double sum = 0;
        for (double p : percentages)
            sum += p;
        // Each legend value is rounded to one decimal, so the sum may drift by up to 0.05 per
        // slice; for example, 50 + 16.7 + 33.3 = 100 must fall within 0.15 for three slices.
        QVERIFY2(qAbs(sum - 100) <= 0.05 * percentages.size(), qPrintable(text));

        // The image the report shows is painted from these slices.
        const QImage chart = MainWindowTestAccess::chartImage(window);
        // The chart painted again from the expected values must match the shown image pixel for
        // pixel.
        QCOMPARE(chart, Reports::paintPieChart(values, itemCount));
        const QVector<Reports::PieSlice> slices = Reports::pieSlices(values, itemCount);
        int end = 0;
        for (int i = 0; i < slices.size(); ++i) {
            // The share of the full circle in the same units as span; for the empty label it is 3
            // / 6 of it, and span may differ from it by at most 1.
            const double share = double(values.at(i)) / itemCount * Reports::fullCircle;
            QVERIFY2(qAbs(slices.at(i).span - share) <= 1, qPrintable(QString::number(i)));
            // Slices follow one another without gaps, the first starting at 0.
            QCOMPARE(slices.at(i).start, end);
            end = slices.at(i).start + slices.at(i).span;
            // Its colour from just after its start to just before its end.
            const QRgb colour = QColor(Reports::sliceColour(i)).rgb();
            // Samples at 48 sixteenths (three degrees) in from each edge and at the middle, so
            // rounding at the borders cannot land on a neighbouring slice.
            for (double at : {slices.at(i).start + 48.0, slices.at(i).start + slices.at(i).span / 2.0,
                              double(end) - 48.0})
                QVERIFY2(pixelAt(chart, at) == colour,
                         qPrintable(QStringLiteral("slice %1 at %2/16 degrees").arg(i).arg(at)));
        }
        // The last slice closes the circle exactly.
        QCOMPARE(end, Reports::fullCircle);
    }

    // The custom reports read the same rows and slices.
    void customReports()
    {
        MainWindow window;
        QVERIFY(open(window));
        ItemTableModel *model = MainWindowTestAccess::model(window);
        // Columns are requested in the order Location, Item Name, with Location also passed as the
        // third argument.
        const std::unique_ptr<Reports::ListReport> list =
            CustomReport::listReport(model, {QStringLiteral("Location"), QStringLiteral("Item Name")},
                                     QStringLiteral("Location"));
        QVERIFY(list);
        // The titles come back with Item Name first, which the value(0)/value(1) pairing below
        // relies on.
        QCOMPARE(list->columnTitles(), (QStringList{"Item Name", "Location"}));
        QString error;
        QMap<QString, QString> reported;
        for (const QStringList &row : reportRows(*list, &error))
            reported.insert(row.value(0), row.value(1));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(reported, expected);

        TextPrinter printer;
        TestSupport::configureAsTheMainWindow(printer);
        const QString pdf = dir.filePath(QStringLiteral("custom.pdf"));
        // Creates the target file, empty, before exporting into it.
        QFile(pdf).open(QIODevice::WriteOnly);
        const Result made = printer.exportReportPdf(list.get(), QString(), pdf);
        QVERIFY2(made.ok(), qPrintable(made.error()));
        const QString printed = TestSupport::pdfPages(pdf).join(QLatin1Char('\f'));
        // The exported PDF lists the items in the table's current order.
        QCOMPARE(namesInPrint(printed), names(model));

        // Counts come from the database rather than the model: 3 empty, 1 Attic and 2 Kitchen, out
        // of 6.
        const CustomReport::PieReport pie = CustomReport::pieReport({QStringLiteral("Location")}, model->database());
        QCOMPARE(pie.data.labels, (QStringList{"", "Attic", "Kitchen"}));
        QCOMPARE(pie.data.values, (QVector<int>{3, 1, 2}));
        QCOMPARE(pie.data.total, itemCount);
        const QList<double> percentages = legendPercentages(pie.html);
        // 3/6, 1/6 and 2/6, each rounded to one decimal.
        QCOMPARE(percentages, (QList<double>{50, 16.7, 33.3}));
    }

    // The location search finds what the table shows: an empty value every
    // item, those without their location too.
    void locationSearch_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("found");
        // An empty value matches every item, including the three with an empty location.
        QTest::newRow("empty") << QString()
                               << QStringList{"Blender", "Box", "Lamp", "Old radio", "Spare key", "Toaster"};
        // Lower-case "att" finds Lamp in Attic, so the match ignores case and needs only part of
        // the name.
        QTest::newRow("a name") << QStringLiteral("att") << QStringList{"Lamp"};
    }
    void locationSearch()
    {
        QFETCH(QString, value);
        QFETCH(QStringList, found);
        MainWindow window;
        QVERIFY(open(window));
        TestSupport::answerNextModal([&value](QWidget *modal) {
            // Fills the search dialog's editable combo box and confirms with its okButton.
            auto *combo = modal->findChild<QComboBox *>();
            auto *ok = modal->findChild<QPushButton *>(QStringLiteral("okButton"));
            QVERIFY(combo && ok);
            combo->setEditText(value);
            ok->click();
        });
        // Waits for the search to end before the filtered table is read.
        trigger(window, "locationSearchAct");
        QVERIFY(TestSupport::allModalsAnswered());
        QStringList listed = names(MainWindowTestAccess::model(window));
        // Sorted because only which items are found is checked, not their order.
        listed.sort();
        QCOMPARE(listed, found);
    }
};

QTEST_MAIN(TestItemsWithoutLocation)
#include "test_itemswithoutlocation.moc"
