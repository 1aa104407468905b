#pragma once

#include "core/Result.h"

#include <QString>

#include <QHash>

namespace dorudi {
class Database;
}

namespace dorudi::serverschema {

// What a server database needs so that the house's statements read there as in the file:
// a collation named nocase (case-blind, as COLLATE NOCASE), and SQLite's date(), julianday()
// and the program's paise() as server functions with the same results. Safe to run again.
QString compatibilityScript();

// Makes the house on an empty server database, in one transaction: the compatibility script,
// then the house's tables. A database that already holds the house named `houseName` (the
// house's PGName, letter case aside; two unnamed houses count as one) is left as it is;
// one that holds another house, or any other table, is refused with nothing changed.
enum class Made { Created, AlreadyThere };
Result<Made> makeHouse(Database& server, const QString& houseName);

// Copies the house of `file` into the empty house made on `server`, in one transaction of the
// server's: every table row for row (the row ids kept, the numbering carried on after them),
// then each table's row count and the money of the schedule and the receipts compared on both
// sides; anything short refuses with nothing kept. A server that holds any row refuses.
struct Copied {
    QHash<QString, qint64> rows; // table (as the server names it) -> rows
    qint64 schedulePaise = 0;
    qint64 receiptPaise = 0;
};
Result<Copied> copyHouse(Database& file, Database& server);

} // namespace dorudi::serverschema
