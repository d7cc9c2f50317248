#include "inventory/itemmodel.h"
#include "common/constants.h"
#include "common/itemfields.h"
#include "reports/listreport.h"
#include "reports/listtablepainter.h"
#include "reports/reporthtml.h"
#include "gui/reports/reportpreviewdialog.h"
#include "gui/reports/textprinter.h"
#include "support/heartbeat.h"
#include "support/inventory.h"
#include "support/isolation.h"
#include "support/modal.h"
#include "support/pdftext.h"
#include "support/reportprinter.h"
#include "support/result.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTextDocument>
#include <QtTest>

namespace {

// `count` items made with one statement in one transaction. Names run
// against the ids (the report's order is not the insertion order) and are
// unique: 7919 is prime, so i * 7919 mod count visits every number once.
// Every fifth description is long enough to wrap, so rows differ in height,
// unless `wrapping` is false.
void makeItems(int count, bool wrapping = true)
{
    TestSupport::insertLocation(2, QStringLiteral("Attic"));
    TestSupport::insertLocation(3, QStringLiteral("Garage"));
    QVERIFY(QSqlDatabase::database().transaction());
    const QString longDescription = QStringLiteral(
        " CASE i %% %1 WHEN 0 THEN 'a description long enough to wrap over several lines of its narrow column'"
        " ELSE 'short' END,").arg(wrapping ? 5 : count + 1).replace(QLatin1String("%%"), QLatin1String("%"));
    TestSupport::exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO items (id, itemName, locationId, description, manufacturer, modelName, serialNumber,"
        " purchaseDate, totalPrice) "
        "SELECT i, printf('Item %06d', (i * 7919) % %1), 1 + i % 3,")
                             .arg(count)
                      + longDescription
                      + QStringLiteral(" 'Acme', printf('M-%d', i % 97), printf('S%08d', i),"
                                       " printf('2020-%02d-%02d', 1 + i % 12, 1 + i % 28),"
                                       " printf('%d', i % 1000) FROM n"));
    QVERIFY(QSqlDatabase::database().commit());
}

// A long list read from a slow source: some slices take a while to come, as
// from a busy disk or a network folder.
class SlowList : public Reports::SlicedReport
{
public:
    static constexpr int rows = 2400;
    Result begin() override
    {
        m_next = 0;
        m_reads = 0;
        return Result::success();
    }
    qint64 rowCount() const override { return rows; }
    Result readRows(int max, QList<QStringList> *out) override
    {
        // The slowness itself, not a wait for anything: every third slice
        // takes longer than the window may ever be kept from its events.
        if (m_reads++ % 3 == 0)
            QThread::msleep(150);
        for (int i = 0; i < max && m_next < rows; ++i, ++m_next)
            out->append({QStringLiteral("Item %1").arg(m_next, 6, 10, QLatin1Char('0')), QStringLiteral("Attic")});
        return Result::success();
    }
    QString heading() const override { return Reports::listReportHeading(QStringLiteral("Item")); }
    QStringList columnTitles() const override { return {QStringLiteral("Item Name"), QStringLiteral("Location")}; }

private:
    int m_next = 0;
    int m_reads = 0;
};

// An empty file: the export writes over an existing name without asking.
QString placeholder(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    return path;
}

QStringList numbers(int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << QString::number(i);
    return list;
}

// The item names in the order they stand in the text.
QStringList namesIn(const QString &text)
{
    static const QRegularExpression name(QStringLiteral("Item \\d{6}"));
    QStringList names;
    for (auto it = name.globalMatch(text); it.hasNext();)
        names << it.next().captured();
    return names;
}

} // namespace

class TestLongReport : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    int files = 0;

    void openInventory() { TestSupport::openNewInventory(dir.filePath(QStringLiteral("%1.hwd").arg(++files))); }

    // A new inventory of `items` items and the built-in list report `kind`
    // over an item model with `filter`; none when the model cannot read it.
    std::unique_ptr<Reports::ListReport> builtInReport(int items, int kind, const QString &filter = QString(),
                                                       bool wrapping = true)
    {
        openInventory();
        makeItems(items, wrapping);
        ItemTableModel model(nullptr, QSqlDatabase::database());
        if (!ItemModel::configure(&model))
            return nullptr;
        model.setFilter(filter);
        if (!model.select())
            return nullptr;
        return Reports::builtInList(&model, kind);
    }

private slots:
    void initTestCase() { TestSupport::isolateSettings(dir.path()); }
    void cleanup()
    {
        TestSupport::resetModals();
        TestSupport::closeInventory();
    }

    // Past about 72,000 rows one document laid out at printer resolution
    // printed a single empty page.
    void hundredThousandItemsPrintEveryRowOnceInOrder()
    {
        const int count = 100000;
        openInventory();
        makeItems(count);
        // Two columns keep the test quick; the built-in reports' eight go
        // through the same builder and printer below and in the slice test.
        Reports::ListReport report(QStringLiteral("Item"),
                                   {{ItemFields::ItemName, QStringLiteral("Item Name")},
                                    {ItemFields::LocationId, QStringLiteral("Location")}},
                                   QSqlDatabase::database(), QString(), ItemFields::ItemName);

        TextPrinter printer;
        TestSupport::configureAsTheMainWindow(printer);
        const QString pdf = placeholder(dir, QStringLiteral("all.pdf"));
        const Result made = printer.exportReportPdf(&report, QString(), pdf);
        QVERIFY2(made.ok(), qPrintable(made.error()));

        QString error;
        const QStringList pages = TestSupport::pdfPages(pdf, &error);
        QVERIFY2(pages.size() > 1000, qPrintable(QStringLiteral("%1 pages; %2").arg(pages.size()).arg(error)));
        // Every page has its header date and its number in the footer, in turn.
        QCOMPARE(TestSupport::lastLines(pages), numbers(1, pages.size()));
        const QString today = QDate::currentDate().toString(QStringLiteral("MMMM dd yyyy"));
        for (int p = 0; p < pages.size(); ++p) {
            const QString first = pages.at(p).trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
            QVERIFY2(first == today, qPrintable(QStringLiteral("page %1 begins with: %2").arg(p + 1).arg(first)));
        }
        const QString all = pages.join(QLatin1Char('\n'));
        QCOMPARE(all.count(QLatin1String("Property Report - Sorted by Item")), 1);
        QCOMPARE(all.count(QLatin1String("Item Name")), 1); // the table header once, at the top

        QStringList expected;
        for (int i = 0; i < count; ++i)
            expected << QStringLiteral("Item %1").arg(i, 6, 10, QLatin1Char('0'));
        const QStringList printed = namesIn(all);
        QCOMPARE(printed.size(), count);
        for (int i = 0; i < count; ++i)
            QVERIFY2(printed.at(i) == expected.at(i),
                     qPrintable(QStringLiteral("row %1 is %2, not %3").arg(i + 1).arg(printed.at(i), expected.at(i))));
        // Each page is filled: rows run on from page to page with no half-empty page between.
        for (int p = 1; p + 1 < pages.size(); ++p)
            QVERIFY2(namesIn(pages.at(p)).size() > 10, qPrintable(pages.at(p)));
    }

    void slicesPrintWhatOneDocumentPrints_data()
    {
        QTest::addColumn<bool>("wrapping");
        QTest::newRow("rows of one line") << false;
        QTest::newRow("rows of several lines") << true;
    }

    // A report short enough for one document prints as that document: with
    // rows of one line page for page the same text at the same places; with
    // taller rows, which the document cuts at a page break and the report
    // moves whole to the next page, the same first page up to that row, the
    // same rows in the same order, and nearly the same number of pages.
    void slicesPrintWhatOneDocumentPrints()
    {
        QFETCH(bool, wrapping);
        const std::unique_ptr<Reports::ListReport> report = builtInReport(1500, 3, QString(), wrapping);
        QVERIFY(report);

        TextPrinter printer;
        TestSupport::configureAsTheMainWindow(printer);
        const QString sliced = placeholder(dir, QStringLiteral("sliced.pdf"));
        const Result made = printer.exportReportPdf(report.get(), QString(), sliced);
        QVERIFY2(made.ok(), qPrintable(made.error()));

        QTextDocument whole;
        whole.setHtml(Reports::wholeHtml(*report));
        // The rows keep their header's words whole; so does the document.
        QPrinter device(QPrinter::HighResolution);
        device.setFullPage(true);
        device.setPageSize(printer.pageSize());
        Reports::keepHeaderWordsWhole(&whole, &device, printer.contentRect(&device).width());
        const QString single = placeholder(dir, QStringLiteral("single.pdf"));
        printer.exportPdf(&whole, QString(), single);

        const QStringList slicedPages = TestSupport::pdfPages(sliced);
        const QStringList singlePages = TestSupport::pdfPages(single);
        QVERIFY(singlePages.size() > 20);
        QCOMPARE(namesIn(slicedPages.join(QLatin1Char('\n'))), namesIn(singlePages.join(QLatin1Char('\n'))));
        if (!wrapping) {
            QCOMPARE(slicedPages.size(), singlePages.size());
            for (int p = 0; p < singlePages.size(); ++p)
                QVERIFY2(slicedPages.at(p) == singlePages.at(p),
                         qPrintable(QStringLiteral("page %1 differs:\n%2\n--- one document:\n%3")
                                        .arg(p + 1)
                                        .arg(slicedPages.at(p), singlePages.at(p))));
            return;
        }
        const int extra = slicedPages.size() - singlePages.size();
        QVERIFY2(extra >= 0 && extra <= singlePages.size() / 20,
                 qPrintable(QStringLiteral("%1 pages, one document %2").arg(slicedPages.size()).arg(singlePages.size())));
        // The first page holds the same lines up to the footer, less the row the document cut.
        QStringList first = slicedPages.first().split(QLatin1Char('\n'));
        QStringList document = singlePages.first().split(QLatin1Char('\n'));
        const QString footer = TestSupport::lastLines(slicedPages).first();
        while (!first.isEmpty() && (first.last().trimmed().isEmpty() || first.last().trimmed() == footer))
            first.removeLast();
        QVERIFY(first.size() > 20);
        QCOMPARE(document.mid(0, first.size()), first);
    }

    void reportFollowsTheFilter()
    {
        const std::unique_ptr<Reports::ListReport> report = builtInReport(3000, 1, QStringLiteral("location = 'Garage'"));
        QVERIFY(report);
        // The picture is no part of a list: its bytes are never read for one.
        static const QRegularExpression picture(QStringLiteral("\\bpicture\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
        QVERIFY2(!report->selectStatement().contains(picture),
                 qPrintable(report->selectStatement()));

        TextPrinter printer;
        TestSupport::configureAsTheMainWindow(printer);
        const QString pdf = placeholder(dir, QStringLiteral("garage.pdf"));
        const Result made = printer.exportReportPdf(report.get(), QString(), pdf);
        QVERIFY2(made.ok(), qPrintable(made.error()));
        const QString all = TestSupport::pdfPages(pdf).join(QLatin1Char('\n'));
        QCOMPARE(namesIn(all).size(), 1000);
        QCOMPARE(all.count(QLatin1String("Garage")), 1000);
        QVERIFY(!all.contains(QLatin1String("Attic")));
    }

    void unreadableRowsAreReported()
    {
        openInventory();
        makeItems(10);
        Reports::ListReport report(QStringLiteral("Item"), Reports::builtInListColumns(), QSqlDatabase::database(),
                                   QStringLiteral("noSuchColumn = 1"), 1);
        TextPrinter printer;
        const QString pdf = placeholder(dir, QStringLiteral("failed.pdf"));
        const Result made = printer.exportReportPdf(&report, QString(), pdf);
        QVERIFY_FAILURE(made);
        QVERIFY2(made.error().contains(QLatin1String("noSuchColumn")), qPrintable(made.error()));
        QCOMPARE(QFileInfo(pdf).size(), 0); // the file that was there stays as it was
    }

    // While a long report is made the window keeps answering, its progress
    // shown, however slowly the rows come: they are read and the pages
    // painted off the window's thread.
    void windowAnswersWhileAReportIsMade()
    {
        SlowList report;
        TextPrinter printer;
        TestSupport::configureAsTheMainWindow(printer);
        const QString pdf = placeholder(dir, QStringLiteral("slow.pdf"));
        bool progressShown = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&progressShown] {
            progressShown = progressShown || qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        });
        look.start(10);
        const TestSupport::Heartbeat heartbeat;
        const Result made = printer.exportReportPdf(&report, QString(), pdf);
        const qint64 longest = heartbeat.longestGap();
        QVERIFY2(made.ok(), qPrintable(made.error()));
        QVERIFY2(progressShown, "no progress was shown");
        QVERIFY2(longest < 100, qPrintable(QStringLiteral("the window was held up for %1 ms").arg(longest)));
        QVERIFY2(heartbeat.ticks() > 20, qPrintable(QStringLiteral("%1 ticks").arg(heartbeat.ticks())));
        const QStringList pages = TestSupport::pdfPages(pdf);
        QVERIFY(pages.size() > 10);
        QVERIFY(pages.last().contains(QStringLiteral("Item %1").arg(SlowList::rows - 1, 6, 10, QLatin1Char('0'))));
    }

    void cancelledExportWritesNothing()
    {
        const std::unique_ptr<Reports::ListReport> report = builtInReport(20000, 1);
        QVERIFY(report);

        QString label;
        TestSupport::answerNextModal([&label](QWidget *modal) {
            auto *progress = qobject_cast<QProgressDialog *>(modal);
            QVERIFY2(progress, qPrintable(modal->metaObject()->className()));
            label = progress->labelText();
            QPushButton *cancel = progress->findChild<QPushButton *>();
            QVERIFY(cancel);
            QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
            cancel->click();
        });
        TextPrinter printer;
        TestSupport::configureAsTheMainWindow(printer);
        const QString pdf = placeholder(dir, QStringLiteral("cancelled.pdf"));
        const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        const Result made = printer.exportReportPdf(report.get(), QString(), pdf);
        QVERIFY2(TestSupport::allModalsAnswered(), "no progress dialog was shown");
        QCOMPARE(label, QStringLiteral("Making the report..."));
        QVERIFY2(made.ok(), qPrintable(made.error())); // cancelling is no failure
        QCOMPARE(QFileInfo(pdf).size(), 0);
        // No partial file is left beside it either.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), before);
    }

    // The pages are written for the preview before it opens, into the
    // temporary folder: Cancel shows no preview and leaves no file there.
    void cancelledPreviewClosesWithoutShowing()
    {
        const std::unique_ptr<Reports::ListReport> report = builtInReport(20000, 2);
        QVERIFY(report);
        const QString temporary = dir.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temporary));
        const TestSupport::TemporaryFolder folder(temporary);
        const auto previewFiles = [&temporary] {
            return QDir(temporary).entryList({QStringLiteral("hoardwell-preview-*")}, QDir::Files | QDir::Hidden);
        };

        QStringList whileWriting;
        TestSupport::answerNextModal([&](QWidget *modal) {
            QVERIFY2(qobject_cast<QProgressDialog *>(modal), qPrintable(modal->metaObject()->className()));
            whileWriting = previewFiles();
            modal->findChild<QPushButton *>()->click();
        });
        // Only reached when the preview stayed open after the cancel.
        bool previewStayed = false;
        TestSupport::answerNextModal([&previewStayed](QWidget *modal) {
            previewStayed = qobject_cast<ReportPreviewDialog *>(modal) != nullptr;
            TestSupport::rejectDialog(modal);
        }, 3000);
        TextPrinter printer;
        TestSupport::configureAsTheMainWindow(printer);
        const Result made = printer.previewReport(report.get(), QStringLiteral("Property Report"));
        QVERIFY2(made.ok(), qPrintable(made.error()));
        QVERIFY2(!previewStayed, "the preview stayed open after its report was cancelled");
        QVERIFY2(whileWriting.size() == 1, qPrintable(QStringLiteral("while writing: ") + whileWriting.join(' ')));
        QCOMPARE(previewFiles(), QStringList());
    }
};

QTEST_MAIN(TestLongReport)
#include "test_longreport.moc"
