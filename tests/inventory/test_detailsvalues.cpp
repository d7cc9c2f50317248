/*
 * Tests the DetailsValues helpers: price totals kept as text, the list of state codes, dates
 * stored as ISO text, quantities held to 0..99, the stored location id of an item, and completions
 * drawn from stored values. The tests that need a database open a new inventory in a temporary
 * directory through TestSupport, work on the default connection, and close it at the end, so each
 * one starts with empty tables.
 */
#include "inventory/detailsvalues.h"

#include "support/inventory.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns the first column of the first row as an int, or -1 when the query fails or yields no
// row.
int count(const QString &sql)
{
    QSqlQuery q;
    return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
}

} // namespace

class TestDetailsValues : public QObject
{
    Q_OBJECT

private slots:
    void totalIsPriceTimesQuantity_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<int>("quantity");
        QTest::addColumn<QString>("total");
        QTest::newRow("12 x 3") << "12" << 3 << "36";
        // An empty or non-numeric price gives a total of "0" rather than an error.
        QTest::newRow("empty price") << "" << 5 << "0";
        QTest::newRow("quantity 0") << "7" << 0 << "0";
        QTest::newRow("not a number") << "12a" << 2 << "0";
        QTest::newRow("just above 32 bits") << "2147483648" << 1 << "2147483648";
        // 50000000 × 99 = 4950000000, which is above 2147483647, so the product has to be computed
        // in a type wider than 32 bits.
        QTest::newRow("overflows 32 bits") << "50000000" << 99 << "4950000000";
        // 9999999999 × 99 = 989999999901, the largest total these inputs can give.
        QTest::newRow("largest price and quantity") << "9999999999" << 99 << "989999999901";
    }
    void totalIsPriceTimesQuantity()
    {
        QFETCH(QString, price);
        QFETCH(int, quantity);
        QFETCH(QString, total);
        QCOMPARE(DetailsValues::totalPrice(price, quantity), total);
    }

    void stateCodesInOrder()
    {
        const QStringList &codes = DetailsValues::stateCodes();
        // 51 codes with DC among them; in sorted order AK, AL, AR, AZ, CA, CO, CT puts DC at index
        // 7.
        QCOMPARE(codes.size(), 51);
        QCOMPARE(codes.first(), QStringLiteral("AK"));
        QCOMPARE(codes.at(7), QStringLiteral("DC"));
        QCOMPARE(codes.last(), QStringLiteral("WY"));
        QStringList sorted = codes;
        sorted.sort();
        QCOMPARE(codes, sorted);
        // Zero duplicates removed shows that no code appears twice.
        QCOMPARE(sorted.removeDuplicates(), qsizetype(0));
    }

    void datesAsStoredText_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QDate>("date");
        QTest::newRow("iso") << QVariant(QStringLiteral("2020-02-29")) << QDate(2020, 2, 29);
        QTest::newRow("empty") << QVariant(QString()) << QDate();
        QTest::newRow("null") << QVariant() << QDate();
        // Only the ISO yyyy-MM-dd form is read; any other layout, or a day that does not exist
        // (2021 was not a leap year), gives an invalid date.
        QTest::newRow("other format") << QVariant(QStringLiteral("29/02/2020")) << QDate();
        QTest::newRow("no such day") << QVariant(QStringLiteral("2021-02-29")) << QDate();
    }
    void datesAsStoredText()
    {
        QFETCH(QVariant, stored);
        QFETCH(QDate, date);
        QCOMPARE(DetailsValues::storedDate(stored), date);
        // The round trip is checked only for valid dates, because an invalid date is written as
        // empty text.
        if (date.isValid())
            QCOMPARE(DetailsValues::dateText(date), stored.toString());
    }

    void invalidDateIsStoredEmpty()
    {
        QCOMPARE(DetailsValues::dateText(QDate()), QString());
        QCOMPARE(DetailsValues::dateText(QDate(2026, 1, 5)), QStringLiteral("2026-01-05"));
    }

    void quantityWithinTheBoxRange_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("quantity");
        QTest::newRow("7") << QVariant(QStringLiteral("7")) << 7;
        QTest::newRow("99") << QVariant(QStringLiteral("99")) << 99;
        // Values above 99 are held at 99, even ones too large for 32 bits, while negative,
        // decimal, non-numeric, empty and null values all give 0.
        QTest::newRow("above 99") << QVariant(QStringLiteral("150")) << 99;
        QTest::newRow("above 32 bits") << QVariant(QStringLiteral("99999999999")) << 99;
        QTest::newRow("negative") << QVariant(QStringLiteral("-4")) << 0;
        QTest::newRow("letters") << QVariant(QStringLiteral("abc")) << 0;
        QTest::newRow("decimal") << QVariant(QStringLiteral("2.5")) << 0;
        QTest::newRow("empty") << QVariant(QString()) << 0;
        QTest::newRow("null") << QVariant() << 0;
        QTest::newRow("integer") << QVariant(12) << 12;
    }
    void quantityWithinTheBoxRange()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, quantity);
        QCOMPARE(DetailsValues::storedQuantity(stored), quantity);
    }

    // The editor finds an item's location by the id stored with the item.
    void itemLocationIdReadsTheStoredId()
    {
        QTemporaryDir dir;
        TestSupport::openNewInventory(dir.filePath(QStringLiteral("v.hwd")));
        QSqlQuery q;
        QVERIFY(q.exec(QStringLiteral("INSERT INTO items (id, locationId) VALUES (1, 3), (2, NULL), (3, 1)")));
        QCOMPARE(DetailsValues::itemLocationId(1, QSqlDatabase::database()), 3);
        // -1 stands both for a NULL locationId and for an id with no row.
        QCOMPARE(DetailsValues::itemLocationId(2, QSqlDatabase::database()), -1);
        QCOMPARE(DetailsValues::itemLocationId(3, QSqlDatabase::database()), 1);
        QCOMPARE(DetailsValues::itemLocationId(99, QSqlDatabase::database()), -1);
        TestSupport::closeInventory();
    }

    // Completions are the stored values that start with the typed text,
    // which stands for itself: its wildcards and quotes match only
    // themselves, and letter case counts as SQL's LIKE counts it.
    void completionsStartWithTheTypedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("offered");
        // The expected list is in binary text order, with uppercase before lowercase, and the
        // "Nikon" stored twice is offered once.
        QTest::newRow("a start") << "Ni" << QStringList{"NIKKOR", "Nikon", "Nikon Z", "nikon"};
        QTest::newRow("the whole value first") << "Nikon" << QStringList{"Nikon", "Nikon Z", "nikon"};
        // "500 off" must not match, so the % typed here cannot act as a LIKE wildcard; the
        // underscore and backslash rows check the same for their characters.
        QTest::newRow("percent") << "50%" << QStringList{"50% off"};
        QTest::newRow("underscore") << "a_" << QStringList{"a_b"};
        QTest::newRow("backslash") << "c\\" << QStringList{"c\\d"};
        QTest::newRow("quote") << "O'B" << QStringList{"O'Brien's"};
        // Nothing matches, and the row count at the end confirms that the items table still holds
        // every row.
        QTest::newRow("a statement's end") << "x'; DROP TABLE items; --" << QStringList();
        // Empty input offers nothing, even though an empty manufacturer is stored.
        QTest::newRow("nothing typed") << "" << QStringList();
        QTest::newRow("no such start") << "Q" << QStringList();
    }
    void completionsStartWithTheTypedText()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, offered);
        QTemporaryDir dir;
        TestSupport::openNewInventory(dir.filePath(QStringLiteral("v.hwd")));
        QSqlQuery q;
        q.prepare(QStringLiteral("INSERT INTO items (id, manufacturer) VALUES (?, ?)"));
        const QStringList stored = {"Nikon", "nikon", "NIKKOR", "Nikon Z", "Nikon", "50% off", "500 off", "a_b",
                                    "axb", "c\\d", "cxd", "O'Brien's", "OBrien", "", "Fuji"};
        for (int i = 0; i < stored.size(); ++i) {
            q.addBindValue(i + 1);
            q.addBindValue(stored.at(i));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        // A NULL manufacturer is stored as well, and it must never be offered.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO items (id, manufacturer) VALUES (100, NULL)")));
        QCOMPARE(DetailsValues::completions(QStringLiteral("manufacturer"), typed, QSqlDatabase::database()), offered);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM items")), int(stored.size()) + 1);
        TestSupport::closeInventory();
    }

    // However many values start with the text, a few are read, the first in text order.
    void completionsAreCapped()
    {
        QTemporaryDir dir;
        TestSupport::openNewInventory(dir.filePath(QStringLiteral("v.hwd")));
        QSqlQuery q;
        // Stores cities "town 5000" down to "town 1", so insertion order runs against text order;
        // 1111 of them start with "town 1", far more than the limit.
        QVERIFY(q.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)"
                                      " INSERT INTO items (id, city) SELECT i, 'town ' || (5001 - i) FROM n")));
        const QStringList offered = DetailsValues::completions(QStringLiteral("city"), QStringLiteral("town 1"), QSqlDatabase::database());
        QCOMPARE(offered.size(), DetailsValues::completionsLimit);
        QCOMPARE(offered.first(), QStringLiteral("town 1"));
        // In text order "town 10" comes right after "town 1", ahead of "town 100" and "town 2".
        QCOMPARE(offered.at(1), QStringLiteral("town 10"));
        QStringList sorted = offered;
        sorted.sort();
        QCOMPARE(offered, sorted);
        TestSupport::closeInventory();
    }
};

QTEST_GUILESS_MAIN(TestDetailsValues)
#include "test_detailsvalues.moc"
