#include "support/images.h"

#include <QBuffer>
#include <QImage>

namespace TestSupport {

QByteArray pngBytes(const QSize &size, Qt::GlobalColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString firstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return QStringLiteral("sizes %1x%2 and %3x%4").arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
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

QString notFitted(const QSize &shown, const QSize &source, const QSize &room)
{
    const auto text = [](const QSize &s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); };
    const QString sizes = QStringLiteral(": %1 shown for a %2 picture in %3").arg(text(shown), text(source), text(room));
    if (shown.isEmpty())
        return QStringLiteral("nothing shown") + sizes;
    if (shown.width() > room.width() || shown.height() > room.height())
        return QStringLiteral("larger than its room") + sizes;
    if (shown.width() < room.width() - 1 && shown.height() < room.height() - 1)
        return QStringLiteral("smaller than its room") + sizes;
    // Rounding moves a side by at most a pixel.
    const qint64 across = qint64(shown.width()) * source.height() - qint64(shown.height()) * source.width();
    if (qAbs(across) > std::max(source.width(), source.height()))
        return QStringLiteral("distorted") + sizes;
    return QString();
}

} // namespace TestSupport
