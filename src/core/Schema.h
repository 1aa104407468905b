#pragma once

#include "core/Result.h"

#include <QStringList>

namespace dorudi {
class Database;

namespace schema {

inline constexpr int kVersion = 2;

// The eleven tables, under the names the stored files have always used.
const QStringList& tableNames();
// Columns of a table in stored order (empty for an unknown table).
const QStringList& columns(const QString& table);

// Creates the tables of an empty database in one transaction.
Status create(Database& db);
// Brings an older database forward; refuses one newer than this program.
Status migrate(Database& db);

} // namespace schema
} // namespace dorudi
