#include "messaging/Reminders.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/HouseSettings.h"
#include "payments/Account.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <optional>

namespace dorudi::reminders {
namespace {

const QString& kWish = outbox::purpose::kBirthdayWish;
const QString& kFirst = outbox::purpose::kFirstReminder;
const QString& kSecond = outbox::purpose::kSecondReminder;
const QString& kOverdue = outbox::purpose::kOverdueNotice;

// A days setting without digits switches its reminder off.
std::optional<int> daysBefore(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || !t.front().isDigit())
        return std::nullopt;
    return settings::dayCount(t);
}

struct Birthday {
    QString name, mobile;
};

// Today's birthday in the stored forms; born on 29 Feb: wished on the 28th when the year has no 29th.
struct BirthDay {
    QString month, day, alsoDay;
};

// One wish to a mobile number: the birthday rows it answers and the name on the latest of them.
struct Wish {
    QList<qint64> rows;
    qint64 latest = 0;
    QString name, mobile, key;
};

// An instalment's state moving on, with the one message that says so.
struct Advance {
    qint64 row;
    QString from, to, purpose, mobile, text;
    QString bed;
    QDate due;
};

struct Plan {
    QDate lastRun; // invalid: the messages never ran on this file
    QList<Wish> wishes;
    QList<Advance> advances;
};

Result<QDate> lastRunOn(Database& db) {
    Statement st = db.prepare(QStringLiteral("SELECT RanOn FROM ReminderRun WHERE Id = 1"));
    if (st.next())
        return st.date(0);
    if (!st.ok())
        return Error{st.error()};
    return QDate();
}

// A row is open for a wish while it has had none, and every year while its mobile
// belongs to a staying tenant; a mobile is wished at most once a day however many
// rows its forms have left.
Status planWishes(Database& db, const QDate& today, const BirthDay& b, QList<Wish>& wishes) {
    Statement st = db.prepare(QStringLiteral(
        "SELECT b.rowid, b.BdayName, b.BdayMobile, b.RunToday, trim(b.BdayMobile) AS k, "
        "EXISTS (SELECT 1 FROM RoomGraph AS g WHERE g.Vacant = 'No' AND trim(g.Mobile) = trim(b.BdayMobile) "
        "AND trim(b.BdayMobile) <> ''), "
        "EXISTS (SELECT 1 FROM BirthdayWished AS w WHERE w.Mobile = trim(b.BdayMobile) AND w.WishedOn = ?4) "
        "FROM BDayDetails AS b WHERE b.BMonth = ?1 COLLATE NOCASE AND (b.BDay = ?2 COLLATE NOCASE OR "
        "b.BDay = ?3 COLLATE NOCASE) ORDER BY b.BdayName, b.rowid"));
    st.bindAll({b.month, b.day, b.alsoDay, today});
    QHash<QString, qsizetype> byMobile;
    while (st.next()) {
        const QString runToday = st.text(3);
        const bool staying = st.integer(5) != 0, wishedToday = st.integer(6) != 0;
        if (wishedToday ||
            !(runToday == QLatin1String("No") || (runToday == QLatin1String("Yes") && staying)))
            continue;
        const qint64 row = st.integer(0);
        const QString key = st.text(4);
        // Rows without a number are told apart by themselves.
        const QString group = key.isEmpty() ? QStringLiteral("#%1").arg(row) : key;
        if (!byMobile.contains(group)) {
            byMobile.insert(group, wishes.size());
            wishes.append(Wish{{}, 0, {}, {}, key});
        }
        Wish& w = wishes[byMobile.value(group)];
        w.rows.append(row);
        if (row > w.latest) {
            w.latest = row;
            w.name = st.text(1);
            w.mobile = st.text(2);
        }
    }
    return st.ok() ? Status() : Status::failure(st.error());
}

// The state an instalment would have reached had the day's messages run on each day from
// `from` to `to`: each step fires on its day, only from the state its turn follows (a step
// switched off is passed through); the overdue notice on any day of its window.
int furthestState(int state, const QDate& due, QDate from, const QDate& to, std::optional<int> first,
                  std::optional<int> second) {
    const int afterFirst = first ? 1 : 0, afterSecond = second ? 2 : afterFirst;
    const QDate firstDay = first ? due.addDays(-*first) : QDate(),
                secondDay = second ? due.addDays(-*second) : QDate();
    from = std::max(from, due.addDays(-std::max(first.value_or(0), second.value_or(0))));
    const QDate last = std::min(to, due.addDays(kOverdueDays));
    for (QDate d = from; d <= last; d = d.addDays(1)) {
        if (first && d == firstDay && state < 1)
            state = 1;
        if (second && d == secondDay && state >= afterFirst && state < 2)
            state = 2;
        if (d > due && state >= afterSecond && state < 3)
            state = 3;
    }
    return state;
}

// The instalments of staying tenants that a message is due for: the days since the last run
// are made up (today's only on the first run ever), never a day before the instalment was
// written; one message per instalment, its furthest; none to an instalment the tenant's
// receipts already cover, oldest instalment first, as the board's balance counts them.
Status planReminders(Database& db, const QDate& today, const QDate& lastRun, std::optional<int> first,
                     std::optional<int> second, QList<Advance>& advances) {
    // Each state with its own window, so that a load on which nothing is due reads next to nothing.
    const int ahead = std::max(first.value_or(-1), second.value_or(-1));
    const auto endOf = [](const QDate& d) { return d.toString(Qt::ISODate) + QStringLiteral("T~"); };
    Statement st = db.prepare(QStringLiteral(
        "SELECT s.rowid, s.RoomNo, s.StudentName, s.Mobile, s.Rent, s.DueDate, s.SMSSent, w.WrittenOn "
        "FROM RepaymentSchedule AS s LEFT JOIN ScheduleWritten AS w ON w.ScheduleRow = s.rowid "
        "WHERE s.Status = 'Yes' COLLATE NOCASE AND ((s.SMSSent = '0' AND s.DueDate BETWEEN ?1 AND ?2) "
        "OR (s.SMSSent = '1' AND s.DueDate BETWEEN ?1 AND ?3) OR (s.SMSSent = '2' AND s.DueDate BETWEEN ?1 "
        "AND ?4)) "
        "ORDER BY s.StudentName"));
    st.bindAll({today.addDays(-kOverdueDays), endOf(today.addDays(ahead)),
                endOf(today.addDays(second ? *second : -1)), endOf(today.addDays(-1))});
    const QDate since = lastRun.isValid() && lastRun < today ? lastRun.addDays(1) : today;
    while (st.next()) {
        const QDate due = st.date(5);
        if (!due.isValid())
            continue;
        const QString state = st.text(6);
        QDate from = since;
        if (const QDate written = st.date(7); written.isValid() && written > from)
            from = written;
        const int reached = furthestState(state.toInt(), due, from, today, first, second);
        if (reached <= state.toInt())
            continue;
        // Too late for what the text says: a reminder after the due date, a notice past its window.
        if (reached == 3 ? today > due.addDays(kOverdueDays) : today > due)
            continue;
        const QString bed = st.text(1);
        const BedDues paid = account::duesOfBed(db, bed, account::duesWindowStart(), due);
        if (paid.scheduled && paid.received >= paid.due)
            continue;
        const QString purpose = reached == 3 ? kOverdue : reached == 2 ? kSecond : kFirst;
        advances.append({st.integer(0), state, QString::number(reached), purpose, st.text(3),
                         reminderText(st.text(2), st.text(4), due, reached == 3), bed, due});
    }
    return st.ok() ? Status() : Status::failure(st.error());
}

} // namespace

QString wishText(const QString& name, const QString& houseName) {
    return QStringLiteral("Dear ") + name +
           QStringLiteral(" Many Many Happy Returns of the day, Have Wonderful Year ahead... From ") +
           houseName;
}

QString reminderText(const QString& name, const QString& rent, const QDate& due, bool overdue) {
    const QString date = QLocale().toString(due, QLocale::ShortFormat);
    if (overdue)
        return QStringLiteral("Dear ") + name + QStringLiteral(" Your Rent of Rs. ") + rent +
               QStringLiteral(" was duw on ") + date +
               QStringLiteral(
                   " Please pay Immediately to avoid Late Payment Charges, ignore if already paid.");
    return QStringLiteral("Dear ") + name + QStringLiteral(" Your Rent of Rs. ") + rent +
           QStringLiteral(" will be duw on ") + date +
           QStringLiteral(" Please pay in time to avoid Late Payment Charges.");
}

Outcome run(Database& db, const Clock& clock, const SettingsCache& settings, sms::Sender* sender,
            const std::function<void(int)>& progress) {
    auto step = [&](int value) {
        if (progress)
            progress(value);
    };
    Outcome out;
    const QDate today = clock.today();
    const QLocale english(QLocale::English);
    const BirthDay birthday{english.toString(today, QStringLiteral("MMM")),
                            today.toString(QStringLiteral("dd")),
                            today.month() == 2 && today.day() == 28 && !QDate::isLeapYear(today.year())
                                ? QStringLiteral("29")
                                : today.toString(QStringLiteral("dd"))};

    if (settings.birthdayWishesOn()) {
        QList<Birthday> birthdays;
        Statement st = db.prepare(
            QStringLiteral("SELECT BdayName, BdayMobile FROM BDayDetails WHERE BMonth = ?1 COLLATE NOCASE "
                           "AND (BDay = ?2 COLLATE NOCASE OR BDay = ?3 COLLATE NOCASE) ORDER BY BdayName"));
        st.bindAll({birthday.month, birthday.day, birthday.alsoDay});
        while (st.next())
            birthdays.append({st.text(0), st.text(1)});
        if (!st.ok())
            birthdays.clear();
        out.ticker = birthdays.isEmpty() ? Ticker::Emptied : Ticker::Filled;
        for (const Birthday& b : birthdays)
            out.tickerText += b.name + QLatin1Char(' ') + b.mobile + QStringLiteral(" | ");
    }
    step(75);

    const bool wishes = settings.smsOn();
    const std::optional<int> first = daysBefore(settings.row.reminder1),
                             second = daysBefore(settings.row.reminder2);
    auto makePlan = [&](Plan& plan, bool showProgress) -> Status {
        Result<QDate> last = lastRunOn(db);
        if (!last)
            return Status::failure(last.error());
        plan.lastRun = *last;
        if (wishes)
            if (Status s = planWishes(db, today, birthday, plan.wishes); !s)
                return s;
        if (showProgress)
            step(85);
        if (Status s = planReminders(db, today, plan.lastRun, first, second, plan.advances); !s)
            return s;
        if (showProgress)
            step(95);
        return {};
    };
    {
        Plan look;
        if (Status s = makePlan(look, true); !s) {
            out.error = s.error();
            return out;
        }
        if (look.lastRun == today && look.wishes.isEmpty() && look.advances.isEmpty()) {
            step(100);
            return out;
        }
    }

    // What goes is decided again under the write lock: another run (the desk's board, the
    // day's command) may have sent it since the look above. A message is recorded together
    // with the state that says it went, or neither is.
    Transaction tx(db);
    if (!tx.ok()) {
        out.error = tx.error();
        return out;
    }
    auto fail = [&](const QString& error) {
        out.messages.clear();
        out.wishes = out.firstReminders = out.secondReminders = out.overdueNotices = out.noMobile = 0;
        out.error = error;
        return out;
    };
    Plan plan;
    if (Status s = makePlan(plan, false); !s)
        return fail(s.error());

    struct Pending {
        outbox::Entry entry;
        bool send;
    };
    QList<Pending> pending;
    auto add = [&](const QString& purpose, const QString& mobile, const QString& text,
                   const QString& bed = {}, const QDate& due = {}) {
        outbox::Entry e;
        e.instalmentBed = bed;
        e.instalmentDue = due;
        e.queuedAt = clock.now();
        e.purpose = purpose;
        e.recipient = mobile;
        e.body = text;
        const bool reachable = !mobile.trimmed().isEmpty();
        if (!reachable) {
            e.outcome = outbox::Outcome::Failed;
            e.detail = QStringLiteral("No mobile number");
        }
        pending.append({e, reachable});
    };

    for (const Wish& w : plan.wishes) {
        int opened = 0;
        for (qint64 row : w.rows) {
            if (Status s = db.run(
                    QStringLiteral(
                        "UPDATE BDayDetails SET RunToday = 'Yes' WHERE rowid = ?1 AND RunToday = 'No'"),
                    {static_cast<long long>(row)});
                !s)
                return fail(s.error());
            opened += db.changes();
        }
        // The day's wish to a number is claimed once: a run that finds it claimed sends nothing.
        // A row without a number has only its own state to say so.
        bool claimed = opened > 0;
        if (!w.key.isEmpty()) {
            if (Status s = db.run(
                    QStringLiteral(
                        "UPDATE BirthdayWished SET WishedOn = ?2 WHERE Mobile = ?1 AND WishedOn <> ?2"),
                    {w.key, today});
                !s)
                return fail(s.error());
            claimed = db.changes() == 1;
            if (!claimed) {
                if (Status s =
                        db.run(QStringLiteral(
                                   "INSERT INTO BirthdayWished (Mobile, WishedOn) SELECT ?1, ?2 WHERE NOT "
                                   "EXISTS (SELECT 1 FROM BirthdayWished WHERE Mobile = ?1)"),
                               {w.key, today});
                    !s)
                    return fail(s.error());
                claimed = db.changes() == 1;
            }
        }
        if (!claimed)
            continue;
        add(kWish, w.mobile, wishText(w.name, settings.row.pgName));
        ++out.wishes;
    }
    for (const Advance& a : plan.advances) {
        if (Status s = db.run(
                QStringLiteral("UPDATE RepaymentSchedule SET SMSSent = ?2 WHERE rowid = ?1 AND SMSSent = ?3"),
                {static_cast<long long>(a.row), a.to, a.from});
            !s)
            return fail(s.error());
        if (db.changes() != 1)
            continue;
        add(a.purpose, a.mobile, a.text, a.bed, a.due);
        ++(a.to == QLatin1String("3")   ? out.overdueNotices
           : a.to == QLatin1String("2") ? out.secondReminders
                                        : out.firstReminders);
    }
    if (plan.lastRun != today)
        if (Status s = db.run(QStringLiteral("INSERT OR REPLACE INTO ReminderRun (Id, RanOn) VALUES (1, ?1)"),
                              {today});
            !s)
            return fail(s.error());
    for (const Pending& p : pending) {
        Result<qint64> id = outbox::record(db, p.entry);
        if (!id)
            return fail(id.error());
        if (p.send)
            out.messages.append({*id, p.entry.purpose, p.entry.recipient, p.entry.body});
        else
            ++out.noMobile;
    }
    if (Status s = tx.commit(); !s)
        return fail(s.error());
    if (sender)
        for (const sms::Message& m : out.messages)
            sender->send(m);
    step(100);
    return out;
}

} // namespace dorudi::reminders
