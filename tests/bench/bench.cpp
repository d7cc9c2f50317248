// Times the program's own code paths on an inventory, driving the real main
// window as a user would (its actions by object name, the fast filter, the
// table header, the file dialog, the editor's lists), and right after each
// time its floor: the same work done without the program (hoardwell_floor),
// on the same file, so that both meet the machine in the same state.
// Prints machine-readable lines:
//   op NAME MS LONGEST_BLOCK_MS PEAK_KB GROWTH_KB FLOOR_MS   one per time (FLOOR_MS < 0: none)
//   sql NAME STATEMENT                    a statement a floor ran, shortened
//                                         (whole with HOARDWELL_BENCH_FULL_SQL=1)
//   rss NAME KB                           resident memory at a point
// and a few facts (rows reached, pages, ...). scripts/bench.sh runs it and
// prints the table.
//
//   hoardwell_bench INVENTORY ITEMS [report] [cold]
//   hoardwell_bench create FILE           a new inventory file with the program's own tables

#include "inventory/inventory.h"
#include "inventory/inventoryschema.h"
#include "inventory/itemmodel.h"
#include "inventory/itemquery.h"
#include "gui/mainwindow/mainwindow.h"
#include "common/constants.h"
#include "common/itemfields.h"
#include "gui/editors/storedvalueslist.h"
#include "reports/listreport.h"
#include "reports/reporthtml.h"
#include "gui/reports/reportpreviewdialog.h"
#include "gui/reports/textprinter.h"
#include "support/isolation.h"
#include "support/mainwindowaccess.h"
#include "support/modal.h"
#include "support/reportprinter.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPdfView>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSqlQuery>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <mutex>

namespace {

QTextStream out(stdout);

// Times of each fast filter term, each run.
constexpr int quickSamples = 9;
// Sorts, and sorts with Move Last, each run.
constexpr int sortSamples = 3;
// How long one of the editor's lists may take to fill before the run says so.
constexpr int listDeadlineMs = 120000;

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

// Every statement SQLite finishes on any connection of the process (the
// window's, the reader's, the check's), recorded while a step runs: the
// floors run exactly the statements the program ran.
class StatementTrace
{
public:
    // Before the first connection opens: SQLite then traces every new one.
    static void install() { sqlite3_auto_extension(reinterpret_cast<void (*)()>(&onOpen)); }

    static void start()
    {
        const std::lock_guard<std::mutex> lock(mutex());
        log().clear();
        recording() = true;
    }
    // How many have finished since start().
    static int count()
    {
        const std::lock_guard<std::mutex> lock(mutex());
        return log().size();
    }
    // The statements finished since start(), in the order they finished.
    static QStringList stop()
    {
        const std::lock_guard<std::mutex> lock(mutex());
        recording() = false;
        QStringList taken;
        taken.swap(log());
        return taken;
    }

private:
    static int onOpen(sqlite3 *db, const char **, const sqlite3_api_routines *)
    {
        sqlite3_trace_v2(db, SQLITE_TRACE_PROFILE, &traced, nullptr);
        return SQLITE_OK;
    }
    static int traced(unsigned kind, void *, void *statement, void *)
    {
        if (kind != SQLITE_TRACE_PROFILE)
            return 0;
        const std::lock_guard<std::mutex> lock(mutex());
        if (!recording())
            return 0;
        auto *stmt = static_cast<sqlite3_stmt *>(statement);
        // With the values bound, as a statement of its own.
        char *expanded = sqlite3_expanded_sql(stmt);
        log().append(QString::fromUtf8(expanded ? expanded : sqlite3_sql(stmt)));
        sqlite3_free(expanded);
        return 0;
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static QStringList &log()
    {
        static QStringList l;
        return l;
    }
    static bool &recording()
    {
        static bool on = false;
        return on;
    }
};

// What the traced statements were for, told by the text the table's model
// builds them from.
namespace Role {

const QString &rowsPrefix()
{
    static const QString prefix = ItemQuery::rowsStatement(QString(), QString());
    return prefix;
}
bool isScreen(const QString &sql)
{
    static const QRegularExpression limit(QStringLiteral(" LIMIT \\d+$"));
    return sql.startsWith(rowsPrefix()) && limit.match(sql).hasMatch();
}
bool isIds(const QString &sql)
{
    static const QString prefix = ItemQuery::idsStatement(QString(), QString());
    return sql.startsWith(prefix);
}
bool isBlock(const QString &sql)
{
    return sql.startsWith(rowsPrefix() + QStringLiteral(" WHERE \"id\" IN ("));
}
bool isCheck(const QString &sql)
{
    return sql.startsWith(QLatin1String("PRAGMA"), Qt::CaseInsensitive)
        && sql.contains(QLatin1String("_check"), Qt::CaseInsensitive);
}
bool isRead(const QString &sql)
{
    static const QRegularExpression read(QStringLiteral("^\\s*(SELECT|WITH)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    return read.match(sql).hasMatch();
}

// Each statement of `traced` that `is` picks, once, in the order they ran.
QStringList picked(const QStringList &traced, const std::function<bool(const QString &)> &is)
{
    QStringList found;
    for (const QString &sql : traced) {
        if (is(sql) && !found.contains(sql))
            found << sql;
    }
    return found;
}

} // namespace Role

// A statement for a line of output: its start and its end.
QString shortened(const QString &sql)
{
    QString one = sql.simplified();
    constexpr int kept = 90;
    if (one.size() > 2 * kept + 5)
        one = one.left(kept) + QStringLiteral(" ... ") + one.right(kept);
    return one;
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

// One time of a step: how long, the longest block of the window's thread,
// the peak resident size during the step and how far that rose above the
// size at its start.
struct Sample {
    double ms = -1;
    double blockMs = 0;
    qint64 peakKb = 0;
    qint64 growthKb = 0;
};

// A step being timed, from its construction (or restart()) on.
class Step
{
public:
    explicit Step(Heartbeat &beat) : heartbeat(beat)
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        resetPeak();
        startKb = statusKb("VmRSS:");
        restart();
    }
    // The user's part (picking a file) ends here.
    void restart()
    {
        heartbeat.reset();
        clock.start();
    }
    double ms() const { return clock.nsecsElapsed() / 1e6; }
    // The figures so far; `ms` replaces the time until now.
    Sample sample(double ownMs = -1)
    {
        Sample s;
        s.ms = ownMs >= 0 ? ownMs : ms();
        s.blockMs = heartbeat.longestMs();
        s.peakKb = statusKb("VmHWM:");
        s.growthKb = qMax<qint64>(0, s.peakKb - startKb);
        return s;
    }

private:
    Heartbeat &heartbeat;
    QElapsedTimer clock;
    qint64 startKb = 0;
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

// Events go on until `done` holds; false when `deadline` expired first.
bool waitFor(const std::function<bool()> &done, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever))
{
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        // The heartbeat's ticks wake this loop at least every 5 ms.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The floors, by hoardwell_floor beside this program: one process for the
// whole run, as the program is one.
class Floors
{
public:
    struct Statement {
        double ms = -1;
        qint64 rows = 0;
    };

    Floors()
    {
        tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tool.start(QCoreApplication::applicationDirPath() + QStringLiteral("/hoardwell_floor"),
                   {QStringLiteral("serve")});
        if (!tool.waitForStarted())
            out << "error floor: " << tool.errorString() << '\n';
    }
    ~Floors()
    {
        tool.closeWriteChannel();
        tool.waitForFinished();
    }

    // SQLite running each of `statements` on `file`, in turn, on a
    // connection kept open; empty when it could not.
    QVector<Statement> sql(const QString &file, const QStringList &statements)
    {
        QVector<Statement> times;
        if (statements.isEmpty())
            return times;
        const QByteArray script = statements.join(QStringLiteral(";\n")).toUtf8();
        for (const QString &line : ask({QStringLiteral("sql"), file, QString::number(script.size())}, script)) {
            const QStringList parts = line.split(QLatin1Char(' '));
            times.append({parts.value(0).toDouble(), parts.value(1).toLongLong()});
        }
        if (times.size() != statements.size())
            times.clear();
        return times;
    }
    // The sum of sql(), or below 0.
    double sqlMs(const QString &file, const QStringList &statements)
    {
        const QVector<Statement> times = sql(file, statements);
        double sum = 0;
        for (const Statement &s : times)
            sum += s.ms;
        return times.isEmpty() ? -1 : sum;
    }
    void forget(const QString &file) { ask({QStringLiteral("forget"), file}); }
    double copy(const QString &source, const QString &target)
    {
        return ask({QStringLiteral("copy"), source, target}).value(0, QStringLiteral("-1")).toDouble();
    }
    double save(const QString &source, const QString &target)
    {
        return ask({QStringLiteral("save"), source, target}).value(0, QStringLiteral("-1")).toDouble();
    }
    // Every file's changed pages on disk: a copy then writes as much as any other.
    void flush() { ask({QStringLiteral("flush")}); }
    // Drops `file` from the page cache; the pages still resident, of all.
    QString evict(const QString &file) { return ask({QStringLiteral("evict"), file}).value(0); }

private:
    // The answer's lines; none, with an error line printed, on a failure.
    QStringList ask(const QStringList &request, const QByteArray &data = QByteArray())
    {
        tool.write(request.join(QLatin1Char('\t')).toUtf8() + '\n' + data);
        QStringList lines;
        for (;;) {
            while (!tool.canReadLine()) {
                if (!tool.waitForReadyRead(-1)) {
                    out << "error floor " << request.value(0) << ": " << tool.errorString() << '\n';
                    return {};
                }
            }
            const QString line = QString::fromUtf8(tool.readLine()).trimmed();
            if (line == QLatin1String("end"))
                return lines;
            if (line.startsWith(QLatin1String("error "))) {
                out << "error floor " << request.value(0) << ": " << line.mid(6) << '\n';
                lines.clear();
                // the "end" follows
                while (!tool.canReadLine() && tool.waitForReadyRead(-1)) {
                }
                tool.readLine();
                return {};
            }
            lines << line;
        }
    }

    QProcess tool;
};

class Driver
{
public:
    Driver(const QString &file, qint64 itemCount, bool report, bool coldCache)
        : inventory(file), items(itemCount), withReport(report), cold(coldCache)
    {
    }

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
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        out << "rss empty_window " << statusKb("VmRSS:") << '\n';

        open();
        filters();
        filter->clear();
        allRows();
        sortAndMoveLast();
        editor();
        save();
        if (withReport) {
            report();
            Step step(heartbeat);
            const double shown = previewFirstPage(step);
            print(QStringLiteral("preview"), step.sample(shown));
            out << "preview_pages " << previewPages << '\n';
        }
        scroll(); // last: it leaves every row it reached in memory
        if (const ItemTableModel *itemModel = model())
            out << "blocks_read " << itemModel->blockReads() << '\n';
        out.flush();
        return 0;
    }

private:
    // Until the first rows are shown, and until every command the check of
    // the file holds back is on; then the floor: the user's file copied to
    // a new file beside the working copy, and SQLite reading the first
    // screen (and running the check) on that copy.
    void open()
    {
        // Both copies start with nothing left to write back, of ours or of
        // other programs: the earlier copies' pages would slow down this one.
        floors.flush();
        if (cold)
            out << "cold_resident " << floors.evict(inventory) << '\n';
        Step step(heartbeat);
        StatementTrace::start();
        whenReady([this, &step] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return false;
            step.restart(); // the user's part ends with the file picked
            TestSupport::acceptFileDialog(modal, inventory);
            return true;
        });
        trigger("openFileAct");
        // A large file is copied on a worker; the rows come after it.
        waitFor([this] { return !document()->isPreparing(); });
        firstScreen();
        const int beforeRows = StatementTrace::count();
        const Sample rows = step.sample();
        waitFor([this] { return commandsReady(); });
        const Sample ready = step.sample();
        const QStringList traced = StatementTrace::stop();
        allRows();

        const QStringList screen = Role::picked(traced, Role::isScreen).mid(0, 1);
        const QStringList check = Role::picked(traced, Role::isCheck);
        // The check counts for the first rows when it ran before them (a small file).
        const bool checkFirst = !Role::picked(traced.mid(0, beforeRows), Role::isCheck).isEmpty();
        const QStringList statements = screen + check;
        if (screen.isEmpty())
            out << "error open: no first screen was traced\n";
        // Cold, the floor reads a twin of the file written just now, flushed
        // and dropped from the cache, as the file was before the program's
        // read: a file read once may stay in a cache outside this machine
        // (the virtual disk's), which would speed up a second read of it.
        const QString floorSource = cold ? inventory + QStringLiteral(".twin") : inventory;
        if (cold) {
            QFile::remove(floorSource);
            floors.copy(inventory, floorSource);
        }
        floors.flush();
        if (cold)
            out << "cold_resident " << floors.evict(floorSource) << '\n';
        const QString copy = QDir(QDir::tempPath()).filePath(QStringLiteral("hoardwell-floor-open.hwd"));
        QFile::remove(copy);
        const double copyMs = floors.copy(floorSource, copy);
        const QVector<Floors::Statement> times = floors.sql(copy, statements);
        floors.forget(copy);
        QFile::remove(copy);
        if (cold)
            QFile::remove(floorSource);
        double rowsFloor = -1;
        double readyFloor = -1;
        if (copyMs >= 0 && !screen.isEmpty() && times.size() == statements.size()) {
            rowsFloor = readyFloor = copyMs;
            for (int i = 0; i < times.size(); ++i) {
                readyFloor += times.at(i).ms;
                if (i == 0 || checkFirst)
                    rowsFloor += times.at(i).ms;
            }
        }
        print(QStringLiteral("open"), rows, rowsFloor);
        print(QStringLiteral("open_ready"), ready, readyFloor);
        showStatements(QStringLiteral("open"), statements);
        out << "copy_ms " << QString::number(copyMs, 'f', 1) << '\n';
    }

    // Save As, adding an item or a location and the backup wait for the
    // check; the editor waits also for a picked row.
    bool commandsReady() const
    {
        if (document()->isCheckPending() || document()->isPreparing())
            return false;
        for (const char *name : {"saveAsFileAct", "addRecordAct", "addLocationAct", "backupAct"}) {
            const QAction *action = MainWindowTestAccess::action(window, name);
            if (action && !action->isEnabled())
                return false;
        }
        const QAction *editor = MainWindowTestAccess::action(window, "updateRecordAct");
        return !table->currentIndex().isValid() || !editor || editor->isEnabled();
    }

    // A term only one item holds, then one that most items hold, in turns.
    // The many-row term's first screen takes a few milliseconds, one sample
    // of the machine's noise: both are timed several times, each with its
    // floor right after it. The many-row term's second line runs on until
    // the counter shows the number of every match.
    void filters()
    {
        const QString one = oneItemTerm();
        for (int i = 0; i < quickSamples; ++i) {
            filterOne(one, i == 0);
            filterMany(i == 0);
        }
    }

    void filterOne(const QString &term, bool showSql)
    {
        Step step(heartbeat);
        StatementTrace::start();
        filter->setText(term);
        firstScreen();
        const Sample sample = step.sample();
        const QStringList screen = Role::picked(StatementTrace::stop(), Role::isScreen);
        allRows();
        print(QStringLiteral("filter_one"), sample, floors.sqlMs(workingCopy(), screen));
        if (showSql)
            showStatements(QStringLiteral("filter_one"), screen);
    }

    void filterMany(bool showSql)
    {
        Step step(heartbeat);
        StatementTrace::start();
        filter->setText(QStringLiteral("e"));
        firstScreen();
        const Sample first = step.sample();
        waitFor([this] { return counterShowsTotal(); });
        const Sample counted = step.sample();
        const QStringList traced = StatementTrace::stop();
        const QStringList screen = Role::picked(traced, Role::isScreen);
        const QStringList ids = Role::picked(traced, Role::isIds);
        const QVector<Floors::Statement> times = floors.sql(workingCopy(), screen + ids);
        double firstFloor = -1;
        double countFloor = -1;
        if (!screen.isEmpty() && times.size() == screen.size() + ids.size()) {
            firstFloor = times.first().ms;
            countFloor = 0;
            for (const Floors::Statement &s : times)
                countFloor += s.ms;
            if (!ids.isEmpty() && times.last().rows != model()->totalRows())
                out << "error filter_many: the counter shows " << model()->totalRows() << " items, SQLite finds "
                    << times.last().rows << '\n';
        }
        print(QStringLiteral("filter_many"), first, firstFloor);
        print(QStringLiteral("filter_many_count"), counted, countFloor);
        if (showSql)
            showStatements(QStringLiteral("filter_many"), screen + ids);
    }

    // A click on the item name's header, until its first screen is shown;
    // its floor: the first screen's statement. Then another click with
    // Move Last at once, as a user pressing the key right after the click,
    // until the last row is current and painted: the move waits for the ids
    // of every row in the new order. Its floor: the statements the program
    // ran for it (the first screen, the ids, the block of the last rows).
    // Each click turns the order round, so each time is a new sort.
    void sortAndMoveLast()
    {
        QHeaderView *header = table->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(ItemFields::ItemName) + 5, header->height() / 2);
        for (int i = 0; i < sortSamples; ++i) {
            Step sortStep(heartbeat);
            StatementTrace::start();
            clickHeader(header, at);
            firstScreen();
            const Sample sorted = sortStep.sample();
            const QStringList screen = Role::picked(StatementTrace::stop(), Role::isScreen);
            allRows();
            print(QStringLiteral("sort"), sorted, floors.sqlMs(workingCopy(), screen));

            Step moveStep(heartbeat);
            StatementTrace::start();
            clickHeader(header, at);
            trigger("moveLastAct");
            waitFor([this] {
                return !model()->isSearching() && table->model()->rowCount() > 0
                    && table->currentIndex().row() == table->model()->rowCount() - 1;
            });
            table->viewport()->repaint();
            const Sample moved = moveStep.sample();
            const QStringList traced = StatementTrace::stop();
            allRows();
            const QStringList last = Role::picked(traced, Role::isScreen) + Role::picked(traced, Role::isIds)
                + Role::picked(traced, Role::isBlock);
            print(QStringLiteral("move_last"), moved, floors.sqlMs(workingCopy(), last));
            if (i == 0) {
                showStatements(QStringLiteral("sort"), screen);
                showStatements(QStringLiteral("move_last"), last);
                out << "reached move_last " << (table->currentIndex().row() + 1) << '\n';
            }
        }
    }

    // The editor of the current row, until it is shown and each of its
    // stored-value lists has been opened once and holds its values; then OK
    // writes the item back, as a user's change would, so that the save
    // below has something to write. The floor: every read the program ran
    // meanwhile, once each.
    void editor()
    {
        Step step(heartbeat);
        StatementTrace::start();
        Sample shown;
        Sample listed;
        int lists = 0;
        QStringList traced;
        whenReady([&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return false;
            shown = step.sample();
            lists = openEveryList(dialog);
            listed = step.sample();
            traced = StatementTrace::stop();
            if (auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("okButton")))
                ok->click();
            else
                dialog->reject();
            return true;
        });
        trigger("updateRecordAct");
        const QStringList reads = Role::picked(traced, Role::isRead);
        print(QStringLiteral("editor"), listed, floors.sqlMs(workingCopy(), reads));
        showStatements(QStringLiteral("editor"), reads);
        out << "editor_shown " << QString::number(shown.ms, 'f', 1) << ' ' << QString::number(shown.blockMs, 'f', 1)
            << '\n';
        out << "editor_lists " << lists << '\n';
    }

    // Opens each list of the dialog whose values are read from the
    // inventory, one after the other, as a user's click on its arrow does,
    // and waits until it holds them: its item count has changed (the list
    // may be read at once or fill in later). Returns the lists opened.
    int openEveryList(QDialog *dialog)
    {
        int opened = 0;
        for (QComboBox *combo : dialog->findChildren<QComboBox *>()) {
            const auto *list = combo->findChild<StoredValuesList *>(QString(), Qt::FindDirectChildrenOnly);
            if (!list)
                continue;
            showTabOf(combo, dialog);
            // A list read before it was opened has nothing left to wait for.
            const bool readBefore = list->isLoaded();
            const int before = combo->count();
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            const QPoint arrow =
                combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo).center();
            QMouseEvent press(QEvent::MouseButtonPress, arrow, combo->mapToGlobal(arrow), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(combo, &press);
            if (!waitFor([combo, before, readBefore] { return readBefore || combo->count() != before; },
                         QDeadlineTimer(listDeadlineMs)))
                out << "error editor: the list " << combo->objectName() << " did not fill within "
                    << listDeadlineMs / 1000 << " s\n";
            combo->hidePopup();
            ++opened;
        }
        return opened;
    }

    static void showTabOf(QWidget *widget, QWidget *dialog)
    {
        for (QTabWidget *tabs : dialog->findChildren<QTabWidget *>()) {
            for (int i = 0; i < tabs->count(); ++i) {
                if (tabs->widget(i)->isAncestorOf(widget))
                    tabs->setCurrentIndex(i);
            }
        }
        QCoreApplication::processEvents();
    }

    // Save over the user's file; the floor writes the same working copy to
    // a new file beside it, flushes it, renames it over the file and
    // flushes the folder. Each starts with nothing else left to write back.
    void save()
    {
        floors.flush(); // as before the open
        Step step(heartbeat);
        trigger("saveFileAct");
        const Sample saved = step.sample();
        floors.flush();
        print(QStringLiteral("save"), saved, floors.save(workingCopy(), inventory));
    }

    // The built-in list report of all items, to PDF, as its printer makes
    // it; the floor: SQLite reading its rows.
    void report()
    {
        Step step(heartbeat);
        listReportToPdf();
        const Sample made = step.sample();
        print(QStringLiteral("report"), made, floors.sqlMs(workingCopy(), {reportStatement}));
        showStatements(QStringLiteral("report"), {reportStatement});
    }

    // To the last row and back, as far as the table lets a user go.
    void scroll()
    {
        Step step(heartbeat);
        QScrollBar *bar = table->verticalScrollBar();
        allRows();
        // The bar's range follows the rows only once the view lays them
        // out: the steps are counted from the full range.
        table->doItemsLayout();
        bar->setValue(0);
        // To the end and back in 500 drags of the bar, each painted, as a
        // user dragging it: every part of the table is read on the way.
        const int stride = qMax(bar->pageStep(), bar->maximum() / 500);
        const auto showAt = [this, bar](int value) {
            bar->setValue(value);
            table->viewport()->repaint();
            QCoreApplication::processEvents();
        };
        int steps = 0;
        for (int value = 0; value < bar->maximum(); value += stride, ++steps)
            showAt(value);
        showAt(bar->maximum());
        const int lastShownRow = table->rowAt(table->viewport()->height() - 2) + 1;
        for (int value = bar->maximum(); value > 0; value -= stride, ++steps)
            showAt(value);
        showAt(0);
        print(QStringLiteral("scroll"), step.sample());
        out << "reached scroll " << lastShownRow << '\n';
        out << "scroll_steps " << steps << '\n';
    }

    void print(const QString &name, const Sample &s, double floorMs = -1)
    {
        out << "op " << name << ' ' << QString::number(s.ms, 'f', 2) << ' ' << QString::number(s.blockMs, 'f', 1)
            << ' ' << s.peakKb << ' ' << s.growthKb << ' ' << QString::number(floorMs, 'f', 3) << '\n';
        out.flush();
    }

    void showStatements(const QString &name, const QStringList &statements)
    {
        for (const QString &sql : statements)
            out << "sql " << name << ' ' << (qEnvironmentVariableIsSet("HOARDWELL_BENCH_FULL_SQL") ? sql.simplified() : shortened(sql)) << '\n';
    }

    void trigger(const char *name)
    {
        if (QAction *action = MainWindowTestAccess::action(window, name))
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

    Inventory *document() const { return MainWindowTestAccess::inventory(window); }
    ItemTableModel *model() const { return qobject_cast<ItemTableModel *>(table->model()); }
    QString workingCopy() const { return document()->workingCopyPath(); }

    // The newest search has shown its first screen, and the table painted it
    // (once: a first screen read at once is painted by the repaint alone).
    void firstScreen()
    {
        if (ItemTableModel *itemModel = model())
            waitFor([itemModel] { return itemModel->hasFirstScreen(); });
        table->viewport()->repaint();
    }

    // The newest search has all its rows (the ids of every item).
    void allRows()
    {
        if (ItemTableModel *itemModel = model())
            waitFor([itemModel] { return !itemModel->isSearching(); });
    }

    // The counter ("row of count") shows the number of every match.
    bool counterShowsTotal() const
    {
        const ItemTableModel *itemModel = model();
        return itemModel && !itemModel->isSearching()
            && MainWindowTestAccess::recordInfo(window).endsWith(QStringLiteral(" of ")
                                                                 + QString::number(itemModel->totalRows()));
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
        ItemTableModel *itemModel = model();
        if (!itemModel)
            return;
        itemModel->setFilter(QString());
        const std::unique_ptr<Reports::ListReport> listReport = Reports::builtInList(itemModel, 1);
        if (!listReport)
            return;
        reportStatement = listReport->selectStatement();
        TextPrinter printer(&window);
        TestSupport::configureAsTheMainWindow(printer);
        const QString pdf = scratch.filePath(QStringLiteral("report.pdf"));
        QFile(pdf).open(QIODevice::WriteOnly); // an existing name is written without a dialog
        const Result made = printer.exportReportPdf(listReport.get(), QString(), pdf);
        if (!made)
            out << "error report " << made.error() << '\n';
        out << "report_bytes " << QFileInfo(pdf).size() << '\n';
    }

    // The built-in list report of all items through the window's menu into
    // its preview, until the preview shows its first page with its text;
    // then the preview is closed.
    double previewFirstPage(Step &step)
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
            shownMs = step.ms();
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

    QString inventory;
    qint64 items;
    bool withReport;
    bool cold;
    MainWindow window;
    QTableView *table = nullptr;
    QLineEdit *filter = nullptr;
    Heartbeat heartbeat;
    Floors floors;
    QTemporaryDir scratch;
    QString reportStatement;
    int previewPages = 0;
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
    StatementTrace::install();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: hoardwell_bench INVENTORY ITEMS [report] [cold] | create FILE\n");
        return 2;
    }
    QTemporaryDir settings;
    TestSupport::isolateSettings(settings.path());
    const QStringList options = args.mid(3);
    Driver driver(args.at(1), args.at(2).toLongLong(), options.contains(QLatin1String("report")),
                  options.contains(QLatin1String("cold")));
    return driver.run();
}
