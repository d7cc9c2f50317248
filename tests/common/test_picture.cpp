#include "common/picture.h"
#include "support/images.h"
#include "support/result.h"

#include <QBuffer>
#include <QtTest>

namespace {

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A picture whose left half is red and right half blue: a scaled copy must
// keep both where they were.
QImage halves(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = size.width() / 2; x < size.width(); ++x)
            line[x] = qRgb(0, 0, 255);
    }
    return image;
}

} // namespace

class TestPicture : public QObject
{
    Q_OBJECT

private slots:
    // Phone photos are kept at the screen's size, their aspect ratio kept;
    // pictures smaller than the screen keep theirs.
    void decodedWithinTheBound_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("bound");
        QTest::addColumn<QSize>("decoded");
        QTest::newRow("PNG photo") << QByteArray("PNG") << QSize(4000, 3000) << QSize(1600, 1000) << QSize(1333, 1000);
        QTest::newRow("JPEG photo") << QByteArray("JPEG") << QSize(4000, 3000) << QSize(1600, 1000) << QSize(1333, 1000);
        QTest::newRow("portrait photo") << QByteArray("PNG") << QSize(3000, 4000) << QSize(800, 600) << QSize(450, 600);
        QTest::newRow("small picture") << QByteArray("PNG") << QSize(320, 240) << QSize(1600, 1000) << QSize(320, 240);
        QTest::newRow("no bound") << QByteArray("PNG") << QSize(640, 480) << QSize() << QSize(640, 480);
    }
    void decodedWithinTheBound()
    {
        QFETCH(QByteArray, format);
        QFETCH(QSize, stored);
        QFETCH(QSize, bound);
        QFETCH(QSize, decoded);
        const QImage image = Picture::decodeWithin(encoded(halves(stored), format.constData()), bound);
        QCOMPARE(image.size(), decoded);
        // Red stays left and blue right (a JPEG blurs the seam only).
        const QRgb left = image.pixel(image.width() / 4, image.height() / 2);
        const QRgb right = image.pixel(image.width() * 3 / 4, image.height() / 2);
        QVERIFY2(qRed(left) > 200 && qBlue(left) < 60, qPrintable(QString::number(left, 16)));
        QVERIFY2(qBlue(right) > 200 && qRed(right) < 60, qPrintable(QString::number(right, 16)));
        // A format that scales on its fast path.
        QVERIFY(image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied);
    }

    void transparencyStays()
    {
        QImage image(QSize(100, 50), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        const QImage read = Picture::decodeWithin(encoded(image, "PNG"), QSize(40, 40));
        QCOMPARE(read.size(), QSize(40, 20));
        QCOMPARE(read.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(qAlpha(read.pixel(10, 10)), 0);
    }

    void bytesThatAreNoPicture_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("not a picture");
        QTest::newRow("cut PNG") << TestSupport::pngBytes(QSize(64, 64)).left(40);
    }
    void bytesThatAreNoPicture()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(Picture::decodeWithin(bytes, QSize(100, 100)).isNull());
        const std::atomic_bool stop{false};
        const Picture::StoredForm stored = Picture::storedForm(bytes, stop);
        QVERIFY_FAILURE(stored.result);
        QVERIFY(!stored.result.error().isEmpty());
        QVERIFY(stored.png.isEmpty());
    }

    // A picture file of any format is stored as the PNG bytes of the whole
    // picture: they decode to the very pixels the file does.
    void storedAsPng_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("JPEG photo") << encoded(TestSupport::photo(QSize(640, 480)), "JPEG");
        QTest::newRow("BMP") << encoded(halves(QSize(33, 17)), "BMP");
        QImage clear(QSize(20, 10), QImage::Format_ARGB32);
        clear.fill(QColor(0, 0, 255, 100));
        QTest::newRow("PNG with transparency") << encoded(clear, "PNG");
        QTest::newRow("grey JPEG") << encoded(halves(QSize(64, 48)).convertToFormat(QImage::Format_Grayscale8), "JPEG");
    }
    void storedAsPng()
    {
        QFETCH(QByteArray, file);
        const std::atomic_bool stop{false};
        const Picture::StoredForm stored = Picture::storedForm(file, stop);
        QVERIFY2(stored.result, qPrintable(stored.result.error()));
        QVERIFY(stored.png.startsWith("\x89PNG\r\n\x1a\n"));
        const QImage expected = QImage::fromData(file).convertToFormat(QImage::Format_ARGB32);
        const QImage back = QImage::fromData(stored.png, "PNG").convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(back == expected, qPrintable(TestSupport::firstDifference(expected, back)));
    }

    // A 48-megapixel photo is more than a picture may take in memory: the
    // failure says so, with its size, instead of the reader's "Unable to
    // read image data".
    void tooLargeToStore()
    {
        // Eight bits a pixel here; the photo decodes to four bytes a pixel.
        QImage large(QSize(8000, 6000), QImage::Format_Indexed8);
        large.setColorTable({qRgb(200, 30, 30), qRgb(30, 30, 200)});
        large.fill(0);
        const std::atomic_bool stop{false};
        const Picture::StoredForm stored = Picture::storedForm(encoded(large, "JPEG"), stop);
        QVERIFY_FAILURE(stored.result);
        QVERIFY2(stored.result.error().contains(QStringLiteral("8000 × 6000")), qPrintable(stored.result.error()));
        QVERIFY(stored.png.isEmpty());
    }

    // Stopped, the work gives no bytes and says so.
    void stopped()
    {
        const std::atomic_bool stop{true};
        const Picture::StoredForm stored = Picture::storedForm(encoded(TestSupport::photo(QSize(640, 480)), "JPEG"), stop);
        QVERIFY_FAILURE(stored.result);
        QVERIFY(stored.png.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPicture)
#include "test_picture.moc"
