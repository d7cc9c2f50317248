#include "common/picture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QImageWriter>

namespace Picture {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Picture", text);
}

// A buffer whose writes fail once `stop` is set, so that the PNG writer
// gives up at its next write instead of going on for seconds.
class StoppableBuffer : public QBuffer
{
public:
    StoppableBuffer(QByteArray *bytes, const std::atomic_bool &stop) : QBuffer(bytes), m_stop(stop) {}

protected:
    qint64 writeData(const char *data, qint64 length) override
    {
        return m_stop ? -1 : QBuffer::writeData(data, length);
    }

private:
    const std::atomic_bool &m_stop;
};

// Why `reader` gave no image of a picture whose header says `size`.
QString whyNotDecoded(const QImageReader &reader, const QSize &size)
{
    // The reader refuses a picture larger than its limit before decoding
    // it, and says only that it could not read it.
    const qint64 limit = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (size.isValid() && limit > 0 && qint64(size.width()) * size.height() * 4 > limit)
        return tr("The picture has %1 × %2 pixels, more than can be held in memory at once (%3 MB).")
            .arg(size.width())
            .arg(size.height())
            .arg(QImageReader::allocationLimit());
    return reader.errorString();
}

} // namespace

QImage decodeWithin(const QByteArray &bytes, const QSize &bound)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer);
    const QSize full = reader.size(); // from the header, before decoding
    if (full.isValid() && bound.isValid() && (full.width() > bound.width() || full.height() > bound.height()))
        reader.setScaledSize(full.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    const QImage image = reader.read();
    if (image.isNull())
        return QImage();
    // Smooth scaling has its fast path for these two.
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

StoredForm storedForm(const QByteArray &fileBytes, const std::atomic_bool &stop)
{
    QBuffer input;
    input.setData(fileBytes);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    const QSize size = reader.size();
    const QImage image = reader.read();
    if (image.isNull())
        return {Result::failure(whyNotDecoded(reader, size)), {}};

    QByteArray png;
    StoppableBuffer output(&png, stop);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "PNG");
    if (stop || !writer.write(image))
        return {Result::failure(stop ? tr("Stopped.") : writer.errorString()), {}};
    output.close();
    return {Result::success(), png};
}

} // namespace Picture
