// Prints a built-in report through a real CUPS server with a cups-pdf queue,
// started by this test on a private socket, and reads back what it wrote.

#include "gui/mainwindow/mainwindow.h"
#include "gui/reports/reportpreviewdialog.h"
#include "gui/reports/textprinter.h"
#include "common/constants.h"
#include "support/inventory.h"
#include "support/isolation.h"
#include "support/mainwindowaccess.h"
#include "support/modal.h"
#include "support/pdftext.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// The queue is created with lpadmin, made the default printer and queried with lpstat by this
// name.
const QString queue = QStringLiteral("HoardwellTest");

// Returns true only when the file opened and every UTF-8 byte of the text was written.
bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) == text.toUtf8().size();
}

// The channels are merged so the returned text carries the tool's error output for failure
// messages. ok is false on a 30 s timeout, on a crash or on a nonzero exit code.
QString run(const QString &program, const QStringList &args, bool *ok)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    *ok = p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromLocal8Bit(p.readAll());
}

} // namespace

class TestCupsPrint : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Started in initTestCase and stopped in cleanupTestCase.
    QProcess cupsd;
    // The folder named by the Out line in the instance config, where cups-pdf puts the PDFs.
    QString outputDir;
    // cups-pdf reads the settings of a queue whose URI names an instance from
    // its own folder only; this one sends the pages into our temporary folder,
    // away from other runs and from files earlier runs left behind.
    QString instanceConfig;

    // Only the last 3000 bytes are kept, enough for a failure message about the latest job.
    QString log() const
    {
        QFile file(dir.filePath(QStringLiteral("log/error_log")));
        file.open(QIODevice::ReadOnly);
        const QByteArray all = file.readAll();
        return QString::fromLocal8Bit(all.right(3000));
    }

    // The file cups-pdf wrote for the one job sent, once the queue is idle.
    QString waitForOutput()
    {
        // The first PDF seen is remembered, but it is returned only once lpstat -o lists no
        // pending job for the queue. The file can appear before cups-pdf has finished writing it.
        // Polls every 200 ms for up to 90 s and returns an empty string if that time runs out.
        QString written;
        QElapsedTimer waited;
        waited.start();
        bool ok = false;
        while (waited.elapsed() < 90000) {
            const QString pending = run(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue}, &ok).trimmed();
            const QStringList now = QDir(outputDir).entryList({QStringLiteral("*.pdf")}, QDir::Files);
            if (written.isEmpty() && !now.isEmpty())
                written = QDir(outputDir).filePath(now.first());
            if (!written.isEmpty() && pending.isEmpty())
                return written;
            QTest::qWait(200);
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        // Settings are isolated before the skip below, so even a skipped run touches none of the
        // user's.
        TestSupport::isolateSettings(dir.path());

        // cups-pdf runs only as root, so only a root CUPS server can use it.
        if (geteuid() != 0)
            QSKIP("the cups-pdf backend needs a CUPS server run as root");
        // All four pieces are checked before anything is created, so a missing package fails with
        // its name instead of a later server error.
        for (const char *needed : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/lib/cups/backend/cups-pdf",
                                   "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"})
            QVERIFY2(QFile::exists(QLatin1String(needed)),
                     qPrintable(QStringLiteral("%1 is missing: install cups-daemon, cups-client and "
                                               "printer-driver-cups-pdf (scripts/packages.txt)")
                                    .arg(QLatin1String(needed))));

        const QString root = dir.path();
        for (const char *sub : {"etc", "spool", "tmp", "cache", "state", "log"})
            QVERIFY(QDir(root).mkpath(QLatin1String(sub)));
        // Filters run as the unprivileged CUPS user and need these.
        QFile::setPermissions(root, QFile::Permissions(0x7755));
        for (const char *sub : {"spool", "tmp", "cache", "state"})
            QFile::setPermissions(dir.filePath(QLatin1String(sub)), QFile::Permissions(0x7777));
        // Listen with a path makes cupsd serve on that Unix socket only. Clients here reach it
        // through CUPS_SERVER.
        const QString socket = dir.filePath(QStringLiteral("cups.sock"));
        // Every request is allowed without authentication, and browsing and the web interface are
        // off, so the private server needs no credentials and stays unseen.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("etc/cupsd.conf")),
                          QStringLiteral("Listen %1\nLogLevel info\nDefaultAuthType None\nWebInterface No\n"
                                         "Browsing No\n<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                         "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                         "</Policy>\n")
                              .arg(socket)));
        // The server's configuration, spool, cache, state and log all live in the temporary
        // folder. Only its binaries and data come from the system.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("etc/cups-files.conf")),
                          QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nTempDir %1/tmp\n"
                                         "CacheDir %1/cache\nStateDir %1/state\nErrorLog %1/log/error_log\n"
                                         "AccessLog %1/log/access_log\nPageLog %1/log/page_log\n"
                                         "ServerBin /usr/lib/cups\nDataDir /usr/share/cups\nSystemGroup root\n"
                                         "Sandboxing Relaxed\n")
                              .arg(root)));

        // The test's process id in the instance name keeps concurrent runs apart, each with its
        // own config file and output folder.
        const QString instance = QStringLiteral("hoardwelltest%1").arg(QCoreApplication::applicationPid());
        outputDir = dir.filePath(QStringLiteral("out"));
        instanceConfig = QStringLiteral("/etc/cups/cups-pdf-%1.conf").arg(instance);
        // This file is written outside the temporary folder, so cleanupTestCase removes it by
        // name.
        QVERIFY2(writeFile(instanceConfig, QStringLiteral("Out %1\n").arg(outputDir)), qPrintable(instanceConfig));

        cupsd.setProcessChannelMode(QProcess::MergedChannels);
        // A crashed test must not leave the server running.
        cupsd.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
        // -f keeps cupsd in the foreground so QProcess owns it and can terminate it. -c and -s
        // point it at the two files written above.
        cupsd.start(QStringLiteral("/usr/sbin/cupsd"),
                    {QStringLiteral("-f"), QStringLiteral("-c"), dir.filePath(QStringLiteral("etc/cupsd.conf")),
                     QStringLiteral("-s"), dir.filePath(QStringLiteral("etc/cups-files.conf"))});
        QVERIFY2(cupsd.waitForStarted(), qPrintable(cupsd.errorString()));
        QElapsedTimer started;
        started.start();
        // Waits up to 15 s for the socket. The wait stops early if cupsd exits, and the failure
        // then shows its output and the log.
        while (!QFile::exists(socket) && started.elapsed() < 15000 && cupsd.state() == QProcess::Running)
            QTest::qWait(50);
        QVERIFY2(QFile::exists(socket), qPrintable(QString::fromLocal8Bit(cupsd.readAll()) + log()));

        // libcups reads this when print support first asks for printers.
        qputenv("CUPS_SERVER", socket.toLocal8Bit());
        // -E enables the queue and lets it accept jobs. The cups-pdf URI names the instance, so
        // the Out folder set above applies.
        bool ok = false;
        // The Cairo renderer keeps the text extractable (Ghostscript's does not).
        const QString out = run(QStringLiteral("/usr/sbin/lpadmin"),
                                {QStringLiteral("-p"), queue, QStringLiteral("-E"), QStringLiteral("-v"),
                                 QStringLiteral("cups-pdf:/") + instance, QStringLiteral("-P"),
                                 QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"), QStringLiteral("-o"),
                                 QStringLiteral("pdftops-renderer-default=pdftocairo")},
                                &ok);
        QVERIFY2(ok, qPrintable(out + log()));
        // Making the queue the default is what itemReportPrintsThroughTheQueue checks first and
        // what the window's print path picks up.
        const QString def = run(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-d"), queue}, &ok);
        QVERIFY2(ok, qPrintable(def));

        const QString path = dir.filePath(QStringLiteral("house.hwd"));
        // A fixture inventory of 150 items spread over two locations. With 1 + i % 2, odd items go
        // to location 2 and even items to location 1.
        TestSupport::openNewInventory(path);
        TestSupport::insertLocation(2, QStringLiteral("Garage"));
        QSqlDatabase::database().transaction(); // one sync for the whole fixture
        // The three-digit names, such as "Thing 007", keep one name from occurring inside another
        // ("Thing 1" would be found in "Thing 10"), so each name can be counted exactly.
        for (int i = 1; i <= 150; ++i)
            TestSupport::insertItem(i, QStringLiteral("Thing %1").arg(i, 3, 10, QLatin1Char('0')), 1 + i % 2);
        QVERIFY(QSqlDatabase::database().commit());
        // Closed so the window in itemReportPrintsThroughTheQueue can open the file itself.
        TestSupport::closeInventory();
    }

    void cleanupTestCase()
    {
        // cupsd gets 10 s to stop after terminate before it is killed.
        if (cupsd.state() != QProcess::NotRunning) {
            cupsd.terminate();
            if (!cupsd.waitForFinished(10000))
                cupsd.kill();
        }
        // Stays empty when the test case was skipped before the config was written, so nothing is
        // removed then.
        if (!instanceConfig.isEmpty())
            QFile::remove(instanceConfig);
    }

    void printDocumentSendsTheDocumentToTheChosenQueue()
    {
        TextPrinter printer;
        printer.setHeaderSize(10);
        printer.setFooterSize(10);
        // &page; is replaced per page, so page 1 reads "Header 1" and "Footer 1", which the loop
        // below checks.
        printer.setHeaderText(QStringLiteral("<p>Header &page;</p>"));
        printer.setFooterText(QStringLiteral("<p>Footer &page;</p>"));
        QTextDocument document;
        QString html;
        for (int i = 1; i <= 120; ++i)
            html += QStringLiteral("<p>Row %1</p>").arg(i, 3, 10, QLatin1Char('0'));
        document.setHtml(html);

        QString title;
        // Accepting the print dialog unchanged prints to the default printer, which is the test
        // queue.
        TestSupport::answerNextModal([&](QWidget *modal) {
            title = modal->windowTitle();
            static_cast<QDialog *>(modal)->accept();
        });
        printer.printDocument(&document);
        QVERIFY(TestSupport::allModalsAnswered());
        QCOMPARE(title, QStringLiteral("Print Document"));

        const QString written = waitForOutput();
        QVERIFY2(!written.isEmpty(), qPrintable(log()));
        const QStringList pages = TestSupport::pdfPages(written);
        // Removed at once, so the next waitForOutput does not pick up this job's PDF.
        QFile::remove(written);
        QVERIFY(pages.size() >= 2);
        for (int i = 0; i < pages.size(); ++i) {
            QCOMPARE(pages.at(i).split(QLatin1Char('\n'), Qt::SkipEmptyParts).first().trimmed(),
                     QStringLiteral("Header %1").arg(i + 1));
            QCOMPARE(TestSupport::lastLines({pages.at(i)}).first(), QStringLiteral("Footer %1").arg(i + 1));
        }
        const QString all = pages.join(QLatin1Char('\n'));
        // Each zero-padded row must appear exactly once over all pages, so no row is lost or
        // repeated at a page break.
        for (int i = 1; i <= 120; ++i)
            QCOMPARE(all.count(QStringLiteral("Row %1").arg(i, 3, 10, QLatin1Char('0'))), 1);
    }

    void itemReportPrintsThroughTheQueue()
    {
        // Set by lpadmin -d in initTestCase.
        QCOMPARE(QPrinterInfo::defaultPrinterName(), queue);
        MainWindow window;
        TestSupport::answerNextModal([this](QWidget *modal) {
            TestSupport::acceptFileDialog(modal, dir.filePath(QStringLiteral("house.hwd")));
        });
        window.findChild<QAction *>(QStringLiteral("openFileAct"))->trigger();
        QVERIFY(TestSupport::allModalsAnswered());
        HW_WAIT_FOR_SEARCH(MainWindowTestAccess::model(window));

        // The preview, on the queue; its print action opens the print dialog.
        int previewPages = 0;
        QPrinter *used = nullptr;
        QString printerName;
        bool native = false;
        // The preview comes first. Its Print action is triggered through a zero timer so it runs
        // inside the preview's own event loop after this handler returns, which makes the print
        // dialog the next modal.
        TestSupport::answerNextModal([&](QWidget *modal) {
            auto *preview = qobject_cast<ReportPreviewDialog *>(modal);
            QVERIFY2(preview, qPrintable(modal->metaObject()->className()));
            used = preview->printer();
            printerName = used->printerName();
            native = preview->printer()->outputFormat() == QPrinter::NativeFormat;
            previewPages = preview->pageCount();
            QAction *print = modal->findChild<QAction *>(QStringLiteral("printAction"));
            QVERIFY2(print && print->text() == QLatin1String("Print"), "the preview has no Print action");
            QTimer::singleShot(0, print, &QAction::trigger);
        });
        QString dialogTitle;
        // The second modal: the print dialog that the preview's Print action opened.
        TestSupport::answerNextModal([&](QWidget *modal) {
            dialogTitle = modal->windowTitle();
            QVERIFY(qobject_cast<QPrintDialog *>(modal));
            static_cast<QDialog *>(modal)->accept();
        });
        window.findChild<QAction *>(QStringLiteral("reportItemAct"))->trigger();
        QVERIFY(TestSupport::allModalsAnswered());
        QCOMPARE(printerName, queue);
        QVERIFY(native);
        QVERIFY(previewPages >= 3);

        bool ok = false;
        const QString written = waitForOutput();
        QVERIFY2(!written.isEmpty(), qPrintable(log()));
        QString error;
        const QStringList pages = TestSupport::pdfPages(written, &error);
        // pdfinfo reports the page size of the written PDF in points.
        const QString info = run(QStringLiteral("pdfinfo"), {written}, &ok);
        QFile::remove(written);
        QVERIFY2(!pages.isEmpty(), qPrintable(error));
        // The print dialog may switch to the queue's paper (the preview used the
        // locale's), so the pages are those of the paper printed on.
        static const QRegularExpression sizeLine(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"));
        const QRegularExpressionMatch size = sizeLine.match(info);
        QVERIFY2(size.hasMatch(), qPrintable(info));
        const QRectF paper = used->pageLayout().fullRect(QPageLayout::Point);
        // A tolerance of 1.5 points allows for rounding between the printer's layout and pdfinfo's
        // figures.
        QVERIFY(qAbs(size.captured(1).toDouble() - paper.width()) < 1.5);
        QVERIFY(qAbs(size.captured(2).toDouble() - paper.height()) < 1.5);
        QVERIFY(pages.size() >= 3);
        // The last line of each page is its number. With 3 pages the expected list is "1", "2",
        // "3".
        QStringList numbers;
        for (int i = 1; i <= pages.size(); ++i)
            numbers << QString::number(i);
        QCOMPARE(TestSupport::lastLines(pages), numbers);
        // Each page starts with today's date: the month's name, a two-digit day and the year.
        const QString today = QDate::currentDate().toString(QStringLiteral("MMMM dd yyyy"));
        for (const QString &page : pages)
            QCOMPARE(page.split(QLatin1Char('\n'), Qt::SkipEmptyParts).first().trimmed(), today);
        const QString all = pages.join(QLatin1Char('\n'));
        for (int i = 1; i <= 150; ++i) {
            const QString name = QStringLiteral("Thing %1").arg(i, 3, 10, QLatin1Char('0'));
            QVERIFY2(all.count(name) == 1, qPrintable(name));
        }
    }

    // "Print to File" in the print dialog of the preview writes as an export
    // does: on a disk too small for the pages, the user's older file stays,
    // the preview says why and stays open, and the printer is a printer again.
    void printToFileFromThePreviewKeepsTheOlderFileOnAFullDisk()
    {
        // An 8 KB tmpfs, far too small for 600 rows of text, so writing the PDF fails part-way.
        const QString place = dir.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(place));
        QProcess mount;
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=8k"), QStringLiteral("tmpfs"), place});
        QVERIFY2(mount.waitForFinished() && mount.exitCode() == 0, mount.readAllStandardError().constData());
        const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {place}); });
        const QString target = place + QStringLiteral("/report.pdf");
        // Stands for the user's earlier file, which the failed write must leave as it was.
        QVERIFY(writeFile(target, QStringLiteral("older")));

        TextPrinter printer;
        QTextDocument document;
        QString html;
        for (int i = 1; i <= 600; ++i)
            html += QStringLiteral("<p>Row %1 with some more text to fill the page</p>").arg(i);
        document.setHtml(html);
        // QPointer becomes null if the preview is destroyed before the warning handler uses it.
        QPointer<ReportPreviewDialog> preview;
        QString warning;
        TestSupport::answerNextModal([&](QWidget *modal) {
            preview = qobject_cast<ReportPreviewDialog *>(modal);
            QVERIFY(preview);
            QVERIFY(preview->printer()->outputFormat() == QPrinter::NativeFormat);
            QTimer::singleShot(0, modal->findChild<QAction *>(QStringLiteral("printAction")), &QAction::trigger);
        });
        TestSupport::answerNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<QPrintDialog *>(modal);
            QVERIFY(dialog);
            // The last printer of the list is Qt's "Print to File (PDF)".
            auto *printers = dialog->findChild<QComboBox *>(QStringLiteral("printers"));
            QVERIFY(printers);
            // Per the comment above, the last entry is the print-to-file choice, so the path typed
            // next becomes the output file.
            printers->setCurrentIndex(printers->count() - 1);
            auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("filename"));
            QVERIFY(name);
            name->setText(target);
            dialog->accept();
        });
        // The preview, busy while it writes, may come up again before the warning.
        std::function<void(QWidget *)> answerWarning = [&](QWidget *modal) {
            if (!qobject_cast<QMessageBox *>(modal)) {
                TestSupport::answerNextModal(answerWarning);
                return;
            }
            warning = TestSupport::messageText(modal);
            TestSupport::clickButton(modal, QMessageBox::Ok);
            // After the warning the preview is rejected through a zero timer, so printer.preview
            // can return and the test can go on.
            QTimer::singleShot(0, preview.data(), &QDialog::reject);
        };
        TestSupport::answerNextModal(answerWarning);
        // The preview itself is expected to succeed, since the failed write is reported by the
        // warning shown inside it.
        const Result made = printer.preview(&document);
        QVERIFY2(made.ok(), qPrintable(made.error()));
        QVERIFY2(TestSupport::allModalsAnswered(), "the preview, the print dialog or the warning did not come");
        QVERIFY2(warning.contains(QStringLiteral("could not be written")), qPrintable(warning));
        QFile older(target);
        QVERIFY(older.open(QIODevice::ReadOnly));
        QCOMPARE(older.readAll(), QByteArray("older"));
        // Hidden files are listed too, so a leftover partial or temporary file would show up next
        // to report.pdf.
        const QStringList left = QDir(place).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(left == QStringList{QStringLiteral("report.pdf")}, qPrintable(left.join(QLatin1Char(','))));
    }
};

QTEST_MAIN(TestCupsPrint)
#include "test_cupsprint.moc"
