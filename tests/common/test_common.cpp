#include "common/constants.h"
#include "common/itemfields.h"
#include "common/settings.h"
#include "common/sql.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <functional>

namespace {

// A connection of its own, to a database in a folder of its own (or in
// memory); closed and removed with it.
class ScratchDatabase
{
public:
    enum Place { OnDisk, InMemory };
    explicit ScratchDatabase(const QString &name, Place place = OnDisk) : m_name(name)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(place == InMemory ? QStringLiteral(":memory:") : m_dir.filePath(name + QStringLiteral(".db")));
        db.open();
    }
    ~ScratchDatabase()
    {
        database().close();
        QSqlDatabase::removeDatabase(m_name);
    }
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;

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
        QCOMPARE(Hoardwell::printHeaderTemplate.size(), 136);
        const QString filled = Hoardwell::printHeaderTemplate.arg(QString());
        QVERIFY(filled.contains(QLatin1String("<td align=\"left\"><strong></strong></td>")));
        QVERIFY(filled.contains(QLatin1String("<td align=\"right\"><strong>&date;</strong></td>")));
    }

    void weekdayAndMonthIndexing()
    {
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
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE 'locations' ('id' int PRIMARY KEY,'location' char(200))")));
            QCOMPARE(Sql::nextId(QStringLiteral("locations"), db).value(), 1);
            QVERIFY(q.exec(QStringLiteral("INSERT INTO locations VALUES (1, ''), (5, 'a'), (3, 'b')")));
            QCOMPARE(Sql::nextId(QStringLiteral("locations"), db).value(), 6);
            QVERIFY(q.exec(QStringLiteral("DELETE FROM locations WHERE id = 5")));
            QCOMPARE(Sql::nextId(QStringLiteral("locations"), db).value(), 4);
            // No id at all, and the driver's reason instead.
            const Expected<int> none = Sql::nextId(QStringLiteral("no_such_table"), db);
            QVERIFY(!none.ok());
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
            QVERIFY(Sql::exec(QStringLiteral("CREATE TABLE t (id int, name text)"), {}, db));
            const QString quoted = QStringLiteral("O'Brien'); DROP TABLE t; --");
            const Result inserted = Sql::exec(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {1, quoted}, db);
            QVERIFY2(inserted, qPrintable(inserted.error()));
            QSqlQuery q(db);
            const Result read = Sql::run(q, QStringLiteral("SELECT name FROM t WHERE id = ?"), {1});
            QVERIFY2(read, qPrintable(read.error()));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), quoted);

            const Result bad = Sql::exec(QStringLiteral("INSERT INTO nowhere VALUES (?)"), {1}, db);
            QVERIFY(!bad);
            QVERIFY2(bad.error().contains(QStringLiteral("nowhere")), qPrintable(bad.error()));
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
            QVERIFY(Sql::exec(QStringLiteral("PRAGMA encoding = %1").arg(Sql::literal(encoding)), {}, db));
        {
            QVERIFY(Sql::exec(QStringLiteral("CREATE TABLE t (id int, name char(50), price char(50), weight real, "
                                             "picture blob, notes text)"), {}, db));
            const QList<QVariantList> stored = {
                {1, QStringLiteral("Lamp"), QStringLiteral("12.50"), 1.25, QByteArray("\x89PNG\0", 5), QString()},
                {2, QString(), 7, -0.5, QVariant(), QStringLiteral("\u65e5\u672c \U0001F600")},
                {3, QStringLiteral(""), QStringLiteral("1e3"), 3.0, QByteArray(), QStringLiteral("line\nbreak")},
            };
            for (const QVariantList &row : stored)
                QVERIFY(Sql::exec(QStringLiteral("INSERT INTO t VALUES (?, ?, ?, ?, ?, ?)"), row, db));
            QVERIFY(Sql::exec(QStringLiteral("INSERT INTO t VALUES (9223372036854775807, NULL, 12, 1e300, x'00', '')"), {}, db));
            // Text another program could leave: half a surrogate pair, bytes that are not UTF-8.
            QVERIFY(Sql::exec(QStringLiteral("INSERT INTO t (id, name) VALUES (?, ?)"),
                              {5, QString(QChar(0xD800)) + QStringLiteral("x\u00e9")}, db));
            QVERIFY(Sql::exec(QStringLiteral("INSERT INTO t (id, name, notes) VALUES (6, CAST(x'c080ff41' AS TEXT), "
                                             "CAST(x'41' AS TEXT))"), {}, db));

            QList<QVariantList> expected;
            QSqlQuery query(db);
            query.setForwardOnly(true);
            QVERIFY(Sql::run(query, statement, values));
            while (query.next()) {
                QVariantList row;
                for (int c = 0; c < query.record().count(); ++c)
                    row << query.value(c);
                expected << row;
            }
            QVERIFY(!expected.isEmpty());
            // Read straight, then through kept statements: prepared, then used again.
            Sql::PreparedReads reads;
            for (int pass = 0; pass < 3; ++pass) {
                QList<QVariantList> direct;
                const auto take = [&direct](QVector<QVariant> &&row) { direct << row.toList(); };
                const Result read = pass == 0 ? Sql::readRows(db, statement, values, take)
                                              : reads.readRows(db, statement, values, take);
                QVERIFY2(read, qPrintable(read.error()));
                QCOMPARE(direct.size(), expected.size());
                for (int r = 0; r < expected.size(); ++r) {
                    QCOMPARE(direct.at(r).size(), expected.at(r).size());
                    for (int c = 0; c < expected.at(r).size(); ++c) {
                        const QVariant &want = expected.at(r).at(c);
                        const QVariant &got = direct.at(r).at(c);
                        QVERIFY2(got.metaType() == want.metaType() && got.isNull() == want.isNull() && got == want,
                                 qPrintable(QStringLiteral("row %1 column %2: %3 %4%5, Qt gives %6 %7%8")
                                                .arg(r).arg(c)
                                                .arg(QString::fromLatin1(got.typeName()), got.toString(), got.isNull() ? QStringLiteral(" (null)") : QString())
                                                .arg(QString::fromLatin1(want.typeName()), want.toString(), want.isNull() ? QStringLiteral(" (null)") : QString())));
                    }
                }
            }
            QCOMPARE(reads.size(), 1);
        }
    }

    // A statement SQLite refuses is refused with SQLite's reason before a row
    // is read; a second statement is refused as Qt refuses it; rows read
    // before a failure are handed over.
    void directReadRefuses_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("rowsBefore");
        const int refused = int(Sql::ReadEnd::Refused);
        QTest::addColumn<int>("end");
        QTest::newRow("syntax") << QStringLiteral("SELECT name FROM t WHERE WHERE") << QVariantList() << QStringLiteral("syntax") << 0 << refused;
        QTest::newRow("no such column") << QStringLiteral("SELECT nosuch FROM t") << QVariantList() << QStringLiteral("nosuch") << 0 << refused;
        QTest::newRow("a second statement") << QStringLiteral("SELECT 1; DELETE FROM t") << QVariantList()
                                            << QStringLiteral("multiple statements") << 0 << refused;
        QTest::newRow("too few values") << QStringLiteral("SELECT ? + ?") << QVariantList{1} << QStringLiteral("count") << 0 << refused;
        QTest::newRow("fails on the third row")
            << QStringLiteral("SELECT json(name) FROM t")
            << QVariantList() << QStringLiteral("malformed JSON") << 2 << int(Sql::ReadEnd::Failed);
    }
    void directReadRefuses()
    {
        QFETCH(QString, statement);
        QFETCH(QVariantList, values);
        QFETCH(QString, reason);
        QFETCH(int, rowsBefore);
        QFETCH(int, end);
        const ScratchDatabase scratch(QStringLiteral("refuse"));
        QSqlDatabase db = scratch.database();
        QVERIFY(db.isOpen());
        {
            QVERIFY(Sql::exec(QStringLiteral("CREATE TABLE t (id int, name text)"), {}, db));
            QVERIFY(Sql::exec(QStringLiteral("INSERT INTO t VALUES (1, '\"a\"'), (2, '\"b\"'), (3, '{'), (4, '\"d\"')"), {}, db));
            int rows = 0;
            const Result read = Sql::readRows(db, statement, values, [&rows](QVector<QVariant> &&) { ++rows; });
            QVERIFY2(!read, qPrintable(statement));
            QVERIFY2(read.error().contains(reason, Qt::CaseInsensitive), qPrintable(read.error()));
            QCOMPARE(rows, rowsBefore);
            rows = 0;
            const Sql::Read until = Sql::readRowsUntil(db, statement, values, [&rows](QVector<QVariant> &&) { ++rows; },
                                                       QDeadlineTimer(60000));
            QCOMPARE(int(until.end), end);
            QCOMPARE(until.result.error(), read.error());
            QCOMPARE(rows, rowsBefore);
            if (end == int(Sql::ReadEnd::Refused) && values.isEmpty()) {
                QSqlQuery qt(db);
                QVERIFY2(!qt.prepare(statement), "Qt takes what the read refuses");
            }
            Sql::PreparedReads reads;
            for (int pass = 0; pass < 2; ++pass) {
                rows = 0;
                const Sql::Read kept = reads.readRowsUntil(db, statement, values, [&rows](QVector<QVariant> &&) { ++rows; },
                                                           QDeadlineTimer(60000));
                QCOMPARE(int(kept.end), end);
                QCOMPARE(kept.result.error(), read.error());
                QCOMPARE(rows, rowsBefore);
            }
        }
    }

    // A read given a deadline stops once it has passed, with the rows found
    // so far, even inside a statement that would never end; afterwards the
    // connection reads as before, with no stop left behind.
    void directReadGivesUpInTime()
    {
        const ScratchDatabase scratch(QStringLiteral("deadline"));
        QSqlDatabase db = scratch.database();
        QVERIFY(db.isOpen());
        const QString endless = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                                               "SELECT i FROM n WHERE i % 100000 = 0");
        QVector<qint64> found;
        const Sql::Read stopped = Sql::readRowsUntil(
            db, endless, {}, [&found](QVector<QVariant> &&row) { found << row.value(0).toLongLong(); },
            QDeadlineTimer(50));
        QCOMPARE(int(stopped.end), int(Sql::ReadEnd::TimeUp));
        QVERIFY(!stopped.result);
        for (int i = 0; i < found.size(); ++i)
            QCOMPARE(found.at(i), qint64(i + 1) * 100000);

        const QString counted = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                               "WHERE i < 300000) SELECT count(*) FROM n");
        qint64 count = 0;
        const auto take = [&count](QVector<QVariant> &&row) { count = row.value(0).toLongLong(); };
        const Result whole = Sql::readRows(db, counted, {}, take);
        QVERIFY2(whole, qPrintable(whole.error()));
        QCOMPARE(count, qint64(300000));
        count = 0;
        const Sql::Read inTime = Sql::readRowsUntil(db, counted, {}, take, QDeadlineTimer(600000));
        QVERIFY2(inTime.end == Sql::ReadEnd::Done, qPrintable(inTime.result.error()));
        QCOMPARE(count, qint64(300000));
    }

    // A statement's string literals become numbered parameters, with their
    // texts; quoted names, comments and blobs stay as they are.
    void literalsBecomeParameters_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("two literals") << QStringLiteral("SELECT a FROM t WHERE a = 'x' OR b LIKE '%y%'") << true
                                      << QStringLiteral("SELECT a FROM t WHERE a = ?1 OR b LIKE ?2")
                                      << QStringList{"x", "%y%"};
        QTest::newRow("doubled quotes, an empty one") << QStringLiteral("a = 'it''s' OR a = '' OR a = ''''") << true
                                                      << QStringLiteral("a = ?1 OR a = ?2 OR a = ?3")
                                                      << QStringList{"it's", "", "'"};
        QTest::newRow("quoted names") << QStringLiteral("\"it's\" = 'a' AND [b'c] = `d'e` AND \"x\"\"'\" = 'f'") << true
                                      << QStringLiteral("\"it's\" = ?1 AND [b'c] = `d'e` AND \"x\"\"'\" = ?2")
                                      << QStringList{"a", "f"};
        QTest::newRow("comments") << QStringLiteral("a = 1 -- 'x'\nAND b = 'y' /* 'z' */ AND c = 'w'") << true
                                  << QStringLiteral("a = 1 -- 'x'\nAND b = ?1 /* 'z' */ AND c = ?2")
                                  << QStringList{"y", "w"};
        QTest::newRow("a blob") << QStringLiteral("a = X'00ff' OR b = x'01' OR max(a,'x') = 'y'") << true
                                << QStringLiteral("a = X'00ff' OR b = x'01' OR max(a,?1) = ?2") << QStringList{"x", "y"};
        QTest::newRow("a word right after") << QStringLiteral("a = 'x'AND b = '1'1") << true
                                            << QStringLiteral("a = ?1 AND b = ?2 1") << QStringList{"x", "1"};
        QTest::newRow("non-ASCII text") << QStringLiteral("a = '\u00e9t\u00e9 \U0001F600'") << true << QStringLiteral("a = ?1")
                                        << QStringList{QStringLiteral("\u00e9t\u00e9 \U0001F600")};
        QTest::newRow("a dollar inside a name") << QStringLiteral("a$b = 'x'") << true << QStringLiteral("a$b = ?1")
                                                << QStringList{"x"};
        QTest::newRow("no literal") << QStringLiteral("SELECT 1") << true << QStringLiteral("SELECT 1") << QStringList();
        for (const char *own : {"?", "?2", ":v", "@v", "$v"}) {
            QTest::addRow("its own parameter %s", own)
                << QStringLiteral("a = 'x' AND b = ") + QLatin1String(own) << false << QString() << QStringList();
        }
        QTest::newRow("a quote that does not close") << QStringLiteral("a = 'x") << false << QString() << QStringList();
        QTest::newRow("a name that does not close") << QStringLiteral("\"a = 'x'") << false << QString() << QStringList();
        QTest::newRow("a NUL in a literal") << QStringLiteral("a = 'x") + QChar(0) + QStringLiteral("y'") << false
                                            << QString() << QStringList();
        QTest::newRow("half a surrogate pair") << QStringLiteral("a = '") + QChar(0xD800) + QStringLiteral("x'") << false
                                               << QString() << QStringList();
    }
    void literalsBecomeParameters()
    {
        QFETCH(QString, statement);
        QFETCH(bool, taken);
        QFETCH(QString, expected);
        QFETCH(QStringList, values);
        const std::optional<Sql::Parameters> made = Sql::withParameters(statement);
        QCOMPARE(made.has_value(), taken);
        if (!made)
            return;
        QCOMPARE(made->statement, expected);
        QStringList texts;
        for (const QVariant &value : made->values) {
            // A null text would be bound as NULL.
            QVERIFY2(!value.isNull() && !value.toString().isNull(), "a literal became a null text");
            texts << value.toString();
        }
        QCOMPARE(texts, values);
    }

    // Kept statements: one for every statement that differs only in its
    // literals, each read giving its own rows; no more than the most kept; a
    // read inside a read; none holding the file after any end of a read, so
    // another connection writes; and after clear() the connection closes.
    void preparedReadsKeepStatements()
    {
        const ScratchDatabase scratch(QStringLiteral("kept"));
        QSqlDatabase db = scratch.database();
        QVERIFY(db.isOpen());
        QVERIFY(Sql::exec(QStringLiteral("CREATE TABLE t (id int, name text)"), {}, db));
        QVERIFY(Sql::exec(QStringLiteral("INSERT INTO t VALUES (1, 'apple'), (2, 'pear'), (3, 'plum'), (4, '{')"), {}, db));
        QSqlDatabase writer = QSqlDatabase::cloneDatabase(db, QStringLiteral("kept-writer"));
        QVERIFY(writer.open());
        const auto writes = [&writer] {
            QSqlQuery query(writer);
            return query.exec(QStringLiteral("UPDATE t SET id = id WHERE id = 1")) ? QString() : query.lastError().text();
        };

        Sql::PreparedReads reads;
        QStringList got;
        const auto names = [&got](QVector<QVariant> &&row) { got << row.value(0).toString(); };
        const QList<QPair<QString, QStringList>> likes = {{QStringLiteral("%p%"), {"apple", "pear", "plum"}},
                                                          {QStringLiteral("pl%"), {"plum"}},
                                                          {QStringLiteral("it's"), {}},
                                                          {QStringLiteral("%e%"), {"apple", "pear"}}};
        for (const auto &like : likes) {
            got.clear();
            const QString statement =
                QStringLiteral("SELECT name FROM t WHERE name LIKE %1 ORDER BY id").arg(Sql::literal(like.first));
            const Result read = reads.readRows(db, statement, {}, names);
            QVERIFY2(read, qPrintable(read.error()));
            QCOMPARE(got, like.second);
            QCOMPARE(reads.size(), 1);
            QVERIFY2(writes().isEmpty(), qPrintable(writes()));
        }

        for (int id = 1; id <= Sql::PreparedReads::maxStatements + 3; ++id) {
            got.clear();
            QVERIFY(reads.readRows(db, QStringLiteral("SELECT name FROM t WHERE id = %1").arg(id), {}, names));
            QCOMPARE(got.size(), id <= 4 ? 1 : 0);
            QVERIFY(reads.size() <= Sql::PreparedReads::maxStatements);
        }

        // Reads from inside a read: of the same statement, and of more others
        // than are kept, which must not let go of the one still stepping.
        const QString all = QStringLiteral("SELECT name FROM t WHERE name <> 'x' ORDER BY id");
        QStringList inner;
        QStringList outer;
        QVERIFY(reads.readRows(db, all, {}, [&](QVector<QVariant> &&row) {
            if (outer.isEmpty()) {
                reads.readRows(db, all, {}, [&inner](QVector<QVariant> &&values) { inner << values.value(0).toString(); });
                for (int id = 1; id <= Sql::PreparedReads::maxStatements + 2; ++id)
                    reads.readRows(db, QStringLiteral("SELECT name FROM t WHERE id = %1 + 0").arg(id), {}, names);
            }
            outer << row.value(0).toString();
        }));
        QCOMPARE(outer, (QStringList{"apple", "pear", "plum", "{"}));
        QCOMPARE(inner, outer);

        // Reads nested deeper than are kept: each still reads all its rows.
        QList<int> rowsAt;
        std::function<void(int)> nested = [&](int depth) {
            rowsAt << 0;
            const int at = rowsAt.size() - 1;
            reads.readRows(db, QStringLiteral("SELECT %1 FROM t WHERE name <> 'y'").arg(depth), {},
                           [&, depth, at](QVector<QVariant> &&) {
                               if (rowsAt[at]++ == 0 && depth < Sql::PreparedReads::maxStatements + 2)
                                   nested(depth + 1);
                           });
        };
        nested(1);
        QCOMPARE(rowsAt, QList<int>(Sql::PreparedReads::maxStatements + 2, 4));

        // Stopped by its deadline, or failed on a row: reset all the same.
        const Sql::Read stopped = reads.readRowsUntil(
            db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT 'x' FROM n"), {},
            [](QVector<QVariant> &&) {}, QDeadlineTimer(30));
        QCOMPARE(int(stopped.end), int(Sql::ReadEnd::TimeUp));
        QVERIFY2(writes().isEmpty(), qPrintable(writes()));
        const Sql::Read failed = reads.readRowsUntil(db, QStringLiteral("SELECT json(name) FROM t WHERE name <> 'x'"), {},
                                                     [](QVector<QVariant> &&) {}, QDeadlineTimer(60000));
        QCOMPARE(int(failed.end), int(Sql::ReadEnd::Failed));
        QVERIFY2(writes().isEmpty(), qPrintable(writes()));

        writer.close();
        writer = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("kept-writer"));
        reads.clear();
        QCOMPARE(reads.size(), 0);
        db.close();
        QVERIFY2(db.lastError().type() == QSqlError::NoError, qPrintable(db.lastError().text()));
    }

    // Keys by name and index, the window's flags stored as 1 and 0 and other
    // flags as booleans, absent keys give nothing.
    void settingsKeys()
    {
        QTemporaryDir dir;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QCoreApplication::setOrganizationName(QStringLiteral("TestOrg"));
        QCoreApplication::setApplicationName(QStringLiteral("TestSettings"));
        {
            Settings settings;
            QVERIFY(!settings.value(WindowSettings::state).has_value());
            QVERIFY(!settings.value(WindowSettings::columnWidth, 4).has_value());
            settings.setValue(WindowSettings::geometry, QRect(1, 2, 30, 40));
            settings.setValue(WindowSettings::state, 16);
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
        QCOMPARE(raw.value(QStringLiteral("tvisColumnHidden12")).toString(), QStringLiteral("1"));
        QCOMPARE(raw.value(QStringLiteral("tvisColumnHidden0")).toString(), QStringLiteral("0"));
        QCOMPARE(raw.value(QStringLiteral("plain.flag")).toString(), QStringLiteral("true"));
        QVERIFY(!raw.contains(QStringLiteral("gone.text")));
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
