// The main window as the program runs it, up to the point where it is told to
// stop or killed: opens an inventory (or makes a new one), changes it when
// asked, prints "ready" and the working copy's path, and waits. The end by a
// signal is wired as in the program's main().
#include "inventory/inventory.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/sessionend.h"
#include "common/terminationsignals.h"
#include "common/constants.h"
#include "common/sql.h"
#include "support/mainwindowaccess.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(Hoardwell::applicationName);
    QCoreApplication::setOrganizationName(Hoardwell::organizationName);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE|new CHANGE(0|1)\n", argv[0]);
        return 2;
    }
    using A = MainWindowTestAccess;
    int result = 0;
    int endingSignal = 0;
    {
        MainWindow window;
        const SessionEnd end(&window);
        Inventory *doc = A::inventory(window);
        const QString file = QString::fromLocal8Bit(argv[1]);
        const Result opened = file == QLatin1String("new") ? doc->create() : doc->open(file);
        if (!opened) {
            std::fprintf(stderr, "cannot open %s: %s\n", argv[1], qPrintable(opened.error()));
            return 3;
        }
        A::setupModel(window);
        if (qstrcmp(argv[2], "1") == 0) {
            const Result added = Sql::exec(
                QStringLiteral("INSERT INTO items (id, itemName, locationId) VALUES (900, 'Added before the end', 1)"),
                {}, doc->database());
            if (!added) {
                std::fprintf(stderr, "cannot change it: %s\n", qPrintable(added.error()));
                return 4;
            }
            A::markModified(window);
        }
        std::printf("ready %s\n", qPrintable(doc->workingCopyPath()));
        std::fflush(stdout);
        result = app.exec();
        endingSignal = end.endingSignal();
    }
    TerminationSignals::endBy(endingSignal);
    return result;
}
