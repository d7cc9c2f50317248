#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The backup e-mail: multipart/mixed with a plain-text part and the backup file
// as a Base64 attachment. Lines end with a single line feed here; the SMTP client
// turns them into CRLF on the wire.

// MD5 of the text's Latin-1 bytes as 32 lowercase hexadecimal digits.
QByteArray md5Hex(const QString &text);

// The time (seconds since 1970) in local time, formatted with the Qt pattern and read as a number.
int localDateField(const QString &pattern, qint64 seconds);

// "Date: Fri, 5 Mar 2010 14:03:09" for now, in local time, no zone.
QString mailDateHeader();
QString mailDateHeaderAt(qint64 seconds);

struct MailParts {
    QString from;
    QString to;
    QString subject;
    QString body;
    QByteArray attachment;
    QString attachmentName;
};

// Empty when the parts are fit for the header and command lines; otherwise
// what is wrong. A line break in the address, subject or attachment name would
// inject headers or SMTP commands.
QString mailPartsProblem(const MailParts &parts);

// Base64 text broken into lines of 76 characters, the last holding the rest;
// no line at all for an empty text.
QStringList base64Lines(const QString &base64);

// The message as composed at `seconds` (date line and boundary come from that time).
QString composeMailMessage(const MailParts &parts, qint64 seconds);
QString composeMailMessage(const MailParts &parts);

// The DATA payload for SMTP: CRLF line ends, lines starting with "." doubled,
// ended by the "." line.
QByteArray smtpDataPayload(const QString &message);
