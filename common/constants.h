#pragma once

#include <QString>
#include <QStringList>

// Texts shared by several subsystems; nothing ever changes them.
namespace Hoardwell {

extern const QString printHeaderTemplate;
extern const QString printFooterTemplate;
extern const QStringList dayNames;   // index = ISO weekday - 1 (Monday first)
extern const QStringList monthNames; // index = month - 1
extern const QString organizationName;
extern const QString organizationDomain;
extern const QString applicationName;
extern const QString applicationVersion;

} // namespace Hoardwell
