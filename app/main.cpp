#include "inventory/inventoryfile.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/sessionend.h"
#include "gui/mainwindow/singleapplication.h"
#include "common/terminationsignals.h"
#include "common/constants.h"

#include <QSqlDatabase>
#include <QTimer>

namespace {

// The program up to the end of its event loop; `endingSignal` gets the signal
// that ended it, if one did.
int run(int &argc, char **argv, int *endingSignal)
{
    SingleApplication app(argc, argv);
    QCoreApplication::setApplicationName(Hoardwell::applicationName);
    QCoreApplication::setApplicationVersion(Hoardwell::applicationVersion);
    QCoreApplication::setOrganizationName(Hoardwell::organizationName);
    QCoreApplication::setOrganizationDomain(Hoardwell::organizationDomain);

    if (app.isRunning())
        return 0;

    // Debian's Qt loads the SQLite driver as a plug-in at run time.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE"))) {
        MainWindow::showCannotOpenDatabase();
        return 1;
    }

    MainWindow window;
    const SessionEnd end(&window);
    window.show();
    // Once the window is up: copies an earlier run left are offered back.
    QTimer::singleShot(0, &window, &MainWindow::offerLeftCopies);
    const int result = app.exec();
    *endingSignal = end.endingSignal();
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    InventoryFile::ignoreFileSizeLimitSignal();
    int endingSignal = 0;
    const int result = run(argc, argv, &endingSignal);
    // The window, its working copy and the instance lock are dealt with: the
    // signal may end the process now.
    TerminationSignals::endBy(endingSignal);
    return result;
}
