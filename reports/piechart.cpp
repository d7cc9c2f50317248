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
    return float(int(x * 10.0f + 0.5f)) / 10.0f;
}

QString percentageText(int count, int total)
{
    if (total <= 0)
        return QStringLiteral("0");
    const float rounded = roundToOneDecimal(float(count) / float(total) * 100.0f);
    QString text = QString::number(double(rounded), 'f', 1);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text;
}

QImage paintPieChart(const QVector<int> &values, int total)
{
    QImage image(pieImageSize, pieImageSize, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::white);
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));

    const QRect square(0, 0, pieDiameter, pieDiameter);
    double start = 0;
    for (int i = 0; i < values.size(); ++i) {
        painter.setBrush(QBrush(sliceColour(i), Qt::SolidPattern));
        // A failed count query leaves the total at 0: such slices get no share.
        const double share = total > 0 ? double(values.at(i)) / double(total) * 360.0 : 0.0;
        const double span = i == values.size() - 1 ? 360.0 - start : share;
        painter.drawPie(square, int(start * 16), int(span * 16));
        start += share;
    }
    painter.end();
    return image;
}

} // namespace Reports
