#include "app/inventoryfile.h"
#include "app/mainwindow.h"
#include "app/singleapplication.h"
#include "common/constants.h"

#include <QSqlDatabase>

int main(int argc, char *argv[])
{
    InventoryFile::ignoreFileSizeLimitSignal();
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
    app.setActivationWindow(&window, true);
    window.show();
    return app.exec();
}
