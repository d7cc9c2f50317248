/*
 * Sets up a test process so that it keeps away from the user's settings. While a TemporaryFolder
 * lives, TMPDIR points at the given path; its destructor then restores the old value, or unsets
 * TMPDIR if it was never set.
 */
#include "support/isolation.h"

#include "common/constants.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

namespace TestSupport {

void isolateSettings(const QString &settingsDir)
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir);
    QCoreApplication::setOrganizationName(Hoardwell::organizationName);
    QCoreApplication::setApplicationName(Hoardwell::applicationName);
}

} // namespace TestSupport

namespace TestSupport {

// Both members are read before the body overwrites TMPDIR, so the destructor can tell an empty
// TMPDIR apart from one that was unset.
TemporaryFolder::TemporaryFolder(const QString &path)
    : m_old(qgetenv("TMPDIR"))
    , m_had(qEnvironmentVariableIsSet("TMPDIR"))
{
    qputenv("TMPDIR", path.toLocal8Bit());
}

TemporaryFolder::~TemporaryFolder()
{
    if (m_had)
        qputenv("TMPDIR", m_old);
    else
        qunsetenv("TMPDIR");
}

} // namespace TestSupport
