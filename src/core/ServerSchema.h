#pragma once

#include <QString>

namespace dorudi::serverschema {

// What a server database needs so that the house's statements read there as in the file:
// a collation named nocase (case-blind, as COLLATE NOCASE), and SQLite's date(), julianday()
// and the program's paise() as server functions with the same results. Safe to run again.
QString compatibilityScript();

} // namespace dorudi::serverschema
