#pragma once

#include "core/Result.h"

#include <QString>

namespace dorudi {
class ServerConnection;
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
Result<Made> makeHouse(ServerConnection& server, const QString& houseName);

} // namespace dorudi::serverschema
