/*
 * Unit tests for sha1Hex, hexToBytes, hmacSha1 and hmacSha1Base64, written as Qt Test data tables:
 * each *_data slot adds rows and the slot of the same name fetches one row per run with QFETCH, so
 * a failure names its row. HMAC results are checked three ways: against fixed published vectors,
 * against Qt's QMessageAuthenticationCode, and against pads built by hand with QCryptographicHash.
 * Test bytes are kept in QByteArray and passed to the functions under test as QString through
 * Latin-1, which maps each byte to one character of the same value.
 */
#include "backup/signing.h"

#include <QMessageAuthenticationCode>
#include <QtTest>

namespace {

// Latin-1 maps every byte 0x00 to 0xFF to the code point of equal value and QByteArray carries its
// own size, so zero bytes and bytes above 0x7F reach the QString unchanged.
QString latin1(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

// An independent HMAC-SHA1 to compare against.
QByteArray referenceHmac(const QByteArray &message, const QByteArray &key)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1);
}

// Both ends are inclusive: rangeBytes(1, 64) gives the 64 bytes 0x01 to 0x40, and rangeBytes(1,
// 65) gives 65.
QByteArray rangeBytes(int from, int to)
{
    QByteArray bytes;
    for (int b = from; b <= to; ++b)
        bytes.append(char(b));
    return bytes;
}

} // namespace

class TestSigning : public QObject
{
    Q_OBJECT

private slots:
    void sha1HexIsLowercaseDigest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("digest");
        // A null QString stands for the empty input here.
        QTest::newRow("empty") << QString() << QByteArray("da39a3ee5e6b4b0d3255bfef95601890afd80709");
        QTest::newRow("abc") << "abc" << QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d");
        // U+00E9 must be hashed as the single Latin-1 byte 0xE9, not as UTF-8.
        QTest::newRow("latin1") << QString(QChar(0xe9))
                                << QCryptographicHash::hash("\xe9", QCryptographicHash::Sha1).toHex();
    }
    // The result is compared as a QByteArray, so sha1Hex must give exactly the lowercase hex of
    // the digest, with no prefix or separators.
    void sha1HexIsLowercaseDigest()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, digest);
        QCOMPARE(sha1Hex(text), digest);
    }

    void hexToBytesKeepsZeroBytes_data()
    {
        QTest::addColumn<QByteArray>("hex");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        // The explicit length is needed: without it the char* constructor stops at the first zero
        // byte.
        QTest::newRow("zeros inside") << QByteArray("ab0000cd") << QByteArray("\xab\x00\x00\xcd", 4);
        QTest::newRow("leading zero") << QByteArray("00ff") << QByteArray("\x00\xff", 2);
        QTest::newRow("upper case") << QByteArray("DEADBEEF") << QByteArray("\xde\xad\xbe\xef");
        // A pair that is not hex must still yield one byte, 0x00, so later pairs keep their
        // positions.
        QTest::newRow("not hex gives zero") << QByteArray("zz41") << QByteArray("\x00\x41", 2);
    }
    void hexToBytesKeepsZeroBytes()
    {
        QFETCH(QByteArray, hex);
        QFETCH(QByteArray, bytes);
        QCOMPARE(hexToBytes(hex), bytes);
    }

    // RFC 2202, section 3: all seven HMAC-SHA1 test cases.
    void rfc2202_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("digest");
        // 80 bytes exceeds the 64-byte SHA-1 block, so rows 6 and 7 need the key hashed down to 20
        // bytes before padding.
        const QByteArray aa80(80, '\xaa');
        QTest::newRow("1") << QByteArray(20, '\x0b') << QByteArray("Hi There")
                           << QByteArray("b617318655057264e28bc0b6fb378c8ef146be00");
        QTest::newRow("2") << QByteArray("Jefe") << QByteArray("what do ya want for nothing?")
                           << QByteArray("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
        QTest::newRow("3") << QByteArray(20, '\xaa') << QByteArray(50, '\xdd')
                           << QByteArray("125d7342b9ac11cd91a39af48aa17b4f63f175d3");
        // The 25 bytes 0x01 to 0x19.
        QTest::newRow("4") << rangeBytes(0x01, 0x19) << QByteArray(50, '\xcd')
                           << QByteArray("4c9007f4026250c6bc8414f9bf50c86c2d7235da");
        QTest::newRow("5") << QByteArray(20, '\x0c') << QByteArray("Test With Truncation")
                           << QByteArray("4c1a03424b55e07fe7f27be1d58bb9324a9a5a04");
        QTest::newRow("6 long key") << aa80 << QByteArray("Test Using Larger Than Block-Size Key - Hash Key First")
                                    << QByteArray("aa4ae5e15272d00e95705637ce8a3b55ed402112");
        QTest::newRow("7 long key and data")
            << aa80 << QByteArray("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data")
            << QByteArray("e8e99d0f45237d786d6bbaa7965c7808bbff1a91");
    }
    void rfc2202()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, digest);
        // The Base64 expectation is derived from the same hex digest, so the raw and Base64
        // functions must agree byte for byte.
        QCOMPARE(hmacSha1(latin1(data), latin1(key)).toHex(), digest);
        QCOMPARE(hmacSha1Base64(latin1(data), latin1(key)), QString::fromLatin1(QByteArray::fromHex(digest).toBase64()));
    }

    // Keys around the 64-byte block: 63 and 64 bytes are only zero-padded, 65 must be hashed
    // first, and the last three rows check that empty, high and zero bytes enter the key
    // unchanged.
    void keyEdgesMatchReference_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("empty key") << QByteArray();
        QTest::newRow("63 bytes") << QByteArray(63, 'k');
        QTest::newRow("exactly 64 bytes") << rangeBytes(1, 64);
        QTest::newRow("65 bytes is hashed first") << rangeBytes(1, 65);
        QTest::newRow("bytes above 0x7f") << QByteArray("\x80\xff\xe9secret");
        QTest::newRow("zero bytes in key") << QByteArray("a\0b\0", 4);
    }
    void keyEdgesMatchReference()
    {
        QFETCH(QByteArray, key);
        const QByteArray message("PUT\n\napplication/octet-stream\nTue, 15 Dec 2026 10:00:00 GMT\n/bucket/file.hwd");
        const QByteArray mac = hmacSha1(latin1(message), latin1(key));
        // SHA-1 output is 20 bytes whatever the key length.
        QCOMPARE(mac.size(), 20);
        QCOMPARE(mac.toHex(), referenceHmac(message, key).toHex());
    }

    // The last key byte changes the result, so it really is combined with the pads.
    void lastByteOf64ByteKeyCounts()
    {
        // A 64-byte key needs neither hashing nor padding, so each byte is XORed straight into the
        // pads; changing only index 63 must still change the MAC, which catches a loop that stops
        // one byte short.
        QByteArray key(64, 'k');
        const QByteArray first = hmacSha1("m", latin1(key));
        key[63] = 'K';
        QVERIFY(hmacSha1("m", latin1(key)) != first);
    }

    void emptyKeyUsesPlainPads()
    {
        const QByteArray message("hello");
        // An empty key pads to 64 zero bytes and XOR with zero leaves 0x36 and 0x5c as they are,
        // so the expected MAC is SHA1(opad + SHA1(ipad + message)) with plain pads.
        const QByteArray inner = QCryptographicHash::hash(QByteArray(64, '\x36') + message, QCryptographicHash::Sha1);
        const QByteArray outer = QCryptographicHash::hash(QByteArray(64, '\x5c') + inner, QCryptographicHash::Sha1);
        QCOMPARE(hmacSha1(latin1(message), QString()), outer);
    }

    // Find messages whose inner digest holds a zero byte; the outer hash must take all 20 bytes.
    void innerDigestWithZeroByte()
    {
        const QByteArray key("AKIDEXAMPLEsecret");
        // The 17-byte key is zero-padded to the 64-byte block and XORed with 0x36, giving the same
        // inner pad hmacSha1 must use.
        QByteArray k = key + QByteArray(64 - key.size(), '\0');
        QByteArray ipad = k;
        for (char &c : ipad)
            c = char(c ^ 0x36);
        int found = 0;
        // A 20-byte digest holds a zero byte with chance 1 - (255/256)^20, about 7.5%, so 2000
        // fixed messages give five hits; the messages never change, so neither does the outcome.
        for (int i = 0; i < 2000 && found < 5; ++i) {
            const QByteArray message = "message " + QByteArray::number(i);
            const QByteArray inner = QCryptographicHash::hash(ipad + message, QCryptographicHash::Sha1);
            // Only digests containing 0x00 are tested; handling the inner digest as a
            // zero-terminated string would cut it there and differ from the reference.
            if (!inner.contains('\0'))
                continue;
            ++found;
            QCOMPARE(hmacSha1(latin1(message), latin1(key)), referenceHmac(message, key));
        }
        // Proves that five such digests were really checked and the loop did not pass without
        // testing any.
        QCOMPARE(found, 5);
    }

    void base64IsAlways28Characters()
    {
        // 20 bytes always encode to ceil(20/3) * 4 = 28 Base64 characters, whatever the message
        // length; the last group carries 2 bytes and so ends in one '='.
        for (const QString &message : {QString(), QStringLiteral("a"), QString(500, QChar('x'))}) {
            const QString signature = hmacSha1Base64(message, QStringLiteral("key"));
            QCOMPARE(signature.size(), 28);
            QVERIFY(signature.endsWith(QLatin1Char('=')));
            // The signature must be one unbroken line.
            QVERIFY(!signature.contains(QLatin1Char('\n')));
        }
    }
};

// The moc include is required because TestSigning is declared with Q_OBJECT inside this .cpp.
QTEST_GUILESS_MAIN(TestSigning)
#include "test_signing.moc"
