#pragma once

#include "core/BedLookUp.h"
#include "core/HouseSettings.h"
#include "core/Result.h"
#include "core/SaveHook.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace dorudi {
class Database;

// A notice of leaving as stored, with what its confirmation needs.
struct SavedIntimation {
    QString bedKey;
    QString name, mobile; // the bed's tenant
    QString email;        // from the tenant's admission form; empty when none was found
    QDate intimatedOn, leavingOn;
};

// The tenant of an occupied bed as the notice screen shows it.
struct NoticeBed {
    QString bedKey, name, mobile, email;
    QDate intimatedOn, leavingOn; // the recorded notice; invalid when none
    bool hasNotice() const { return intimatedOn.isValid(); }
};

namespace intimation {

inline const QString kOperation = QStringLiteral("Intimation Procedure");
inline const QString kBackDated = QStringLiteral("Heyyyyy Dear... Dont make me fool... this is not allowed");
inline const QString kMovedToToday = QStringLiteral("Intimation Date has been changed to Todays Date");
inline const QString kLate = QStringLiteral("Oppppppssss you are intimating me very late buddy....");
inline const QString kDeduction = QStringLiteral("Please note I may deduct some amount from your security "
                                                 "deposite, how much that I will let you know later...");
inline const QString kStored = QStringLiteral("OK, I have set up the Intimation Date");
inline const QString kMailSubject = QStringLiteral("Intimation Copy");

// An intimation date this many days either side of today stays as entered.
inline constexpr int kWindowDays = 7;

QStringList occupiedBeds(Database& db);
// The bed's tenant with the e-mail address of the tenant's own form (beds::tenantForm).
std::optional<NoticeBed> noticeBed(Database& db, const QString& bedKey);
// EmailID of the tenant's form on the bed (beds::tenantForm); empty when none.
QString tenantEmail(Database& db, const QString& name, const QString& mobile, const QString& bedKey);

// The notice period as stored in the settings row; empty when there is no row.
QString storedNoticePeriod(Database& db);
// What the operator is told when the stored period cannot be used.
QString notWholeMessage(const QString& stored);

// The latest intimation date recorded for any bed; today minus 8 days when there is none.
QDate backDatingBound(Database& db, const QDate& today);

// The once-a-second back-dating check. A date before the bound goes back to
// today with the message. When the bound itself lies after today, today cannot
// satisfy it: the operator is told once and today is then held.
class BackDatingGuard {
public:
    BackDatingGuard() = default;
    BackDatingGuard(const QDate& bound, const QDate& today) : m_bound(bound), m_today(today) {}
    // True when the date must go back to today, with the message.
    bool resetToToday(const QDate& date);
    const QDate& bound() const { return m_bound; }

private:
    QDate m_bound, m_today;
    bool m_holdingToday = false;
};

// An intimation date 8 or more days away from today, either way.
bool outsideWindow(const QDate& intimatedOn, const QDate& today);
// The leaving date on or before the intimation date plus the notice period.
bool lateNotice(const QDate& intimatedOn, const QDate& leavingOn, int noticeDays);
// The first leaving date that gives the full notice: the screen's default, so that
// a notice taken as proposed is never called late.
QDate firstTimelyLeavingDate(const QDate& intimatedOn, int noticeDays);

// Records the notice on an occupied bed in one transaction. `alongWith` runs inside it with
// the notice as stored; its failure stores nothing.
Result<SavedIntimation> save(Database& db, const QString& bedKey, const QDate& intimatedOn,
                             const QDate& leavingOn, const SaveHook<SavedIntimation>& alongWith = {});

// The confirmation SMS: the date in the system's short date form.
QString confirmationText(const SavedIntimation& saved);

} // namespace intimation
} // namespace dorudi
