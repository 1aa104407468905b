#pragma once

#include "core/Result.h"
#include "messaging/Outbox.h"

#include <QDate>
#include <QString>

namespace dorudi {
class Database;
struct BedDues;

// Whether a day's message left queued still says the right thing when a sender takes it:
// a birthday wish only on its day, a "will be due" reminder up to its due date and while
// the instalment is open and unpaid, an overdue notice while it is open and unpaid.
namespace timely {

// The bed's account over the instalments due up to and including `due`.
BedDues duesUpTo(Database& db, const QString& bedKey, const QDate& due);

// Why the queued message should no longer go today; empty when it still should (any
// message that is not a wish or a reminder). Reads in the caller's transaction.
Result<QString> whyNotNow(Database& db, const outbox::Entry& entry, const QDate& today);

} // namespace timely
} // namespace dorudi
