// Times the program's own code paths on an inventory, driving the real main
// window as a user would (its actions by object name, the fast filter, the
// table header, the file dialog). Prints machine-readable lines:
//   op NAME MS LONGEST_BLOCK_MS PEAK_KB   one per operation
//   sql NAME STATEMENT                    the statement a floor should run
//   rss NAME KB                           resident memory at a point
// scripts/bench.sh runs it, measures the floors and prints the table.

#include "app/mainwindow.h"
#include "common/constants.h"
#include "common/itemfields.h"
#include "reports/listreport.h"
#include "reports/reporthtml.h"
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
#include <QPushButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlTableModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace {

QTextStream out(stdout);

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
            measure(f.first, [this, &f](QElapsedTimer &) {
                filter->setText(f.second);
                firstScreen();
                return -1.0;
            });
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
            firstScreen();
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
        }
        // Last: it leaves every row it reached in memory.
        measure(QStringLiteral("scroll"), [this](QElapsedTimer &) {
            // To the last row and back, as far as the table lets a user go.
            QScrollBar *bar = table->verticalScrollBar();
            int before = -1;
            bar->setValue(0);
            while (table->model()->rowCount() != before) {
                before = table->model()->rowCount();
                bar->setValue(bar->maximum() - 1); // the end, reached anew each time
                bar->setValue(bar->maximum());
                firstScreen();
            }
            bar->setValue(0);
            firstScreen();
            return -1.0;
        });
        out << "reached scroll " << table->model()->rowCount() << '\n';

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

    // The table painted once: the rows of the screen have been read.
    void firstScreen()
    {
        QCoreApplication::processEvents();
        table->viewport()->repaint();
    }

    int screenRows() const
    {
        const int height = table->verticalHeader()->defaultSectionSize();
        return height > 0 ? qMax(1, table->viewport()->height() / height) : 40;
    }

    // The statement the table's model ran last.
    QString statement() const
    {
        auto *model = qobject_cast<QSqlQueryModel *>(table->model());
        return model ? model->query().lastQuery() : QString();
    }

    // The serial number of one item, found through the table's own connection.
    QString oneItemTerm() const
    {
        auto *model = qobject_cast<QSqlTableModel *>(table->model());
        if (!model)
            return QString();
        QSqlQuery query(model->database());
        query.exec(QStringLiteral("SELECT serialNumber FROM items WHERE id = %1").arg(qMax<qint64>(1, items / 2)));
        return query.next() ? query.value(0).toString() : QStringLiteral("none");
    }

    // The built-in list report of all items, to PDF, as its printer makes it.
    void listReportToPdf()
    {
        auto *model = qobject_cast<QSqlTableModel *>(table->model());
        if (!model)
            return;
        model->setFilter(QString());
        const std::unique_ptr<Reports::ListReport> report = Reports::builtInList(model, 1);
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
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: hoardwell_bench INVENTORY ITEMS [report]\n");
        return 2;
    }
    QTemporaryDir settings;
    TestSupport::isolateSettings(settings.path());
    Driver driver(args.at(1), args.at(2).toLongLong(), args.value(3) == QLatin1String("report"));
    return driver.run();
}
