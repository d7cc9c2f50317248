#pragma once

#include <QString>

namespace TestSupport {

// Keeps a test away from the user's own files and settings: standard paths in
// test mode, QSettings under `settingsDir`, the program's own organisation and
// application names, and Qt's own dialogs so tests can drive them.
void isolateSettings(const QString &settingsDir);

} // namespace TestSupport
