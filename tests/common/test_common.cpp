#include "common/constants.h"
#include "common/itemfields.h"
#include "common/sql.h"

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
};

QTEST_GUILESS_MAIN(TestCommon)
#include "test_common.moc"
