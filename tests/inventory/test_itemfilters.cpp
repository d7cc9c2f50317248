/*
 * Applies the filter texts built by ItemFilters to a live ItemTableModel over one file.
 * initTestCase fills that file with six items whose values hold quotes, percent signs, underscores
 * and mixed case, plus a location that carries the show-all label as its real name. Each
 * data-driven test passes a filter to names(), which sets it on the shared model, waits for the
 * search and returns the sorted item names. Other tests pin the generated filter text, the table
 * of search kinds, and how nonEmptyValues handles bound values, failing statements and limits. No
 * test changes rows, so the file and model set up once serve every test.
 */
#include "inventory/itemmodel.h"
#include "common/itemfields.h"
#include "inventory/itemfilters.h"
#include "support/inventory.h"
#include "support/result.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Sets one column of one item. The column name comes from ItemFields::field(column).name and goes
// into the statement text, because only values can be bound; the value and the id are bound. A
// failed update fails the running test.
void setField(int id, int column, const QString &value)
{
    QSqlQuery q;
    q.prepare(QStringLiteral("UPDATE items SET %1 = ? WHERE id = ?").arg(QLatin1String(ItemFields::field(column).name)));
    q.addBindValue(value);
    q.addBindValue(id);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

} // namespace

// Filters applied to the real item model over a file with awkward values.
class TestItemFilters : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Created in initTestCase and shared by every test. cleanupTestCase deletes it before the
    // inventory is closed.
    ItemTableModel *model = nullptr;

    // A refused filter or a failed wait gives a one-entry list starting with "error: ". That list
    // then fails the caller's comparison, and the reason shows in the output. Sorting makes
    // results independent of the model's order.
    QStringList names(const QString &filter)
    {
        const Result applied = model->setFilter(filter);
        if (!applied)
            return {QStringLiteral("error: ") + applied.error()};
        QString why;
        if (!TestSupport::waitForSearch(model, &why))
            return {QStringLiteral("error: ") + why};
        QStringList found;
        for (int r = 0; r < model->rowCount(); ++r)
            found << model->record(r).value(ItemFields::ItemName).toString();
        found.sort();
        return found;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        TestSupport::openNewInventory(dir.filePath(QStringLiteral("f.hwd")));
        using namespace ItemFields;
        TestSupport::insertLocation(2, QStringLiteral("Attic"));
        // Item placement is Hamster cage and Desk in Attic, GRAHAM print in the shed, Tom's radio
        // in "- Show All -", and Lamp and Chair in unassigned location 1.
        TestSupport::insertLocation(3, QStringLiteral("O'Brien's shed"));
        TestSupport::insertLocation(4, QStringLiteral("- Show All -"));
        TestSupport::insertItem(1, QStringLiteral("Hamster cage"), 2);
        TestSupport::insertItem(2, QStringLiteral("GRAHAM print"), 3);
        TestSupport::insertItem(3, QStringLiteral("Tom's radio"), 4);
        TestSupport::insertItem(4, QStringLiteral("Lamp"), 1);
        TestSupport::insertItem(5, QStringLiteral("Chair"), 1);
        TestSupport::insertItem(6, QStringLiteral("Desk"), 2);
        // "a_b" beside "axb" and "Acme_Co" beside "acmeXco" show whether '_' acts as a wildcard.
        setField(1, Description, QStringLiteral("50% off"));
        setField(4, Description, QStringLiteral("a_b"));
        setField(5, Description, QStringLiteral("axb"));
        setField(2, Manufacturer, QStringLiteral("Acme_Co"));
        setField(6, Manufacturer, QStringLiteral("acmeXco"));
        setField(3, ModelName, QStringLiteral("TX-100"));
        setField(4, SerialNumber, QStringLiteral("SN'7"));
        setField(5, Category, QStringLiteral("Furniture"));
        setField(6, Category, QStringLiteral("furniture"));
        setField(1, PurchasedFrom, QStringLiteral("Pet's World"));
        // Both prices contain "100": 100 and 2100.
        setField(2, PurchasedPrice, QStringLiteral("100"));
        setField(3, PurchasedPrice, QStringLiteral("2100"));
        // These dates sit on both sides of the 2010 year boundaries. Desk has no purchase date.
        setField(1, PurchaseDate, QStringLiteral("2009-12-31"));
        setField(2, PurchaseDate, QStringLiteral("2010-01-01"));
        setField(3, PurchaseDate, QStringLiteral("2010-06-15"));
        setField(4, PurchaseDate, QStringLiteral("2010-12-31"));
        setField(5, PurchaseDate, QStringLiteral("2011-01-01"));
        model = new ItemTableModel(this, QSqlDatabase::database());
        QVERIFY_RESULT(ItemModel::configure(model));
        HW_WAIT_FOR_SEARCH(model);
        QCOMPARE(model->rowCount(), 6);
    }
    void cleanupTestCase()
    {
        delete model;
        model = nullptr;
        TestSupport::closeInventory();
    }

    void fastFilter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"Chair", "Desk", "GRAHAM print", "Hamster cage", "Lamp", "Tom's radio"};
        QTest::newRow("empty") << QString() << all;
        QTest::newRow("any case, any position") << QStringLiteral("ham") << QStringList{"GRAHAM print", "Hamster cage"};
        // The quote matches the shed location (GRAHAM print), "Pet's World" (Hamster cage), "SN'7"
        // (Lamp) and the item name "Tom's radio".
        QTest::newRow("quote in name or location") << QStringLiteral("'") << QStringList{"GRAHAM print", "Hamster cage", "Lamp", "Tom's radio"};
        QTest::newRow("location name") << QStringLiteral("attic") << QStringList{"Desk", "Hamster cage"};
        QTest::newRow("quoted location") << QStringLiteral("o'brien") << QStringList{"GRAHAM print"};
        // The pattern '%50%off%' matches "50% off" because the typed '%' matches "% ".
        QTest::newRow("percent is a wildcard") << QStringLiteral("50%off") << QStringList{"Hamster cage"};
        // '_' matches any one character, so both "a_b" (Lamp) and "axb" (Chair) match.
        QTest::newRow("underscore is any one character") << QStringLiteral("a_b") << QStringList{"Chair", "Lamp"};
        QTest::newRow("purchased price") << QStringLiteral("100") << QStringList{"GRAHAM print", "Tom's radio"};
        QTest::newRow("serial number") << QStringLiteral("sn'7") << QStringList{"Lamp"};
        // The quotes are doubled, so the whole text stays inside one LIKE literal, and no value
        // contains it.
        QTest::newRow("quote cannot end the literal") << QStringLiteral("x' OR '1'='1") << QStringList{};
        QTest::newRow("no match") << QStringLiteral("zebra") << QStringList{};
    }
    void fastFilter()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QCOMPARE(names(ItemFilters::fastFilter(text)), expected);
    }

    void fastFilterText()
    {
        // Each quote is doubled and the text is wrapped in '%'. The same LIKE is ORed over nine
        // columns, including the joined location name.
        QCOMPARE(ItemFilters::fastFilter(QStringLiteral("a'b")),
                 QStringLiteral("itemname LIKE '%a''b%' OR location LIKE '%a''b%' OR description LIKE '%a''b%'"
                                " OR manufacturer LIKE '%a''b%' OR modelName LIKE '%a''b%' OR serialNumber LIKE '%a''b%'"
                                " OR category LIKE '%a''b%' OR purchasedFrom LIKE '%a''b%' OR purchasedPrice LIKE '%a''b%'"));
    }

    void fieldSearch_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("item name") << 1 << QStringLiteral("ham") << QStringList{"GRAHAM print", "Hamster cage"};
        QTest::newRow("item name with quote") << 1 << QStringLiteral("tom's") << QStringList{"Tom's radio"};
        QTest::newRow("location") << 2 << QStringLiteral("O'Brien") << QStringList{"GRAHAM print"};
        // Here the show-all label is only a text to match, so only the item in the location of
        // that name is found.
        QTest::newRow("location named show all") << 2 << QStringLiteral("- Show All -") << QStringList{"Tom's radio"};
        QTest::newRow("description percent") << 3 << QStringLiteral("50%") << QStringList{"Hamster cage"};
        // "acme_co" matches "Acme_Co" and "acmeXco", because '_' is a wildcard and SQLite's LIKE
        // ignores ASCII case.
        QTest::newRow("manufacturer underscore") << 4 << QStringLiteral("acme_co") << QStringList{"Desk", "GRAHAM print"};
        QTest::newRow("model") << 5 << QStringLiteral("tx-") << QStringList{"Tom's radio"};
        QTest::newRow("serial number") << 6 << QStringLiteral("N'") << QStringList{"Lamp"};
        QTest::newRow("purchase price") << 8 << QStringLiteral("100") << QStringList{"GRAHAM print", "Tom's radio"};
        QTest::newRow("category any case") << 9 << QStringLiteral("FURN") << QStringList{"Chair", "Desk"};
        QTest::newRow("purchased from") << 10 << QStringLiteral("pet's") << QStringList{"Hamster cage"};
        // A NULL never matches LIKE, so an empty value keeps only the two items with a category.
        QTest::newRow("empty value: every non-null field") << 9 << QString() << QStringList{"Chair", "Desk"};
    }
    void fieldSearch()
    {
        QFETCH(int, kind);
        QFETCH(QString, value);
        QFETCH(QStringList, expected);
        // Returns null for a kind with no entry. Kind 7, the date range, has no column and is left
        // out of these rows.
        const ItemFilters::SearchKind *search = ItemFilters::searchKind(kind);
        QVERIFY(search);
        QVERIFY(search->column);
        QCOMPARE(names(ItemFilters::contains(search->column, value)), expected);
    }

    void purchaseDateRange_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("expected");
        // 2010-01-01 (GRAHAM print), 2010-06-15 (Tom's radio) and 2010-12-31 (Lamp) are in.
        // 2009-12-31 and 2011-01-01 fall just outside.
        QTest::newRow("one year, both ends included") << QDate(2010, 1, 1) << QDate(2010, 12, 31)
                                                      << QStringList{"GRAHAM print", "Lamp", "Tom's radio"};
        QTest::newRow("one day") << QDate(2009, 12, 31) << QDate(2009, 12, 31) << QStringList{"Hamster cage"};
        QTest::newRow("reversed finds nothing") << QDate(2010, 12, 31) << QDate(2010, 1, 1) << QStringList{};
    }
    void purchaseDateRange()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, expected);
        QCOMPARE(names(ItemFilters::purchaseDateRange(from, to)), expected);
    }

    void locationFilter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"Chair", "Desk", "GRAHAM print", "Hamster cage", "Lamp", "Tom's radio"};
        // The show-all label shows every item, even though a real location also has that name.
        QTest::newRow("show all") << QStringLiteral("- Show All -") << all;
        QTest::newRow("attic") << QStringLiteral("Attic") << QStringList{"Desk", "Hamster cage"};
        QTest::newRow("quoted name") << QStringLiteral("O'Brien's shed") << QStringList{"GRAHAM print"};
        // SQLite's '=' compares case-sensitively, so "attic" finds no id here, and the filter
        // finds no items.
        QTest::newRow("exact name only") << QStringLiteral("attic") << QStringList{};
    }
    void locationFilter()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        QSqlQuery q;
        q.prepare(QStringLiteral("SELECT id FROM locations WHERE location = ?"));
        q.addBindValue(name);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        // An id of -1 stands for a name no location has.
        const int id = q.next() ? q.value(0).toInt() : -1;
        QCOMPARE(names(ItemFilters::location(id, name)), expected);
    }

    void searchKinds()
    {
        // Kinds outside 1 to 10 give null.
        QVERIFY(!ItemFilters::searchKind(0));
        QVERIFY(!ItemFilters::searchKind(11));
        for (int kind = 1; kind <= 10; ++kind) {
            const ItemFilters::SearchKind *search = ItemFilters::searchKind(kind);
            QVERIFY(search);
            QCOMPARE(search->kind, kind);
            // Only the item name (line edit) and the date range (date edits) have no choices.
            QCOMPARE(search->choicesQuery == nullptr, kind == 1 || kind == 7);
            QCOMPARE(search->column == nullptr, kind == 7);
        }
        QCOMPARE(QLatin1String(ItemFilters::searchKind(7)->title), QLatin1String("Search by Purchased Date Name"));
    }

    void choicesAreDistinctAndNonEmpty()
    {
        // Both spellings are kept, so distinct values are told apart by case. The four NULL
        // categories give no choice.
        QCOMPARE(ItemFilters::nonEmptyValues(QLatin1String(ItemFilters::searchKind(9)->choicesQuery), {}, QSqlDatabase::database()),
                 QStringList({QStringLiteral("Furniture"), QStringLiteral("furniture")}));
        // The unassigned location, whose name is empty, is not offered.
        QCOMPARE(ItemFilters::nonEmptyValues(QLatin1String(ItemFilters::searchKind(2)->choicesQuery), {}, QSqlDatabase::database()),
                 QStringList({QStringLiteral("Attic"), QStringLiteral("O'Brien's shed"), QStringLiteral("- Show All -")}));
        // Bound values, in order; a failing statement gives no choices.
        QCOMPARE(ItemFilters::nonEmptyValues(QStringLiteral("SELECT itemName FROM items WHERE locationId = ? AND id > ?"
                                                            " ORDER BY id"),
                                             {2, 1}, QSqlDatabase::database()),
                 QStringList({QStringLiteral("Desk")}));
        QCOMPARE(ItemFilters::nonEmptyValues(QStringLiteral("SELECT location FROM locations WHERE location = ?"),
                                             {QStringLiteral("O'Brien's shed")}, QSqlDatabase::database()),
                 QStringList({QStringLiteral("O'Brien's shed")}));
        // The table does not exist, so the statement fails, and an empty list is expected.
        QCOMPARE(ItemFilters::nonEmptyValues(QStringLiteral("SELECT nothing FROM nowhere"), {}, QSqlDatabase::database()), QStringList());
    }

    // A limit counts the texts given, not the empty rows passed over.
    void choicesStopAtTheLimit_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("texts");
        // A limit of -1 returns every non-empty text.
        QTest::newRow("none") << -1 << QStringList({"Attic", "O'Brien's shed", "- Show All -"});
        QTest::newRow("zero") << 0 << QStringList();
        // The empty name of row 1 is skipped without counting, so a limit of 1 still yields
        // "Attic".
        QTest::newRow("one") << 1 << QStringList({"Attic"});
        QTest::newRow("two") << 2 << QStringList({"Attic", "O'Brien's shed"});
        QTest::newRow("more than there are") << 10 << QStringList({"Attic", "O'Brien's shed", "- Show All -"});
    }
    void choicesStopAtTheLimit()
    {
        QFETCH(int, limit);
        QFETCH(QStringList, texts);
        // The unassigned location comes first and has no name.
        QCOMPARE(ItemFilters::nonEmptyValues(QStringLiteral("SELECT location FROM locations ORDER BY id"), {},
                                             QSqlDatabase::database(), limit),
                 texts);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestItemFilters)
#include "test_itemfilters.moc"
