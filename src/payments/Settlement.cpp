/*
 * Settles a departing tenant's stay on a bed and closes everything tied to it. openingSettings and
 * loadBed fill the screen, figures works out the deposit, rent and payments of the stay, and
 * finalPayout turns the typed amounts into the payout. save runs in one transaction. It first
 * checks that the bed still holds the loaded tenant, then writes the settlement to Settelements
 * and a slip copy to TempSettelements. It then deactivates the tenant's form, receipts and
 * schedule rows and frees the bed. A hook runs before the commit.
 */
#include "payments/Settlement.h"

#include "core/BedKey.h"
#include "core/BedLookUp.h"
#include "core/Database.h"
#include "payments/Account.h"

#include <QLocale>
#include <QRegularExpression>

namespace dorudi::settlement {
namespace {

// The bed key's room is matched against MasterRoomNo and its letter against RoomNo; when rows
// repeat, the lowest rowid is taken.
const QString kBedRow =
    QStringLiteral("SELECT rowid, * FROM RoomGraph WHERE MasterRoomNo = ?1 COLLATE NOCASE AND "
                   "RoomNo = ?2 COLLATE NOCASE ORDER BY RoomNo, rowid LIMIT 1");

// The cheque date is passed on its own because the two tables store today in different forms; the
// column list and the bind list must stay in the same order.
Status insertRecord(Database& db, const QString& table, const SettlementRecord& r,
                    const QString& chequeDate) {
    Statement st = db.prepare(
        QStringLiteral(
            "INSERT INTO %1 (StudentName, Mobile, Email, RoomNo, JoingDate, Intimatedon, LeavingOn, "
            "SecurityDeposite, TotalRent, AmountPaid, Deduction, Deduction1, FinalPayout, ChequeNo, "
            "BankName, "
            "ChequeDate, ChequeAmount) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, "
            "?15, ?16, ?17)")
            .arg(table));
    st.bindAll({r.name, r.mobile, r.email, r.bedKey, r.joining, r.intimatedOn, r.leavingOn, r.deposit,
                r.totalRent, r.amountPaid, r.deduction, r.deduction1, r.finalPayout, r.chequeNo, r.bankName,
                chequeDate, r.chequeAmount});
    return st.run();
}

} // namespace

OpeningSettings openingSettings(Database& db) {
    OpeningSettings s;
    Statement st =
        db.prepare(QStringLiteral("SELECT intimationdays, BankName FROM PGDetails ORDER BY rowid LIMIT 1"));
    QString stored;
    if (st.next()) {
        stored = st.text(0);
        s.bankName = st.text(1);
    }
    // When the stored value does not read as a notice period, noticeDays keeps its default and the
    // flag is set for the screen; a missing settings row leaves the value empty.
    if (auto days = settings::noticePeriod(stored))
        s.noticeDays = *days;
    else
        s.noticeDaysUnreadable = true;
    return s;
}

// No order is passed, unlike the receipts screen's list, which asks for room order.
QStringList occupiedBeds(Database& db) { return beds::keys(db, beds::Which::Occupied); }

Status clearSlipSource(Database& db) { return db.run(QStringLiteral("DELETE FROM TempSettelements")); }

std::optional<SettlementBed> loadBed(Database& db, const QString& bedKey) {
    const BedKey key = BedKey::split(bedKey);
    Statement st = db.prepare(kBedRow);
    st.bindAll({key.room, key.letter});
    if (!st.next())
        return std::nullopt;
    SettlementBed bed;
    bed.bedKey = bedKey;
    bed.name = st.text(u"StudentName");
    bed.mobile = st.text(u"Mobile");
    bed.advance = st.text(u"Advance");
    bed.rent = st.text(u"Rent");
    bed.intimatedOn = st.date(u"IntimatedOn");
    bed.leavingOn = st.date(u"LeavingOn");
    // Email and joining date come from the tenant's form only when the bed names a tenant; without
    // a matching form they stay empty and invalid.
    if (!bed.name.isEmpty()) {
        Statement form = beds::tenantForm(db, QStringLiteral("EmailID, DOJ"), bed.name, bed.mobile, bedKey);
        if (form.next()) {
            bed.email = form.text(u"EmailID");
            bed.joining = form.date(u"DOJ");
        }
    }
    return bed;
}

// With 30 days' notice given on day 1, day 31 is the earliest leaving day: a chosen day 20 moves
// to day 31, and a chosen day 40 stays.
QDate applyNoticeRule(const QDate& noticeDate, const QDate& leavingOn, int noticeDays) {
    const QDate earliest = noticeDate.addDays(noticeDays);
    return leavingOn < earliest ? earliest : leavingOn;
}

SettlementFigures figures(Database& db, const QString& bedKey, const QDate& joining, const QDate& noticeDate,
                          const QDate& leavingOn, int noticeDays) {
    SettlementFigures f;
    f.leavingOn = applyNoticeRule(noticeDate, leavingOn, noticeDays);
    // Both read along the indexes that lead with the open state: closed tenancies are never touched.
    // A charge dated after the leaving day (a meter read on the day of settling), or the late
    // fee of rent due within the stay, is still the stay's: the settlement closes every row,
    // so it is counted here or never.
    Statement due =
        db.prepare(QStringLiteral("SELECT s.Type, %1 FROM RepaymentSchedule AS s WHERE s.Status = 'Yes' "
                                  "COLLATE NOCASE AND s.RoomNo = ?1 COLLATE "
                                  "NOCASE AND (s.DueDate BETWEEN ?2 AND ?3 OR (s.DueDate > ?3 AND (s.Type "
                                  "NOT IN ('Advance', 'Rent', ?4) OR "
                                  "(s.Type = ?4 AND EXISTS (SELECT 1 FROM LateFeeOf AS f JOIN "
                                  "RepaymentSchedule AS i ON i.rowid = f.Instalment "
                                  "WHERE f.FeeRow = s.rowid AND i.DueDate <= ?3))))) ORDER BY s.rowid")
                       .arg(sqlPaise(QStringLiteral("s.Rent"))));
    // ?2 and ?3 bound the stay from joining to the leaving day adjusted by the notice rule; ?4 is
    // the late-fee type, counted past the leaving day only when its instalment fell due within the
    // stay.
    due.bindAll({bedKey, joining, f.leavingOn, account::kLateFee});
    while (due.next()) {
        // Amounts come as whole paise; an Advance row sets the deposit, replacing any earlier one,
        // while every other row adds to the rent.
        const Money amount = Money::fromPaise(due.integer(1));
        if (due.text(0) == QLatin1String("Advance"))
            f.deposit = amount;
        else
            f.totalRent += amount;
    }
    Statement paid =
        db.prepare(QStringLiteral("SELECT SUM(%1) FROM Reciepts WHERE Active = 'Yes' COLLATE NOCASE AND "
                                  "RoomNo = ?1 COLLATE NOCASE")
                       .arg(sqlPaise(QStringLiteral("Amount"))));
    paid.bindAll({bedKey});
    // Only active receipts of the bed count; save marks them 'No' when settling, so earlier stays'
    // payments drop out.
    if (paid.next())
        f.paid = Money::fromPaise(paid.integer(0));
    // Days run from joining to the adjusted leaving day, not counting the joining day: joining on
    // day 1 and leaving on day 31 give 30.
    f.daysStayed = static_cast<int>(joining.daysTo(f.leavingOn));
    return f;
}

std::optional<Money> readAmount(const QString& text) {
    // Accepts an optional sign, then digits with an optional point and fraction, or a point with
    // digits: "-5", "5." and ".5" pass, while "." and "1,000" give nothing.
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    const QString t = text.trimmed();
    if (!number.match(t).hasMatch())
        return std::nullopt;
    return Money::fromText(t);
}

std::optional<Money> finalPayout(const QString& paid, const QString& rent, const QString& deduction,
                                 const QString& deduction1) {
    const auto p = readAmount(paid), r = readAmount(rent), d = readAmount(deduction),
               d1 = readAmount(deduction1);
    if (!p || !r || !d || !d1)
        return std::nullopt;
    // Paid 10000, rent 7000 and deductions 500 and 200 give 2300; the result can be negative. Any
    // unreadable field gives no payout at all.
    return *p - *r - *d - *d1;
}

Result<SavedSettlement> save(Database& db, const SettlementRecord& record, const QDate& today,
                             const QDate& screenOpenedOn, const std::function<void(int)>& progress,
                             const SaveHook<SavedSettlement>& alongWith) {
    auto step = [&](int value) {
        if (progress)
            progress(value);
    };
    step(0);
    Transaction tx(db);
    if (!tx.ok())
        return Error{tx.error()};

    qint64 bedRow = 0;
    {
        const BedKey key = BedKey::split(record.bedKey);
        Statement bed = db.prepare(kBedRow);
        bed.bindAll({key.room, key.letter});
        // bed.ok() tells a bed that does not exist apart from a read that failed.
        if (!bed.next())
            return Error{bed.ok() ? QStringLiteral("The bed %1 does not exist.").arg(record.bedKey)
                                  : bed.error()};
        // Only a Vacant value of "No" (any case) counts as occupied.
        if (bed.text(u"Vacant").compare(QLatin1String("No"), Qt::CaseInsensitive) != 0)
            return Error{
                QStringLiteral("The bed %1 is not occupied: there is no stay to settle.").arg(record.bedKey)};
        // Name and mobile must match exactly as loaded, case included, or the save stops before
        // writing anything.
        if (bed.text(u"StudentName") != record.name || bed.text(u"Mobile") != record.mobile)
            return Error{
                QStringLiteral(
                    "The tenant of bed %1 has changed since it was loaded. Please choose the bed again.")
                    .arg(record.bedKey)};
        bedRow = bed.integer(u"rowid");
    }

    // The C locale keeps month abbreviations in English; Settelements gets a two-digit year, the
    // slip four digits.
    const QLocale c(QLocale::C);
    if (Status s = insertRecord(db, QStringLiteral("Settelements"), record,
                                c.toString(today, QStringLiteral("dd-MMM-yy")));
        !s)
        return Error{s.error()};
    step(5);
    step(10);
    // The slip table is emptied first, so it holds only this settlement.
    if (Status s = clearSlipSource(db); !s)
        return Error{s.error()};
    if (Status s = insertRecord(db, QStringLiteral("TempSettelements"), record,
                                c.toString(today, QStringLiteral("dd-MMM-yyyy")));
        !s)
        return Error{s.error()};
    step(15);
    step(20);

    // The tenant's form is closed.
    std::optional<qint64> formRow;
    {
        Statement form =
            beds::tenantForm(db, QStringLiteral("rowid"), record.name, record.mobile, record.bedKey);
        // No form is not an error and only skips the deactivation; a failed read stops the save.
        if (form.next())
            formRow = form.integer(0);
        if (!form.ok())
            return Error{form.error()};
    }
    if (formRow)
        if (Status s =
                db.run(QStringLiteral("UPDATE TenantDetails SET Status = 'De-Activate' WHERE rowid = ?1"),
                       {*formRow});
            !s)
            return Error{s.error()};
    step(25);
    step(30);

    // The receipts of the stay.
    if (Status s =
            db.run(QStringLiteral("UPDATE Reciepts SET Active = 'No' WHERE Active = 'Yes' COLLATE NOCASE AND "
                                  "RoomNo = ?1 COLLATE NOCASE"),
                   {record.bedKey});
        !s)
        return Error{s.error()};
    step(40);

    // The bed is free again; its listed rent and any booking for a newcomer stay.
    if (Status s =
            db.run(QStringLiteral(
                       "UPDATE RoomGraph SET StudentName = '', Mobile = '', SecurityDeposit = '0', "
                       "Vacant = 'Yes', LeavingOn = NULL, IntimatedOn = NULL, DOB = NULL WHERE rowid = ?1"),
                   {bedRow});
        !s)
        return Error{s.error()};
    step(45);

    // Every schedule row of the bed is closed: rent carried forward, late fees and charges
    // alike. A waived fee stays waived, so that the closed stay never counts it.
    if (Status s = db.run(
            QStringLiteral("UPDATE RepaymentSchedule SET Status = 'No' WHERE RoomNo = ?1 COLLATE NOCASE "
                           "AND Status IS NOT 'No' AND Status IS NOT ?2"),
            {record.bedKey, account::kWaived});
        !s)
        return Error{s.error()};
    step(55);

    // The record is stored with the day of saving and the day the screen was opened.
    const SavedSettlement saved{record, today, screenOpenedOn};
    if (Status s = runHook(alongWith, db, saved); !s)
        return Error{s.error()};
    if (Status s = tx.commit(); !s)
        return Error{s.error()};
    return saved;
}

QString smsText(const SavedSettlement& saved) {
    // The payout goes in as text, exactly as it stands in the record.
    return QStringLiteral("Dear ") + saved.record.name +
           QStringLiteral(" , we would like to inform you that, we had settled ur account and ur full n "
                          "final amount is Rs. ") +
           saved.record.finalPayout + QStringLiteral(" Thanking you");
}

} // namespace dorudi::settlement
