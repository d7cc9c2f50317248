/*
 * Checks how InventoryFile::copyOf treats what a user might open. The cases are a valid inventory,
 * copies spoiled by truncation, flipped bytes, zeroed pages or a bad index entry, a file whose
 * rows are still in a -wal file, and entries that are not regular readable files. initTestCase
 * builds one valid inventory whose bytes and content hash every openedFiles row starts from. Each
 * row writes its variant into a fresh folder, opens it while a watchdog thread guards against a
 * blocking pipe, and sorts the result into whole, damaged, foreign or refused. Further tests cover
 * the deferred check, opening under a tight address-space limit in a child process, and leftovers
 * beside the file.
 */
#include "inventory/inventoryfile.h"
#include "support/inventoryfiles.h"
#include "support/result.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdlib>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Damaged and foreign files, made from a valid inventory, opened the way the
// program opens them: each is refused with its reason, reported as damaged
// with SQLite's words, or opens whole; the user's file is never written.
namespace {

using TestSupport::readFile;

// What opening a file must give.
enum Expect { Whole, Damaged, Foreign, Refused };

// How the test spoils the valid inventory.
enum Spoil { Keep, Truncate, FlipByte, ZeroPage, IndexEntry, Wal, Pipe, Folder, Unreadable, Device };

// Filled from one open. problem stays -1 and the texts stay empty when no open took place, for
// instance when the child process did not run.
struct Outcome {
    int problem = -1;
    QString error;
    QString damage;
    // Set only for an undamaged working copy, so comparing it with a hash checks that every row
    // came across.
    QByteArray copyHash;
    char writeVersion = 0; // header byte 18 of the working copy: 1 rollback journal, 2 WAL
    QString why; // when the test could not get an outcome
};

QString describe(const Outcome &o)
{
    // One line for failure messages. why comes last and is empty when the open itself ran.
    return QStringLiteral("problem %1, error \"%2\", damage \"%3\" %4").arg(o.problem).arg(o.error, o.damage, o.why);
}

// Check::Now is the default, so damage is found while copying. laterCheckGivesTheSameVerdict uses
// Check::Later instead.
Outcome open(const QString &path, InventoryFile::Check check = InventoryFile::Check::Now)
{
    Outcome outcome;
    const Expected<InventoryFile::WorkingCopy> copy = InventoryFile::copyOf(path, check);
    outcome.problem = copy.kind();
    outcome.error = copy.error();
    outcome.damage = copy->damage;
    // The hash and the journal byte are read only when there is a working copy and it was found
    // whole.
    if (copy->file && copy->damage.isEmpty()) {
        outcome.copyHash = TestSupport::contentHash(copy->file->fileName(), &outcome.why);
        // Reads header byte 18 from the working copy on disk, not from the user's file.
        outcome.writeVersion = readFile(copy->file->fileName()).mid(18, 1).at(0);
    }
    return outcome;
}

// The unreadable file: read as an unprivileged user (root reads anything).
Outcome openAsOtherUser(const QString &path)
{
    // The child returns its result as the text kind|error, which is split again below.
    const TestSupport::ChildOutcome child = TestSupport::runInChild(
        [&] {
            const Expected<InventoryFile::WorkingCopy> copy = InventoryFile::copyOf(path);
            return QString::number(copy.kind()) + QLatin1Char('|') + copy.error();
        },
        true);
    Outcome outcome;
    if (!child.ran) {
        outcome.why = child.why;
        return outcome;
    }
    outcome.problem = child.report.section(QLatin1Char('|'), 0, 0).toInt();
    // section(…, 1) with no end keeps everything after the first bar, so an error that itself
    // holds a bar stays whole.
    outcome.error = child.report.section(QLatin1Char('|'), 1);
    return outcome;
}

int pageSize(const QByteArray &file)
{
    // Bytes 16 and 17 of the SQLite header hold the page size, big-endian, and the value 1 stands
    // for 65536, which does not fit in two bytes. For example, 0x10 0x00 gives 4096.
    const int size = (uchar(file[16]) << 8) | uchar(file[17]);
    return size == 1 ? 65536 : size;
}

// A database in WAL mode as another SQLite program leaves it while running
// or after a crash: rows committed but not yet checkpointed into the file.
// Returns the hash of all rows.
QByteArray makeWalFile(const QString &dir, const QString &path, QString *why)
{
    // Built next to the target and removed at the end, so only the copied snapshot stays in the
    // folder.
    const QString source = dir + QStringLiteral("/source.db");
    if (!TestSupport::makeInventoryFile(source, 100, 200, why))
        return QByteArray();
    QByteArray hash;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("wal"));
        db.setDatabaseName(source);
        if (!db.open()) {
            *why = db.lastError().text();
            return QByteArray();
        }
        QSqlQuery q(db);
        // WAL mode with automatic checkpoints off keeps the inserted copies of every item (ids +
        // 1000, names ending "(late)") and the renamed location 1 in the -wal file only.
        for (const char *statement : {"PRAGMA journal_mode=WAL", "PRAGMA wal_autocheckpoint=0",
                                      "INSERT INTO items (id, itemName, locationId) SELECT id + 1000, itemName || ' "
                                      "(late)', 1 FROM items",
                                      "UPDATE locations SET location = 'garage' WHERE id = 1"}) {
            if (!q.exec(QLatin1String(statement))) {
                *why = QLatin1String(statement) + QStringLiteral(": ") + q.lastError().text();
                return QByteArray();
            }
        }
        // Snapshot the three files while the other program still has them.
        for (const char *side : {"", "-wal", "-shm"})
            QFile::copy(source + QLatin1String(side), path + QLatin1String(side));
        // The checkpoint after the snapshot folds the -wal into the source. The hash taken below
        // then covers every row, the same rows an open of the snapshot must show.
        q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        db.close();
    }
    // Removed only after the block ends, when no QSqlDatabase handle to the connection is left.
    QSqlDatabase::removeDatabase(QStringLiteral("wal"));
    hash = TestSupport::contentHash(source, why);
    QFile::remove(source);
    QFile::remove(source + QStringLiteral("-wal"));
    QFile::remove(source + QStringLiteral("-shm"));
    // Empty when any step failed, with the reason in why.
    return hash;
}

} // namespace

class TestOpenChecks : public QObject
{
    Q_OBJECT

    QTemporaryDir m_base;
    // Valid inventory made once for the whole test case. Its bytes are the start of every spoiled
    // copy, and its hash is what a whole open must give.
    QString m_valid;
    QByteArray m_validBytes;
    QByteArray m_validHash;

private slots:
    void initTestCase()
    {
        QVERIFY(m_base.isValid());
        m_valid = m_base.filePath(QStringLiteral("valid.hwd"));
        QString why;
        QVERIFY2(TestSupport::makeInventoryFile(m_valid, 300, 300, &why), qPrintable(why));
        m_validBytes = readFile(m_valid);
        m_validHash = TestSupport::contentHash(m_valid, &why);
        QVERIFY2(!m_validHash.isEmpty(), qPrintable(why));
        // At least 20 pages, so the middle page lies well inside the data and the page-based
        // spoils hit distinct pages.
        QVERIFY2(m_validBytes.size() / pageSize(m_validBytes) >= 20, "the inventory should span many pages");
    }

    void openedFiles_data()
    {
        QTest::addColumn<int>("spoil");
        QTest::addColumn<qint64>("where"); // bytes for Truncate/FlipByte; page number (-1: middle, -2: last)
        QTest::addColumn<int>("expect");
        QTest::addColumn<QString>("mentions"); // in the error or the damage

        QTest::newRow("valid") << int(Keep) << qint64(0) << int(Whole) << "";
        QTest::newRow("truncated to nothing") << int(Truncate) << qint64(0) << int(Foreign) << "not a Hoardwell";
        QTest::newRow("truncated in the header") << int(Truncate) << qint64(50) << int(Damaged) << "malformed";
        QTest::newRow("truncated after the header") << int(Truncate) << qint64(100) << int(Damaged) << "malformed";
        QTest::newRow("truncated to one page") << int(Truncate) << qint64(4096) << int(Damaged) << "malformed";
        QTest::newRow("truncated to half") << int(Truncate) << qint64(-2) << int(Damaged) << "malformed";
        // An empty mention matches any damage text. These rows only require the file to be
        // reported damaged.
        QTest::newRow("last page cut short") << int(Truncate) << qint64(-1) << int(Damaged) << "";
        // Offset 0 is the start of the header's magic string and 16 its page size. A file spoiled
        // there is taken for something else rather than a damaged inventory.
        QTest::newRow("header magic flipped") << int(FlipByte) << qint64(0) << int(Foreign) << "not a Hoardwell";
        QTest::newRow("page size flipped") << int(FlipByte) << qint64(16) << int(Foreign) << "not a Hoardwell";
        // Offset 100 is the first byte after the 100-byte header, which is the page type of page
        // 1.
        QTest::newRow("schema page type flipped") << int(FlipByte) << qint64(100) << int(Damaged) << "malformed";
        // For FlipByte a negative where counts into the middle page: -1 is its first byte, -4 its
        // fourth and -9 its ninth, as computed in openedFiles.
        QTest::newRow("middle page type flipped") << int(FlipByte) << qint64(-1) << int(Damaged) << "";
        QTest::newRow("middle page cell count flipped") << int(FlipByte) << qint64(-4) << int(Damaged) << "";
        QTest::newRow("middle page cell pointer flipped") << int(FlipByte) << qint64(-9) << int(Damaged) << "";
        QTest::newRow("second page zeroed") << int(ZeroPage) << qint64(2) << int(Damaged) << "";
        QTest::newRow("middle page zeroed") << int(ZeroPage) << qint64(-1) << int(Damaged) << "";
        QTest::newRow("last page zeroed") << int(ZeroPage) << qint64(-2) << int(Damaged) << "";
        // Every page well formed, but the key index lists a row that is not there.
        QTest::newRow("index entry points nowhere") << int(IndexEntry) << qint64(0) << int(Damaged)
                                                    << "missing from index sqlite_autoindex_items_1";
        QTest::newRow("rows still in -wal") << int(Wal) << qint64(0) << int(Whole) << "";
        QTest::newRow("named pipe") << int(Pipe) << qint64(0) << int(Refused) << "named pipe";
        QTest::newRow("folder") << int(Folder) << qint64(0) << int(Refused) << "folder";
        QTest::newRow("device") << int(Device) << qint64(0) << int(Refused) << "device";
        QTest::newRow("unreadable") << int(Unreadable) << qint64(0) << int(Refused) << "Permission denied";
    }

    void openedFiles()
    {
        QFETCH(int, spoil);
        QFETCH(qint64, where);
        QFETCH(int, expect);
        QFETCH(QString, mentions);

        QTemporaryDir dir;
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7755)));
        QString path = dir.filePath(QStringLiteral("house.hwd"));
        QByteArray bytes = m_validBytes;
        QByteArray expectedHash = m_validHash;
        const int page = pageSize(bytes);
        const qint64 pages = bytes.size() / page;
        // With 40 pages this is page 21.
        const qint64 middlePage = pages / 2 + 1; // 1-based, well inside the items table
        QString why;

        switch (Spoil(spoil)) {
        case Keep:
        case IndexEntry: // once the file is written, below
            break;
        case Truncate:
            // -2 keeps half the file, and -1 drops half a page. With 4096-byte pages, for example,
            // the last page ends 2048 bytes short.
            bytes.truncate(where == -2 ? bytes.size() / 2 : where == -1 ? bytes.size() - page / 2 : where);
            break;
        case FlipByte: {
            // For where -4, middle page 21 and 4096-byte pages, this gives 20 * 4096 + 3 = 81923.
            // XOR with 0x5a changes the byte whatever it held.
            const qint64 offset = where >= 0 ? where : (middlePage - 1) * page - where - 1;
            bytes[offset] = char(bytes[offset] ^ 0x5a);
            break;
        }
        case ZeroPage: {
            const qint64 number = where == -1 ? middlePage : where == -2 ? pages : where;
            // Pages are 1-based, so page n spans bytes (n - 1) * page up to n * page.
            std::fill(bytes.begin() + (number - 1) * page, bytes.begin() + number * page, '\0');
            break;
        }
        case Wal:
            // The expected hash becomes that of all rows, including the ones still in the -wal
            // file.
            expectedHash = makeWalFile(dir.path(), path, &why);
            QVERIFY2(!expectedHash.isEmpty(), qPrintable(why));
            // These checks make sure the snapshot really depends on its -wal file; otherwise the
            // row would pass without testing anything.
            QVERIFY2(expectedHash != m_validHash, "the -wal file should hold rows the main file lacks");
            QVERIFY(QFileInfo(path + QStringLiteral("-wal")).size() > 0);
            break;
        case Pipe:
            // The pipe is created with no process writing to it.
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
            break;
        case Folder:
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("house.hwd")));
            break;
        case Device:
            path = QStringLiteral("/dev/zero"); // would read for ever
            break;
        case Unreadable:
            break;
        }
        // These rows write their file from bytes. Pipe and Folder made their own entry, Wal copied
        // its files, and Device uses an existing path.
        if (spoil == Keep || spoil == Truncate || spoil == FlipByte || spoil == ZeroPage || spoil == IndexEntry
            || spoil == Unreadable)
            QVERIFY(TestSupport::writeFile(path, bytes));
        if (spoil == IndexEntry)
            QVERIFY2(TestSupport::spoilIndexEntry(path, &why), qPrintable(why));
        if (spoil == Unreadable)
            QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        // A -shm file is SQLite's shared memory for readers: reading writes it.
        const QString before = TestSupport::snapshot(dir.path(), QStringLiteral("-shm"));

        // A pipe with no writer must not block the open: a watchdog opens its
        // writing end after a while, so a blocked test still ends and says so.
        std::atomic<bool> done{false};
        std::atomic<bool> unblocked{false};
        // Polls up to 100 times, 100 ms apart. Opening the pipe read-write and non-blocking gives
        // it a writer, which lets an open waiting for one return; for other rows the thread just
        // ends.
        std::thread watchdog([&] {
            for (int i = 0; i < 100 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!done && spoil == Pipe) {
                unblocked = true;
                const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        });
        const Outcome outcome = spoil == Unreadable ? openAsOtherUser(path) : open(path);
        // Set before join so the watchdog stops polling. It is joined before any check, so it
        // never outlives the locals it captures.
        done = true;
        watchdog.join();
        QVERIFY2(!unblocked, "opening a named pipe blocked");
        // A reason for a missing outcome is accepted only when the row does not expect a whole
        // file.
        QVERIFY2(outcome.why.isEmpty() || expect != Whole, qPrintable(describe(outcome)));

        switch (Expect(expect)) {
        case Whole:
            // Whole means no problem, no damage text, and a copy that holds the expected rows.
            QVERIFY2(outcome.problem == Result::None && outcome.damage.isEmpty(),
                     qPrintable(describe(outcome)));
            QVERIFY2(outcome.copyHash == expectedHash, "the working copy does not hold every row of the file");
            // Saves copy the one file: the working copy must not be in WAL mode.
            QCOMPARE(int(outcome.writeVersion), 1);
            break;
        case Damaged:
            // A damaged file still opens with no problem kind. Its damage text must name the file
            // with SQLite's report and carry more than three characters of detail after the first
            // line.
            QVERIFY2(outcome.problem == Result::None && !outcome.damage.isEmpty(),
                     qPrintable(describe(outcome)));
            QVERIFY2(outcome.damage.contains(QLatin1String("house.hwd is damaged. SQLite reports:\n")),
                     qPrintable(outcome.damage));
            QVERIFY2(outcome.damage.section(QLatin1Char('\n'), 1).trimmed().size() > 3, qPrintable(outcome.damage));
            QVERIFY2(outcome.damage.contains(mentions), qPrintable(outcome.damage));
            break;
        case Foreign:
            // Foreign files come back as NotInventory, with the file name in the error.
            QVERIFY2(outcome.problem == Result::NotInventory, qPrintable(describe(outcome)));
            QVERIFY2(outcome.error.contains(mentions) && outcome.error.contains(QLatin1String("house.hwd")),
                     qPrintable(outcome.error));
            break;
        case Refused:
            // Refused entries come back as CannotRead naming the entry; for the device that name
            // is "zero".
            QVERIFY2(outcome.problem == Result::CannotRead, qPrintable(describe(outcome)));
            QVERIFY2(outcome.error.contains(mentions) && outcome.error.contains(QFileInfo(path).fileName()),
                     qPrintable(outcome.error));
            break;
        }
        // The -shm snapshot of the folder must be the same as before the open.
        QCOMPARE(TestSupport::snapshot(dir.path(), QStringLiteral("-shm")), before);
        if (spoil == Unreadable)
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    // A caller that shows rows before the check gets the same verdict from
    // the later check.
    void laterCheckGivesTheSameVerdict_data()
    {
        QTest::addColumn<bool>("index"); // only an index entry is wrong
        QTest::newRow("zeroed page") << false;
        QTest::newRow("index entry") << true;
    }

    void laterCheckGivesTheSameVerdict()
    {
        QFETCH(bool, index);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("house.hwd"));
        QString why;
        QVERIFY(TestSupport::writeFile(path, m_validBytes));
        // Either a bad index entry or a zeroed middle page; the immediate check must find both.
        QVERIFY2(index ? TestSupport::spoilIndexEntry(path, &why) : TestSupport::zeroMiddlePage(path, &why),
                 qPrintable(why));

        const Expected<InventoryFile::WorkingCopy> now = InventoryFile::copyOf(path);
        QVERIFY2(!now->damage.isEmpty(), "the damage should be found");
        // With Check::Later the copy comes back with no problem and no damage text, but with a
        // working copy to check.
        const Expected<InventoryFile::WorkingCopy> later = InventoryFile::copyOf(path, InventoryFile::Check::Later);
        QCOMPARE(later.kind(), Result::None);
        QVERIFY(later->damage.isEmpty());
        QVERIFY(later->file);
        // The deferred check runs on the working copy, not on the user's file.
        const InventoryFile::Result checked = InventoryFile::checkWorkingCopy(later->file->fileName());
        QVERIFY_FAILURE(checked);
        // The immediate damage text ends with the same message, so both paths report the same
        // words.
        QVERIFY2(now->damage.endsWith(checked.error()), qPrintable(now->damage + QStringLiteral(" / ") + checked.error()));
        // The valid inventory passes the same check, so the failure above comes from the damage.
        QVERIFY_RESULT(InventoryFile::checkWorkingCopy(m_valid));
    }

#ifndef HOARDWELL_SANITIZED // a sanitizer reserves address space of its own; the normal build runs this
    // Opening copies in blocks: a child whose address space could not hold
    // the file once more still opens it whole.
    void openNeedsNoRoomForTheWholeFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.hwd"));
        // 64 MiB of picture data in item 1 makes the file larger than the room the child's limit
        // leaves.
        constexpr qint64 pictureBytes = 64 * 1024 * 1024;
        QString why;
        QVERIFY2(TestSupport::makeInventoryFile(path, 10, 100, &why), qPrintable(why));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("big"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY2(q.exec(QStringLiteral("UPDATE items SET picture = zeroblob(%1) WHERE id = 1").arg(pictureBytes)),
                     qPrintable(q.lastError().text()));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("big"));
        const qint64 size = QFileInfo(path).size();
        // The file must hold the picture, so a second full copy in memory would exceed the limit
        // set in the child.
        QVERIFY(size > pictureBytes);

        const TestSupport::ChildOutcome child = TestSupport::runInChild(
            [&] {
                // Room for what the process already maps plus a third of the file.
                QFile status(QStringLiteral("/proc/self/status"));
                status.open(QIODevice::ReadOnly);
                qint64 mappedKb = 0;
                for (const QByteArray &line : status.readAll().split('\n'))
                    if (line.startsWith("VmSize:"))
                        mappedKb = line.mid(7).trimmed().split(' ').value(0).toLongLong();
                // For example, with 200000 kB mapped the limit is 204800000 bytes plus about 21
                // MiB, a third of 64 MiB.
                const rlim_t room = rlim_t(mappedKb * 1024 + pictureBytes / 3);
                rlimit limit{room, room};
                // Without a VmSize reading, or if the limit does not take, the child reports why
                // instead of opening.
                if (mappedKb == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
                    return QStringLiteral("cannot limit the address space");
                // If 64 MiB can still be allocated, the limit is too loose and the open would
                // prove nothing.
                if (void *probe = std::malloc(size_t(pictureBytes))) { // the limit must bite
                    std::free(probe);
                    return QStringLiteral("the limit leaves room for the whole file");
                }
                const Expected<InventoryFile::WorkingCopy> copy = InventoryFile::copyOf(path);
                // Reported as kind|error followed straight by damage, then |copy size, so a full
                // success reads 0||size of the file.
                return QStringLiteral("%1|%2%3|%4")
                    .arg(copy.kind())
                    .arg(copy.error(), copy->damage)
                    .arg(copy->file ? copy->file->size() : -1);
            },
            false);
        QVERIFY2(child.ran, qPrintable(child.why + QLatin1Char(' ') + child.report));
        // Kind 0, no error, no damage, and a working copy exactly as large as the file.
        QCOMPARE(child.report, QStringLiteral("0||%1").arg(size));
    }
#endif

    // Leftovers of an interrupted save beside the file are named; the file
    // itself is what opens.
    void leftoversAreNamed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("house.hwd"));
        QVERIFY(QFile::copy(m_valid, path));
        // The fallback and a temporary named with temporaryInfix plus six characters must both be
        // listed.
        const QString fallback = InventoryFile::fallbackPath(path);
        const QString temporary = path + InventoryFile::temporaryInfix() + QStringLiteral("Ab12Cd");
        QVERIFY(TestSupport::writeFile(fallback, "older"));
        QVERIFY(TestSupport::writeFile(temporary, "torn"));
        // Neither is listed: a temporary of another file, and one whose suffix is seven characters
        // instead of six.
        QVERIFY(TestSupport::writeFile(dir.filePath(QStringLiteral("other.hwd.hwdtmp")), "not ours"));
        QVERIFY(TestSupport::writeFile(path + InventoryFile::temporaryInfix() + QStringLiteral("toolong"), "x"));

        const Expected<InventoryFile::WorkingCopy> copy = InventoryFile::copyOf(path);
        QCOMPARE(copy.kind(), Result::None);
        // The working copy comes from house.hwd itself, not from the fallback or the temporary.
        QCOMPARE(TestSupport::contentHash(copy->file->fileName()), m_validHash);
        QStringList expected{QFileInfo(fallback).absoluteFilePath(), QFileInfo(temporary).absoluteFilePath()};
        // Both lists are sorted, since the order of leftovers is not part of the check.
        expected.sort();
        QStringList found = copy->leftovers;
        found.sort();
        QCOMPARE(found, expected);
        // The valid file sits in a folder without leftovers, so its list is empty.
        QVERIFY(InventoryFile::copyOf(m_valid)->leftovers.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOpenChecks)
#include "test_openchecks.moc"
