/*
 * Builds test pictures and compares images. pngBytes and photoPng encode an image into in-memory
 * PNG bytes, and writePhotoJpeg saves photo's picture to a file as JPEG. photo draws a noisy
 * gradient that is the same for the same size on every call, because the noise restarts from a
 * fixed seed. firstDifference, meanDifference and notFitted turn a comparison into a failure text
 * or a number, and none of the functions keeps state between calls.
 */
#include "support/images.h"

#include <QBuffer>
#include <QImage>

namespace TestSupport {

QByteArray pngBytes(const QSize &size, Qt::GlobalColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes straight into bytes, which is returned once save has encoded the image.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage photo(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    // The seed is set again on each call, so the same size gives identical pixels on every call
    // and every run.
    quint32 noise = 2463534242u;
    // The divisors are kept at 1 or more.
    const int w = qMax(1, size.width());
    const int h = qMax(1, size.height());
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            // xorshift: cheap, and the same on every run.
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            // grain is a value from -16 to 15.
            const int grain = int(noise & 31) - 16;
            // wave steps every 7 columns and every 5 rows, and cycles from -32 to 31 in bands.
            const int wave = ((x / 7 + y / 5) & 63) - 32;
            // Red rises from left to right, green from top to bottom, and blue stays near 128; at
            // x = w/2, red is about 127 before the grain. qBound keeps each channel within 0 to
            // 255.
            line[x] = qRgb(qBound(0, x * 255 / w + grain, 255), qBound(0, y * 255 / h + grain, 255),
                           qBound(0, 128 + wave + grain, 255));
        }
    }
    return image;
}

bool writePhotoJpeg(const QString &path, const QSize &size)
{
    return photo(size).save(path, "JPEG", 90);
}

QByteArray photoPng(const QSize &size)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo(size).save(&buffer, "PNG");
    return bytes;
}

QString firstDifference(const QImage &a, const QImage &b)
{
    // Sizes are compared first, so pixel() never reads outside b.
    if (a.size() != b.size())
        return QStringLiteral("sizes %1x%2 and %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // The scan goes row by row and stops at the first pixel that differs, with both
            // colours printed as 8 hex digits.
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("pixel (%1, %2): Qt's %3, ours %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16);
        }
    }
    return QString();
}

double meanDifference(const QImage &a, const QImage &b)
{
    // 255 is the largest possible mean, so a size mismatch or a null image counts as the worst
    // result.
    if (a.size() != b.size() || a.isNull())
        return 255;
    // Converting both images lets images of different formats compare by colour alone.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    qint64 sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            sum += qAbs(qRed(p[column]) - qRed(q[column])) + qAbs(qGreen(p[column]) - qGreen(q[column]))
                + qAbs(qBlue(p[column]) - qBlue(q[column]));
        }
    }
    // Example: if every pixel differs by 6 in red only, the mean is 6 / 3 = 2.
    return double(sum) / (3.0 * x.width() * x.height());
}

QString notFitted(const QSize &shown, const QSize &source, const QSize &room)
{
    const auto text = [](const QSize &s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); };
    const QString sizes = QStringLiteral(": %1 shown for a %2 picture in %3").arg(text(shown), text(source), text(room));
    if (shown.isEmpty())
        return QStringLiteral("nothing shown") + sizes;
    if (shown.width() > room.width() || shown.height() > room.height())
        return QStringLiteral("larger than its room") + sizes;
    // The picture counts as too small only when both sides are more than a pixel short, so one
    // side filling the room within a pixel passes.
    if (shown.width() < room.width() - 1 && shown.height() < room.height() - 1)
        return QStringLiteral("smaller than its room") + sizes;
    // Rounding moves a side by at most a pixel.
    const qint64 across = qint64(shown.width()) * source.height() - qint64(shown.height()) * source.width();
    if (qAbs(across) > std::max(source.width(), source.height()))
        return QStringLiteral("distorted") + sizes;
    return QString();
}

} // namespace TestSupport
