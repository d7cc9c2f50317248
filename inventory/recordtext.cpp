/*
 * Formats the current item's texts: a one-based position counter from a zero-based row, and an
 * address line that skips empty parts.
 */
#include "inventory/recordtext.h"

namespace RecordText {

QString rowOfCount(int row, int count)
{
    return QString::number(row + 1) + QLatin1String(" of ") + QString::number(count);
}

QString addressLine(const QStringList &parts)
{
    QStringList present;
    for (const QString &part : parts) {
        if (!part.isEmpty())
            present << part;
    }
    return present.join(QLatin1String(", "));
}

} // namespace RecordText
