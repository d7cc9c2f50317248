/*
 * Drives the main window's file commands end to end: New, Open, Save, Save As and close, each
 * fired through its menu action, with every dialog answered by handlers armed in the order the
 * dialogs are expected. Each test works in a fresh temporary folder with isolated and cleared
 * settings, and cleanup fails the test if an armed answer was never used. Files are built or
 * damaged by the support helpers and judged from outside, through the sqlite3 command-line tool
 * and byte-for-byte reads, not through the window's own connection. Some tests bend the process
 * itself (a file-size limit, a named pipe, a held thread pool) to reach failure and timing cases.
 */
#include "inventory/inventoryfile.h"
#include "common/constants.h"
#include "common/itemfields.h"
#include "support/inventory.h"
#include "support/inventoryfiles.h"
#include "support/isolation.h"
#include "support/mainwindowaccess.h"
#include "support/modal.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using A = MainWindowTestAccess;
using namespace TestSupport;

namespace {

// Gives the whole file, or an empty array when it cannot be opened, so a missing file and an empty
// file compare equal here.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the external sqlite3 tool with the file and one SQL argument and returns standard output
// followed by standard error, so an error message lands in the comparison instead of vanishing. An
// empty result therefore means the statements printed nothing and reported no error; a run over
// ten seconds yields a marker that matches no expected output.
QString sqlite3(const QString &path, const QString &sql)
{
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), {path, sql});
    if (!tool.waitForFinished(10000))
        return QStringLiteral("<sqlite3 did not finish>");
    return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
}

// Inserts one row per id through the default connection, named "Item <id>" and placed at location
// 1; each pass binds exactly the two placeholders before exec. A failed insert is recorded, but
// QVERIFY2 returns only from this helper, so the caller carries on.
void addItems(const QList<int> &ids)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("INSERT INTO items (id, itemName, locationId) VALUES (?, ?, 1)"));
    for (int id : ids) {
        q.addBindValue(id);
        q.addBindValue(QStringLiteral("Item %1").arg(id));
        QVERIFY2(q.exec(), "insert failed");
    }
}

// Runs the command of an action and answers its modals in turn.
void trigger(MainWindow &w, const char *action)
{
    QAction *act = A::action(w, action);
    // These checks return from this helper only: a missing or disabled action is recorded as a
    // failure while the calling test goes on.
    QVERIFY(act);
    QVERIFY2(act->isEnabled(), action);
    // The command runs inside this call, so any dialog it raises must already have an answer
    // armed.
    act->trigger();
    // The table reads its rows in the background.
    HW_WAIT_FOR_SEARCH_END(A::model(w));
}

} // namespace

// The settings folder lives for the whole run; everything else is rebuilt per test slot in init().
class TestMainWindowFile : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;
    // Replaced in init(), which deletes the previous test's folder and files together with the old
    // QTemporaryDir.
    std::unique_ptr<QTemporaryDir> dir;

    QString path(const QString &name) const { return dir->filePath(name); }

    // An inventory of many pages with its middle page zeroed.
    QString makeDamagedInventory(const QString &name)
    {
        // Failures only warn, so the caller may get a path that is missing or undamaged and must
        // fail on its own assertions.
        QString why;
        if (!makeInventoryFile(path(name), 300, 400, &why) || !zeroMiddlePage(path(name), &why))
            qWarning("%s", qPrintable(why));
        return path(name);
    }

    // Opens `file` through the Open dialog; the answers for the modals that
    // follow it must be armed already or come after.
    // `settle`: wait until the table has read its rows (events go on meanwhile).
    void openThroughDialog(MainWindow &w, const QString &file, const std::function<void()> &armAfterDialog = {},
                           bool settle = true)
    {
        // The file dialog's answer is armed first and the follow-ups after it, matching the order
        // the dialogs appear.
        answerNextModal([&](QWidget *m) { acceptFileDialog(m, file); });
        if (armAfterDialog)
            armAfterDialog();
        // With `settle`, trigger() also waits for the background read; without it the action fires
        // bare so the test can look at the window while rows and any later check are still under
        // way.
        if (settle) {
            trigger(w, "openFileAct");
            return;
        }
        QAction *open = A::action(w, "openFileAct");
        QVERIFY(open && open->isEnabled());
        open->trigger();
    }

    // Opens `file` through the Open dialog and answers the message box that
    // follows with `button`; returns the box's title and text.
    QString openAndAnswer(MainWindow &w, const QString &file, int button)
    {
        // Filled by the handler during the open, which runs before this function returns.
        QString shown;
        openThroughDialog(w, file, [&] {
            answerNextModal([&](QWidget *m) {
                shown = messageText(m);
                clickButton(m, button);
            });
        });
        return shown;
    }

    // A saved inventory with the given item ids, made through the window.
    QString makeInventory(const QString &name, const QList<int> &ids)
    {
        // A window of its own, destroyed on return; only the saved file outlives it.
        MainWindow w;
        trigger(w, "newFileAct");
        addItems(ids);
        // Save is enabled only for a modified file (lifecycle asserts this), so the change is
        // marked by hand after the direct inserts.
        A::markModified(w);
        answerNextModal([&](QWidget *m) { acceptFileDialog(m, path(name)); });
        trigger(w, "saveFileAct");
        // Warns rather than fails, since a helper's QVERIFY would not stop the caller anyway.
        if (!allModalsAnswered())
            qWarning("save dialog did not appear");
        return path(name);
    }

private slots:
    void initTestCase()
    {
        // Redirects settings once for the run, so tests never touch the user's real settings.
        TestSupport::isolateSettings(settingsDir.path());
    }

    void init()
    {
        // Settings are wiped and leftover answers dropped before the folder is made current, so
        // relative names and defaults start the same for every test.
        QSettings().clear();
        resetModals();
        dir = std::make_unique<QTemporaryDir>();
        QDir::setCurrent(dir->path());
    }

    void cleanup()
    {
        // An answer armed but never consumed means a dialog the test expected did not appear.
        QVERIFY2(allModalsAnswered(), "an expected dialog did not appear");
        resetModals();
    }

    void lifecycle()
    {
        MainWindow w;
        trigger(w, "newFileAct");
        QVERIFY(A::fileOpen(w));
        QVERIFY(A::curFile(w).isEmpty());
        const QString work = A::workFileName(w);
        // The working copy of a new file lives in the system temporary folder, not beside any user
        // file.
        QVERIFY(QFileInfo(work).absolutePath() == QFileInfo(QDir::tempPath()).absoluteFilePath());
        // A fresh New is unmodified, so Save stays off until markModified below.
        QVERIFY(!A::action(w, "saveFileAct")->isEnabled());

        addItems({1, 2});
        A::markModified(w);
        QVERIFY(A::action(w, "saveFileAct")->isEnabled());

        // Untitled: Save asks for a name and adds the suffix.
        answerNextModal([&](QWidget *m) { acceptFileDialog(m, path("house")); });
        trigger(w, "saveFileAct");
        QVERIFY(allModalsAnswered());
        // "house" was typed without a suffix; the window appends ".hwd" to make the current name.
        QCOMPARE(A::curFile(w), path("house.hwd"));
        QVERIFY(!A::fileModified(w));
        QVERIFY(!A::action(w, "saveFileAct")->isEnabled());
        QCOMPARE(sqlite3(path("house.hwd"), "SELECT id, itemName FROM items ORDER BY id"),
                 QStringLiteral("1|Item 1\n2|Item 2\n"));
        // The save leaves no temporary ".hwdtmp" beside the target.
        QVERIFY(!QFileInfo::exists(path("house.hwd.hwdtmp")));

        // A titled file is saved again without a dialog.
        addItems({3});
        A::markModified(w);
        trigger(w, "saveFileAct");
        QCOMPARE(sqlite3(path("house.hwd"), "SELECT count(*) FROM items"), QStringLiteral("3\n"));

        // Save As writes the other name and makes it current.
        answerNextModal([&](QWidget *m) { acceptFileDialog(m, path("copy.hwd")); });
        trigger(w, "saveAsFileAct");
        QVERIFY(allModalsAnswered());
        QCOMPARE(A::curFile(w), path("copy.hwd"));
        // Save As writes byte-for-byte the same content as the file saved just before.
        QCOMPARE(readAll(path("copy.hwd")), readAll(path("house.hwd")));

        // Reopen: the rows are there, newest first.
        answerNextModal([&](QWidget *m) { acceptFileDialog(m, path("house.hwd")); });
        trigger(w, "openFileAct");
        QVERIFY(allModalsAnswered());
        QCOMPARE(A::curFile(w), path("house.hwd"));
        // Opening another file removes the working copy the untitled document used.
        QVERIFY(!QFileInfo::exists(work)); // the earlier working copy is gone
        ItemTableModel *model = A::model(w);
        QCOMPARE(model->rowCount(), 3);
        // Rows come newest first: ids 1, 2, 3 were saved, so row 0 holds 3 and row 2 holds 1.
        QCOMPARE(model->record(0).value("id").toInt(), 3);
        QCOMPARE(model->record(2).value("id").toInt(), 1);

        // New while a file is open: untitled again, so Save asks for a name.
        trigger(w, "newFileAct");
        QVERIFY(A::curFile(w).isEmpty());
        QCOMPARE(A::model(w)->rowCount(), 0);
        A::markModified(w);
        // Rejecting the name dialog abandons the save: the document stays modified and house.hwd
        // keeps its three rows.
        answerNextModal([&](QWidget *m) { rejectDialog(m); });
        trigger(w, "saveFileAct");
        QVERIFY(allModalsAnswered());
        QVERIFY(A::fileModified(w));
        QCOMPARE(sqlite3(path("house.hwd"), "SELECT count(*) FROM items"), QStringLiteral("3\n"));
    }

    void suffixDoesNotReplaceAnotherFileUnasked()
    {
        // home.hwd exists with item 7; the test types "home" so only the added suffix makes the
        // names collide.
        const QString other = makeInventory("home.hwd", {7});
        const QByteArray before = readAll(other);
        MainWindow w;
        trigger(w, "newFileAct");
        A::markModified(w);
        answerNextModal([&](QWidget *m) { acceptFileDialog(m, path("home")); });
        answerNextModal([&](QWidget *m) {
            QVERIFY(messageText(m).contains("already exists"));
            // No to the overwrite question must leave home.hwd byte-identical and the document
            // untitled and modified.
            clickButton(m, QMessageBox::No);
        });
        trigger(w, "saveFileAct");
        QVERIFY(allModalsAnswered());
        QCOMPARE(readAll(other), before);
        QVERIFY(A::fileModified(w));
        QVERIFY(A::curFile(w).isEmpty());
    }

    // The window's new file holds the program's tables as another program
    // sees them (their exact statements are the schema test's), and the
    // unassigned location alone.
    void newFileSchemaAsSqliteSeesIt()
    {
        // One file from the window and one from the schema helper; their stored statements must
        // match exactly.
        const QString file = makeInventory("schema.hwd", {});
        const QString made = path("made-by-the-schema.hwd");
        QString why;
        QVERIFY2(makeInventoryFile(made, 0, 0, &why), qPrintable(why));
        // Lists every stored statement with a trailing ';', sorted by name, so the comparison does
        // not depend on creation order.
        const QString tables = QStringLiteral("SELECT sql || ';' FROM sqlite_master WHERE sql NOT NULL ORDER BY name");
        const QString schema = sqlite3(file, tables);
        QVERIFY2(schema.contains(QLatin1String("CREATE TABLE 'items'")), qPrintable(schema));
        QCOMPARE(schema, sqlite3(made, tables));
        // quote() tells empty text from NULL, so the first line pins location 1 to an empty name,
        // and the second shows no items.
        QCOMPARE(sqlite3(file, "SELECT id, quote(location) FROM locations; SELECT count(*) FROM items;"),
                 QStringLiteral("1|''\n0\n"));
    }

    void fileMadeBySqliteToolOpensSortedByIdDescending()
    {
        const QString file = path("tool.hwd");
        // The program's tables, with rows another tool wrote.
        QString why;
        QVERIFY2(makeInventoryFile(file, 0, 0, &why), qPrintable(why));
        // Location 2 and three items inserted out of id order (5, 12, 9) by a tool other than the
        // program.
        const QString sql = QStringLiteral(
            "INSERT INTO locations VALUES (2, 'Garage');"
            "INSERT INTO items (id, itemName, locationId) VALUES (5, 'Drill', 2), (12, 'Bike', 2), (9, 'Lamp', 1);");
        // Empty output: the inserts succeeded without a message.
        QCOMPARE(sqlite3(file, sql), QString());
        const QByteArray before = readAll(file);

        MainWindow w;
        answerNextModal([&](QWidget *m) { acceptFileDialog(m, file); });
        trigger(w, "openFileAct");
        QVERIFY(allModalsAnswered());
        QVERIFY(A::fileOpen(w));
        ItemTableModel *model = A::model(w);
        QCOMPARE(model->rowCount(), 3);
        QList<int> ids;
        for (int row = 0; row < 3; ++row)
            ids << model->record(row).value("id").toInt();
        // Read back in descending id order regardless of insertion order.
        QCOMPARE(ids, QList<int>({12, 9, 5}));
        // Row 0 is id 12 at location 2, and the model shows that location's name, not its id.
        QCOMPARE(model->record(0).value("location").toString(), QStringLiteral("Garage"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Item Name"));
        QTableView *table = A::tableView(w);
        // The visible-column pattern a file from another tool must get, checked on both sides of
        // each boundary.
        QVERIFY(table->isColumnHidden(0));
        QVERIFY(!table->isColumnHidden(1));
        QVERIFY(!table->isColumnHidden(9));
        QVERIFY(table->isColumnHidden(10));
        QVERIFY(table->isColumnHidden(34));
        QCOMPARE(readAll(file), before); // opening never writes the user's file
    }

    // Changes to a file that another tool left in WAL mode still reach the saved file.
    void walFileChangesAreSaved()
    {
        const QString file = makeInventory("wal.hwd", {1});
        // sqlite3 prints the new journal mode, so "wal" confirms the switch took.
        QCOMPARE(sqlite3(file, "PRAGMA journal_mode=WAL;"), QStringLiteral("wal\n"));
        MainWindow w;
        answerNextModal([&](QWidget *m) { acceptFileDialog(m, file); });
        trigger(w, "openFileAct");
        QVERIFY(allModalsAnswered());
        addItems({2, 3});
        A::markModified(w);
        trigger(w, "saveFileAct");
        // One saved item plus the two added gives three, read back through the tool after the
        // save.
        QCOMPARE(sqlite3(file, "SELECT count(*) FROM items"), QStringLiteral("3\n"));
    }

    void notAnInventoryKeepsTheEarlierFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Two non-inventory contents: plain text and a zero-byte file.
        QTest::newRow("text") << QByteArray("shopping list\n");
        QTest::newRow("empty") << QByteArray("");
    }

    void notAnInventoryKeepsTheEarlierFile()
    {
        QFETCH(QByteArray, content);
        const QString good = makeInventory("good.hwd", {1, 2});
        const QString bad = path("notes.hwd");
        QFile out(bad);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
        out.close();

        MainWindow w;
        // A good file is opened first, so the failed open has an earlier file to keep.
        answerNextModal([&](QWidget *m) { acceptFileDialog(m, good); });
        trigger(w, "openFileAct");
        answerNextModal([&](QWidget *m) { acceptFileDialog(m, bad); });
        QString shown;
        answerNextModal([&](QWidget *m) {
            shown = messageText(m);
            clickButton(m, QMessageBox::Ok);
        });
        trigger(w, "openFileAct");
        QVERIFY(allModalsAnswered());
        QVERIFY2(shown.contains("is not a Hoardwell inventory") && shown.contains("notes.hwd"), qPrintable(shown));
        QVERIFY(A::fileOpen(w));
        QCOMPARE(A::curFile(w), good);
        QCOMPARE(A::model(w)->rowCount(), 2);
        // Refusing the file must not write to it, even when it is empty.
        QCOMPARE(readAll(bad), content);
    }

    // The save prompt on New, Open and close.
    void savePrompt_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("goesOn");
        QTest::addColumn<bool>("written");
        // Three commands times five answers give fifteen rows; `goesOn` says whether the command
        // proceeds, `written` whether the target ends up holding data.
        for (const char *command : {"new", "open", "close"}) {
            QTest::addRow("%s, Save", command) << command << "save" << true << true;
            QTest::addRow("%s, Save, name cancelled", command) << command << "save-cancel" << false << false;
            QTest::addRow("%s, Save fails", command) << command << "save-fails" << false << false;
            QTest::addRow("%s, Discard", command) << command << "discard" << true << false;
            QTest::addRow("%s, Cancel", command) << command << "cancel" << false << false;
        }
    }

    void savePrompt()
    {
        QFETCH(QString, command);
        QFETCH(QString, answer);
        QFETCH(bool, goesOn);
        QFETCH(bool, written);
        const QString other = makeInventory("other.hwd", {42});
        const QString target = path("prompted.hwd");
        // An empty file already at the target makes the save dialog ask to replace it; the extra
        // answer below says Yes.
        if (answer == "save-fails")
            QFile(target).open(QIODevice::WriteOnly); // the save dialog asks to replace it

        auto w = std::make_unique<MainWindow>();
        w->show();
        trigger(*w, "newFileAct");
        addItems({1});
        A::markModified(*w);
        // Cleared after the window is built, so the later geometry check sees only what a close
        // writes.
        QSettings().clear();

        QString prompt;
        QString failure;
        answerNextModal([&](QWidget *m) {
            prompt = messageText(m);
            auto *box = qobject_cast<QMessageBox *>(m);
            // Save must be the default button and the box a warning.
            QVERIFY(static_cast<QAbstractButton *>(box->defaultButton()) == box->button(QMessageBox::Save));
            QCOMPARE(box->icon(), QMessageBox::Warning);
            // "save", "save-cancel" and "save-fails" all start by clicking Save; they differ in
            // the answers armed after it.
            const QMessageBox::StandardButton button = answer == "discard" ? QMessageBox::Discard
                                                       : answer == "cancel" ? QMessageBox::Cancel
                                                                            : QMessageBox::Save;
            clickButton(m, button);
        });
        // Answers are armed in dialog order: prompt, name dialog, replace question, failure box.
        if (answer == "save" || answer == "save-fails")
            answerNextModal([&](QWidget *m) { acceptFileDialog(m, target); });
        if (answer == "save-fails") {
            answerNextModal([&](QWidget *m) { clickButton(m, QMessageBox::Yes); }); // replace?
            answerNextModal([&](QWidget *m) {
                failure = messageText(m);
                clickButton(m, QMessageBox::Ok);
            });
        }
        if (answer == "save-cancel")
            answerNextModal([&](QWidget *m) { rejectDialog(m); });
        // Only an Open that goes on reaches its own file dialog, which picks the other inventory.
        if (goesOn && command == "open")
            answerNextModal([&](QWidget *m) { acceptFileDialog(m, other); });

        // A file-size limit stops the write part-way.
        rlimit saved{};
        // The current limit is kept so it can be restored straight after the command.
        getrlimit(RLIMIT_FSIZE, &saved);
        if (answer == "save-fails") {
            // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of
            // terminating the test process.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit = saved;
            // A 4096-byte cap on files this process writes, so the save stops part-way.
            limit.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        bool closed = false;
        if (command == "new")
            trigger(*w, "newFileAct");
        else if (command == "open")
            trigger(*w, "openFileAct");
        else
            closed = w->close();
        // Restored before any assertion, so a failing check cannot leave later writes capped.
        setrlimit(RLIMIT_FSIZE, &saved);
        QVERIFY(allModalsAnswered());
        // messageText joins title and text with '|'; all three commands show the same prompt.
        QCOMPARE(prompt, QStringLiteral("The document has been modified|Do you want to save your changes?"));

        if (answer == "save-fails")
            QVERIFY2(failure.contains("prompted.hwd") && failure.contains("File too large"), qPrintable(failure));
        // The pre-created empty target of "save-fails" counts as not written, because a size above
        // zero is required.
        QCOMPARE(QFileInfo::exists(target) && readAll(target).size() > 0, written);
        if (written)
            QCOMPARE(sqlite3(target, "SELECT id FROM items"), QStringLiteral("1\n"));

        if (!goesOn) {
            // Abandoned: the file stays open with its changes, nothing stored.
            QVERIFY(A::fileOpen(*w));
            QVERIFY(A::fileModified(*w));
            // A failed or abandoned save leaves the document untitled; its one item is still in
            // the working copy.
            QVERIFY(A::curFile(*w).isEmpty()); // a failed write names no file
            QCOMPARE(sqlite3(A::workFileName(*w), "SELECT id FROM items"), QStringLiteral("1\n"));
            if (command == "close") {
                QVERIFY(!closed);
                QVERIFY(w->isVisible());
            }
            // An abandoned close writes no window geometry.
            QVERIFY(!QSettings().contains("geometry"));
            return;
        }
        if (command == "new") {
            QVERIFY(A::fileOpen(*w));
            QVERIFY(A::curFile(*w).isEmpty());
            QCOMPARE(A::model(*w)->rowCount(), 0);
        } else if (command == "open") {
            QCOMPARE(A::curFile(*w), other);
            QCOMPARE(A::model(*w)->rowCount(), 1);
            QCOMPARE(A::model(*w)->record(0).value("id").toInt(), 42);
        } else {
            QVERIFY(closed);
            QVERIFY(!A::fileOpen(*w));
            QVERIFY(A::workFileName(*w).isEmpty());
            // A completed close stores the geometry and leaves no file or working copy.
            QVERIFY(QSettings().contains("geometry"));
        }
        QVERIFY(!A::fileModified(*w));
    }

    // A copy that stops part-way (here at a file-size limit) leaves the old
    // file as it was and says so; the changes stay open.
    void failedSaveIsShownAndKeepsChanges()
    {
        const QString file = makeInventory("big.hwd", {1});
        const QByteArray before = readAll(file);
        MainWindow w;
        answerNextModal([&](QWidget *m) { acceptFileDialog(m, file); });
        trigger(w, "openFileAct");
        QSqlQuery q;
        // One transaction wraps the 38 inserts, ids 2 to 39.
        QVERIFY(QSqlDatabase::database().transaction());
        q.prepare(QStringLiteral("INSERT INTO items (id, itemName, locationId, notes) VALUES (?, 'x', 1, ?)"));
        for (int id = 2; id < 40; ++id) {
            q.addBindValue(id);
            // 38 rows of 800 characters each add about 30,400 bytes of notes.
            q.addBindValue(QString(800, QLatin1Char('n')));
            QVERIFY(q.exec());
        }
        QVERIFY(QSqlDatabase::database().commit());
        A::markModified(w);
        const QByteArray work = readAll(A::workFileName(w));
        // The working copy must exceed 16384 bytes, twice the 8192-byte cap set below, so the copy
        // is sure to stop part-way.
        QVERIFY(work.size() > 16384);

        QString shown;
        answerNextModal([&](QWidget *m) {
            shown = messageText(m);
            clickButton(m, QMessageBox::Ok);
        });
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        limit.rlim_cur = 8192;
        setrlimit(RLIMIT_FSIZE, &limit);
        trigger(w, "saveFileAct");
        setrlimit(RLIMIT_FSIZE, &saved);

        QVERIFY(allModalsAnswered());
        QVERIFY2(shown.startsWith("Cannot save file|") && shown.contains("big.hwd"), qPrintable(shown));
        QCOMPARE(readAll(file), before);
        // The failed save leaves no fallback file beside the original.
        QVERIFY(!QFileInfo::exists(InventoryFile::fallbackPath(file)));
        QVERIFY(A::fileModified(w));
        QVERIFY(A::action(w, "saveFileAct")->isEnabled());
        // The working copy itself is untouched by the failed copy, so the changes survive for a
        // retry.
        QCOMPARE(readAll(A::workFileName(w)), work);

        // Once the limit is gone the same command succeeds.
        trigger(w, "saveFileAct");
        QVERIFY(!A::fileModified(w));
        QCOMPARE(readAll(file), work);
    }

    // Widths set during a session survive the next New or Open; a column
    // hidden at that moment keeps the width stored before.
    void columnWidthsCarriedAcrossNewAndOpen_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("new") << "new";
        QTest::newRow("open") << "open";
    }

    void columnWidthsCarriedAcrossNewAndOpen()
    {
        QFETCH(QString, command);
        const QString other = makeInventory("widths.hwd", {1});
        // Settings key "tvColumnWidth3" starts at 77.
        QSettings().setValue("tvColumnWidth3", 77);
        MainWindow w;
        trigger(w, "newFileAct");
        QTableView *table = A::tableView(w);
        // Column 3 is widened and column 4 hidden just before the next New or Open.
        table->setColumnWidth(3, 211);
        table->setColumnHidden(4, true);
        if (command == "new") {
            trigger(w, "newFileAct");
        } else {
            answerNextModal([&](QWidget *m) { acceptFileDialog(m, other); });
            trigger(w, "openFileAct");
            QVERIFY(allModalsAnswered());
            QCOMPARE(A::curFile(w), other);
        }
        QCOMPARE(table->columnWidth(3), 211);
        QVERIFY(!table->isColumnHidden(4));
        // Column 4, hidden at that moment, comes back visible with the 77 stored earlier under
        // "tvColumnWidth3", while column 3's 211 is stored under "tvColumnWidth2": by these
        // asserts, key n holds column n+1.
        QCOMPARE(table->columnWidth(4), 77);
        QCOMPARE(QSettings().value("tvColumnWidth2").toInt(), 211);
        // Width keys are written on New and Open, but geometry only on close.
        QVERIFY(!QSettings().contains("geometry")); // window keys only when the window closes
    }

    // A damaged file: the warning names it and SQLite's words. Cancel keeps
    // the earlier file open; nothing in the folder is written.
    void damagedFileCancelledKeepsTheEarlierFile()
    {
        const QString good = makeInventory("good.hwd", {1, 2});
        const QString damaged = makeDamagedInventory("damaged.hwd");
        MainWindow w;
        openThroughDialog(w, good);
        // A listing of the folder's contents, compared again after the refused open.
        const QString before = snapshot(dir->path());
        const QString shown = openAndAnswer(w, damaged, QMessageBox::Cancel);
        QVERIFY(allModalsAnswered());
        // Title "Damaged file", then the native path and SQLite's own report.
        QVERIFY2(shown.startsWith("Damaged file|" + QDir::toNativeSeparators(damaged) + " is damaged. SQLite reports:\n"),
                 qPrintable(shown));
        QVERIFY2(shown.contains("what can be read"), qPrintable(shown));
        QCOMPARE(A::curFile(w), good);
        QCOMPARE(A::model(w)->rowCount(), 2);
        QCOMPARE(snapshot(dir->path()), before);
    }

    // Open anyway shows what can be read; Save then asks before it replaces
    // the damaged file, Save As elsewhere does not.
    void damagedFileOpenedAnywayAsksBeforeReplacing()
    {
        const QString damaged = makeDamagedInventory("damaged.hwd");
        const QByteArray before = readAll(damaged);
        MainWindow w;
        // "Open" is the damage warning's button for opening anyway; it is armed to follow the file
        // dialog.
        openThroughDialog(w, damaged, [&] { answerNextModal([&](QWidget *m) { clickButtonText(m, "Open"); }); });
        QVERIFY(allModalsAnswered());
        QCOMPARE(A::curFile(w), damaged);
        QVERIFY2(A::model(w)->rowCount() > 0, "what can be read should show");
        // Opening anyway still writes nothing to the damaged file.
        QCOMPARE(readAll(damaged), before);

        addItems({5000});
        A::markModified(w);
        QString asked;
        answerNextModal([&](QWidget *m) {
            asked = messageText(m);
            // No to the question about replacing the damaged file leaves it as it was and the
            // document modified.
            clickButton(m, QMessageBox::No);
        });
        trigger(w, "saveFileAct");
        QVERIFY2(allModalsAnswered(), "Save did not ask before replacing the damaged file");
        QVERIFY2(asked.startsWith("Save File|" + QDir::toNativeSeparators(damaged) + " was damaged"), qPrintable(asked));
        QCOMPARE(readAll(damaged), before);
        QVERIFY(A::fileModified(w));

        // Save As to a new name: no question, and the damaged file stays.
        QString unexpected;
        // Arms an answer that should never be used: a non-empty `unexpected` shows a question the
        // test did not expect.
        const auto catchUnexpected = [&] {
            answerNextModal([&](QWidget *m) {
                unexpected = messageText(m);
                clickButton(m, QMessageBox::No);
            });
        };
        answerNextModal([&](QWidget *m) { acceptFileDialog(m, path("rescued.hwd")); });
        catchUnexpected();
        trigger(w, "saveAsFileAct");
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected));
        // Drops the unused answer, which cleanup would otherwise report as a missing dialog.
        resetModals();
        QCOMPARE(A::curFile(w), path("rescued.hwd"));
        QCOMPARE(sqlite3(path("rescued.hwd"), "SELECT itemName FROM items WHERE id = 5000"),
                 QStringLiteral("Item 5000\n"));
        QCOMPARE(readAll(damaged), before);

        // Saving over the damaged file asks; Yes replaces it, once.
        answerNextModal([&](QWidget *m) { acceptFileDialog(m, damaged); });
        // Two questions in turn: the file dialog's own overwrite check, then the window's question
        // about the damaged file.
        answerNextModal([&](QWidget *m) { clickButton(m, QMessageBox::Yes); }); // the dialog's own "replace?"
        answerNextModal([&](QWidget *m) {
            asked = messageText(m);
            clickButton(m, QMessageBox::Yes);
        });
        trigger(w, "saveAsFileAct");
        QVERIFY(allModalsAnswered());
        QVERIFY2(asked.contains("was damaged when it was opened"), qPrintable(asked));
        QCOMPARE(sqlite3(damaged, "SELECT itemName FROM items WHERE id = 5000"), QStringLiteral("Item 5000\n"));
        addItems({5001});
        A::markModified(w);
        catchUnexpected();
        // The damaged file has been replaced, so this Save must not ask again.
        trigger(w, "saveFileAct"); // the damaged file is gone: no question now
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected));
        resetModals();
        QVERIFY(!A::fileModified(w));
        // Both ids above 4999, 5000 and 5001, are now in the replaced file.
        QCOMPARE(sqlite3(damaged, "SELECT count(*) FROM items WHERE id > 4999"), QStringLiteral("2\n"));
    }

    // Leftovers of an interrupted save are named after the open, and kept.
    void leftoversAreNamedAfterTheOpen()
    {
        const QString file = makeInventory("house.hwd", {1});
        const QString fallback = InventoryFile::fallbackPath(file);
        // A fallback file beside the inventory, with known content to check later.
        QVERIFY(TestSupport::writeFile(fallback, "older"));
        MainWindow w;
        // Ok closes the leftover notice; the inventory itself still opens.
        const QString shown = openAndAnswer(w, file, QMessageBox::Ok);
        QVERIFY(allModalsAnswered());
        QCOMPARE(A::curFile(w), file);
        QCOMPARE(A::model(w)->rowCount(), 1);
        QVERIFY2(shown.startsWith("Leftover file|" + QDir::toNativeSeparators(fallback)), qPrintable(shown));
        QVERIFY2(shown.contains("a save that did not finish") && shown.contains(QDir::toNativeSeparators(file) + " itself")
                     && shown.contains("was not opened"),
                 qPrintable(shown));
        // The leftover is kept exactly as it was.
        QCOMPARE(readAll(fallback), QByteArray("older"));
    }

    // A named pipe is refused without being opened: opening it for reading
    // would wait for a writer for ever. A watcher thread plays the writer
    // only if a reader appears, so a fault shows as a failure, not a hang.
    void namedPipeIsRefusedAtOnce()
    {
        const QString good = makeInventory("good.hwd", {1});
        const QString pipe = path("pipe.hwd");
        // The fifo gets mode 0600; errno explains a failure to create it.
        QVERIFY2(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0, strerror(errno));
        std::atomic<bool> done{false};
        std::atomic<bool> readerSeen{false};
        // Opening the write end with O_NONBLOCK fails while no one has it open for reading, so a
        // successful open proves the program became a reader; closing at once then gives that
        // reader end-of-file instead of a hang.
        std::thread watcher([&] {
            const QByteArray name = QFile::encodeName(pipe);
            while (!done) {
                const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); // ENXIO: no reader
                if (fd >= 0) {
                    readerSeen = true;
                    ::close(fd); // the reader sees the end of the pipe and goes on
                }
                ::usleep(2000);
            }
        });
        MainWindow w;
        openThroughDialog(w, good);
        const QString shown = openAndAnswer(w, pipe, QMessageBox::Ok);
        // Stops the watcher before joining, whatever the outcome of the open.
        done = true;
        watcher.join();
        QVERIFY(allModalsAnswered());
        // The refusal must come before any read-open of the pipe.
        QVERIFY2(!readerSeen, "the program opened the pipe for reading");
        QVERIFY2(shown.startsWith("Cannot open file|") && shown.contains("pipe.hwd") && shown.contains("named pipe"),
                 qPrintable(shown));
        QCOMPARE(A::curFile(w), good);
        QCOMPARE(A::model(w)->rowCount(), 1);
    }

    void laterCheck_data()
    {
        QTest::addColumn<bool>("damaged");
        // Empty for the sound file, which gets no warning.
        QTest::addColumn<QString>("answer"); // to the damage warning
        QTest::newRow("sound") << false << QString();
        QTest::newRow("damaged, cancelled") << true << "Cancel";
        QTest::newRow("damaged, kept") << true << "Open";
    }

    // A file above the threshold shows its rows at once; Save and Save As
    // stay off until the check answers, and damage then gets the warning.
    void laterCheck()
    {
        QFETCH(bool, damaged);
        QFETCH(QString, answer);
        QString why;
        // Both variants use the same helper sizes; only the damaged one has its middle page
        // zeroed.
        const QString file = damaged ? makeDamagedInventory("large.hwd") : path("large.hwd");
        if (!damaged)
            QVERIFY2(makeInventoryFile(file, 300, 400, &why), qPrintable(why));
        const QByteArray before = readAll(file);
        MainWindow w;
        Inventory *doc = A::inventory(w);
        // Threshold 0 puts every file above it, forcing the later check.
        doc->setLaterCheckThreshold(0);
        QSignalSpy finished(doc, &Inventory::checkFinished);
        // The check of a large file takes seconds: here it waits for the one
        // worker of the shared pool until the test lets it go.
        QThreadPool *pool = QThreadPool::globalInstance();
        // The pool is cut to one thread and that thread is parked on the semaphore, so the check
        // queued behind it cannot start until the test releases it.
        const int threads = pool->maxThreadCount();
        QSemaphore go;
        pool->setMaxThreadCount(1);
        pool->start([&go] { go.acquire(); });
        // Releases the pool and restores its size if the test returns early from a failed check.
        auto letGo = qScopeGuard([&] {
            go.release();
            pool->waitForDone();
            pool->setMaxThreadCount(threads);
        });
        openThroughDialog(w, file, {}, false);
        QVERIFY(allModalsAnswered());
        QCOMPARE(A::curFile(w), file);
        A::markModified(w);
        const QString copy = A::workFileName(w);
        // The file is marked modified so Save would otherwise be enabled; only the pending check
        // keeps it off.
        QVERIFY2(!A::action(w, "saveFileAct")->isEnabled(), "Save must wait for the check");
        QVERIFY2(!A::action(w, "saveAsFileAct")->isEnabled(), "Save As must wait for the check");
        QCOMPARE(w.statusBar()->currentMessage(), "Checking " + QDir::toNativeSeparators(file) + " for damage...");
        // Waits while processing events, since the rows arrive from the background read.
        QTRY_VERIFY2(A::model(w)->rowCount() > 0, "the rows should show before the check");
        QVERIFY(doc->isCheckPending());
        // Changes and backups wait too: the check holds the working copy for reading.
        const char *const edits[] = {"addRecordAct", "updateRecordAct", "deleteRecordAct", "addLocationAct",
                                     "backupAct"};
        QTableView *table = A::tableView(w);
        // A current row is selected so the edit actions have what they need except the check's
        // permission.
        table->setCurrentIndex(A::model(w)->index(0, ItemFields::ItemName));
        A::updateActions(w);
        for (const char *edit : edits)
            QVERIFY2(!A::action(w, edit)->isEnabled(), edit);
        QString editor;
        // Any editor the double click opens would be caught here and its title recorded.
        answerNextModal([&](QWidget *m) {
            editor = m->windowTitle();
            rejectDialog(m);
        });
        emit table->doubleClicked(table->currentIndex());
        QVERIFY2(editor.isEmpty(), qPrintable("a double click opened " + editor + " during the check"));
        // Drops the handler that should have stayed unused.
        resetModals();

        QString shown;
        // The damage warning's answer is armed before the check is let run, since it appears when
        // the check finishes.
        if (damaged) {
            answerNextModal([&](QWidget *m) {
                shown = messageText(m);
                if (answer == "Open")
                    clickButtonText(m, answer);
                else
                    clickButton(m, QMessageBox::Cancel);
            });
        }
        // The guard is dismissed because the release and restore now happen here, with the wait
        // for the check between them.
        letGo.dismiss();
        go.release();
        QVERIFY2(finished.wait(30000), "the later check never answered");
        pool->setMaxThreadCount(threads);
        QVERIFY(allModalsAnswered());
        // The status message is cleared once the check answers.
        QCOMPARE(w.statusBar()->currentMessage(), QString());
        QCOMPARE(readAll(file), before);
        // After Cancel no file is open, so the edit actions are not checked again.
        if (answer != "Cancel") {
            // The sort's re-read has come in meanwhile and left no current row.
            HW_WAIT_FOR_SEARCH_END(A::model(w));
            table->setCurrentIndex(A::model(w)->index(0, ItemFields::ItemName));
            for (const char *edit : edits)
                QVERIFY2(A::action(w, edit)->isEnabled(), edit);
        }
        if (!damaged) {
            QVERIFY(A::action(w, "saveFileAct")->isEnabled());
            QVERIFY(A::action(w, "saveAsFileAct")->isEnabled());
            trigger(w, "saveFileAct");
            QVERIFY(!A::fileModified(w));
            return;
        }
        QVERIFY2(shown.startsWith("Damaged file|" + QDir::toNativeSeparators(file) + " is damaged. SQLite reports:\n"),
                 qPrintable(shown));
        if (answer == "Cancel") {
            QVERIFY(!A::fileOpen(w));
            QVERIFY(!A::action(w, "saveAsFileAct")->isEnabled());
            // Unsaved changes are not dropped unasked: their copy stays for
            // the next start to offer back.
            const QString folder = QFileInfo(copy).absolutePath();
            const QStringList kept = workingCopyFiles(copy);
            for (const QString &name : kept) {
                QVERIFY2(QFileInfo::exists(folder + "/" + name), qPrintable(name + " was removed"));
                QFile::remove(folder + "/" + name);
            }
            return;
        }
        QVERIFY(A::fileOpen(w));
        QVERIFY(A::action(w, "saveFileAct")->isEnabled());
        // No to the damaged-file question leaves the file unchanged and the document modified.
        answerNextModal([&](QWidget *m) { clickButton(m, QMessageBox::No); });
        trigger(w, "saveFileAct");
        QVERIFY(allModalsAnswered());
        QCOMPARE(readAll(file), before);
        QVERIFY(A::fileModified(w));
    }

    void indexDamageGetsTheDamageQuestion_data()
    {
        // The other row sets the threshold to the file's own size, which the file does not exceed.
        QTest::addColumn<bool>("later"); // above the threshold: rows first, check on a worker
        QTest::newRow("checked before the open") << false;
        QTest::newRow("checked after the open") << true;
    }

    // A file whose pages are all well formed but whose key index lists a row
    // that is not there is damaged like any other: the question names it,
    // and a kept file asks before Save writes the broken index back.
    void indexDamageGetsTheDamageQuestion()
    {
        QFETCH(bool, later);
        const QString file = path("indexed.hwd");
        QString why;
        QVERIFY2(makeInventoryFile(file, 120, 300, &why) && spoilIndexEntry(file, &why), qPrintable(why));
        // SQLite's quick_check reports "ok", so only a fuller check reveals this damage.
        QCOMPARE(sqlite3(file, "PRAGMA quick_check"), QStringLiteral("ok\n")); // the damage it does not see
        const QByteArray before = readAll(file);
        MainWindow w;
        Inventory *doc = A::inventory(w);
        // 0 forces the later check; the file's own size keeps it at or under the threshold, so it
        // is checked before the open.
        doc->setLaterCheckThreshold(later ? 0 : QFileInfo(file).size());
        QSignalSpy finished(doc, &Inventory::checkFinished);
        QString shown;
        // The same answer is armed at different moments: after the bare open when checked later,
        // as the open's follow-up otherwise.
        const auto answer = [&] {
            answerNextModal([&](QWidget *m) {
                shown = messageText(m);
                clickButtonText(m, "Open");
            });
        };
        if (later) {
            openThroughDialog(w, file, {}, false);
            answer();
            QVERIFY2(finished.wait(30000), "the later check never answered");
        } else {
            openThroughDialog(w, file, answer);
        }
        QVERIFY(allModalsAnswered());
        QVERIFY2(shown.startsWith("Damaged file|" + QDir::toNativeSeparators(file) + " is damaged. SQLite reports:\n"),
                 qPrintable(shown));
        QVERIFY2(shown.contains("missing from index"), qPrintable(shown));
        QVERIFY(A::fileOpen(w));

        A::markModified(w);
        QString asked;
        answerNextModal([&](QWidget *m) {
            asked = messageText(m);
            clickButton(m, QMessageBox::No);
        });
        trigger(w, "saveFileAct");
        QVERIFY2(allModalsAnswered(), "Save did not ask before writing the broken index back");
        QVERIFY2(asked.contains("was damaged when it was opened"), qPrintable(asked));
        // The No answer keeps the file byte-identical.
        QCOMPARE(readAll(file), before);
    }

    void locationBrowserEmptyWithNoFileOpen_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("damage found after the open, Cancel") << "refused";
        QTest::newRow("damaged file opened, items unreadable") << "failed";
    }

    // Whenever an open leaves no file open, the browser lists nothing (the
    // earlier file's locations are gone with it) and takes no clicks.
    void locationBrowserEmptyWithNoFileOpen()
    {
        QFETCH(QString, how);
        const QString earlier = makeInventory("earlier.hwd", {1, 2});
        QCOMPARE(sqlite3(earlier, "INSERT INTO locations VALUES (2, 'Attic'), (3, 'Garage');"), QString());
        const QString damaged = path("damaged.hwd");
        QString why;
        QVERIFY2(makeInventoryFile(damaged, 300, 400, &why), qPrintable(why));
        if (how == "refused") {
            // "refused": the later check finds the zeroed middle page and the warning is
            // cancelled.
            QVERIFY2(zeroMiddlePage(damaged, &why), qPrintable(why));
        } else {
            // "failed": the items table's root page is zeroed, so the file is opened anyway but
            // its items cannot be read.
            const int items = rootPage(damaged, "items", &why);
            QVERIFY2(items > 1 && zeroPage(damaged, items, &why), qPrintable(why));
        }

        MainWindow w;
        Inventory *doc = A::inventory(w);
        openThroughDialog(w, earlier);
        QListWidget *list = A::locationList(w);
        // The entries are listed in the trailing note: the show-all entry and the earlier file's
        // two added locations.
        QCOMPARE(list->count(), 3); // "- Show All -", Attic, Garage
        QVERIFY(list->isEnabled());

        QString shown;
        if (how == "refused") {
            doc->setLaterCheckThreshold(0);
            QSignalSpy finished(doc, &Inventory::checkFinished);
            openThroughDialog(w, damaged, {}, false);
            answerNextModal([&](QWidget *m) {
                shown = messageText(m);
                clickButton(m, QMessageBox::Cancel);
            });
            QVERIFY2(finished.wait(30000), "the later check never answered");
        } else {
            // Open anyway, then the box reporting the file could not be opened.
            openThroughDialog(w, damaged, [&] {
                answerNextModal([&](QWidget *m) { clickButtonText(m, "Open"); });
                answerNextModal([&](QWidget *m) {
                    shown = messageText(m);
                    clickButton(m, QMessageBox::Ok);
                });
            });
        }
        QVERIFY(allModalsAnswered());
        QVERIFY2(!A::fileOpen(w), qPrintable("a file is still open after: " + shown));
        QVERIFY2(shown.startsWith(how == "refused" ? "Damaged file|" : "Cannot open file|"), qPrintable(shown));
        // On failure the message gives the count and the second entry's text, if any.
        QVERIFY2(list->count() == 0, qPrintable(QStringLiteral("the browser still lists %1 rows, the first \"%2\"")
                                                    .arg(list->count())
                                                    .arg(list->count() > 1 ? list->item(1)->text() : QString())));
        QVERIFY2(!list->isEnabled(), "the empty browser takes clicks");
        // The location actions must be off along with the empty list.
        for (const char *name : {"updateLocationAct", "deleteLocationAct", "addLocationAct"})
            QVERIFY2(!A::action(w, name)->isEnabled(), name);

        // The next open lists its own locations again.
        openThroughDialog(w, earlier);
        QCOMPARE(list->count(), 3);
        QVERIFY(list->isEnabled());
    }

    void saveWithNoFileOpenWarns()
    {
        MainWindow w;
        QString shown;
        answerNextModal([&](QWidget *m) {
            shown = messageText(m);
            clickButton(m, QMessageBox::Ok);
        });
        // Calls the slot directly, bypassing the action, so the slot's own handling of no open
        // file is what gets tested.
        QMetaObject::invokeMethod(&w, "saveFile");
        QVERIFY(allModalsAnswered());
        // Title and text of the warning, joined by '|'.
        QCOMPARE(shown, QStringLiteral("Error saving file !|You have to create a new file !"));
    }

    void openCancelledKeepsTheFile()
    {
        MainWindow w;
        trigger(w, "newFileAct");
        addItems({1});
        A::markModified(w);
        // Discard answers the save prompt; rejecting the file dialog then cancels the Open.
        answerNextModal([&](QWidget *m) { clickButton(m, QMessageBox::Discard); });
        answerNextModal([&](QWidget *m) { rejectDialog(m); });
        trigger(w, "openFileAct");
        QVERIFY(allModalsAnswered());
        // Discard did not drop anything: the cancelled Open leaves the file open, modified, with
        // its item still in the working copy.
        QVERIFY(A::fileOpen(w));
        QVERIFY(A::fileModified(w));
        QCOMPARE(sqlite3(A::workFileName(w), "SELECT id FROM items"), QStringLiteral("1\n"));
    }
};

// Generates main(), which constructs a QApplication and runs every private slot of the class.
QTEST_MAIN(TestMainWindowFile)
#include "test_mainwindow_file.moc"
