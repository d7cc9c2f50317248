#include "backup/mailmessage.h"

#include "backup/smtp.h"
#include "common/constants.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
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
    return localTime(seconds).toString(pattern).toInt();
}

QString mailDateHeaderAt(qint64 seconds)
{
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

QString mailPartsProblem(const MailParts &parts)
{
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
            return QStringLiteral("The %1 holds a line break.").arg(QLatin1String(c.what));
    }
    return QString();
}

QStringList base64Lines(const QString &base64)
{
    QStringList lines;
    for (int i = 0; i < base64.size(); i += base64LineLength)
        lines << base64.mid(i, base64LineLength);
    return lines;
}

QString composeMailMessage(const MailParts &parts, qint64 seconds)
{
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

    const QStringList attachmentLines = base64Lines(Smtp::encodeBase64Data(parts.attachment));
    if (attachmentLines.isEmpty())
        lines << QString();
    lines << attachmentLines << separator + QStringLiteral("--");

    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString composeMailMessage(const MailParts &parts)
{
    return composeMailMessage(parts, QDateTime::currentSecsSinceEpoch());
}

QByteArray smtpDataPayload(const QString &message)
{
    QByteArray payload;
    payload.reserve(message.size() + message.size() / 38 + 8);
    QStringList lines = message.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the final line feed ends the last line
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1Char('.')))
            payload.append('.');
        payload.append(line.toUtf8());
        payload.append("\r\n");
    }
    payload.append(".\r\n");
    return payload;
}
