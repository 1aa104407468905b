#pragma once

#include "core/Result.h"

#include <QString>

#include <optional>

namespace dorudi {
class Database;

// The house's UPI ID (virtual payment address), kept in its own one-row table.
namespace upi {

// Why a typed UPI ID cannot be stored, or nothing when it can. Empty means "no UPI ID".
std::optional<QString> addressProblem(const QString& typed);
// The stored UPI ID, or an empty text when none is set.
Result<QString> loadAddress(Database& db);
// Stores the UPI ID (trimmed); an empty text removes it.
Status saveAddress(Database& db, const QString& address);

} // namespace upi
} // namespace dorudi
