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

// Why `shown` is not a picture of `source`'s size scaled to fit `room` with
// its aspect ratio kept (inside the room, one side filling it, within a
// pixel of rounding); empty when it is.
QString notFitted(const QSize &shown, const QSize &source, const QSize &room);

} // namespace TestSupport
