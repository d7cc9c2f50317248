#pragma once

#include <QByteArray>
#include <QString>

// HMAC-SHA1 signatures of the storage uploads. Texts enter as their Latin-1 bytes.

// The bytes spelt by a string of hexadecimal digit pairs; a pair that is not
// hexadecimal gives a zero byte.
QByteArray hexToBytes(const QByteArray &hex);

// SHA-1 of the text's Latin-1 bytes as 40 lowercase hexadecimal digits.
QByteArray sha1Hex(const QString &text);

// The 20 bytes of HMAC-SHA1 (RFC 2104) of the message under the key.
QByteArray hmacSha1(const QString &message, const QString &key);

// Base64 of hmacSha1: always 28 characters.
QString hmacSha1Base64(const QString &message, const QString &key);
