#pragma once

#include "core/AccountSettings.h"
#include "core/Money.h"
#include "core/Result.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace dorudi {
class Database;

// What a bed owes: the schedule's rows due in the window (rent, deposit, late fees, charges;
// never a waived fee) less the receipts of its tenancy. The one dues rule of the program.
struct BedDues {
    Money due;
    Money received;
    Money balance() const { return due - received; }
    // The last schedule row of the bed names the tenant shown.
    QString scheduleBedKey, name, mobile, email;
    bool scheduled = false; // the bed has active schedule rows in the window
};

// One tenancy: the running one of a bed, or a closed one picked by its bed, name and mobile.
struct Stay {
    QString bedKey;
    QString name, mobile;
    bool closed = false;
};

// One line of a tenant's account, in date order.
struct AccountLine {
    enum class Kind { Deposit, Rent, LateFee, Charge, Receipt, Settlement };
    Kind kind = Kind::Rent;
    QDate date;             // the due date of a schedule row, the payment date of a receipt
    QString text;           // "Rent", "Late fee", "Electricity", the receipt's number, ...
    QString note;           // a charge's note, a meter reading, a waiver's reason
    Money charged;          // what the line adds to the balance
    Money paid;             // what the line takes off it
    Money balance;          // running, after this line
    bool waived = false;    // a waived late fee: shown, counted nowhere
    qint64 scheduleRow = 0; // the schedule row's rowid (0 for receipts and the settlement)
    bool due = true;        // false: a schedule row past the dues window (next month's rent)
};

struct Account {
    Stay stay;
    QString email;
    QDate joining, leavingOn; // leavingOn invalid while no notice is recorded
    QList<AccountLine> lines;
    Money balance; // the last due line's running balance: equal to the board's for the bed
};

// A charge the operator adds from the account screen.
struct Charge {
    QString name; // "Electricity", "Food", "Laundry", "Damage" or any named charge
    QDate date;
    Money amount;
    QString note;
};

namespace account {

inline const QString kLateFee = QStringLiteral("Late fee");
inline const QString kElectricity = QStringLiteral("Electricity");
// A waived late fee's Status: none of the dues filters (open "Yes", settled "No") picks it.
inline const QString kWaived = QStringLiteral("Waived");

// The dues window ends on the last day of the current month.
QDate duesWindowEnd(const QDate& today);
inline QDate duesWindowStart() { return QDate(1800, 1, 1); }

// Every bed's dues in a few set-based queries, keyed by the bed key with its letters folded
// to small. `flag` picks the rows: "Yes" the running tenancies, "No" the settled ones.
QHash<QString, BedDues> loadDues(Database& db, const QDate& today,
                                 const QString& flag = QStringLiteral("Yes"));
// The same figures for one bed, over the dues window or any window of due dates.
BedDues duesOfBed(Database& db, const QString& bedKey, const QDate& today);
BedDues duesOfBed(Database& db, const QString& bedKey, const QDate& from, const QDate& to);
// What the bed's current tenancy has paid: its active receipts of any kind and date.
Money receivedOfBed(Database& db, const QString& bedKey);
QString foldKey(const QString& bedKey);

// The stay's account: every schedule row and receipt in date order with a running balance.
// A running stay's balance equals duesOfBed(today) to the paisa; a closed stay ends at its
// settlement.
Result<Account> ledger(Database& db, const Stay& stay, const QDate& today);

// Adds a charge to a running stay: one schedule row the dues rule counts like rent.
Status addCharge(Database& db, const Stay& stay, const Charge& charge);
// The electricity charge from two meter readings at the rate per unit.
Result<Charge> electricityCharge(const QString& previousReading, const QString& currentReading,
                                 Money ratePerUnit, const QDate& date);
// Waives a late fee: kept, shown as waived with its reason, counted nowhere.
Status waiveLateFee(Database& db, qint64 scheduleRow, const QString& reason, const QDate& today);
// The running stay of a bed, as its RoomGraph row names it; nothing when the bed is free.
std::optional<Stay> runningStay(Database& db, const QString& bedKey);
// The agreed monthly rent of a running stay from its next month's row on; the rows already
// written keep theirs.
Status changeRent(Database& db, const Stay& stay, const QString& rent);

// What the day's run did to the accounts.
struct DayOutcome {
    int rentRows = 0;  // months carried forward
    int lateFees = 0;  // late fee rows added
    int feesGrown = 0; // per-day fees that grew by a day
};
// Carries each staying tenant's rent forward (the current month and the next, every missed
// month between) and adds the late fees due, in one transaction; idempotent within a day.
Result<DayOutcome> runDay(Database& db, const QDate& today, const AccountSettings& settings);

} // namespace account
} // namespace dorudi
