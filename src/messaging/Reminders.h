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
// Each instalment gets at most one message per run: the latest one whose day has come
// and that it has not had. A day on which the program was not opened is made up for on
// the next run (a missed first reminder becomes the second; missed reminders give way to
// the overdue notice), never by sending two at once.
// The overdue notice goes from the day after the due date, and is made up for until
// kOverdueDays after it; older instalments are not chased.
// A birthday is wished once a year: a row wished on an earlier day is open again for
// its next birthday. A birthday on 29 Feb is wished on 28 Feb in other years.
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
    QString error; // nothing was advanced or recorded when set
};

QString wishText(const QString& name, const QString& houseName);
QString reminderText(const QString& name, const QString& rent, const QDate& due, bool overdue);

// `progress` gets 75, 85, 95 and 100 (the board has shown 60 before).
Outcome run(Database& db, const Clock& clock, const SettingsCache& settings, sms::Sender* sender = nullptr,
            const std::function<void(int)>& progress = {});

} // namespace reminders
} // namespace dorudi
