#pragma once

#include "core/Result.h"

#include <QDate>

namespace dorudi {
class Database;

// Fills an empty installation with a small, plausible house through the same
// logic the screens use, dated back from `today`: the settings row, 15 rooms with
// 45 beds, 30 tenants admitted on varied dates with their deposits and monthly rents
// received (three a month behind), one notice of leaving, one pre-booking, a former
// tenant settled, and birthdays in the coming days. Nothing in it is owed a message today.
Status fillDemoHouse(Database& db, const QDate& today);

} // namespace dorudi
