#pragma once

#include <QString>
#include <QStringList>

// Texts the main window shows for the current item.
namespace RecordText {

// "3 of 12" for row 2 of 12 rows; "0 of 12" with no current row (-1).
QString rowOfCount(int row, int count);

// The non-empty parts (address, city, state, zip code) joined by ", ".
QString addressLine(const QStringList &parts);

} // namespace RecordText
