#pragma once

#include <QImage>
#include <QString>
#include <QVector>
#include <Qt>

// The pie image of the chart reports and the numbers of their legends.
// Shared by the main window's pie reports and the custom reports.
namespace Reports {

constexpr int pieImageSize = 410; // the pie's square is 400 x 400 in the top-left corner
constexpr int pieDiameter = 400;
constexpr int pieColourCount = 14;

// Slice i takes entry i mod 14: the painted colour and the rich-text colour
// name the legend uses for the same slice.
Qt::GlobalColor sliceColour(int slice);
QString legendColourName(int slice);

// x * 10 + 0.5 cut toward zero, divided by 10: one decimal, halves up.
float roundToOneDecimal(float x);

// count / total * 100 rounded to one decimal, written without a trailing
// zero ("33.3", "50", "0.5"). A total of 0 gives "0".
QString percentageText(int count, int total);

// Where slice i stands, in Qt's sixteenths of a degree (0 at three
// o'clock, counter-clockwise): each takes value / total of the circle.
struct PieSlice {
    int start = 0;
    int span = 0;
};
constexpr int fullCircle = 360 * 16;
// Slices are cut at the running sums of the values, so no rounding adds up
// from slice to slice, and values that make up the total close the circle
// exactly; values short of the total leave the rest of the circle empty.
QVector<PieSlice> pieSlices(const QVector<int> &values, int total);

// White 410 x 410 image with one black-outlined slice per value, at the
// angles of pieSlices().
QImage paintPieChart(const QVector<int> &values, int total);

} // namespace Reports
