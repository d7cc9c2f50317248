/*
 * Tests the main window's report actions from the menu to the printed page, on a four-item house
 * inventory and a one-item inventory whose picture is a large photo; initTestCase writes both
 * files once. Each test builds a MainWindow, opens a file through File > Open, arms an answer with
 * catchPreview, then triggers a report action. The answer reads the preview and the window's
 * document while the dialog is open, can print to PDF through the window's TextPrinter, and then
 * closes the dialog. An answer must be armed before the trigger, because the modal dialog blocks
 * the trigger until the dialog closes; cleanup calls resetModals after every test.
 */
#include "inventory/itemmodel.h"
#include "gui/mainwindow/mainwindow.h"
#include "common/constants.h"
#include "gui/reports/reportpreviewdialog.h"
#include "gui/reports/textprinter.h"
#include "inventory/inventory.h"
#include "support/heartbeat.h"
#include "support/images.h"
#include "support/inventory.h"
#include "support/isolation.h"
#include "support/mainwindowaccess.h"
#include "support/modal.h"
#include "support/pdftext.h"
#include "support/result.h"

#include <QAction>
#include <QMessageBox>
#include <QPrinter>
#include <QSettings>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

namespace {

// What the preview showed, caught while it ran.
struct Shown {
    // The dialog's window title, kept even when the modal turns out not to be a
    // ReportPreviewDialog.
    QString title;
    // Set from pageCount only when the modal is a ReportPreviewDialog, otherwise it stays 0.
    int pages = 0;
    // Read from the window's report document, not from the dialog's widgets.
    QString text;
    // The text of each page of the printed PDF, in order; stays empty when no pdf path was given.
    QStringList pdfPages;
};

// Arms an answer for the next preview: runs `onShown` first, records it,
// optionally prints it to `pdf` through the preview's print path, and
// closes it.
void catchPreview(MainWindow &window, Shown *shown, const QString &pdf = QString(),
                  const std::function<void()> &onShown = nullptr)
{
    // The lambda holds `window` by reference and `shown` as a raw pointer, so both must outlive
    // the trigger that shows the preview.
    TestSupport::answerNextModal([&window, shown, pdf, onShown](QWidget *modal) {
        // Runs before anything is recorded or printed, so a timing probe sees the moment the
        // dialog appeared and not the time spent writing the PDF.
        if (onShown)
            onShown();
        shown->title = modal->windowTitle();
        if (auto *preview = qobject_cast<ReportPreviewDialog *>(modal))
            shown->pages = preview->pageCount();
        shown->text = MainWindowTestAccess::document(window)->toPlainText();
        if (!pdf.isEmpty()) {
            // High resolution, full page, A4 and PDF output give the same page on any machine,
            // whatever printer is installed.
            QPrinter out(QPrinter::HighResolution);
            out.setFullPage(true);
            out.setPageSize(QPageSize(QPageSize::A4));
            out.setOutputFormat(QPrinter::PdfFormat);
            out.setOutputFileName(pdf);
            // DirectConnection makes print run to the end inside this answer, before the dialog is
            // rejected, so the PDF is complete when pdfPages reads it; `print` must be invokable
            // by name and take a QPrinter pointer.
            QMetaObject::invokeMethod(MainWindowTestAccess::printer(window), "print", Qt::DirectConnection,
                                      Q_ARG(QPrinter *, &out));
            shown->pdfPages = TestSupport::pdfPages(pdf);
        }
        // Rejecting the preview ends its modal loop, so the trigger that opened it can return.
        TestSupport::rejectDialog(modal);
    });
}

// Returns the display value of column `c` in every row, top to bottom, as text; the tests pass
// column 1, where the item names are.
QStringList column(QAbstractItemModel *model, int c)
{
    QStringList values;
    for (int r = 0; r < model->rowCount(); ++r)
        values << model->data(model->index(r, c)).toString();
    return values;
}

// Item names in the order their table rows begin in printed text; a long
// name wraps in its cell, so a row is known by the name's first characters
// at the start of a line. Names not printed are left out.
QStringList namesInPrint(const QString &text, const QStringList &names)
{
    // Keyed by match offset, so values() returns the names in the order they appear in the text.
    QMap<int, QString> byPosition;
    for (const QString &n : names) {
        // Only the first six characters are matched, at a line start after any spaces: "Tom &
        // Jerry's DVD" is found by "Tom & ". Two names that share those six characters match at
        // the same offset, and the later name replaces the earlier one.
        const QRegularExpression start(QStringLiteral("^\\s*") + QRegularExpression::escape(n.left(6)),
                                       QRegularExpression::MultilineOption);
        // Only the first match counts, so a name that is also quoted elsewhere is placed where it
        // first appears.
        const QRegularExpressionMatch match = start.match(text);
        if (match.hasMatch())
            byPosition.insert(match.capturedStart(), n);
    }
    return byPosition.values();
}

// A list report goes to the printer in slices, so its text is read back
// from what the preview printed.
QString printedText(const Shown &shown)
{
    // The pages are joined in order with a form feed between them, so searches and index
    // comparisons run over the whole report.
    return shown.pdfPages.join(QLatin1Char('\f'));
}

} // namespace

// The QTemporaryDir lives as long as the test object, so the fixtures last through every test and
// are removed at the end.
class TestMainWindowReports : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // The four-item fixture. The no-argument open() expects 4 rows from it.
    QString path;
    // One item, "Camera", whose picture is a phone's photo.
    QString photoPath;
    // Used both to make the stored photo and to rebuild the expected picture for comparison.
    const QSize phoneSize{4000, 3000};

    // Looks the action up by object name. A failed QVERIFY2 here records the failure and returns
    // from this helper only. On success, the helper waits for the model's search to end, so the
    // caller sees the finished model.
    void trigger(MainWindow &window, const char *action)
    {
        auto *act = window.findChild<QAction *>(QLatin1String(action));
        QVERIFY2(act && act->isEnabled(), action);
        act->trigger();
        HW_WAIT_FOR_SEARCH_END(MainWindowTestAccess::model(window));
    }

    // Opens a fixture through File > Open, as a user would.
    bool open(MainWindow &window, const QString &file, int rows)
    {
        // Armed first, because the file dialog is modal and would block the trigger.
        TestSupport::answerNextModal([file](QWidget *modal) { TestSupport::acceptFileDialog(modal, file); });
        trigger(window, "openFileAct");
        // A large file opens in the background.
        const bool opened =
            QTest::qWaitFor([&window] { return !MainWindowTestAccess::inventory(window)->isPreparing(); }, 60000);
        QString why;
        // Holds only when the preparation ended, the file dialog was answered, the search finished
        // and the row count matches. The reason the search gave is discarded.
        return opened && TestSupport::allModalsAnswered()
            && TestSupport::waitForSearch(MainWindowTestAccess::model(window), &why)
            && MainWindowTestAccess::model(window)->rowCount() == rows;
    }
    bool open(MainWindow &window) { return open(window, path, 4); }

private slots:
    void initTestCase()
    {
        // Settings go into the temporary folder, so the user's own settings are neither read nor
        // changed.
        TestSupport::isolateSettings(dir.path());

        path = dir.filePath(QStringLiteral("house.hwd"));
        TestSupport::openNewInventory(path);
        // Only locations 2 and 3 are inserted here; item 4 uses location 1, which the pie chart
        // labels as an empty string.
        TestSupport::insertLocation(2, QStringLiteral("Kitchen"));
        TestSupport::insertLocation(3, QStringLiteral("Attic"));
        const struct {
            int id;
            const char *name;
            int location;
            const char *category;
            const char *date;
            const char *total;
        } items[] = {
            {1, "Toaster", 2, "Appliance", "2022-05-01", "100"},
            {2, "Cable <HDMI>", 3, "Electronics", "2020-01-10", "99"},
            {3, "Blender", 2, "Appliance", "2023-08-20", "45"},
            {4, "Tom & Jerry's DVD", 1, "", "2021-11-30", "9"},
        };
        QSqlQuery q;
        for (const auto &i : items) {
            // Prepared again for each item; the six positional values are then bound in column
            // order.
            q.prepare(QStringLiteral("INSERT INTO items (id, itemName, locationId, category, purchaseDate, totalPrice)"
                                     " VALUES (?, ?, ?, ?, ?, ?)"));
            for (const QVariant &v : {QVariant(i.id), QVariant(i.name), QVariant(i.location), QVariant(i.category),
                                      QVariant(i.date), QVariant(i.total)})
                q.addBindValue(v);
            QVERIFY(q.exec());
        }
        // Only the Blender gets a 64 x 32 picture, the size the details test expects; the Cable
        // has none.
        q.prepare(QStringLiteral("UPDATE items SET picture = ? WHERE id = 3"));
        q.addBindValue(TestSupport::pngBytes(QSize(64, 32)));
        QVERIFY(q.exec());
        // The inventory is closed so that the main window can open the file itself.
        TestSupport::closeInventory();

        photoPath = dir.filePath(QStringLiteral("camera.hwd"));
        TestSupport::openNewInventory(photoPath);
        // A fresh query on the default connection, which now holds the photo inventory.
        q = QSqlQuery();
        q.prepare(QStringLiteral("INSERT INTO items (id, itemName, locationId, picture) VALUES (1, 'Camera', 1, ?)"));
        q.addBindValue(TestSupport::photoPng(phoneSize));
        QVERIFY(q.exec());
        TestSupport::closeInventory();
    }
    void cleanup() { TestSupport::resetModals(); }

    void printerIsSetUpForReports()
    {
        MainWindow window;
        TextPrinter *printer = MainWindowTestAccess::printer(window);
        QVERIFY(printer);
        QCOMPARE(printer->parent(), &window);
        // These are the values the main window sets on its printer; the preview tests copy them
        // through configureAsTheMainWindow.
        QCOMPARE(printer->headerSize(), 10.0);
        QCOMPARE(printer->footerSize(), 10.0);
        QCOMPARE(printer->dateFormat(), QStringLiteral("MMMM dd yyyy"));
    }

    void listReports_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QStringList>("order");
        // By item: plain alphabetical order of the names.
        QTest::newRow("by item") << "reportItemAct" << "Property Report - Sorted by Item"
                                 << QStringList{"Blender", "Cable <HDMI>", "Toaster", "Tom & Jerry's DVD"};
        // By location: the item at location 1 comes first, then Attic, then Kitchen, where the
        // Toaster stays ahead of the Blender.
        QTest::newRow("by location") << "reportLocationAct" << "Property Report - Sorted by Location"
                                     << QStringList{"Tom & Jerry's DVD", "Cable <HDMI>", "Toaster", "Blender"};
        // By purchase date: 2020, 2021, 2022, 2023.
        QTest::newRow("by date") << "reportDateAct" << "Property Report - Sorted by Purchase Date"
                                 << QStringList{"Cable <HDMI>", "Tom & Jerry's DVD", "Toaster", "Blender"};
        // By price: the prices sort as text, not as numbers, so "100" (Toaster) comes before "45"
        // (Blender).
        QTest::newRow("by price, as text") << "reportPriceAct" << "Property Report - Sorted by Total Price"
                                           << QStringList{"Toaster", "Blender", "Tom & Jerry's DVD", "Cable <HDMI>"};
    }
    void listReports()
    {
        QFETCH(QString, action);
        QFETCH(QString, heading);
        QFETCH(QStringList, order);
        MainWindow window;
        QVERIFY(open(window));

        Shown shown;
        // Every row writes the same file, so each run replaces the previous one.
        catchPreview(window, &shown, dir.filePath(QStringLiteral("list.pdf")));
        trigger(window, qPrintable(action));
        QVERIFY(TestSupport::allModalsAnswered());
        QCOMPARE(shown.title, QStringLiteral("Property Report"));
        // Four rows fit on one preview page.
        QCOMPARE(shown.pages, 1);
        const QString text = printedText(shown);
        const int headingAt = text.indexOf(heading);
        QVERIFY2(headingAt >= 0, qPrintable(text));
        // The report heading must come before the column heading "Item Name" in the printed text.
        QVERIFY2(headingAt < text.indexOf(QLatin1String("Item Name")), qPrintable(text));
        // Compared exactly, so a name that is missing or out of place fails alike.
        QVERIFY2(namesInPrint(text, order) == order, qPrintable(text));
        // The main table keeps the report's order.
        QCOMPARE(column(MainWindowTestAccess::model(window), 1), order);

        TextPrinter *printer = MainWindowTestAccess::printer(window);
        // A list report leaves the header template's argument empty.
        QCOMPARE(printer->headerText(), Hoardwell::printHeaderTemplate.arg(QString()));
        QCOMPARE(printer->footerText(), Hoardwell::printFooterTemplate);
    }

    void listReportFollowsTheFilterAndPrints()
    {
        MainWindow window;
        QVERIFY(open(window));
        ItemTableModel *model = MainWindowTestAccess::model(window);
        // The filter is applied straight to the table model; select() applies it, and the report
        // takes its rows from what the model shows.
        model->setFilter(QStringLiteral("category = 'Appliance'"));
        QVERIFY_RESULT(model->select());

        Shown shown;
        catchPreview(window, &shown, dir.filePath(QStringLiteral("appliances.pdf")));
        trigger(window, "reportItemAct");
        QVERIFY(TestSupport::allModalsAnswered());
        const QString text = printedText(shown);
        // Only the two Appliance items are printed, sorted by name.
        QCOMPARE(namesInPrint(text, {"Toaster", "Blender"}), (QStringList{"Blender", "Toaster"}));
        QVERIFY2(!text.contains(QLatin1String("Cable")), qPrintable(text));

        QCOMPARE(shown.pdfPages.size(), 1);
        const QString page = shown.pdfPages.first();
        // The first non-empty line of the page is today's date in the printer's "MMMM dd yyyy"
        // format.
        QCOMPARE(page.split('\n', Qt::SkipEmptyParts).first().trimmed(),
                 QDate::currentDate().toString(QStringLiteral("MMMM dd yyyy")));
        // The last line of the only page is its page number.
        QCOMPARE(TestSupport::lastLines(shown.pdfPages), QStringList{"1"});
        QVERIFY(page.contains(QLatin1String("Blender")));
        // After the report, the table still shows the filtered rows, in the report's order.
        QCOMPARE(column(model, 1), (QStringList{"Blender", "Toaster"}));
    }

    void pieCharts_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("legend");
        // Location: one item at location 1 (empty label), one in the Attic and two in the Kitchen
        // give 25 %, 25 % and 50 %. The empty label adds no legend line, so the legend opens with
        // a bare "25 %".
        QTest::newRow("location") << "pieChartLocationAct" << "Property Report Chart by Location"
                                  << QStringList{"", "Attic", "Kitchen"}
                                  << QStringList{"25 %", "Attic", "25 %", "Kitchen", "50 %"};
        // Category: the DVD has no category (25 %), two Appliances (50 %) and one Electronics item
        // (25 %).
        QTest::newRow("category") << "pieChartCategoryAct" << "Property Report Chart by Category"
                                  << QStringList{"", "Appliance", "Electronics"}
                                  << QStringList{"25 %", "Appliance", "50 %", "Electronics", "25 %"};
    }
    void pieCharts()
    {
        QFETCH(QString, action);
        QFETCH(QString, heading);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, legend);
        MainWindow window;
        QVERIFY(open(window));

        Shown shown;
        const QString pdf = dir.filePath(QStringLiteral("pie.pdf"));
        catchPreview(window, &shown, pdf);
        trigger(window, qPrintable(action));
        QVERIFY(TestSupport::allModalsAnswered());
        QCOMPARE(shown.title, QStringLiteral("Property Report"));
        // The document opens with the chart heading.
        QVERIFY(shown.text.startsWith(heading));
        // The printed page carries the chart itself.
        QCOMPARE(TestSupport::pdfImageSizes(pdf), QList<QSize>{QSize(410, 410)});
        // Lines are trimmed and empty ones dropped, so the legend can be compared as the tail of
        // the text joined by '|'.
        QStringList words = shown.text.split('\n', Qt::SkipEmptyParts);
        for (QString &w : words)
            w = w.trimmed();
        words.removeAll(QString());
        QVERIFY2(words.join('|').endsWith(legend.join('|')), qPrintable(words.join('|')));

        QCOMPARE(MainWindowTestAccess::chartLabels(window), labels);
        // Four items in all, one per row of the fixture.
        QCOMPARE(MainWindowTestAccess::chartTotal(window), 4);
        const QImage chart = MainWindowTestAccess::chartImage(window);
        QCOMPARE(chart.size(), QSize(410, 410));
        const QImage held = MainWindowTestAccess::document(window)
                                ->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("mydata://chartImage.png")))
                                .value<QImage>();
        // The image held in the document under its resource name is the same chart.
        QCOMPARE(held, chart);
        // First slice (a quarter) in green just above three o'clock.
        QCOMPARE(chart.pixel(300, 190), QColor(Qt::green).rgb());
    }

    void detailsNeedsASelectedItem()
    {
        MainWindow window;
        // No row is made current after the open, so the details action has no item to show.
        QVERIFY(open(window));
        QString title, text;
        TestSupport::answerNextModal([&](QWidget *modal) {
            title = modal->windowTitle();
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                text = box->text();
            // Ok closes the message box, so the trigger can return.
            TestSupport::clickButton(modal, QMessageBox::Ok);
        });
        trigger(window, "reportDetailsAct");
        QVERIFY(TestSupport::allModalsAnswered());
        QCOMPARE(title, QStringLiteral("Error !"));
        QCOMPARE(text, QStringLiteral("You have to select item !"));
    }

    void details_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("picture");
        QTest::newRow("with picture") << "Blender" << true;
        QTest::newRow("without picture") << "Cable <HDMI>" << false;
    }
    void details()
    {
        QFETCH(QString, item);
        QFETCH(bool, picture);
        MainWindow window;
        QVERIFY(open(window));
        ItemTableModel *model = MainWindowTestAccess::model(window);
        // Looked up by name, because the row order depends on the current sort.
        const int row = column(model, 1).indexOf(item);
        QVERIFY(row >= 0);
        auto *table = window.findChild<QTableView *>(QStringLiteral("tableView"));
        table->setCurrentIndex(model->index(row, 1));

        Shown shown;
        const QString pdf = dir.filePath(QStringLiteral("details.pdf"));
        catchPreview(window, &shown, pdf);
        trigger(window, "reportDetailsAct");
        QVERIFY(TestSupport::allModalsAnswered());
        QCOMPARE(shown.title, QStringLiteral("Property Details Report"));
        QVERIFY(shown.text.contains(item));
        QVERIFY(shown.text.contains(QLatin1String("Details Property Report")));
        // The picture, under its resource name, is on the printed page.
        const QImage held = MainWindowTestAccess::document(window)
                                ->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("mydata://detailsImage.png")))
                                .value<QImage>();
        // A missing resource gives a null QImage, whose size is 0 x 0.
        QCOMPARE(held.size(), picture ? QSize(64, 32) : QSize(0, 0));
        QCOMPARE(TestSupport::pdfImageSizes(pdf), picture ? QList<QSize>{QSize(64, 32)} : QList<QSize>());
    }

    // A picture that cannot be read (another program holds the file locked)
    // does not pass for an item without one: the page is shown with the
    // fields, and a warning says the picture is missing and why.
    void detailsSayWhyThePictureIsMissing()
    {
        MainWindow window;
        QVERIFY(open(window));
        ItemTableModel *model = MainWindowTestAccess::model(window);
        const int row = column(model, 1).indexOf(QStringLiteral("Blender"));
        QVERIFY(row >= 0);
        window.findChild<QTableView *>(QStringLiteral("tableView"))->setCurrentIndex(model->index(row, 1));

        const QString locker = QStringLiteral("locker");
        {
            // A separate named connection holds the lock, so the window's own connection is the
            // one kept out.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), locker);
            // The lock is taken on the window's working file, the file the window reads pictures
            // from.
            db.setDatabaseName(MainWindowTestAccess::workFileName(window));
            // No busy wait on this connection, so taking the lock fails at once instead of
            // stalling if the file is busy.
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
            // The block ends before removeDatabase runs, so no QSqlDatabase copy is still alive
            // when the connection is removed.
            QVERIFY2(db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE")), "cannot lock the file");
        }
        // Rolls back, closes and removes the locking connection however the test ends, including
        // after a failed check.
        const auto unlock = qScopeGuard([&] {
            {
                QSqlDatabase db = QSqlDatabase::database(locker);
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                db.close();
            }
            QSqlDatabase::removeDatabase(locker);
        });
        // SQLite waits out its busy time before the read fails: the preview
        // comes that much later.
        QString title;
        // The first modal expected is the preview, so that it can be shown.
        TestSupport::answerNextModal([&title](QWidget *modal) {
            title = modal->windowTitle();
            TestSupport::rejectDialog(modal);
        }, 30000);
        QString warning;
        // The second modal expected is the warning about the picture.
        TestSupport::answerNextModal([&warning](QWidget *modal) {
            warning = TestSupport::messageText(modal);
            TestSupport::clickButton(modal, QMessageBox::Ok);
        }, 30000);
        trigger(window, "reportDetailsAct");
        QVERIFY(TestSupport::allModalsAnswered());
        QCOMPARE(title, QStringLiteral("Property Details Report"));
        // The fields are still on the page even though the picture is missing.
        QVERIFY(MainWindowTestAccess::document(window)->toPlainText().contains(QLatin1String("Blender")));
        QVERIFY2(warning.contains(QLatin1String("picture could not be read")), qPrintable(warning));
        QVERIFY2(warning.contains(QLatin1String("locked")), qPrintable(warning));
    }

    // The details page of an item whose picture is a phone's photo is made
    // without stopping the window, and its print holds the picture at the
    // print quality of its 300-pixel box (3.125 inches: 938 pixels at
    // 300 dpi), not at the photo's 12 megapixels.
    void detailsOfAPhonePhoto()
    {
        MainWindow window;
        QVERIFY(open(window, photoPath, 1));
        ItemTableModel *model = MainWindowTestAccess::model(window);
        auto *table = window.findChild<QTableView *>(QStringLiteral("tableView"));
        table->setCurrentIndex(model->index(0, 1));

        Shown shown;
        const QString pdf = dir.filePath(QStringLiteral("camera.pdf"));
        // longestGap is read when the preview appears, so it counts only the stalls of the
        // window's event loop while the page was made, not the later printing.
        TestSupport::Heartbeat heartbeat;
        qint64 untilShown = -1;
        catchPreview(window, &shown, pdf, [&] { untilShown = heartbeat.longestGap(); });
        trigger(window, "reportDetailsAct");
        QVERIFY(TestSupport::allModalsAnswered());
        QCOMPARE(shown.title, QStringLiteral("Property Details Report"));
        // A stall of 250 ms or more fails.
        QVERIFY2(untilShown < 250, qPrintable(QStringLiteral("the window did not answer for %1 ms").arg(untilShown)));

        // 3.125 in at 300 dpi is 937.5 pixels, printed as 938 wide; the photo's 4:3 shape makes it
        // 703 high.
        const QSize printed(938, 703);
        const QImage held = MainWindowTestAccess::document(window)
                                ->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("mydata://detailsImage.png")))
                                .value<QImage>();
        QCOMPARE(held.size(), printed);
        QCOMPARE(TestSupport::pdfImageSizes(pdf), QList<QSize>{printed});
        // The printed picture is the photo, scaled: the photo's gradients
        // stand where they stood.
        QString why;
        const QList<QImage> images = TestSupport::pdfImages(pdf, &why);
        QVERIFY2(images.size() == 1, qPrintable(why));
        // The expected picture comes from the same generator, scaled with the same smooth filter.
        const QImage expected = TestSupport::photo(phoneSize).scaled(printed, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const double off = TestSupport::meanDifference(expected, images.first());
        // The mean per-channel difference must stay under 8, which leaves room for resampling and
        // PDF encoding.
        QVERIFY2(off < 8, qPrintable(QStringLiteral("the printed picture is off by %1 a channel on average").arg(off)));
    }
};

// QTEST_MAIN creates the application and runs the private slots in order. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestMainWindowReports)
#include "test_mainwindowreports.moc"
