#pragma once

#include <QString>

namespace TestSupport {

// Keeps a test away from the user's own files and settings: standard paths in
// test mode, QSettings under `settingsDir`, the program's own organisation and
// application names, and Qt's own dialogs so tests can drive them.
void isolateSettings(const QString &settingsDir);

} // namespace TestSupport

#include <QByteArray>

namespace TestSupport {

// Points the temporary folder (TMPDIR, which QDir::tempPath() follows) at
// `path` while it lives.
class TemporaryFolder
{
public:
    explicit TemporaryFolder(const QString &path);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

private:
    QByteArray m_old;
    bool m_had;
};

} // namespace TestSupport
