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
