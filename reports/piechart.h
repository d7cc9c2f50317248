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

// White 410 x 410 image with one black-outlined slice per value, each
// taking value / total of the circle; the last slice closes the circle.
QImage paintPieChart(const QVector<int> &values, int total);

} // namespace Reports
