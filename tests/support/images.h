#pragma once

#include <QByteArray>
#include <QString>
#include <QSize>
#include <Qt>

class QImage;

namespace TestSupport {

// A plain image of `size` filled with `colour`, as PNG file bytes.
QByteArray pngBytes(const QSize &size, Qt::GlobalColor colour = Qt::red);

// Where two images differ first (`a` is Qt's, `b` ours), for a failure
// message; empty when they are the same.
QString firstDifference(const QImage &a, const QImage &b);

} // namespace TestSupport
