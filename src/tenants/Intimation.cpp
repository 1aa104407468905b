/*
 * Backs the notice-of-leaving screen. It lists the occupied beds, loads a bed's tenant together
 * with the e-mail from that tenant's admission form, and reads the notice period from the settings
 * row. It takes the latest recorded intimation date as the floor that BackDatingGuard holds an
 * entered date to, and sets the seven-day window and lateness rules. `save` writes both dates on
 * the bed's RoomGraph row and runs the caller's hook, all in one transaction. The SMS confirmation
 * is built from what was stored.
 */
#include "tenants/Intimation.h"

#include "core/BedLookUp.h"
#include "core/Database.h"

#include <QLocale>

#include <cstdlib>

namespace dorudi::intimation {

QStringList occupiedBeds(Database& db) { return beds::keys(db, beds::Which::Occupied); }

QString tenantEmail(Database& db, const QString& name, const QString& mobile, const QString& bedKey) {
    Statement st = beds::tenantForm(db, QStringLiteral("EmailID"), name, mobile, bedKey);
    return st.next() ? st.text(0) : QString();
}

std::optional<NoticeBed> noticeBed(Database& db, const QString& bedKey) {
    auto bed = beds::find(db, bedKey);
    if (!bed)
        return std::nullopt;
    return NoticeBed{bed->bedKey,      bed->name,
                     bed->mobile,      tenantEmail(db, bed->name, bed->mobile, bed->bedKey),
                     bed->intimatedOn, bed->leavingOn};
}

QString storedNoticePeriod(Database& db) {
    auto days = db.scalar(QStringLiteral("SELECT intimationdays FROM PGDetails ORDER BY rowid LIMIT 1"));
    // A failed query gives the same empty text as a missing settings row.
    return days.ok() ? *days : QString();
}

QString notWholeMessage(const QString& stored) {
    const QString shown =
        stored.trimmed().isEmpty() ? QStringLiteral("empty") : QStringLiteral("\"%1\"").arg(stored);
    return QStringLiteral(
               "The notice period in the settings is not a whole number of days (%1): %2 days are used.")
        .arg(shown)
        .arg(settings::kDefaultNoticeDays);
}

QDate backDatingBound(Database& db, const QDate& today) {
    // Only well-formed dates count: a stray text would otherwise sort after every date.
    auto latest = db.scalar(QStringLiteral("SELECT max(substr(IntimatedOn, 1, 10)) FROM RoomGraph WHERE "
                                           "date(substr(IntimatedOn, 1, 10)) = substr(IntimatedOn, 1, 10)"));
    const QDate bound = latest.ok() ? QDate::fromString(*latest, Qt::ISODate) : QDate();
    // With no usable date recorded, the fallback of today minus kWindowDays + 1 (8 days) lies just
    // outside the window.
    return bound.isValid() ? bound : today.addDays(-(kWindowDays + 1));
}

bool BackDatingGuard::resetToToday(const QDate& date) {
    // Returns false when there is no bound, the date is invalid, or the date is not before the
    // bound.
    if (!m_bound.isValid() || !date.isValid() || !(m_bound > date))
        return false;
    // Suppose the bound is two days after today and the operator enters today. The first check
    // returns true and sets the hold. Later checks of today return false, so the message is not
    // repeated. Any other date before the bound still resets.
    if (m_holdingToday && date == m_today)
        return false;
    if (m_bound > m_today)
        m_holdingToday = true;
    return true;
}

bool outsideWindow(const QDate& intimatedOn, const QDate& today) {
    // A date exactly 7 days either side of today stays inside the window. A date 8 days away is
    // outside.
    return std::abs(today.daysTo(intimatedOn)) > kWindowDays;
}

bool lateNotice(const QDate& intimatedOn, const QDate& leavingOn, int noticeDays) {
    // With a 30-day notice period, leaving on intimation day + 30 counts as late, and + 31 does
    // not.
    return leavingOn <= intimatedOn.addDays(noticeDays);
}

QDate firstTimelyLeavingDate(const QDate& intimatedOn, int noticeDays) {
    // The + 1 matches lateNotice's boundary, so this date is the first one lateNotice accepts.
    return intimatedOn.addDays(noticeDays + 1);
}

Result<SavedIntimation> save(Database& db, const QString& bedKey, const QDate& intimatedOn,
                             const QDate& leavingOn, const SaveHook<SavedIntimation>& alongWith) {
    if (bedKey.trimmed().isEmpty())
        return Error{beds::kNoneChosen};
    if (!intimatedOn.isValid() || !leavingOn.isValid())
        return Error{QStringLiteral("The intimation date and the leaving date are both needed.")};
    // The bed is looked up inside the transaction, so the occupancy check and the update see the
    // same row. Every early return below leaves without committing.
    Transaction tx(db);
    if (!tx.ok())
        return Error{tx.error()};
    auto bed = beds::find(db, bedKey);
    if (!bed)
        return Error{QStringLiteral("The bed %1 does not exist.").arg(bedKey)};
    if (!bed->occupied)
        return Error{QStringLiteral("The bed %1 is not occupied: there is no tenant to give notice.")
                         .arg(bed->bedKey)};
    if (Status s =
            db.run(QStringLiteral("UPDATE RoomGraph SET LeavingOn = ?1, IntimatedOn = ?2 WHERE rowid = ?3"),
                   {leavingOn, intimatedOn, bed->rowId});
        !s)
        return Error{s.error()};
    SavedIntimation saved{bed->bedKey, bed->name,
                          bed->mobile, tenantEmail(db, bed->name, bed->mobile, bed->bedKey),
                          intimatedOn, leavingOn};
    // The hook runs after the update, so it sees the notice already written. If the hook fails,
    // the function returns before commit.
    if (Status s = runHook(alongWith, db, saved); !s)
        return Error{s.error()};
    if (Status s = tx.commit(); !s)
        return Error{s.error()};
    return saved;
}

QString confirmationText(const SavedIntimation& saved) {
    // The date uses the default QLocale, not a fixed one.
    return QStringLiteral("We confirmed to have your intimation for room no ") + saved.bedKey +
           QStringLiteral(" Dt. ") + QLocale().toString(saved.intimatedOn, QLocale::ShortFormat) +
           QStringLiteral(" Thank You.");
}

} // namespace dorudi::intimation
