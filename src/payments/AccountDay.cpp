#include "payments/Account.h"

#include "core/Database.h"
#include "payments/Settlement.h"

// The day's run over the accounts: every step is one statement over the whole house, so that
// its time does not grow with a look-up per bed.
namespace dorudi::account {

namespace {

// Paise as a stored amount reads them back ("4500", "12.5"), inside SQL (a fee is never negative).
QString amountText(const QString& paise) {
    return QStringLiteral(
               "rtrim(rtrim(((%1) / 100) || '.' || CASE WHEN (%1) % 100 < 10 THEN '0' ELSE '' END || "
               "((%1) % 100), '0'), '.')")
        .arg(paise);
}

QString daysLater(int days) { return QStringLiteral("+%1 days").arg(days); }

// Each staying tenant's rent rows up to the first of next month, every month missed
// between, never a month that starts after the day the settlement charges to (the leaving
// date, or the end of the notice period when that is later). The months follow the
// tenancy's last open rent row (its own bed, name and mobile), shaped as the drafted ones,
// at the rent of the tenant's own form as it stands now: the room's listed rent may change
// for the next tenant without touching a sitting one's.
Result<int> carryRentForward(Database& db, const QDate& today) {
    const int noticeDays = settlement::openingSettings(db).noticeDays;
    const QDate next = QDate(today.year(), today.month(), 1).addMonths(1);
    const auto before = db.scalar(QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM RepaymentSchedule"));
    if (!before)
        return Error{before.error()};
    // The last open rent row is found from the top of the bed's open rows in the due-date order of its index.
    Status s = db.run(
        QStringLiteral(
            "WITH RECURSIVE last (bed, row) AS ("
            " SELECT g.rowid, (SELECT s.rowid FROM RepaymentSchedule AS s WHERE s.Status = 'Yes' COLLATE "
            "NOCASE AND"
            "  s.RoomNo = (g.MasterRoomNo || g.RoomNo) COLLATE NOCASE AND s.Type = 'Rent' AND"
            "  s.StudentName = g.StudentName COLLATE NOCASE AND s.Mobile = g.Mobile COLLATE NOCASE AND "
            "s.DueDate > ''"
            "  ORDER BY s.DueDate DESC LIMIT 1)"
            " FROM RoomGraph AS g WHERE g.Vacant = 'No' COLLATE NOCASE AND trim(COALESCE(g.StudentName, '')) "
            "<> ''),"
            "stay (k, n, m, e, rent, leaving, due) AS ("
            " SELECT s.RoomNo, s.StudentName, s.Mobile, s.Email, s.Rent,"
            "  CASE WHEN trim(COALESCE(g.LeavingOn, '')) = '' THEN NULL ELSE MAX(substr(g.LeavingOn, 1, 10),"
            "  COALESCE(date(substr(g.IntimatedOn, 1, 10), ?2), '')) END,"
            "  date(s.DueDate, 'start of month', '+1 month')"
            " FROM last JOIN RoomGraph AS g ON g.rowid = last.bed JOIN RepaymentSchedule AS s ON s.rowid = "
            "last.row),"
            // The form's rent is read only for the tenancies that take a month today.
            "month (k, n, m, e, rent, leaving, due) AS ("
            " SELECT k, n, m, e, COALESCE((SELECT NULLIF(trim(COALESCE(t.Rent, '')), '') FROM TenantDetails "
            "AS t"
            "  WHERE t.StudentName = n COLLATE NOCASE AND t.Mobile = m COLLATE NOCASE AND t.RoomNo = k "
            "COLLATE NOCASE AND"
            "  t.Status = 'Active' COLLATE NOCASE ORDER BY t.rowid DESC LIMIT 1), rent), leaving, due"
            " FROM stay WHERE due <= ?1 AND (leaving IS NULL OR due <= leaving)"
            " UNION ALL SELECT k, n, m, e, rent, leaving, date(due, '+1 month') FROM month"
            " WHERE due < ?1 AND (leaving IS NULL OR date(due, '+1 month') <= leaving)) "
            "INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Email, Type, Rent, DueDate, Status, "
            "SMSSent) "
            "SELECT k, n, m, e, 'Rent', rent, due, 'Yes', '0' FROM month ORDER BY k, due"),
        {next, daysLater(noticeDays)});
    if (!s)
        return Error{s.error()};
    const int added = db.changes();
    if (added == 0)
        return 0;
    // Written today: the reminders make up no day before it, so a month carried forward
    // late is never chased for the days it did not exist.
    if (Status w = db.run(QStringLiteral("INSERT OR REPLACE INTO ScheduleWritten (ScheduleRow, WrittenOn) "
                                         "SELECT rowid, ?2 FROM RepaymentSchedule WHERE rowid > ?1"),
                          {before->toLongLong(), today});
        !w)
        return Error{w.error()};
    return added;
}

// The late fees: one row per open rent instalment that the bed's receipts dated up to its
// last grace day did not cover, the oldest rows paid first (the dues rule's order). Only
// instalments whose grace ran out since the last look are asked about: an instalment's fee is
// decided once. A per-day fee grows by the day to its cap while the instalment stays unpaid.
Result<DayOutcome> chargeLateFees(Database& db, const QDate& today, const AccountSettings& settings) {
    DayOutcome out;
    QDate checkedTo;
    {
        Statement st = db.prepare(QStringLiteral("SELECT FeesCheckedTo FROM AccountRun WHERE Id = 1"));
        if (st.next())
            checkedTo = st.date(0);
        if (!st.ok())
            return Error{st.error()};
    }
    // The first look ever asks about today's lateness alone: switching the fees on never
    // charges for what fell late before.
    const QDate firstLateDay = checkedTo.isValid() ? checkedTo.addDays(1) : today;
    if (Status s =
            db.run(QStringLiteral("INSERT OR REPLACE INTO AccountRun (Id, FeesCheckedTo) VALUES (1, ?1)"),
                   {checkedTo.isValid() && checkedTo > today ? checkedTo : today});
        !s)
        return Error{s.error()};
    if (!settings.lateFeesOn || !settings.problem().isEmpty())
        return out;

    const int grace = settings.graceDays;
    const bool perDay = settings.kind == AccountSettings::LateFeeKind::PerDay;
    // What the bed owed up to the instalment's due date, and what it paid (by ?9: up to a day).
    const QString owed =
        QStringLiteral("(SELECT COALESCE(SUM(%1), 0) FROM RepaymentSchedule AS t WHERE t.Status = 'Yes' "
                       "COLLATE NOCASE AND "
                       "t.RoomNo = i.RoomNo COLLATE NOCASE AND t.DueDate BETWEEN '1800-01-01' AND i.DueDate)")
            .arg(sqlPaise(QStringLiteral("t.Rent")));
    const QString paid =
        QStringLiteral(
            "(SELECT COALESCE(SUM(%1), 0) FROM Reciepts AS r WHERE r.Active = 'Yes' COLLATE NOCASE AND "
            "r.RoomNo = i.RoomNo COLLATE NOCASE AND r.PaymentDate < ?9)")
            .arg(sqlPaise(QStringLiteral("r.Amount")));
    // Days late counted to today (?3); the first late day's fee is one day's.
    const QString fee =
        perDay ? QStringLiteral("MIN(?6, ?5 * CAST(julianday(?3) - julianday(i.DueDate) - ?4 AS INTEGER))")
               : QStringLiteral("?5");
    const long long feePaise = perDay ? settings.feePerDay.paise() : settings.flatFee.paise();
    const long long cap = settings.capPerInstalment.paise();

    if (Status s =
            db.run(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS AccountLateNow (Seq INTEGER PRIMARY KEY, "
                                  "Row INTEGER NOT NULL, Paise INTEGER NOT NULL)"));
        !s)
        return Error{s.error()};
    auto clear = [&db] { return db.run(QStringLiteral("DELETE FROM temp.AccountLateNow")); };

    if (firstLateDay <= today) {
        if (Status s = clear(); !s)
            return Error{s.error()};
        // An instalment due on D is late from D + grace + 1: paid on D + grace is in time.
        Status s = db.run(
            QStringLiteral("INSERT INTO temp.AccountLateNow (Row, Paise) SELECT i.rowid, %1 "
                           "FROM RepaymentSchedule AS i WHERE i.Status = 'Yes' COLLATE NOCASE AND "
                           "i.DueDate BETWEEN ?1 AND ?2 AND i.Type = 'Rent' AND NOT EXISTS "
                           "(SELECT 1 FROM LateFeeOf AS f WHERE f.Instalment = i.rowid) AND %2 > %3 "
                           "ORDER BY i.rowid")
                .arg(fee, owed,
                     QString(paid).replace(QStringLiteral("?9"), QStringLiteral("date(i.DueDate, ?7)"))),
            {firstLateDay.addDays(-grace - 1), today.addDays(-grace - 1), today, grace, feePaise, cap,
             daysLater(grace + 1)});
        if (!s)
            return Error{s.error()};
        const auto count = db.scalar(QStringLiteral("SELECT COUNT(*) FROM temp.AccountLateNow"));
        if (!count)
            return Error{count.error()};
        out.lateFees = count->toInt();
        if (out.lateFees > 0) {
            const auto before =
                db.scalar(QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM RepaymentSchedule"));
            if (!before)
                return Error{before.error()};
            // Added in the order of the list, so that the n-th new row is the n-th fee.
            if (Status a =
                    db.run(QStringLiteral(
                               "INSERT INTO RepaymentSchedule (RoomNo, StudentName, Mobile, Email, Type, "
                               "Rent, DueDate, "
                               "Status, SMSSent) SELECT i.RoomNo, i.StudentName, i.Mobile, i.Email, ?1, %1, "
                               "date(i.DueDate, ?2), 'Yes', NULL FROM temp.AccountLateNow AS l JOIN "
                               "RepaymentSchedule AS i "
                               "ON i.rowid = l.Row ORDER BY l.Seq")
                               .arg(amountText(QStringLiteral("l.Paise"))),
                           {kLateFee, daysLater(grace + 1)});
                !a)
                return Error{a.error()};
            const auto after = db.scalar(QStringLiteral("SELECT MAX(rowid) FROM RepaymentSchedule"));
            if (!after)
                return Error{after.error()};
            if (after->toLongLong() != before->toLongLong() + out.lateFees)
                return Error{
                    QStringLiteral("The late fees could not be numbered in order; nothing was added.")};
            if (Status a = db.run(
                    // Counted from the list's first number: a server's numbering goes on after a
                    // DELETE, where the file's starts again at 1.
                    QStringLiteral("INSERT INTO LateFeeOf (FeeRow, Instalment) SELECT ?1 + 1 + l.Seq - "
                                   "(SELECT MIN(Seq) FROM temp.AccountLateNow), l.Row "
                                   "FROM temp.AccountLateNow AS l"),
                    {before->toLongLong()});
                !a)
                return Error{a.error()};
        }
    }

    if (perDay) {
        // A fee still short of its cap at the last look was charged within cap / per-day days
        // before it; it grows while its instalment stays unpaid by every receipt so far.
        const qint64 days = (cap + feePaise - 1) / feePaise;
        const QDate lastLook = checkedTo.isValid() && checkedTo < today ? checkedTo : today;
        if (Status s = clear(); !s)
            return Error{s.error()};
        Status s = db.run(
            QStringLiteral(
                "INSERT INTO temp.AccountLateNow (Row, Paise) SELECT x.rowid, %1 "
                "FROM RepaymentSchedule AS x JOIN LateFeeOf AS f ON f.FeeRow = x.rowid "
                "JOIN RepaymentSchedule AS i ON i.rowid = f.Instalment "
                "WHERE x.Status = 'Yes' COLLATE NOCASE AND x.DueDate BETWEEN ?1 AND ?2 AND x.Type = ?8 "
                "AND i.Status = 'Yes' COLLATE NOCASE AND %1 > %2 AND %3 > %4")
                .arg(fee, sqlPaise(QStringLiteral("x.Rent")), owed, paid),
            {lastLook.addDays(-days), today, today, grace, feePaise, cap, SqlValue(), kLateFee,
             today.addDays(1)});
        if (!s)
            return Error{s.error()};
        if (Status u = db.run(
                QStringLiteral("UPDATE RepaymentSchedule SET Rent = (SELECT %1 FROM temp.AccountLateNow AS l "
                               "WHERE l.Row = RepaymentSchedule.rowid) WHERE rowid IN "
                               "(SELECT Row FROM temp.AccountLateNow)")
                    .arg(amountText(QStringLiteral("l.Paise"))));
            !u)
            return Error{u.error()};
        out.feesGrown = db.changes();
    }
    if (Status s = clear(); !s)
        return Error{s.error()};
    return out;
}

} // namespace

Result<DayOutcome> runDay(Database& db, const QDate& today, const AccountSettings& settings) {
    Transaction tx(db);
    if (!tx.ok())
        return Error{tx.error()};
    Result<int> rent = carryRentForward(db, today);
    if (!rent)
        return Error{rent.error()};
    Result<DayOutcome> fees = chargeLateFees(db, today, settings);
    if (!fees)
        return fees;
    if (Status s = tx.commit(); !s)
        return Error{s.error()};
    DayOutcome out = *fees;
    out.rentRows = *rent;
    return out;
}

} // namespace dorudi::account
