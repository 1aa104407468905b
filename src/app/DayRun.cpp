/*
 * Runs the day's accounts step, then the reminders, and gathers both results in one Outcome;
 * forBoard folds an accounts failure into the reminders' error for callers that show only the
 * messages.
 */
#include "app/DayRun.h"

#include "core/AccountSettings.h"
#include "core/Clock.h"
#include "core/Database.h"
#include "core/HouseSettings.h"

namespace dorudi::dayrun {

Outcome run(Database& db, const Clock& clock, const SettingsCache& settings, sms::Sender* sender,
            const std::function<void(int)>& progress) {
    Outcome out;
    // Read at each run: a change on the settings screen applies from the next one.
    Result<AccountSettings> fees = AccountSettings::load(db);
    // A failure at loading the fees or in the day's run is kept as text and does not stop the step
    // below: the reminders still run over whatever dues the accounts left.
    if (!fees) {
        out.accountsError = fees.error();
    } else if (Result<account::DayOutcome> day = account::runDay(db, clock.today(), *fees); !day) {
        out.accountsError = day.error();
    } else {
        out.accounts = *day;
    }
    if (progress)
        progress(65);
    out.messages = reminders::run(db, clock, settings, sender, progress);
    return out;
}

reminders::Outcome forBoard(Database& db, const Clock& clock, const SettingsCache& settings,
                            const std::function<void(int)>& progress) {
    Outcome day = run(db, clock, settings, nullptr, progress);
    // An error of the reminders' own comes first; the accounts failure fills the error only when
    // the messages reported none.
    if (!day.accountsError.isEmpty() && day.messages.error.isEmpty())
        day.messages.error = QStringLiteral("The accounts were not carried forward: ") + day.accountsError;
    return day.messages;
}

} // namespace dorudi::dayrun
