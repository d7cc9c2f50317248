#pragma once

#include "common/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class QIODevice;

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

// Whether the parts are fit for the header and command lines, or what is
// wrong. A line break in the address, subject or attachment name would inject
// headers or SMTP commands.
Result checkMailParts(const MailParts &parts);

// What stands around the attachment's Base64 lines in the message composed
// at `seconds`: the head (up to the empty line after the attachment's part
// headers) and the tail (the closing boundary), each line ended by a line
// feed. Only whether the attachment is empty counts, not its bytes.
struct MailFrame {
    QString head;
    QString tail;
};
MailFrame mailFrame(const MailParts &parts, bool emptyAttachment, qint64 seconds);

// Attachment bytes per Base64 line: 57 bytes make the 76 characters of a full line.
constexpr int base64LineBytes = 57;

// The Base64 lines of `raw`, each ended by `lineEnd`. Blocks whose sizes are
// multiples of 57 bytes (the last excepted) give, one after another, the
// lines of the whole attachment.
QByteArray base64Block(const QByteArray &raw, const QByteArray &lineEnd);
// The size of base64Block() of `rawSize` bytes, line ends of `lineEndSize` bytes included.
qint64 base64BlockSize(qint64 rawSize, int lineEndSize);

// The message as composed at `seconds` (date line and boundary come from that time).
QString composeMailMessage(const MailParts &parts, qint64 seconds);
QString composeMailMessage(const MailParts &parts);

// The DATA payload for SMTP: CRLF line ends, lines starting with "." doubled,
// ended by the "." line.
QByteArray smtpDataPayload(const QString &message);
// The same without the final "." line.
QByteArray smtpDataLines(const QString &text);

// The DATA payload of the message, the same bytes as smtpDataPayload() of
// composeMailMessage(), made a piece at a time: the attachment is read and
// encoded a block at a time, so neither a large file nor its Base64 is ever
// held whole.
class MailDataWriter
{
public:
    // The attachment comes from `attachment`, open and at its start, which
    // must give `attachmentSize` bytes; `parts.attachment` is not used.
    MailDataWriter(const MailParts &parts, QIODevice *attachment, qint64 attachmentSize, qint64 seconds);

    // Attachment bytes encoded per piece (about 78 KB of Base64).
    static constexpr int blockBytes = base64LineBytes * 1024;

    qint64 size() const { return total; } // bytes of the whole payload
    bool atEnd() const { return stage == Stage::Done; }

    struct Piece {
        Result result; // a failure when the attachment could not be read to its size
        QByteArray bytes;
    };
    // The head, then the attachment a block at a time, then the tail with the "." line.
    Piece next();

private:
    enum class Stage { Head, Attachment, Tail, Done };

    QByteArray head;
    QByteArray tail;
    QIODevice *attachment;
    qint64 attachmentSize;
    qint64 read = 0;
    qint64 total = 0;
    Stage stage = Stage::Head;
};
