/*
 * Reads and writes the saved custom report templates. encode() writes a Qt 4.5 big-endian data
 * stream, which the file keeps as one Base64 token. decode() parses that stream by hand with
 * Reader and stops at the first record that is not whole. append() reads what the file holds, adds
 * the new record and replaces the whole file in one step.
 */
#include "reports/reporttemplates.h"

#include "common/logging.h"
#include "common/atomicfile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTextStream>
#include <QtEndian>

namespace ReportTemplates {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ReportTemplates", text);
}

// Reads the stream by hand rather than with QDataStream: a damaged length
// must end the reading, not make the stream reserve gigabytes.
class Reader
{
public:
    // Keeps a reference to `bytes`, which must outlive the Reader, and a position; every read
    // checks the bytes left before touching them.
    explicit Reader(const QByteArray &bytes) : data(bytes) {}

    bool atEnd() const { return pos >= data.size(); }

    bool byte(quint8 *out)
    {
        if (remaining() < 1)
            return false;
        *out = quint8(data.at(pos++));
        return true;
    }

    bool uint32(quint32 *out)
    {
        if (remaining() < 4)
            return false;
        *out = qFromBigEndian<quint32>(data.constData() + pos);
        pos += 4;
        return true;
    }

    bool string(QString *out)
    {
        quint32 length = 0;
        if (!uint32(&length))
            return false;
        // QDataStream's length 0xFFFFFFFF marks a null QString, as a pie template's sort title is.
        if (length == 0xFFFFFFFFu) {
            *out = QString();
            return true;
        }
        // Lengths are in bytes of UTF-16, so an odd count is damage, and a length beyond the data
        // ends reading instead of allocating. Example: length 6 gives 3 big-endian 16-bit
        // characters.
        if (length % 2 != 0 || qint64(length) > remaining())
            return false;
        QString text(int(length / 2), Qt::Uninitialized);
        for (int i = 0; i < text.size(); ++i)
            text[i] = QChar(qFromBigEndian<quint16>(data.constData() + pos + 2 * i));
        pos += int(length);
        *out = length == 0 ? QStringLiteral("") : text;
        return true;
    }

    bool stringList(QStringList *out)
    {
        quint32 count = 0;
        if (!uint32(&count))
            return false;
        QStringList list;
        for (quint32 i = 0; i < count; ++i) {
            QString s;
            if (!string(&s))
                return false;
            list.append(s);
        }
        *out = list;
        return true;
    }

    bool record(ReportTemplate *out)
    {
        ReportTemplate t;
        // Fields are read in stream order: name, type byte, field list, sort title. t is copied
        // out only when all four are read.
        if (!string(&t.name) || !byte(&t.type) || !stringList(&t.fields) || !string(&t.sort))
            return false;
        *out = t;
        return true;
    }

private:
    qint64 remaining() const { return qint64(data.size()) - pos; }

    const QByteArray &data;
    int pos = 0;
};

} // namespace

QString filePath()
{
    return QDir::current().absolutePath() + QStringLiteral("/templates.hwt");
}

QByteArray encode(const QVector<ReportTemplate> &templates)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    out.setVersion(QDataStream::Qt_4_5);
    out.setByteOrder(QDataStream::BigEndian);
    // The count is written as one byte, so templates beyond maxTemplates (255) are dropped rather
    // than wrapped: 300 templates write 255 records.
    const int count = qMin(int(templates.size()), maxTemplates);
    out << quint8(count);
    for (int i = 0; i < count; ++i) {
        const ReportTemplate &t = templates.at(i);
        out << t.name << t.type << t.fields << t.sort;
    }
    buffer.close();
    return bytes;
}

QVector<ReportTemplate> decode(const QByteArray &bytes)
{
    QVector<ReportTemplate> templates;
    Reader in(bytes);
    quint8 count = 0;
    if (!in.byte(&count))
        return templates;
    for (int i = 0; i < count; ++i) {
        ReportTemplate t;
        if (!in.record(&t)) {
            qCDebug(lcTemplates) << "templates file ends early: record" << i + 1 << "of" << count << "is not whole";
            break;
        }
        templates.append(t);
    }
    return templates;
}

QByteArray readToken(const QString &path)
{
    QFile file(path);
    // Text mode and operator>> skip leading whitespace and stop at the first space or newline, so
    // a trailing newline does no harm.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QByteArray();
    QTextStream stream(&file);
    QString token;
    stream >> token;
    return token.toLatin1();
}

QVector<ReportTemplate> read(const QString &path)
{
    const QByteArray token = readToken(path);
    if (token.isEmpty())
        return {};
    return decode(QByteArray::fromBase64(token));
}

Result append(const ReportTemplate &record, const QString &path)
{
    QVector<ReportTemplate> templates = read(path);
    // With 255 already stored, the record is refused and the file is left as it was.
    if (templates.size() >= maxTemplates)
        return Result::failure(tr("The templates file already holds %1 templates, as many as it can keep. "
                                  "The template \"%2\" was not saved.")
                                   .arg(maxTemplates)
                                   .arg(record.name));
    templates.append(record);

    const Result written = AtomicFile::replace(path, encode(templates).toBase64());
    if (!written)
        return Result::failure(tr("The templates file %1 could not be written: %2").arg(path, written.error()));
    return Result::success();
}

} // namespace ReportTemplates
