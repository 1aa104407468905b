/*
 * Two look-ups on TenantDetails: every distinct tenant name in sorted order, and the e-mail
 * address of the earliest stored row whose name matches, ignoring letter case.
 */
#include "messaging/Compose.h"

#include "core/Database.h"

namespace dorudi::compose {

QStringList tenantNames(Database& db) {
    QStringList names;
    Statement st =
        db.prepare(QStringLiteral("SELECT DISTINCT StudentName FROM TenantDetails ORDER BY StudentName"));
    while (st.next())
        names.append(st.text(0));
    return names;
}

QString emailOf(Database& db, const QString& name) {
    Statement st = db.prepare(QStringLiteral(
        "SELECT EmailID FROM TenantDetails WHERE StudentName = ?1 COLLATE NOCASE ORDER BY rowid LIMIT 1"));
    st.bind(1, name);
    return st.next() ? st.text(0) : QString();
}

} // namespace dorudi::compose
