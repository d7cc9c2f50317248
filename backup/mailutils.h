#pragma once

#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <memory>

// Small stand-alone helpers for text files, markup, formatting, dates and Base64.
// Functions that open files report failure only by their result.
namespace MailUtils {

// Raw (NUL-terminated) strings handed to the caller are released with free().
struct FreeRaw {
    void operator()(char *p) const { std::free(p); }
};
using RawString = std::unique_ptr<char[], FreeRaw>;

constexpr int concatBufferSize = 255;
constexpr int numberBufferSize = 32;
constexpr int fileBufferSize = 65536;
extern const char fileTooLargeText[];

QString readJoinedLines(const QString &fileName);
QString readLineAt(const QString &fileName, int n);

QString htmlEscape(const QString &text);
QString htmlUnescape(const QString &text);

bool writeTextFile(const QString &fileName, const QString &text);
bool appendTextLine(const QString &fileName, const QString &text);
bool fileExists(const QString &fileName);
bool removeFile(const QString &fileName);

// Fixed-size results: longer texts are cut to fit the buffer, always NUL-terminated.
RawString concatRawStrings(const char *first, const char *second); // at most 254 characters
RawString formatDoubleRaw(double value);                           // "%f", at most 31 characters
RawString formatIntRaw(int value);                                 // "%d"

QString logLine(const QString &message);

// The file's bytes up to 65,535, or fileTooLargeText for a larger file, or ""
// when it cannot be opened. Never null; always to be freed by the caller.
RawString readFile64k(const char *path);

QString asciiRoundTrip(const QString &text);
QString latin1RoundTrip(const QString &text);
// The Latin-1 bytes of the text; constData() is the NUL-terminated raw string.
QByteArray toRawString(const QString &text);
QString fromRawString(const char *raw);

// Local midnight of the date as seconds since 1970; 0xFFFFFFFF for an invalid
// date or one outside the unsigned 32-bit range. Day or month 0 counts as 1.
quint32 dateToTime(int day, int month, int year);
// "%A %d %B %Y %H:%M" in the system's time locale; empty when not convertible.
QString formatLocalTime(qint64 seconds);

bool isNumber(const QString &text);
int toIntLoose(const QString &text);

QString readFileLatin1(const QString &fileName);
bool writeFileUtf8(const QString &fileName, const QString &text);
bool writeFileLatin1(const QString &fileName, const QString &text);

QString base64Encode(const QString &text);
QString base64Decode(const QString &text);
QString removeSpaces(const QString &text);

bool writeStreamFile(const char *path, const char *text);

} // namespace MailUtils
