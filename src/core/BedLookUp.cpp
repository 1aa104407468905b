/*
 * Reads beds from the RoomGraph table, where each row holds a room number and a bed letter that
 * BedKey joins into one key. keys() lists those keys, find() returns one row as a BedRecord, and
 * tenantForm() prepares a TenantDetails query for the caller to step through.
 */
#include "core/BedLookUp.h"

#include "core/BedKey.h"
#include "core/Database.h"

#include <algorithm>

namespace dorudi::beds {

QStringList keys(Database& db, Which which, Order order) {
    QString sql = QStringLiteral("SELECT MasterRoomNo, RoomNo FROM RoomGraph");
    // Occupied means Vacant is "No" in any letter case.
    if (which == Which::Occupied)
        sql += QStringLiteral(" WHERE Vacant = 'No' COLLATE NOCASE");
    if (order == Order::ByRoom)
        sql += QStringLiteral(" ORDER BY MasterRoomNo, RoomNo");
    Statement st = db.prepare(sql);
    QStringList list;
    while (st.next())
        list << BedKey::compose(st.text(0), st.text(1));
    // AsText is sorted here after the fetch, ignoring case and comparing as text, so "101 A", "11
    // A" and "2 A" come in that order. ByRoom is ordered by the database instead.
    if (order == Order::AsText)
        std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
    return list;
}

std::optional<BedRecord> find(Database& db, const QString& bedKey) {
    if (bedKey.trimmed().isEmpty())
        return std::nullopt;
    // "101 A" splits into room "101" and letter " A". The letter keeps its leading space, and it
    // is compared against RoomNo in that form.
    const BedKey key = BedKey::split(bedKey);
    Statement st = db.prepare(
        QStringLiteral("SELECT rowid, MasterRoomNo, RoomNo, StudentName, Mobile, Vacant, IntimatedOn, "
                       "LeavingOn FROM RoomGraph WHERE MasterRoomNo = ?1 COLLATE NOCASE AND "
                       "RoomNo = ?2 COLLATE NOCASE ORDER BY RoomNo, rowid LIMIT 1"));
    st.bindAll({key.room, key.letter});
    if (!st.next())
        return std::nullopt;
    BedRecord r;
    r.rowId = st.integer(0);
    r.bedKey = BedKey::compose(st.text(1), st.text(2));
    r.name = st.text(u"StudentName");
    r.mobile = st.text(u"Mobile");
    r.occupied = st.text(u"Vacant").compare(QLatin1String("No"), Qt::CaseInsensitive) == 0;
    r.intimatedOn = st.date(u"IntimatedOn");
    r.leavingOn = st.date(u"LeavingOn");
    return r;
}

// `columns` is pasted into the SQL text, so it must be a list of column names; the values are
// bound. A row on this bed with Status Active sorts first, then higher RoomNo, then the newest
// rowid. The statement is returned unstepped, and the caller calls next().
Statement tenantForm(Database& db, const QString& columns, const QString& name, const QString& mobile,
                     const QString& bedKey) {
    Statement st =
        db.prepare(QStringLiteral("SELECT %1 FROM TenantDetails WHERE StudentName = ?1 COLLATE NOCASE AND "
                                  "Mobile = ?2 COLLATE NOCASE ORDER BY (RoomNo = ?3 COLLATE NOCASE AND "
                                  "Status = 'Active' COLLATE NOCASE) DESC, RoomNo DESC, rowid DESC LIMIT 1")
                       .arg(columns));
    st.bindAll({name, mobile, bedKey});
    return st;
}

} // namespace dorudi::beds
