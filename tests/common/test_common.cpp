/*
 * Tests the shared pieces: the print constants, the ItemFields column table, the Sql helpers and
 * the Settings wrapper. The Sql tests each open a fresh SQLite connection through ScratchDatabase,
 * which names the connection and gives it a folder of its own, so no two tests share tables. The
 * direct-read tests run each statement once through QSqlQuery and once through Sql::readRows and
 * require the same rows, cell by cell. The settings test points QSettings at a temporary folder in
 * INI format and then reads back the raw keys that Settings wrote.
 */
#include "common/constants.h"
#include "common/itemfields.h"
#include "common/settings.h"
#include "common/sql.h"
#include "support/result.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

namespace {

// A connection of its own, to a database in a folder of its own (or in
// memory); closed and removed with it.
class ScratchDatabase
{
public:
    enum Place { OnDisk, InMemory };
    // m_dir is declared before m_name, so it already exists when the body builds the file path
    // inside it; the result of open is not kept, and each test checks isOpen itself.
    explicit ScratchDatabase(const QString &name, Place place = OnDisk) : m_name(name)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // ":memory:" gives a database that lives only as long as this connection.
        db.setDatabaseName(place == InMemory ? QStringLiteral(":memory:") : m_dir.filePath(name + QStringLiteral(".db")));
        db.open();
    }
    // The connection is closed and removed in the body, before the members are destroyed, so the
    // folder holding the file goes only after the connection is gone.
    ~ScratchDatabase()
    {
        database().close();
        QSqlDatabase::removeDatabase(m_name);
    }
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;

    // false keeps Qt from opening the connection on lookup; the constructor has already opened it.
    QSqlDatabase database() const { return QSqlDatabase::database(m_name, false); }

private:
    QTemporaryDir m_dir;
    QString m_name;
};

} // namespace

class TestCommon : public QObject
{
    Q_OBJECT

private slots:
    void headerTemplateIsTheTwoCellTable()
    {
        // Filling the one argument with an empty string leaves an empty left cell and the &date;
        // entity in the right one.
        QCOMPARE(Hoardwell::printHeaderTemplate.size(), 136);
        const QString filled = Hoardwell::printHeaderTemplate.arg(QString());
        QVERIFY(filled.contains(QLatin1String("<td align=\"left\"><strong></strong></td>")));
        QVERIFY(filled.contains(QLatin1String("<td align=\"right\"><strong>&date;</strong></td>")));
    }

    void weekdayAndMonthIndexing()
    {
        // dayOfWeek counts Monday as 1 and month counts January as 1, so both need one taken off:
        // this Friday gives index 4 and its December index 11.
        const QDate friday(2026, 12, 18);
        QCOMPARE(Hoardwell::dayNames.at(friday.dayOfWeek() - 1), QStringLiteral("Fri"));
        QCOMPARE(Hoardwell::monthNames.at(friday.month() - 1), QStringLiteral("Dec"));
        QCOMPARE(Hoardwell::dayNames.size(), 7);
        QCOMPARE(Hoardwell::monthNames.size(), 12);
    }

    void fieldTableHasThirtyCaptionedColumns()
    {
        QCOMPARE(ItemFields::all().size(), int(ItemFields::ColumnCount));
        int captioned = 0;
        for (int c = 0; c < ItemFields::ColumnCount; ++c) {
            const auto &f = ItemFields::field(c);
            QCOMPARE(f.column, c);
            // Only columns from FirstVisible to LastVisible carry a caption, and only columns 1 to
            // 9 are shown by default; the count of captioned columns must equal VisibleCount.
            const bool visible = c >= ItemFields::FirstVisible && c <= ItemFields::LastVisible;
            QCOMPARE(QByteArray(f.caption).isEmpty(), !visible);
            QCOMPARE(f.shownByDefault, c >= 1 && c <= 9);
            captioned += visible;
        }
        QCOMPARE(captioned, ItemFields::VisibleCount);
        QCOMPARE(QByteArray(ItemFields::field(28).caption), QByteArray("Appraisal Phone Number"));
    }

    void literalDoublesQuotes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("literal");
        // Each single quote is doubled and the whole is wrapped in quotes, so O'Brien becomes
        // 'O''Brien' and an empty string becomes ''; in the injection row the whole input stays
        // one string literal.
        QTest::newRow("plain") << "lamp" << "'lamp'";
        QTest::newRow("empty") << "" << "''";
        QTest::newRow("quote") << "O'Brien" << "'O''Brien'";
        QTest::newRow("injection") << "x' OR '1'='1" << "'x'' OR ''1''=''1'";
    }
    void literalDoublesQuotes()
    {
        QFETCH(QString, text);
        QFETCH(QString, literal);
        QCOMPARE(Sql::literal(text), literal);
    }

    void literalRoundTripsThroughSqlite()
    {
        const ScratchDatabase scratch(QStringLiteral("lit"), ScratchDatabase::InMemory);
        QSqlDatabase db = scratch.database();
        QVERIFY(db.isOpen());
        {
            QSqlQuery q(db);
            // The text holds quotes, a comment marker and a semicolon; selecting its literal must
            // give the same text back, so none of it is read as SQL.
            const QString awkward = QStringLiteral("it's a 'test' -- ; DROP TABLE x");
            QVERIFY(q.exec(QStringLiteral("SELECT ") + Sql::literal(awkward)));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), awkward);
        }
    }

    void nextIdFollowsTheLargestId()
    {
        const ScratchDatabase scratch(QStringLiteral("ids"));
        QSqlDatabase db = scratch.database();
        QVERIFY(db.isOpen());
        {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (id int PRIMARY KEY, name text)")));
            // An empty table gives 1. With ids 1, 5 and 3 the largest is 5, so 6; once 5 is
            // deleted the largest is 3, so 4, whatever gaps lie below it.
            QCOMPARE(Sql::nextId(QStringLiteral("t"), db).value(), 1);
            QVERIFY(q.exec(QStringLiteral("INSERT INTO t VALUES (1, ''), (5, 'a'), (3, 'b')")));
            QCOMPARE(Sql::nextId(QStringLiteral("t"), db).value(), 6);
            QVERIFY(q.exec(QStringLiteral("DELETE FROM t WHERE id = 5")));
            QCOMPARE(Sql::nextId(QStringLiteral("t"), db).value(), 4);
            // No id at all, and the driver's reason instead.
            const Expected<int> none = Sql::nextId(QStringLiteral("no_such_table"), db);
            QVERIFY_FAILURE(none);
            QVERIFY2(none.error().contains(QLatin1String("no_such_table")), qPrintable(none.error()));
        }
    }

    // Bound values go in as values; a failure carries the driver's text.
    void sqlHelperBindsAndReports()
    {
        const ScratchDatabase scratch(QStringLiteral("helper"));
        QSqlDatabase db = scratch.database();
        QVERIFY(db.isOpen());
        {
            // An empty list binds nothing. The quoted text goes in as a bound value and must read
            // back unchanged.
            QVERIFY_RESULT(Sql::exec(QStringLiteral("CREATE TABLE t (id int, name text)"), {}, db));
            const QString quoted = QStringLiteral("O'Brien'); DROP TABLE t; --");
            const Result inserted = Sql::exec(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {1, quoted}, db);
            QVERIFY2(inserted, qPrintable(inserted.error()));
            QSqlQuery q(db);
            // Sql::run executes on a query the caller holds, so its rows can be stepped through
            // afterwards with next.
            const Result read = Sql::run(q, QStringLiteral("SELECT name FROM t WHERE id = ?"), {1});
            QVERIFY2(read, qPrintable(read.error()));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), quoted);

            const Result bad = Sql::exec(QStringLiteral("INSERT INTO nowhere VALUES (?)"), {1}, db);
            QVERIFY_FAILURE(bad);
            QVERIFY2(bad.error().contains(QStringLiteral("nowhere")), qPrintable(bad.error()));
            // The trigger aborts every insert into t with its own message, and that message must
            // reach the error of the Result.
            const Result locked = [&db] {
                Sql::exec(QStringLiteral("CREATE TRIGGER stop BEFORE INSERT ON t BEGIN SELECT RAISE(ABORT, 'no more rows'); END"),
                          {}, db);
                return Sql::exec(QStringLiteral("INSERT INTO t VALUES (2, 'x')"), {}, db);
            }();
            QVERIFY2(locked.error().contains(QStringLiteral("no more rows")), qPrintable(locked.error()));
        }
    }

    // Rows read straight from SQLite carry the values, types and nulls a
    // QSqlQuery gives, for stored values and for bound ones alike.
    void directReadGivesWhatQtGives_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("encoding");
        // Rows cover stored values, the same in a UTF-16 database, one bound id, literals and SQL
        // functions in the select list, and bound values of many Qt types, among them null values,
        // empty strings and byte arrays, integers beyond 32 and 63 bits, dates and times.
        QTest::newRow("stored values") << QStringLiteral("SELECT * FROM t ORDER BY rowid") << QVariantList() << QString();
        QTest::newRow("stored values, a database in UTF-16")
            << QStringLiteral("SELECT * FROM t ORDER BY rowid") << QVariantList() << QStringLiteral("UTF-16le");
        QTest::newRow("an id bound") << QStringLiteral("SELECT name, price FROM t WHERE id = ?") << QVariantList{qint64(2)} << QString();
        QTest::newRow("literals") << QStringLiteral("SELECT *, 'it''s', typeof('1'), '', ifnull(notes, '') || 'x' FROM t "
                                                    "WHERE name <> 'x' OR name IS NULL OR price = '1e3' OR name = '' "
                                                    "ORDER BY rowid")
                                  << QVariantList() << QString();
        QTest::newRow("bound values of every kind")
            << QStringLiteral("SELECT ?, ?, ?, ?, ?, ?, ?, typeof(?)")
            << QVariantList{qint64(1) << 40, QStringLiteral("it's \u00e9t\u00e9"), QByteArray("\0\x01\xff", 3), 2.5,
                            QVariant(QMetaType::fromType<QString>()), true, QDate(2026, 12, 16), QString()} << QString();
        QTest::newRow("dates, times and nulls bound")
            << QStringLiteral("SELECT ?, ?, typeof(?), typeof(?), ?, typeof(?), ?, typeof(?), typeof(?), typeof(?)")
            << QVariantList{QDateTime(QDate(2026, 12, 16), QTime(4, 30, 5, 7)), QTime(23, 59, 1, 2), QDate(), QByteArray(),
                            qulonglong(1) << 63, QVariant(), 7u, QStringLiteral(""),
                            QDateTime(QDate(), QTime(1, 0)), QUuid()} << QString();
    }
    void directReadGivesWhatQtGives()
    {
        QFETCH(QString, statement);
        QFETCH(QVariantList, values);
        QFETCH(QString, encoding);
        const ScratchDatabase scratch(QStringLiteral("direct"));
        QSqlDatabase db = scratch.database();
        QVERIFY(db.isOpen());
        if (!encoding.isEmpty())
            QVERIFY_RESULT(Sql::exec(QStringLiteral("PRAGMA encoding = %1").arg(Sql::literal(encoding)), {}, db));
        {
            QVERIFY_RESULT(Sql::exec(QStringLiteral("CREATE TABLE t (id int, name char(50), price char(50), weight real, "
                                                    "picture blob, notes text)"), {}, db));
            // The stored rows mix nulls, empty strings, numbers in text columns, a blob, text
            // outside the basic plane and a line break.
            const QList<QVariantList> stored = {
                {1, QStringLiteral("Lamp"), QStringLiteral("12.50"), 1.25, QByteArray("\x89PNG\0", 5), QString()},
                {2, QString(), 7, -0.5, QVariant(), QStringLiteral("\u65e5\u672c \U0001F600")},
                {3, QStringLiteral(""), QStringLiteral("1e3"), 3.0, QByteArray(), QStringLiteral("line\nbreak")},
            };
            for (const QVariantList &row : stored)
                QVERIFY_RESULT(Sql::exec(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)"), row, db));
            // The largest 64-bit integer and a blob, written as literals rather than bound.
            QVERIFY_RESULT(Sql::exec(QStringLiteral("INSERT INTO t VALUES (9223372036854775807, NULL, 12, 1e300, x'00', '')"), {}, db));
            // Text another program could leave: half a surrogate pair, bytes that are not UTF-8.
            QVERIFY_RESULT(Sql::exec(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"),
                                     {5, QString(QChar(0xD800)) + QStringLiteral("x\u00e9")}, db));
            QVERIFY_RESULT(Sql::exec(QStringLiteral("INSERT INTO t (id, name, notes) VALUES (6, CAST(x'c080ff41' AS TEXT), "
                                                    "CAST(x'41' AS TEXT))"), {}, db));

            QList<QVariantList> expected;
            QSqlQuery query(db);
            // The rows QSqlQuery gives are the reference; forward-only reads them once, in order.
            query.setForwardOnly(true);
            QVERIFY_RESULT(Sql::run(query, statement, values));
            while (query.next()) {
                QVariantList row;
                for (int c = 0; c < query.record().count(); ++c)
                    row << query.value(c);
                expected << row;
            }
            // A statement that gave no rows would let the comparison below pass with nothing
            // compared.
            QVERIFY(!expected.isEmpty());
            QList<QVariantList> direct;
            // readRows hands each row to the callback as a vector it may move from; the row is
            // turned into a list to compare with the reference.
            const auto take = [&direct](QVector<QVariant> &&row) { direct << row.toList(); };
            const Result read = Sql::readRows(db, statement, values, take);
            QVERIFY2(read, qPrintable(read.error()));
            QCOMPARE(direct.size(), expected.size());
            for (int r = 0; r < expected.size(); ++r) {
                QCOMPARE(direct.at(r).size(), expected.at(r).size());
                for (int c = 0; c < expected.at(r).size(); ++c) {
                    const QVariant &want = expected.at(r).at(c);
                    const QVariant &got = direct.at(r).at(c);
                    // Type and nullness are checked besides the value, so each cell must agree in
                    // all three; the message shows both sides.
                    QVERIFY2(got.metaType() == want.metaType() && got.isNull() == want.isNull() && got == want,
                             qPrintable(QStringLiteral("row %1 column %2: %3 %4%5, Qt gives %6 %7%8")
                                            .arg(r).arg(c)
                                            .arg(QString::fromLatin1(got.typeName()), got.toString(), got.isNull() ? QStringLiteral(" (null)") : QString())
                                            .arg(QString::fromLatin1(want.typeName()), want.toString(), want.isNull() ? QStringLiteral(" (null)") : QString())));
                }
            }
        }
    }

    // A statement SQLite refuses is refused with SQLite's reason before a row
    // is read, by the read and by the check alike; a second statement is
    // refused as Qt refuses it; rows read before a failure are handed over.
    void directReadRefuses_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("rowsBefore");
        QTest::addColumn<bool>("prepared"); // the check takes it
        // The first three rows are refused when the statement is prepared, so the check refuses
        // them too; too few values and a failure on a later row only show when the statement runs,
        // so the check, which takes no values, accepts them.
        QTest::newRow("syntax") << QStringLiteral("SELECT name FROM t WHERE WHERE") << QVariantList() << QStringLiteral("syntax") << 0 << false;
        QTest::newRow("no such column") << QStringLiteral("SELECT nosuch FROM t") << QVariantList() << QStringLiteral("nosuch") << 0 << false;
        QTest::newRow("a second statement") << QStringLiteral("SELECT 1; DELETE FROM t") << QVariantList()
                                            << QStringLiteral("multiple statements") << 0 << false;
        QTest::newRow("too few values") << QStringLiteral("SELECT ? + ?") << QVariantList{1} << QStringLiteral("count") << 0 << true;
        // Rows 1 and 2 hold valid JSON strings and row 3 an open brace, so json() fails on the
        // third row after two rows were handed over.
        QTest::newRow("fails on the third row")
            << QStringLiteral("SELECT json(name) FROM t")
            << QVariantList() << QStringLiteral("malformed JSON") << 2 << true;
    }
    void directReadRefuses()
    {
        QFETCH(QString, statement);
        QFETCH(QVariantList, values);
        QFETCH(QString, reason);
        QFETCH(int, rowsBefore);
        QFETCH(bool, prepared);
        const ScratchDatabase scratch(QStringLiteral("refuse"));
        QSqlDatabase db = scratch.database();
        QVERIFY(db.isOpen());
        {
            QVERIFY_RESULT(Sql::exec(QStringLiteral("CREATE TABLE t (id int, name text)"), {}, db));
            QVERIFY_RESULT(Sql::exec(QStringLiteral("INSERT INTO t VALUES (1, '\"a\"'), (2, '\"b\"'), (3, '{'), (4, '\"d\"')"), {}, db));
            int rows = 0;
            // The callback only counts rows, to show how many were handed over before the failure.
            const Result read = Sql::readRows(db, statement, values, [&rows](QVector<QVariant> &&) { ++rows; });
            QVERIFY2(!read, qPrintable(statement));
            QVERIFY2(read.error().contains(reason, Qt::CaseInsensitive), qPrintable(read.error()));
            QCOMPARE(rows, rowsBefore);
            const Result checked = Sql::check(db, statement);
            QVERIFY2(checked.ok() == prepared, qPrintable(checked.error()));
            // For a statement refused at prepare, the check gives the very text the read gave, and
            // Qt's own prepare refuses it as well.
            if (!prepared) {
                QCOMPARE(checked.error(), read.error());
                QSqlQuery qt(db);
                QVERIFY2(!qt.prepare(statement), "Qt takes what the check refuses");
            }
        }
    }

    // Keys by name and index, the window's flags stored as 1 and 0 and other
    // flags as booleans, absent keys give nothing.
    void settingsKeys()
    {
        QTemporaryDir dir;
        // These paths, format and names are process-wide; they send both Settings and the plain
        // QSettings below to the same INI file in the temporary folder.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QCoreApplication::setOrganizationName(QStringLiteral("TestOrg"));
        QCoreApplication::setApplicationName(QStringLiteral("TestSettings"));
        {
            // Settings lives in its own scope, so it is gone before the raw read. Absent keys give
            // an empty optional, for a plain key and an indexed one alike.
            Settings settings;
            QVERIFY(!settings.value(WindowSettings::state).has_value());
            QVERIFY(!settings.value(WindowSettings::columnWidth, 4).has_value());
            settings.setValue(WindowSettings::geometry, QRect(1, 2, 30, 40));
            settings.setValue(WindowSettings::state, 16);
            // An indexed key takes the index after the key name: column width 4 is stored as
            // tvColumnWidth4 and hidden column 12 as tvisColumnHidden12.
            settings.setValue(WindowSettings::columnWidth, 4, 77);
            settings.setValue(WindowSettings::columnHidden, 12, true);
            settings.setValue(WindowSettings::columnHidden, 0, false);
            settings.setValue(SettingKey<bool>{"plain.flag"}, true);
            settings.setValue(SettingKey<QString>{"gone.text"}, QStringLiteral("x"));
            settings.remove(SettingKey<QString>{"gone.text"});
        }
        QSettings raw;
        QCOMPARE(raw.value(QStringLiteral("geometry")).toRect(), QRect(1, 2, 30, 40));
        QCOMPARE(raw.value(QStringLiteral("state")).toInt(), 16);
        QCOMPARE(raw.value(QStringLiteral("tvColumnWidth4")).toInt(), 77);
        // The column flags of the window are stored as the strings 1 and 0, while a plain bool key
        // is stored as true.
        QCOMPARE(raw.value(QStringLiteral("tvisColumnHidden12")).toString(), QStringLiteral("1"));
        QCOMPARE(raw.value(QStringLiteral("tvisColumnHidden0")).toString(), QStringLiteral("0"));
        QCOMPARE(raw.value(QStringLiteral("plain.flag")).toString(), QStringLiteral("true"));
        QVERIFY(!raw.contains(QStringLiteral("gone.text")));
        // A value that is no number, written straight into the file and synced, reads back through
        // Settings as 0 rather than as an absent value.
        raw.setValue(QStringLiteral("tvColumnWidth5"), QStringLiteral("wide"));
        raw.sync();
        const Settings settings;
        QCOMPARE(settings.value(WindowSettings::columnHidden, 12), std::optional<bool>(true));
        QCOMPARE(settings.value(WindowSettings::columnHidden, 0), std::optional<bool>(false));
        QCOMPARE(settings.value(WindowSettings::columnWidth, 5), std::optional<int>(0));
    }
};

QTEST_GUILESS_MAIN(TestCommon)
#include "test_common.moc"
