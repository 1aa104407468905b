/*
 * Serves the pre-booking screen. It lists every bed and shows a bed's present or last tenant with
 * prefixed labels. It checks a booking field by field, in the screen's order, and writes the
 * reservation onto the bed's RoomGraph row inside a transaction. The tenant columns of that row
 * are left as they are.
 */
#include "tenants/PreBooking.h"

#include "core/BedLookUp.h"
#include "core/Database.h"
#include "core/Money.h"

#include <QLocale>

namespace dorudi::prebooking {
namespace {
QString shown(const QDate& d) {
    // The English (India) locale with a fixed pattern keeps the date form the same on every
    // system. An invalid date shows as empty.
    return d.isValid() ? QLocale(QLocale::English, QLocale::India).toString(d, QStringLiteral("dd-MMM-yyyy"))
                       : QString();
}
} // namespace

QStringList allBeds(Database& db) { return beds::keys(db, beds::Which::All); }

std::optional<PreBookingBedView> bedView(Database& db, const QString& bedKey) {
    auto bed = beds::find(db, bedKey);
    if (!bed)
        return std::nullopt;
    PreBookingBedView v;
    v.name = QStringLiteral("Name: ") + QStringLiteral(" ") + bed->name;
    v.mobile = QStringLiteral("Mobile: ") + QStringLiteral(" ") + bed->mobile;
    v.leavingOn = QStringLiteral("Leaving on: ") + shown(bed->leavingOn);
    // This takes the most recently added TenantDetails form whose RoomNo matches the bed key
    // regardless of letter case. With no form, joinedOn stays empty.
    Statement st = db.prepare(QStringLiteral("SELECT DOJ FROM TenantDetails WHERE RoomNo = ?1 COLLATE NOCASE "
                                             "ORDER BY RoomNo COLLATE NOCASE DESC, rowid DESC LIMIT 1"));
    st.bindAll({bed->bedKey});
    if (st.next())
        v.joinedOn = QStringLiteral("Joined On : ") + QStringLiteral(" ") + shown(st.date(u"DOJ"));
    return v;
}

std::optional<QString> firstRefusedField(const PreBooking& b) {
    // A name or mobile of blanks only is as good as none.
    if (b.name.trimmed().isEmpty())
        return QStringLiteral("TxtPreName");
    if (b.mobile.trimmed().isEmpty())
        return QStringLiteral("TxtPreMobile");
    // "." alone, 0 and 0.00 all read as nothing.
    if (b.amount.trimmed().isEmpty() || Money::fromText(b.amount) <= Money())
        return QStringLiteral("TxtAmountPaid");
    return std::nullopt;
}

std::optional<phone::Refusal> badMobile(const PreBooking& b) {
    // The mobile is checked as a single field. An empty mobile is refused earlier, by
    // firstRefusedField.
    return phone::firstRefusal({{b.mobile, "TxtPreMobile", "mobile number"}});
}

Status save(Database& db, const PreBooking& b) {
    // The order of checks is: bed chosen, required fields, mobile form, then joining date. All of
    // these run before any database work.
    if (b.bedKey.trimmed().isEmpty())
        return Status::failure(beds::kNoneChosen);
    if (auto refused = firstRefusedField(b))
        return Status::failure(QStringLiteral("%1 is required.").arg(*refused));
    if (auto bad = badMobile(b))
        return Status::failure(bad->message);
    if (!b.willJoin.isValid())
        return Status::failure(QStringLiteral("The joining date is required."));
    Transaction tx(db);
    if (!tx.ok())
        return Status::failure(tx.error());
    auto bed = beds::find(db, b.bedKey);
    if (!bed)
        return Status::failure(QStringLiteral("The bed %1 does not exist.").arg(b.bedKey));
    // The row is found by the rowid from beds::find, so a bed key typed in a different letter case
    // still updates the matched bed.
    if (Status s =
            db.run(QStringLiteral(
                       "UPDATE RoomGraph SET PreBooked = 'Yes', Amount = ?1, WillJoin = ?2, PreName = ?3, "
                       "PReMobile = ?4 WHERE rowid = ?5"),
                   {b.amount, b.willJoin, b.name, b.mobile, bed->rowId});
        !s)
        return s;
    return tx.commit();
}

} // namespace dorudi::prebooking
