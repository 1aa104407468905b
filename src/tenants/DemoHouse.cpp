#include "tenants/DemoHouse.h"

#include "core/AccountSettings.h"
#include "core/BedKey.h"
#include "core/Database.h"
#include "core/HouseSettings.h"
#include "core/Money.h"
#include "payments/Account.h"
#include "payments/Receipts.h"
#include "payments/Settlement.h"
#include "rooms/Rooms.h"
#include "tenants/Admission.h"
#include "tenants/Intimation.h"
#include "tenants/PreBooking.h"

#include <QStringList>

#include <algorithm>

namespace dorudi {
namespace {

constexpr int kTenants = 30;

enum class Paid { UpToDate, OneMonthBehind };

TenantForm demoForm(Database& db, const SettingsCache& cache, const QString& name, bool woman, int i,
                    const QString& bedKey) {
    TenantForm f;
    f.formNo = admission::padFormNumber(admission::proposeFormNumber(db, cache));
    f.name = name;
    f.nationality = QStringLiteral("INDIAN");
    f.sex = woman ? QStringLiteral("F") : QStringLiteral("M");
    f.dob = QDate(1998 + i % 8, 1 + i % 12, 1 + (i * 7) % 28);
    f.email = f.name.section(QLatin1Char(' '), 0, 0).toLower() + QStringLiteral("@example.com");
    f.mobile = QStringLiteral("98450%1").arg(10000 + i * 37);
    f.whatsapp = f.mobile;
    f.city = i % 3 ? QStringLiteral("Bengaluru") : QStringLiteral("Mysuru");
    f.state = QStringLiteral("Karnataka");
    f.bedKey = bedKey;
    auto bed = admission::bedDetails(db, f.bedKey);
    f.deposit = bed ? bed->deposit : QStringLiteral("10000");
    f.rent = bed ? bed->rent : QStringLiteral("5000");
    f.bookedBy = i % 3 ? QStringLiteral("Front desk") : QStringLiteral("Owner");
    f.reference = i % 4 ? QString() : QStringLiteral("College notice board");
    f.parentName = QStringLiteral("PARENT OF ") + f.name.section(QLatin1Char(' '), 0, 0);
    f.relationship = QStringLiteral("FATHER");
    f.parentMobile = QStringLiteral("94480%1").arg(20000 + i * 41);
    f.medical = QStringLiteral("No");
    return f;
}

// A birthday `days` from today, in a leap year so that 29 February is a date too.
QDate birthdayIn(const QDate& today, int days) {
    const QDate d = today.addDays(days);
    return QDate(2000, d.month(), d.day());
}

struct Instalment {
    qint64 row = 0;
    QString type, amount;
    QDate due;
};

// The tenant's open schedule, oldest first.
Result<QList<Instalment>> openSchedule(Database& db, const QString& bedKey) {
    QList<Instalment> rows;
    Statement st = db.prepare(
        QStringLiteral("SELECT rowid, Type, Rent, DueDate FROM RepaymentSchedule WHERE RoomNo = ?1 "
                       "AND Status = 'Yes' ORDER BY DueDate, rowid"));
    st.bindAll({bedKey});
    while (st.next())
        rows.append({st.integer(0), st.text(1), st.text(2), st.date(3)});
    if (!st.ok())
        return Error{st.error()};
    return rows;
}

// Admits the tenant on the joining date and takes the payments a tenant of this kind made
// until `until`: the deposit on joining, each month's rent a few days after its due date;
// one who is up to date has also paid the rent falling due within the reminder days (so
// that no reminder is owed), one who is a month behind has not paid the last rent due.
Status admitAndPay(Database& db, const SettingsCache& cache, const TenantForm& form, Paid paid,
                   const QDate& until) {
    if (Result<TenantForm> saved = admission::save(db, form, false, form.joining); !saved)
        return saved.status();
    // The house's day runs have carried the rent forward up to `until`.
    Result<AccountSettings> fees = AccountSettings::load(db);
    if (!fees)
        return fees.status();
    if (Result<account::DayOutcome> day = account::runDay(db, until, *fees); !day)
        return day.status();
    Result<QList<Instalment>> rows = openSchedule(db, form.bedKey);
    if (!rows)
        return Status::failure(rows.error());
    const QDate horizon = until.addDays(std::max(cache.row.reminder1.toInt(), cache.row.reminder2.toInt()));
    int lastDue = -1; // the last rent due by `until`
    for (int r = 0; r < rows->size(); ++r)
        if (rows->at(r).type == QLatin1String("Rent") && rows->at(r).due <= until)
            lastDue = r;
    for (int r = 0; r < rows->size(); ++r) {
        const Instalment& due = rows->at(r);
        const bool deposit = due.type == QLatin1String("Advance");
        if (!deposit && (due.due > horizon || (paid == Paid::OneMonthBehind && r >= lastDue)))
            continue;
        if (Money::fromText(due.amount) <= Money())
            continue;
        ReceiptEntry e;
        e.kind = deposit ? ReceiptKind::Advance : ReceiptKind::Rent;
        e.bedKey = form.bedKey;
        e.amount = due.amount;
        e.narration = deposit ? QStringLiteral("Security deposit, cash") : QStringLiteral("Rent, UPI");
        // Rent is paid on or a few days after its due date, never after `until`; an early payer pays on
        // `until`.
        e.paymentDate =
            std::max(form.joining, std::min(until, due.due.addDays(static_cast<int>(due.row % 4))));
        e.name = form.name;
        e.mobile = form.mobile;
        e.email = form.email;
        if (Result<SavedReceipt> s =
                receipts::save(db, e, receipts::startNumberSetting(cache, e.kind), e.paymentDate);
            !s)
            return s.status();
    }
    if (paid == Paid::UpToDate || lastDue < 0)
        return {};
    // The house has sent its reminders on their days up to today: the unpaid rent's overdue
    // notice, and the reminders the next rent has reached. The reminder state says so, and the
    // first load owes none of them again.
    const int second = cache.row.reminder2.toInt();
    for (int r = lastDue; r < rows->size() && rows->at(r).due <= horizon; ++r) {
        const QDate due = rows->at(r).due;
        const QString state = due <= until                    ? QStringLiteral("3")
                              : until >= due.addDays(-second) ? QStringLiteral("2")
                                                              : QStringLiteral("1");
        if (Status s = db.run(QStringLiteral("UPDATE RepaymentSchedule SET SMSSent = ?2 WHERE rowid = ?1"),
                              {static_cast<long long>(rows->at(r).row), state});
            !s)
            return s;
    }
    return {};
}

// Settles the tenancy on the bed as the settlement screen does on the leaving day.
Status settle(Database& db, const QString& bedKey, const QDate& leaving) {
    const std::optional<SettlementBed> bed = settlement::loadBed(db, bedKey);
    if (!bed)
        return Status::failure(QStringLiteral("The former tenant's bed was not found."));
    const settlement::OpeningSettings opening = settlement::openingSettings(db);
    const SettlementFigures figures =
        settlement::figures(db, bedKey, bed->joining, bed->intimatedOn, bed->leavingOn, opening.noticeDays);
    SettlementRecord r;
    r.bedKey = bedKey;
    r.name = bed->name;
    r.mobile = bed->mobile;
    r.email = bed->email;
    r.joining = bed->joining;
    r.intimatedOn = bed->intimatedOn;
    r.leavingOn = figures.leavingOn;
    r.deposit = figures.deposit.toText();
    r.totalRent = figures.totalRent.toText();
    r.amountPaid = figures.paid.toText();
    r.deduction = QStringLiteral("0");
    r.deduction1 = QStringLiteral("500"); // cleaning
    const std::optional<Money> payout =
        settlement::finalPayout(r.amountPaid, r.totalRent, r.deduction, r.deduction1);
    if (!payout)
        return Status::failure(QStringLiteral("The former tenant's settlement does not add up."));
    r.finalPayout = payout->toText();
    r.chequeNo = QStringLiteral("204518");
    r.bankName = opening.bankName.isEmpty() ? QStringLiteral("State Bank of India") : opening.bankName;
    r.chequeAmount = r.finalPayout;
    if (Result<SavedSettlement> s = settlement::save(db, r, leaving, leaving); !s)
        return s.status();
    return {};
}

// A tenant of long standing, the house's first: admitted fourteen months ago and carried
// forward month by month by the day's runs since. Rent is paid two days after its due date,
// save once, five months ago, twelve days late: a late fee, paid with it. Last month's
// electricity is charged and paid a few days later.
Status longStay(Database& db, const SettingsCache& cache, const TenantForm& form, const QDate& today) {
    const AccountSettings fees = *AccountSettings::load(db);
    if (Result<TenantForm> saved = admission::save(db, form, false, form.joining); !saved)
        return saved.status();
    const QDate horizon = today.addDays(std::max(cache.row.reminder1.toInt(), cache.row.reminder2.toInt()));
    const QDate lateMonth = QDate(today.year(), today.month(), 1).addMonths(-5);
    auto pay = [&](ReceiptKind kind, const Money& amount, const QDate& on, const QString& note) -> Status {
        ReceiptEntry e;
        e.kind = kind;
        e.bedKey = form.bedKey;
        e.amount = amount.toText();
        e.narration = note;
        e.paymentDate = on;
        e.name = form.name;
        e.mobile = form.mobile;
        e.email = form.email;
        return receipts::save(db, e, receipts::startNumberSetting(cache, kind), on).status();
    };
    if (Status s = pay(ReceiptKind::Advance, Money::fromText(form.deposit), form.joining,
                       QStringLiteral("Security deposit, cash"));
        !s)
        return s;
    // What was paid by `day` goes in before and after the day's run: rent two days after its
    // due date, the late month's rent and its fee twelve days after; on the last day, whatever
    // falls due within the reminder days as well.
    QList<qint64> paidRows;
    auto payUpTo = [&](const QDate& day) -> Status {
        Result<QList<Instalment>> rows = openSchedule(db, form.bedKey);
        if (!rows)
            return Status::failure(rows.error());
        for (const Instalment& r : *rows) {
            if (r.type == QLatin1String("Advance") || paidRows.contains(r.row))
                continue;
            const bool late = r.due == lateMonth || r.type == account::kLateFee;
            QDate on = r.due == form.joining
                           ? form.joining
                           : r.due.addDays(late ? 12 - (r.due == lateMonth ? 0 : fees.graceDays + 1) : 2);
            if (day == today && r.due <= horizon)
                on = std::min(on, today);
            if (on > day)
                continue;
            if (Status s = pay(ReceiptKind::Rent, Money::fromText(r.amount), on,
                               r.type == account::kLateFee ? QStringLiteral("Late fee, UPI")
                                                           : QStringLiteral("Rent, UPI"));
                !s)
                return s;
            paidRows.append(r.row);
        }
        return {};
    };
    for (QDate day = form.joining; day <= today; day = day.addDays(1)) {
        if (day.day() != 1 && day != lateMonth.addDays(fees.graceDays + 1) && day != form.joining &&
            day != today)
            continue;
        if (Status s = payUpTo(day); !s)
            return s;
        if (Result<account::DayOutcome> run = account::runDay(db, day, fees); !run)
            return run.status();
        if (Status s = payUpTo(day); !s)
            return s;
    }
    const QDate billed = QDate(today.year(), today.month(), 1).addDays(-1);
    Result<Charge> power = account::electricityCharge(QStringLiteral("1520"), QStringLiteral("1586"),
                                                      fees.electricityRatePerUnit, billed);
    if (!power)
        return power.status();
    if (Status s = account::addCharge(db, Stay{form.bedKey, form.name, form.mobile, false}, *power); !s)
        return s;
    return pay(ReceiptKind::Rent, power->amount, std::min(today, billed.addDays(3)),
               QStringLiteral("Electricity, UPI"));
}

Status fillHouse(Database& db, const QDate& today);

} // namespace

Status fillDemoHouse(Database& db, const QDate& today) {
    // A new, empty installation: each operation still commits on its own, as the screens do,
    // but a fill cut short leaves nothing worth keeping, so the commits need not wait for the disk.
    Result<QString> journal = db.scalar(QStringLiteral("PRAGMA journal_mode"));
    Result<QString> synchronous = db.scalar(QStringLiteral("PRAGMA synchronous"));
    if (!journal || !synchronous)
        return Status::failure(journal ? synchronous.error() : journal.error());
    if (Status s = db.execScript(QStringLiteral("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;"));
        !s)
        return s;
    const Status filled = fillHouse(db, today);
    // Pragma values are the engine's own words, never typed text.
    const Status restored = db.execScript(
        QStringLiteral("PRAGMA journal_mode = %1; PRAGMA synchronous = %2;").arg(*journal, *synchronous));
    return filled ? restored : filled;
}

namespace {

Status fillHouse(Database& db, const QDate& today) {
    HouseSettings house = HouseSettings::defaults();
    house.pgName = QStringLiteral("Shanti Residency PG");
    house.pgAddress = QStringLiteral("14, 2nd Main, Koramangala 5th Block");
    house.pgCity = QStringLiteral("Bengaluru");
    house.pgTel = QStringLiteral("080 4110 2233");
    house.pgMobile = QStringLiteral("9845000111");
    house.ownerMobile = house.pgMobile;
    house.startFormNo = QStringLiteral("100");
    if (auto s = settings::save(db, house, settings::SmsSwitch::No, today); !s)
        return s.status();

    const int persons[15] = {3, 3, 2, 4, 3, 3, 2, 3, 4, 3, 2, 3, 3, 4, 3}; // 45 beds
    for (int i = 0; i < 15; ++i) {
        RoomInput r;
        r.room = QString::number((i / 5 + 1) * 100 + i % 5 + 1);
        r.persons = QString::number(persons[i]);
        r.type =
            persons[i] == 2 ? QStringLiteral("2 Sharing AC") : QStringLiteral("%1 Sharing").arg(persons[i]);
        r.rent = persons[i] == 2 ? QStringLiteral("7500")
                                 : (persons[i] == 3 ? QStringLiteral("5500") : QStringLiteral("4500"));
        r.advance = QString::number(r.rent.toInt() * 2);
        r.facilities = QStringLiteral("Cot, mattress, cupboard, Wi-Fi");
        r.ladies = i < 8;
        r.negotiable = i % 4 == 0;
        if (Status s = rooms::saveNew(db, r); !s)
            return s;
    }

    const QStringList women = {
        QStringLiteral("ASHA RAO"),      QStringLiteral("MEERA IYER"),      QStringLiteral("FATIMA BEGUM"),
        QStringLiteral("PRIYA NAIR"),    QStringLiteral("KAVYA SHETTY"),    QStringLiteral("DIVYA MENON"),
        QStringLiteral("LAKSHMI PATIL"), QStringLiteral("ANANYA KULKARNI"), QStringLiteral("SNEHA REDDY"),
        QStringLiteral("POOJA THAKUR"),  QStringLiteral("NEHA GUPTA"),      QStringLiteral("RITU BANSAL"),
        QStringLiteral("SHRUTI JOSHI"),  QStringLiteral("APARNA DAS"),      QStringLiteral("SWATHI GOWDA")};
    const QStringList men = {
        QStringLiteral("RAVI KUMAR"),    QStringLiteral("ARJUN SINGH"),   QStringLiteral("IMRAN KHAN"),
        QStringLiteral("VIKRAM DESAI"),  QStringLiteral("KARTHIK S"),     QStringLiteral("ROHAN MEHTA"),
        QStringLiteral("SURESH BABU"),   QStringLiteral("ANIL VERMA"),    QStringLiteral("NIKHIL JAIN"),
        QStringLiteral("PRAKASH HEGDE"), QStringLiteral("JOSEPH MATHEW"), QStringLiteral("AMIT SHARMA"),
        QStringLiteral("DEEPAK YADAV"),  QStringLiteral("SANJAY PILLAI"), QStringLiteral("VARUN KAPOOR")};
    // Late rent costs Rs. 200 once the five days of grace are over; electricity Rs. 9 a unit.
    AccountSettings fees;
    fees.lateFeesOn = true;
    fees.graceDays = 5;
    fees.flatFee = Money::rupees(200);
    fees.electricityRatePerUnit = Money::rupees(9);
    if (Status s = fees.save(db); !s)
        return s;

    SettingsCache cache = SettingsCache::load(db);
    {
        const QStringList beds = admission::freeBeds(db, QStringLiteral("M"));
        if (beds.isEmpty())
            return Status::failure(
                QStringLiteral("The demonstration house has no free bed for its tenant of long standing."));
        TenantForm f =
            demoForm(db, cache, QStringLiteral("GANESH MURTHY"), false, kTenants + 1, beds.first());
        f.joining = today.addMonths(-14);
        f.formDate = f.joining;
        f.age = QString::number(admission::age(f.dob, f.formDate));
        if (Status s = longStay(db, cache, f, today); !s)
            return s;
    }
    for (int i = 0; i < kTenants; ++i) {
        const bool woman = i % 2 == 0;
        const QStringList beds = admission::freeBeds(db, woman ? QStringLiteral("F") : QStringLiteral("M"));
        if (beds.isEmpty())
            break;
        TenantForm f =
            demoForm(db, cache, (woman ? women : men)[i / 2], woman, i, beds[(i * 5) % beds.size()]);
        f.joining = today.addDays(-(i * 23 % 330) - 3);
        f.formDate = f.joining;
        // A few birthdays in the coming days, none today.
        if (i % 7 == 2)
            f.dob = birthdayIn(today, 2 + i / 7 * 2);
        f.age = QString::number(admission::age(f.dob, f.formDate));
        if (Status s = admitAndPay(db, cache, f, i % 9 == 4 ? Paid::OneMonthBehind : Paid::UpToDate, today);
            !s)
            return s;
        // One tenant has given notice, in time, and leaves within the board's look-ahead.
        if (i == 7)
            if (Result<SavedIntimation> s =
                    intimation::save(db, f.bedKey, today.addDays(-26), today.addDays(5));
                !s)
                return s.status();
    }

    // A former tenant who gave notice, paid to the end and was settled; the bed is free again.
    {
        const QStringList beds = admission::freeBeds(db, QStringLiteral("M"));
        if (beds.isEmpty())
            return Status::failure(
                QStringLiteral("The demonstration house has no free bed for its former tenant."));
        TenantForm f = demoForm(db, cache, QStringLiteral("MANOJ TIWARI"), false, kTenants, beds.last());
        f.joining = today.addDays(-240);
        f.formDate = f.joining;
        f.age = QString::number(admission::age(f.dob, f.formDate));
        const QDate intimated = today.addDays(-75), leaving = today.addDays(-40);
        if (Status s = admitAndPay(db, cache, f, Paid::UpToDate, leaving); !s)
            return s;
        if (Result<SavedIntimation> s = intimation::save(db, f.bedKey, intimated, leaving); !s)
            return s.status();
        if (Status s = settle(db, f.bedKey, leaving); !s)
            return s;
    }

    // One bed booked for a person who joins soon.
    const QStringList free = admission::freeBeds(db, std::nullopt);
    if (free.isEmpty())
        return Status::failure(QStringLiteral("The demonstration house has no free bed to pre-book."));
    return prebooking::save(db, {free.first(), today.addDays(12), QStringLiteral("NISHA PAUL"),
                                 QStringLiteral("9900112233"), QStringLiteral("3000")});
}

} // namespace

} // namespace dorudi
