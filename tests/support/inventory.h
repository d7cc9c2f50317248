#pragma once

#include <QSqlDatabase>
#include <QString>

namespace TestSupport {

// Creates a real inventory file at `path` with the full schema and opens it
// as the default connection (as the program does). Fails the test on error.
QSqlDatabase openNewInventory(const QString &path);

// Closes and removes the default connection.
void closeInventory();

// Inserts an item with the given id, name and location id; other columns stay NULL.
void insertItem(int id, const QString &name, int locationId = 1);
void insertLocation(int id, const QString &name);

// Runs one SQL statement on the default connection; fails the test, naming
// the statement, if it does not succeed.
void exec(const QString &statement);

} // namespace TestSupport

class ItemTableModel;

namespace TestSupport {

// Waits until the newest search of `model`, if one runs, has delivered all
// its rows. False, with the reason in `why`, when it failed or did not end
// within `timeoutMs`.
bool waitForSearch(ItemTableModel *model, QString *why, int timeoutMs = 120000);
// The same, but a search that failed (a damaged file) counts as ended.
bool waitForSearchEnd(ItemTableModel *model, QString *why, int timeoutMs = 120000);

} // namespace TestSupport

#define HW_WAIT_FOR_SEARCH_END(model)                                                                               \
    do {                                                                                                           \
        QString whyNotEnded_;                                                                                      \
        QVERIFY2(TestSupport::waitForSearchEnd((model), &whyNotEnded_), qPrintable(whyNotEnded_));                 \
    } while (false)

// Fails the test, saying why, unless the model's newest search ends well.
#define HW_WAIT_FOR_SEARCH(model)                                                                                   \
    do {                                                                                                           \
        QString whyNotSearched_;                                                                                   \
        QVERIFY2(TestSupport::waitForSearch((model), &whyNotSearched_), qPrintable(whyNotSearched_));             \
    } while (false)
