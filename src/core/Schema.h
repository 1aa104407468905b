#pragma once

#include "core/Result.h"

#include <QStringList>

namespace dorudi {
class Database;

namespace schema {

inline constexpr int kVersion = 15;

// The eleven tables, under the names the stored files have always used.
const QStringList& tableNames();
// Columns of a table in stored order (empty for an unknown table).
const QStringList& columns(const QString& table);

// A column of the house's tables under its stored name, whatever its letter case here (a server
// gives every name in small letters); any other name as given.
QString storedName(const QString& column);

// Creates the tables of an empty database in one transaction (new installations only).
Status create(Database& db);
// Whether `db` holds nothing but what this program makes, for the schema version it
// carries: the house's tables laid out exactly as the program creates them, the
// program's own indexes over plain columns, and none of anything else (no trigger,
// no view, no other table). A file of an older version may lack what later versions
// add; a newer one is refused. Reads only: nothing stored in `db` runs.
Status checkOwnObjects(Database& db);

// The house's tables `db` lacks (letter case aside), in their usual order.
Result<QStringList> missingTables(Database& db);

// The house's tables and indexes of this version for a PostgreSQL server, safe to run again:
// the same names and columns (read without quotes, so the statements' names find them), each
// of the eleven tables with a rowid of its own, and the schema's version kept in a table.
// Expects the server schema's compatibility script first (its nocase collation).
QString serverScript();

// Brings an older database forward; refuses one newer than this program and one
// that lacks the house's tables (it never makes them).
Status migrate(Database& db);

} // namespace schema
} // namespace dorudi
