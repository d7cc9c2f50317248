/*
 * Tests the item editor dialog, Details, against an Inventory created anew for each test. Each
 * test sets up rows with plain SQL, reselects the model, and opens a Details dialog on a model row
 * (-1 for a new item). It drives the dialog by typing and clicking as a user would, then checks
 * what the dialog shows and what lands in the items and locations tables. Helpers in the anonymous
 * namespace find widgets by object name, type into them, read stored values back on the default
 * connection, and answer modal dialogs through TestSupport. Some tests slow the list reader's own
 * connection with an SQLite function, so that list reads and picture work can be watched in
 * progress while a Heartbeat measures how long the window stops answering. init and cleanup
 * bracket each test, so no document, model or pending modal answer carries over.
 */
#include "inventory/inventory.h"
#include "inventory/itemmodel.h"
#include "common/itemfields.h"
#include "gui/editors/details.h"
#include "common/sql.h"
#include "inventory/detailsvalues.h"
#include "inventory/storedvaluesreader.h"
#include "gui/editors/storedvalueslist.h"
#include "gui/editors/detailspicture.h"
#include "support/heartbeat.h"
#include "support/images.h"
#include "support/inventory.h"
#include "support/isolation.h"
#include "support/modal.h"
#include "support/result.h"
#include "support/statementlog.h"
#include "storedlists.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QValidator>
#include <QtTest>
#include <memory>

#include <sqlite3.h>

#include <atomic>

using namespace ItemFields;

namespace {


// qFatal stops the whole run when a named child is missing, naming its class and object name,
// rather than letting a null pointer crash a later line.
template <class T>
T *widget(QWidget *dialog, const QString &name)
{
    T *child = dialog->findChild<T *>(name);
    if (!child)
        qFatal("the editor has no %s named %s", T::staticMetaObject.className(), qPrintable(name));
    return child;
}

// Replaces what a field holds by typing, as a user would.
void typeInto(QWidget *dialog, const QString &name, const QString &text)
{
    // Picks the typing method by widget type; each branch first empties the field so the typed
    // text replaces what was there.
    QWidget *target = dialog->findChild<QWidget *>(name);
    if (!target)
        qFatal("no widget %s", qPrintable(name));
    if (auto *combo = qobject_cast<QComboBox *>(target)) {
        // An editable combo is emptied through its line edit; a non-editable one only receives the
        // keys, which select an entry by keyboard search instead of holding free text.
        if (combo->isEditable()) {
            combo->lineEdit()->selectAll();
            QTest::keyClick(combo->lineEdit(), Qt::Key_Delete);
            QTest::keyClicks(combo->lineEdit(), text);
        } else {
            QTest::keyClicks(combo, text);
        }
    } else if (auto *line = qobject_cast<QLineEdit *>(target)) {
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Delete);
        // Home after Delete puts the cursor at the first position, so under an input mask (the
        // price's ten digit positions) typing starts there and not after leftover blanks.
        QTest::keyClick(line, Qt::Key_Home);
        QTest::keyClicks(line, text);
    } else if (auto *notes = qobject_cast<QPlainTextEdit *>(target)) {
        notes->selectAll();
        QTest::keyClick(notes, Qt::Key_Delete);
        // Each newline in the text becomes a Return key press between the lines, e.g. "a\nb" types
        // a, Return, b.
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(notes, Qt::Key_Return);
            QTest::keyClicks(notes, lines.at(i));
        }
    } else if (auto *spin = qobject_cast<QSpinBox *>(target)) {
        // A selected spin box value is replaced by what is typed, so no Delete is needed.
        spin->selectAll();
        QTest::keyClicks(spin, text);
    } else {
        // Date edits reach here; the tests set dates with setDate instead of typing.
        qFatal("cannot type into %s", qPrintable(name));
    }
}

// Returns the text as the user sees it, with a date edit's date in ISO form; a missing widget or
// an unhandled type gives an empty string.
QString shownText(QWidget *dialog, const QString &name)
{
    QWidget *target = dialog->findChild<QWidget *>(name);
    if (auto *combo = qobject_cast<QComboBox *>(target))
        return combo->currentText();
    if (auto *line = qobject_cast<QLineEdit *>(target))
        return line->text();
    if (auto *notes = qobject_cast<QPlainTextEdit *>(target))
        return notes->toPlainText();
    if (auto *spin = qobject_cast<QSpinBox *>(target))
        return spin->text();
    if (auto *date = qobject_cast<QDateEdit *>(target))
        return date->date().toString(Qt::ISODate);
    return QString();
}

// NoIcon and empty texts are left in place when no box appears, so a test comparing the icon fails
// visibly.
struct Message {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
};

// Clicks OK and answers the one message box that it raises.
Message okWithMessage(QWidget *dialog)
{
    // The answer is registered before the click, because the box runs its modal loop inside the
    // click and would otherwise block it; a modal that is not a message box is rejected.
    Message seen;
    TestSupport::answerNextModal([&seen](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box) {
            TestSupport::rejectDialog(modal);
            return;
        }
        seen.icon = box->icon();
        seen.title = box->windowTitle();
        seen.text = box->text();
        TestSupport::clickButton(box, QMessageBox::Ok);
    });
    QTest::mouseClick(widget<QPushButton>(dialog, QStringLiteral("okButton")), Qt::LeftButton);
    if (!TestSupport::allModalsAnswered())
        qWarning("no message box appeared");
    return seen;
}

void clickOk(QWidget *dialog)
{
    QTest::mouseClick(widget<QPushButton>(dialog, QStringLiteral("okButton")), Qt::LeftButton);
}

void loadPicture(QWidget *dialog, const QString &path)
{
    // The file dialog's answer is queued before the click, since the dialog opens inside it.
    TestSupport::answerNextModal([path](QWidget *modal) { TestSupport::acceptFileDialog(modal, path); });
    QTest::mouseClick(widget<QPushButton>(dialog, QStringLiteral("addPictureButton")), Qt::LeftButton);
}

void clearPicture(QWidget *dialog)
{
    QTest::mouseClick(widget<QPushButton>(dialog, QStringLiteral("clearPictureButton")), Qt::LeftButton);
}

// The column is put into the SQL text because a column name cannot be bound; a missing row gives
// the text "<no row>", which no stored value matches.
QVariant stored(int id, const QString &column)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("SELECT %1 FROM items WHERE id = ?").arg(column));
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return QVariant(QStringLiteral("<no row>"));
    return q.value(0);
}

QString storedType(int id, const QString &column)
{
    // Passes "typeof(col)" as the column, so the result is SQLite's storage class name: "integer",
    // "text", "blob", "real" or "null".
    return stored(id, QStringLiteral("typeof(%1)").arg(column)).toString();
}

// -1 on a failed query or an empty result, which no expected count equals.
int count(const QString &sql)
{
    QSqlQuery q;
    if (!q.exec(sql) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// All columns in table order, or an empty list when the row is missing; tests compare whole rows
// before and after a write.
QVariantList storedRow(int id)
{
    QVariantList values;
    QSqlQuery q;
    q.prepare(QStringLiteral("SELECT * FROM items WHERE id = ?"));
    q.addBindValue(id);
    if (q.exec() && q.next()) {
        for (int c = 0; c < q.record().count(); ++c)
            values << q.value(c);
    }
    return values;
}

// A failing statement only warns; the later comparisons show what did not happen.
void exec(const QString &sql)
{
    QSqlQuery q;
    if (!q.exec(sql))
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

// Returns the path so a test can write a file and use its name in one expression.
QString writeImage(const QString &path, const char *format, const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    if (!image.save(path, format))
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

// One typed value per text field: the first for a new item, the second for an update.
struct FieldText {
    const char *widget;
    int column;
    QString first;
    QString second;
};

const QVector<FieldText> &fieldTexts()
{
    // The model's value has blanks at both ends, and it must come back with them, since stored
    // text equals what was typed. The notes hold a newline, typed as Return. Price 1250 by
    // quantity 3 gives the total 3750; 990 by 2 gives 1980.
    static const QVector<FieldText> texts = {
        {"itemnameLE", ItemName, QStringLiteral("Camera"), QStringLiteral("Old camera")},
        {"decriptionLE", Description, QStringLiteral("Mirrorless body"), QStringLiteral("Body only")},
        {"manufacturerCB", Manufacturer, QStringLiteral("Fujifilm"), QStringLiteral("Fuji")},
        {"modelLE", ModelName, QStringLiteral(" X-T4 "), QStringLiteral("X-T5")},
        {"serialnumberLE", SerialNumber, QStringLiteral("SN 0042"), QStringLiteral("SN 0043")},
        {"categoryCB", Category, QStringLiteral("Photo"), QStringLiteral("Video")},
        {"purchasedFromCB", PurchasedFrom, QStringLiteral("Camera Shop"), QStringLiteral("Online")},
        {"purchasedConditionCB", PurchasedCondition, QStringLiteral("New"), QStringLiteral("Used")},
        {"purchasedPriceLE", PurchasedPrice, QStringLiteral("1250"), QStringLiteral("990")},
        {"quantitySE", Quantity, QStringLiteral("3"), QStringLiteral("2")},
        {"companyNameCB", CompanyName, QStringLiteral("Fuji Care"), QStringLiteral("Care Plus")},
        {"addressCB", Address, QStringLiteral("1 Main St"), QStringLiteral("2 High St")},
        {"cityCB", City, QStringLiteral("Springfield"), QStringLiteral("Shelbyville")},
        {"stateCB", State, QStringLiteral("TX"), QStringLiteral("WA")},
        {"zipCodeCB", ZipCode, QStringLiteral("90210"), QStringLiteral("10001")},
        {"phoneNumberCB", PhoneNumber, QStringLiteral("555-0100"), QStringLiteral("555-0101")},
        {"websiteUrlCB", WebsiteUrl, QStringLiteral("https://care.example"), QStringLiteral("https://plus.example")},
        {"emailAddressCB", EmailAddress, QStringLiteral("care@example.com"), QStringLiteral("plus@example.com")},
        {"policyNumberCB", PolicyNumber, QStringLiteral("P-77"), QStringLiteral("P-78")},
        {"warrantyTermCB", WarrantyTerm, QStringLiteral("2 years"), QStringLiteral("5 years")},
        {"currentConditionCB", CurrentCondition, QStringLiteral("Good"), QStringLiteral("Fair")},
        {"appraisedByCB", AppraisedBy, QStringLiteral("A. Appraiser"), QStringLiteral("B. Appraiser")},
        {"phoneNumber2CB", PhoneNumber2, QStringLiteral("555-0199"), QStringLiteral("555-0198")},
        {"emailAddress2CB", EmailAddress2, QStringLiteral("appraiser@example.com"), QStringLiteral("b@example.com")},
        {"currentValueLE", CurrentValue, QStringLiteral("900"), QStringLiteral("800")},
        {"descriptionPictureLE", DescriptionPicture, QStringLiteral("Front view"), QStringLiteral("Back view")},
        {"notesPTE", Notes, QStringLiteral("Bought for the trip.\nReceipt in the drawer."), QStringLiteral("Sold the lens.")},
    };
    return texts;
}

struct FieldDate {
    const char *widget;
    int column;
    QDate first;
    QDate second;
};

const QVector<FieldDate> &fieldDates()
{
    // Each second date differs from the first, so an unwritten date is seen after an update.
    static const QVector<FieldDate> dates = {
        {"purchaseDateDE", PurchaseDate, QDate(2021, 3, 4), QDate(2021, 3, 5)},
        {"expirationDateDE", ExpirationDate, QDate(2023, 3, 4), QDate(2026, 3, 4)},
        {"assessmentDateDE", AssessmentDate, QDate(2024, 5, 6), QDate(2025, 5, 6)},
        {"datePictureDE", DatePicture, QDate(2021, 3, 5), QDate(2022, 1, 31)},
    };
    return dates;
}

QString columnName(int column)
{
    // The column's SQL name, taken from the ItemFields table entry for that index.
    return QString::fromLatin1(field(column).name);
}

// slow(x) is x; every 100th call takes a millisecond, so that reading
// 100,000 items takes about a second.
std::atomic<int> slowCalls{0};

// Returns its argument unchanged, so `slow(id) IS NOT NULL` keeps every row of the table and
// changes only the time a read takes. The counter is atomic because the test reads it while the
// reader's reads are running.
void slowCall(sqlite3_context *context, int, sqlite3_value **values)
{
    if (++slowCalls % 100 == 0)
        QThread::msleep(1);
    sqlite3_result_value(context, values[0]);
}

// For a list reader's connection: its reads of `items` go through slow().
void slowItems(QSqlDatabase &db)
{
    // slow() is registered on this connection only, and the TEMP view named items hides main.items
    // for its unqualified reads, since SQLite resolves a name in the temp schema first. Other
    // connections, the window's among them, still read the table directly.
    sqlite3 *handle = Sql::handle(db);
    QSqlQuery q(db);
    // A failure only warns; the test then runs with unslowed reads.
    if (!handle || sqlite3_create_function(handle, "slow", 1, SQLITE_UTF8, nullptr, slowCall, nullptr, nullptr) != SQLITE_OK
        || !q.exec(QStringLiteral("CREATE TEMP VIEW items AS SELECT * FROM main.items WHERE slow(id) IS NOT NULL")))
        qWarning("the reads of the list reader cannot be slowed: %s", qPrintable(q.lastError().text()));
}

using TestSupport::Heartbeat;

// A phone's photo: 12 megapixels, 4:3.
const QSize phoneSize(4000, 3000);

// The PNG bytes of TestSupport::photo(phoneSize), as an editor stores them;
// made once, as it takes seconds.
const QByteArray &phonePng()
{
    // A function-local static: built on first use, so the insert and the final comparison in
    // storedPhonePhotoOpens use the same bytes.
    static const QByteArray bytes = TestSupport::photoPng(phoneSize);
    return bytes;
}

// Why the editor's picture area does not show a picture of `source`'s size
// scaled into it with its aspect ratio kept; empty when it does.
QString pictureNotFitted(QWidget *dialog, const QSize &source)
{
    // The pixmap's device-independent size is compared, so a screen scale factor does not count as
    // a wrong fit.
    auto *label = widget<QLabel>(dialog, QStringLiteral("pictureLabel"));
    return TestSupport::notFitted(label->pixmap().deviceIndependentSize().toSize(), source,
                                  label->contentsRect().size());
}

// Lets the editor's picture be read, decoded and stored, as far as it is
// to be, and the results reach the editor.
bool settlePicture(QWidget *dialog)
{
    auto *picture = dialog->findChild<DetailsPicture *>();
    // False when the editor has no DetailsPicture or it is still busy after 60 s.
    return picture && QTest::qWaitFor([picture] { return !picture->isBusy(); }, 60000);
}

// The stored picture bytes decode to the picture in the file at `path`,
// whole; empty when they do, else why not.
QString notStoredAs(const QByteArray &bytes, const QString &path)
{
    // The PNG signature is checked first, so non-PNG bytes give a short reason instead of a failed
    // image comparison.
    if (!bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("not PNG bytes (%1 bytes)").arg(bytes.size());
    // Both images are converted to RGB32, so only pixels are compared, not pixel formats or alpha.
    const QImage back = QImage::fromData(bytes, "PNG").convertToFormat(QImage::Format_RGB32);
    const QImage expected = QImage(path).convertToFormat(QImage::Format_RGB32);
    if (back == expected)
        return QString();
    return QStringLiteral("stored picture and file differ: ") + TestSupport::firstDifference(expected, back);
}

} // namespace

class TestDetails : public QObject
{
    Q_OBJECT

private:
    // Settings live for the whole run; the data directory, the document and its model are made
    // again for each test.
    QTemporaryDir settingsDir;
    std::unique_ptr<QTemporaryDir> dir;
    // The open inventory, as the main window holds it, and its item model.
    std::unique_ptr<Inventory> doc;
    // Owned by doc; it is nulled in cleanup before the document goes.
    ItemTableModel *model = nullptr;

    int rowOf(int id) const
    {
        // A linear scan of the loaded rows; -1 when the id is not among them, which Details takes
        // as a new item.
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->record(r).value(QStringLiteral("id")).toInt() == id)
                return r;
        }
        return -1;
    }

    // A new item typed in and saved; returns whether the editor accepted.
    bool addItem(const QString &name, const QString &location)
    {
        // true only when the editor accepted and the model has finished the search that the write
        // starts.
        Details dialog(doc.get(), -1);
        dialog.show();
        typeInto(&dialog, QStringLiteral("itemnameLE"), name);
        typeInto(&dialog, QStringLiteral("locationCB"), location);
        clickOk(&dialog);
        QString why;
        return dialog.result() == QDialog::Accepted && TestSupport::waitForSearch(model, &why);
    }

    // Item 1 stored with `png` as its picture, and the model showing it.
    bool addItemWithPicture(const QByteArray &png = TestSupport::pngBytes(QSize(8, 6), Qt::green))
    {
        QSqlQuery q;
        // The row is inserted directly with id 1 in location 1, the unassigned location a new
        // inventory holds; the default picture is an 8 x 6 green PNG.
        q.prepare(QStringLiteral("INSERT INTO items (id, itemName, locationId, picture) VALUES (1, 'a', 1, ?)"));
        q.addBindValue(png);
        QString why;
        return q.exec() && model->select() && TestSupport::waitForSearch(model, &why);
    }

    // Reads the rows again, as a command that changed data would.
    void reselect()
    {
        // QVERIFY_RESULT in a helper ends only the helper on failure; the test function goes on.
        QVERIFY_RESULT(model->select());
        HW_WAIT_FOR_SEARCH(model);
    }

    int locationIdOf(const QString &name)
    {
        QSqlQuery q;
        q.prepare(QStringLiteral("SELECT id FROM locations WHERE location = ?"));
        q.addBindValue(name);
        // -1 when no location has that text; the match is the database's own comparison of the
        // text.
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    }

private slots:
    void initTestCase()
    {
        TestSupport::isolateSettings(settingsDir.path());
    }

    void init()
    {
        // The temporary directory is checked and the new inventory created before the first search
        // settles, so each test starts from an empty, loaded model.
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        doc = std::make_unique<Inventory>();
        const Result created = doc->create();
        QVERIFY2(created, qPrintable(created.error()));
        model = doc->model();
        HW_WAIT_FOR_SEARCH(model);
    }

    void cleanup()
    {
        // Modal answers a failed test left queued are dropped, so they cannot answer the next
        // test's dialogs.
        TestSupport::resetModals();
        model = nullptr;
        doc.reset();
        dir.reset();
    }

    // Keys typed right after the editor opens go into "Item Name": a space
    // must not press Ok.
    void opensWithTheFocusOnItemName()
    {
        // If the focus were on the default button, the typed space would press Ok; the text must
        // land in the name edit and the dialog must stay open.
        Details dialog(doc.get(), -1);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QWidget *focused = QApplication::focusWidget();
        QVERIFY2(focused == widget<QLineEdit>(&dialog, QStringLiteral("itemnameLE")),
                 qPrintable(QStringLiteral("focus on %1").arg(focused ? focused->objectName() : QStringLiteral("nothing"))));
        QTest::keyClicks(focused, QStringLiteral("Lamp "));
        QVERIFY2(dialog.isVisible(), "the typed space closed the editor");
        QVERIFY2(TestSupport::allModalsAnswered() && !QApplication::activeModalWidget(), "a message box opened");
        QCOMPARE(widget<QLineEdit>(&dialog, QStringLiteral("itemnameLE"))->text(), QStringLiteral("Lamp "));
    }

    // Every caption of every tab shows whole, at the system's font and at
    // 120 % of it, in the size the dialog opens at: its text fits its label
    // and nothing else on the tab lies over it.
    void everyCaptionShowsWhole_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::newRow("system font") << 1.0;
        QTest::newRow("120 %") << 1.2;
    }
    void everyCaptionShowsWhole()
    {
        QFETCH(qreal, scale);
        const QFont systemFont = QApplication::font();
        QFont font = systemFont;
        // 1.2 scales e.g. a 10 pt system font to 12 pt.
        font.setPointSizeF(systemFont.pointSizeF() * scale);
        QApplication::setFont(font);
        // The guard restores the font even when a check returns early, so a failure here does not
        // change the font for later tests.
        const auto restoreFont = qScopeGuard([&systemFont] { QApplication::setFont(systemFont); });

        Details dialog(doc.get(), -1);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Checked after the window is exposed, at the size the dialog chose for itself under this
        // font.
        QVERIFY2(dialog.width() >= 575 && dialog.height() >= 267,
                 qPrintable(QStringLiteral("the editor opens at %1 x %2").arg(dialog.width()).arg(dialog.height())));
        auto *tabs = widget<QTabWidget>(&dialog, QStringLiteral("tabWidget"));
        QStringList faults;
        int captions = 0;
        for (int t = 0; t < tabs->count(); ++t) {
            tabs->setCurrentIndex(t);
            QWidget *page = tabs->widget(t);
            // A tab is laid out when it is shown.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            const QList<QWidget *> others = page->findChildren<QWidget *>();
            for (QLabel *label : page->findChildren<QLabel *>()) {
                if (label->text().isEmpty())
                    continue;
                ++captions;
                const QString name = QStringLiteral("\"%1\" (%2, tab %3)").arg(label->text(), label->objectName()).arg(t);
                // No caption sets a font of its own: each one follows the application font.
                QCOMPARE(label->font().pointSizeF(), font.pointSizeF());
                const QFontMetrics metrics = label->fontMetrics();
                const QRect text = label->contentsRect();
                // A label 80 pixels wide whose text needs 92 is a fault; so is one lower than a
                // line of the font.
                if (text.width() < metrics.horizontalAdvance(label->text()) || text.height() < metrics.height())
                    faults << QStringLiteral("%1 has %2 x %3 pixels, needs %4 x %5")
                                  .arg(name)
                                  .arg(text.width())
                                  .arg(text.height())
                                  .arg(metrics.horizontalAdvance(label->text()))
                                  .arg(metrics.height());
                // The label's rectangle in page coordinates, compared with the page and with the
                // other widgets mapped the same way.
                const QRect area(label->mapTo(page, QPoint()), label->size());
                if (!page->rect().contains(area))
                    faults << QStringLiteral("%1 runs off its tab").arg(name);
                // Hidden widgets, the label's own ancestors and children, and exact QWidget
                // containers are not checked; subclasses of QWidget are.
                for (QWidget *other : others) {
                    // A plain container draws nothing of its own.
                    if (other == label || !other->isVisible() || other->isAncestorOf(label) || label->isAncestorOf(other)
                        || other->metaObject() == &QWidget::staticMetaObject)
                        continue;
                    if (area.intersects(QRect(other->mapTo(page, QPoint()), other->size())))
                        faults << QStringLiteral("%1 lies under %2").arg(name, other->objectName());
                }
            }
        }
        // 34 is the number of captions formCaptions lists; the info labels have no text and are
        // skipped above.
        QCOMPARE(captions, 34);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // --- the form ---

    // The form opens at its own size, the fields laid out on their tabs.
    void formSizeAndLayout()
    {
        // The size and layouts are checked without showing the dialog.
        Details dialog(doc.get(), -1);
        QVERIFY(dialog.layout());
        QVERIFY2(dialog.width() >= 575 && dialog.height() >= 267,
                 qPrintable(QStringLiteral("%1 x %2").arg(dialog.width()).arg(dialog.height())));
        auto *tabs = widget<QTabWidget>(&dialog, QStringLiteral("tabWidget"));
        for (int t = 0; t < tabs->count(); ++t)
            QVERIFY2(tabs->widget(t)->layout(), qPrintable(tabs->widget(t)->objectName()));
        // Equal minimum and maximum sizes fix the picture area at 161 x 151.
        QCOMPARE(widget<QLabel>(&dialog, QStringLiteral("pictureLabel"))->minimumSize(), QSize(161, 151));
        QCOMPARE(widget<QLabel>(&dialog, QStringLiteral("pictureLabel"))->maximumSize(), QSize(161, 151));
    }

    void formCaptions_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("text");
        // Each row is named after the label's object name, so a failure names the label.
        const char *const captions[][2] = {
            {"label", "Item Name"}, {"label_2", "Location"}, {"label_3", "Description"},
            {"label_4", "Manufacturer"}, {"label_5", "Model"}, {"label_6", "Serial Number"},
            {"label_7", "Category"}, {"label_8", "Purchased From"}, {"label_9", "Purchased Date"},
            {"label_10", "Purchased Condition"}, {"label_12", "Purchased Price"}, {"label_14", "Quantity"},
            {"label_13", "Total Price"}, {"label_11", "Company Name:"}, {"label_15", "Address:"},
            {"label_16", "City:"}, {"label_17", "State:"}, {"label_18", "Zip Code:"},
            {"label_19", "Phone Number"}, {"label_22", "Website Url:"}, {"label_23", "Email Address:"},
            {"label_20", "Policy Number:"}, {"label_24", "Warranty Term:"}, {"label_21", "Expiration Date:"},
            {"label_31", "Current Condition:"}, {"label_32", "Assessment Date:"}, {"label_33", "Appraised By:"},
            {"label_25", "Phone Number"}, {"label_27", "Email Address:"}, {"label_26", "Current Value:"},
            {"label_34", "Date Taken:"}, {"label_36", "Description:"}, {"label_28", "Picture:"},
            {"label_30", "Notes:"},
        };
        for (const auto &caption : captions)
            QTest::newRow(caption[0]) << caption[0] << caption[1];
    }
    void formCaptions()
    {
        QFETCH(QString, label);
        QFETCH(QString, text);
        Details dialog(doc.get(), -1);
        QCOMPARE(widget<QLabel>(&dialog, label)->text(), text);
    }

    void formInfoLabels()
    {
        // 12 labels on the Details tab and 20 on the others make 32; the 4 plain ones leave 28
        // with the icon. The Details tab's labels have no width cap; the others are capped at 20
        // pixels.
        Details dialog(doc.get(), -1);
        const QStringList detailsTab = {
            QStringLiteral("itemnamelabel"), QStringLiteral("locationlabel"), QStringLiteral("descriptionlabel"),
            QStringLiteral("manufacturerlabel"), QStringLiteral("modellabel"), QStringLiteral("seriallabel"),
            QStringLiteral("categorylabel"), QStringLiteral("parchasedfromlabel"), QStringLiteral("purchaseddatelabel"),
            QStringLiteral("purchasedconditionlabel"), QStringLiteral("purchasedpricelabel"), QStringLiteral("quantitylabel"),
        };
        const QStringList otherTabs = {
            QStringLiteral("companyNamelabel"), QStringLiteral("addresslabel"), QStringLiteral("citylabel"),
            QStringLiteral("statelabel"), QStringLiteral("zipCodelabel"), QStringLiteral("phoneNumberlabel"),
            QStringLiteral("websiteUrllabel"), QStringLiteral("emailAddresslabel"), QStringLiteral("policyNumberlabel"),
            QStringLiteral("warrantyTermlabel"), QStringLiteral("expirationDatelabel"),
            QStringLiteral("currentConditionlabel"), QStringLiteral("assessmentDatelabel"),
            QStringLiteral("appraisedBylabel"), QStringLiteral("phoneNumberlabel2"), QStringLiteral("emailAddresslabel2"),
            QStringLiteral("currentValuelabel"), QStringLiteral("companyNamelabel_3"), QStringLiteral("addresslabel_3"),
            QStringLiteral("citylabel_3"),
        };
        // Every info label shows the info icon except the state's and the Pictures tab's.
        const QStringList plain = {QStringLiteral("statelabel"), QStringLiteral("companyNamelabel_3"),
                                   QStringLiteral("addresslabel_3"), QStringLiteral("citylabel_3")};
        int withIcon = 0;
        for (const QString &name : detailsTab + otherTabs) {
            auto *label = widget<QLabel>(&dialog, name);
            QVERIFY2(label->text().isEmpty(), qPrintable(name));
            QCOMPARE(label->maximumWidth(), detailsTab.contains(name) ? QWIDGETSIZE_MAX : 20);
            QCOMPARE(label->pixmap().isNull(), plain.contains(name));
            if (!label->pixmap().isNull())
                ++withIcon;
        }
        QCOMPARE(withIcon, 28);
    }

    void formFieldSettings()
    {
        Details dialog(doc.get(), -1);
        auto *price = widget<QLineEdit>(&dialog, QStringLiteral("purchasedPriceLE"));
        QCOMPARE(price->maxLength(), 10);
        QCOMPARE(price->inputMask(), QStringLiteral("0000000000")); // a space is the default blank
        // A new item's price 0 fills the first of the ten positions; the other nine show the blank
        // character.
        QCOMPARE(price->displayText(), QStringLiteral("0") + QString(9, QLatin1Char(' ')));
        QVERIFY(widget<QLineEdit>(&dialog, QStringLiteral("totalPriceLE"))->isReadOnly());
        auto *quantity = widget<QSpinBox>(&dialog, QStringLiteral("quantitySE"));
        QCOMPARE(quantity->minimum(), 0);
        QCOMPARE(quantity->maximum(), 99);
        // Every date edit shows its date in ISO form.
        for (const FieldDate &date : fieldDates())
            QCOMPARE(widget<QDateEdit>(&dialog, QLatin1String(date.widget))->displayFormat(), QStringLiteral("yyyy-MM-dd"));
        // The state box takes no free text: only its fixed list of codes.
        QVERIFY(!widget<QComboBox>(&dialog, QStringLiteral("stateCB"))->isEditable());
        const QStringList wide = {
            QStringLiteral("companyNameCB"), QStringLiteral("addressCB"), QStringLiteral("cityCB"),
            QStringLiteral("zipCodeCB"), QStringLiteral("phoneNumberCB"), QStringLiteral("websiteUrlCB"),
            QStringLiteral("emailAddressCB"), QStringLiteral("policyNumberCB"), QStringLiteral("warrantyTermCB"),
            QStringLiteral("currentConditionCB"), QStringLiteral("appraisedByCB"), QStringLiteral("phoneNumber2CB"),
            QStringLiteral("emailAddress2CB"),
        };
        for (const QString &name : wide) {
            auto *combo = widget<QComboBox>(&dialog, name);
            QVERIFY2(combo->isEditable(), qPrintable(name));
            QCOMPARE(combo->minimumWidth(), 150);
        }
        QCOMPARE(widget<QPlainTextEdit>(&dialog, QStringLiteral("notesPTE"))->verticalScrollBarPolicy(),
                 Qt::ScrollBarAlwaysOn);
        auto *ok = widget<QPushButton>(&dialog, QStringLiteral("okButton"));
        // Ok is the default button, which is why the focus test types a space: a focused default
        // button would take it.
        QVERIFY(ok->isDefault());
        QCOMPARE(ok->text(), QStringLiteral("Ok"));
        QVERIFY(!widget<QPushButton>(&dialog, QStringLiteral("CancelButton"))->isDefault());
        QCOMPARE(widget<QPushButton>(&dialog, QStringLiteral("addPictureButton"))->text(), QStringLiteral("Add Picture"));
        QCOMPARE(widget<QPushButton>(&dialog, QStringLiteral("clearPictureButton"))->text(), QStringLiteral("Clear"));
    }

    void formTabsAndTitle()
    {
        Details dialog(doc.get(), -1);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Item Details"));
        auto *tabs = widget<QTabWidget>(&dialog, QStringLiteral("tabWidget"));
        QCOMPARE(tabs->count(), 5);
        QCOMPARE(tabs->currentIndex(), 0);
        const QStringList titles = {QStringLiteral("Details"), QStringLiteral("Warranty"), QStringLiteral("Assessment"),
                                    QStringLiteral("Pictures"), QStringLiteral("Notes")};
        for (int i = 0; i < titles.size(); ++i) {
            QCOMPARE(tabs->tabText(i), titles.at(i));
            // Tab pages are named tab_0 to tab_4 in tab order.
            QCOMPARE(tabs->widget(i)->objectName(), QStringLiteral("tab_%1").arg(i));
        }
        // Fields sit on their tabs.
        QVERIFY(tabs->widget(1)->isAncestorOf(widget<QWidget>(&dialog, QStringLiteral("zipCodeCB"))));
        QVERIFY(tabs->widget(2)->isAncestorOf(widget<QWidget>(&dialog, QStringLiteral("currentValueLE"))));
        QVERIFY(tabs->widget(3)->isAncestorOf(widget<QWidget>(&dialog, QStringLiteral("pictureLabel"))));
        QVERIFY(tabs->widget(4)->isAncestorOf(widget<QWidget>(&dialog, QStringLiteral("notesPTE"))));
    }

    void languageChangeRetranslatesTheForm()
    {
        Details dialog(doc.get(), -1);
        auto *caption = widget<QLabel>(&dialog, QStringLiteral("label"));
        // The caption is spoiled first, so the check proves that the LanguageChange event set its
        // text again.
        caption->setText(QStringLiteral("stale"));
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&dialog, &change);
        QCOMPARE(caption->text(), QStringLiteral("Item Name"));
        QCOMPARE(widget<QTabWidget>(&dialog, QStringLiteral("tabWidget"))->tabText(3), QStringLiteral("Pictures"));
    }

    void formFocusChain()
    {
        Details dialog(doc.get(), -1);
        const QStringList chain = {
            QStringLiteral("itemnameLE"), QStringLiteral("locationCB"), QStringLiteral("decriptionLE"),
            QStringLiteral("manufacturerCB"), QStringLiteral("modelLE"), QStringLiteral("serialnumberLE"),
            QStringLiteral("categoryCB"), QStringLiteral("purchasedFromCB"), QStringLiteral("purchaseDateDE"),
            QStringLiteral("purchasedConditionCB"), QStringLiteral("purchasedPriceLE"), QStringLiteral("quantitySE"),
            QStringLiteral("totalPriceLE"), QStringLiteral("okButton"), QStringLiteral("CancelButton"),
            QStringLiteral("tabWidget"),
        };
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The named widget that holds the focus (a tab bar or an inner line edit stands for its owner).
        const auto focused = [&chain] {
            QWidget *w = QApplication::focusWidget();
            while (w && !chain.contains(w->objectName()) && !w->objectName().startsWith(QLatin1String("layoutWidget")))
                w = w->parentWidget();
            return w ? w->objectName() : QString();
        };
        widget<QWidget>(&dialog, chain.first())->setFocus(Qt::TabFocusReason);
        QStringList seen;
        // Tab walks the date edit's sections before it leaves it.
        for (int i = 0; i < 40 && seen.size() < chain.size(); ++i) {
            const QString name = focused();
            if (seen.isEmpty() || seen.last() != name)
                seen << name;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // Equal lists also mean nothing else took the focus between two chain members.
        QCOMPARE(seen, chain);

        // The notes follow the tab bar once their tab is shown.
        widget<QTabWidget>(&dialog, QStringLiteral("tabWidget"))->setCurrentIndex(4);
        widget<QTabWidget>(&dialog, QStringLiteral("tabWidget"))->tabBar()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("notesPTE"));
    }

    // --- a new item ---

    void newItemDefaults()
    {
        Details dialog(doc.get(), -1);
        // The state box starts on "AK" among its 51 entries.
        QCOMPARE(widget<QComboBox>(&dialog, QStringLiteral("stateCB"))->currentText(), QStringLiteral("AK"));
        QCOMPARE(widget<QComboBox>(&dialog, QStringLiteral("stateCB"))->count(), 51);
        QCOMPARE(widget<QLineEdit>(&dialog, QStringLiteral("purchasedPriceLE"))->text(), QStringLiteral("0"));
        QCOMPARE(widget<QLineEdit>(&dialog, QStringLiteral("totalPriceLE"))->text(), QString());
        QCOMPARE(widget<QSpinBox>(&dialog, QStringLiteral("quantitySE"))->value(), 0);
        for (const FieldDate &date : fieldDates())
            QCOMPARE(widget<QDateEdit>(&dialog, QLatin1String(date.widget))->date(), QDate::currentDate());
        // Every other text field starts empty; the state, price and quantity have the defaults
        // checked above.
        for (const FieldText &text : fieldTexts()) {
            const QString name = QLatin1String(text.widget);
            if (name == QLatin1String("stateCB") || name == QLatin1String("purchasedPriceLE")
                || name == QLatin1String("quantitySE"))
                continue;
            QVERIFY2(shownText(&dialog, name).isEmpty(), text.widget);
        }
        QVERIFY(widget<QLabel>(&dialog, QStringLiteral("pictureLabel"))->pixmap().isNull());
    }

    void combosListStoredValues_data()
    {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<int>("column");
        // One row per combo box in fieldTexts except the state box: 17 boxes, each over its own
        // column.
        for (const FieldText &text : fieldTexts()) {
            if (QByteArray(text.widget).endsWith("CB") && QByteArray(text.widget) != "stateCB")
                QTest::newRow(text.widget) << QString::fromLatin1(text.widget) << text.column;
        }
    }
    void combosListStoredValues()
    {
        QFETCH(QString, combo);
        QFETCH(int, column);
        const QString name = columnName(column);
        // Two 'Beta's, an empty string, a NULL, 'Alpha' and 'alpha': the list must hold each
        // non-empty value once, keeping case, and leave out the empty string and NULL.
        exec(QStringLiteral("INSERT INTO items (id, itemName, locationId, %1) VALUES "
                            "(1, 'a', 1, 'Beta'), (2, 'b', 1, ''), (3, 'c', 1, NULL), (4, 'd', 1, 'Beta'), "
                            "(5, 'e', 1, 'Alpha'), (6, 'f', 1, 'alpha')").arg(name));
        reselect();
        Details dialog(doc.get(), -1);
        dialog.show();
        auto *box = widget<QComboBox>(&dialog, combo);
        // The list is read only when it is opened, not when the editor is shown.
        QVERIFY2(box->count() == 0, "the list was read before it was opened");
        HW_OPEN_LIST(box);
        QStringList listed;
        for (int i = 0; i < box->count(); ++i)
            listed << box->itemText(i);
        // Sorted here, so the check does not depend on the order of the read; QStringList::sort is
        // case-sensitive, which puts "Alpha" and "Beta" before "alpha".
        listed.sort();
        QCOMPARE(listed, QStringList({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("alpha")}));
        QCOMPARE(box->currentText(), QString());
    }

    // What is typed into a box is completed from the stored values that
    // start with it, read for the text typed; picking one sets the field.
    // Typing reads no list.
    void typingOffersTheValuesThatStartWithIt()
    {
        exec(QStringLiteral("INSERT INTO items (id, itemName, locationId, manufacturer) VALUES "
                            "(1, 'a', 1, 'Fujifilm'), (2, 'b', 1, 'Nikon'), (3, 'c', 1, 'Nikkor'), (4, 'd', 1, 'Nikon')"));
        reselect();
        // The editor opens on item 2, so its own value is shown before anything is typed.
        Details dialog(doc.get(), rowOf(2));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        auto *box = widget<QComboBox>(&dialog, QStringLiteral("manufacturerCB"));
        QCOMPARE(box->currentText(), QStringLiteral("Nikon"));
        QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
        box->lineEdit()->selectAll();
        QTest::keyClicks(box, QStringLiteral("ni"));
        // The lowercase "ni" offers the two values that start with those letters in either case,
        // the repeated value once, and nothing else.
        QTRY_COMPARE(EditorTests::offered(box), QStringList({QStringLiteral("Nikkor"), QStringLiteral("Nikon")}));
        // The completion reads its values for the typed text; the box's own list stays unread.
        QCOMPARE(box->count(), 0);
        QVERIFY(EditorTests::chooseCompletion(box, QStringLiteral("Nikkor")));
        QCOMPARE(box->currentText(), QStringLiteral("Nikkor"));
        clickOk(&dialog);
        HW_WAIT_FOR_SEARCH(model);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(stored(2, QStringLiteral("manufacturer")).toString(), QStringLiteral("Nikkor"));
    }

    // At 100,000 items a list takes long to read (here about a second, on
    // the list reader's connection): the window answers all the while, the
    // list fills in when the read ends and keeps what was typed meanwhile,
    // and a value beyond the list's cap is chosen by typing its start.
    void largeListsAreReadWhileTheWindowAnswers()
    {
        QSqlDatabase db = QSqlDatabase::database();
        // The 100,000 rows go in one transaction, so they are committed once.
        QVERIFY(db.transaction());
        // printf('%06d') gives 100,000 distinct makers ('maker 000001' to 'maker 100000'), i % 7
        // gives 7 cities, and i % 3 gives 3 addresses ('0 High St' to '2 High St').
        exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
                            " INSERT INTO items (id, itemName, locationId, manufacturer, city, address)"
                            " SELECT i, 'item ' || i, 1, printf('maker %06d', i), 'city ' || (i % 7),"
                            " (i % 3) || ' High St' FROM n"));
        // One more maker with id 100001, which the check below finds outside the capped list.
        exec(QStringLiteral("INSERT INTO items (id, itemName, locationId, manufacturer) VALUES (100001, 'x', 1, 'Zeta Works')"));
        QVERIFY2(db.commit(), qPrintable(db.lastError().text()));
        reselect();

        Details dialog(doc.get(), -1);
        auto *reader = dialog.findChild<StoredValuesReader *>();
        QVERIFY2(reader, "the editor has no list reader");
        // The setup is given before show, so the reader's connection is slowed from its first
        // read.
        reader->setSetUp(slowItems);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        Heartbeat heartbeat;

        // A list opened while it is read shows what it has, then all it holds.
        auto *cities = widget<QComboBox>(&dialog, QStringLiteral("cityCB"));
        auto *cityList = cities->findChild<StoredValuesList *>();
        QVERIFY(cityList);
        // The click lands 4 pixels from the right edge, on the arrow, which opens the list as a
        // user does.
        QTest::mouseClick(cities, Qt::LeftButton, {}, QPoint(cities->width() - 4, cities->height() / 2));
        // Right after the click the list is still empty and unread: opening it did not wait for
        // the read.
        QVERIFY2(!cityList->isLoaded() && cities->count() == 0, "the list was read before the window went on");
        QTRY_VERIFY_WITH_TIMEOUT(cityList->isLoaded(), 30000);
        QCOMPARE(cities->count(), 7);
        QAbstractItemView *shown = cities->view();
        QVERIFY2(shown->isVisible(), "the opened list closed when it filled in");
        // Row 6, the last of the seven cities, must lie inside the viewport, so the open list has
        // grown to show all it holds.
        QVERIFY2(shown->viewport()->rect().contains(shown->visualRect(shown->model()->index(6, 0))),
                 "the opened list does not show all it holds");
        cities->hidePopup();

        // What is typed while the list is read stays as it was typed.
        auto *streets = widget<QComboBox>(&dialog, QStringLiteral("addressCB"));
        auto *streetList = streets->findChild<StoredValuesList *>();
        QVERIFY(streetList);
        TestSupport::openList(streets);
        QTest::keyClicks(streets, QStringLiteral("1 Ma"));
        QVERIFY2(!streetList->isLoaded(), "the list was read before the window went on");
        QTRY_VERIFY_WITH_TIMEOUT(streetList->isLoaded(), 30000);
        QCOMPARE(streets->count(), 3);
        QCOMPARE(streets->currentText(), QStringLiteral("1 Ma"));
        // The text "1 Ma" and the cursor after its 4 characters must survive the list filling in.
        QCOMPARE(streets->lineEdit()->cursorPosition(), 4);

        auto *makers = widget<QComboBox>(&dialog, QStringLiteral("manufacturerCB"));
        HW_OPEN_LIST(makers);
        // The makers list stops at the cap, far below the 100,001 distinct values.
        QCOMPARE(makers->count(), DetailsValues::storedValuesLimit);
        QCOMPARE(makers->findText(QStringLiteral("Zeta Works")), -1);
        QTest::mouseClick(makers->lineEdit(), Qt::LeftButton);
        QTest::keyClicks(makers, QStringLiteral("zet"));
        QTRY_VERIFY_WITH_TIMEOUT(EditorTests::offered(makers).contains(QStringLiteral("Zeta Works")), 30000);
        QVERIFY(EditorTests::chooseCompletion(makers, QStringLiteral("Zeta Works")));
        QCOMPARE(makers->currentText(), QStringLiteral("Zeta Works"));
        // The longest gap in event handling over all the reads above must stay under 100 ms.
        QVERIFY2(heartbeat.longestGap() < 100,
                 qPrintable(QStringLiteral("the window did not answer for %1 ms").arg(heartbeat.longestGap())));

        typeInto(&dialog, QStringLiteral("itemnameLE"), QStringLiteral("Drill"));
        clickOk(&dialog);
        HW_WAIT_FOR_SEARCH(model);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The new item takes id 100002, one past the highest; the address is stored as the partial
        // text typed while its list was read.
        QCOMPARE(stored(100002, QStringLiteral("manufacturer")).toString(), QStringLiteral("Zeta Works"));
        QCOMPARE(stored(100002, QStringLiteral("address")).toString(), QStringLiteral("1 Ma"));
    }

    // On a large file the editor reads no list until one is opened, and an
    // opened list holds at most the cap, not every stored value.
    void largeFileListsWaitUntilOpened()
    {
        QSqlDatabase db = QSqlDatabase::database();
        QVERIFY(db.transaction());
        exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
                            " INSERT INTO items (id, itemName, locationId, manufacturer, city, notes)"
                            " SELECT i, 'item ' || i, 1, 'maker ' || i, 'city ' || (i % 7), 'n' FROM n"));
        QVERIFY2(db.commit(), qPrintable(db.lastError().text()));
        reselect();
        Details dialog(doc.get(), -1);
        dialog.show();
        const QList<QComboBox *> boxes = dialog.findChildren<QComboBox *>();
        // Every box except the fixed state box is still empty, the location box included.
        for (QComboBox *box : boxes) {
            const QString name = box->objectName();
            if (name == QLatin1String("stateCB"))
                continue;
            QVERIFY2(box->count() == 0, qPrintable(name + QStringLiteral(" was read before it was opened")));
        }
        auto *makers = widget<QComboBox>(&dialog, QStringLiteral("manufacturerCB"));
        HW_OPEN_LIST(makers);
        QCOMPARE(makers->count(), DetailsValues::storedValuesLimit);
        // The capped list holds stored values: its first entry starts with "maker ".
        QCOMPARE(makers->itemText(0).left(6), QStringLiteral("maker "));
        auto *cities = widget<QComboBox>(&dialog, QStringLiteral("cityCB"));
        // Opening the makers list did not read the cities.
        QCOMPARE(cities->count(), 0);
        HW_OPEN_LIST(cities);
        QCOMPARE(cities->count(), 7);
    }

    // A very large inventory: the editor reads the edited item and its
    // location, and no list, until a list is opened; the lists are read on
    // the list reader's connection, never on the window's.
    void largeInventoryOpensWithoutReadingLists()
    {
        constexpr int items = 1000000;
        constexpr int locations = 3000;
        QSqlDatabase db = QSqlDatabase::database();
        QVERIFY(db.transaction());
        // Location ids run from 2 to 3001 with names 'room ' || (id % 1000), so each name belongs
        // to three ids: 'room 2' to ids 2, 1002 and 2002.
        exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                            " INSERT INTO locations (id, location) SELECT i, 'room ' || (i % 1000) FROM n")
                 .arg(locations + 1));
        // Item i sits in location 2 + i % 3000, with maker 'maker ' || (i % 5000) and category
        // 'kind ' || (i % 3000).
        exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                            " INSERT INTO items (id, itemName, locationId, manufacturer, category)"
                            " SELECT i, 'item ' || i, 2 + i % %2, 'maker ' || (i % 5000), 'kind ' || (i % 3000)"
                            " FROM n")
                 .arg(items)
                 .arg(locations));
        QVERIFY2(db.commit(), qPrintable(db.lastError().text()));
        // As the main window shows it: the newest item first.
        model->setSort(Id, Qt::DescendingOrder);
        QVERIFY_RESULT(model->select());
        HW_WAIT_FOR_SEARCH(model);
        // Its location shares its name with two others and is not the first of them.
        const int id = items;
        const int row = rowOf(id);
        QCOMPARE(row, 0);
        // For id 1,000,000: 1,000,000 % 3000 is 1000, so the location is 1002, named 'room 2',
        // whose first id is 2 = 1002 - 1000.
        const int itemLocation = 2 + id % locations;
        QCOMPARE(count(QStringLiteral("SELECT min(id) FROM locations WHERE location = 'room %1'")
                           .arg(itemLocation % 1000)),
                 itemLocation - 1000);

        // Traces the window's default connection; made before the dialog, so the dialog's first
        // statements are caught.
        TestSupport::StatementLog log;
        QVERIFY2(log.isActive(), "the statements of the connection cannot be traced");
        Details dialog(doc.get(), row);
        // Made before show, so it is in place before the reader opens its connection.
        EditorTests::ReaderLog readerLog(&dialog);
        dialog.show();
        // At most 3 rows are read on the window's connection, with no DISTINCT list query and no
        // full read of the locations.
        QVERIFY2(log.rowsRead() <= 3, qPrintable(log.report()));
        for (const QString &statement : log.statements())
            QVERIFY2(!statement.contains(QLatin1String("DISTINCT"))
                         && statement != QLatin1String("SELECT id, location FROM locations"),
                     qPrintable(log.report()));
        auto *box = widget<QComboBox>(&dialog, QStringLiteral("locationCB"));
        // Before the list is read, the box holds only the item's own location, with its id as the
        // item data.
        QCOMPARE(box->count(), 1);
        QCOMPARE(box->currentText(), QStringLiteral("room %1").arg(itemLocation % 1000));
        QCOMPARE(box->currentData().toInt(), itemLocation);

        // Opened, the location list holds every location, the item's own picked.
        log.clear();
        HW_OPEN_LIST(box);
        QVERIFY2(readerLog.isActive(), "the list reader's statements cannot be traced");
        // 3000 entries listed, one per named location; the read below counts 3001 rows.
        QCOMPARE(box->count(), locations);
        QCOMPARE(box->currentData().toInt(), itemLocation);
        QCOMPARE(readerLog->rowsRead(QStringLiteral("FROM locations")), locations + 1); // and the unassigned one
        // A value list reads up to its cap, whatever the number of items.
        readerLog->clear();
        auto *makers = widget<QComboBox>(&dialog, QStringLiteral("manufacturerCB"));
        HW_OPEN_LIST(makers);
        QCOMPARE(makers->count(), DetailsValues::storedValuesLimit);
        // The DISTINCT statement itself reads no more rows than the cap, so the cap is applied in
        // the query.
        QCOMPARE(readerLog->rowsRead(QStringLiteral("SELECT DISTINCT")), DetailsValues::storedValuesLimit);
        // The item's own maker is shown: 1,000,000 % 5000 is 0, so 'maker 0'.
        QCOMPARE(makers->currentText(), QStringLiteral("maker %1").arg(id % 5000));
        // Opening the lists ran nothing on the window's connection.
        QVERIFY2(log.statements().isEmpty(), qPrintable(log.report()));
    }

    // OK while a list is still being read: the read gives way at once, so
    // the window does not wait for it to write the item.
    void okWhileAListIsReadWritesAtOnce()
    {
        QSqlDatabase db = QSqlDatabase::database();
        QVERIFY(db.transaction());
        exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
                            " INSERT INTO items (id, itemName, locationId, city) SELECT i, 'item ' || i, 1, 'city ' || (i % 7) FROM n"));
        QVERIFY2(db.commit(), qPrintable(db.lastError().text()));
        reselect();

        Details dialog(doc.get(), -1);
        auto *reader = dialog.findChild<StoredValuesReader *>();
        QVERIFY2(reader, "the editor has no list reader");
        reader->setSetUp(slowItems);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        typeInto(&dialog, QStringLiteral("itemnameLE"), QStringLiteral("Saw"));
        auto *cities = widget<QComboBox>(&dialog, QStringLiteral("cityCB"));
        // A snapshot of the count; more than 1000 further calls to slow() means the reader is
        // partway through the 100,000 rows.
        const int callsBefore = slowCalls;
        TestSupport::openList(cities);
        // The read is under way once it has read a few rows.
        QTRY_VERIFY(slowCalls > callsBefore + 1000);
        QVERIFY2(!cities->findChild<StoredValuesList *>()->isLoaded(), "the list was read already");

        // Started just before OK, so the gap measured covers the click and the write it makes.
        Heartbeat heartbeat;
        clickOk(&dialog);
        const qint64 waited = heartbeat.longestGap();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        HW_WAIT_FOR_SEARCH(model);
        // The new item takes id 100001, one past the highest stored id.
        QCOMPARE(stored(100001, QStringLiteral("itemName")).toString(), QStringLiteral("Saw"));
        QVERIFY2(waited < 100, qPrintable(QStringLiteral("the window waited %1 ms for the write").arg(waited)));
    }

    void locationListHoldsNamedLocations()
    {
        TestSupport::insertLocation(2, QStringLiteral("Attic"));
        TestSupport::insertLocation(3, QStringLiteral("Unused shed"));
        TestSupport::insertItem(1, QStringLiteral("Lamp"), 2);
        // The chair stays in location 1, the unassigned one.
        TestSupport::insertItem(2, QStringLiteral("Chair"), 1);
        reselect();
        Details dialog(doc.get(), -1);
        dialog.show();
        auto *box = widget<QComboBox>(&dialog, QStringLiteral("locationCB"));
        QVERIFY2(box->count() == 0, "the list was read before it was opened");
        HW_OPEN_LIST(box);
        QCOMPARE(box->currentText(), QString());
        QStringList listed;
        for (int i = 0; i < box->count(); ++i)
            listed << box->itemText(i);
        listed.sort();
        // The shed without items is listed; the unassigned location is not.
        QCOMPARE(listed, QStringList({QStringLiteral("Attic"), QStringLiteral("Unused shed")}));

        Details unassigned(doc.get(), rowOf(2));
        // An item in the unassigned location shows an empty box with no entry selected.
        QCOMPARE(widget<QComboBox>(&unassigned, QStringLiteral("locationCB"))->currentText(), QString());
        QCOMPARE(widget<QComboBox>(&unassigned, QStringLiteral("locationCB"))->currentIndex(), -1);
        Details attic(doc.get(), rowOf(1));
        QCOMPARE(widget<QComboBox>(&attic, QStringLiteral("locationCB"))->currentText(), QStringLiteral("Attic"));
    }

    void stateOfAnExistingItem_data()
    {
        QTest::addColumn<QVariant>("state");
        QTest::addColumn<QString>("shown");
        // A stored state shows only when it is one of the codes, matched case-sensitively: "tx"
        // and "ZZ" show nothing, with index -1.
        QTest::newRow("a code") << QVariant(QStringLiteral("TX")) << "TX";
        QTest::newRow("last code") << QVariant(QStringLiteral("WY")) << "WY";
        QTest::newRow("empty") << QVariant(QString()) << "";
        QTest::newRow("null") << QVariant() << "";
        QTest::newRow("lower case") << QVariant(QStringLiteral("tx")) << "";
        QTest::newRow("no such code") << QVariant(QStringLiteral("ZZ")) << "";
    }
    void stateOfAnExistingItem()
    {
        QFETCH(QVariant, state);
        QFETCH(QString, shown);
        QSqlQuery q;
        q.prepare(QStringLiteral("INSERT INTO items (id, itemName, locationId, state) VALUES (1, 'a', 1, ?)"));
        q.addBindValue(state);
        QVERIFY(q.exec());
        reselect();
        Details dialog(doc.get(), rowOf(1));
        auto *box = widget<QComboBox>(&dialog, QStringLiteral("stateCB"));
        QCOMPARE(box->currentText(), shown);
        QCOMPARE(box->currentIndex() >= 0, !shown.isEmpty());
    }

    void storedValuesFallBack_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QDate>("shownDate");
        QTest::addColumn<int>("shownQuantity");
        const QDate today = QDate::currentDate();
        // Dates are read only in yyyy-MM-dd form; another form or a day that does not exist falls
        // back to today. The quantity falls back to 0 when it is empty, not a number or negative,
        // and a stored 150 shows as the maximum 99.
        QTest::newRow("valid") << "2020-02-29" << "7" << QDate(2020, 2, 29) << 7;
        QTest::newRow("empty") << "" << "" << today << 0;
        QTest::newRow("other date form, above 99") << "29/02/2020" << "150" << today << 99;
        QTest::newRow("no such day, not a number") << "2021-02-30" << "two" << today << 0;
        QTest::newRow("negative") << "1999-12-31" << "-3" << QDate(1999, 12, 31) << 0;
    }
    void storedValuesFallBack()
    {
        QFETCH(QString, date);
        QFETCH(QString, quantity);
        QFETCH(QDate, shownDate);
        QFETCH(int, shownQuantity);
        QSqlQuery q;
        q.prepare(QStringLiteral("INSERT INTO items (id, itemName, locationId, purchaseDate, expirationDate, "
                                 "assessmentDate, datePicture, quantity) VALUES (1, 'a', 1, ?, ?, ?, ?, ?)"));
        // The same text goes into all four date columns, so one row tests every date edit.
        for (int i = 0; i < 4; ++i)
            q.addBindValue(date);
        q.addBindValue(quantity);
        QVERIFY(q.exec());
        reselect();
        Details dialog(doc.get(), rowOf(1));
        for (const FieldDate &field : fieldDates())
            QCOMPARE(widget<QDateEdit>(&dialog, QLatin1String(field.widget))->date(), shownDate);
        QCOMPARE(widget<QSpinBox>(&dialog, QStringLiteral("quantitySE"))->value(), shownQuantity);
    }

    void totalWhileLoading_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("shown");
        // With quantity 0 the stored total stays as stored; otherwise it is recomputed, e.g. 12 x
        // 3 = 36 replaces 999 and 0 x 4 gives 0. 9999999999 x 99 = 989999999901 is shown in full,
        // past the range of 32 bits.
        QTest::newRow("quantity 0 keeps the stored total") << "12" << "0" << "999" << "999";
        QTest::newRow("price 0 quantity 0") << "0" << "0" << "5" << "5";
        QTest::newRow("quantity recomputes") << "12" << "3" << "999" << "36";
        QTest::newRow("price 0 quantity 4") << "0" << "4" << "7" << "0";
        QTest::newRow("beyond 32 bits") << "9999999999" << "99" << "" << "989999999901";
    }
    void totalWhileLoading()
    {
        QFETCH(QString, price);
        QFETCH(QString, quantity);
        QFETCH(QString, total);
        QFETCH(QString, shown);
        QSqlQuery q;
        q.prepare(QStringLiteral("INSERT INTO items (id, itemName, locationId, purchasedPrice, quantity, totalPrice) "
                                 "VALUES (1, 'a', 1, ?, ?, ?)"));
        q.addBindValue(price);
        q.addBindValue(quantity);
        q.addBindValue(total);
        QVERIFY(q.exec());
        reselect();
        Details dialog(doc.get(), rowOf(1));
        QCOMPARE(widget<QLineEdit>(&dialog, QStringLiteral("totalPriceLE"))->text(), shown);
    }

    void zipCodeTakesWholeNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // Digits are kept and other characters dropped, except a leading minus: "12345-6789" loses
        // its hyphen and becomes "123456789", but "-42" stays "-42".
        QTest::newRow("digits") << "90210" << "90210";
        QTest::newRow("hyphen between digits") << "12345-6789" << "123456789";
        QTest::newRow("letters") << "ab12c" << "12";
        QTest::newRow("blank") << "12 34" << "1234";
        QTest::newRow("leading minus") << "-42" << "-42";
    }
    void zipCodeTakesWholeNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        Details dialog(doc.get(), -1);
        dialog.show();
        typeInto(&dialog, QStringLiteral("zipCodeCB"), typed);
        QCOMPARE(widget<QComboBox>(&dialog, QStringLiteral("zipCodeCB"))->currentText(), shown);
    }

    void zipCodeFromTheListIsShownAsStored()
    {
        exec(QStringLiteral("INSERT INTO items (id, itemName, locationId, zipCode) VALUES (1, 'a', 1, '12345-6789')"));
        reselect();
        Details dialog(doc.get(), rowOf(1));
        // The filter applies to typing only: a stored value with a hyphen is shown unchanged.
        QCOMPARE(widget<QComboBox>(&dialog, QStringLiteral("zipCodeCB"))->currentText(), QStringLiteral("12345-6789"));
    }

    void priceTakesTenDigits_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("total");
        // With quantity 3: non-digits are dropped, so "1.5" becomes 15 and totals 45. An eleventh
        // digit is cut off: 1234567890 x 3 = 3703703670. 9999999999 x 3 = 29999999997. An empty
        // price totals 0.
        QTest::newRow("digits") << "12" << "12" << "36";
        QTest::newRow("letters between") << "1a2b" << "12" << "36";
        QTest::newRow("decimal point") << "1.5" << "15" << "45";
        QTest::newRow("minus") << "-5" << "5" << "15";
        QTest::newRow("eleven digits") << "12345678901" << "1234567890" << "3703703670";
        QTest::newRow("largest") << "9999999999" << "9999999999" << "29999999997";
        QTest::newRow("nothing") << "" << "" << "0";
    }
    void priceTakesTenDigits()
    {
        QFETCH(QString, typed);
        QFETCH(QString, price);
        QFETCH(QString, total);
        Details dialog(doc.get(), -1);
        dialog.show();
        // The quantity is typed first, so each price change recomputes the total.
        typeInto(&dialog, QStringLiteral("quantitySE"), QStringLiteral("3"));
        typeInto(&dialog, QStringLiteral("purchasedPriceLE"), typed);
        QCOMPARE(widget<QLineEdit>(&dialog, QStringLiteral("purchasedPriceLE"))->text(), price);
        QCOMPARE(widget<QLineEdit>(&dialog, QStringLiteral("totalPriceLE"))->text(), total);
    }

    void largestTotalFitsSixtyFourBits()
    {
        Details dialog(doc.get(), -1);
        dialog.show();
        typeInto(&dialog, QStringLiteral("itemnameLE"), QStringLiteral("Vault"));
        typeInto(&dialog, QStringLiteral("purchasedPriceLE"), QStringLiteral("9999999999"));
        typeInto(&dialog, QStringLiteral("quantitySE"), QStringLiteral("99"));
        QCOMPARE(widget<QLineEdit>(&dialog, QStringLiteral("totalPriceLE"))->text(), QStringLiteral("989999999901"));
        clickOk(&dialog);
        HW_WAIT_FOR_SEARCH(model);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The 12-digit total is stored as text, whole.
        QCOMPARE(stored(1, QStringLiteral("totalPrice")).toString(), QStringLiteral("989999999901"));
    }

    // --- saving ---

    // The table may read again while the editor is open (a filter or a sort
    // finishing in the background): OK writes the item the editor loaded,
    // not whichever item has taken its row.
    void editGoesToTheLoadedItemAfterARead()
    {
        QVERIFY(addItem(QStringLiteral("Alpha"), QStringLiteral("Attic")));
        QVERIFY(addItem(QStringLiteral("Beta"), QStringLiteral("Attic")));
        // Two items with ids 1 and 2; ascending order puts item 1 in row 0, where the editor
        // opens.
        model->setSort(ItemFields::Id, Qt::AscendingOrder);
        reselect();
        const int row = rowOf(1);
        QCOMPARE(row, 0);
        Details dialog(doc.get(), row);
        dialog.show();
        // Descending order moves item 2 into row 0 while the editor is open.
        model->setSort(ItemFields::Id, Qt::DescendingOrder);
        reselect();
        QCOMPARE(rowOf(2), row); // another item now holds the row
        // The flag is cleared here, so isModified afterwards can come only from this write.
        doc->setModified(false);
        auto *name = widget<QLineEdit>(&dialog, QStringLiteral("itemnameLE"));
        QCOMPARE(name->text(), QStringLiteral("Alpha"));
        name->clear();
        typeInto(&dialog, QStringLiteral("itemnameLE"), QStringLiteral("Alpha edited"));
        clickOk(&dialog);
        HW_WAIT_FOR_SEARCH(model);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(stored(1, QStringLiteral("itemName")).toString(), QStringLiteral("Alpha edited"));
        QCOMPARE(stored(2, QStringLiteral("itemName")).toString(), QStringLiteral("Beta"));
        QVERIFY2(doc->isModified(), "the document wrote the item and knows it changed");
    }

    void everyFieldRoundTrips()
    {
        {
            // Each dialog sits in its own scope and is destroyed before the next opens.
            Details dialog(doc.get(), -1);
            dialog.show();
            for (const FieldText &text : fieldTexts())
                typeInto(&dialog, QLatin1String(text.widget), text.first);
            typeInto(&dialog, QStringLiteral("locationCB"), QStringLiteral("Attic"));
            for (const FieldDate &date : fieldDates())
                widget<QDateEdit>(&dialog, QLatin1String(date.widget))->setDate(date.first);
            // 1250 x 3 = 3750, computed as the price and quantity were typed.
            QCOMPARE(widget<QLineEdit>(&dialog, QStringLiteral("totalPriceLE"))->text(), QStringLiteral("3750"));
            clickOk(&dialog);
            HW_WAIT_FOR_SEARCH(model);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        // Stored forms: text as typed, dates as ISO text, ids as integers, no picture.
        QCOMPARE(storedType(1, QStringLiteral("id")), QStringLiteral("integer"));
        QCOMPARE(stored(1, QStringLiteral("locationId")), QVariant(qlonglong(2)));
        QCOMPARE(storedType(1, QStringLiteral("locationId")), QStringLiteral("integer"));
        // The first typed location gets id 2, the next after the unassigned location 1.
        QCOMPARE(locationIdOf(QStringLiteral("Attic")), 2);
        for (const FieldText &text : fieldTexts()) {
            QCOMPARE(stored(1, columnName(text.column)).toString(), text.first);
            QCOMPARE(storedType(1, columnName(text.column)), QStringLiteral("text"));
        }
        QCOMPARE(stored(1, QStringLiteral("totalPrice")).toString(), QStringLiteral("3750"));
        QCOMPARE(storedType(1, QStringLiteral("totalPrice")), QStringLiteral("text"));
        for (const FieldDate &date : fieldDates()) {
            QCOMPARE(stored(1, columnName(date.column)).toString(), date.first.toString(QStringLiteral("yyyy-MM-dd")));
            QCOMPARE(storedType(1, columnName(date.column)), QStringLiteral("text"));
        }
        // No picture was loaded, so the column is NULL.
        QCOMPARE(storedType(1, QStringLiteral("picture")), QStringLiteral("null"));
        QCOMPARE(model->rowCount(), 1);

        // Reading back shows every stored value; OK without changes writes the same row.
        const QVariantList before = storedRow(1);
        {
            Details dialog(doc.get(), rowOf(1));
            dialog.show();
            for (const FieldText &text : fieldTexts())
                QCOMPARE(shownText(&dialog, QLatin1String(text.widget)), text.first);
            QCOMPARE(shownText(&dialog, QStringLiteral("locationCB")), QStringLiteral("Attic"));
            QCOMPARE(shownText(&dialog, QStringLiteral("totalPriceLE")), QStringLiteral("3750"));
            for (const FieldDate &date : fieldDates())
                QCOMPARE(widget<QDateEdit>(&dialog, QLatin1String(date.widget))->date(), date.first);
            clickOk(&dialog);
            HW_WAIT_FOR_SEARCH(model);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        // OK with no changes leaves every column of the row equal to its earlier value.
        QCOMPARE(storedRow(1), before);

        // An update writes every changed field.
        {
            Details dialog(doc.get(), rowOf(1));
            dialog.show();
            for (const FieldText &text : fieldTexts())
                typeInto(&dialog, QLatin1String(text.widget), text.second);
            typeInto(&dialog, QStringLiteral("locationCB"), QStringLiteral("Garage"));
            for (const FieldDate &date : fieldDates())
                widget<QDateEdit>(&dialog, QLatin1String(date.widget))->setDate(date.second);
            clickOk(&dialog);
            HW_WAIT_FOR_SEARCH(model);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        QCOMPARE(stored(1, QStringLiteral("id")), QVariant(qlonglong(1)));
        // "Garage" is new and gets id 3.
        QCOMPARE(stored(1, QStringLiteral("locationId")), QVariant(qlonglong(3)));
        for (const FieldText &text : fieldTexts())
            QCOMPARE(stored(1, columnName(text.column)).toString(), text.second);
        // 990 x 2 = 1980.
        QCOMPARE(stored(1, QStringLiteral("totalPrice")).toString(), QStringLiteral("1980"));
        for (const FieldDate &date : fieldDates())
            QCOMPARE(stored(1, columnName(date.column)).toString(), date.second.toString(QStringLiteral("yyyy-MM-dd")));
        // The update changed the row in place and added none.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM items")), 1);
        QCOMPARE(model->rowCount(), 1);
    }

    void picturesAreStored_data()
    {
        QTest::addColumn<bool>("update");
        // For an update the item starts with an 8 x 6 picture. Loading stores the 40 x 30 file.
        // Clearing or loading a file that is no image leaves NULL for a new item and stores the
        // integer 0 for an existing one. With no action, a new item stays NULL and an existing one
        // keeps its picture.
        QTest::addColumn<QString>("actions"); // l = load, c = clear, b = load a file that is no image
        QTest::addColumn<QString>("type");    // typeof(picture) afterwards
        QTest::addColumn<QSize>("size");      // of the stored PNG
        const QSize loaded(40, 30);
        const QSize original(8, 6);
        for (bool update : {false, true}) {
            const char *kind = update ? "update" : "insert";
            QTest::addRow("%s, none", kind) << update << "" << (update ? "blob" : "null") << (update ? original : QSize());
            QTest::addRow("%s, loaded", kind) << update << "l" << "blob" << loaded;
            QTest::addRow("%s, cleared", kind) << update << "c" << (update ? "integer" : "null") << QSize();
            QTest::addRow("%s, loaded then cleared", kind) << update << "lc" << (update ? "integer" : "null") << QSize();
            QTest::addRow("%s, cleared then loaded", kind) << update << "cl" << "blob" << loaded;
            QTest::addRow("%s, no image", kind) << update << "b" << (update ? "integer" : "null") << QSize();
        }
    }
    void picturesAreStored()
    {
        QFETCH(bool, update);
        QFETCH(QString, actions);
        QFETCH(QString, type);
        QFETCH(QSize, size);
        // The loaded file is 40 x 30, the size the "loaded" rows expect.
        const QString picture = writeImage(dir->filePath(QStringLiteral("p.png")), "PNG", QSize(40, 30), Qt::blue);
        const QString notImage = dir->filePath(QStringLiteral("broken.jpg"));
        {
            // Text bytes with a .jpg name: a file that cannot be read as an image.
            QFile file(notImage);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture");
        }
        if (update) {
            QVERIFY(addItemWithPicture());
        }
        {
            Details dialog(doc.get(), update ? rowOf(1) : -1);
            dialog.show();
            QVERIFY(settlePicture(&dialog));
            // Only an existing item shows a picture when the editor opens.
            QCOMPARE(widget<QLabel>(&dialog, QStringLiteral("pictureLabel"))->pixmap().isNull(), !update);
            typeInto(&dialog, QStringLiteral("itemnameLE"), QStringLiteral("Painting"));
            for (const QChar action : actions) {
                if (action == QLatin1Char('c'))
                    clearPicture(&dialog);
                else
                    loadPicture(&dialog, action == QLatin1Char('l') ? picture : notImage);
                // Each action's file dialog must have been answered before the next action.
                QVERIFY(TestSupport::allModalsAnswered());
            }
            // OK waits for a loaded picture to be stored.
            clickOk(&dialog);
            QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
            HW_WAIT_FOR_SEARCH(model);
        }
        QCOMPARE(storedType(1, QStringLiteral("picture")), type);
        if (type == QLatin1String("integer"))
            QCOMPARE(stored(1, QStringLiteral("picture")).toInt(), 0);
        if (type == QLatin1String("blob")) {
            const QByteArray bytes = stored(1, QStringLiteral("picture")).toByteArray();
            QVERIFY(bytes.startsWith("\x89PNG"));
            QCOMPARE(QImage::fromData(bytes).size(), size);
        }
        // The editor opens with the stored picture, or with an empty area.
        Details again(doc.get(), rowOf(1));
        QVERIFY(settlePicture(&again));
        QCOMPARE(widget<QLabel>(&again, QStringLiteral("pictureLabel"))->pixmap().isNull(), type != QLatin1String("blob"));
    }

    void picturesOfAnyFormatAreStoredAsPng_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("jpeg") << "photo.jpg" << QByteArray("JPEG");
        QTest::newRow("png") << "scan.png" << QByteArray("PNG");
        QTest::newRow("bmp") << "drawing.bmp" << QByteArray("BMP");
    }
    void picturesOfAnyFormatAreStoredAsPng()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, format);
        // A plain 64 x 48 picture written in each format; it must come back as PNG of the same
        // size.
        const QString path = writeImage(dir->filePath(file), format.constData(), QSize(64, 48), Qt::white);
        Details dialog(doc.get(), -1);
        dialog.show();
        typeInto(&dialog, QStringLiteral("itemnameLE"), QStringLiteral("Photo"));
        loadPicture(&dialog, path);
        QVERIFY(TestSupport::allModalsAnswered());
        // Scaled into the picture area, never stretched.
        QTRY_VERIFY2(pictureNotFitted(&dialog, QSize(64, 48)).isEmpty(), qPrintable(pictureNotFitted(&dialog, QSize(64, 48))));
        QVERIFY(!widget<QLabel>(&dialog, QStringLiteral("pictureLabel"))->hasScaledContents());
        clickOk(&dialog);
        QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
        HW_WAIT_FOR_SEARCH(model);
        const QByteArray bytes = stored(1, QStringLiteral("picture")).toByteArray();
        QVERIFY(bytes.startsWith("\x89PNG\r\n\x1a\n"));
        QCOMPARE(QImage::fromData(bytes).size(), QSize(64, 48));
    }

    // A phone's photo loaded through the file dialog shows scaled into the
    // picture area at once, and OK, pressed while it is still being turned
    // into its stored form, waits for it without stopping the window and then
    // stores the whole picture.
    void phonePhotoIsShownAndStored_data()
    {
        QTest::addColumn<bool>("update");
        QTest::newRow("new item") << false;
        QTest::newRow("item with a picture") << true;
    }
    void phonePhotoIsShownAndStored()
    {
        QFETCH(bool, update);
        const QString path = dir->filePath(QStringLiteral("IMG_0001.jpg"));
        QVERIFY(TestSupport::writePhotoJpeg(path, phoneSize));
        // The older picture is three times taller than wide, unlike the 4:3 photo, so a fit check
        // cannot pass on the wrong picture.
        const QSize older(10, 30);
        if (update)
            QVERIFY(addItemWithPicture(TestSupport::pngBytes(older)));
        Details dialog(doc.get(), update ? rowOf(1) : -1);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // For an update, the older picture is first seen shown, so the load below replaces a
        // picture already on screen.
        if (update)
            QTRY_VERIFY2_WITH_TIMEOUT(pictureNotFitted(&dialog, older).isEmpty(),
                                      qPrintable(pictureNotFitted(&dialog, older)), 20000);
        typeInto(&dialog, QStringLiteral("itemnameLE"), QStringLiteral("Camera"));
        // Loading and storing the photo must not resize the dialog.
        const QSize dialogSize = dialog.size();

        Heartbeat heartbeat;
        loadPicture(&dialog, path);
        QVERIFY(TestSupport::allModalsAnswered());
        QTRY_VERIFY2_WITH_TIMEOUT(pictureNotFitted(&dialog, phoneSize).isEmpty(),
                                  qPrintable(pictureNotFitted(&dialog, phoneSize)), 20000);
        QCOMPARE(dialog.size(), dialogSize);

        clickOk(&dialog);
        // Right after OK the dialog is still open and not accepted, because the picture is not yet
        // stored.
        QVERIFY2(dialog.isVisible() && dialog.result() != QDialog::Accepted,
                 "OK did not wait for the picture to be stored");
        // Nothing is written while OK waits: no row for a new item, and only the existing one for
        // an update.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM items")), update ? 1 : 0);
        QTRY_COMPARE_WITH_TIMEOUT(dialog.result(), int(QDialog::Accepted), 60000);
        HW_WAIT_FOR_SEARCH(model);
        // The longest gap covers loading, decoding and storing the photo.
        QVERIFY2(heartbeat.longestGap() < 250,
                 qPrintable(QStringLiteral("the window did not answer for %1 ms").arg(heartbeat.longestGap())));
        QCOMPARE(dialog.size(), dialogSize);
        QCOMPARE(stored(1, QStringLiteral("itemName")).toString(), QStringLiteral("Camera"));
        // The stored PNG must decode to the same pixels as the photo file.
        const QString wrong = notStoredAs(stored(1, QStringLiteral("picture")).toByteArray(), path);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }

    // Cancel while OK waits for the picture closes the editor at once, and
    // the picture being made is never written.
    void cancelWhileThePictureIsStoredKeepsTheItem()
    {
        const QByteArray older = TestSupport::pngBytes(QSize(8, 6), Qt::green);
        QVERIFY(addItemWithPicture(older));
        const QString path = dir->filePath(QStringLiteral("IMG_0001.jpg"));
        QVERIFY(TestSupport::writePhotoJpeg(path, phoneSize));
        Details dialog(doc.get(), rowOf(1));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        typeInto(&dialog, QStringLiteral("itemnameLE"), QStringLiteral("Renamed"));
        loadPicture(&dialog, path);
        QVERIFY(TestSupport::allModalsAnswered());
        QTRY_VERIFY2_WITH_TIMEOUT(pictureNotFitted(&dialog, phoneSize).isEmpty(),
                                  qPrintable(pictureNotFitted(&dialog, phoneSize)), 20000);
        clickOk(&dialog);
        // OK is now waiting for the picture.
        QVERIFY2(dialog.isVisible(), "OK did not wait for the picture to be stored");

        QTest::mouseClick(widget<QPushButton>(&dialog, QStringLiteral("CancelButton")), Qt::LeftButton);
        // Cancel closes the editor at once, even while the picture is still being made.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
        // Lets the work on the picture end; the result must stay Rejected, and the row must keep
        // its old name 'a' and its old picture bytes.
        QVERIFY(settlePicture(&dialog));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(stored(1, QStringLiteral("itemName")).toString(), QStringLiteral("a"));
        QCOMPARE(stored(1, QStringLiteral("picture")).toByteArray(), older);
    }

    // An item whose stored picture is a phone's photo opens without stopping
    // the window, the picture scaled into its area, and OK keeps it as stored.
    void storedPhonePhotoOpens()
    {
        QVERIFY(addItemWithPicture(phonePng()));
        // Started before the dialog is made, so decoding the stored photo counts towards the gap.
        Heartbeat heartbeat;
        Details dialog(doc.get(), rowOf(1));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QSize dialogSize = dialog.size();
        QTRY_VERIFY2_WITH_TIMEOUT(pictureNotFitted(&dialog, phoneSize).isEmpty(),
                                  qPrintable(pictureNotFitted(&dialog, phoneSize)), 20000);
        QCOMPARE(dialog.size(), dialogSize);
        QVERIFY2(heartbeat.longestGap() < 250,
                 qPrintable(QStringLiteral("the window did not answer for %1 ms").arg(heartbeat.longestGap())));
        clickOk(&dialog);
        QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
        HW_WAIT_FOR_SEARCH(model);
        // The stored bytes are kept as they are, not encoded again.
        QVERIFY(stored(1, QStringLiteral("picture")).toByteArray() == phonePng());
    }

    // A picture that shows but cannot be stored (a 48-megapixel photo needs
    // more memory than a picture may take) is never saved as no picture: OK
    // says why and the editor stays open with all it holds.
    void pictureThatCannotBeStoredIsReported()
    {
        const QSize huge(8000, 6000);
        const QString path = dir->filePath(QStringLiteral("IMG_0048.jpg"));
        QVERIFY(TestSupport::writePhotoJpeg(path, huge));
        Details dialog(doc.get(), -1);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        typeInto(&dialog, QStringLiteral("itemnameLE"), QStringLiteral("Mural"));
        loadPicture(&dialog, path);
        QVERIFY(TestSupport::allModalsAnswered());
        QTRY_VERIFY2_WITH_TIMEOUT(pictureNotFitted(&dialog, huge).isEmpty(), qPrintable(pictureNotFitted(&dialog, huge)),
                                  20000);

        Message seen;
        // The answer waits up to 60 s, since the box appears only after storing the picture has
        // been tried.
        TestSupport::answerNextModal(
            [&seen](QWidget *modal) {
                if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                    seen = {box->icon(), box->windowTitle(), box->text()};
                    TestSupport::clickButton(box, QMessageBox::Ok);
                } else {
                    TestSupport::rejectDialog(modal);
                }
            },
            60000);
        clickOk(&dialog);
        QTRY_VERIFY_WITH_TIMEOUT(TestSupport::allModalsAnswered(), 60000);
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.title, QStringLiteral("Add Record"));
        // The text must open with the failure sentence and name the width 8000.
        QVERIFY2(seen.text.startsWith(QLatin1String("The picture could not be stored.")) && seen.text.contains(QLatin1String("8000")),
                 qPrintable(seen.text));
        QVERIFY(dialog.isVisible());
        // Nothing was written, and the typed name is still in the editor.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM items")), 0);
        QCOMPARE(shownText(&dialog, QStringLiteral("itemnameLE")), QStringLiteral("Mural"));

        // The user can go on without it.
        clearPicture(&dialog);
        clickOk(&dialog);
        QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
        HW_WAIT_FOR_SEARCH(model);
        QCOMPARE(storedType(1, QStringLiteral("picture")), QStringLiteral("null"));
    }

    void cancelledPictureDialogChangesNothing()
    {
        const QByteArray bytes = TestSupport::pngBytes(QSize(8, 6), Qt::green);
        QVERIFY(addItemWithPicture(bytes));
        Details dialog(doc.get(), rowOf(1));
        dialog.show();
        // The file dialog is cancelled, so no picture is loaded.
        TestSupport::answerNextModal(TestSupport::rejectDialog);
        QTest::mouseClick(widget<QPushButton>(&dialog, QStringLiteral("addPictureButton")), Qt::LeftButton);
        QVERIFY(TestSupport::allModalsAnswered());
        clickOk(&dialog);
        HW_WAIT_FOR_SEARCH(model);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The existing picture bytes are kept unchanged.
        QCOMPARE(stored(1, QStringLiteral("picture")).toByteArray(), bytes);
    }

    void newItemsTakeTheNextId()
    {
        QVERIFY(addItem(QStringLiteral("first"), QString()));
        QCOMPARE(stored(1, QStringLiteral("itemName")).toString(), QStringLiteral("first"));
        for (int id = 2; id <= 5; ++id)
            QVERIFY(addItem(QStringLiteral("item %1").arg(id), QString()));
        // With ids 1, 2, 4 and 5 left, the next item takes 6, one past the highest: a gap is not
        // filled.
        exec(QStringLiteral("DELETE FROM items WHERE id = 3"));
        reselect();
        QVERIFY(addItem(QStringLiteral("after a gap"), QString()));
        QCOMPARE(stored(6, QStringLiteral("itemName")).toString(), QStringLiteral("after a gap"));
        // After 6 is deleted the highest is 5 again, so the next item takes 6 once more.
        exec(QStringLiteral("DELETE FROM items WHERE id = 6"));
        reselect();
        QVERIFY(addItem(QStringLiteral("highest given again"), QString()));
        QCOMPARE(stored(6, QStringLiteral("itemName")).toString(), QStringLiteral("highest given again"));
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM items")), 5);
        QCOMPARE(model->rowCount(), 5);
        // No location was typed: every item has the unassigned location.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM items WHERE locationId = 1")), 5);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM locations")), 1);
    }

    void emptyNameKeepsTheEditorOpen()
    {
        Details dialog(doc.get(), -1);
        dialog.show();
        typeInto(&dialog, QStringLiteral("locationCB"), QStringLiteral("Garage"));
        typeInto(&dialog, QStringLiteral("decriptionLE"), QStringLiteral("kept"));
        // The only message box must be the information box about the name.
        const Message message = okWithMessage(&dialog);
        QCOMPARE(message.icon, QMessageBox::Information);
        QCOMPARE(message.title, QStringLiteral("Add Record"));
        QCOMPARE(message.text, QStringLiteral("Please provide item name!"));
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.result() != QDialog::Accepted);
        QCOMPARE(shownText(&dialog, QStringLiteral("locationCB")), QStringLiteral("Garage"));
        QCOMPARE(shownText(&dialog, QStringLiteral("decriptionLE")), QStringLiteral("kept"));
        // Nothing is written while the name is missing; "Garage" is not added either.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM items")), 0);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM locations")), 1);

        // A name of blanks is a name.
        typeInto(&dialog, QStringLiteral("itemnameLE"), QStringLiteral("  "));
        clickOk(&dialog);
        HW_WAIT_FOR_SEARCH(model);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(stored(1, QStringLiteral("itemName")).toString(), QStringLiteral("  "));
    }

    void typedLocationsAreAddedOnce()
    {
        QVERIFY(addItem(QStringLiteral("a"), QStringLiteral("Garage")));
        QCOMPARE(locationIdOf(QStringLiteral("Garage")), 2);
        QVERIFY(addItem(QStringLiteral("b"), QStringLiteral("Garage")));
        // Location names match exactly: "garage" and "Garage " are new locations 3 and 4, while
        // the second "Garage" reuses 2.
        QVERIFY(addItem(QStringLiteral("c"), QStringLiteral("garage")));
        QVERIFY(addItem(QStringLiteral("d"), QStringLiteral("Garage ")));
        QVERIFY(addItem(QStringLiteral("e"), QString()));
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM locations WHERE location = 'Garage'")), 1);
        QCOMPARE(locationIdOf(QStringLiteral("garage")), 3);
        QCOMPARE(locationIdOf(QStringLiteral("Garage ")), 4);
        // The location ids expected for items 1 to 5; the last had no location typed and so is in
        // location 1.
        const int expected[] = {2, 2, 3, 4, 1};
        for (int id = 1; id <= 5; ++id)
            QCOMPARE(stored(id, QStringLiteral("locationId")).toInt(), expected[id - 1]);
        QCOMPARE(model->rowCount(), 5);
    }

    // Two locations share a name: the one picked from the list is stored, and
    // an item keeps its own one when edited.
    void pickedLocationIsStoredById()
    {
        // Two locations named "Shed", ids 2 and 3; findData picks the second by its id.
        TestSupport::insertLocation(2, QStringLiteral("Shed"));
        TestSupport::insertLocation(3, QStringLiteral("Shed"));
        reselect();
        {
            Details dialog(doc.get(), -1);
            dialog.show();
            typeInto(&dialog, QStringLiteral("itemnameLE"), QStringLiteral("Saw"));
            auto *box = widget<QComboBox>(&dialog, QStringLiteral("locationCB"));
            HW_OPEN_LIST(box);
            QCOMPARE(box->count(), 2);
            box->setCurrentIndex(box->findData(3));
            clickOk(&dialog);
            HW_WAIT_FOR_SEARCH(model);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        QCOMPARE(stored(1, QStringLiteral("locationId")).toInt(), 3);

        Details edit(doc.get(), rowOf(1));
        edit.show();
        auto *box = widget<QComboBox>(&edit, QStringLiteral("locationCB"));
        // Shown before the list is read: the item's own one only...
        QCOMPARE(box->count(), 1);
        QCOMPARE(box->currentText(), QStringLiteral("Shed"));
        QCOMPARE(box->currentData().toInt(), 3);
        // ...and still the same one, not the first of that name, once it is.
        HW_OPEN_LIST(box);
        // Once the list is read both entries are there, and the selection stays on id 3, not on
        // the first "Shed".
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->currentText(), QStringLiteral("Shed"));
        QCOMPARE(box->currentData().toInt(), 3);
        typeInto(&edit, QStringLiteral("decriptionLE"), QStringLiteral("sharp"));
        clickOk(&edit);
        HW_WAIT_FOR_SEARCH(model);
        QCOMPARE(edit.result(), int(QDialog::Accepted));
        QCOMPARE(stored(1, QStringLiteral("locationId")).toInt(), 3);
        QCOMPARE(stored(1, QStringLiteral("description")).toString(), QStringLiteral("sharp"));
    }

    void locationsChangedElsewhereAreSeen()
    {
        // The model's location relation has been read once...
        QVERIFY(addItem(QStringLiteral("a"), QStringLiteral("Attic")));
        // ...then the location dialogs change `locations` with their own statements.
        TestSupport::insertLocation(3, QStringLiteral("Cellar"));
        // Location 2 is renamed behind the model's back.
        exec(QStringLiteral("UPDATE locations SET location = 'Loft' WHERE location = 'Attic'"));

        QVERIFY(addItem(QStringLiteral("b"), QStringLiteral("Cellar")));
        // "Cellar" is found under the id the other statement gave it, and not added again.
        QCOMPARE(stored(2, QStringLiteral("locationId")).toInt(), 3);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM locations WHERE location = 'Cellar'")), 1);

        // "Attic" no longer exists after the rename, so it is added as new id 4.
        QVERIFY(addItem(QStringLiteral("c"), QStringLiteral("Attic")));
        QCOMPARE(stored(3, QStringLiteral("locationId")).toInt(), 4);
        QCOMPARE(locationIdOf(QStringLiteral("Attic")), 4);

        // An update to a location the relation has never seen.
        TestSupport::insertLocation(5, QStringLiteral("Shed"));
        {
            Details dialog(doc.get(), rowOf(1));
            dialog.show();
            typeInto(&dialog, QStringLiteral("locationCB"), QStringLiteral("Shed"));
            clickOk(&dialog);
            HW_WAIT_FOR_SEARCH(model);
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        // An update finds "Shed" by name as id 5; the five locations are 1 to 5, with 2 now named
        // "Loft".
        QCOMPARE(stored(1, QStringLiteral("locationId")).toInt(), 5);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM locations")), 5);
        QCOMPARE(model->rowCount(), 3);
    }

    void manyLocationsAreAllFound()
    {
        // 399 locations, ids 2 to 400, inserted in one transaction.
        QSqlDatabase::database().transaction();
        for (int id = 2; id <= 400; ++id)
            TestSupport::insertLocation(id, QStringLiteral("Room %1").arg(id));
        QSqlDatabase::database().commit();
        QVERIFY(addItem(QStringLiteral("far away"), QStringLiteral("Room 399")));
        // "Room 399" is found at id 399 and no location is added.
        QCOMPARE(stored(1, QStringLiteral("locationId")).toInt(), 399);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM locations")), 400);
        QCOMPARE(model->rowCount(), 1);
    }

    void failedWritesKeepTheEditorOpen_data()
    {
        QTest::addColumn<bool>("update");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("location");
        // Rows for a new item or an update, each with the items table or the locations table
        // refusing the insert; only "Cellar" is new, so only it makes the editor insert a
        // location.
        QTest::newRow("insert item") << false << "BEFORE INSERT ON items" << "Attic";
        QTest::newRow("update item") << true << "BEFORE UPDATE ON items" << "Attic";
        QTest::newRow("new location of a new item") << false << "BEFORE INSERT ON locations" << "Cellar";
        QTest::newRow("new location of an update") << true << "BEFORE INSERT ON locations" << "Cellar";
    }
    void failedWritesKeepTheEditorOpen()
    {
        QFETCH(bool, update);
        QFETCH(QString, trigger);
        QFETCH(QString, location);
        TestSupport::insertLocation(2, QStringLiteral("Attic"));
        TestSupport::insertItem(1, QStringLiteral("Lamp"), 2);
        reselect();
        // The trigger aborts the statement with a message, and the editor's box must carry that
        // text.
        exec(QStringLiteral("CREATE TRIGGER refuse %1 BEGIN SELECT RAISE(ABORT, 'the disk said no'); END").arg(trigger));
        // The row before the failed write, compared after it.
        const QVariantList before = storedRow(1);

        Details dialog(doc.get(), update ? rowOf(1) : -1);
        dialog.show();
        typeInto(&dialog, QStringLiteral("itemnameLE"), QStringLiteral("Desk"));
        typeInto(&dialog, QStringLiteral("locationCB"), location);
        typeInto(&dialog, QStringLiteral("notesPTE"), QStringLiteral("typed notes"));
        const Message message = okWithMessage(&dialog);
        QCOMPARE(message.icon, QMessageBox::Critical);
        QVERIFY2(message.text.contains(QLatin1String("the disk said no")), qPrintable(message.text));
        QVERIFY(dialog.isVisible());
        QVERIFY(dialog.result() != QDialog::Accepted);
        QCOMPARE(shownText(&dialog, QStringLiteral("itemnameLE")), QStringLiteral("Desk"));
        QCOMPARE(shownText(&dialog, QStringLiteral("locationCB")), location);
        QCOMPARE(shownText(&dialog, QStringLiteral("notesPTE")), QStringLiteral("typed notes"));
        // Nothing changed in the table or in the file.
        HW_WAIT_FOR_SEARCH(model);
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->record(0).value(QStringLiteral("itemName")).toString(), QStringLiteral("Lamp"));
        QCOMPARE(storedRow(1), before);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM items")), 1);
        // The locations keep their two rows: no location was added.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM locations")), 2);

        // Once the database takes writes again, OK saves what was typed.
        exec(QStringLiteral("DROP TRIGGER refuse"));
        clickOk(&dialog);
        HW_WAIT_FOR_SEARCH(model);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // An update writes item 1; a new item takes id 2, one past item 1.
        const int id = update ? 1 : 2;
        QCOMPARE(stored(id, QStringLiteral("itemName")).toString(), QStringLiteral("Desk"));
        QCOMPARE(stored(id, QStringLiteral("notes")).toString(), QStringLiteral("typed notes"));
        QCOMPARE(stored(id, QStringLiteral("locationId")).toInt(), locationIdOf(location));
        // The retry leaves exactly one location with that name.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM locations WHERE location = '%1'").arg(location)), 1);
    }

    void readOnlyFileKeepsTheEditorOpen()
    {
        TestSupport::insertItem(1, QStringLiteral("Lamp"));
        // The document's connection opened again read-only, as a file that cannot be written.
        QSqlDatabase db = doc->database();
        // The model is cleared before the connection is closed, so it holds no query on it.
        model->clear();
        db.close();
        // The connection opens read-only, so every write fails as it would on a read-only file.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QVERIFY_RESULT(model->select());
        HW_WAIT_FOR_SEARCH(model);

        Details dialog(doc.get(), -1);
        dialog.show();
        typeInto(&dialog, QStringLiteral("itemnameLE"), QStringLiteral("Desk"));
        const Message message = okWithMessage(&dialog);
        QCOMPARE(message.icon, QMessageBox::Critical);
        // The message must carry the database's reason, which names the database as read-only.
        QVERIFY2(message.text.contains(QLatin1String("readonly"), Qt::CaseInsensitive), qPrintable(message.text));
        QVERIFY(dialog.isVisible());
        // A failed write leaves the document unmodified.
        QVERIFY(!doc->isModified());
        HW_WAIT_FOR_SEARCH(model);
        QCOMPARE(model->rowCount(), 1);
    }

    void cancelWritesNothing()
    {
        Details dialog(doc.get(), -1);
        dialog.show();
        typeInto(&dialog, QStringLiteral("itemnameLE"), QStringLiteral("Desk"));
        typeInto(&dialog, QStringLiteral("locationCB"), QStringLiteral("Garage"));
        QTest::mouseClick(widget<QPushButton>(&dialog, QStringLiteral("CancelButton")), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM items")), 0);
        // Cancel wrote neither the item nor the typed location.
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM locations")), 1);
    }
};

QTEST_MAIN(TestDetails)
#include "test_details.moc"
