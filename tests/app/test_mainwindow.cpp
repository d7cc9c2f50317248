/*
 * Builds MainWindow with settings redirected to a temporary folder and checks what it shows with
 * no file open. The checks cover its title and maximized state, and that only the about, new, open
 * and quit actions are enabled out of 38 actions whose names end in Act. They also cover the menu
 * titles in order, the two dock titles, a few shortcuts, and that each listed icon loads from the
 * resource tree. init clears the settings before every test, so no test sees values saved by
 * another.
 */
#include "app/mainwindow.h"
#include "common/constants.h"

#include <QAction>
#include <QDockWidget>
#include <QImage>
#include <QMenuBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir settingsDir;

    // Collects the object names of enabled direct-child actions and skips unnamed ones. The list
    // is sorted so the comparison does not depend on creation order.
    static QStringList enabledActions(const MainWindow &window)
    {
        QStringList names;
        for (QAction *action : window.findChildren<QAction *>(Qt::FindDirectChildrenOnly)) {
            if (action->isEnabled() && !action->objectName().isEmpty())
                names << action->objectName();
        }
        names.sort();
        return names;
    }

private slots:
    void initTestCase()
    {
        // Test mode and the redirected settings path keep the window away from the user's real
        // files.
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
        // These names decide where a default-constructed QSettings keeps its values, so they are
        // set before any window or init() uses it.
        QCoreApplication::setOrganizationName(Hoardwell::organizationName);
        QCoreApplication::setApplicationName(Hoardwell::applicationName);
    }

    void init() { QSettings().clear(); }

    void firstStartIsMaximizedWithOnlyFileCommands()
    {
        MainWindow window;
        QCOMPARE(window.windowTitle(), Hoardwell::applicationName);
        // Tested with a mask, since the state may carry other flags besides maximized.
        QVERIFY(window.windowState() & Qt::WindowMaximized);
        QStringList expected = {"aboutAct", "newFileAct", "openFileAct", "quitAct"};
        QCOMPARE(enabledActions(window), expected);

        int named = 0;
        for (QAction *action : window.findChildren<QAction *>(Qt::FindDirectChildrenOnly))
            named += action->objectName().endsWith(QLatin1String("Act")) ? 1 : 0;
        // Counts every direct-child action whose name ends in Act, enabled or not.
        QCOMPARE(named, 38);
    }

    void menusAndDocks()
    {
        MainWindow window;
        QStringList titles;
        for (QAction *menu : window.menuBar()->actions())
            titles << menu->text();
        QCOMPARE(titles, QStringList({"&File", "&Details", "&Search", "&Reports", "&Options", "&View", "&Help"}));

        QStringList docks;
        for (QDockWidget *dock : window.findChildren<QDockWidget *>())
            docks << dock->windowTitle();
        docks.sort();
        QCOMPARE(docks, QStringList({"Item Viewer", "Location Browser"}));

        auto *add = window.findChild<QAction *>("addRecordAct");
        QVERIFY(add);
        // contains rather than equality, since the action may have more than one shortcut.
        QVERIFY(add->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_V)));
        QCOMPARE(window.findChild<QAction *>("clearSearchAct")->shortcut(), QKeySequence(Qt::Key_Escape));
        QCOMPARE(window.findChild<QAction *>("quitAct")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    }

    void iconsAreInTheResourceTree_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"logo64", "tostart", "backward", "foward", "toend", "action_add", "action_delete",
                                 "action_edit", "base", "file", "folder_open", "save", "search", "info"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void iconsAreInTheResourceTree()
    {
        QFETCH(QString, name);
        MainWindow window; // registers the resources
        const QImage image(QStringLiteral(":/icons/") + name + QStringLiteral(".png"));
        QVERIFY2(!image.isNull(), qPrintable(name));
        // Every icon except logo64 must be square; logo64 must be 64 pixels wide.
        QCOMPARE(image.width(), name == QLatin1String("logo64") ? 64 : image.height());
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
