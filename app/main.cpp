#include "common/constants.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(Hoardwell::applicationName);
    QApplication::setApplicationVersion(Hoardwell::applicationVersion);
    QApplication::setOrganizationName(Hoardwell::organizationName);
    QApplication::setOrganizationDomain(Hoardwell::organizationDomain);
    QMainWindow window;
    window.setWindowTitle(Hoardwell::applicationName);
    window.show();
    return app.exec();
}
