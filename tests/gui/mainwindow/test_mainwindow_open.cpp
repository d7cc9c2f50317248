// Opening a large inventory through the window: the copy runs on a worker
// while the event loop goes on; Cancel, failures and closing meanwhile.

#include "inventory/inventoryfile.h"
#include "inventory/itemmodel.h"
#include "common/constants.h"
#include "common/itemfields.h"
#include "support/inventory.h"
#include "support/inventoryfiles.h"
#include "support/isolation.h"
#include "support/mainwindowaccess.h"
#include "support/modal.h"

#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QSqlRecord>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>
#include <unistd.h>

#include <sys/resource.h>

using A = MainWindowTestAccess;
using namespace TestSupport;

namespace {

// Turns a path into the platform's separators; the expected status texts and box messages below
// are built with it, so they match on any platform.
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Clicks Cancel on the window's progress dialog.
void clickCancel(MainWindow &w)
{
    // Takes the window's first progress dialog, then that dialog's first push button, and clicks
    // it only if it reads Cancel. A failed QVERIFY2 returns from this helper only, and the caller
    // goes on to its own checks.
    auto *progress = w.findChild<QProgressDialog *>();
    QVERIFY2(progress, "no progress dialog while the file is copied");
    auto *cancel = progress->findChild<QPushButton *>();
    QVERIFY2(cancel && cancel->text() == QLatin1String("Cancel"), "the progress dialog has no Cancel button");
    cancel->click();
}

} // namespace

// Each test builds its window on the stack and opens the small `earlier` file first, then starts
// an open of a large or sparse file. cleanup then requires that no pool worker is busy and that
// the temporary folder is empty once that window is gone.
class TestMainWindowOpen : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Made once in initTestCase and shared by every test; `temp` is the folder the working copies
    // go to, the one cleanup requires empty.
    OpenFixtures files; // temp (TMPDIR), large, earlier (open before), sparse (a long copy)
    // Item count of the large file: the open must list this many items, and the first row carries
    // this id.
    int largeItems = 20000;

    QString pathOf(const QString &name) const { return dir.filePath(name); }

    // The file dialog's answer is queued before the command runs, since the dialog opens inside
    // the triggered command. The answer only picks the file, so an open that goes on in the
    // background can still be running when this returns.
    void openThroughDialog(MainWindow &w, const QString &file)
    {
        answerNextModal([file](QWidget *m) { acceptFileDialog(m, file); });
        trigger(w, "openFileAct");
    }

    // The window with `earlier` open (a small file opens at once).
    void openEarlier(MainWindow &w)
    {
        openThroughDialog(w, files.earlier);
        QVERIFY(allModalsAnswered());
        // A file this small must be done before the command returns; otherwise the file name and
        // row count below would be read too early.
        QVERIFY2(!A::inventory(w)->isPreparing(), "a small file should open at once");
        QCOMPARE(A::curFile(w), files.earlier);
        // The rows come from a search of their own, so the count of three is read only once that
        // search has ended.
        HW_WAIT_FOR_SEARCH(A::model(w));
        QCOMPARE(A::model(w)->rowCount(), 3);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        isolateSettings(pathOf(QStringLiteral("settings")));
        QString why;
        // Builds the fixtures once for the whole test case, the large file with largeItems items
        // among them; `why` holds the reason if making them fails.
        QVERIFY2(makeOpenFixtures(dir.path(), largeItems, 3000, &files, &why), qPrintable(why));
        InventoryFile::ignoreFileSizeLimitSignal(); // as the program does: a limit fails the write instead
        // Over 40 MB, so that the copy lasts long enough for the checks made while the open is
        // still under way.
        QVERIFY2(QFileInfo(files.large).size() > 40 * 1024 * 1024, "the large file should span tens of MB");
    }

    // Runs after each test's window has gone out of scope. A worker still busy, or any file left
    // in the temporary folder, means that test left a thread or a working copy behind. Modal
    // answers are reset first, so a test that stopped early hands none of its leftovers to the
    // next.
    void cleanup()
    {
        resetModals();
        QVERIFY2(QThreadPool::globalInstance()->waitForDone(30000), "a worker is still busy");
        QCOMPARE(filesIn(files.temp), QStringList());
    }

    // The event loop runs while the file is copied (a timer ticks), the
    // earlier file may not be used meanwhile, and the rows then show.
    void opensWhileTheEventLoopRuns()
    {
        MainWindow w;
        w.show();
        openEarlier(w);
        Inventory *doc = A::inventory(w);
        // Counts only the ticks that arrive while the open is preparing, at a 1 ms interval; a
        // copy that blocked the event loop would leave the count at zero.
        int ticks = 0;
        QTimer heartbeat;
        heartbeat.setInterval(1);
        connect(&heartbeat, &QTimer::timeout, &w, [&] {
            if (doc->isPreparing())
                ++ticks;
        });
        heartbeat.start();

        openThroughDialog(w, files.large);
        QVERIFY(allModalsAnswered());
        QVERIFY2(doc->isPreparing(), "the open had ended before the command returned: the copy ran on the GUI thread");
        QCOMPARE(w.statusBar()->currentMessage(), "Opening " + native(files.large) + "...");
        // Every command that could replace, change or report on the file is off while the copy
        // runs; Quit is checked separately and stays on.
        for (const char *name : {"openFileAct", "newFileAct", "saveAsFileAct", "addRecordAct", "backupAct",
                                 "moveLastAct", "reportItemAct"})
            QVERIFY2(!A::action(w, name)->isEnabled(), qPrintable(QString::fromLatin1(name) + " is on during the open"));
        QVERIFY2(A::action(w, "quitAct")->isEnabled(), "Quit must stay on");
        QVERIFY2(!A::fastFilterEdit(w)->isEnabled(), "the fast filter would filter the file being replaced");
        // The window still names the earlier file: it switches only once the copy is done.
        QCOMPARE(A::curFile(w), files.earlier);

        // Allows up to 60 s for the copy of a file of tens of MB.
        QTRY_VERIFY_WITH_TIMEOUT(!A::inventory(w)->isPreparing(), 60000);
        HW_WAIT_FOR_SEARCH(A::model(w));
        heartbeat.stop();
        QVERIFY2(ticks > 0, "no timer ticked while the file was copied");
        QCOMPARE(A::curFile(w), files.large);
        QVERIFY(A::fileOpen(w));
        QVERIFY(!A::fileModified(w));
        QVERIFY2(A::model(w)->rowCount() > 0, "no rows after the open");
        QCOMPARE(A::model(w)->record(0).value("id").toInt(), largeItems); // newest first
        QCOMPARE(A::recordInfo(w).isEmpty(), false);
        QCOMPARE(w.windowTitle(), QString(Hoardwell::applicationName));
        QVERIFY(w.findChild<QProgressDialog *>() == nullptr);
        QVERIFY(A::action(w, "openFileAct")->isEnabled());
        QVERIFY(A::fastFilterEdit(w)->isEnabled());
        // Above the check threshold too: the check follows the rows.
        QCOMPARE(w.statusBar()->currentMessage(), "Checking " + native(files.large) + " for damage...");
        QSignalSpy checked(doc, &Inventory::checkFinished);
        // A damage check can still be pending after the rows show. The test then waits up to 30 s
        // for it, or passes at once when none is pending, before reading the verdict.
        QVERIFY2(doc->isCheckPending() ? checked.wait(30000) : true, "the later check never answered");
        QCOMPARE(doc->damage(), QString());
    }

    // A filter on the earlier file does not carry over: the opened file
    // shows all its items, with "- Show All -" picked.
    void openShowsEveryItem_data()
    {
        QTest::addColumn<bool>("isLarge");
        QTest::newRow("small file, at once") << false;
        QTest::newRow("large file, on a worker") << true;
    }

    void openShowsEveryItem()
    {
        QFETCH(bool, isLarge);
        MainWindow w;
        w.show();
        openEarlier(w);
        // The filter keeps one of the earlier file's three items, so a filter carried over would
        // show on the next file.
        A::fastFilterEdit(w)->setText(QStringLiteral("Item 2"));
        HW_WAIT_FOR_SEARCH(A::model(w));
        QCOMPARE(A::model(w)->rowCount(), 1);
        // Made by the first small-file row that runs and reused afterwards; the large row opens
        // the shared large file instead.
        const QString other = pathOf(QStringLiteral("other.hwd"));
        QString why;
        if (!isLarge && !QFileInfo::exists(other))
            QVERIFY2(makeInventoryFile(other, 12, 10, &why), qPrintable(why));
        openThroughDialog(w, isLarge ? files.large : other);
        QTRY_VERIFY_WITH_TIMEOUT(!A::inventory(w)->isPreparing(), 60000);
        HW_WAIT_FOR_SEARCH(A::model(w));
        QCOMPARE(A::curFile(w), isLarge ? files.large : other);
        // No filter, every item counted (12, or largeItems for the large file) and the browser
        // back on its first row.
        QCOMPARE(A::model(w)->filter(), QString());
        QCOMPARE(A::model(w)->totalRows(), isLarge ? largeItems : 12);
        QCOMPARE(A::locationList(w)->currentRow(), 0);
        QVERIFY(A::action(w, "moveLastAct")->isEnabled());
        QSignalSpy checked(A::inventory(w), &Inventory::checkFinished);
        // Any pending damage check is waited for before the test ends.
        QVERIFY2(A::inventory(w)->isCheckPending() ? checked.wait(30000) : true, "the later check never answered");
    }

    // Cancel mid-copy keeps the earlier file open with its unsaved changes,
    // and no part of the copy is left.
    void cancelKeepsTheEarlierInventory()
    {
        MainWindow w;
        w.show();
        openEarlier(w);
        // The earlier file is marked changed and its working copy's name kept, so both can be
        // compared after the cancel.
        A::markModified(w);
        const QString earlierCopy = A::workFileName(w);
        int cancelledAt = -1;
        // Acts on the first progress report only: it records the percentage and clicks Cancel;
        // later reports find cancelledAt no longer negative and do nothing.
        connect(A::inventory(w), &Inventory::preparingProgress, &w, [&](int percent) {
            if (cancelledAt < 0) {
                cancelledAt = percent;
                clickCancel(w);
            }
        });
        // Queued before the file dialog's answer because, with unsaved changes, the save prompt
        // comes first; Discard lets the open go ahead.
        answerNextModal([](QWidget *m) { clickButton(m, QMessageBox::Discard); }); // the save prompt
        openThroughDialog(w, files.sparse);
        QVERIFY(allModalsAnswered());
        QTRY_VERIFY_WITH_TIMEOUT(!A::inventory(w)->isPreparing(), 60000);
        HW_WAIT_FOR_SEARCH(A::model(w));
        // A percentage from 0 to 99 shows Cancel arrived before the copy was complete.
        QVERIFY2(cancelledAt >= 0 && cancelledAt < 100,
                 qPrintable(QStringLiteral("Cancel came at %1%: not during the copy").arg(cancelledAt)));
        QCOMPARE(A::curFile(w), files.earlier);
        QVERIFY(A::fileOpen(w));
        QVERIFY2(A::fileModified(w), "the earlier file's changes must survive a cancelled open");
        QCOMPARE(A::workFileName(w), earlierCopy);
        QCOMPARE(A::model(w)->rowCount(), 3);
        // Only the earlier file's working copy is in the temporary folder: the cancelled copy left
        // nothing.
        QCOMPARE(filesIn(files.temp), workingCopyFiles(earlierCopy));
        QCOMPARE(w.statusBar()->currentMessage(), "Opening " + native(files.sparse) + " was cancelled.");
        QVERIFY(w.findChild<QProgressDialog *>() == nullptr);
        QVERIFY(A::action(w, "openFileAct")->isEnabled());
        QVERIFY(A::action(w, "saveFileAct")->isEnabled());
        // Clears the flag markModified set, once the checks above have seen it survive.
        A::setModified(w, false);
    }

    // A working copy that cannot be made (a foreign file; the temporary
    // folder full or under a file-size limit) says why in words, in a box
    // that only reports; the earlier file stays open and the window usable.
    void failingCopyGivesItsMessage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("expected");
        // Each message fixes only its start; the system's reason follows, so rows append it and
        // the test compares with startsWith. In each row %1 stands for the opened file and %2 for
        // the temporary folder; both are filled in by the test.
        const QString cannotWrite = QStringLiteral("Cannot write the working copy in the temporary folder %2: ");
        const QString full = QStringLiteral("No space left on device");
        const QString tooLarge = QStringLiteral("File too large");
        const QString opening = QStringLiteral("Cannot open file|") + cannotWrite;
        const QString creating = QStringLiteral("Cannot create file|A new inventory cannot be made.\n\n") + cannotWrite;
        QTest::newRow("not an inventory") << "text" << "open large" << "Cannot open file|%1 is not a Hoardwell inventory.";
        QTest::newRow("full, large file in the background") << "full" << "open large" << opening + full;
        QTest::newRow("full, small file at once") << "full" << "open small" << opening + full;
        QTest::newRow("full, New") << "full" << "new" << creating + full;
        QTest::newRow("size limit, large file in the background") << "limit" << "open large" << opening + tooLarge;
        QTest::newRow("size limit, small file at once") << "limit" << "open small" << opening + tooLarge;
        QTest::newRow("size limit, New") << "limit" << "new" << creating + tooLarge;
    }

    void failingCopyGivesItsMessage()
    {
        QFETCH(QString, kind);
        QFETCH(QString, command);
        QFETCH(QString, expected);
        QString file = files.large;
        QString why;
        // 20 MB holding only 'x' bytes, which the open must refuse as not an inventory.
        if (kind == QLatin1String("text")) {
            file = pathOf(QStringLiteral("notes.hwd"));
            QVERIFY(writeFile(file, QByteArray(20 * 1024 * 1024, 'x')));
        } else if (command == QLatin1String("open small")) {
            // The 40-item file is made by the first row that needs it and reused by later ones.
            file = pathOf(QStringLiteral("small.hwd"));
            QVERIFY2(QFileInfo::exists(file) || makeInventoryFile(file, 40, 500, &why), qPrintable(why));
        }
        MainWindow w;
        w.show();
        openEarlier(w);
        const QString earlierCopy = A::workFileName(w);

        // The working copy goes to a small file system of its own.
        const QString small = pathOf(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(small));
        const bool full = kind == QLatin1String("full");
        std::unique_ptr<SmallFileSystem> mounted;
        // A full folder needs a file system that really runs out of room: a 16 MB tmpfs, whose
        // mount needs root, so the row is skipped otherwise.
        if (full) {
            if (!isRoot())
                QSKIP("a full temporary folder is a small tmpfs mounted by the test: run the suite as root");
            mounted = std::make_unique<SmallFileSystem>(small, QStringLiteral("16m"));
            QVERIFY2(mounted->error().isEmpty(), qPrintable(mounted->error()));
            // The large file does not fit; nothing at all fits for the others.
            if (command != QLatin1String("open large"))
                QVERIFY2((why = mounted->fill()).isEmpty(), qPrintable(why));
            // TMPDIR points at the small file system, so the working copy goes there; restore sets
            // it back to files.temp.
            qputenv("TMPDIR", QFile::encodeName(small));
        }
        const bool limited = kind == QLatin1String("limit");
        // The current limit is saved in every row, so restore can set it back whether or not this
        // row lowered it.
        rlimit before{};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &before) == 0);
        if (limited) {
            rlimit limit = before;
            limit.rlim_cur = 8192; // less than the tables of a new file
            QVERIFY2(::setrlimit(RLIMIT_FSIZE, &limit) == 0, strerror(errno));
        }
        // Also when a check below fails: the next tests need the usual folder.
        bool restored = false;
        // Acts once only, whichever comes first: the explicit call below, or the scope guard when
        // a check returns early.
        const auto restore = [&] {
            if (restored)
                return;
            restored = true;
            ::setrlimit(RLIMIT_FSIZE, &before);
            qputenv("TMPDIR", QFile::encodeName(files.temp));
        };
        const auto restoreAtEnd = qScopeGuard(restore);

        QString shown;
        QStringList buttons;
        // Keeps the box's text and the label of each of its buttons, then closes it; the buttons
        // are compared afterwards, so an unexpected set is reported rather than left on screen.
        const auto noteTheBox = [&](QWidget *m) {
            shown = messageText(m);
            for (const QAbstractButton *button : m->findChildren<QAbstractButton *>())
                buttons << button->text();
            m->close(); // whatever its buttons: they are compared below
        };
        if (command == QLatin1String("new")) {
            answerNextModal(noteTheBox);
            trigger(w, "newFileAct");
        } else {
            answerNextModal([file](QWidget *m) { acceptFileDialog(m, file); });
            answerNextModal(noteTheBox, 60000); // at once for a small file, after the copy for a large one
            trigger(w, "openFileAct");
            // Just after the command, either the large file is still being copied or the small
            // file's box has already been answered; anything else means the open ended without a
            // box.
            QCOMPARE(A::inventory(w)->isPreparing() || allModalsAnswered(), true);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!A::inventory(w)->isPreparing(), 60000);
        HW_WAIT_FOR_SEARCH(A::model(w));
        // For a large file the box appears only when the copy fails, so its answer is awaited
        // after preparing has ended.
        QTRY_VERIFY_WITH_TIMEOUT(allModalsAnswered(), 10000);
        // Put back before the folders are listed, so the listing and the later New do not run
        // under the lowered limit.
        restore();
        const QStringList leftInSmall = filesIn(small);
        // %1 becomes the chosen file, and %2 the folder the copy went to: the small file system
        // when full, files.temp otherwise.
        expected.replace(QLatin1String("%1"), native(file)).replace(QLatin1String("%2"), native(full ? small : files.temp));
        QVERIFY2(shown.startsWith(expected), qPrintable(shown + QStringLiteral("\nexpected: ") + expected));
        QVERIFY2(!shown.contains(QLatin1String("SQLite support")), qPrintable(shown));
        QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
        // Only the test's own filler stays on a filled file system; the failed copy is left in
        // neither folder.
        QCOMPARE(leftInSmall, full && command != QLatin1String("open large") ? QStringList{"filler"} : QStringList());
        QCOMPARE(A::curFile(w), files.earlier);
        QCOMPARE(A::workFileName(w), earlierCopy);
        QCOMPARE(A::model(w)->rowCount(), 3);
        QCOMPARE(filesIn(files.temp), workingCopyFiles(earlierCopy));
        QVERIFY(w.isVisible());
        QVERIFY(A::action(w, "openFileAct")->isEnabled());
        QVERIFY(A::action(w, "newFileAct")->isEnabled());

        // With room again the same window goes on: a new inventory opens.
        trigger(w, "newFileAct");
        // With the folder and limit restored, New succeeds in the same window: a file is open,
        // with no name and no rows.
        QVERIFY(A::fileOpen(w));
        QCOMPARE(A::curFile(w), QString());
        QCOMPARE(A::model(w)->rowCount(), 0);
    }

    // Closing or destroying the window mid-copy stops the worker and leaves
    // no working copy, of either file.
    void closingMidOpenIsSafe_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("closed") << false;
        QTest::newRow("destroyed") << true;
    }

    void closingMidOpenIsSafe()
    {
        QFETCH(bool, destroy);
        // QPointer turns null once the window is deleted; that is how the destroyed row sees
        // deleteLater take effect.
        QPointer<MainWindow> w = new MainWindow;
        // Closing must not delete the window, so in the closed row it can still be asked about its
        // file afterwards.
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        w->show();
        openEarlier(*w);
        int seenAt = -1;
        // Acts on the first progress report only, deleting the window later or closing it while
        // the copy runs. The window is the connection's context, so once it is deleted no further
        // report reaches this lambda.
        connect(A::inventory(*w), &Inventory::preparingProgress, w, [&](int percent) {
            if (seenAt >= 0)
                return;
            seenAt = percent;
            if (destroy)
                w->deleteLater();
            else
                w->close();
        });
        openThroughDialog(*w, files.sparse);
        if (destroy) {
            QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), 60000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 60000);
            // Once hidden, the window is no longer preparing and has closed the earlier file as
            // well.
            QVERIFY(!A::inventory(*w)->isPreparing());
            QVERIFY2(!A::fileOpen(*w), "closing the window closes the earlier file");
        }
        QVERIFY2(seenAt >= 0 && seenAt < 100, qPrintable(QStringLiteral("closed at %1%: not mid-copy").arg(seenAt)));
        // No worker may outlive the window, and neither file's working copy may remain.
        QVERIFY2(QThreadPool::globalInstance()->waitForDone(30000), "the worker did not stop");
        QCOMPARE(filesIn(files.temp), QStringList());
        // Deletes the closed window; in the destroyed row the pointer is already null, and
        // deleting null does nothing.
        delete w.data();
    }
};

QTEST_MAIN(TestMainWindowOpen)
#include "test_mainwindow_open.moc"
