#pragma once

#include "core/Money.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace dorudi {
class Database;

enum class BedState { Plain, Occupied, Vacant, WillBeVacant, PreBooked };

// One line of the occupancy board: one RoomGraph row.
struct BedLine {
    QString bedKey;
    QString name, mobile;
    QDate intimatedOn, leavingOn;
    QString preName, preMobile;
    QDate willJoin;
    QString advancePaid;
    bool vacant = false;        // Vacant is "Yes"
    bool willBeVacant = false;  // leaving within the look-ahead window
    BedState state = BedState::Plain;
};

// What a bed owes: the schedule's rent due in the window less the receipts of its tenancy.
struct BedDues {
    Money due;
    Money received;
    Money balance() const { return due - received; }
    // The last schedule row of the bed names the tenant shown.
    QString scheduleBedKey, name, mobile, email;
    bool scheduled = false; // the bed has active schedule rows in the window
};

struct BoardData {
    QList<BedLine> beds;
    int vacant = 0;
    int willBeVacant = 0;
    int occupied() const { return static_cast<int>(beds.size()) - vacant - willBeVacant; }
    QDate lookAheadEnd; // today + VacantShowDays
    QString leavingTicker;
    QString duesTicker;
    // Which read of a loader produced this, so a repeated answer is known as such; 0 when read in place.
    quint64 readNo = 0;
};

namespace board {

// Look-ahead days when the settings row is missing or its value unusable.
inline constexpr int kDefaultVacantShowDays = 15;

// The dues window ends on the last day of the current month.
QDate duesWindowEnd(const QDate& today);
inline QDate duesWindowStart() { return QDate(1800, 1, 1); }

// The bed lines in room order, or (sorted) occupied before vacant without the booking columns.
BoardData loadBeds(Database& db, const QDate& today, bool sortedByState);
// Every bed's dues in a few set-based queries, keyed by the bed key with its letters
// folded to small (the stored keys are matched ignoring case). `flag` picks the rows:
// "Yes" the running tenancies, "No" the settled ones. A bed with receipts but no
// schedule rows in the window has an entry too, with `scheduled` false.
QHash<QString, BedDues> loadDues(Database& db, const QDate& today, const QString& flag = QStringLiteral("Yes"));
// The same figures for one bed, the direct way: two queries. Kept as the definition
// the set-based reading is checked against.
BedDues duesOfBed(Database& db, const QString& bedKey, const QDate& today);
// The same over any window of due dates, both ends included.
BedDues duesOfBed(Database& db, const QString& bedKey, const QDate& from, const QDate& to);
// What the bed's current tenancy has paid: its active receipts of any kind and date.
Money receivedOfBed(Database& db, const QString& bedKey);
QString foldKey(const QString& bedKey);

// The dues ticker for the board's beds, in board order; balances above Rs. 1 only.
QString duesTicker(const QList<BedLine>& beds, const QHash<QString, BedDues>& dues);

// Everything the board shows, in its load order; `progress` gets the progress window's values.
BoardData load(Database& db, const QDate& today, bool sortedByState = false,
               const std::function<void(int)>& progress = {});

} // namespace board
} // namespace dorudi
