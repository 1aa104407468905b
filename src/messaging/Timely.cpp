/*
 * Decides, when a sender takes a queued outbox entry, whether it should still go. whyNotNow sorts
 * entries by purpose. Birthday wishes are checked against the day they were queued. Reminders and
 * overdue notices are checked against their instalment's rows in RepaymentSchedule and against the
 * bed's dues from duesUpTo. An empty string means send, a text gives the reason to skip, and an
 * Error comes back only when the schedule cannot be read.
 */
#include "messaging/Timely.h"

#include "core/Database.h"
#include "payments/Account.h"

namespace dorudi::timely {
namespace {

QString shown(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

} // namespace

BedDues duesUpTo(Database& db, const QString& bedKey, const QDate& due) {
    return account::duesOfBed(db, bedKey, account::duesWindowStart(), due);
}

Result<QString> whyNotNow(Database& db, const outbox::Entry& e, const QDate& today) {
    namespace purpose = outbox::purpose;
    const QDate queuedOn = e.queuedAt.date();
    // A wish queued yesterday or earlier is stale; one with no valid queue date is still sent.
    if (e.purpose == purpose::kBirthdayWish)
        return queuedOn.isValid() && queuedOn < today
                   ? QStringLiteral("Not sent: the birthday has passed (queued %1)").arg(shown(queuedOn))
                   : QString();
    const bool overdue = e.purpose == purpose::kOverdueNotice;
    if (!overdue && e.purpose != purpose::kFirstReminder && e.purpose != purpose::kSecondReminder)
        return QString();
    // Queued before its instalment was noted with it: only its day is known.
    if (!e.instalmentDue.isValid())
        return queuedOn.isValid() && queuedOn < today
                   ? QStringLiteral("Not sent: out of date (queued %1)").arg(shown(queuedOn))
                   : QString();

    const QDate due = e.instalmentDue;
    Statement st = db.prepare(QStringLiteral(
        "SELECT count(*), count(CASE WHEN Status = 'Yes' COLLATE NOCASE THEN 1 END) FROM RepaymentSchedule "
        "WHERE RoomNo = ?1 COLLATE NOCASE AND RoomNo = ?1 AND Mobile = ?2 AND Type = 'Rent' AND "
        "substr(DueDate, 1, 10) = ?3"));
    st.bindAll({e.instalmentBed, e.recipient, due});
    // An aggregate query with no GROUP BY returns one row, so no row here means the read itself
    // failed.
    if (!st.next())
        return Error{st.ok() ? QStringLiteral("The rent schedule could not be read.") : st.error()};
    const qint64 rows = st.integer(0), open = st.integer(1);
    if (rows == 0)
        return QStringLiteral("Not sent: the rent due on %1 is no longer in the schedule").arg(shown(due));
    // Rows exist but none has Status 'Yes', which is taken as the account being settled.
    if (open == 0)
        return QStringLiteral("Not sent: the tenant's account is settled");
    // Dues are counted only up to this instalment, so a later unpaid month does not keep a message
    // alive for one already covered.
    const BedDues dues = duesUpTo(db, e.instalmentBed, due);
    if (dues.scheduled && dues.received >= dues.due)
        return QStringLiteral("Not sent: the rent due on %1 is paid").arg(shown(due));
    // Only the reminders lapse once today is past the due date; an overdue notice is meant for
    // after it.
    if (!overdue && today > due)
        return QStringLiteral("Not sent: the rent was due on %1").arg(shown(due));
    return QString();
}

} // namespace dorudi::timely
