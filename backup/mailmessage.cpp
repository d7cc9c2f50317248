/*
 * Builds a backup mail as MIME text: a multipart/mixed message with a plain-text body and a Base64
 * attachment, dated from a given epoch second. composeMailMessage makes the whole message in
 * memory with line feeds, and smtpDataPayload turns it into SMTP DATA lines. MailDataWriter yields
 * the same message piece by piece, reading the attachment from a device as it goes. Both paths
 * take their headers and closing separator from mailFrame and their encoded lines from
 * base64Block.
 */
#include "backup/mailmessage.h"

#include "common/constants.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QIODevice>
#include <QStringList>

namespace {

constexpr int base64LineLength = 76;

QDateTime localTime(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

} // namespace

QByteArray md5Hex(const QString &text)
{
    return QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex();
}

int localDateField(const QString &pattern, qint64 seconds)
{
    // Reads one numeric field of the local time; pattern "M" at a time in March gives 3.
    return localTime(seconds).toString(pattern).toInt();
}

QString mailDateHeaderAt(qint64 seconds)
{
    // The date is rebuilt from its numbers so that the weekday and month names come from the
    // lists, not from the format; dayOfWeek() counts Monday as 1, hence the minus one.
    const int day = localDateField(QStringLiteral("d"), seconds);
    const int month = localDateField(QStringLiteral("M"), seconds);
    const int year = localDateField(QStringLiteral("yyyy"), seconds);
    const QDate date(year, month, day);
    return QStringLiteral("Date: %1, %2 %3 %4 %5")
        .arg(Hoardwell::dayNames.at(date.dayOfWeek() - 1))
        .arg(day)
        .arg(Hoardwell::monthNames.at(month - 1))
        .arg(year)
        .arg(localTime(seconds).toString(QStringLiteral("hh:mm:ss")));
}

QString mailDateHeader()
{
    return mailDateHeaderAt(QDateTime::currentSecsSinceEpoch());
}

Result checkMailParts(const MailParts &parts)
{
    // Header fields only: a line break in one of them would start a header line of its own. The
    // body's line breaks just end its lines.
    const struct {
        const QString &value;
        const char *what;
    } checked[] = {
        {parts.from, "sender address"},
        {parts.to, "recipient address"},
        {parts.subject, "subject"},
        {parts.attachmentName, "attachment name"},
    };
    for (const auto &c : checked) {
        if (hasLineBreak(c.value))
            return Result::failure(QStringLiteral("The %1 holds a line break.").arg(QLatin1String(c.what)));
    }
    return Result::success();
}

MailFrame mailFrame(const MailParts &parts, bool emptyAttachment, qint64 seconds)
{
    // The boundary depends only on seconds, so the same parts and seconds give the same message
    // text.
    const QString digits = QString::fromLatin1(md5Hex(localTime(seconds).toString(Qt::TextDate)));
    const QString boundary = QStringLiteral("QT-mixed-") + digits;
    const QString separator = QStringLiteral("--") + boundary;

    QStringList lines;
    lines << mailDateHeaderAt(seconds)
          << QStringLiteral("User-Agent: Mozilla Thunderbird 1.0.6 (Macintosh/20050716)")
          << QStringLiteral("X-Accept-Language: en-us, en")
          << QStringLiteral("MIME-Version: 1.0")
          << QStringLiteral("To: ") + parts.to
          << QStringLiteral("From: ") + parts.from + QStringLiteral(" <") + parts.from + QLatin1Char('>')
          << QStringLiteral("Subject: ") + parts.subject
          << QStringLiteral("Content-Type: multipart/mixed; boundary=\"") + boundary + QLatin1Char('"')
          << QString()
          << separator
          << QStringLiteral("Content-Type: text/plain; charset=UTF8;")
          << QStringLiteral("Content-Transfer-Encoding: 7bit")
          << QString()
          << parts.body
          << separator
          << QStringLiteral("Content-Type: application/octet-stream; name=") + parts.attachmentName
          << QStringLiteral("Content-Transfer-Encoding: base64")
          << QStringLiteral("Content-Disposition: attachment; filename=") + parts.attachmentName
          << QString();

    MailFrame frame;
    // The empty last entry makes the head end in a blank line, which closes the attachment's part
    // headers.
    frame.head = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    // No Base64 line: the empty line after the part headers gets a second one.
    frame.tail = (emptyAttachment ? QStringLiteral("\n") : QString()) + separator + QStringLiteral("--\n");
    return frame;
}

QByteArray base64Block(const QByteArray &raw, const QByteArray &lineEnd)
{
    const QByteArray text = raw.toBase64();
    QByteArray block;
    block.reserve(base64BlockSize(raw.size(), int(lineEnd.size())));
    // Each slice of up to 76 characters gets its own line end; an empty input gives an empty
    // block.
    for (qsizetype i = 0; i < text.size(); i += base64LineLength)
        block.append(text.mid(i, base64LineLength)).append(lineEnd);
    return block;
}

qint64 base64BlockSize(qint64 rawSize, int lineEndSize)
{
    // Example: 100 bytes give 102 / 3 * 4 = 136 characters on two lines, so with CRLF the block is
    // 136 + 2 * 2 = 140 bytes.
    const qint64 characters = (rawSize + 2) / 3 * 4;
    const qint64 lines = (characters + base64LineLength - 1) / base64LineLength;
    return characters + lines * lineEndSize;
}

QString composeMailMessage(const MailParts &parts, qint64 seconds)
{
    const MailFrame frame = mailFrame(parts, parts.attachment.isEmpty(), seconds);
    return frame.head + QString::fromLatin1(base64Block(parts.attachment, "\n")) + frame.tail;
}

QString composeMailMessage(const MailParts &parts)
{
    return composeMailMessage(parts, QDateTime::currentSecsSinceEpoch());
}

QByteArray smtpDataPayload(const QString &message)
{
    return smtpDataLines(message) + ".\r\n";
}

QByteArray smtpDataLines(const QString &text)
{
    QByteArray payload;
    payload.reserve(text.size() + text.size() / 38 + 8);
    // Example: "a\n.b\n" splits into "a", ".b" and "", and becomes "a\r\n..b\r\n"; empty text
    // gives nothing.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the final line feed ends the last line
    for (QString line : lines) {
        // Without this, a CRLF in the text would leave a stray CR before the added CRLF.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The server drops one leading dot, so no message line can end the DATA section early.
        if (line.startsWith(QLatin1Char('.')))
            payload.append('.');
        payload.append(line.toUtf8());
        payload.append("\r\n");
    }
    return payload;
}

MailDataWriter::MailDataWriter(const MailParts &parts, QIODevice *device, qint64 size, qint64 seconds)
    : attachment(device), attachmentSize(size)
{
    const MailFrame frame = mailFrame(parts, size == 0, seconds);
    head = smtpDataLines(frame.head);
    // The tail also carries the closing dot line, so total counts head, the attachment encoded as
    // one block, and the end of DATA.
    tail = smtpDataLines(frame.tail) + ".\r\n";
    total = head.size() + base64BlockSize(attachmentSize, 2) + tail.size();
}

MailDataWriter::Piece MailDataWriter::next()
{
    Piece piece;
    switch (stage) {
    case Stage::Head:
        piece.bytes = head;
        // An empty attachment yields no pieces; the frame's extra line feed stands in for it.
        stage = attachmentSize > 0 ? Stage::Attachment : Stage::Tail;
        break;
    case Stage::Attachment: {
        // Never more than the size given to the constructor, so a longer device is cut there.
        const qint64 wanted = qMin<qint64>(blockBytes, attachmentSize - read);
        QByteArray raw(wanted, Qt::Uninitialized);
        qint64 got = 0;
        qint64 n = 0;
        // A read may return fewer bytes than asked; this loops until the piece is full, the device
        // ends (0) or fails (negative). A null device counts as one that ended.
        while (attachment && got < wanted && (n = attachment->read(raw.data() + got, wanted - got)) > 0)
            got += n;
        if (got < wanted) {
            // A cut attachment must never go out as if it were whole.
            const QString where = QStringLiteral("after %1 of %2 bytes").arg(read + got).arg(attachmentSize);
            piece.result = Result::failure(n < 0 ? QStringLiteral("The attachment could not be read %1: %2")
                                                       .arg(where, attachment->errorString())
                                                 : QStringLiteral("The attachment ended %1.").arg(where));
            // No tail follows, so the closing dot line is never sent.
            stage = Stage::Done;
            break;
        }
        read += got;
        piece.bytes = base64Block(raw, "\r\n");
        if (read == attachmentSize)
            stage = Stage::Tail;
        break;
    }
    case Stage::Tail:
        piece.bytes = tail;
        stage = Stage::Done;
        break;
    case Stage::Done:
        break;
    }
    return piece;
}
