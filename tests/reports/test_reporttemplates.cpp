/*
 * Tests ReportTemplates, which keeps report templates in templates.hwt in the current directory as
 * one Base64 token of a byte stream. The stream is a one-byte count, then for each template a Qt
 * string name, a type byte, a 32-bit field count, the field strings and a sort string, with a null
 * string stored as length 0xFFFFFFFF. Before each test, init makes a fresh folder t current, and
 * the test appends through append and checks the file bytes and what read gives back. Further
 * tests cover the 255-record cap, blank, missing and damaged files, and saves that fail on a full
 * disk or in a folder without write permission, which must leave the old file as it was.
 */
#include "reports/reporttemplates.h"
#include "support/reporttemplate.h"
#include "support/result.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <sys/fsuid.h>
#include <unistd.h>

namespace {

// Type 0 with two fields and a sort title; its record is 79 bytes: name 4+8, type 1, field count
// 4, "Item Name" 4+18, "Location" 4+16, sort "Location" 4+16.
ReportTemplate home()
{
    return {QStringLiteral("Home"), 0, {QStringLiteral("Item Name"), QStringLiteral("Location")},
            QStringLiteral("Location")};
}

// The sort is a null QString, not an empty one, so its record ends with the null marker 0xFFFFFFFF
// rather than a length of 0.
ReportTemplate rooms()
{
    return {QStringLiteral("Rooms"), 1, {QStringLiteral("Location")}, QString()};
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // A failed open gives a text that is not Base64, so a later comparison fails instead of
    // matching an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // QVERIFY2 and QCOMPARE in a void helper return from the helper on failure and mark the
    // running test failed; the caller carries on.
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(f.errorString()));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// A Qt string as the stream holds it: byte length, then UTF-16BE.
QByteArray qtString(const QString &s)
{
    QByteArray out(4, '\0');
    // The length counts bytes, two per UTF-16 unit: "Rooms" gives 10, so the prefix is 00 00 00 0A
    // and the whole is 14 bytes.
    qToBigEndian<quint32>(quint32(s.size() * 2), out.data());
    for (QChar c : s) {
        out += char(c.unicode() >> 8);
        out += char(c.unicode() & 0xff);
    }
    return out;
}

// A 32-bit count in the stream's big-endian order: uint32(1) is 00 00 00 01.
QByteArray uint32(quint32 v)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(v, out.data());
    return out;
}

QStringList names(const QVector<ReportTemplate> &templates)
{
    QStringList n;
    for (const ReportTemplate &t : templates)
        n << t.name;
    return n;
}

// Lowers the file-system identity of this thread to "nobody" while it
// lives, so that a read-only directory refuses writes also to root.
class AsNobody
{
public:
    // Root is judged once here, so the destructor undoes only what the constructor changed, and a
    // thread that is not root keeps its identity throughout.
    AsNobody() : root(geteuid() == 0)
    {
        if (root)
            setfsuid(65534);
    }
    ~AsNobody()
    {
        if (root)
            setfsuid(0);
    }

private:
    bool root;
};

} // namespace

class TestReportTemplates : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString path;

private slots:
    // One QTemporaryDir serves every test of this object, so the file left by an earlier test is
    // removed here; mkpath also succeeds when t already exists.
    void init()
    {
        // The file lives in the current directory.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("t")));
        QVERIFY(QDir::setCurrent(dir.filePath(QStringLiteral("t"))));
        path = dir.filePath(QStringLiteral("t/templates.hwt"));
        QFile::remove(path);
    }
    // Moves the current directory out of t; init makes it current again before the next test.
    void cleanup() { QDir::setCurrent(QDir::tempPath()); }

    void fileIsInTheCurrentDirectory()
    {
        // filePath follows the current directory at the time of the call, which init has just set
        // to t.
        QCOMPARE(ReportTemplates::filePath(), QDir::current().absolutePath() + QStringLiteral("/templates.hwt"));
        QVERIFY_RESULT(ReportTemplates::append(home()));
        QVERIFY2(QFile::exists(path), qPrintable(path));
    }

    void workedExampleByteForByte()
    {
        // A fresh folder has no file, and read gives no templates.
        QVERIFY(ReportTemplates::read().isEmpty());
        const Result first = ReportTemplates::append(home());
        QVERIFY2(first.ok(), qPrintable(first.error()));
        const QByteArray text = fileBytes(path);
        QCOMPARE(text, QByteArray("AQAAAAgASABvAG0AZQAAAAACAAAAEgBJAHQAZQBtACAATgBhAG0AZQAAABAATABvAGMAYQB0AGkAbwBuAAAAEAB"
                                  "MAG8AYwBhAHQAaQBvAG4="));
        // 108 Base64 characters decode to 80 bytes: the count byte plus Home's 79-byte record.
        QCOMPARE(text.size(), 108);
        const QByteArray homeBytes = QByteArray::fromBase64(text);
        QCOMPARE(homeBytes.size(), 80);

        QVERIFY_RESULT(ReportTemplates::append(rooms()));
        const QByteArray text2 = fileBytes(path);
        // The whole file is a single token, with no line breaks or spaces.
        QVERIFY2(!text2.contains('\n') && !text2.contains(' '), text2.constData());
        // With AbortOnBase64DecodingErrors, any stray character makes the result empty, and the
        // size check below then fails.
        const QByteArray bytes = QByteArray::fromBase64(text2, QByteArray::AbortOnBase64DecodingErrors);
        // 80 bytes plus Rooms' 43-byte record (name 4+10, type 1, field count 4, "Location" 4+16,
        // null sort 4) gives 123.
        QCOMPARE(bytes.size(), 123);
        // The count byte is rewritten from 1 to 2 while Home's bytes stay as they were.
        QCOMPARE(quint8(bytes.at(0)), quint8(2));
        // Home's record is carried over unchanged.
        QCOMPARE(bytes.mid(1, 79), homeBytes.mid(1));
        const QByteArray roomsRecord = qtString(QStringLiteral("Rooms")) + QByteArray(1, '\x01') + uint32(1)
            + qtString(QStringLiteral("Location")) + QByteArray("\xFF\xFF\xFF\xFF", 4);
        QCOMPARE(bytes.mid(80).toHex(' '), roomsRecord.toHex(' '));
        // The file holds exactly the padded standard Base64 of the bytes and nothing else.
        QCOMPARE(text2, bytes.toBase64());

        const QVector<ReportTemplate> read = ReportTemplates::read();
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(0), home());
        QCOMPARE(read.at(1), rooms());
        // Null and non-null sorts come back as they went in, so read keeps the two apart.
        QVERIFY(read.at(1).sort.isNull());
        QVERIFY(!read.at(0).sort.isNull());
    }

    void recordsRoundTrip_data()
    {
        QTest::addColumn<QVector<ReportTemplate>>("templates");
        QTest::newRow("fields in chosen order")
            << QVector<ReportTemplate>{{"Mine", 0, {"Total Price", "Item Name", "Category"}, "Category"}};
        // append adds a record even when its name already exists, and both come back in the order
        // they were appended.
        QTest::newRow("same name twice")
            << QVector<ReportTemplate>{{"Twice", 0, {"Item Name"}, "Item Name"}, {"Twice", 1, {"Category"}, QString()}};
        // Empty names, an empty field text, an empty field list, non-ASCII text and a type above 1
        // must all survive the round trip.
        QTest::newRow("empty and non-Latin texts")
            << QVector<ReportTemplate>{{"", 0, {"Städte ✓", ""}, ""}, {"Ω", 7, {}, QString()}};
    }
    void recordsRoundTrip()
    {
        QFETCH(QVector<ReportTemplate>, templates);
        for (const ReportTemplate &t : templates)
            QVERIFY_RESULT(ReportTemplates::append(t));
        const QVector<ReportTemplate> read = ReportTemplates::read();
        // The size is compared first, so the at() calls below stay in range.
        QCOMPARE(read.size(), templates.size());
        for (int i = 0; i < read.size(); ++i) {
            QCOMPARE(read.at(i), templates.at(i));
        }
    }

    void pieTemplateStoresANullSort()
    {
        QVERIFY_RESULT(ReportTemplates::append(rooms()));
        const QByteArray bytes = QByteArray::fromBase64(fileBytes(path));
        // The last four bytes of Rooms' record are the marker of its null sort.
        QCOMPARE(bytes.right(4), QByteArray("\xFF\xFF\xFF\xFF", 4));
        // An empty sort title is stored as length 0, not as null.
        ReportTemplate empty = home();
        empty.sort = QStringLiteral("");
        QVERIFY_RESULT(ReportTemplates::append(empty));
        // The empty-sort record appended after it ends the file with 00 00 00 00.
        QCOMPARE(QByteArray::fromBase64(fileBytes(path)).right(4), QByteArray(4, '\0'));
    }

    void fullFileHolds255AndRefusesThe256th()
    {
        QVector<ReportTemplate> many;
        for (int i = 1; i <= 255; ++i)
            many.append({QStringLiteral("T%1").arg(i), quint8(i % 2), {"Item Name"}, i % 2 ? QString() : "Item Name"});
        // encode builds the full file in one step rather than through 255 appends.
        writeFile(path, ReportTemplates::encode(many).toBase64());
        // The single count byte is at its largest value, 255.
        QCOMPARE(quint8(QByteArray::fromBase64(fileBytes(path)).at(0)), quint8(0xFF));
        const QVector<ReportTemplate> read = ReportTemplates::read();
        QCOMPARE(read.size(), 255);
        QCOMPARE(read.last().name, QStringLiteral("T255"));

        const QByteArray before = fileBytes(path);
        const Result refused = ReportTemplates::append(home());
        QVERIFY_FAILURE(refused);
        QVERIFY2(refused.error().contains(QLatin1String("255")), qPrintable(refused.error()));
        // A refused append leaves the file byte for byte as it was.
        QCOMPARE(fileBytes(path), before);
    }

    void countZeroReadsAsNone()
    {
        // Whatever follows a count of 0 is dropped by the next save.
        writeFile(path, (QByteArray(1, '\0') + qtString("left over")).toBase64());
        QVERIFY(ReportTemplates::read().isEmpty());
        QVERIFY_RESULT(ReportTemplates::append(home()));
        // 80 bytes is exactly the count byte plus Home's record, so the stray string is gone.
        QCOMPARE(QByteArray::fromBase64(fileBytes(path)).size(), 80);
        QCOMPARE(names(ReportTemplates::read()), QStringList{"Home"});
    }

    void blankOrMissingFileReadsAsNone_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("empty") << QByteArray() << true;
        // Only spaces, tabs and newlines.
        QTest::newRow("blank") << QByteArray(" \n\t \n") << true;
    }
    void blankOrMissingFileReadsAsNone()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        if (exists)
            writeFile(path, content);
        QVERIFY(ReportTemplates::read().isEmpty());
        QVERIFY_RESULT(ReportTemplates::append(home()));
        QCOMPARE(names(ReportTemplates::read()), QStringList{"Home"});
    }

    void tokenAfterBlanksAndWithNewlineIsRead()
    {
        // read skips the blanks and newlines around the token.
        writeFile(path, "\n  " + ReportTemplates::encode({home(), rooms()}).toBase64() + "\n");
        QCOMPARE(names(ReportTemplates::read()), (QStringList{"Home", "Rooms"}));
    }

    void damagedFilesReadWithoutCrash_data()
    {
        QTest::addColumn<QByteArray>("fileContent");
        QTest::addColumn<QStringList>("readable");
        const QByteArray two = ReportTemplates::encode({home(), rooms()});
        // Home's record without the count byte, reused to build the damaged files below.
        const QByteArray homeRecord = two.mid(1, 79);
        QTest::newRow("not Base64 at all") << QByteArray("%%%%!!!!") << QStringList();
        // 40 characters decode to 30 bytes, which stops short of the end of Home's record at byte
        // 80, so no record is whole.
        QTest::newRow("Base64 cut inside the first record") << two.toBase64().left(40) << QStringList();
        // 130 characters reach past byte 80 but not to 123, so Home is whole and Rooms is cut.
        QTest::newRow("Base64 cut inside the second record") << two.toBase64().left(130) << QStringList{"Home"};
        // The count claims 200 records; reading stops at the end of the data, after Home.
        QTest::newRow("count larger than the records") << (QByteArray(1, char(200)) + homeRecord).toBase64()
                                                        << QStringList{"Home"};
        // A name that claims close to 2 GiB of bytes while only two follow must give no template.
        QTest::newRow("name length beyond the data") << (QByteArray(1, '\1') + uint32(0x7FFFFFF0u) + "xx").toBase64()
                                                      << QStringList();
        // Three bytes cannot hold whole UTF-16 units.
        QTest::newRow("odd name length") << (QByteArray(1, '\1') + uint32(3) + "abc").toBase64() << QStringList();
        // The second record is X of type 0 with a field count of 0xFFFFFFFE and no fields after
        // it, so only Home is kept.
        QTest::newRow("field list of four billion") << (QByteArray(1, '\2') + homeRecord + qtString("X")
                                                        + QByteArray(1, '\0') + uint32(0xFFFFFFFEu))
                                                           .toBase64()
                                                    << QStringList{"Home"};
        // The second record has no fields and a sort length of 0xFFFFFFF0, past the end of the
        // data.
        QTest::newRow("sort length beyond the data") << (QByteArray(1, '\2') + homeRecord + qtString("X")
                                                         + QByteArray(1, '\0') + uint32(0) + uint32(0xFFFFFFF0u))
                                                            .toBase64()
                                                     << QStringList{"Home"};
        // A count of 255 with no record after it.
        QTest::newRow("count byte only") << QByteArray(1, char(255)).toBase64() << QStringList();
    }
    void damagedFilesReadWithoutCrash()
    {
        QFETCH(QByteArray, fileContent);
        QFETCH(QStringList, readable);
        writeFile(path, fileContent);
        QCOMPARE(names(ReportTemplates::read()), readable);
        // A save keeps what was whole and adds the new record after it.
        QVERIFY_RESULT(ReportTemplates::append(rooms()));
        // After reading a damaged file, append writes the readable records plus Rooms, which drops
        // the damaged tail.
        QCOMPARE(names(ReportTemplates::read()), readable + QStringList{"Rooms"});
    }

    void fullDiskKeepsTheOldFile()
    {
        // Mounting a file system needs root, so the test is skipped for other users.
        if (geteuid() != 0)
            QSKIP("mounting a small file system needs root");
        const QString disk = dir.filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(disk));
        QProcess mount;
        // A 64 KiB tmpfs can be filled quickly.
        mount.start(QStringLiteral("mount"), {"-t", "tmpfs", "-o", "size=64k", "tmpfs", disk});
        QVERIFY2(mount.waitForFinished() && mount.exitCode() == 0, mount.readAllStandardError().constData());
        // This runs on every way out of the test, a failed QVERIFY included; it leaves the mount
        // first because umount refuses a file system that is a process's current directory.
        const auto unmount = qScopeGuard([disk] {
            QDir::setCurrent(QDir::tempPath());
            QProcess::execute(QStringLiteral("umount"), {disk});
        });
        // templates.hwt goes to the current directory, so this puts it on the small disk.
        QVERIFY(QDir::setCurrent(disk));
        const QString file = disk + QStringLiteral("/templates.hwt");

        QVERIFY_RESULT(ReportTemplates::append(home()));
        const QByteArray before = fileBytes(file);
        // Fill the rest of the disk.
        QFile filler(disk + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // Writes 4 KiB blocks until a short write or a failed flush shows that the disk is full.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();

        ReportTemplate big = rooms();
        // 40 fields of 23 characters take 40 × 50 = 2000 bytes, about 2.7 KB in Base64, far larger
        // than Home's 108-byte file.
        big.fields = QStringList(40, QStringLiteral("Appraisal Email Address"));
        const Result failed = ReportTemplates::append(big);
        QVERIFY2(!failed.ok(), "a save onto a full disk was reported as done");
        QVERIFY2(failed.error().contains(QLatin1String("space")), qPrintable(failed.error()));
        QCOMPARE(fileBytes(file), before);
        // No temporary or partial file remains beside the old one.
        QCOMPARE(QDir(disk).entryList(QDir::Files), (QStringList{"filler", "templates.hwt"}));
    }

    void failedWriteIsReportedAndKeepsTheOldFile()
    {
        QVERIFY_RESULT(ReportTemplates::append(home()));
        const QByteArray before = fileBytes(path);
        const QString folder = QFileInfo(path).absolutePath();
        // Let "nobody" reach the folder, but not write into it.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadOther | QFileDevice::ExeOther);
        // t loses every write bit, for its owner as well.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                          | QFileDevice::ExeOther);
        Result failed;
        {
            // The changed identity covers only this append; the destructor restores it at the
            // closing brace, before the permissions are restored.
            AsNobody nobody;
            failed = ReportTemplates::append(rooms());
        }
        // Owner write is given back so that QTemporaryDir can delete t and its file.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QVERIFY_FAILURE(failed);
        // "ermission" matches both "Permission" and "permission".
        QVERIFY2(failed.error().contains(path) && failed.error().contains(QLatin1String("ermission")),
                 qPrintable(failed.error()));
        QCOMPARE(fileBytes(path), before);
        // The failed save left no temporary file in t.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"templates.hwt"});
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestReportTemplates)
#include "test_reporttemplates.moc"
