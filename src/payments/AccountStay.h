#pragma once

#include "core/Result.h"
#include "payments/Account.h"

namespace dorudi {
class Database;

namespace account {

// The stay a list's row names by its bed, name and mobile: the bed's running tenancy when its
// active instalments are that tenant's, otherwise the closed one of that tenant on that bed.
// Fails with a readable message when the bed has no instalments of that tenant at all.
Result<Stay> stayOf(Database& db, const QString& bedKey, const QString& name, const QString& mobile);

} // namespace account
} // namespace dorudi
