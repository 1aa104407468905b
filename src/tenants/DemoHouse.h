#pragma once

#include "core/Result.h"

#include <QDate>

namespace dorudi {
class Database;

// Fills an empty installation with a small, plausible house through the same
// logic the screens use: the settings row, 15 rooms with 45 beds, 30 tenants
// admitted on varied dates, a few pre-bookings and notices of leaving.
Status fillDemoHouse(Database& db, const QDate& today);

} // namespace dorudi
