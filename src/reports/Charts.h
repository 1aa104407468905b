#pragma once

#include "core/Money.h"

#include <QDate>
#include <QList>
#include <QStringList>

namespace dorudi {
class Database;

namespace charts {

// Beds taken at the end of a month (today for the running month).
struct MonthOccupancy {
    QDate day;
    int occupied = 0;
};

// What fell due in a month and what was paid in it.
struct MonthMoney {
    QDate month; // its first day
    Money due;
    Money collected;
};

// The running tenancies' unpaid balances by how long the unpaid instalments are overdue.
struct DuesByAge {
    Money upTo30; // not yet due this month, or 0 to 30 days overdue
    Money upTo60; // 31 to 60 days
    Money over60;
    Money total() const { return upTo30 + upTo60 + over60; }
};

struct ChartsData {
    QDate today;
    int beds = 0;                    // beds in use
    int occupiedNow = 0;             // of them taken today
    QList<MonthOccupancy> occupancy; // twelve, oldest first
    QList<MonthMoney> money;         // twelve, oldest first
    DuesByAge dues;
};

// The first days of the twelve months ending with today's, oldest first.
QList<QDate> lastTwelveMonths(const QDate& today);

// Beds taken at each month's end, from the stays: the running tenants from their joining
// day, the settled ones from joining to leaving (gone on their leaving day).
QList<MonthOccupancy> occupancyByMonth(Database& db, const QDate& today);

// The schedule's amounts by due month (the running schedules, and the settled ones up to
// their leaving day) beside every receipt by payment month; the running month in full.
QList<MonthMoney> dueAndCollectedByMonth(Database& db, const QDate& today);

// The board's balances (open instalments due by the month's end less the tenancy's
// receipts), each laid on the bed's latest instalments (payments settle the oldest
// first) and aged from their due dates to today.
DuesByAge duesByAge(Database& db, const QDate& today);

// Everything the three charts and the summary show.
ChartsData load(Database& db, const QDate& today);

// The three summary lines of the owner's letter: beds occupied, collected this month, outstanding.
QStringList summaryLines(const ChartsData& data);

} // namespace charts
} // namespace dorudi
