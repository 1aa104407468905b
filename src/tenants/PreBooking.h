#pragma once

#include "core/BedLookUp.h"
#include "core/PhoneNumber.h"
#include "core/Result.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace dorudi {
class Database;

// A reservation of a bed for a person who joins later. The texts are as typed.
struct PreBooking {
    QString bedKey;
    QDate willJoin;
    QString name, mobile, amount;
};

// What the booking screen shows of a bed's present (or last) tenant.
struct PreBookingBedView {
    QString name;   // "Name:  " and the tenant
    QString mobile; // "Mobile:  " and the mobile
    QString
        joinedOn; // "Joined On :  " and the latest form's joining date; empty when the bed never had a tenant
    QString leavingOn; // "Leaving on: " and the leaving date
};

namespace prebooking {

inline const QString kOperation = QStringLiteral("Pre-Book Procedure");
inline const QString kUpdated = QStringLiteral("Updated....");
inline const QString kNameChars = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ ");
inline constexpr int kNameLength = 250;
inline constexpr int kMobileLength = 10;
inline constexpr int kAmountLength = 250;

// Every bed, free or occupied, as bed keys sorted as text.
QStringList allBeds(Database& db);
std::optional<PreBookingBedView> bedView(Database& db, const QString& bedKey);

// The first field that stops the save, as its control name, in the screen's order:
// the name, the mobile, then an amount that is empty or not above nothing.
std::optional<QString> firstRefusedField(const PreBooking& booking);
// A mobile that is there but is not a phone number.
std::optional<phone::Refusal> badMobile(const PreBooking& booking);

// Writes the reservation on the bed's row in one transaction; the occupant stays as is.
Status save(Database& db, const PreBooking& booking);

} // namespace prebooking
} // namespace dorudi
