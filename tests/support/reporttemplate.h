/*
 * Gives QCOMPARE a printable ReportTemplate. A null sort prints as the bare word null, which sets
 * it apart from an empty sort, shown as a quoted empty string.
 */
#pragma once

#include "reports/reporttemplates.h"

#include <QtTest>

// Lets QCOMPARE show both templates when they differ.
inline char *toString(const ReportTemplate &t)
{
    const QString text = QStringLiteral("{\"%1\", type %2, fields [%3], sort %4}")
                             .arg(t.name)
                             .arg(t.type)
                             .arg(t.fields.join(QStringLiteral(", ")),
                                  t.sort.isNull() ? QStringLiteral("null") : QLatin1Char('"') + t.sort + QLatin1Char('"'));
    return QTest::toString(text);
}
