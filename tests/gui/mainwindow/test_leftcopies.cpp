// Working copies that a run leaves behind when it does not end through its
// window: a real child process runs the window and is killed (SIGKILL, as a
// crash or a power loss ends it) or told to stop (SIGTERM, SIGINT, SIGHUP);
// this process then starts as the next run does.

#include "inventory/workfile.h"
#include "common/sql.h"
#include "support/inventoryfiles.h"
#include "support/isolation.h"
#include "support/mainwindowaccess.h"
#include "support/modal.h"
#include "support/result.h"

#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using A = MainWindowTestAccess;
using namespace TestSupport;

namespace {

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString itemName(int id, const QSqlDatabase &db = QSqlDatabase::database())
{
    QSqlQuery q(db);
    return Sql::run(q, QStringLiteral("SELECT itemName FROM items WHERE id = ?"), {id}) && q.next()
               ? q.value(0).toString()
               : QString();
}

// The item names of the inventory file at `path`, in id order.
QString namesIn(const QString &path)
{
    const QString name = QStringLiteral("namesIn");
    QStringList names;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QSqlQuery q(db);
        if (db.open() && q.exec(QStringLiteral("SELECT itemName FROM items ORDER BY id")))
            while (q.next())
                names << q.value(0).toString();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return names.join(QLatin1Char(','));
}

} // namespace

class TestLeftCopies : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString temp; // TMPDIR of this process and of the children
    QString file; // the user's inventory: Item 1, Item 2
    QList<QProcess *> children;

    QString pathOf(const QString &name) const { return dir.filePath(name); }

    // Starts the child on `what` (a file, or "new"), changed or not, and
    // waits until it has its working copy; returns that copy's path.
    QString startChild(QProcess &child, const QString &what, bool change)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), temp);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), pathOf(QStringLiteral("child-config")));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(HOARDWELL_SESSION_CHILD), {what, change ? "1" : "0"});
        if (!child.waitForStarted(10000))
            return QString();
        QByteArray line;
        while (!line.endsWith('\n') && child.waitForReadyRead(20000))
            line += child.readAll();
        return line.startsWith("ready ") ? QString::fromLocal8Bit(line.mid(6).trimmed()) : QString();
    }

    // Ends the child by `signal` and waits for it.
    void endChild(QProcess &child, int signal)
    {
        QVERIFY(::kill(pid_t(child.processId()), signal) == 0);
        QVERIFY2(child.waitForFinished(20000), "the child did not end");
        // A handled signal is raised again once the window is gone.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    }

    // Runs the start-up offer and answers its one question with `button`;
    // returns the question (title|text), empty when none came.
    QString offerAndAnswer(MainWindow &w, const QString &button)
    {
        QString shown;
        answerNextModal(
            [&](QWidget *m) {
                shown = messageText(m);
                clickButtonText(m, button);
            },
            3000);
        w.offerLeftCopies();
        resetModals();
        return shown;
    }

    QString expectedQuestion(const QString &name, const QString &copy) const
    {
        return QStringLiteral("Unsaved copy found|An unsaved copy of %1 from %2 was found.")
            .arg(name, QLocale().toString(QFileInfo(copy).lastModified(), QLocale::ShortFormat));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        isolateSettings(pathOf(QStringLiteral("settings")));
        temp = pathOf(QStringLiteral("temp"));
        QVERIFY(QDir().mkpath(temp));
        qputenv("TMPDIR", QFile::encodeName(temp));
        QVERIFY(QFileInfo::exists(QStringLiteral(HOARDWELL_SESSION_CHILD)));
    }

    void init()
    {
        file = pathOf(QStringLiteral("house.hwd"));
        QFile::remove(file);
        QString why;
        QVERIFY2(makeInventoryFile(file, 2, 10, &why), qPrintable(why));
    }

    void cleanup()
    {
        resetModals();
        for (QProcess *child : std::as_const(children)) {
            child->kill();
            child->waitForFinished(10000);
        }
        qDeleteAll(children);
        children.clear();
        const QStringList left = filesIn(temp);
        for (const QString &name : left)
            QFile::remove(temp + QLatin1Char('/') + name);
        QCOMPARE(left, QStringList());
    }

    void killedRunsCopyIsOfferedBack_data()
    {
        QTest::addColumn<bool>("untitled");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("later"); // checked on a worker after it opens, as a large file is
        QTest::newRow("a file, Open") << false << "Open" << false;
        QTest::newRow("a file, Open, checked later") << false << "Open" << true;
        QTest::newRow("a file, Discard") << false << "Discard" << false;
        QTest::newRow("a new inventory, Open") << true << "Open" << false;
    }

    // Killed with unsaved changes, a run leaves its copy; the next start asks
    // about it. Open shows the changes, unsaved, under the file's name (the
    // file itself untouched until Save); Discard deletes the copy.
    void killedRunsCopyIsOfferedBack()
    {
        QFETCH(bool, untitled);
        QFETCH(QString, answer);
        QFETCH(bool, later);
        auto *child = new QProcess;
        children << child;
        const QString copy = startChild(*child, untitled ? QStringLiteral("new") : file, true);
        QVERIFY2(!copy.isEmpty(), "the child did not open its inventory");
        QCOMPARE(filesIn(temp), workingCopyFiles(copy));
        QVERIFY(::kill(pid_t(child->processId()), SIGKILL) == 0);
        QVERIFY(child->waitForFinished(20000));
        QCOMPARE(filesIn(temp), workingCopyFiles(copy));

        MainWindow w;
        Inventory *doc = A::inventory(w);
        doc->setLaterCheckThreshold(later ? 0 : 1 << 30);
        QSignalSpy checked(doc, &Inventory::checkFinished);
        const QString expected = expectedQuestion(untitled ? QStringLiteral("a new inventory") : native(file), copy);
        QCOMPARE(offerAndAnswer(w, answer), expected);
        QCOMPARE(namesIn(file), QStringLiteral("Item 1,Item 2"));
        if (answer == QLatin1String("Discard")) {
            QCOMPARE(filesIn(temp), QStringList());
            QVERIFY(!A::fileOpen(w));
            QCOMPARE(offerAndAnswer(w, answer), QString()); // asked once only
            return;
        }
        QVERIFY(A::fileOpen(w));
        QVERIFY2(A::fileModified(w), "the copy's changes must show as unsaved");
        QCOMPARE(A::curFile(w), untitled ? QString() : file);
        QCOMPARE(A::workFileName(w), copy);
        QCOMPARE(itemName(900), QStringLiteral("Added before the end"));
        // Before any event: the check's answer may come in with the rows.
        if (later)
            QVERIFY2(!A::action(w, "saveFileAct")->isEnabled(), "Save must wait for the check");
        QTRY_COMPARE(A::model(w)->rowCount(), untitled ? 1 : 3);
        if (later) {
            QVERIFY2(checked.count() > 0 || checked.wait(30000), "the later check never answered");
            QCOMPARE(doc->damage(), QString());
            QVERIFY(A::fileModified(w));
        }
        QVERIFY(A::action(w, "saveFileAct")->isEnabled());

        const QString saved = untitled ? pathOf(QStringLiteral("rescued.hwd")) : file;
        if (untitled)
            answerNextModal([&](QWidget *m) { acceptFileDialog(m, saved); });
        trigger(w, "saveFileAct");
        QVERIFY(allModalsAnswered());
        QVERIFY(!A::fileModified(w));
        QCOMPARE(namesIn(saved), untitled ? QStringLiteral("Added before the end")
                                          : QStringLiteral("Item 1,Item 2,Added before the end"));
        QVERIFY(w.close());
        QCOMPARE(filesIn(temp), QStringList()); // the copy is an ordinary working copy now
        QFile::remove(pathOf(QStringLiteral("rescued.hwd")));
    }

    // A copy found damaged (a power loss mid-write) gets the damage question;
    // Cancel leaves it for the next start, and it is asked about again.
    void damagedLeftCopyCanBeKept()
    {
        auto *child = new QProcess;
        children << child;
        const QString copy = startChild(*child, file, true);
        QVERIFY2(!copy.isEmpty(), "the child did not open its inventory");
        QVERIFY(::kill(pid_t(child->processId()), SIGKILL) == 0);
        QVERIFY(child->waitForFinished(20000));
        QString why;
        QVERIFY2(spoilIndexEntry(copy, &why), qPrintable(why));

        MainWindow w;
        const QString expected = expectedQuestion(native(file), copy);
        QString damage;
        answerNextModal([&](QWidget *m) { clickButtonText(m, QStringLiteral("Open")); });
        answerNextModal([&](QWidget *m) {
            damage = messageText(m);
            clickButton(m, QMessageBox::Cancel);
        });
        w.offerLeftCopies();
        QVERIFY(allModalsAnswered());
        QVERIFY2(damage.startsWith("Damaged file|" + native(copy) + " is damaged. SQLite reports:\n"), qPrintable(damage));
        QVERIFY2(damage.contains("Cancel keeps the copy for the next start."), qPrintable(damage));
        QVERIFY(!A::fileOpen(w));
        QCOMPARE(filesIn(temp), workingCopyFiles(copy));
        QCOMPARE(offerAndAnswer(w, QStringLiteral("Discard")), expected);
        QCOMPARE(filesIn(temp), QStringList());
    }

    void endBySignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("changed");
        for (const auto &[name, number] : {std::pair{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}}) {
            QTest::addRow("%s, no changes", name) << number << false;
            QTest::addRow("%s, changes", name) << number << true;
        }
    }

    // Told to stop, a run ends in order: an unchanged copy goes, a changed one
    // stays for the next start, which offers it.
    void endBySignal()
    {
        QFETCH(int, signal);
        QFETCH(bool, changed);
        auto *child = new QProcess;
        children << child;
        const QString copy = startChild(*child, file, changed);
        QVERIFY2(!copy.isEmpty(), "the child did not open its inventory");
        endChild(*child, signal);
        QCOMPARE(namesIn(file), QStringLiteral("Item 1,Item 2"));
        if (!changed) {
            QCOMPARE(filesIn(temp), QStringList());
            return;
        }
        QCOMPARE(filesIn(temp), workingCopyFiles(copy));
        MainWindow w;
        const QString expected = expectedQuestion(native(file), copy);
        QCOMPARE(offerAndAnswer(w, QStringLiteral("Discard")), expected);
        QCOMPARE(filesIn(temp), QStringList());
    }

    // Another run's copy is its own while that run lives: not offered, not
    // touched. Once it is gone, its changed copy is offered.
    void copyOfARunningProgramIsLeftAlone()
    {
        auto *child = new QProcess;
        children << child;
        const QString copy = startChild(*child, file, true);
        QVERIFY2(!copy.isEmpty(), "the child did not open its inventory");
        const QByteArray before = readFile(copy);
        {
            MainWindow w;
            QCOMPARE(offerAndAnswer(w, QStringLiteral("Discard")), QString());
            QVERIFY(!A::fileOpen(w));
        }
        QCOMPARE(filesIn(temp), workingCopyFiles(copy));
        QCOMPARE(readFile(copy), before);
        QCOMPARE(child->state(), QProcess::Running);

        endChild(*child, SIGTERM);
        MainWindow w;
        const QString expected = expectedQuestion(native(file), copy);
        QCOMPARE(offerAndAnswer(w, QStringLiteral("Discard")), expected);
        QCOMPARE(filesIn(temp), QStringList());
    }

    void sessionEndAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("changedAfter"); // a change after a Discard
        QTest::newRow("Save") << int(QMessageBox::Save) << false;
        QTest::newRow("Discard") << int(QMessageBox::Discard) << false;
        QTest::newRow("Discard, changed after") << int(QMessageBox::Discard) << true;
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << false;
    }

    // The session's end asks about unsaved changes as closing does; Cancel
    // keeps the session from ending. A Discard then drops the changes when the
    // end comes, unless the inventory changed again meanwhile.
    void sessionEndAsks()
    {
        QFETCH(int, answer);
        QFETCH(bool, changedAfter);
        MainWindow w;
        Inventory *doc = A::inventory(w);
        QVERIFY_RESULT(doc->open(file));
        A::setupModel(w);
        QVERIFY_RESULT(Sql::exec(QStringLiteral("INSERT INTO items (id, itemName, locationId) VALUES (900, 'New', 1)"), {}, doc->database()));
        A::markModified(w);
        const QString copy = A::workFileName(w);
        QString shown;
        answerNextModal([&](QWidget *m) {
            shown = messageText(m);
            clickButton(m, answer);
        });
        const bool mayEnd = A::sessionMayEnd(w);
        QVERIFY(allModalsAnswered());
        QCOMPARE(shown, QStringLiteral("The document has been modified|Do you want to save your changes?"));
        QCOMPARE(mayEnd, answer != QMessageBox::Cancel);
        QCOMPARE(A::fileModified(w), answer != QMessageBox::Save);
        QCOMPARE(namesIn(file), answer == QMessageBox::Save ? QStringLiteral("Item 1,Item 2,New")
                                                            : QStringLiteral("Item 1,Item 2"));
        if (changedAfter)
            QVERIFY_RESULT(Sql::exec(QStringLiteral("UPDATE items SET itemName = 'Newer' WHERE id = 900"), {}, doc->database()));

        // The end the session then sends.
        QSignalSpy ended(&w, &MainWindow::endedBySignal);
        w.endBySignal();
        QCOMPARE(ended.count(), 1);
        QVERIFY(!A::fileOpen(w));
        const bool kept = answer == QMessageBox::Cancel || changedAfter;
        QCOMPARE(filesIn(temp), kept ? workingCopyFiles(copy) : QStringList());
        if (kept) {
            const QString expected = expectedQuestion(native(file), copy);
            QCOMPARE(offerAndAnswer(w, QStringLiteral("Discard")), expected);
        }
    }
};

QTEST_MAIN(TestLeftCopies)
#include "test_leftcopies.moc"
