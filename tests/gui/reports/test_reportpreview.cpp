// The print preview: its pages come from a PDF file written once into the
// temporary folder, read back here with pdftotext and Qt PDF.

#include "gui/mainwindow/mainwindow.h"
#include "common/itemfields.h"
#include "reports/listreport.h"
#include "gui/reports/reportpreviewdialog.h"
#include "gui/reports/textprinter.h"
#include "support/inventory.h"
#include "support/inventoryfiles.h"
#include "support/isolation.h"
#include "support/mainwindowaccess.h"
#include "support/modal.h"
#include "support/pdftext.h"
#include "support/reportprinter.h"
#include "support/result.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPdfDocument>
#include <QPdfView>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QScopeGuard>
#include <QtTest>

#include <functional>

namespace {

// The pages are written before the preview opens: five hundred of them take
// seconds on a busy machine.
constexpr int previewTimeoutMs = 60000;

// What a preview showed, caught while it was open.
struct Shown {
    // Set by record, so a test can tell the preview answer ran at all.
    bool seen = false;
    QString title;
    // Where the preview's PDF lies while the dialog is open.
    QString file;
    // Checked while the preview is open, because the file goes when the preview closes.
    bool fileExisted = false;
    int pages = 0;
    QSizeF firstPageSize; // in points
    QStringList texts;    // the preview file's pages, as pdftotext reads them
    // Filled by pdfPages when the file cannot be read back.
    QString error;
};

// Takes a snapshot of an open preview. It must run before the dialog closes, because the file it
// reads is removed with the dialog.
void record(ReportPreviewDialog *preview, Shown *shown)
{
    shown->seen = true;
    shown->title = preview->windowTitle();
    shown->file = preview->pdfFileName();
    shown->fileExisted = QFile::exists(shown->file);
    shown->pages = preview->pageCount();
    // With no document loaded, firstPageSize stays an empty size.
    if (QPdfDocument *document = preview->view()->document())
        shown->firstPageSize = document->pagePointSize(0);
    shown->texts = TestSupport::pdfPages(shown->file, &shown->error);
}

QString numberedLines(int paragraphs)
{
    QString html;
    for (int i = 1; i <= paragraphs; ++i)
        html += QStringLiteral("<p>Line %1</p>").arg(i, 3, 10, QLatin1Char('0'));
    return html;
}

QString describe(const QStringList &pages)
{
    // Only the first 600 characters of the first page, enough to spot a difference in a failure
    // message; the page is empty when there are no pages.
    return QStringLiteral("%1 pages, the first:\n%2").arg(pages.size()).arg(pages.value(0).left(600));
}

// The preview files in `folder`.
QStringList previewFiles(const QString &folder)
{
    // Hidden files are listed too, so a partial preview file left behind is caught.
    return QDir(folder).entryList({QStringLiteral("hoardwell-preview-*")}, QDir::Files | QDir::Hidden);
}

QAction *action(QWidget *dialog, const char *name)
{
    // Returns null when the dialog has no action of that name.
    return dialog->findChild<QAction *>(QLatin1String(name));
}

// Closes a dialog when an answer ends, also when a check in it failed: the
// test goes on instead of waiting for it.
auto closing(QWidget *modal)
{
    // Rejects only a dialog that is still visible, so a dialog the answer already closed is not
    // rejected again.
    return qScopeGuard([modal] {
        if (modal->isVisible())
            TestSupport::rejectDialog(modal);
    });
}

// Triggers the action once the answer that found the preview has returned:
// the action may open a modal dialog of its own.
void triggerLater(QWidget *dialog, const char *name)
{
    QAction *act = action(dialog, name);
    // The preview is closed before the check fails, so the preview call returns and the test does
    // not hang.
    if (!act || !act->isEnabled())
        TestSupport::rejectDialog(dialog);
    QVERIFY2(act && act->isEnabled(), name);
    // A zero timer fires after this answer returns, inside the preview's own event loop. Passing
    // the action as context drops the call if the action is destroyed first.
    QTimer::singleShot(0, act, &QAction::trigger);
}

} // namespace

class TestReportPreview : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Counts init calls, so each test gets its own tmpN folder and houseN inventory.
    int runs = 0;
    // The tests expect the preview's file to lie here while the preview is open.
    QString temporary; // this test's temporary folder
    // Created last in init and released in cleanup, so it spans exactly one test.
    std::unique_ptr<TestSupport::TemporaryFolder> temporaryFolder;
    // Shared by all tests and filled once in initTestCase.
    QTextDocument document;
    // Rebuilt in init over the freshly written inventory.
    std::unique_ptr<Reports::ListReport> report;

    // The report of the row: a document of six pages, or a sliced list report of about as many.
    static bool sliced() { return QTest::currentDataTag() && qstrcmp(QTest::currentDataTag(), "sliced report") == 0; }

    // The kind of report comes from the data tag: only "sliced report" uses the list report, and
    // tests without data use the document.
    Result preview(TextPrinter &printer, const QString &caption = QStringLiteral("Property Report"))
    {
        if (sliced())
            return printer.previewReport(report.get(), caption);
        return printer.preview(&document, caption);
    }

    // The pages the export writes, read back; an existing file is written without a dialog.
    QStringList exported(TextPrinter &printer, const QString &name)
    {
        const QString pdf = dir.filePath(name);
        // An empty file is created first; per the comment above, an existing file is written
        // without a dialog.
        QFile(pdf).open(QIODevice::WriteOnly);
        if (sliced()) {
            const Result made = printer.exportReportPdf(report.get(), QString(), pdf);
            // A failed export is only logged; whatever the file then holds is read back and
            // compared.
            if (!made)
                qWarning() << made.error();
        } else {
            printer.exportPdf(&document, QString(), pdf);
        }
        return TestSupport::pdfPages(pdf);
    }

    // Previews `shown` on the main window's printer and runs `work` in the
    // preview, which is then closed; false, and why, when no preview came.
    static bool inPreview(const QTextDocument &shown, const std::function<void(ReportPreviewDialog *)> &work,
                          QString *why)
    {
        // A printer of its own, set up like the main window's.
        TextPrinter printer;
        TestSupport::configureAsTheMainWindow(printer);
        bool seen = false;
        TestSupport::answerNextModal([&](QWidget *modal) {
            // The guard closes the preview even when a check below returns from the answer early.
            const auto close = closing(modal);
            auto *preview = qobject_cast<ReportPreviewDialog *>(modal);
            // A failed check here returns from the lambda only; `seen` then stays false, so
            // inPreview returns false.
            QVERIFY2(preview, qPrintable(modal->metaObject()->className()));
            seen = true;
            work(preview);
        }, previewTimeoutMs);
        // Blocks until the answer has closed the preview.
        const Result made = printer.preview(&shown);
        *why = made.ok() ? QStringLiteral("no preview appeared") : made.error();
        // False either when the preview call failed or when no modal reached the answer.
        return made.ok() && seen;
    }

    static void addKinds()
    {
        // The column is never fetched; sliced() reads the row tag, so the tags must stay as
        // written.
        QTest::addColumn<bool>("sliced");
        QTest::newRow("document") << false;
        QTest::newRow("sliced report") << true;
    }

    // The PDF files in the test's folder, partial ones too (hidden).
    QStringList pdfFiles() const
    {
        // "*.pdf" finds the reports and ".*" finds hidden files, where partial files may lie.
        return QDir(dir.path()).entryList({QStringLiteral("*.pdf"), QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    }

private slots:
    void initTestCase()
    {
        TestSupport::isolateSettings(dir.path());
        // The preview turns to PDF only where no printer is installed: keep
        // this machine's print server out of the test.
        qputenv("CUPS_SERVER", dir.filePath(QStringLiteral("no-server.sock")).toLocal8Bit());
        document.setHtml(numberedLines(180));
    }

    void init()
    {
        ++runs;
        // A new folder for each test, so files left by one test cannot pass for another's.
        temporary = dir.filePath(QStringLiteral("tmp%1").arg(runs));
        QVERIFY(QDir().mkpath(temporary));
        TestSupport::openNewInventory(dir.filePath(QStringLiteral("house%1.hwd").arg(runs)));
        // All 150 rows go in one transaction and are committed at once.
        QVERIFY(QSqlDatabase::database().transaction());
        QSqlQuery insert;
        QVERIFY(insert.prepare(QStringLiteral("INSERT INTO items (id, itemName, locationId, description) VALUES (?, ?, 1, ?)")));
        for (int i = 1; i <= 150; ++i) {
            insert.addBindValue(i);
            // Zero-padded to four digits ("Item 0001"), so sorting by name keeps the numeric
            // order.
            insert.addBindValue(QStringLiteral("Item %1").arg(i, 4, 10, QLatin1Char('0')));
            // Every fourth item (4, 8, …, 148) gets a description long enough to wrap, so rows
            // differ in height across the sliced pages.
            insert.addBindValue(i % 4 ? QStringLiteral("short")
                                      : QStringLiteral("a description long enough to wrap over several lines"));
            QVERIFY(insert.exec());
        }
        QVERIFY(QSqlDatabase::database().commit());
        // Built after the commit on the default connection, so the report sees all 150 rows.
        report = std::make_unique<Reports::ListReport>(
            QStringLiteral("Item"),
            QVector<Reports::ReportColumn>{{ItemFields::ItemName, QStringLiteral("Item Name")},
                                           {ItemFields::Description, QStringLiteral("Description")}},
            QSqlDatabase::database(), QString(), ItemFields::ItemName);
        temporaryFolder = std::make_unique<TestSupport::TemporaryFolder>(temporary);
    }

    void cleanup()
    {
        TestSupport::resetModals();
        // The report is dropped before the inventory closes, because it was handed the database
        // connection.
        temporaryFolder.reset();
        report.reset();
        TestSupport::closeInventory();
    }

    void previewShowsTheExportedPages_data() { addKinds(); }
    // The preview's pages are those the PDF export writes; its file lies in
    // the temporary folder while the preview is open, and goes with it.
    void previewShowsTheExportedPages()
    {
        TextPrinter printer;
        TestSupport::configureAsTheMainWindow(printer);
        // The reference pages come from the export of the same kind of report.
        const QStringList reference = exported(printer, QStringLiteral("reference.pdf"));
        // At least three pages, so a wrong page count or a shuffled page shows.
        QVERIFY2(reference.size() >= 3, qPrintable(describe(reference)));

        Shown shown;
        TestSupport::answerNextModal([&shown](QWidget *modal) {
            const auto close = closing(modal);
            auto *preview = qobject_cast<ReportPreviewDialog *>(modal);
            QVERIFY2(preview, qPrintable(modal->metaObject()->className()));
            record(preview, &shown);
            TestSupport::rejectDialog(modal);
        });
        const Result made = preview(printer, QStringLiteral("Sequence"));
        QVERIFY2(made.ok(), qPrintable(made.error()));
        QVERIFY2(shown.seen, "no preview appeared");
        QCOMPARE(shown.title, QStringLiteral("Sequence"));
        QVERIFY2(shown.fileExisted, qPrintable(shown.file));
        // The preview's file lies directly in this test's temporary folder.
        QCOMPARE(QFileInfo(shown.file).absolutePath(), QFileInfo(temporary).absoluteFilePath());
        QCOMPARE(shown.pages, reference.size());
        // Page for page, the preview's text equals the export's.
        QVERIFY2(shown.texts == reference,
                 qPrintable(QStringLiteral("preview: %1\nexport: %2").arg(describe(shown.texts), describe(reference))));
        // Checked after the preview call returned, when the dialog is closed.
        QVERIFY2(!QFile::exists(shown.file), "the preview's file outlived the preview");
        QCOMPARE(previewFiles(temporary), QStringList());
    }

    void printWithoutPrinterWritesTheChosenFile_data() { addKinds(); }
    // No printer installed: Print asks for a file name and writes the pages
    // there, in place of an older file, then the preview closes.
    void printWithoutPrinterWritesTheChosenFile()
    {
        TextPrinter printer;
        TestSupport::configureAsTheMainWindow(printer);
        const QStringList reference = exported(printer, QStringLiteral("reference.pdf"));
        const QString chosen = dir.filePath(QStringLiteral("chosen.pdf"));
        QFile older(chosen);
        // An older file with known content, so the check can tell it was replaced.
        QVERIFY(older.open(QIODevice::WriteOnly) && older.write("older") == 5);
        older.close();
        // chosen.pdf is already in this list, so a list that is unchanged at the end means no
        // other file, partial or hidden, was left.
        const QStringList before = pdfFiles();

        QString dialogTitle;
        bool stayedOpen = false;
        // The first modal is the preview; its Print action is triggered once this answer has
        // returned.
        TestSupport::answerNextModal([](QWidget *modal) { triggerLater(modal, "printAction"); });
        // The second modal is the file dialog that Print opens.
        TestSupport::answerNextModal([&](QWidget *modal) {
            dialogTitle = modal->windowTitle();
            // No suffix: ".pdf" is added.
            TestSupport::acceptFileDialog(modal, dir.filePath(QStringLiteral("chosen")));
        });
        // If the preview is still open, it is found here within 1.5 s.
        TestSupport::answerNextModal([&stayedOpen](QWidget *modal) {
            stayedOpen = qobject_cast<ReportPreviewDialog *>(modal) != nullptr;
            TestSupport::rejectDialog(modal);
        }, 1500);
        const Result made = preview(printer);
        QVERIFY2(made.ok(), qPrintable(made.error()));
        QCOMPARE(dialogTitle, QStringLiteral("Export to PDF"));
        QVERIFY2(!stayedOpen, "the preview stayed open after printing");
        const QStringList printed = TestSupport::pdfPages(chosen);
        QVERIFY2(printed == reference,
                 qPrintable(QStringLiteral("printed: %1\nexport: %2").arg(describe(printed), describe(reference))));
        // The file name given without a suffix must not be written as it stands.
        QVERIFY2(!QFile::exists(dir.filePath(QStringLiteral("chosen"))), "the name without suffix was written");
        // Nothing but the file is left beside it.
        QCOMPARE(pdfFiles(), before);
    }

    // Cancel in the file dialog writes nothing and leaves the preview open.
    void cancelledFileDialogWritesNothing()
    {
        TextPrinter printer;
        TestSupport::configureAsTheMainWindow(printer);
        const QString chosen = dir.filePath(QStringLiteral("kept.pdf"));
        QFile older(chosen);
        QVERIFY(older.open(QIODevice::WriteOnly) && older.write("older") == 5);
        older.close();
        const QStringList before = pdfFiles();

        bool fileDialog = false;
        bool stayedOpen = false;
        // Print is triggered from the preview, as in the test above.
        TestSupport::answerNextModal([](QWidget *modal) { triggerLater(modal, "printAction"); });
        TestSupport::answerNextModal([&](QWidget *modal) {
            fileDialog = qobject_cast<QFileDialog *>(modal) != nullptr;
            auto *files = qobject_cast<QFileDialog *>(modal);
            if (files)
                files->selectFile(chosen); // chosen, then cancelled
            TestSupport::rejectDialog(modal);
        });
        // After the cancel, the preview is expected to be the next modal.
        TestSupport::answerNextModal([&stayedOpen](QWidget *modal) {
            stayedOpen = qobject_cast<ReportPreviewDialog *>(modal) != nullptr;
            TestSupport::rejectDialog(modal);
        });
        const Result made = preview(printer);
        QVERIFY2(made.ok(), qPrintable(made.error()));
        // All three answers must have run: preview, file dialog, then the preview again.
        QVERIFY2(TestSupport::allModalsAnswered(), "a dialog did not appear");
        QVERIFY2(fileDialog, "Print asked for no file name");
        QVERIFY2(stayedOpen, "the preview closed when the file dialog was cancelled");
        QFile kept(chosen);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // The older content is untouched.
        QCOMPARE(kept.readAll(), QByteArray("older"));
        QCOMPARE(pdfFiles(), before);
    }

    void landscapeWritesThePagesAgain_data() { addKinds(); }
    // Landscape lays the pages out again, into a new file: wider pages, as
    // many as the export in landscape gives, and the old file is gone.
    void landscapeWritesThePagesAgain()
    {
        TextPrinter printer;
        TestSupport::configureAsTheMainWindow(printer);
        // The export made before the preview is in portrait, the printer's starting orientation.
        const QStringList portrait = exported(printer, QStringLiteral("portrait.pdf"));

        Shown before;
        Shown after;
        // Starts true, so the check fails if the answer never reaches the line that sets it.
        bool oldFileKept = true;
        bool landscapeChecked = false;
        TestSupport::answerNextModal([&](QWidget *modal) {
            const auto close = closing(modal);
            auto *preview = qobject_cast<ReportPreviewDialog *>(modal);
            QVERIFY2(preview, qPrintable(modal->metaObject()->className()));
            record(preview, &before);
            QAction *landscape = action(modal, "landscapeAction");
            QVERIFY2(landscape, "no Landscape action");
            // Triggered directly: the pages are written again before trigger returns, so the
            // second record sees the new file.
            landscape->trigger();
            record(preview, &after);
            landscapeChecked = landscape->isChecked() && !action(modal, "portraitAction")->isChecked();
            // Checked while the preview is still open, so the file's removal is due to the
            // orientation change and not to the close.
            oldFileKept = QFile::exists(before.file);
            TestSupport::rejectDialog(modal);
        });
        const Result made = preview(printer);
        QVERIFY2(made.ok(), qPrintable(made.error()));
        QVERIFY2(after.seen, "no preview appeared");
        // The orientation stays on the printer after the preview closes.
        QCOMPARE(printer.orientation(), QPageLayout::Landscape);
        // A fresh landscape export, to compare with the preview's new pages.
        const QStringList landscape = exported(printer, QStringLiteral("landscape.pdf"));

        QVERIFY2(before.texts == portrait, qPrintable(describe(before.texts)));
        QVERIFY2(before.firstPageSize.height() > before.firstPageSize.width(), "the first pages are not portrait");
        QVERIFY2(after.firstPageSize.width() > after.firstPageSize.height(),
                 qPrintable(QStringLiteral("landscape pages of %1 x %2 points")
                                .arg(after.firstPageSize.width())
                                .arg(after.firstPageSize.height())));
        // Wider pages hold more per line, so the page count must change.
        QVERIFY2(after.pages != before.pages, qPrintable(QStringLiteral("%1 pages either way").arg(after.pages)));
        QVERIFY2(after.texts == landscape,
                 qPrintable(QStringLiteral("preview: %1\nexport: %2").arg(describe(after.texts), describe(landscape))));
        QVERIFY2(landscapeChecked, "the orientation tools do not show landscape");
        QVERIFY2(after.file != before.file && !oldFileKept, "the portrait pages' file was kept");
        // Both the portrait file and the landscape file are gone once the preview closes.
        QCOMPARE(previewFiles(temporary), QStringList());
    }

    // Page setup changes the paper, and the pages are written on it.
    void pageSetupWritesThePagesAgain()
    {
        TextPrinter printer;
        TestSupport::configureAsTheMainWindow(printer);
        Shown after;
        QString setUp;
        // The first modal is the preview; its page setup opens once this answer returns.
        TestSupport::answerNextModal([](QWidget *modal) { triggerLater(modal, "pageSetupAction"); });
        TestSupport::answerNextModal([&setUp](QWidget *modal) {
            const auto close = closing(modal);
            setUp = modal->metaObject()->className();
            // Paper sizes are found through the page setup dialog's combo box, by object name and
            // by the QPageSize stored as item data.
            auto *sizes = modal->findChild<QComboBox *>(QStringLiteral("pageSizeCombo"));
            QVERIFY2(sizes, "the page setup has no paper sizes");
            const int a5 = sizes->findData(QVariant::fromValue(QPageSize(QPageSize::A5)));
            QVERIFY2(a5 >= 0, "no A5 paper offered");
            sizes->setCurrentIndex(a5);
            static_cast<QDialog *>(modal)->accept();
        });
        // The third modal is the preview again, now with pages written on A5.
        TestSupport::answerNextModal([&after](QWidget *modal) {
            if (auto *preview = qobject_cast<ReportPreviewDialog *>(modal))
                record(preview, &after);
            TestSupport::rejectDialog(modal);
        });
        const Result made = printer.preview(&document);
        QVERIFY2(made.ok(), qPrintable(made.error()));
        QVERIFY2(TestSupport::allModalsAnswered(), qPrintable(QStringLiteral("seen: ") + setUp));
        // The chosen paper stays on the printer.
        QCOMPARE(printer.pageSize().id(), QPageSize::A5);
        // A5 is 420 x 595 points.
        QVERIFY2(qAbs(after.firstPageSize.width() - 420) < 2 && qAbs(after.firstPageSize.height() - 595) < 2,
                 qPrintable(QStringLiteral("%1 x %2").arg(after.firstPageSize.width()).arg(after.firstPageSize.height())));
        // An A5 export gives the same pages as the preview.
        const QStringList a5Pages = exported(printer, QStringLiteral("a5.pdf"));
        QVERIFY2(after.texts == a5Pages, qPrintable(describe(after.texts)));
    }

    // The tools move through the pages and show where the preview stands.
    void navigation()
    {
        QStringList seen;
        QString why;
        QVERIFY2(inPreview(document, [&seen](ReportPreviewDialog *preview) {
            auto *edit = preview->findChild<QLineEdit *>(QStringLiteral("pageEdit"));
            auto *count = preview->findChild<QLabel *>(QStringLiteral("pageCountLabel"));
            QVERIFY(edit && count);
            // Records the page box, the count label, the current page, and "+" when Next is
            // enabled. On page 1 of 6 this reads "1/ 6 1+".
            auto where = [&] {
                seen << QStringLiteral("%1%2 %3%4").arg(edit->text(), count->text().trimmed())
                                                   .arg(preview->currentPage())
                                                   .arg(action(preview, "nextPageAction")->isEnabled() ? "+" : "");
            };
            where();
            // Next, Last, Previous, First: pages 2, 6, 5 and 1.
            for (const char *step : {"nextPageAction", "lastPageAction", "prevPageAction", "firstPageAction"}) {
                action(preview, step)->trigger();
                where();
            }
            edit->setText(QStringLiteral("4"));
            // setText does not emit editingFinished, so the signal is invoked by hand to go to
            // page 4.
            QMetaObject::invokeMethod(edit, "editingFinished");
            where();
            // Single-page mode keeps the preview on page 4.
            action(preview, "singlePageAction")->trigger();
            where();
        }, &why), qPrintable(why));
        // Only on the last page is Next disabled, so that entry has no "+".
        QCOMPARE(seen, (QStringList{"1/ 6 1+", "2/ 6 2+", "6/ 6 6", "5/ 6 5+", "1/ 6 1+", "4/ 6 4+", "4/ 6 4+"}));
    }

    // Zoom in and out leave the fit modes and show the zoom; the fit modes come back.
    void zoomTools()
    {
        QStringList seen;
        QString why;
        QVERIFY2(inPreview(document, [&seen](ReportPreviewDialog *preview) {
            QWidget *modal = preview;
            QPdfView *view = preview->view();
            auto *zoom = modal->findChild<QComboBox *>(QStringLiteral("zoomCombo"));
            QVERIFY(zoom);
            auto where = [&] {
                const char *mode = view->zoomMode() == QPdfView::ZoomMode::Custom      ? "custom"
                                   : view->zoomMode() == QPdfView::ZoomMode::FitToWidth ? "width"
                                                                                         : "page";
                // The view's zoom mode, then W and P for the checked fit actions. A custom zoom
                // checks neither, which gives "custom ".
                seen << QStringLiteral("%1 %2%3").arg(QLatin1String(mode), action(modal, "fitWidthAction")->isChecked() ? "W" : "",
                                                     action(modal, "fitPageAction")->isChecked() ? "P" : "");
            };
            where();
            // The box shows a percentage such as "85.3%"; dropping the "%" gives the number.
            const double fitted = zoom->currentText().chopped(1).toDouble();
            action(modal, "zoomInAction")->trigger();
            where();
            const double zoomedIn = zoom->currentText().chopped(1).toDouble();
            // One zoom-in step multiplies the zoom by 1.1; up to 0.2 percentage points of rounding
            // are allowed.
            QVERIFY2(qAbs(zoomedIn - fitted * 1.1) < 0.2,
                     qPrintable(QStringLiteral("%1 after %2").arg(zoom->currentText()).arg(fitted)));
            // The box shows the zoom to a tenth of a per cent.
            QVERIFY2(qAbs(view->zoomFactor() * 100 - zoomedIn) <= 0.05,
                     qPrintable(QStringLiteral("%1 shown for %2").arg(zoom->currentText()).arg(view->zoomFactor())));
            action(modal, "zoomOutAction")->trigger();
            action(modal, "zoomOutAction")->trigger();
            // Two zoom-out steps end below the zoomed-in factor.
            QVERIFY2(view->zoomFactor() < zoomedIn / 100, "Zoom out did not zoom out");
            zoom->setEditText(QStringLiteral("200%"));
            // Typing 200% and pressing Return sets the factor to exactly 2.0.
            QMetaObject::invokeMethod(zoom->lineEdit(), "returnPressed");
            QCOMPARE(view->zoomFactor(), 2.0);
            action(modal, "fitPageAction")->trigger();
            where();
            action(modal, "fitWidthAction")->trigger();
            where();
        }, &why), qPrintable(why));
        // Zooming in leaves the fit modes; Fit page and then Fit width each check only their own
        // action.
        QCOMPARE(seen, (QStringList{"width W", "custom ", "page P", "width W"}));
    }

    void longReportIsShownAPageAtATime_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("continuous");
        QTest::newRow("500 pages") << 500 << true;
        QTest::newRow("501 pages") << 501 << false;
    }
    // All pages in one column would measure every page at once; a report
    // longer than five hundred pages is shown a page at a time.
    void longReportIsShownAPageAtATime()
    {
        QFETCH(int, pages);
        QFETCH(bool, continuous);
        QString html;
        // Every paragraph but the last forces a page break, so the document has exactly `pages`
        // pages.
        for (int page = 1; page < pages; ++page)
            html += QStringLiteral("<p style=\"page-break-after: always\">Page %1</p>").arg(page);
        html += QStringLiteral("<p>Page %1</p>").arg(pages);
        QTextDocument longDocument;
        longDocument.setHtml(html);
        int shownPages = 0;
        bool allPagesOffered = false;
        bool allPagesChecked = false;
        // Starts at MultiPage, so the single-page row fails if the answer never runs.
        QPdfView::PageMode mode = QPdfView::PageMode::MultiPage;
        QString why;
        QVERIFY2(inPreview(longDocument, [&](ReportPreviewDialog *preview) {
            shownPages = preview->pageCount();
            allPagesOffered = action(preview, "allPagesAction")->isEnabled();
            allPagesChecked = action(preview, "allPagesAction")->isChecked();
            mode = preview->view()->pageMode();
        }, &why), qPrintable(why));
        QCOMPARE(shownPages, pages);
        // The all-pages view is offered and checked only at 500 pages or fewer.
        QCOMPARE(allPagesOffered, continuous);
        QCOMPARE(allPagesChecked, continuous);
        QCOMPARE(mode, continuous ? QPdfView::PageMode::MultiPage : QPdfView::PageMode::SinglePage);
    }

    void unwritableTemporaryFolder_data()
    {
        QTest::addColumn<QString>("size"); // of a small file system, or none for a plain file
        QTest::addColumn<bool>("readOnly");
        // With no size, a plain file takes the temporary folder's name, so no folder can be made
        // there.
        QTest::newRow("a file, not a folder") << QString() << false;
        // A 1 MiB file system mounted and then made read-only.
        QTest::newRow("read-only") << QStringLiteral("1m") << true;
        // A 16 KiB file system, too small for the preview.
        QTest::newRow("full") << QStringLiteral("16k") << false;
    }
    // A preview that cannot be written is a message from the window, and no
    // preview; no file is left.
    void unwritableTemporaryFolder()
    {
        QFETCH(QString, size);
        QFETCH(bool, readOnly);
        // Releases the inventory opened by init, so the window can open the same file.
        report.reset();
        TestSupport::closeInventory();
        const QString inventory = dir.filePath(QStringLiteral("house%1.hwd").arg(runs));
        MainWindow window;
        // The file dialog of File > Open is answered with that inventory.
        TestSupport::answerNextModal([&inventory](QWidget *modal) { TestSupport::acceptFileDialog(modal, inventory); });
        TestSupport::trigger(window, "openFileAct");
        QVERIFY(TestSupport::allModalsAnswered());
        HW_WAIT_FOR_SEARCH(MainWindowTestAccess::model(window));

        // Only now: the open file's working copy lies in the temporary folder too.
        const QString place = dir.filePath(QStringLiteral("place%1").arg(runs));
        std::unique_ptr<TestSupport::SmallFileSystem> disk;
        if (size.isEmpty()) {
            QFile file(place);
            // The QFile closes at the end of this block, leaving an empty file at `place`.
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            if (!TestSupport::isRoot())
                QSKIP("mounting a small file system needs root");
            QVERIFY(QDir().mkpath(place));
            disk = std::make_unique<TestSupport::SmallFileSystem>(place, size);
            QVERIFY2(disk->error().isEmpty(), qPrintable(disk->error()));
            if (readOnly) {
                const QString why = disk->makeReadOnly();
                QVERIFY2(why.isEmpty(), qPrintable(why));
            }
        }
        // Set only after the window opened its file, as the comment above says.
        const TestSupport::TemporaryFolder folder(place);

        QString message;
        bool previewShown = false;
        TestSupport::answerNextModal([&message](QWidget *modal) {
            // The message text and the dialog's class name are kept together, so a failure shows
            // which kind of dialog appeared.
            message = TestSupport::messageText(modal) + QLatin1Char(' ') + modal->metaObject()->className();
            if (qobject_cast<QMessageBox *>(modal))
                TestSupport::clickButton(modal, QMessageBox::Ok);
            else
                TestSupport::rejectDialog(modal);
        });
        // Any preview that appears within 1.5 s is caught and closed.
        TestSupport::answerNextModal([&previewShown](QWidget *modal) {
            previewShown = qobject_cast<ReportPreviewDialog *>(modal) != nullptr;
            TestSupport::rejectDialog(modal);
        }, 1500);
        TestSupport::trigger(window, "reportItemAct");
        QVERIFY2(message.startsWith(QLatin1String("Property Report|The report could not be made: ")), qPrintable(message));
        // The message names the folder in the platform's native form.
        QVERIFY2(message.contains(QDir::toNativeSeparators(place)), qPrintable(message));
        QVERIFY2(!previewShown, "a preview appeared");
        // A mounted file system must be left empty; in the plain-file case there is no folder to
        // list.
        if (disk)
            QCOMPARE(QDir(place).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // The printer says nothing when the disk fills; the export reads its
    // file back, and a report cut short is a failure that leaves no file.
    void exportToAFullDiskFails()
    {
        if (!TestSupport::isRoot())
            QSKIP("mounting a small file system needs root");
        TextPrinter printer;
        TestSupport::configureAsTheMainWindow(printer);
        const QString whole = dir.filePath(QStringLiteral("whole.pdf"));
        // An empty target file is made first, so the export writes it without a dialog.
        QFile(whole).open(QIODevice::WriteOnly);
        QVERIFY_RESULT(printer.exportReportPdf(report.get(), QString(), whole));
        // More than 16 KiB (2 x 8 KiB), so the report cannot fit on the 8 KiB file system used
        // below.
        QVERIFY2(QFileInfo(whole).size() > 2 * 8 * 1024,
                 qPrintable(QStringLiteral("the report takes only %1 bytes").arg(QFileInfo(whole).size())));

        const QString small = dir.filePath(QStringLiteral("small%1").arg(runs));
        QVERIFY(QDir().mkpath(small));
        const TestSupport::SmallFileSystem disk(small, QStringLiteral("8k"));
        QVERIFY2(disk.error().isEmpty(), qPrintable(disk.error()));
        const QString target = small + QStringLiteral("/report.pdf");
        // The empty target on the small disk is kept when the export fails.
        QFile(target).open(QIODevice::WriteOnly);
        const Result made = printer.exportReportPdf(report.get(), QString(), target);
        QVERIFY2(!made.ok(), "a report cut short by a full disk was reported as written");
        // The failure is detected and reported with a message about a full disk.
        QVERIFY2(made.error().contains(QLatin1String("disk may be full")), qPrintable(made.error()));
        // The empty file that was there stays, and no partial one is left.
        QCOMPARE(QDir(small).entryList(QDir::Files | QDir::Hidden), QStringList{"report.pdf"});
        QCOMPARE(QFileInfo(target).size(), 0);
    }
};

// QTEST_MAIN runs the private slots, with init and cleanup around each test. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestReportPreview)
#include "test_reportpreview.moc"
