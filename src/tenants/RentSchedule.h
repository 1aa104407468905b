#pragma once

#include "core/Result.h"

#include <QDate>
#include <QList>
#include <QString>

#include <cstdint>

namespace dorudi {
class Database;

struct ScheduleRow {
    QString type;   // "Advance" or "Rent"
    QString amount; // as stored: the typed deposit or rent, or the prorated whole number
    QDate due;
    QString smsSent; // empty on the advance row, "0" on rent rows
};

namespace schedule {

inline constexpr int kRows = 12;

// The rent for the rest of the current month: rent x 12 / 365 x m, in floating point in
// that order, rounded half to even, where m is the length of today's month less the days
// from its first to the joining date. Negative when the joining date lies in a later month.
std::int64_t proratedRent(double monthlyRent, const QDate& today, const QDate& joining);

// The twelve rows: the deposit, the prorated rent, then ten monthly rents due on the
// first of each month after today's.
QList<ScheduleRow> draft(const QDate& today, const QDate& joining, const QString& deposit,
                         const QString& rent);

// Rent rows shaped as the drafted monthly ones, due on the first of each month after
// `after`'s month up to `through`'s month.
QList<ScheduleRow> monthsAfter(const QDate& after, const QDate& through, const QString& rent);

// Adds rows to the tenant's schedule beside those written, noting the day they were written.
// Runs inside the caller's transaction.
Status append(Database& db, const QString& bedKey, const QString& name, const QString& mobile,
              const QString& email, const QList<ScheduleRow>& rows, const QDate& writtenOn);

// Replaces the tenant's running schedule on the bed (the open deposit and rent rows of the
// same bed, name and mobile) with a fresh draft, noting the day it was written (the
// reminders never make up a day before it). A rent row due on the day of one it replaces
// keeps that row's reminder state, day written and late fee. Charges, late fees and a
// settled stay's rows stay as they are. Runs inside the caller's transaction.
Status write(Database& db, const QString& bedKey, const QString& name, const QString& mobile,
             const QString& email, const QList<ScheduleRow>& rows, const QDate& writtenOn);

} // namespace schedule
} // namespace dorudi
