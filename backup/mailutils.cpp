/*
 * Helpers for text files, markup, numbers, dates and Base64, each standing alone. The Qt-based
 * functions take file names as QString and report failure only by an empty result or false. The
 * raw-string functions return calloc'd, NUL-terminated buffers owned by a RawString, and snprintf
 * cuts them to a fixed size. Latin-1 results go through untilNul, which stops at the first NUL
 * byte.
 */
#include "backup/mailutils.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QStringDecoder>
#include <QTextStream>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <limits>

namespace MailUtils {

const char fileTooLargeText[] = "file too large (64k limit)";

namespace {

RawString allocRaw(std::size_t size)
{
    // calloc zeroes the buffer, so a buffer snprintf never wrote to still reads as the empty
    // string. The result is null when allocation fails.
    RawString raw(static_cast<char *>(std::calloc(size, 1)));
    return raw;
}

RawString copyRaw(const char *text)
{
    const std::size_t n = std::strlen(text);
    RawString raw = allocRaw(n + 1);
    if (raw)
        std::memcpy(raw.get(), text, n + 1);
    return raw;
}

// snprintf never writes past `size` bytes and always ends the text with NUL,
// so a result that does not fit is cut short rather than overflowing.
template <typename... Args>
RawString formatRaw(std::size_t size, const char *format, Args... args)
{
    RawString raw = allocRaw(size);
    if (raw)
        std::snprintf(raw.get(), size, format, args...);
    return raw;
}

QString withoutSpaces(const QString &text)
{
    QString s = text;
    return s.remove(QLatin1Char(' '));
}

QString untilNul(const QByteArray &bytes)
{
    // fromLatin1 on constData() reads only up to the first NUL, so the bytes "ab\0cd" give "ab".
    return QString::fromLatin1(bytes.constData());
}

// Writes the text through a lock file next to the target, then re-encodes the
// lock file's content into the target. The lock file holds UTF-8 and is read
// back as UTF-8, so the target receives the text itself in `targetEncoding`.
bool writeThroughLockFile(const QString &fileName, const QString &text, QStringConverter::Encoding targetEncoding)
{
    const QString lockName = fileName + QLatin1String(".tmplocks");
    QFile lock(lockName);
    if (lock.open(QIODevice::WriteOnly)) {
        QTextStream out(&lock);
        out.setEncoding(QStringConverter::Utf8);
        out << text;
        out.flush();
        lock.close();
    }
    QByteArray buffer;
    // If the lock file cannot be read back, buffer stays empty and the target is still opened and
    // written, leaving it empty.
    if (lock.open(QIODevice::ReadOnly | QIODevice::Text)) {
        buffer = lock.readAll();
        lock.close();
        lock.remove();
    }
    QFile target(fileName);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decode(buffer);
    QTextStream out(&target);
    out.setEncoding(targetEncoding);
    out << decoded;
    out.flush();
    target.close();
    return true;
}

} // namespace

QString readJoinedLines(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&file);
    QStringList kept;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // For example, of the lines "#x", "a", "b = 1;" and "f();" only "b = 1;" is kept.
        if (line.size() < 2 || line.contains(QLatin1String("();")) || line.startsWith(QLatin1Char('#'))
            || line.startsWith(QLatin1String("<?")))
            continue;
        kept << line;
    }
    file.close();
    // This runs on the joined text, so "f(a,);" becomes "f(a);". A comma ending one line followed
    // by ");" on the next is left alone, because the line feed sits between them.
    return kept.join(QLatin1Char('\n')).replace(QLatin1String(",);"), QLatin1String(");"));
}

QString readLineAt(const QString &fileName, int n)
{
    // Lines count from 1. Zero, a negative number or a number past the last line gives an empty
    // string, which looks the same as an empty line.
    if (n < 1)
        return QString();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    QTextStream in(&file);
    for (int i = 1; !in.atEnd(); ++i) {
        const QString line = in.readLine();
        if (i == n)
            return line;
    }
    return QString();
}

// Order matters: "&" first when escaping and last when unescaping, so the
// two are exact inverses and nothing is escaped twice.
static const struct {
    const char *plain;
    const char *entity;
} htmlEntities[] = {
    {"\"", "&quot;"}, {"'", "&apos;"}, {"<", "&lt;"}, {">", "&gt;"}, {"\n", "&#10;"}, {"\r", "&#13;"},
};

QString htmlEscape(const QString &text)
{
    // Example: a<"b"& becomes a&lt;&quot;b&quot;&amp;.
    QString s = text;
    s.replace(QLatin1String("&"), QLatin1String("&amp;"));
    for (const auto &e : htmlEntities)
        s.replace(QLatin1String(e.plain), QLatin1String(e.entity));
    return s;
}

QString htmlUnescape(const QString &text)
{
    QString s = text;
    for (const auto &e : htmlEntities)
        s.replace(QLatin1String(e.entity), QLatin1String(e.plain));
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

static bool writeText(const QString &fileName, const QString &text, QIODevice::OpenMode mode)
{
    QFile file(fileName);
    // Text mode turns "\n" into the platform's line end on writing. writeTextFile truncates the
    // file, while appendTextLine appends and adds one "\n".
    if (!file.open(mode | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out << text;
    out.flush();
    file.close();
    return true;
}

bool writeTextFile(const QString &fileName, const QString &text)
{
    return writeText(fileName, text, QIODevice::WriteOnly | QIODevice::Truncate);
}

bool appendTextLine(const QString &fileName, const QString &text)
{
    return writeText(fileName, text + QLatin1Char('\n'), QIODevice::Append);
}

bool fileExists(const QString &fileName)
{
    return QFile::exists(fileName);
}

bool removeFile(const QString &fileName)
{
    // Returns false both when the file does not exist and when removing it fails.
    return QFile::exists(fileName) && QFile::remove(fileName);
}

RawString concatRawStrings(const char *first, const char *second)
{
    return formatRaw(concatBufferSize, "%s%s", first ? first : "", second ? second : "");
}

RawString formatDoubleRaw(double value)
{
    return formatRaw(numberBufferSize, "%f", value);
}

RawString formatIntRaw(int value)
{
    return formatRaw(numberBufferSize, "%d", value);
}

QString logLine(const QString &message)
{
    return QStringLiteral("%1 <=logline=> %2").arg(qint64(std::time(nullptr))).arg(message);
}

RawString readFile64k(const char *path)
{
    std::FILE *file = path ? std::fopen(path, "rt") : nullptr;
    if (!file)
        return copyRaw("");
    RawString buffer = allocRaw(fileBufferSize);
    if (!buffer) {
        std::fclose(file);
        return copyRaw("");
    }
    const std::size_t read = std::fread(buffer.get(), 1, fileBufferSize, file);
    std::fclose(file);
    // A read that fills all 65,536 bytes means the file has at least that many, so a file of
    // exactly 65,536 bytes already counts as too large.
    if (read >= std::size_t(fileBufferSize))
        return copyRaw(fileTooLargeText);
    buffer[read] = '\0'; // read < buffer size, so this stays inside
    return buffer;
}

QString asciiRoundTrip(const QString &text)
{
    return untilNul(text.toLatin1());
}

QString latin1RoundTrip(const QString &text)
{
    return untilNul(text.toLatin1());
}

QByteArray toRawString(const QString &text)
{
    return text.toLatin1();
}

QString fromRawString(const char *raw)
{
    return QStringLiteral("%1").arg(QString::fromLatin1(raw ? raw : ""));
}

quint32 dateToTime(int day, int month, int year)
{
    constexpr quint32 invalid = std::numeric_limits<quint32>::max();
    // Day 0 and month 0 become day 1 of month 1. An impossible date, such as day 31 of month 2, is
    // rejected by isValid().
    const QDate date(year, month == 0 ? 1 : month, day == 0 ? 1 : day);
    if (!date.isValid())
        return invalid;
    const qint64 seconds = QDateTime(date, QTime(0, 0)).toSecsSinceEpoch();
    // Local midnights before 1970 are negative, and those at or beyond 4294967295 seconds would be
    // mistaken for the invalid marker, so both return it.
    if (seconds < 0 || seconds >= qint64(invalid))
        return invalid;
    return quint32(seconds);
}

QString formatLocalTime(qint64 seconds)
{
    // Sets LC_TIME for the whole process from the environment, so every later strftime in the
    // program uses that locale as well.
    std::setlocale(LC_TIME, "");
    const std::time_t t = std::time_t(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return QString();
    char buffer[1024];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%A %d %B %Y %H:%M", &local);
    // strftime returns 0 when the text does not fit in 1,024 bytes. The bytes are decoded with the
    // local 8-bit encoding.
    return n == 0 ? QString() : QString::fromLocal8Bit(buffer, qsizetype(n));
}

bool isNumber(const QString &text)
{
    bool ok = false;
    // Spaces anywhere are removed first, so "1 000" counts as a number, while an empty or
    // all-space text does not.
    withoutSpaces(text).toFloat(&ok);
    return ok;
}

int toIntLoose(const QString &text)
{
    const QString s = withoutSpaces(text);
    bool ok = false;
    s.toFloat(&ok);
    if (!ok)
        return 0;
    // The text must pass as a float and then as a base-10 integer. "42" gives 42, while "4.2",
    // "1e3" and an integer beyond int's range all give 0.
    const int value = s.toInt(&ok, 10);
    return ok ? value : 0;
}

QString readFileLatin1(const QString &fileName)
{
    QFile file(fileName);
    // Text mode drops the "\r" before each "\n". The content is read as Latin-1 up to its first
    // NUL byte.
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return untilNul(file.readAll());
}

bool writeFileUtf8(const QString &fileName, const QString &text)
{
    return writeThroughLockFile(fileName, text, QStringConverter::Utf8);
}

bool writeFileLatin1(const QString &fileName, const QString &text)
{
    return writeThroughLockFile(fileName, text, QStringConverter::Latin1);
}

QString base64Encode(const QString &text)
{
    return QString::fromLatin1(text.toLatin1().toBase64());
}

QString base64Decode(const QString &text)
{
    // The decoded bytes count only up to their first NUL, so a Base64 text whose decoded bytes
    // hold a zero byte comes back cut short at that byte.
    return untilNul(QByteArray::fromBase64(text.toLatin1()));
}

QString removeSpaces(const QString &text)
{
    // Splitting on " " and joining again removes every space. trimmed() then strips other
    // whitespace, such as tabs or line ends, but only at the two ends.
    return text.split(QLatin1Char(' '), Qt::KeepEmptyParts).join(QString()).trimmed();
}

bool writeStreamFile(const char *path, const char *text)
{
    if (!path)
        return false;
    std::ofstream out(path, std::ios::out | std::ios::trunc);
    if (!out)
        return false;
    out << (text ? text : "");
    out.close();
    // Checking fail() after close() also catches errors raised while the buffered text was
    // flushed. A null text writes an empty file.
    return !out.fail();
}

} // namespace MailUtils
