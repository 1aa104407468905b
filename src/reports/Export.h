#pragma once

#include "core/Result.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace dorudi {
class ReportTable;

namespace reports {

// Where exported lists go: the home folder's Documents/Expo.
QString exportFolder(const QString& home);

// The workbook's first line: the search text and the report kind, as the list was made.
QString exportTitle(const QString& searchText, const QString& kind);

// The report screen's file name, to the second: "TQ13-12-2026 - 11.05.09 AM.xlsx".
QString screenFileName(const QDateTime& now);
// The owner report's file name, one per kind and day: "EX - Due 13-Dec-2026.xlsx".
QString ownerFileName(const QString& kind, const QDate& day);

// The width of each column in characters, from the headers and every row: the
// spreadsheet library cannot fit columns itself.
QList<double> columnWidths(const ReportTable& table);

// Keep: a file of that name is never touched, the new one takes the next free
// name ("... (2).xlsx"). Replace: the new file takes the name's place once written.
enum class ExistingFile { Keep, Replace };

// Writes the list into a new workbook (sheet "Student Info": title in row 1, headers
// in row 2, rows from row 4) under `folder`, private to the owner. The file appears
// under its name only once complete. `progress` gets 0..100 as rows are written.
// Returns the path of the file written.
Result<QString> exportTable(const ReportTable& table, const QString& title, const QString& folder,
                            const QString& fileName, ExistingFile existing,
                            const std::function<void(int)>& progress = {});

} // namespace reports
} // namespace dorudi
