#pragma once

#include "core/Money.h"
#include "core/Result.h"

namespace dorudi {
class Database;

// How the house charges for late rent and for electricity. Off and zero until the operator
// sets them on the basic settings screen; read at each use, so a change applies at once.
struct AccountSettings {
    enum class LateFeeKind { Flat, PerDay };
    bool lateFeesOn = false;
    int graceDays = 5; // days after the due date before a fee is charged
    LateFeeKind kind = LateFeeKind::Flat;
    Money flatFee;          // once per instalment
    Money feePerDay;        // per day late, after the grace days
    Money capPerInstalment; // per-day fees stop growing here
    Money electricityRatePerUnit;

    // The stored settings, or the defaults above when none were saved.
    static Result<AccountSettings> load(Database& db);
    // Within the caller's transaction when there is one.
    Status save(Database& db) const;
    // Why the values cannot be saved (a negative amount, no cap for a per-day fee, ...); empty when they can.
    QString problem() const;
};

} // namespace dorudi
