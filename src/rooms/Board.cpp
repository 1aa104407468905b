/*
 * Loads the occupancy board from the database: the look-ahead days come from the first PGDetails
 * row, each RoomGraph row becomes a BedLine with a state, and the vacant and soon-vacant counts
 * and the leaving ticker are gathered in the same pass. load then reads the dues and builds the
 * dues ticker from the beds in board order, reporting 5, 20, 40 and 60 to progress. A failed bed
 * read returns at once with its error and without a dues ticker.
 */
#include "rooms/Board.h"

#include "core/Database.h"
#include "core/HouseSettings.h"

namespace dorudi::board {

namespace {

// Falls back to kDefaultVacantShowDays when there is no row, a blank value or one not starting
// with a digit: "abc" gives 15.
int lookAheadDays(Database& db) {
    Statement st = db.prepare(QStringLiteral("SELECT VacantShowDays FROM PGDetails ORDER BY rowid LIMIT 1"));
    if (!st.next())
        return kDefaultVacantShowDays;
    const QString text = st.text(0).trimmed();
    if (text.isEmpty() || !text[0].isDigit())
        return kDefaultVacantShowDays;
    return settings::dayCount(text);
}

} // namespace

BoardData loadBeds(Database& db, const QDate& today, bool sortedByState) {
    BoardData data;
    // Example: with 15 days on the 1st the window ends on the 16th.
    data.lookAheadEnd = today.addDays(lookAheadDays(db));
    const QString columns = QStringLiteral("MasterRoomNo, RoomNo, StudentName, Mobile, IntimatedOn, "
                                           "LeavingOn, PreName, PReMobile, WillJoin, Amount, "
                                           "Vacant, PreBooked");
    // Reserving is only a speed-up: when the count query fails the list grows as rows arrive.
    if (auto count = db.scalar(QStringLiteral("SELECT count(*) FROM RoomGraph")))
        data.beds.reserve(count->toInt());
    // Sorted by state, the Vacant text orders "No" rows before "Yes" rows.
    Statement st = db.prepare(QStringLiteral("SELECT %1 FROM RoomGraph ORDER BY %2")
                                  .arg(columns, sortedByState ? QStringLiteral("Vacant, MasterRoomNo, RoomNo")
                                                              : QStringLiteral("MasterRoomNo, RoomNo")));
    // These indexes follow the order of the names in columns; the two must change together.
    enum {
        cRoom,
        cBed,
        cName,
        cMobile,
        cIntimated,
        cLeaving,
        cPreName,
        cPreMobile,
        cJoin,
        cAmount,
        cVacant,
        cPre
    };
    while (st.next()) {
        BedLine line;
        // The bed key is the room and bed text joined with nothing between them.
        line.bedKey = st.text(cRoom) + st.text(cBed);
        line.name = st.text(cName);
        line.mobile = st.text(cMobile);
        line.intimatedOn = st.date(cIntimated);
        line.leavingOn = st.date(cLeaving);
        // In the sorted board the booking fields stay empty and no bed can become PreBooked.
        if (!sortedByState) {
            line.preName = st.text(cPreName);
            line.preMobile = st.text(cPreMobile);
            line.willJoin = st.date(cJoin);
            line.advancePaid = st.text(cAmount);
        }
        const QByteArrayView vacant = st.utf8(cVacant);
        // Only an exact "Yes" marks a bed vacant; a value that is neither "Yes" nor "No" leaves
        // the state Plain unless a later rule applies.
        line.vacant = vacant == "Yes";
        // The rules in order, each later one overriding the earlier.
        if (vacant == "No")
            line.state = BedState::Occupied;
        if (line.vacant)
            line.state = BedState::Vacant;
        // Any valid leaving date on or before the window end counts, past dates included: with the
        // window ending on the 16th, the 16th counts and the 17th does not.
        line.willBeVacant = line.leavingOn.isValid() && line.leavingOn <= data.lookAheadEnd;
        if (line.willBeVacant) {
            line.state = BedState::WillBeVacant;
            data.leavingTicker += QStringLiteral("    ") + line.name + QStringLiteral(" [ Mobile No : ") +
                                  line.mobile + QStringLiteral(" | Room No : ") + line.bedKey +
                                  QStringLiteral(" ] ");
        }
        // A booking outranks every earlier state except a bed marked "No": a vacant bed leaving
        // soon but booked shows as PreBooked.
        if (!sortedByState && st.utf8(cPre) == "Yes" && vacant != "No")
            line.state = BedState::PreBooked;
        data.vacant += line.vacant ? 1 : 0;
        data.willBeVacant += line.willBeVacant ? 1 : 0;
        data.beds.append(std::move(line));
    }
    // Rows read before a failure are kept, so the board can show them along with the error.
    if (!st.ok())
        data.error = QStringLiteral("The beds of the house could not be read: ") + st.error();
    return data;
}

QString duesTicker(const QList<BedLine>& beds, const QHash<QString, BedDues>& dues) {
    QString ticker;
    for (const BedLine& bed : beds) {
        auto it = dues.constFind(account::foldKey(bed.bedKey));
        // Beds with no dues, no schedule or a balance of Rs. 1 or less are left out: exactly Rs. 1
        // is skipped.
        if (it == dues.constEnd() || !it->scheduled || it->balance() <= Money::rupees(1))
            continue;
        ticker += QStringLiteral(" [ ") + it->scheduleBedKey + QStringLiteral(" | ") + it->name +
                  QStringLiteral(" | ") + it->mobile + QStringLiteral(" | Rs. ") + it->balance().toText() +
                  QStringLiteral(" ] ");
    }
    return ticker;
}

BoardData load(Database& db, const QDate& today, bool sortedByState,
               const std::function<void(int)>& progress) {
    // A null progress callback is allowed; the steps then do nothing.
    auto step = [&](int value) {
        if (progress)
            progress(value);
    };
    step(5);
    step(20);
    BoardData data = loadBeds(db, today, sortedByState);
    // On a bed read error the dues are not read and duesTicker stays empty.
    if (!data.error.isEmpty())
        return data;
    step(40);
    const QHash<QString, BedDues> dues = account::loadDues(db, today);
    step(60);
    data.duesTicker = duesTicker(data.beds, dues);
    return data;
}

} // namespace dorudi::board
