#pragma once

#include "common/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// One saved custom report: its name, type (0 list, 1 pie chart), the titles
// of its fields in the order chosen and the title of its sort field (null
// for a pie chart).
struct ReportTemplate {
    QString name;
    quint8 type = 0;
    QStringList fields;
    QString sort;

    bool isPieChart() const { return type == 1; }
    bool operator==(const ReportTemplate &o) const
    {
        return name == o.name && type == o.type && fields == o.fields && sort == o.sort
            && sort.isNull() == o.sort.isNull();
    }
};

// The templates file: one Base64 token (no newline) of a Qt 4.5 data stream,
// big-endian: a count byte, then that many records of name, type byte,
// field list and sort title.
namespace ReportTemplates {

// The count is one byte.
constexpr int maxTemplates = 255;

// "templates.hwt" in the current directory, taken anew at every call.
QString filePath();

// The decoded stream of `templates`; at most maxTemplates of them.
QByteArray encode(const QVector<ReportTemplate> &templates);
// The records of a decoded stream that are whole. A damaged stream (a count
// larger than the records present, lengths beyond the data) yields the
// records before the damage.
QVector<ReportTemplate> decode(const QByteArray &bytes);

// The first whitespace-delimited token of the file, empty when the file is
// missing, unreadable or blank.
QByteArray readToken(const QString &path);

// Every whole record of the file, in file order (position 1 first).
QVector<ReportTemplate> read(const QString &path = filePath());

// Adds `record` after the others and replaces the file atomically: on any
// failure the old file stays as it was and the reason is returned. Refuses
// a record beyond maxTemplates.
Result append(const ReportTemplate &record, const QString &path = filePath());

} // namespace ReportTemplates
