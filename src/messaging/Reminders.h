#pragma once

#include "messaging/SmsGateway.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

namespace dorudi {
class Clock;
class Database;
struct SettingsCache;

// The day's automatic messages: the birthday ticker, birthday wishes, the two rent
// reminders and the overdue notice. Run on every board load and by anything else
// that works off the day without a window.
//
// Each instalment gets at most one message per run: the furthest it would have reached had
// the messages run on every day since their last run (today's alone on the first run ever),
// counting no day before the instalment was written. So a day on which the program was not
// opened is made up for on the next run (a missed first reminder becomes the second; missed
// reminders give way to the overdue notice), while a tenancy written after its reminder days
// starts with the next ones. As on the day itself, a reminder follows the one before it.
// The overdue notice goes from the day after the due date, and is made up for until
// kOverdueDays after it; older instalments are not chased. An instalment the tenant's receipts
// already cover (the board's balance, oldest instalment first) gets nothing and keeps its state:
// the state says what was sent.
// Selection and state advance share one write transaction, so two runs at once (the desk's
// board and the day's command) send each message once.
// A birthday row is wished once; while its mobile belongs to a staying tenant, again each year.
// A mobile is wished at most once a day, however many rows its forms have left. A birthday on
// 29 Feb is wished on 28 Feb in other years.
namespace reminders {

inline constexpr int kOverdueDays = 10;

enum class Ticker {
    AsDesigned, // the ticker switch is off: left as it is
    Emptied,    // no birthday today: emptied and hidden
    Filled,     // today's birthdays, in name order
};

struct Outcome {
    Ticker ticker = Ticker::AsDesigned;
    QString tickerText; // what follows the ticker's own two blanks
    // Recorded in the outbox and their states advanced; handed to the sender, if one was given.
    QList<sms::Message> messages;
    int wishes = 0, firstReminders = 0, secondReminders = 0, overdueNotices = 0;
    int noMobile = 0; // of those, recorded "Failed" at once: no mobile number to send to
    QString error;    // nothing was advanced or recorded when set
};

QString wishText(const QString& name, const QString& houseName);
QString reminderText(const QString& name, const QString& rent, const QDate& due, bool overdue);

// `progress` gets 75, 85, 95 and 100 (the board has shown 60 before).
Outcome run(Database& db, const Clock& clock, const SettingsCache& settings, sms::Sender* sender = nullptr,
            const std::function<void(int)>& progress = {});

} // namespace reminders
} // namespace dorudi
