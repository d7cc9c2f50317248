/*
 * Tests the pure helpers behind the pie-chart report and the chart image. sliceColour and
 * legendColourName give a repeating colour per slice index. roundToOneDecimal and percentageText
 * turn counts into legend text. pieSlices cuts the circle into start and span values.
 * paintPieChart renders the 410×410 image, which the tests sample at chosen angles through
 * pixelAt, with the centre taken as (200, 200).
 */
#include "reports/piechart.h"

#include <QtMath>
#include <QtTest>

namespace {

// Pixel halfway out from the centre at `degrees` (0 at three o'clock, counter-clockwise).
QRgb pixelAt(const QImage &image, double degrees, double radius = 100)
{
    // Image y grows downward, so y subtracts the sine and a positive angle turns
    // counter-clockwise. For example, 90 degrees at radius 100 samples (200, 100), straight above
    // the centre.
    const double r = qDegreesToRadians(degrees);
    const int x = qRound(200 + radius * qCos(r));
    const int y = qRound(200 - radius * qSin(r));
    return image.pixel(x, y);
}

QRgb rgb(Qt::GlobalColor c)
{
    // QColor::rgb includes a full alpha byte, so it compares directly with QImage::pixel on the
    // opaque chart.
    return QColor(c).rgb();
}

} // namespace

class TestPieChart : public QObject
{
    Q_OBJECT

private slots:
    void colourCycle_data()
    {
        QTest::addColumn<int>("slice");
        QTest::addColumn<int>("colour");
        QTest::addColumn<QString>("name");
        // The colours cycle with period 14: index 14 is green again like 0, and 29 is 2×14+1, the
        // same as index 1, blue.
        QTest::newRow("0") << 0 << int(Qt::green) << "green";
        QTest::newRow("3") << 3 << int(Qt::lightGray) << "lightGray";
        QTest::newRow("9") << 9 << int(Qt::darkMagenta) << "darkMagenta";
        QTest::newRow("13") << 13 << int(Qt::red) << "red";
        QTest::newRow("14 starts again") << 14 << int(Qt::green) << "green";
        QTest::newRow("29") << 29 << int(Qt::blue) << "blue";
    }
    void colourCycle()
    {
        QFETCH(int, slice);
        QFETCH(int, colour);
        QFETCH(QString, name);
        QCOMPARE(int(Reports::sliceColour(slice)), colour);
        QCOMPARE(Reports::legendColourName(slice), name);
    }

    void roundToOneDecimal_data()
    {
        QTest::addColumn<float>("x");
        QTest::addColumn<float>("rounded");
        QTest::newRow("one third") << float(100.0 / 3) << 33.3f;
        // 12.25 is exact in binary, so this row fixes that an exact half rounds upward, not to
        // even.
        QTest::newRow("12.25 goes up") << 12.25f << 12.3f;
        QTest::newRow("two thirds") << float(200.0 / 3) << 66.7f;
        // 0.04 and 0.05 sit either side of the rounding point for the first decimal.
        QTest::newRow("0.04") << 0.04f << 0.0f;
        QTest::newRow("0.05") << 0.05f << 0.1f;
        QTest::newRow("100") << 100.0f << 100.0f;
    }
    void roundToOneDecimal()
    {
        QFETCH(float, x);
        QFETCH(float, rounded);
        QCOMPARE(Reports::roundToOneDecimal(x), rounded);
    }

    void percentageText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        // The text drops a trailing ".0", as in "50" and "100", and keeps one decimal otherwise.
        QTest::newRow("third") << 1 << 3 << "33.3";
        QTest::newRow("two thirds") << 2 << 3 << "66.7";
        QTest::newRow("half") << 1 << 2 << "50";
        QTest::newRow("half percent") << 1 << 200 << "0.5";
        QTest::newRow("all") << 7 << 7 << "100";
        // 1/3000 is about 0.033 percent, which rounds to 0 and prints as "0".
        QTest::newRow("tiny") << 1 << 3000 << "0";
        // A zero total gives "0" instead of dividing by zero.
        QTest::newRow("no total") << 3 << 0 << "0";
    }
    void percentageText()
    {
        QFETCH(int, count);
        QFETCH(int, total);
        QFETCH(QString, text);
        QCOMPARE(Reports::percentageText(count, total), text);
    }

    void noSlicesIsPlainWhite()
    {
        // With no values and no total the painter still returns the full-size image, only blank.
        const QImage image = Reports::paintPieChart({}, 0);
        QCOMPARE(image.size(), QSize(410, 410));
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
        // Sampling every 7th pixel in both directions covers the whole image in a grid. Any slice
        // or outline stroke wider than that step would be hit.
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                QCOMPARE(image.pixel(x, y), qRgb(255, 255, 255));
    }

    void slicesAtKnownAngles_data()
    {
        QTest::addColumn<QVector<int>>("values");
        QTest::addColumn<int>("total");
        QTest::addColumn<QVector<double>>("angles");
        QTest::addColumn<QVector<int>>("colours");

        // 0.5 and 359.5 straddle the 0-degree start, so a single slice must close the circle with
        // no gap at the seam.
        QTest::newRow("one slice is a green circle")
            << QVector<int>{5} << 5 << QVector<double>{0.5, 90, 180, 270, 359.5}
            << QVector<int>{Qt::green, Qt::green, Qt::green, Qt::green, Qt::green};
        // Each value is half the total: green covers 0 to 180 degrees and blue 180 to 360. The
        // pairs 170/190 and 350/10 sit either side of both cut lines.
        QTest::newRow("two equal slices")
            << QVector<int>{2, 2} << 4 << QVector<double>{10, 90, 170, 190, 270, 350}
            << QVector<int>{Qt::green, Qt::green, Qt::green, Qt::blue, Qt::blue, Qt::blue};
        // Values short of the total: each slice keeps its own share, the rest stays empty.
        QTest::newRow("total above the sum")
            << QVector<int>{1, 1} << 4 << QVector<double>{45, 135, 225, 315}
            << QVector<int>{Qt::green, Qt::blue, Qt::white, Qt::white};

        QVector<int> fifteen(15, 1);
        QVector<double> middles;
        QVector<int> colours;
        for (int i = 0; i < 15; ++i) {
            // Fifteen equal slices of 24 degrees each; the middle of slice i is (i + 0.5) × 24, so
            // 12 degrees for the first and 348 for the last.
            middles << (i + 0.5) * 360.0 / 15;
            colours << Reports::sliceColour(i);
        }
        // This checks the test data itself: the fifteenth slice (index 14) must be green, or the
        // row would not show the cycle wrapping.
        QCOMPARE(colours.last(), int(Qt::green));
        QTest::newRow("fifteen slices repeat green") << fifteen << 15 << middles << colours;
    }
    void slicesAtKnownAngles()
    {
        QFETCH(QVector<int>, values);
        QFETCH(int, total);
        QFETCH(QVector<double>, angles);
        QFETCH(QVector<int>, colours);
        const QImage image = Reports::paintPieChart(values, total);
        for (int i = 0; i < angles.size(); ++i) {
            const QRgb expected = rgb(Qt::GlobalColor(colours.at(i)));
            // The pixel is read a second time only to build the message, which prints both colours
            // as 8 hex digits.
            QVERIFY2(pixelAt(image, angles.at(i)) == expected,
                     qPrintable(QStringLiteral("angle %1: got %2, want %3")
                                    .arg(angles.at(i))
                                    .arg(pixelAt(image, angles.at(i)), 8, 16)
                                    .arg(expected, 8, 16)));
        }
        // Black outline on the rim at three o'clock.
        QCOMPARE(image.pixel(399, 200), qRgb(0, 0, 0));
    }

    // Each slice spans its value's share of the circle, cut at the running
    // sums: no rounding adds up, and values making up the total close it.
    void pieSlices_data()
    {
        QTest::addColumn<QVector<int>>("values");
        QTest::addColumn<int>("total");
        QTest::newRow("thirds") << QVector<int>{1, 1, 1} << 3;
        QTest::newRow("uneven") << QVector<int>{1, 2, 3, 7, 11} << 24;
        QTest::newRow("many small") << QVector<int>(997, 1) << 997;
        QTest::newRow("short of the total") << QVector<int>{3, 1} << 6;
        QTest::newRow("no total") << QVector<int>{2} << 0;
    }
    void pieSlices()
    {
        QFETCH(QVector<int>, values);
        QFETCH(int, total);
        // Spans and starts are whole numbers in units of Reports::fullCircle, and there is one
        // slice for each value.
        const QVector<Reports::PieSlice> slices = Reports::pieSlices(values, total);
        QCOMPARE(slices.size(), values.size());
        int sum = 0;
        int end = 0;
        for (int i = 0; i < slices.size(); ++i) {
            const double share = total > 0 ? double(values.at(i)) / total * Reports::fullCircle : 0;
            // Each span may differ from its exact share by at most one unit, so rounding is
            // allowed but never drifts further.
            QVERIFY2(qAbs(slices.at(i).span - share) <= 1,
                     qPrintable(QStringLiteral("slice %1 spans %2, its share is %3").arg(i).arg(slices.at(i).span).arg(share)));
            // Each slice starts where the previous one ended, so slices never overlap or leave
            // gaps.
            QCOMPARE(slices.at(i).start, end);
            end += slices.at(i).span;
            sum += values.at(i);
        }
        // The last end equals the rounded share of the running sum. With 997 slices of 1,
        // per-slice rounding could drift by up to 997 units. Cutting at running sums keeps it to
        // one, and values that make up the total end exactly at fullCircle.
        QCOMPARE(end, total > 0 ? qRound(double(sum) / total * Reports::fullCircle) : 0);
    }

    void whiteOutsideTheCircleAndInTheStrips()
    {
        const QImage image = Reports::paintPieChart({3, 4, 5}, 12);
        // These points are the corners and places just beyond the rim to the right and below, all
        // outside the circle and its outline.
        const QPoint whites[] = {{2, 2}, {407, 2}, {2, 407}, {405, 200}, {409, 409}, {200, 401}, {200, 409}};
        for (const QPoint &p : whites)
            QVERIFY2(image.pixel(p) == qRgb(255, 255, 255), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
        // Columns and rows 401 to 409 on the centre lines must be white, which bounds the circle
        // and its black outline to x and y ≤ 400 around the centre.
        for (int i = 401; i < 410; ++i) {
            QCOMPARE(image.pixel(i, 200), qRgb(255, 255, 255));
            QCOMPARE(image.pixel(200, i), qRgb(255, 255, 255));
        }
    }
};

QTEST_MAIN(TestPieChart)
#include "test_piechart.moc"
