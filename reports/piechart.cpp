/*
 * Gives each pie slice its colour from a fixed cycle of 14, which both painting and the legend
 * use. Also turns counts into rounded percentages and slice angles. paintPieChart() draws the
 * slices that pieSlices() computes onto a white image.
 */
#include "reports/piechart.h"

#include <QPainter>

namespace Reports {

namespace {

struct CycleEntry {
    Qt::GlobalColor colour;
    const char *legendName;
};

const CycleEntry cycle[pieColourCount] = {
    {Qt::green, "green"},         {Qt::blue, "blue"},         {Qt::cyan, "cyan"},
    {Qt::lightGray, "lightGray"}, {Qt::magenta, "magenta"},   {Qt::yellow, "yellow"},
    {Qt::gray, "gray"},           {Qt::darkBlue, "darkBlue"}, {Qt::darkCyan, "darkCyan"},
    {Qt::darkMagenta, "darkMagenta"}, {Qt::darkGray, "darkGray"}, {Qt::darkRed, "darkRed"},
    {Qt::darkGreen, "darkGreen"}, {Qt::red, "red"},
};

const CycleEntry &entry(int slice)
{
    // C++ keeps the dividend's sign, so -1 % 14 is -1; adding 14 maps it to 13 (red), while 15
    // maps to 1 (blue).
    const int i = slice % pieColourCount;
    return cycle[i < 0 ? i + pieColourCount : i];
}

} // namespace

Qt::GlobalColor sliceColour(int slice)
{
    return entry(slice).colour;
}

QString legendColourName(int slice)
{
    return QString::fromLatin1(entry(slice).legendName);
}

float roundToOneDecimal(float x)
{
    // 33.333 gives 333.33 + 0.5 = 333.83, cut to 333, so 33.3. 12.25 gives 122.5 + 0.5 = 123, so
    // 12.3.
    return float(int(x * 10.0f + 0.5f)) / 10.0f;
}

QString percentageText(int count, int total)
{
    if (total <= 0)
        return QStringLiteral("0");
    const float rounded = roundToOneDecimal(float(count) / float(total) * 100.0f);
    QString text = QString::number(double(rounded), 'f', 1);
    // 1 of 2 gives "50.0", written as "50"; 1 of 3 keeps "33.3".
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

QVector<PieSlice> pieSlices(const QVector<int> &values, int total)
{
    QVector<PieSlice> slices;
    slices.reserve(values.size());
    // A failed count query leaves the total at 0: such slices get no share.
    const auto angleAt = [total](qint64 sum) {
        // Example: values {1, 2} with a total of 4 give cut angles 0, 1440 and 4320. That makes
        // spans of 1440 and 2880, with a quarter of the circle left empty.
        return total > 0 ? int(qRound64(double(sum) * fullCircle / double(total))) : 0;
    };
    qint64 sum = 0;
    for (int value : values) {
        const int start = angleAt(sum);
        sum += qMax(0, value);
        slices.append(PieSlice{start, angleAt(sum) - start});
    }
    return slices;
}

QImage paintPieChart(const QVector<int> &values, int total)
{
    QImage image(pieImageSize, pieImageSize, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::white);
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));

    const QRect square(0, 0, pieDiameter, pieDiameter);
    const QVector<PieSlice> slices = pieSlices(values, total);
    for (int i = 0; i < slices.size(); ++i) {
        painter.setBrush(QBrush(sliceColour(i), Qt::SolidPattern));
        painter.drawPie(square, slices.at(i).start, slices.at(i).span);
    }
    painter.end();
    return image;
}

} // namespace Reports
