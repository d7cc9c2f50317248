/*
 * Computes HMAC-SHA1 over the Latin-1 bytes of a message and key, returning the 20-byte digest raw
 * or as Base64. Each SHA-1 result comes back as hex and is turned back into bytes by hexToBytes.
 */
#include "backup/signing.h"

#include <QCryptographicHash>

namespace {

constexpr int blockSize = 64;
constexpr char innerPadByte = 0x36;
constexpr char outerPadByte = 0x5c;

QByteArray sha1HexOfBytes(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex();
}

QByteArray padded(const QByteArray &key, char padByte)
{
    QByteArray pad(key);
    for (char &c : pad)
        c = char(c ^ padByte);
    return pad;
}

} // namespace

QByteArray hexToBytes(const QByteArray &hex)
{
    QByteArray bytes;
    bytes.reserve(hex.size() / 2 + 1);
    // Reads two digits at a time. An odd last digit stands alone, and an unreadable pair gives 0,
    // so "abc" gives 0xab, 0x0c.
    for (int i = 0; i < hex.size(); i += 2) {
        bool ok = false;
        const int value = hex.mid(i, 2).toInt(&ok, 16);
        bytes.append(char(ok ? value : 0));
    }
    return bytes;
}

QByteArray sha1Hex(const QString &text)
{
    return sha1HexOfBytes(text.toLatin1());
}

QByteArray hmacSha1(const QString &message, const QString &key)
{
    QByteArray k = key.toLatin1();
    if (k.size() > blockSize)
        k = hexToBytes(sha1HexOfBytes(k));
    // A key over 64 bytes has first become its 20-byte SHA-1. Every key is then padded with zeros
    // to exactly 64 bytes.
    k.append(QByteArray(blockSize - k.size(), '\0'));

    const QByteArray inner = hexToBytes(sha1HexOfBytes(padded(k, innerPadByte) + message.toLatin1()));
    return hexToBytes(sha1HexOfBytes(padded(k, outerPadByte) + inner));
}

QString hmacSha1Base64(const QString &message, const QString &key)
{
    return QString::fromLatin1(hmacSha1(message, key).toBase64());
}
