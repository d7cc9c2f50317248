// Times the program's own code paths on an inventory, driving the real main
// window as a user would (its actions by object name, the fast filter, the
// table header, the file dialog). Prints machine-readable lines:
//   op NAME MS LONGEST_BLOCK_MS PEAK_KB   one per operation
//   sql NAME STATEMENT                    the statement a floor should run
//   rss NAME KB                           resident memory at a point
// scripts/bench.sh runs it, measures the floors and prints the table.
//
//   hoardwell_bench INVENTORY ITEMS [report]
//   hoardwell_bench create FILE           a new inventory file with the program's own tables

#include "app/inventoryschema.h"
#include "app/itemmodel.h"
#include "app/mainwindow.h"
#include "common/constants.h"
#include "common/itemfields.h"
#include "reports/listreport.h"
#include "reports/reporthtml.h"
#include "reports/reportpreviewdialog.h"
#include "reports/textprinter.h"
#include "support/isolation.h"
#include "support/mainwindowaccess.h"
#include "support/modal.h"
#include "support/reportprinter.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPdfView>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

QTextStream out(stdout);

// Times of a keystroke whose first screen takes a few milliseconds, each
// run, and runs of sqlite3 for its floor after each of them.
constexpr int quickSamples = 9;
constexpr int floorSamples = 5;

// Resident memory from /proc: the current size, or the peak since the last reset.
qint64 statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Lets the peak resident size start again from the current one (Linux).
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// A timer on the GUI thread; the longest gap between its ticks is the longest
// time the thread was kept from its events.
class Heartbeat : public QObject
{
public:
    Heartbeat()
    {
        clock.start();
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, this, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = qMax(longest, now - last);
            last = now;
            ++ticks;
        });
        timer.start();
    }
    void reset()
    {
        last = clock.nsecsElapsed();
        longest = 0;
    }
    // Waits for one tick after the work, so a block that lasted up to its end counts.
    double longestMs()
    {
        const qint64 seen = ticks;
        while (ticks == seen)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return longest / 1e6;
    }

private:
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    qint64 ticks = 0;
};

// Runs `work` on the next turns of the event loop until it returns true
// (a modal dialog it waits for has appeared, for example).
void whenReady(std::function<bool()> work)
{
    QTimer::singleShot(0, [work] {
        if (!work())
            whenReady(work);
    });
}

class Driver
{
public:
    Driver(const QString &inventory, qint64 items, bool report) : inventory(inventory), items(items), withReport(report) {}

    int run()
    {
        window.resize(1280, 900);
        window.show();
        table = window.findChild<QTableView *>(QStringLiteral("tableView"));
        filter = window.findChild<QLineEdit *>(QStringLiteral("fastFilterEdit"));
        if (!table || !filter) {
            out << "error the main window has no table view or fast filter\n";
            return 1;
        }
        settle();
        out << "rss empty_window " << statusKb("VmRSS:") << '\n';

        measure(QStringLiteral("open"), [this](QElapsedTimer &clock) {
            whenReady([this, &clock] {
                QWidget *modal = QApplication::activeModalWidget();
                if (!modal)
                    return false;
                clock.restart(); // the user's part ends with the file picked
                TestSupport::acceptFileDialog(modal, inventory);
                return true;
            });
            trigger("openFileAct");
            // A large file is copied on a worker; the rows come after it.
            while (MainWindowTestAccess::inventory(window)->isPreparing())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            firstScreen();
            return -1.0;
        });
        const int screen = screenRows();
        out << "screen " << screen << '\n';

        // A term only one item holds, and one that most items hold.
        const QString one = oneItemTerm();
        const QVector<QPair<QString, QString>> filters = {{QStringLiteral("filter_one"), one},
                                                          {QStringLiteral("filter_many"), QStringLiteral("e")}};
        for (const auto &f : filters) {
            // A first screen of a few milliseconds is one sample of the
            // machine's noise: the many-row term is timed several times, each
            // time from the one item's row, and every time is printed.
            // Its floor is measured right after each time, so that both
            // meet the machine in the same state.
            const bool quick = f.first == QLatin1String("filter_many");
            for (int i = 0; i < (quick ? quickSamples : 1); ++i) {
                if (i > 0) {
                    filter->setText(one);
                    firstScreen();
                    allRows();
                }
                measure(f.first, [this, &f](QElapsedTimer &) {
                    filter->setText(f.second);
                    firstScreen();
                    return -1.0;
                });
                if (quick) {
                    allRows();
                    const QString sql = statement() + QStringLiteral(" LIMIT %1").arg(screen);
                    for (int k = 0; k < floorSamples; ++k)
                        out << "floor " << f.first << ' ' << QString::number(sqliteMs(sql), 'f', 3) << '\n';
                }
            }
            out << "sql " << f.first << ' ' << statement() << " LIMIT " << screen << '\n';
        }
        filter->clear();
        settle();

        measure(QStringLiteral("sort"), [this](QElapsedTimer &) {
            QHeaderView *header = table->horizontalHeader();
            const QPoint at(header->sectionViewportPosition(ItemFields::ItemName) + 5, header->height() / 2);
            clickHeader(header, at);
            firstScreen();
            return -1.0;
        });
        out << "sql sort " << statement() << " LIMIT " << screen << '\n';

        measure(QStringLiteral("move_last"), [this](QElapsedTimer &) {
            trigger("moveLastAct");
            // Until the last row is current (the move waits for the count).
            waitFor([this] {
                return table->model()->rowCount() > 0 && table->currentIndex().row() == table->model()->rowCount() - 1
                    && !model()->isSearching();
            });
            table->viewport()->repaint();
            return -1.0;
        });
        out << "sql move_last " << statement() << " LIMIT " << screen << " OFFSET " << qMax<qint64>(0, items - screen)
            << '\n';
        out << "reached move_last " << (table->currentIndex().row() + 1) << '\n';

        // Until the editor is up; then OK writes the item back, as a user's
        // change would, so the save below has something to write.
        measure(QStringLiteral("editor"), [this](QElapsedTimer &clock) {
            double shownMs = -1;
            whenReady([&clock, &shownMs] {
                auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                if (!dialog)
                    return false;
                shownMs = clock.nsecsElapsed() / 1e6;
                if (auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("okButton")))
                    ok->click();
                else
                    dialog->reject();
                return true;
            });
            trigger("updateRecordAct");
            return shownMs;
        });

        measure(QStringLiteral("save"), [this](QElapsedTimer &) {
            trigger("saveFileAct");
            return -1.0;
        });

        if (withReport) {
            measure(QStringLiteral("report"), [this](QElapsedTimer &) {
                listReportToPdf();
                return -1.0;
            });
            out << "sql report " << reportStatement << '\n';
            measure(QStringLiteral("preview"), [this](QElapsedTimer &clock) { return previewFirstPage(clock); });
            out << "preview_pages " << previewPages << '\n';
        }
        // Last: it leaves every row it reached in memory.
        measure(QStringLiteral("scroll"), [this](QElapsedTimer &) {
            // To the last row and back, as far as the table lets a user go.
            QScrollBar *bar = table->verticalScrollBar();
            allRows();
            // The bar's range follows the rows only once the view lays them
            // out: the steps are counted from the full range.
            table->doItemsLayout();
            bar->setValue(0);
            // To the end and back in 500 drags of the bar, each painted, as a
            // user dragging it: every part of the table is read on the way.
            const int step = qMax(bar->pageStep(), bar->maximum() / 500);
            const auto showAt = [this, bar](int value) {
                bar->setValue(value);
                table->viewport()->repaint();
                QCoreApplication::processEvents();
            };
            for (int value = 0; value < bar->maximum(); value += step, ++scrollSteps)
                showAt(value);
            showAt(bar->maximum());
            lastShownRow = table->rowAt(table->viewport()->height() - 2) + 1;
            for (int value = bar->maximum(); value > 0; value -= step, ++scrollSteps)
                showAt(value);
            showAt(0);
            return -1.0;
        });
        out << "reached scroll " << lastShownRow << '\n';
        out << "scroll_steps " << scrollSteps << '\n';
        if (const ItemTableModel *items = model())
            out << "blocks_read " << items->blockReads() << '\n';

        out.flush();
        return 0;
    }

private:
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    void trigger(const char *name)
    {
        if (QAction *action = window.findChild<QAction *>(QLatin1String(name)))
            action->trigger();
        else
            out << "error no action " << name << '\n';
    }

    static void clickHeader(QHeaderView *header, const QPoint &at)
    {
        QMouseEvent press(QEvent::MouseButtonPress, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, header->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(header->viewport(), &press);
        QCoreApplication::sendEvent(header->viewport(), &release);
    }

    ItemTableModel *model() const { return qobject_cast<ItemTableModel *>(table->model()); }

    // Events go on until `done` holds.
    static void waitFor(const std::function<bool()> &done)
    {
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    // The newest search has shown its first screen, and the table painted it
    // (once: a first screen read at once is painted by the repaint alone).
    void firstScreen()
    {
        if (ItemTableModel *items = model())
            waitFor([items] { return items->hasFirstScreen(); });
        table->viewport()->repaint();
    }

    // The newest search has all its rows (the ids of every item).
    void allRows()
    {
        if (ItemTableModel *items = model())
            waitFor([items] { return !items->isSearching(); });
    }

    int screenRows() const
    {
        const int height = table->verticalHeader()->defaultSectionSize();
        return height > 0 ? qMax(1, table->viewport()->height() / height) : 40;
    }

    // The statement the table's model ran for its first screen, without its LIMIT.
    QString statement() const
    {
        const ItemTableModel *items = model();
        return items ? items->screenStatement() : QString();
    }

    // The serial number of one item, found through the table's own connection.
    QString oneItemTerm() const
    {
        const ItemTableModel *itemModel = model();
        if (!itemModel)
            return QString();
        QSqlQuery query(itemModel->database());
        query.exec(QStringLiteral("SELECT serialNumber FROM items WHERE id = %1").arg(qMax<qint64>(1, items / 2)));
        return query.next() ? query.value(0).toString() : QStringLiteral("none");
    }

    // The built-in list report of all items, to PDF, as its printer makes it.
    void listReportToPdf()
    {
        ItemTableModel *items = model();
        if (!items)
            return;
        items->setFilter(QString());
        const std::unique_ptr<Reports::ListReport> report = Reports::builtInList(items, 1);
        if (!report)
            return;
        reportStatement = report->selectStatement();
        TextPrinter printer(&window);
        TestSupport::configureAsTheMainWindow(printer);
        const QString pdf = scratch.filePath(QStringLiteral("report.pdf"));
        QFile(pdf).open(QIODevice::WriteOnly); // an existing name is written without a dialog
        const Result made = printer.exportReportPdf(report.get(), QString(), pdf);
        if (!made)
            out << "error report " << made.error() << '\n';
        out << "report_bytes " << QFileInfo(pdf).size() << '\n';
    }

    // The built-in list report of all items through the window's menu into
    // its preview, until the preview shows its first page with its text;
    // then the preview is closed.
    double previewFirstPage(QElapsedTimer &clock)
    {
        model()->setFilter(QString());
        double shownMs = -1;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *preview = qobject_cast<ReportPreviewDialog *>(QApplication::activeModalWidget());
            if (!preview || !preview->isVisible())
                return; // the report is still being written
            if (!hasText(preview->view()->viewport()->grab().toImage()))
                return; // the page is still being rendered
            shownMs = clock.nsecsElapsed() / 1e6;
            previewPages = preview->pageCount();
            poll.stop();
            preview->reject();
        });
        poll.start();
        trigger("reportItemAct");
        poll.stop();
        if (shownMs < 0)
            out << "error the preview showed no page\n";
        return shownMs;
    }

    // Some dark pixels: text on a page, not a blank page or the background.
    static bool hasText(const QImage &image)
    {
        int dark = 0;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2)
                dark += qGray(image.pixel(x, y)) < 96;
        }
        return dark > 50;
    }

    // `sqlite3` running `statement` on the inventory, by its own timer (whole
    // milliseconds, without its start-up); below 0 when it could not run.
    double sqliteMs(const QString &statement) const
    {
        QProcess tool;
        tool.start(QStringLiteral("sqlite3"), {inventory});
        tool.write(".timer on\n" + statement.toUtf8() + ";\n");
        tool.closeWriteChannel();
        if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
            return -1;
        double seconds = 0;
        bool timed = false;
        for (const QByteArray &line : tool.readAllStandardOutput().split('\n')) {
            if (line.startsWith("Run Time: real ")) {
                seconds += line.mid(15).split(' ').value(0).toDouble();
                timed = true;
            }
        }
        return timed ? seconds * 1000 : -1;
    }

    // `work` may restart the clock where the user's part ends, and may return
    // its own time (below 0: the time until it returned).
    void measure(const QString &name, const std::function<double(QElapsedTimer &)> &work)
    {
        settle();
        resetPeak();
        heartbeat.reset();
        QElapsedTimer clock;
        clock.start();
        const double own = work(clock);
        const double ms = own >= 0 ? own : clock.nsecsElapsed() / 1e6;
        const double block = heartbeat.longestMs();
        out << "op " << name << ' ' << QString::number(ms, 'f', 1) << ' ' << QString::number(block, 'f', 1) << ' '
            << statusKb("VmHWM:") << '\n';
        out.flush();
    }

    QString inventory;
    qint64 items;
    bool withReport;
    MainWindow window;
    QTableView *table = nullptr;
    QLineEdit *filter = nullptr;
    Heartbeat heartbeat;
    QTemporaryDir scratch;
    QString reportStatement;
    int previewPages = 0;
    int lastShownRow = 0;
    int scrollSteps = 0;
};

// A new inventory file at `path` made by the program's own code; the
// benchmark fills its rows with plain SQL.
int createInventory(const QString &path)
{
    int status = 1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("create"));
        db.setDatabaseName(path);
        if (!db.open()) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
        } else if (const Result made = InventorySchema::create(db); !made) {
            std::fprintf(stderr, "cannot create the tables: %s\n", qPrintable(made.error()));
        } else {
            status = 0;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("create"));
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "create") == 0) {
        QCoreApplication app(argc, argv);
        return createInventory(app.arguments().at(2));
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: hoardwell_bench INVENTORY ITEMS [report] | create FILE\n");
        return 2;
    }
    QTemporaryDir settings;
    TestSupport::isolateSettings(settings.path());
    Driver driver(args.at(1), args.at(2).toLongLong(), args.value(3) == QLatin1String("report"));
    return driver.run();
}
