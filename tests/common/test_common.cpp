#include "common/constants.h"
#include "common/itemfields.h"
#include "common/settings.h"
#include "common/sql.h"

#include <QCoreApplication>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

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
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lit"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db.open());
        {
            QSqlQuery q(db);
            const QString awkward = QStringLiteral("it's a 'test' -- ; DROP TABLE x");
            QVERIFY(q.exec(QStringLiteral("SELECT ") + Sql::literal(awkward)));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toString(), awkward);
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("lit"));
    }

    void nextIdFollowsTheLargestId()
    {
        QTemporaryDir dir;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ids"));
        db.setDatabaseName(dir.filePath(QStringLiteral("ids.hwd")));
        QVERIFY(db.open());
        {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE 'locations' ('id' int PRIMARY KEY,'location' char(200))")));
            QCOMPARE(Sql::nextId(QStringLiteral("locations"), db), 1);
            QVERIFY(q.exec(QStringLiteral("INSERT INTO locations VALUES (1, ''), (5, 'a'), (3, 'b')")));
            QCOMPARE(Sql::nextId(QStringLiteral("locations"), db), 6);
            QVERIFY(q.exec(QStringLiteral("DELETE FROM locations WHERE id = 5")));
            QCOMPARE(Sql::nextId(QStringLiteral("locations"), db), 4);
            QCOMPARE(Sql::nextId(QStringLiteral("no_such_table"), db), 0);
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("ids"));
    }

    // Bound values go in as values; a failure carries the driver's text.
    void sqlHelperBindsAndReports()
    {
        QTemporaryDir dir;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("helper"));
        db.setDatabaseName(dir.filePath(QStringLiteral("helper.db")));
        QVERIFY(db.open());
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
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("helper"));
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
