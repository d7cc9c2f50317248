/*
 * Gives the shared texts their values as namespace-scope constants built from string literals. The
 * language sets no order between these and other files' static objects, so another file's static
 * initializer that reads one may find it not yet made.
 */
#include "common/constants.h"

namespace Hoardwell {

// Only %1 is an arg() placeholder; &date; is no placeholder of arg() and is kept here as written.
const QString printHeaderTemplate = QStringLiteral(
    "<table width=\"100%\">  <tr>    <td align=\"left\"><strong>%1</strong></td>"
    "    <td align=\"right\"><strong>&date;</strong></td>  </tr></table>");
// No arg() placeholder here; &page; is kept as written.
const QString printFooterTemplate = QStringLiteral("<p align=\"right\"><strong>&page;</strong></p>");
// Seven entries, Monday first: ISO weekday 3, Wednesday, reads dayNames[2], "Wed".
const QStringList dayNames = {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                              QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                              QStringLiteral("Sun")};
// Twelve entries: March, month 3, reads monthNames[2], "Mar".
const QStringList monthNames = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                                QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                                QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                                QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
const QString organizationName = QStringLiteral("Tarnwick, LLC");
const QString organizationDomain = QStringLiteral("tarnwick.example");
const QString applicationName = QStringLiteral("Hoardwell");
const QString applicationVersion = QStringLiteral("1.3");

} // namespace Hoardwell
