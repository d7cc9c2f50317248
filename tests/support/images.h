#pragma once

#include <QByteArray>
#include <QString>
#include <QSize>
#include <Qt>

class QImage;

namespace TestSupport {

// A plain image of `size` filled with `colour`, as PNG file bytes.
QByteArray pngBytes(const QSize &size, Qt::GlobalColor colour = Qt::red);

// A picture that compresses as a phone's photo does (smooth gradients under
// fine noise): a flat colour makes the PNG and JPEG coders do far less work
// than a photo does. The same size gives the same picture.
QImage photo(const QSize &size);

// photo(size) written to `path` as a phone writes it (JPEG, quality 90);
// false when it cannot be written.
bool writePhotoJpeg(const QString &path, const QSize &size);

// photo(size) as the PNG bytes an item stores (seconds at a phone's size).
QByteArray photoPng(const QSize &size);

// Where two images differ first (`a` is Qt's, `b` ours), for a failure
// message; empty when they are the same.
QString firstDifference(const QImage &a, const QImage &b);

// The mean difference of two images of the same size, per colour channel
// (0 to 255); 255 for images of different sizes.
double meanDifference(const QImage &a, const QImage &b);

// Why `shown` is not a picture of `source`'s size scaled to fit `room` with
// its aspect ratio kept (inside the room, one side filling it, within a
// pixel of rounding); empty when it is.
QString notFitted(const QSize &shown, const QSize &source, const QSize &room);

} // namespace TestSupport
