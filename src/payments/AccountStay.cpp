/*
 * Decides whether the tenant a list row names by bed, name and mobile has a running or a settled
 * stay on that bed, from the statuses of that tenant's instalments there.
 */
#include "payments/AccountStay.h"

#include "core/Database.h"

namespace dorudi::account {

Result<Stay> stayOf(Database& db, const QString& bedKey, const QString& name, const QString& mobile) {
    Stay stay{bedKey.trimmed(), name.trimmed(), mobile.trimmed(), false};
    // Both fields are trimmed first, so blanks alone count as empty; the mobile may be empty and
    // is then matched as empty.
    if (stay.bedKey.isEmpty() || stay.name.isEmpty())
        return Error{QStringLiteral("The row names no bed and tenant whose account could be shown.")};
    // A settled stay's instalments are kept with the status "No"; the running one's "Yes".
    Statement st =
        db.prepare(QStringLiteral("SELECT MIN(Status) FROM RepaymentSchedule WHERE RoomNo = ?1 COLLATE "
                                  "NOCASE AND StudentName = ?2 COLLATE NOCASE "
                                  "AND Mobile = ?3 GROUP BY Status COLLATE NOCASE"));
    // The grouping ignores case, so each distinct status comes back as one row: "yes" and "YES"
    // give one row, while "Yes" and "No" give two.
    st.bindAll({stay.bedKey, stay.name, stay.mobile});
    bool running = false, closed = false;
    while (st.next()) {
        const QString status = st.text(0).trimmed();
        running = running || status.compare(QLatin1String("Yes"), Qt::CaseInsensitive) == 0;
        closed = closed || status.compare(QLatin1String("No"), Qt::CaseInsensitive) == 0;
    }
    if (!st.ok())
        return Error{st.error()};
    if (!running && !closed)
        return Error{QStringLiteral("No account of %1 (%2) on bed %3 was found.")
                         .arg(stay.name, stay.mobile, stay.bedKey)};
    // When rows of both statuses exist the stay counts as running: it is marked closed only when
    // no "Yes" row was seen.
    stay.closed = !running;
    return stay;
}

} // namespace dorudi::account
