#pragma once

#include "core/Money.h"
#include "payments/Account.h"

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
    bool vacant = false;       // Vacant is "Yes"
    bool willBeVacant = false; // leaving within the look-ahead window
    BedState state = BedState::Plain;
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
    // Why the beds could not all be read: the board then shows what it has and says so.
    QString error;
};

namespace board {

// Look-ahead days when the settings row is missing or its value unusable.
inline constexpr int kDefaultVacantShowDays = 15;

// The bed lines in room order, or (sorted) occupied before vacant without the booking columns.
BoardData loadBeds(Database& db, const QDate& today, bool sortedByState);
// The dues ticker for the board's beds, in board order; balances above Rs. 1 only.
QString duesTicker(const QList<BedLine>& beds, const QHash<QString, BedDues>& dues);

// Everything the board shows, in its load order; `progress` gets the progress window's values.
BoardData load(Database& db, const QDate& today, bool sortedByState = false,
               const std::function<void(int)>& progress = {});

} // namespace board
} // namespace dorudi
