/*
 * Tests the MailUtils helpers on files in one temporary directory. The helpers covered are line
 * and file readers, HTML escaping, length-capped raw C strings, date and time conversion, number
 * parsing, lock-file writers and Base64. Most slots write their input with putFile, call one
 * helper and compare what ends up on disk through fileBytes. initTestCase runs first and fixes the
 * time zone that the date, time and local-time rows are computed for. Each data-driven slot reads
 * its cases from a matching _data function, one row per edge case.
 */
#include "backup/mailutils.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace MailUtils;

namespace {

// Returns "<unreadable>" rather than an empty array when the open fails, so a row that expects an
// empty file cannot pass just because the file is missing.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Truncate drops earlier content, so a slot that reuses one name on every data row starts fresh.
// The check macros return only from this helper: a failed write is recorded as a failure, but the
// caller still runs.
void putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

// Local midnight computed by the C library, independently of Qt.
qint64 cMidnight(int day, int month, int year)
{
    // The zeroed tm puts the time at 00:00:00. tm_isdst = -1 leaves daylight saving to mktime.
    std::tm tm{};
    tm.tm_mday = day;
    tm.tm_mon = month - 1;
    tm.tm_year = year - 1900;
    tm.tm_isdst = -1;
    return qint64(std::mktime(&tm));
}

} // namespace

class TestMailUtils : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Every name resolves inside the one temporary directory, so nothing outlives the test object.
    QString path(const QString &name) const { return dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // A fixed zone one hour east of UTC and the C time locale make the
        // date and time helpers deterministic.
        qputenv("TZ", "XST-1");
        qputenv("LC_ALL", "C");
        // tzset makes the C library read the TZ just set, so cMidnight and the helpers both see a
        // zone one hour east of UTC.
        tzset();
    }

    void readLineAt_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("line");
        QTest::newRow("first") << 1 << "alpha";
        QTest::newRow("third") << 3 << "gamma";
        // The file's fourth line is empty, so this row yields the same "" as the zero, negative
        // and past-the-end rows.
        QTest::newRow("last") << 4 << "";
        QTest::newRow("zero") << 0 << "";
        QTest::newRow("negative") << -2 << "";
        QTest::newRow("past the end") << 9 << "";
    }
    void readLineAt()
    {
        QFETCH(int, n);
        QFETCH(QString, line);
        putFile(path("lines.txt"), "alpha\nbeta\r\ngamma\n\n");
        QCOMPARE(MailUtils::readLineAt(path("lines.txt"), n), line);
        // A missing file gives an empty string, the same as a bad line number.
        QCOMPARE(MailUtils::readLineAt(path("missing.txt"), 1), QString());
    }

    void readJoinedLines()
    {
        putFile(path("joined.txt"), "<?xml version=\"1.0\"?>\n"
                                    "# a comment\n"
                                    "x\n"
                                    "insert(a, b,);\n"
                                    "call();\n"
                                    "\n"
                                    "keep me\n"
                                    "values(1,);\n");
        // The output shows the XML declaration, the "#" line, "x", "call();" and the blank line
        // dropped. In kept lines ",)" becomes ")", and lines are joined by "\n" with none after
        // the last.
        QCOMPARE(MailUtils::readJoinedLines(path("joined.txt")), QString("insert(a, b);\nkeep me\nvalues(1);"));
        QCOMPARE(MailUtils::readJoinedLines(path("missing.txt")), QString());
    }

    void htmlEscape_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("less than") << "<" << "&lt;";
        // Checks that the "&lt;" produced for "<" is not escaped again into "&amp;lt;".
        QTest::newRow("ampersand first") << "a&b<c" << "a&amp;b&lt;c";
        QTest::newRow("entity text stays text") << "&lt;" << "&amp;lt;";
        QTest::newRow("quotes") << "\"'" << "&quot;&apos;";
        // CR and LF become the numeric references &#13; and &#10;.
        QTest::newRow("line ends") << "a\r\nb" << "a&#13;&#10;b";
        QTest::newRow("all") << "<a href=\"x\">&'</a>" << "&lt;a href=&quot;x&quot;&gt;&amp;&apos;&lt;/a&gt;";
    }
    void htmlEscape()
    {
        QFETCH(QString, plain);
        QFETCH(QString, escaped);
        QCOMPARE(MailUtils::htmlEscape(plain), escaped);
        // Each row also runs backwards, so escaping and unescaping must agree on every character
        // in the table.
        QCOMPARE(MailUtils::htmlUnescape(escaped), plain);
    }

    void textFiles()
    {
        const QString f = path("text.txt");
        QVERIFY(MailUtils::writeTextFile(f, "first"));
        // A second write replaces the file: "one" after "first" leaves "one", not "onest".
        QVERIFY(MailUtils::writeTextFile(f, "one"));
        QCOMPARE(fileBytes(f), QByteArray("one"));
        QVERIFY(MailUtils::appendTextLine(f, "two"));
        QVERIFY(MailUtils::appendTextLine(f, "three"));
        // Each append adds "\n" after its text but nothing before it, so "one", "two", "three"
        // give "onetwo\nthree\n".
        QCOMPARE(fileBytes(f), QByteArray("onetwo\nthree\n"));
        QVERIFY(MailUtils::fileExists(f));
        QVERIFY(MailUtils::removeFile(f));
        QVERIFY(!MailUtils::fileExists(f));
        // Removing a file that is already gone reports false.
        QVERIFY(!MailUtils::removeFile(f));
        const QString noFolder = path("no/such/folder/file.txt");
        // Parent folders are not created, so both writers fail here.
        QVERIFY(!MailUtils::writeTextFile(noFolder, "x"));
        QVERIFY(!MailUtils::appendTextLine(noFolder, "x"));
    }

    void concatRawStrings_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<QByteArray>("joined");
        QTest::newRow("short") << QByteArray("ab") << QByteArray("cd") << QByteArray("abcd");
        QTest::newRow("empty") << QByteArray("") << QByteArray("") << QByteArray("");
        // 200 + 54 = 254 bytes fit exactly and come back whole.
        QTest::newRow("exactly 254") << QByteArray(200, 'a') << QByteArray(54, 'b')
                                     << QByteArray(200, 'a') + QByteArray(54, 'b');
        // 255 bytes are cut to 254, the most the joined string holds.
        QTest::newRow("255 cut to 254") << QByteArray(200, 'a') << QByteArray(55, 'b')
                                        << QByteArray(200, 'a') + QByteArray(54, 'b');
        // When the first text alone is over the limit, it is cut to 254 and the second is dropped.
        QTest::newRow("first alone too long") << QByteArray(1000, 'x') << QByteArray("tail") << QByteArray(254, 'x');
    }
    void concatRawStrings()
    {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        QFETCH(QByteArray, joined);
        const RawString raw = MailUtils::concatRawStrings(first.constData(), second.constData());
        QVERIFY(raw);
        QCOMPARE(QByteArray(raw.get()), joined);
    }

    void formatRaw_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("plain") << 1.5 << QByteArray("1.500000");
        QTest::newRow("negative") << -0.25 << QByteArray("-0.250000");
        QTest::newRow("zero") << 0.0 << QByteArray("0.000000");
        // 2^80 (about 1.2e24) needs 32 characters: cut to the 31 that fit.
        QTest::newRow("2^80 cut") << 1208925819614629174706176.0 << QByteArray("1208925819614629174706176.00000");
        // Printed with six decimals, 1e300 has over 300 characters. The empty text marks this row
        // for a length-and-first-digit check only, since the later digits depend on the double's
        // binary value.
        QTest::newRow("huge, cut to 31") << 1e300 << QByteArray();
    }
    void formatRaw()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, text);
        const RawString raw = MailUtils::formatDoubleRaw(value);
        QVERIFY(raw);
        if (!text.isEmpty()) {
            QCOMPARE(QByteArray(raw.get()), text);
        } else {
            // For the "huge" row only the cut length of 31 and the leading '1' are checked.
            QCOMPARE(std::strlen(raw.get()), std::size_t(31));
            QCOMPARE(raw[0], '1');
        }
    }

    void formatIntRaw_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("zero") << 0 << QByteArray("0");
        QTest::newRow("positive") << 42 << QByteArray("42");
        // INT_MIN's magnitude cannot be negated within int, so it must still print all 11
        // characters.
        QTest::newRow("min") << INT_MIN << QByteArray("-2147483648");
        QTest::newRow("max") << INT_MAX << QByteArray("2147483647");
    }
    void formatIntRaw()
    {
        QFETCH(int, value);
        QFETCH(QByteArray, text);
        QCOMPARE(QByteArray(MailUtils::formatIntRaw(value).get()), text);
    }

    void logLine()
    {
        // Bracketing the call with two clock readings lets the second tick over during it. The
        // line must be epoch seconds, " <=logline=> ", then the message.
        const qint64 before = qint64(std::time(nullptr));
        const QString line = MailUtils::logLine("disk full");
        const qint64 after = qint64(std::time(nullptr));
        const QRegularExpressionMatch m = QRegularExpression("^(\\d+) <=logline=> disk full$").match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        QVERIFY(m.captured(1).toLongLong() >= before && m.captured(1).toLongLong() <= after);
    }

    void readFile64k_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("tooLarge");
        QTest::newRow("empty file") << 0 << false;
        QTest::newRow("small") << 10 << false;
        // 65535 bytes is the largest size read in full; from 65536 on, fileTooLargeText comes back
        // instead.
        QTest::newRow("65535 bytes") << 65535 << false;
        QTest::newRow("65536 bytes") << 65536 << true;
        QTest::newRow("100000 bytes") << 100000 << true;
    }
    void readFile64k()
    {
        QFETCH(int, size);
        QFETCH(bool, tooLarge);
        QByteArray content(size, 'z');
        // A newline every 61 bytes checks that line breaks come back unchanged.
        for (int i = 0; i < size; i += 61)
            content[i] = '\n';
        const QString f = path("big.bin");
        putFile(f, content);
        const RawString raw = MailUtils::readFile64k(QFile::encodeName(f).constData());
        QVERIFY(raw);
        QCOMPARE(QByteArray(raw.get()), tooLarge ? QByteArray(fileTooLargeText) : content);
        const RawString missing = MailUtils::readFile64k(QFile::encodeName(path("missing")).constData());
        QVERIFY(missing);
        // A missing file gives a valid RawString holding an empty string, not a null one.
        QCOMPARE(missing[0], '\0');
    }

    void roundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("back");
        QTest::newRow("ascii") << "plain text" << "plain text";
        // The byte 0xE9 must survive both the ASCII and the Latin-1 round trip.
        QTest::newRow("latin1") << QString::fromLatin1("caf\xe9") << QString::fromLatin1("caf\xe9");
        // The QString holds 7 characters with an embedded NUL. All three conversions stop there
        // and return "abc".
        QTest::newRow("ends at NUL") << QString::fromLatin1("abc\0def", 7) << "abc";
        QTest::newRow("empty") << "" << "";
    }
    void roundTrips()
    {
        QFETCH(QString, text);
        QFETCH(QString, back);
        QCOMPARE(MailUtils::asciiRoundTrip(text), back);
        QCOMPARE(MailUtils::latin1RoundTrip(text), back);
        QCOMPARE(MailUtils::fromRawString(MailUtils::toRawString(text).constData()), back);
    }

    void fromRawStringKeepsPercent()
    {
        // Percent signs and "%1" stay literal, so the text is not used as a format string. A null
        // pointer gives an empty string.
        QCOMPARE(MailUtils::fromRawString("100% %1 %2"), QString("100% %1 %2"));
        QCOMPARE(MailUtils::fromRawString(nullptr), QString());
    }

    void dateToTime_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        QTest::addColumn<qint64>("seconds");
        // Every rejected date yields this same value when read as a 64-bit number.
        const qint64 invalid = 0xFFFFFFFFLL;
        QTest::newRow("ordinary") << 5 << 3 << 2010 << cMidnight(5, 3, 2010);
        // A day or month of 0 is taken as 1, so 0/0/2020 is 1 January 2020.
        QTest::newRow("day and month 0") << 0 << 0 << 2020 << cMidnight(1, 1, 2020);
        QTest::newRow("day 0") << 0 << 7 << 2021 << cMidnight(1, 7, 2021);
        // Local midnight of 2 January 1970 is 86400 - 3600 = 82800 seconds, because the zone is
        // one hour east of UTC.
        QTest::newRow("second of 1970") << 2 << 1 << 1970 << qint64(86400 - 3600);
        // Local midnight of 1 January 1970 is -3600, before the epoch, and so it is rejected.
        QTest::newRow("local midnight before the epoch") << 1 << 1 << 1970 << invalid;
        QTest::newRow("before 1970") << 1 << 6 << 1969 << invalid;
        // 31 February is rejected rather than rolled into March.
        QTest::newRow("31 February") << 31 << 2 << 2020 << invalid;
        QTest::newRow("month 13") << 1 << 13 << 2020 << invalid;
        QTest::newRow("past 32 bits") << 1 << 1 << 2200 << invalid;
    }
    void dateToTime()
    {
        QFETCH(int, day);
        QFETCH(int, month);
        QFETCH(int, year);
        QFETCH(qint64, seconds);
        QCOMPARE(qint64(MailUtils::dateToTime(day, month, year)), seconds);
    }

    void formatLocalTime_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        // The epoch reads 01:00 because the zone set in initTestCase is one hour ahead.
        QTest::newRow("epoch") << qint64(0) << "Thursday 01 January 1970 01:00";
        // 1267797789 is 14:03:09 UTC on 5 March 2010. One hour ahead gives 15:03, and the seconds
        // are not shown.
        QTest::newRow("2010") << qint64(1267797789) << "Friday 05 March 2010 15:03";
    }
    void formatLocalTime()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(MailUtils::formatLocalTime(seconds), text);
    }

    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::addColumn<int>("loose");
        // Spaces inside the digits are ignored, so "1 000" reads as 1000.
        QTest::newRow("thousand with space") << "1 000" << true << 1000;
        QTest::newRow("padded") << "  42 " << true << 42;
        QTest::newRow("negative") << "-7" << true << -7;
        // isNumber accepts fractions and exponents, but toIntLoose gives 0 for them.
        QTest::newRow("fraction") << "12.5" << true << 0;
        QTest::newRow("exponent") << "1e3" << true << 0;
        QTest::newRow("letters") << "abc" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        // This text counts as a number, but it overflows int, so the loose value is 0. A 0 is
        // therefore also what non-numbers give.
        QTest::newRow("too large for int") << "99999999999" << true << 0;
    }
    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, number);
        QFETCH(int, loose);
        QCOMPARE(MailUtils::isNumber(text), number);
        QCOMPARE(MailUtils::toIntLoose(text), loose);
    }

    void readFileLatin1()
    {
        // The ninth byte count includes a NUL at index 4, and reading stops there, giving "café".
        putFile(path("latin.txt"), QByteArray("caf\xe9\0rest", 9));
        QCOMPARE(MailUtils::readFileLatin1(path("latin.txt")), QString::fromLatin1("caf\xe9"));
        QCOMPARE(MailUtils::readFileLatin1(path("missing.txt")), QString());
    }

    void lockFileWriters_data()
    {
        QTest::addColumn<bool>("utf8");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        // é and € in UTF-8. The Latin-1 row uses only é, as € has no Latin-1 byte.
        const QString accents = QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac");
        QTest::newRow("utf8 ascii") << true << "plain ascii\n" << QByteArray("plain ascii\n");
        QTest::newRow("utf8 accents") << true << accents << QByteArray("caf\xc3\xa9 \xe2\x82\xac");
        QTest::newRow("latin1 ascii") << false << "plain ascii\n" << QByteArray("plain ascii\n");
        QTest::newRow("latin1 accents") << false << QString::fromUtf8("caf\xc3\xa9") << QByteArray("caf\xe9");
    }
    void lockFileWriters()
    {
        QFETCH(bool, utf8);
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const QString f = path("target.txt");
        QVERIFY((utf8 ? MailUtils::writeFileUtf8 : MailUtils::writeFileLatin1)(f, text));
        QCOMPARE(fileBytes(f), bytes);
        // A successful write leaves no ".tmplocks" file behind.
        QVERIFY(!QFile::exists(f + ".tmplocks"));
        // For ASCII text, each lock-file writer must produce the same bytes as writeTextFile.
        if (text.startsWith("plain")) {
            QVERIFY(MailUtils::writeTextFile(path("plain.txt"), text));
            QCOMPARE(fileBytes(f), fileBytes(path("plain.txt")));
        }
    }

    void lockFileWritersFailures()
    {
        // A lock file that cannot be created or read: the target is still written, empty.
        const QString f = path("blocked.txt");
        // A directory with the lock file's name keeps the lock file from being made.
        QVERIFY(QDir(dir.path()).mkdir("blocked.txt.tmplocks"));
        putFile(f, "old content");
        QVERIFY(MailUtils::writeFileUtf8(f, "new content"));
        QCOMPARE(fileBytes(f), QByteArray());
        // A target that cannot be opened gives false.
        QVERIFY(QDir(dir.path()).mkdir("adir"));
        // A directory as target cannot be opened as a file, so the writer reports false.
        QVERIFY(!MailUtils::writeFileLatin1(path("adir"), "x"));
        QVERIFY(!MailUtils::writeFileUtf8(path("no/such/folder/x.txt"), "x"));
    }

    void base64_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("one byte") << "a" << "YQ==" << "a";
        QTest::newRow("two bytes") << "ab" << "YWI=" << "ab";
        QTest::newRow("no fill") << "abc" << "YWJj" << "abc";
        // 100 bytes encode to well past one line. The expected text comes from
        // QByteArray::toBase64, which inserts no line breaks.
        QTest::newRow("long has no line breaks") << QString(100, 'q') << QString::fromLatin1(QByteArray(100, 'q').toBase64())
                                                 << QString(100, 'q');
        // Encoding covers all five bytes, NUL included ("YWIAY2Q="), but decoding stops at the
        // NUL, leaving "ab".
        QTest::newRow("ends at NUL") << QString::fromLatin1("ab\0cd", 5) << "YWIAY2Q=" << "ab";
    }
    void base64()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QFETCH(QString, decoded);
        QCOMPARE(MailUtils::base64Encode(text), encoded);
        QCOMPARE(MailUtils::base64Decode(encoded), decoded);
    }

    void removeSpaces_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        // Spaces go everywhere, inside and around the text.
        QTest::newRow("around and between") << "  a b  " << "ab";
        QTest::newRow("tabs trimmed") << "\t1 0\t" << "10";
        // Tabs are trimmed only at the ends; an inner tab stays.
        QTest::newRow("inner tab kept") << "a\tb" << "a\tb";
        QTest::newRow("empty") << "" << "";
    }
    void removeSpaces()
    {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QCOMPARE(MailUtils::removeSpaces(text), result);
    }

    void writeStreamFile()
    {
        const QByteArray f = QFile::encodeName(path("stream.txt"));
        QVERIFY(MailUtils::writeStreamFile(f.constData(), "a longer first text"));
        QVERIFY(MailUtils::writeStreamFile(f.constData(), "second"));
        // The shorter second text replaces the file whole, with no tail of the longer first one
        // left behind.
        QCOMPARE(fileBytes(path("stream.txt")), QByteArray("second"));
        // A missing folder makes the write report false.
        QVERIFY(!MailUtils::writeStreamFile(QFile::encodeName(path("no/such/x")).constData(), "x"));
    }
};

// Runs the slots under a QCoreApplication, with no GUI. The moc include is needed because the
// Q_OBJECT class lives in this .cpp.
QTEST_GUILESS_MAIN(TestMailUtils)
#include "test_mailutils.moc"
