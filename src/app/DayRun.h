#pragma once

#include "messaging/Reminders.h"
#include "payments/Account.h"

#include <functional>

namespace dorudi {
class Clock;
class Database;
struct SettingsCache;

// The day's unattended work over the accounts and the messages, in its order: rent carried
// forward and late fees (one transaction), then reminders and wishes (which read the dues
// those rows make). The desk's board load and the daily command both run it.
namespace dayrun {

struct Outcome {
    account::DayOutcome accounts;
    QString accountsError; // the accounts were left as they were when set
    reminders::Outcome messages;
};

// `progress` gets 65 after the accounts, then the reminders' values up to 100.
Outcome run(Database& db, const Clock& clock, const SettingsCache& settings, sms::Sender* sender = nullptr,
            const std::function<void(int)>& progress = {});

// The same for the board, which shows the messages' part: a failure of the accounts is told in its error.
reminders::Outcome forBoard(Database& db, const Clock& clock, const SettingsCache& settings,
                            const std::function<void(int)>& progress = {});

} // namespace dayrun
} // namespace dorudi
