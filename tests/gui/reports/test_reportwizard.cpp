/*
 * Drives the custom-report wizard the way a user would, through its named child widgets, and
 * checks its pages, field lists, saved templates and the reports it builds. Each test gets a fresh
 * folder with a new inventory holding two named locations and four items, and a model over it
 * sorted descending on column 0. The templates file sits in that folder because the wizard reads
 * it from the current directory. Modal dialogs are answered by callbacks armed in advance:
 * catchPreview records the preview's document and prints it to a PDF through page 2's TextPrinter,
 * and the tests read that PDF's text back.
 */
#include "inventory/itemmodel.h"
#include "gui/mainwindow/mainwindow.h"
#include "common/constants.h"
#include "reports/customreport.h"
#include "reports/reporttemplates.h"
#include "support/reporttemplate.h"
#include "gui/reports/reportwizard.h"
#include "gui/reports/textprinter.h"
#include "support/inventory.h"
#include "support/isolation.h"
#include "support/mainwindowaccess.h"
#include "support/modal.h"
#include "support/pdftext.h"
#include "support/result.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

namespace {

// What the preview showed, caught while it ran.
struct Shown {
    // Set by the preview callback; it stays false if no preview came up, so tests check it before
    // trusting the other fields.
    bool seen = false;
    // Window title of the preview dialog.
    QString title;
    // Plain text and HTML of the report editor's document at the moment the preview showed.
    QString text;
    QString html;
    // Text of each page of the PDF printed from the preview, one string per page; pdfError gets
    // the reason when reading fails.
    QStringList pdfPages;
    QString pdfError;

    // What the report shows: a list prints its rows straight from the
    // database, so only the printed pages hold it; a pie fills the document.
    QString shownText() const { return text.isEmpty() ? pdfPages.join(QLatin1Char('\n')) : text; }
};

// One row for the items table; the date and the total go in as text, so a total like "100" sorts
// as a string.
struct Item {
    int id;
    QString name;
    int location;
    QString category;
    QString date;
    QString total;
    QString description;
};

// Inserts every item inside one transaction with a single prepared statement, binding the seven
// values for each row in the statement's column order.
void addItems(const QVector<Item> &items)
{
    QSqlDatabase::database().transaction();
    QSqlQuery q;
    q.prepare(QStringLiteral("INSERT INTO items (id, itemName, locationId, category, purchaseDate, totalPrice, "
                             "description) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (const Item &i : items) {
        for (const QVariant &v : {QVariant(i.id), QVariant(i.name), QVariant(i.location), QVariant(i.category),
                                  QVariant(i.date), QVariant(i.total), QVariant(i.description)})
            q.addBindValue(v);
        // A failed insert reports the driver's error text.
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    QVERIFY(QSqlDatabase::database().commit());
}

// Joins all pages and splits them again, giving one list of lines across page breaks, so a line is
// found whatever page it printed on.
QStringList allText(const QStringList &pages)
{
    return pages.join(QLatin1Char('\n')).split(QLatin1Char('\n'));
}

} // namespace

// Each private slot is a test; init and cleanup run around each one, so every test starts with the
// same four items and no templates file unless it writes one.
class TestReportWizard : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Counts run folders; init bumps it first, so it also numbers the PDF that catchPreview writes
    // for the current test.
    int files = 0;
    // Path of the templates file in the current run folder, set by init before any wizard is made.
    QString templatesPath;
    // Owned here and deleted in cleanup; the wizards under test are built over it.
    ItemTableModel *model = nullptr;

    // One page of a running wizard, found by its widgets' names.
    template<typename T>
    static T *widget(QWizard &wizard, const char *name)
    {
        // findChild searches all of the wizard's descendants, so a widget is found whatever page
        // is current; a missing name logs a warning and yields null.
        T *w = wizard.findChild<T *>(QLatin1String(name));
        if (!w)
            qWarning("no widget %s", name);
        return w;
    }

    static QStringList strings(QWizard &wizard, const char *view)
    {
        // Reads the list view's entries; the view's model is taken to be a QStringListModel.
        return qobject_cast<QStringListModel *>(widget<QListView>(wizard, view)->model())->stringList();
    }

    // Texts of every entry in order, placeholder entries such as "Select ..." included.
    static QStringList comboItems(QComboBox *combo)
    {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }

    // Clicks each title in the list view, as a user would.
    static bool clickTitles(QWizard &wizard, const char *view, const QStringList &titles)
    {
        auto *list = widget<QListView>(wizard, view);
        for (const QString &title : titles) {
            // The row is looked up by text for each title, since the list's contents change as
            // fields move between views.
            const int row = int(qobject_cast<QStringListModel *>(list->model())->stringList().indexOf(title));
            if (row < 0) {
                qWarning("%s not in %s", qPrintable(title), view);
                return false;
            }
            const QModelIndex index = list->model()->index(row, 0);
            // Scrolling first keeps the item's rectangle inside the viewport, so the click lands
            // on it even far down the 30-title list.
            list->scrollTo(index);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(index).center());
            // A click that did not select its row fails the whole call; titles after it are not
            // clicked.
            if (!list->selectionModel()->isSelected(index)) {
                qWarning("clicking %s did not select it", qPrintable(title));
                return false;
            }
        }
        return true;
    }

    // Selects the titles in the available list, then presses the add button once to move all of
    // them.
    static bool choose(QWizard &wizard, const QStringList &titles)
    {
        if (!clickTitles(wizard, "availableView", titles))
            return false;
        widget<QPushButton>(wizard, "addButton")->click();
        return true;
    }

    // Same as choose, but from the chosen list back through the remove button.
    static bool giveBack(QWizard &wizard, const QStringList &titles)
    {
        if (!clickTitles(wizard, "chosenView", titles))
            return false;
        widget<QPushButton>(wizard, "removeButton")->click();
        return true;
    }

    static void next(QWizard &wizard) { wizard.button(QWizard::NextButton)->click(); }
    static void back(QWizard &wizard) { wizard.button(QWizard::BackButton)->click(); }
    // QWizard enables Next only while the current page reports itself complete, so this reads the
    // page's completeness.
    static bool canGoOn(QWizard &wizard) { return wizard.button(QWizard::NextButton)->isEnabled(); }

    // Starts from page 0 with its default new-template option; type 0 is List and 1 is Pie Chart,
    // and save sets the checkbox that decides whether the template is written when the report
    // runs.
    static void startNew(QWizard &wizard, const QString &name, int type = 0, bool save = true)
    {
        next(wizard);
        QCOMPARE(wizard.currentId(), 1);
        // keyClicks adds to whatever the field already holds, so a caller reusing page 1 clears it
        // first.
        QTest::keyClicks(widget<QLineEdit>(wizard, "nameEdit"), name);
        widget<QComboBox>(wizard, "typeCombo")->setCurrentIndex(type);
        widget<QCheckBox>(wizard, "saveCheck")->setChecked(save);
    }

    // Arms an answer for the next preview: records it, prints it to a PDF
    // through the page's own printer, and closes it.
    void catchPreview(QWizard &wizard, Shown *shown)
    {
        // Named after files, so a second preview in the same test overwrites the first PDF.
        const QString pdf = dir.filePath(QStringLiteral("report%1.pdf").arg(files));
        // The wizard is captured by reference and shown by pointer; both must still exist when the
        // preview opens during the caller's next click.
        TestSupport::answerNextModal([&wizard, shown, pdf](QWidget *modal) {
            shown->seen = true;
            shown->title = modal->windowTitle();
            // Read from the wizard's report editor by object name, not from the preview dialog.
            QTextDocument *doc = wizard.findChild<QTextEdit *>(QStringLiteral("reportEdit"))->document();
            shown->text = doc->toPlainText();
            shown->html = doc->toHtml();
            // Prints to a PDF file on A4 at high resolution, using the full page.
            QPrinter out(QPrinter::HighResolution);
            out.setFullPage(true);
            out.setPageSize(QPageSize(QPageSize::A4));
            out.setOutputFormat(QPrinter::PdfFormat);
            out.setOutputFileName(pdf);
            // Called directly and by name on page 2's TextPrinter, so the PDF is written before
            // pdfPages reads it back.
            QMetaObject::invokeMethod(wizard.page(2)->findChild<TextPrinter *>(), "print", Qt::DirectConnection,
                                      Q_ARG(QPrinter *, &out));
            shown->pdfPages = TestSupport::pdfPages(pdf, &shown->pdfError);
            // Rejecting closes the preview and hands control back to the click that opened it.
            TestSupport::rejectDialog(modal);
        });
    }

    // Goes on to the last page and catches the report's preview.
    Shown runNew(QWizard &wizard)
    {
        // The callback writes into this local while next() is still running, which is why it is
        // returned only afterwards.
        Shown shown;
        catchPreview(wizard, &shown);
        next(wizard);
        // If no modal came, the armed answer stays unused and shown.seen stays false.
        if (!TestSupport::allModalsAnswered())
            qWarning("no preview appeared");
        return shown;
    }

    // Runs the saved template at `index` from the first page.
    Shown runSaved(QWizard &wizard, int index)
    {
        // Callers pass a wizard not yet shown.
        wizard.show();
        widget<QRadioButton>(wizard, "openTemplateRadio")->click();
        // Index 0 is the "Select ..." entry, so the first saved template is index 1.
        widget<QComboBox>(wizard, "templateCombo")->setCurrentIndex(index);
        return runNew(wizard);
    }

    void writeTemplates(const QVector<ReportTemplate> &templates)
    {
        QFile f(templatesPath);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Base64 of the encoded list, replacing any earlier content.
        f.write(ReportTemplates::encode(templates).toBase64());
    }

private slots:
    // Settings go under the shared temporary folder for the whole run.
    void initTestCase() { TestSupport::isolateSettings(dir.path()); }

    void init()
    {
        // A new folder per test, so no test sees another's inventory or templates.
        const QString folder = dir.filePath(QStringLiteral("run%1").arg(++files));
        QVERIFY(QDir().mkpath(folder));
        // The templates file lives in the current directory.
        QVERIFY(QDir::setCurrent(folder));
        templatesPath = folder + QStringLiteral("/templates.hwt");
        TestSupport::openNewInventory(folder + QStringLiteral("/house.hwd"));
        TestSupport::insertLocation(2, QStringLiteral("Kitchen"));
        TestSupport::insertLocation(3, QStringLiteral("Attic"));
        // Two items share Kitchen, one is in Attic and one uses location 1, which gets no name
        // here and also has no category; names and descriptions carry markup, ampersands and
        // quotes for the escaping checks.
        addItems({
            {1, "Toaster", 2, "Appliance", "2022-05-01", "100", "Two slots"},
            {2, "Cable <HDMI>", 3, "Electronics", "2020-01-10", "99", "<img src=\"x.png\"> & more"},
            {3, "Blender", 2, "Appliance", "2023-08-20", "45", "Glass \"jug\""},
            {4, "Tom & Jerry's DVD", 1, "", "2021-11-30", "9", ""},
        });
        model = new ItemTableModel(this, QSqlDatabase::database());
        QVERIFY_RESULT(ItemModel::configure(model));
        HW_WAIT_FOR_SEARCH(model);
        // The starting sort is descending on column 0, so a test can tell when a report reorders
        // the table.
        model->sort(0, Qt::DescendingOrder);
    }
    void cleanup()
    {
        // Drops any answers a failed test left unused, so they cannot catch the next test's
        // dialogs.
        TestSupport::resetModals();
        delete model;
        model = nullptr;
        TestSupport::closeInventory();
        // Leaves the run folder, so the next init changes into its own folder from a known place.
        QDir::setCurrent(QDir::tempPath());
    }

    void customCommandRunsTheWizardOnTheOpenFile()
    {
        // The inventory init created; the test closes it and reopens it through the window.
        const QString file = QDir::current().absoluteFilePath(QStringLiteral("house.hwd"));
        // The test's model and open inventory go first, so the window does the opening itself.
        delete model;
        model = nullptr;
        TestSupport::closeInventory();

        MainWindow window;
        // Answers the window's file dialog with the inventory path.
        TestSupport::answerNextModal([file](QWidget *modal) { TestSupport::acceptFileDialog(modal, file); });
        window.findChild<QAction *>(QStringLiteral("openFileAct"))->trigger();
        QVERIFY(TestSupport::allModalsAnswered());
        HW_WAIT_FOR_SEARCH(MainWindowTestAccess::model(window));
        // The custom report command must be present and enabled once a file is open.
        auto *custom = window.findChild<QAction *>(QStringLiteral("customReportAct"));
        QVERIFY(custom && custom->isEnabled());

        // Run a list over the window's own model, then finish.
        bool ran = false;
        Shown shown;
        // Runs while the wizard is modal: it checks the title and first page, builds an unsaved
        // list of item names, arms the preview's answer before the last Next, then presses Finish
        // to close the wizard.
        TestSupport::answerNextModal([&](QWidget *modal) {
            auto *wizard = qobject_cast<ReportWizard *>(modal);
            if (!wizard) {
                // Anything other than the wizard is rejected, leaving ran false so the test fails.
                TestSupport::rejectDialog(modal);
                return;
            }
            ran = wizard->windowTitle() == QStringLiteral("Custom Report Wizard") && wizard->currentId() == 0;
            startNew(*wizard, "Names", 0, false);
            QVERIFY(choose(*wizard, {"Item Name"}));
            catchPreview(*wizard, &shown);
            next(*wizard);
            wizard->button(QWizard::FinishButton)->click();
        });
        custom->trigger();
        QVERIFY2(ran, "Custom did not run the custom-report wizard");
        QVERIFY(TestSupport::allModalsAnswered());
        // pdfError is printed when no pages were read.
        QVERIFY2(!shown.pdfPages.isEmpty(), qPrintable(shown.pdfError));
        QVERIFY2(shown.pdfPages.first().contains(QLatin1String("Property Report - Sorted by Item Name")),
                 qPrintable(shown.pdfPages.first()));
        // The fourth item's name, with its ampersand and apostrophe, prints as typed.
        QVERIFY(shown.pdfPages.first().contains(QLatin1String("Tom & Jerry's DVD")));
    }

    void pagesTitlesAndStart()
    {
        ReportWizard wizard(model);
        wizard.show();
        QCOMPARE(wizard.windowTitle(), QStringLiteral("Custom Report Wizard"));
        QCOMPARE(wizard.wizardStyle(), QWizard::ModernStyle);
        QCOMPARE(wizard.currentId(), 0);
        QCOMPARE(wizard.page(0)->title(), QStringLiteral("Custom Report"));
        QCOMPARE(wizard.page(1)->title(), QStringLiteral("Custom report template"));
        QCOMPARE(wizard.page(2)->title(), QStringLiteral("Complete Custom Report"));
        QVERIFY(widget<QRadioButton>(wizard, "newTemplateRadio")->isChecked());
        // No templates file yet.
        QCOMPARE(comboItems(widget<QComboBox>(wizard, "templateCombo")), QStringList{"Select ..."});
        auto *type = widget<QComboBox>(wizard, "typeCombo");
        QCOMPARE(comboItems(type), (QStringList{"List", "Pie Chart"}));
        // The available list starts with every field title, in the field list's order.
        QCOMPARE(strings(wizard, "availableView"), CustomReport::fieldTitles());
        QCOMPARE(CustomReport::fieldTitles().size(), 30);
        // Sorted-by stays disabled until a list has chosen fields.
        QVERIFY(!widget<QComboBox>(wizard, "sortCombo")->isEnabled());
        QVERIFY(widget<QCheckBox>(wizard, "saveCheck")->isChecked());
    }

    void firstPageListsSavedTemplatesInFileOrder()
    {
        // Two records share the name Home; the combo keeps both, in file order, after the
        // placeholder.
        writeTemplates({{"Home", 0, {"Item Name"}, "Item Name"}, {"Rooms", 1, {"Location"}, QString()},
                        {"Home", 0, {"Category"}, "Category"}});
        ReportWizard wizard(model);
        wizard.show();
        QCOMPARE(comboItems(widget<QComboBox>(wizard, "templateCombo")),
                 (QStringList{"Select ...", "Home", "Rooms", "Home"}));
    }

    void listModeKeepsTheChosenOrderAndFillsSortedBy()
    {
        ReportWizard wizard(model);
        wizard.show();
        startNew(wizard, "Prices");
        // Chosen one at a time, so the chosen list and the sort combo follow the order of
        // choosing, and the first chosen field is the default sort.
        QVERIFY(choose(wizard, {"Total Price"}));
        QVERIFY(choose(wizard, {"Item Name"}));
        QCOMPARE(strings(wizard, "chosenView"), (QStringList{"Total Price", "Item Name"}));
        auto *sort = widget<QComboBox>(wizard, "sortCombo");
        QCOMPARE(comboItems(sort), (QStringList{"Total Price", "Item Name"}));
        QVERIFY(sort->isEnabled());
        QCOMPARE(sort->currentText(), QStringLiteral("Total Price"));
        QStringList rest = CustomReport::fieldTitles();
        rest.removeOne("Total Price");
        rest.removeOne("Item Name");
        // Chosen titles leave the available list; the rest keep their order.
        QCOMPARE(strings(wizard, "availableView"), rest);
        QVERIFY(canGoOn(wizard));
    }

    void pieModeReplacesTheField()
    {
        ReportWizard wizard(model);
        wizard.show();
        startNew(wizard, "Rooms", 1);
        QVERIFY(choose(wizard, {"Location"}));
        // In pie mode a second choice replaces the first: Location goes back to the available
        // list, which then lacks only Category.
        QVERIFY(choose(wizard, {"Category"}));
        QCOMPARE(strings(wizard, "chosenView"), QStringList{"Category"});
        QStringList rest = CustomReport::fieldTitles();
        rest.removeOne("Category");
        QCOMPARE(strings(wizard, "availableView"), rest);
        auto *sort = widget<QComboBox>(wizard, "sortCombo");
        QCOMPARE(sort->count(), 0);
        QVERIFY(!sort->isEnabled());
        // Pie mode takes one field at a time.
        QCOMPARE(widget<QListView>(wizard, "availableView")->selectionMode(), QAbstractItemView::SingleSelection);
        // Clicking ">" with nothing selected keeps the field.
        widget<QPushButton>(wizard, "addButton")->click();
        QCOMPARE(strings(wizard, "chosenView"), QStringList{"Category"});
        QVERIFY(canGoOn(wizard));
    }

    void givingBackFieldsEmptiesSortedBy()
    {
        ReportWizard wizard(model);
        wizard.show();
        startNew(wizard, "Back");
        // Both titles move with one press of the add button.
        QVERIFY(choose(wizard, {"Item Name", "Location"}));
        auto *sort = widget<QComboBox>(wizard, "sortCombo");
        // The first chosen field is the sort; once it is given back, the sort moves to the field
        // that remains.
        QCOMPARE(sort->currentText(), QStringLiteral("Item Name"));
        QVERIFY(giveBack(wizard, {"Item Name"}));
        QCOMPARE(comboItems(sort), QStringList{"Location"});
        QCOMPARE(sort->currentText(), QStringLiteral("Location"));
        // Given-back fields stand after the others.
        QCOMPARE(strings(wizard, "availableView").last(), QStringLiteral("Item Name"));
        QVERIFY(canGoOn(wizard));
        QVERIFY(giveBack(wizard, {"Location"}));
        QCOMPARE(sort->count(), 0);
        QVERIFY(!sort->isEnabled());
        QVERIFY(strings(wizard, "chosenView").isEmpty());
        QVERIFY2(!canGoOn(wizard), "a template without fields must not go on");
    }

    void switchingTypeEmptiesBothLists_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // Each row starts in one type and switches to the other.
        QTest::newRow("list to pie") << 0 << 1;
        QTest::newRow("pie to list") << 1 << 0;
    }
    void switchingTypeEmptiesBothLists()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        ReportWizard wizard(model);
        wizard.show();
        startNew(wizard, "Switch", from);
        QVERIFY(choose(wizard, {"Category"}));
        QVERIFY(canGoOn(wizard));
        // Changing the type after a field is chosen clears the chosen list, restores the full
        // available list and empties the sort combo.
        widget<QComboBox>(wizard, "typeCombo")->setCurrentIndex(to);
        QVERIFY(strings(wizard, "chosenView").isEmpty());
        QCOMPARE(strings(wizard, "availableView"), CustomReport::fieldTitles());
        QCOMPARE(widget<QComboBox>(wizard, "sortCombo")->count(), 0);
        QVERIFY2(!canGoOn(wizard), "the chosen fields are gone, so the page is not complete");
    }

    void nameOfBlanksCompletes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("complete");
        // A single space counts as a name; an empty field does not.
        QTest::newRow("blank") << " " << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("word") << "Home" << true;
    }
    void nameOfBlanksCompletes()
    {
        QFETCH(QString, name);
        QFETCH(bool, complete);
        ReportWizard wizard(model);
        wizard.show();
        startNew(wizard, name);
        // Even with a name, the page waits for a field.
        QVERIFY(!canGoOn(wizard));
        QVERIFY(choose(wizard, {"Item Name"}));
        QCOMPARE(canGoOn(wizard), complete);
    }

    void backAndNextPaths()
    {
        ReportWizard wizard(model);
        wizard.show();
        startNew(wizard, "Gone", 1);
        QVERIFY(choose(wizard, {"Category"}));
        back(wizard);
        QCOMPARE(wizard.currentId(), 0);
        // Going back resets the page: a pie's field goes with its type.
        QVERIFY(widget<QLineEdit>(wizard, "nameEdit")->text().isEmpty());
        QCOMPARE(widget<QComboBox>(wizard, "typeCombo")->currentIndex(), 0);
        QVERIFY(strings(wizard, "chosenView").isEmpty());

        // A list keeps its fields when going back.
        startNew(wizard, "Kept");
        widget<QCheckBox>(wizard, "saveCheck")->setChecked(false);
        QVERIFY(choose(wizard, {"Item Name"}));
        // Save was unticked, but going back ticks it again while the list's chosen field stays.
        back(wizard);
        QVERIFY(widget<QCheckBox>(wizard, "saveCheck")->isChecked());
        QCOMPARE(strings(wizard, "chosenView"), QStringList{"Item Name"});

        // "Open existing template" goes straight to the last page, here with
        // nothing chosen: no report, a word why, and the wizard stays.
        widget<QRadioButton>(wizard, "openTemplateRadio")->click();
        next(wizard);
        QCOMPARE(wizard.currentId(), 2);
        QVERIFY(wizard.isVisible());
        // The result label says why no report was built.
        const QString said = widget<QLabel>(wizard, "resultLabel")->text();
        QVERIFY2(said.contains(QLatin1String("No template was chosen")), qPrintable(said));
        QVERIFY(wizard.findChild<QTextEdit *>(QStringLiteral("reportEdit"))->document()->isEmpty());
        // Nothing was written, since no report ran.
        QVERIFY(!QFile::exists(templatesPath));
        // Back from the last page returns to page 0, skipping page 1, as the open-template path
        // did going forward.
        back(wizard);
        QCOMPARE(wizard.currentId(), 0);
    }

    void listReportInFieldOrderFromThePrintedPage()
    {
        ReportWizard wizard(model);
        wizard.show();
        startNew(wizard, "Prices", 0, false);
        // Chosen as Total Price, Item Name, Description, so the report is sorted by Total Price,
        // the first chosen.
        QVERIFY(choose(wizard, {"Total Price", "Item Name", "Description"}));
        const Shown shown = runNew(wizard);
        QVERIFY(shown.seen);
        QCOMPARE(shown.title, QStringLiteral("Property Report"));
        QVERIFY2(!shown.pdfPages.isEmpty(), qPrintable(shown.pdfError));
        const QStringList lines = allText(shown.pdfPages);
        // The print header shows the date alone, at the right.
        QCOMPARE(lines.first().trimmed(), QDate::currentDate().toString(QStringLiteral("MMMM dd yyyy")));
        QVERIFY2(shown.pdfPages.first().contains(QLatin1String("Property Report - Sorted by Total Price")),
                 qPrintable(shown.pdfPages.first()));
        // The column header is the first line holding "Item Name"; its columns come as Item Name,
        // Description, Total Price, not in the order chosen.
        const QString header = lines.filter(QLatin1String("Item Name")).value(0);
        QVERIFY2(header.indexOf(QLatin1String("Item Name")) < header.indexOf(QLatin1String("Description"))
                     && header.indexOf(QLatin1String("Description")) < header.indexOf(QLatin1String("Total Price")),
                 qPrintable(header));
        // Sorted on the stored text: "100" before "45", "9" and "99".
        QStringList names;
        // Collects item names in the order their lines appear.
        for (const QString &line : lines) {
            for (const char *n : {"Toaster", "Blender", "Tom & Jerry's DVD", "Cable <HDMI>"})
                if (line.contains(QLatin1String(n)))
                    names << QLatin1String(n);
        }
        QCOMPARE(names, (QStringList{"Toaster", "Blender", "Tom & Jerry's DVD", "Cable <HDMI>"}));
        // Markup in a value is shown as text, never rendered.
        QVERIFY2(shown.pdfPages.first().contains(QLatin1String("<img src=\"x.png\"> & more")),
                 qPrintable(shown.pdfPages.first()));
        QVERIFY(shown.pdfPages.first().contains(QLatin1String("Glass \"jug\"")));
        // The wizard stays on its last page, and nothing was saved.
        QCOMPARE(wizard.currentId(), 2);
        QVERIFY(wizard.isVisible());
        QCOMPARE(widget<QLabel>(wizard, "resultLabel")->text(), QStringLiteral("Report is now successfully completed!"));
        QVERIFY(!QFile::exists(templatesPath));
        // The main table keeps the report's order.
        QCOMPARE(model->data(model->index(0, 1)).toString(), QStringLiteral("Toaster"));
    }

    void sortedByPurchaseDateListsEveryItem()
    {
        // More items than the model reads in one go, dates out of id order.
        QVector<Item> many;
        // 337 and 600 share no factor, so (i * 337) % 600 hits each of 0 to 599 once: i = 1 gives
        // day 337 and i = 2 gives day 74, so every date is distinct but out of id order.
        for (int i = 0; i < 600; ++i) {
            const QDate date = QDate(2001, 1, 1).addDays((i * 337) % 600);
            many.append({100 + i, QStringLiteral("Thing %1").arg(i, 4, 10, QLatin1Char('0')), 2, "Bulk",
                         date.toString(QStringLiteral("yyyy-MM-dd")), "1", ""});
        }
        addItems(many);
        // Reloads the model so it sees the rows added after init.
        QVERIFY_RESULT(model->select());

        ReportWizard wizard(model);
        wizard.show();
        startNew(wizard, "Dates", 0, false);
        QVERIFY(choose(wizard, {"Purchase Date", "Item Name"}));
        const Shown shown = runNew(wizard);
        QVERIFY2(!shown.pdfPages.isEmpty(), qPrintable(shown.pdfError));
        QVERIFY(shown.pdfPages.first().contains(QLatin1String("Property Report - Sorted by Purchase Date")));
        // Any yyyy-MM-dd date on a line counts as one row; only the first match on each line is
        // taken.
        static const QRegularExpression row(QStringLiteral("(\\d{4}-\\d\\d-\\d\\d)"));
        QStringList dates;
        for (const QString &line : allText(shown.pdfPages)) {
            const QRegularExpressionMatch m = row.match(line);
            if (m.hasMatch())
                dates << m.captured(1);
        }
        // 600 new items plus the four from init give 604 dated rows.
        QCOMPARE(dates.size(), 604);
        QStringList sorted = dates;
        std::sort(sorted.begin(), sorted.end());
        // The printed dates must already be in ascending order.
        QCOMPARE(dates, sorted);
        static const QRegularExpression thing(QStringLiteral("Thing \\d{4}"));
        QSet<QString> things;
        for (QRegularExpressionMatchIterator it = thing.globalMatch(shown.pdfPages.join(QLatin1Char('\n'))); it.hasNext();)
            things.insert(it.next().captured());
        // Distinct names Thing 0000 to Thing 0599 show that every new item was printed.
        QCOMPARE(things.size(), 600);
        // The main table shows the same order.
        QCOMPARE(model->data(model->index(0, 9)).toString(), dates.first());
    }

    void pieCharts_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("legend");
        // Of four items, Kitchen holds two (50 %), Attic one (25 %), and the item on unnamed
        // location 1 gives a slice with no label (25 %).
        QTest::newRow("location, unassigned unnamed")
            << "Location" << QStringList{"25 %", "Attic 25 %", "Kitchen 50 %"};
        // Appliance has two of four, Electronics one, and the item with an empty category gives a
        // slice with no label.
        QTest::newRow("category, one slice per value")
            << "Category" << QStringList{"25 %", "Appliance 50 %", "Electronics 25 %"};
    }
    void pieCharts()
    {
        QFETCH(QString, field);
        QFETCH(QStringList, legend);
        ReportWizard wizard(model);
        wizard.show();
        startNew(wizard, "Pie", 1, false);
        QVERIFY(choose(wizard, {field}));
        const Shown shown = runNew(wizard);
        QVERIFY2(!shown.pdfPages.isEmpty(), qPrintable(shown.pdfError));
        const QString page = shown.pdfPages.first();
        QVERIFY2(page.contains(QStringLiteral("Property Report Chart by ") + field), qPrintable(page));
        QStringList rows;
        for (const QString &line : page.split(QLatin1Char('\n'))) {
            // Legend rows are the lines holding a percent sign, with spaces collapsed.
            if (line.contains(QLatin1Char('%')))
                rows << line.simplified();
        }
        QCOMPARE(rows, legend);
        // The PDF holds one image, the 410 by 410 chart; the file name uses the same counter
        // catchPreview used.
        QCOMPARE(TestSupport::pdfImageSizes(dir.filePath(QStringLiteral("report%1.pdf").arg(files))),
                 QList<QSize>{QSize(410, 410)});
    }

    void fifteenSlicesWrapTheLegendColours()
    {
        QVector<Item> items;
        // Fifteen new categories, Kind 00 to Kind 14, on location 1 with no date or price.
        for (int i = 0; i < 15; ++i)
            items.append({100 + i, QStringLiteral("Thing"), 1, QStringLiteral("Kind %1").arg(i, 2, 10, QLatin1Char('0')),
                          "", "", ""});
        addItems(items);
        ReportWizard wizard(model);
        wizard.show();
        startNew(wizard, "Kinds", 1, false);
        QVERIFY(choose(wizard, {"Category"}));
        const Shown shown = runNew(wizard);
        QVERIFY2(!shown.pdfPages.isEmpty(), qPrintable(shown.pdfError));
        // 19 items in 18 slices: every slice but "Appliance" (2 items) holds one.
        const QString printed = shown.pdfPages.join(QLatin1Char('\n'));
        // One of 19 is 5.26, printed 5.3 %; Appliance's two of 19 is 10.53, printed 10.5 %.
        QCOMPARE(printed.count(QStringLiteral("5.3 %")), 17);
        QCOMPARE(printed.count(QStringLiteral("10.5 %")), 1);
        QStringList swatches;
        // Legend colours are read from the bgcolor attributes in the document's HTML, one per
        // slice.
        static const QRegularExpression bg(QStringLiteral("bgcolor=\"(#[0-9a-f]{6})\""));
        for (QRegularExpressionMatchIterator it = bg.globalMatch(shown.html); it.hasNext();)
            swatches << it.next().captured(1);
        QCOMPARE(swatches.size(), 18);
        // Slice 13 is red, slice 14 repeats slice 0's green and slice 15 is blue, so the colours
        // start over after fourteen slices.
        QCOMPARE(swatches.at(0), QColor("green").name());
        QCOMPARE(swatches.at(13), QColor("red").name());
        QCOMPARE(swatches.at(14), QColor("green").name());
        QCOMPARE(swatches.at(15), QColor("blue").name());
    }

    void pieOverNoItemsShowsNoSlices()
    {
        // Empties the items table, then reloads the model.
        TestSupport::exec(QStringLiteral("DELETE FROM items"));
        QVERIFY_RESULT(model->select());
        ReportWizard wizard(model);
        wizard.show();
        startNew(wizard, "Empty", 1, false);
        QVERIFY(choose(wizard, {"Category"}));
        const Shown shown = runNew(wizard);
        QVERIFY(shown.seen);
        QVERIFY(shown.text.startsWith(QLatin1String("Property Report Chart by Category")));
        QVERIFY2(!shown.text.contains(QLatin1Char('%')), qPrintable(shown.text));
        // The chart is read from the document's resource under its mydata URL; it keeps its 410 by
        // 410 size with no items.
        const QImage chart = wizard.page(2)->findChild<QTextEdit *>()->document()
                                 ->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("mydata://chartImage.png")))
                                 .value<QImage>();
        QCOMPARE(chart.size(), QSize(410, 410));
        // The point at (100, 200) stays white, so no slice was drawn there.
        QCOMPARE(chart.pixelColor(100, 200), QColor(Qt::white));
    }

    void newTemplateIsSavedAndTheWizardStaysOnItsLastPage()
    {
        ReportWizard wizard(model);
        wizard.show();
        startNew(wizard, "Home");
        QVERIFY(choose(wizard, {"Item Name", "Location"}));
        // Index 1 picks Location, the second chosen field, as the sort.
        widget<QComboBox>(wizard, "sortCombo")->setCurrentIndex(1);
        const Shown shown = runNew(wizard);
        QVERIFY(shown.seen);
        QVERIFY2(shown.shownText().contains(QLatin1String("Property Report - Sorted by Location")), qPrintable(shown.pdfError));
        QCOMPARE(wizard.currentId(), 2);
        QVERIFY(wizard.isVisible());
        const QVector<ReportTemplate> saved = ReportTemplates::read(templatesPath);
        QCOMPARE(saved.size(), 1);
        // The stored record holds the name, type 0, the fields in chosen order and the sort.
        QCOMPARE(saved.first(), (ReportTemplate{"Home", 0, {"Item Name", "Location"}, "Location"}));
        // The file the worked example describes.
        QFile f(templatesPath);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll().size(), 108);
        f.close();

        // Back, and a pie named Rooms on the location: the 123 bytes.
        back(wizard);
        // Back from the last page reaches page 1 here, because the report was new; the name field
        // still holds Home, hence the clear.
        QCOMPARE(wizard.currentId(), 1);
        auto *name = widget<QLineEdit>(wizard, "nameEdit");
        name->clear();
        QTest::keyClicks(name, QStringLiteral("Rooms"));
        // Switching to pie empties both lists, so Location is chosen afresh; the save box is still
        // ticked from startNew.
        widget<QComboBox>(wizard, "typeCombo")->setCurrentIndex(1);
        QVERIFY(choose(wizard, {"Location"}));
        const Shown pie = runNew(wizard);
        QVERIFY(pie.text.startsWith(QLatin1String("Property Report Chart by Location")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = QByteArray::fromBase64(f.readAll());
        QCOMPARE(bytes.size(), 123);
        QCOMPARE(bytes.right(4), QByteArray("\xFF\xFF\xFF\xFF", 4));
        // A pie is stored with an empty sort.
        QCOMPARE(ReportTemplates::read(templatesPath).last(), (ReportTemplate{"Rooms", 1, {"Location"}, QString()}));

        // The next run lists both, in saving order.
        ReportWizard again(model);
        again.show();
        QCOMPARE(comboItems(widget<QComboBox>(again, "templateCombo")), (QStringList{"Select ...", "Home", "Rooms"}));
    }

    void savedTemplateRunsAndClosesTheWizard_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("heading");
        // Index 1 is Dates, the list; index 2 is Rooms, the pie.
        QTest::newRow("list") << 1 << "Property Report - Sorted by Purchase Date";
        QTest::newRow("pie") << 2 << "Property Report Chart by Location";
    }
    void savedTemplateRunsAndClosesTheWizard()
    {
        QFETCH(int, index);
        QFETCH(QString, heading);
        writeTemplates({{"Dates", 0, {"Purchase Date", "Item Name"}, "Purchase Date"},
                        {"Rooms", 1, {"Location"}, QString()}});
        ReportWizard wizard(model);
        const Shown shown = runSaved(wizard, index);
        QVERIFY(shown.seen);
        QVERIFY2(shown.shownText().contains(heading), qPrintable(shown.shownText().left(200)));
        QVERIFY2(!wizard.isVisible(), "a saved template closes the wizard after its preview");
        // Running a saved template does not write it again: the file still holds two.
        QCOMPARE(ReportTemplates::read(templatesPath).size(), 2);
    }

    void templateGoneSinceTheListingBuildsNothing()
    {
        writeTemplates({{"Home", 0, {"Item Name"}, "Item Name"}, {"Rooms", 1, {"Location"}, QString()}});
        ReportWizard wizard(model);
        wizard.show();
        widget<QRadioButton>(wizard, "openTemplateRadio")->click();
        // Picks Rooms at index 2 while the file still holds it.
        widget<QComboBox>(wizard, "templateCombo")->setCurrentIndex(2);
        // Someone else's save cut the file down to its first record.
        writeTemplates({{"Home", 0, {"Item Name"}, "Item Name"}});
        // Next reads the file anew and finds no record at that place.
        next(wizard);
        QCOMPARE(wizard.currentId(), 2);
        QVERIFY(wizard.isVisible());
        const QString said = widget<QLabel>(wizard, "resultLabel")->text();
        QVERIFY2(said.contains(QLatin1String("no longer in the templates file")), qPrintable(said));
        // The report editor stays empty.
        QVERIFY(wizard.findChild<QTextEdit *>(QStringLiteral("reportEdit"))->document()->isEmpty());
    }

    void foreignTemplateCannotReachTheStatements()
    {
        // A file from someone else: only titles of the field list count.
        writeTemplates({{"Evil", 0, {"itemName FROM items; DROP TABLE items; --", "Item Name"},
                         "id; DROP TABLE items"},
                        {"Evil pie", 1, {"category) FROM items; DROP TABLE items; --"}, QString()}});
        // A fresh wizard for each run, since running a saved template closes its wizard.
        for (int index : {1, 2}) {
            ReportWizard wizard(model);
            const Shown shown = runSaved(wizard, index);
            QVERIFY(shown.seen);
            // The report text shows none of the field titles' extra words.
            QVERIFY2(!shown.text.contains(QLatin1String("DROP")), qPrintable(shown.text));
        }
        QSqlQuery count;
        QVERIFY2(count.exec(QStringLiteral("SELECT count(*) FROM items")) && count.next(), "the items table is gone");
        // The items table still holds the four rows from init.
        QCOMPARE(count.value(0).toInt(), 4);
    }

    void failedSaveWarnsAndStillBuildsTheReport_data()
    {
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("reason");
        // A folder at the templates path leaves the file unwritable; a file already holding 255
        // templates takes no more, and the warning names that number.
        QTest::newRow("a folder in the file's place") << false << "could not be written";
        QTest::newRow("255 templates already") << true << "255";
    }
    void failedSaveWarnsAndStillBuildsTheReport()
    {
        QFETCH(bool, full);
        QFETCH(QString, reason);
        if (full) {
            // 255 copies of one record.
            QVector<ReportTemplate> many(255, ReportTemplate{"Old", 0, {"Item Name"}, "Item Name"});
            writeTemplates(many);
        } else {
            QVERIFY(QDir().mkpath(templatesPath));
        }
        // Raw bytes before the run, to compare afterwards; empty when the path is a folder.
        const QByteArray before = QFileInfo(templatesPath).isFile() ? [this] {
            QFile f(templatesPath);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }() : QByteArray();

        ReportWizard wizard(model);
        wizard.show();
        startNew(wizard, "One more");
        QVERIFY(choose(wizard, {"Item Name"}));
        QString warning;
        // Armed before runNew arms the preview's answer: the save warning is answered first with
        // OK, and its text and icon are recorded.
        TestSupport::answerNextModal([&warning](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                warning = box->text();
                QCOMPARE(box->icon(), QMessageBox::Warning);
            }
            TestSupport::clickButton(modal, QMessageBox::Ok);
        });
        const Shown shown = runNew(wizard);
        QVERIFY2(warning.contains(reason), qPrintable(warning));
        QVERIFY2(shown.seen, "the report is made although the save failed");
        QVERIFY2(shown.shownText().contains(QLatin1String("Property Report - Sorted by Item Name")), qPrintable(shown.pdfError));
        if (full) {
            QFile f(templatesPath);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The full file is unchanged, byte for byte.
            QCOMPARE(f.readAll(), before);
        } else {
            // The folder still stands in the file's place.
            QVERIFY(QFileInfo(templatesPath).isDir());
        }
    }
};

// Builds the application and runs every private slot as a test.
QTEST_MAIN(TestReportWizard)
#include "test_reportwizard.moc"
