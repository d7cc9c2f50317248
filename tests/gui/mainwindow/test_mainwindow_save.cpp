// Saving a large inventory through the window: the file is written on a
// worker while the event loop goes on, and every caller still gets the
// verdict before it goes on (Save, Save As, the save prompt, closing).

#include "inventory/inventoryfile.h"
#include "support/inventoryfiles.h"
#include "support/isolation.h"
#include "support/mainwindowaccess.h"
#include "support/modal.h"

#include <QCryptographicHash>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <unistd.h>

using A = MainWindowTestAccess;
using namespace TestSupport;

namespace {

// Answers the next message box; the save's progress dialog, shown first when
// the disk is slow, is passed over.
void answerNextMessage(const std::function<void(QWidget *)> &answer, int timeoutMs)
{
    answerNextModal([answer, timeoutMs](QWidget *m) {
        if (qobject_cast<QProgressDialog *>(m))
            answerNextMessage(answer, timeoutMs);
        else
            answer(m);
    }, timeoutMs);
}

// A hash of the bytes of a file, read in blocks.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("cannot read ") + QFile::encodeName(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

// Counts the ticks of a timer on the GUI thread while the document is saving.
class SaveTicks : public QObject
{
public:
    explicit SaveTicks(Inventory *doc, std::function<void()> onFirst = {})
    {
        timer.setInterval(1);
        connect(&timer, &QTimer::timeout, this, [this, doc, onFirst] {
            if (!doc->isSaving())
                return;
            if (ticks++ == 0 && onFirst)
                onFirst();
        });
        timer.start();
    }
    int ticks = 0;

private:
    QTimer timer;
};

} // namespace

class TestMainWindowSave : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString temp;  // TMPDIR: the working copies
    QString large; // tens of MB
    QString small;
    int largeItems = 20000;

    QString pathOf(const QString &name) const { return dir.filePath(name); }

    // The window with a copy of `source` at `target` open and changed.
    void openChanged(MainWindow &w, const QString &source, const QString &target)
    {
        QFile::remove(target);
        QVERIFY(QFile::copy(source, target));
        // Opened and checked at once: the save then has nothing to wait for.
        A::inventory(w)->setBackgroundThreshold(qint64(1) << 40);
        A::inventory(w)->setLaterCheckThreshold(qint64(1) << 40);
        answerNextModal([target](QWidget *m) { acceptFileDialog(m, target); });
        trigger(w, "openFileAct");
        QVERIFY(allModalsAnswered());
        QCOMPARE(A::curFile(w), target);
        QSqlQuery q;
        QVERIFY2(q.exec(QStringLiteral("UPDATE items SET itemName = 'changed' WHERE id = 1")),
                 qPrintable(q.lastError().text()));
        A::markModified(w);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        isolateSettings(pathOf(QStringLiteral("settings")));
        temp = pathOf(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(temp));
        qputenv("TMPDIR", QFile::encodeName(temp));
        large = pathOf(QStringLiteral("large.hwd"));
        small = pathOf(QStringLiteral("small.hwd"));
        QString why;
        QVERIFY2(makeInventoryFile(large, largeItems, 3000, &why), qPrintable(why));
        QVERIFY2(makeInventoryFile(small, 3, 10, &why), qPrintable(why));
        QVERIFY2(QFileInfo(large).size() > 40 * 1024 * 1024, "the large file should span tens of MB");
    }

    void cleanup() { resetModals(); }

    // The event loop runs while the file is written; the file then holds
    // exactly the working copy, opens, and the changes count as saved.
    void savesWhileTheEventLoopRuns_data()
    {
        QTest::addColumn<bool>("saveAs");
        QTest::newRow("Save") << false;
        QTest::newRow("Save As") << true;
    }

    void savesWhileTheEventLoopRuns()
    {
        QFETCH(bool, saveAs);
        const QString opened = pathOf(QStringLiteral("opened.hwd"));
        const QString target = saveAs ? pathOf(QStringLiteral("other.hwd")) : opened;
        QFile::remove(target);
        MainWindow w;
        w.show();
        openChanged(w, large, opened);
        const QByteArray before = fileHash(opened);
        const QByteArray working = fileHash(A::workFileName(w));
        QVERIFY2(working != before, "the change should have reached the working copy");

        // The progress dialog waits over the window while the file is written;
        // it shows only when that takes long, and offers no Cancel.
        QString progress = QStringLiteral("no progress dialog during the save");
        SaveTicks ticks(A::inventory(w), [&] {
            if (const auto *dialog = w.findChild<QProgressDialog *>())
                progress = dialog->windowTitle() + QLatin1Char('|') + dialog->labelText()
                           + (dialog->windowModality() == Qt::WindowModal ? "|window-modal" : "|not window-modal")
                           + (dialog->findChild<QPushButton *>() ? "|Cancel" : "");
        });
        if (saveAs)
            answerNextModal([target](QWidget *m) { acceptFileDialog(m, target); });
        trigger(w, saveAs ? "saveAsFileAct" : "saveFileAct");
        QVERIFY(allModalsAnswered());
        QVERIFY2(ticks.ticks > 0, "no timer ticked while the file was written: the save blocked the GUI thread");
        QVERIFY(!A::inventory(w)->isSaving());
        QCOMPARE(progress, "Save File|Saving " + QDir::toNativeSeparators(target) + "...|window-modal");
        QVERIFY2(!A::fileModified(w), "a finished save leaves no unsaved changes");
        QCOMPARE(A::curFile(w), target);
        QCOMPARE(fileHash(target), working);
        QCOMPARE(fileHash(A::workFileName(w)), working);
        if (saveAs)
            QCOMPARE(fileHash(opened), before);
        QCOMPARE(integrityCheck(target), QStringLiteral("ok"));
        QCOMPARE(InventoryFile::leftoversOf(target), QStringList());
        QVERIFY(w.findChild<QProgressDialog *>() == nullptr);

        // It opens as an inventory, with the change in it.
        const Expected<InventoryFile::WorkingCopy> copy = InventoryFile::copyOf(target);
        QVERIFY2(copy.kind() == Result::None && copy->damage.isEmpty(),
                 qPrintable(copy.error() + copy->damage));
        QString item;
        int count = 0;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reading"));
            db.setDatabaseName(copy->file->fileName());
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            QVERIFY2(q.exec(QStringLiteral("SELECT itemName, (SELECT count(*) FROM items) FROM items WHERE id = 1"))
                         && q.next(),
                     qPrintable(q.lastError().text()));
            item = q.value(0).toString();
            count = q.value(1).toInt();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("reading"));
        QCOMPARE(item, QStringLiteral("changed"));
        QCOMPARE(count, largeItems);
    }

    // A file system that fills up part-way: the message says why, the old
    // file stays whole, no part-written copy is left and the changes stay.
    void fullDiskKeepsTheOldFile()
    {
        const QString full = pathOf(QStringLiteral("full"));
        QVERIFY(QDir().mkpath(full));
        if (geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root");
        QVERIFY2(QProcess::execute(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=20m", "tmpfs", full}) == 0,
                 "mount -t tmpfs failed (its message is above)");
        const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {full}); });
        const QString target = QDir(full).filePath(QStringLiteral("inventory.hwd"));
        {
            MainWindow w;
            w.show();
            openChanged(w, small, target);
            // Grow the working copy past what the small file system holds.
            QSqlQuery q;
            QVERIFY2(q.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 100 UNION ALL SELECT i + 1 FROM n "
                                           "WHERE i < 12099) INSERT INTO items (id, itemName, locationId, notes) "
                                           "SELECT i, 'x', 1, printf('%.2000c', 'n') FROM n")),
                     qPrintable(q.lastError().text()));
            const QByteArray before = fileHash(target);
            const QByteArray working = fileHash(A::workFileName(w));
            QVERIFY2(QFileInfo(A::workFileName(w)).size() > 24 * 1024 * 1024, "the working copy should not fit");

            QString shown;
            answerNextMessage([&](QWidget *m) {
                shown = messageText(m);
                clickButton(m, QMessageBox::Ok);
            }, 60000);
            trigger(w, "saveFileAct");
            QVERIFY(allModalsAnswered());
            QVERIFY2(shown.startsWith(QStringLiteral("Cannot save file|The file ") + QDir::toNativeSeparators(target)
                                      + QStringLiteral(" could not be written."))
                         && shown.contains(QStringLiteral("No space left on device")),
                     qPrintable(shown));
            QCOMPARE(fileHash(target), before);
            QCOMPARE(filesIn(full), QStringList{QStringLiteral("inventory.hwd")});
            QVERIFY2(A::fileModified(w), "a failed save must keep the changes unsaved");
            QVERIFY(A::action(w, "saveFileAct")->isEnabled());
            QCOMPARE(fileHash(A::workFileName(w)), working);
            A::setModified(w, false);
        }
    }

    // The save prompt on closing writes the file before the window closes.
    void closeWithSaveSavesFirst()
    {
        const QString target = pathOf(QStringLiteral("closing.hwd"));
        MainWindow w;
        w.show();
        openChanged(w, large, target);
        const QByteArray working = fileHash(A::workFileName(w));
        SaveTicks ticks(A::inventory(w));
        QString asked;
        answerNextModal([&](QWidget *m) {
            asked = messageText(m);
            clickButton(m, QMessageBox::Save);
        });
        QVERIFY2(w.close(), "the window should close after its changes were saved");
        QVERIFY(allModalsAnswered());
        QCOMPARE(asked, QStringLiteral("The document has been modified|Do you want to save your changes?"));
        QVERIFY2(ticks.ticks > 0, "no timer ticked while the file was written on closing");
        QVERIFY(!A::fileOpen(w));
        QCOMPARE(fileHash(target), working);
        QCOMPARE(filesIn(temp), QStringList());
    }

    // Closing the window while the file is written waits for the save, then
    // closes: the file is whole, and nothing is asked when it succeeded.
    void closingDuringASaveWaitsForIt()
    {
        const QString target = pathOf(QStringLiteral("midsave.hwd"));
        MainWindow w;
        w.show();
        openChanged(w, large, target);
        const QByteArray working = fileHash(A::workFileName(w));
        // Nothing is to be asked: a question here means the close ran under the save.
        QStringList asked;
        QTimer questions;
        questions.setInterval(10);
        connect(&questions, &QTimer::timeout, &w, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                asked << messageText(box);
                clickButton(box, QMessageBox::Cancel);
            }
        });
        questions.start();
        bool closedAtOnce = true;
        SaveTicks ticks(A::inventory(w), [&] { closedAtOnce = w.close(); });
        trigger(w, "saveFileAct");
        QVERIFY2(asked.isEmpty(), qPrintable(asked.join(QLatin1Char('\n'))));
        QVERIFY2(ticks.ticks > 0, "the save ended before the window could be closed during it");
        QVERIFY2(!closedAtOnce, "the window closed under a running save");
        QCOMPARE(fileHash(target), working);
        QTRY_VERIFY2_WITH_TIMEOUT(!w.isVisible(), "the close asked for during the save never came", 10000);
        QVERIFY2(asked.isEmpty(), qPrintable(asked.join(QLatin1Char('\n'))));
        QVERIFY(allModalsAnswered());
        QVERIFY(!A::fileOpen(w));
        QCOMPARE(filesIn(temp), QStringList());
        QCOMPARE(InventoryFile::leftoversOf(target), QStringList());
    }
};

QTEST_MAIN(TestMainWindowSave)
#include "test_mainwindow_save.moc"
