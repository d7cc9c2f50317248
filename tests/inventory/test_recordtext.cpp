/*
 * Table-driven checks of two text helpers. rowOfCount turns a zero-based current row and a row
 * count into a one-based "n of m" line, where row -1 (no current row) shows as 0, so row 11 of 12
 * gives "12 of 12". addressLine joins address parts with ", " and drops empty parts, so a gap
 * leaves no doubled or trailing separator and all-empty parts give an empty line.
 */
#include "inventory/recordtext.h"

#include <QtTest>

class TestRecordText : public QObject
{
    Q_OBJECT

private slots:
    void rowOfCount_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("no current row") << -1 << 12 << "0 of 12";
        QTest::newRow("first") << 0 << 12 << "1 of 12";
        QTest::newRow("last") << 11 << 12 << "12 of 12";
        QTest::newRow("empty table") << -1 << 0 << "0 of 0";
    }
    void rowOfCount()
    {
        QFETCH(int, row);
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(RecordText::rowOfCount(row, count), text);
    }

    void addressLine_data()
    {
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("line");
        QTest::newRow("all") << QStringList{"1 Main St", "Springfield", "IL", "62701"} << "1 Main St, Springfield, IL, 62701";
        QTest::newRow("no city") << QStringList{"1 Main St", "", "IL", "62701"} << "1 Main St, IL, 62701";
        QTest::newRow("city only") << QStringList{"", "Springfield", "", ""} << "Springfield";
        QTest::newRow("zip only") << QStringList{"", "", "", "62701"} << "62701";
        QTest::newRow("none") << QStringList{"", "", "", ""} << "";
    }
    void addressLine()
    {
        QFETCH(QStringList, parts);
        QFETCH(QString, line);
        QCOMPARE(RecordText::addressLine(parts), line);
    }
};

QTEST_GUILESS_MAIN(TestRecordText)
#include "test_recordtext.moc"
