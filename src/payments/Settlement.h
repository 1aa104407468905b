#pragma once

#include "core/HouseSettings.h"
#include "core/Money.h"
#include "core/Result.h"
#include "core/SaveHook.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace dorudi {
class Database;

// An occupied bed as the settlement screen loads it.
struct SettlementBed {
    QString bedKey;
    QString name, mobile;  // from the bed's RoomGraph row
    QString advance, rent; // the bed's listed advance and rent, as stored
    QDate intimatedOn;     // invalid when no notice was given
    QDate leavingOn;
    QString email; // the tenant's form; empty when none is found
    QDate joining; // invalid when no form or no joining date is stored
    bool intimated() const { return intimatedOn.isValid(); }
};

// The stay and its money, worked out for the dates shown.
struct SettlementFigures {
    QDate leavingOn; // after the notice rule
    Money deposit;   // the open schedule's advance row
    Money totalRent; // the open schedule's other rows due within the stay
    Money paid;      // the bed's active receipts, of both kinds
    int daysStayed = 0;
};

// One settlement as stored: the dates as shown and every amount as the text of its box.
struct SettlementRecord {
    QString bedKey, name, mobile, email;
    QDate joining, intimatedOn, leavingOn;
    QString deposit, totalRent, amountPaid, deduction, deduction1, finalPayout;
    QString chequeNo, bankName, chequeAmount;
};

// What the follow-ups of a committed settlement need: the slip, the SMS and the e-mail.
struct SavedSettlement {
    SettlementRecord record;
    QDate settledOn;      // the cheque date stored
    QDate screenOpenedOn; // names the slip's file
};

namespace settlement {

inline const QString kOperation = QStringLiteral("Settelment Procedure");
inline const QString kConfirm = QStringLiteral("Dear.... Are you Sure to settle this account ? You cant undo "
                                               "any changes Please note changes done by this process, ?");
inline const QString kNotIntimated =
    QStringLiteral(" is not yet intimated me, that he or she want to leave from here...");
inline const QString kNoBedChosen = QStringLiteral("Please choose the Room No to settle.");

struct OpeningSettings {
    int noticeDays = settings::kDefaultNoticeDays;
    bool noticeDaysUnreadable = false; // the stored period was not a whole number
    QString bankName;
};
// The notice period and the cheque's default bank from the settings row.
OpeningSettings openingSettings(Database& db);

// Bed keys of the occupied beds, in alphabetical order.
QStringList occupiedBeds(Database& db);
// Empties the slip's source table.
Status clearSlipSource(Database& db);

// The bed's row and its tenant's form (the tenant's own form on this bed when there is one).
std::optional<SettlementBed> loadBed(Database& db, const QString& bedKey);

// A leaving date less than the notice period after the notice date moves to the end of the period.
QDate applyNoticeRule(const QDate& noticeDate, const QDate& leavingOn, int noticeDays);

// Deposit, rent and payments of the bed's open tenancy, for the stay from joining to leaving
// (after the notice rule). Closed rows of earlier tenancies never count.
SettlementFigures figures(Database& db, const QString& bedKey, const QDate& joining, const QDate& noticeDate,
                          const QDate& leavingOn, int noticeDays);

// A box's text as a number; nothing when it does not hold one (empty, a lone sign or point).
std::optional<Money> readAmount(const QString& text);
// Paid less rent less both deductions; nothing while any box does not hold a number.
std::optional<Money> finalPayout(const QString& paid, const QString& rent, const QString& deduction,
                                 const QString& deduction1);

// Stores the settlement and closes the tenancy in one transaction: the record and its slip
// copy, the tenant's form, the bed's receipts, the bed and its schedule. A failure leaves every
// table as it was. `progress` receives the progress window's values. `alongWith` runs inside
// the transaction with the settlement as stored; its failure stores nothing.
Result<SavedSettlement> save(Database& db, const SettlementRecord& record, const QDate& today,
                             const QDate& screenOpenedOn, const std::function<void(int)>& progress = {},
                             const SaveHook<SavedSettlement>& alongWith = {});

// The tenant's settlement message (SMS and e-mail copy).
QString smsText(const SavedSettlement& saved);

} // namespace settlement
} // namespace dorudi
