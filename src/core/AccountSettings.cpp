/*
 * Keeps the late-fee and electricity settings as the single row with Id 1 in the AccountSettings
 * table. load() reads that row over the struct's defaults and leaves them in place when there is
 * no row. save() runs problem() first and writes with INSERT OR REPLACE, so every save overwrites
 * that one row. The switch is stored as the text "Yes"/"No", the kind as "Flat"/"PerDay", and
 * amounts as Money text.
 */
#include "core/AccountSettings.h"

#include "core/Database.h"

namespace dorudi {

namespace {
const QString kFlat = QStringLiteral("Flat");
const QString kPerDay = QStringLiteral("PerDay");
} // namespace

Result<AccountSettings> AccountSettings::load(Database& db) {
    AccountSettings s;
    Statement st =
        db.prepare(QStringLiteral("SELECT LateFeesOn, GraceDays, FeeKind, FlatFee, FeePerDay, FeeCap, "
                                  "ElectricityRate FROM AccountSettings WHERE Id = 1"));
    if (st.next()) {
        // Only the exact text "Yes" turns fees on; any other text, including another letter case,
        // reads as off. Likewise, any kind other than "PerDay" reads as Flat.
        s.lateFeesOn = st.text(0) == QLatin1String("Yes");
        s.graceDays = static_cast<int>(st.integer(1));
        s.kind = st.text(2) == kPerDay ? LateFeeKind::PerDay : LateFeeKind::Flat;
        s.flatFee = Money::fromText(st.text(3));
        s.feePerDay = Money::fromText(st.text(4));
        s.capPerInstalment = Money::fromText(st.text(5));
        s.electricityRatePerUnit = Money::fromText(st.text(6));
    }
    // Checked after stepping, so a failed query returns its error instead of passing the defaults
    // off as stored values.
    if (!st.ok())
        return Error{st.error()};
    return s;
}

Status AccountSettings::save(Database& db) const {
    if (const QString why = problem(); !why.isEmpty())
        return Status::failure(why);
    return db.run(
        QStringLiteral("INSERT OR REPLACE INTO AccountSettings (Id, LateFeesOn, GraceDays, FeeKind, FlatFee, "
                       "FeePerDay, FeeCap, ElectricityRate) VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7)"),
        {lateFeesOn ? QStringLiteral("Yes") : QStringLiteral("No"), graceDays,
         kind == LateFeeKind::PerDay ? kPerDay : kFlat, flatFee.toText(), feePerDay.toText(),
         capPerInstalment.toText(), electricityRatePerUnit.toText()});
}

// The range checks come first and apply even when fees are off, so a negative amount is refused in
// either state. The per-kind requirements apply only when fees are on. For example, PerDay with a
// fee of 50 and a cap of 30 passes every earlier check and stops at the last one.
QString AccountSettings::problem() const {
    if (graceDays < 0 || graceDays > 90)
        return QStringLiteral("The grace days must be a number from 0 to 90.");
    if (flatFee < Money() || feePerDay < Money() || capPerInstalment < Money())
        return QStringLiteral("A late fee cannot be below zero.");
    if (electricityRatePerUnit < Money())
        return QStringLiteral("The electricity rate per unit cannot be below zero.");
    if (!lateFeesOn)
        return {};
    if (kind == LateFeeKind::Flat && flatFee == Money())
        return QStringLiteral("Please give the late fee charged once per instalment.");
    if (kind == LateFeeKind::PerDay && feePerDay == Money())
        return QStringLiteral("Please give the late fee charged per day.");
    if (kind == LateFeeKind::PerDay && capPerInstalment == Money())
        return QStringLiteral("Please give the most a per-day late fee may come to for one instalment.");
    if (kind == LateFeeKind::PerDay && capPerInstalment < feePerDay)
        return QStringLiteral("The most a late fee may come to is less than one day's fee.");
    return {};
}

} // namespace dorudi
