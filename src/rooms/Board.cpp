#include "rooms/Board.h"

#include "core/Database.h"
#include "core/HouseSettings.h"

namespace dorudi::board {

namespace {

int lookAheadDays(Database& db) {
    Statement st = db.prepare(QStringLiteral("SELECT VacantShowDays FROM PGDetails ORDER BY rowid LIMIT 1"));
    if (!st.next())
        return kDefaultVacantShowDays;
    const QString text = st.text(0).trimmed();
    if (text.isEmpty() || !text[0].isDigit())
        return kDefaultVacantShowDays;
    return settings::dayCount(text);
}

const QString kScheduleFilter = QStringLiteral(
    "Status = 'Yes' COLLATE NOCASE AND DueDate BETWEEN ?1 AND ?2");
// The same with the flag bound as ?3. The dues window reaches back to 1800, so its
// date range selects nearly every row: written so that the engine walks the bed
// index (already in bed order, every column at hand) and not the due-date one.
const QString kFlaggedScheduleFilter = QStringLiteral(
    "Status = ?3 COLLATE NOCASE AND COALESCE(DueDate, '') BETWEEN ?1 AND ?2");

} // namespace

// Keys are compared the way the database compares them: ASCII letters folded.
QString foldKey(const QString& bedKey) {
    QString out = bedKey;
    for (QChar& c : out)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + 32);
    return out;
}

QDate duesWindowEnd(const QDate& today) { return QDate(today.year(), today.month(), today.daysInMonth()); }

BoardData loadBeds(Database& db, const QDate& today, bool sortedByState) {
    BoardData data;
    data.lookAheadEnd = today.addDays(lookAheadDays(db));
    const QString columns = QStringLiteral(
        "MasterRoomNo, RoomNo, StudentName, Mobile, IntimatedOn, LeavingOn, PreName, PReMobile, WillJoin, Amount, "
        "Vacant, PreBooked");
    if (auto count = db.scalar(QStringLiteral("SELECT count(*) FROM RoomGraph")))
        data.beds.reserve(count->toInt());
    Statement st = db.prepare(QStringLiteral("SELECT %1 FROM RoomGraph ORDER BY %2")
                                  .arg(columns, sortedByState ? QStringLiteral("Vacant, MasterRoomNo, RoomNo")
                                                              : QStringLiteral("MasterRoomNo, RoomNo")));
    enum { cRoom, cBed, cName, cMobile, cIntimated, cLeaving, cPreName, cPreMobile, cJoin, cAmount, cVacant, cPre };
    while (st.next()) {
        BedLine line;
        line.bedKey = st.text(cRoom) + st.text(cBed);
        line.name = st.text(cName);
        line.mobile = st.text(cMobile);
        line.intimatedOn = st.date(cIntimated);
        line.leavingOn = st.date(cLeaving);
        if (!sortedByState) {
            line.preName = st.text(cPreName);
            line.preMobile = st.text(cPreMobile);
            line.willJoin = st.date(cJoin);
            line.advancePaid = st.text(cAmount);
        }
        const QByteArrayView vacant = st.utf8(cVacant);
        line.vacant = vacant == "Yes";
        // The rules in order, each later one overriding the earlier.
        if (vacant == "No")
            line.state = BedState::Occupied;
        if (line.vacant)
            line.state = BedState::Vacant;
        line.willBeVacant = line.leavingOn.isValid() && line.leavingOn <= data.lookAheadEnd;
        if (line.willBeVacant) {
            line.state = BedState::WillBeVacant;
            data.leavingTicker += QStringLiteral("    ") + line.name + QStringLiteral(" [ Mobile No : ") + line.mobile +
                                  QStringLiteral(" | Room No : ") + line.bedKey + QStringLiteral(" ] ");
        }
        if (!sortedByState && st.utf8(cPre) == "Yes" && vacant != "No")
            line.state = BedState::PreBooked;
        data.vacant += line.vacant ? 1 : 0;
        data.willBeVacant += line.willBeVacant ? 1 : 0;
        data.beds.append(std::move(line));
    }
    return data;
}

QHash<QString, BedDues> loadDues(Database& db, const QDate& today, const QString& flag) {
    QHash<QString, BedDues> dues;
    const QDate start = duesWindowStart(), end = duesWindowEnd(today);
    // Rent due per bed, summed along the bed index. The tenant shown comes from the
    // row that sorts last by RoomNo and then as stored: the latest row, unless the
    // bed's key was written in more than one letter case.
    Statement due = db.prepare(
        QStringLiteral("SELECT g.k, g.due, g.variants, s.RoomNo, s.StudentName, s.Mobile, s.Email FROM "
                       "(SELECT lower(RoomNo) AS k, SUM(%1) AS due, MAX(rowid) AS last, "
                       "MIN(RoomNo) <> MAX(RoomNo) AS variants FROM RepaymentSchedule WHERE %2 "
                       "GROUP BY RoomNo COLLATE NOCASE) AS g "
                       "JOIN RepaymentSchedule AS s ON s.rowid = g.last")
            .arg(sqlPaise(QStringLiteral("Rent")), kFlaggedScheduleFilter));
    due.bindAll({start, end, flag});
    QStringList mixedCase;
    while (due.next()) {
        BedDues& d = dues[due.text(0)];
        d.scheduled = true;
        d.due = Money::fromPaise(due.integer(1));
        d.scheduleBedKey = due.text(3);
        d.name = due.text(4);
        d.mobile = due.text(5);
        d.email = due.text(6);
        if (due.integer(2))
            mixedCase << due.text(0);
    }
    Statement last = db.prepare(QStringLiteral("SELECT RoomNo, StudentName, Mobile, Email FROM RepaymentSchedule "
                                               "WHERE RoomNo = ?4 COLLATE NOCASE AND %1 "
                                               "ORDER BY RoomNo DESC, rowid DESC LIMIT 1")
                                    .arg(kFlaggedScheduleFilter));
    for (const QString& key : mixedCase) {
        last.reset();
        last.bindAll({start, end, flag, key});
        if (last.next()) {
            BedDues& d = dues[key];
            d.scheduleBedKey = last.text(0);
            d.name = last.text(1);
            d.mobile = last.text(2);
            d.email = last.text(3);
        }
    }
    Statement received = db.prepare(QStringLiteral("SELECT lower(RoomNo), SUM(%1) FROM Reciepts "
                                                   "WHERE Active = ?1 COLLATE NOCASE GROUP BY RoomNo COLLATE NOCASE")
                                         .arg(sqlPaise(QStringLiteral("Amount"))));
    received.bindAll({flag});
    while (received.next())
        dues[received.text(0)].received = Money::fromPaise(received.integer(1));
    return dues;
}

BedDues duesOfBed(Database& db, const QString& bedKey, const QDate& today) {
    return duesOfBed(db, bedKey, duesWindowStart(), duesWindowEnd(today));
}

BedDues duesOfBed(Database& db, const QString& bedKey, const QDate& from, const QDate& to) {
    BedDues d;
    Statement rows = db.prepare(QStringLiteral("SELECT RoomNo, StudentName, Mobile, Email, %1 AS paise "
                                               "FROM RepaymentSchedule WHERE RoomNo = ?3 COLLATE NOCASE AND %2 "
                                               "ORDER BY RoomNo, rowid")
                                    .arg(sqlPaise(QStringLiteral("Rent")), kScheduleFilter));
    rows.bindAll({from, to, bedKey});
    while (rows.next()) {
        d.scheduled = true;
        d.due += Money::fromPaise(rows.integer(u"paise"));
        d.scheduleBedKey = rows.text(u"RoomNo");
        d.name = rows.text(u"StudentName");
        d.mobile = rows.text(u"Mobile");
        d.email = rows.text(u"Email");
    }
    d.received = receivedOfBed(db, bedKey);
    return d;
}

Money receivedOfBed(Database& db, const QString& bedKey) {
    Statement paid = db.prepare(QStringLiteral("SELECT SUM(%1) FROM Reciepts "
                                               "WHERE Active = 'Yes' COLLATE NOCASE AND RoomNo = ?1 COLLATE NOCASE")
                                    .arg(sqlPaise(QStringLiteral("Amount"))));
    paid.bindAll({bedKey});
    return paid.next() ? Money::fromPaise(paid.integer(0)) : Money();
}

QString duesTicker(const QList<BedLine>& beds, const QHash<QString, BedDues>& dues) {
    QString ticker;
    for (const BedLine& bed : beds) {
        auto it = dues.constFind(foldKey(bed.bedKey));
        if (it == dues.constEnd() || !it->scheduled || it->balance() <= Money::rupees(1))
            continue;
        ticker += QStringLiteral(" [ ") + it->scheduleBedKey + QStringLiteral(" | ") + it->name +
                  QStringLiteral(" | ") + it->mobile + QStringLiteral(" | Rs. ") + it->balance().toText() +
                  QStringLiteral(" ] ");
    }
    return ticker;
}

BoardData load(Database& db, const QDate& today, bool sortedByState, const std::function<void(int)>& progress) {
    auto step = [&](int value) {
        if (progress)
            progress(value);
    };
    step(5);
    step(20);
    BoardData data = loadBeds(db, today, sortedByState);
    step(40);
    const QHash<QString, BedDues> dues = loadDues(db, today);
    step(60);
    data.duesTicker = duesTicker(data.beds, dues);
    return data;
}

} // namespace dorudi::board
