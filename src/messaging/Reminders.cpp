#include "messaging/Reminders.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/HouseSettings.h"

#include <QLocale>

#include <algorithm>
#include <optional>

namespace dorudi::reminders {
namespace {

const QString kWish = QStringLiteral("Birthday wish");
const QString kFirst = QStringLiteral("Rent reminder 1");
const QString kSecond = QStringLiteral("Rent reminder 2");
const QString kOverdue = QStringLiteral("Overdue notice");

// A days setting without digits switches its reminder off.
std::optional<int> daysBefore(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || !t.front().isDigit())
        return std::nullopt;
    return settings::dayCount(t);
}

struct Birthday {
    qint64 row;
    QString name, mobile, runToday;
};

struct Due {
    qint64 row;
    QString name, mobile, rent, state;
    QDate due;
};

struct Advance {
    qint64 row;
    QString from, to;
};

} // namespace

QString wishText(const QString& name, const QString& houseName) {
    return QStringLiteral("Dear ") + name +
           QStringLiteral(" Many Many Happy Returns of the day, Have Wonderful Year ahead... From ") + houseName;
}

QString reminderText(const QString& name, const QString& rent, const QDate& due, bool overdue) {
    const QString date = QLocale().toString(due, QLocale::ShortFormat);
    if (overdue)
        return QStringLiteral("Dear ") + name + QStringLiteral(" Your Rent of Rs. ") + rent + QStringLiteral(" was duw on ") +
               date + QStringLiteral(" Please pay Immediately to avoid Late Payment Charges, ignore if already paid.");
    return QStringLiteral("Dear ") + name + QStringLiteral(" Your Rent of Rs. ") + rent + QStringLiteral(" will be duw on ") +
           date + QStringLiteral(" Please pay in time to avoid Late Payment Charges.");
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
    const QString month = english.toString(today, QStringLiteral("MMM"));
    const QString day = today.toString(QStringLiteral("dd"));
    // Born on 29 Feb: wished on the 28th when the year has no 29th.
    const QString alsoDay = today.month() == 2 && today.day() == 28 && !QDate::isLeapYear(today.year())
                                ? QStringLiteral("29") : day;

    const bool ticker = settings.birthdayWishesOn(), wishes = settings.smsOn();
    QList<Birthday> birthdays;
    if (ticker || wishes) {
        Statement st = db.prepare(QStringLiteral(
            "SELECT rowid AS r, BdayName, BdayMobile, RunToday FROM BDayDetails WHERE BMonth = ?1 COLLATE NOCASE "
            "AND (BDay = ?2 COLLATE NOCASE OR BDay = ?3 COLLATE NOCASE) ORDER BY BdayName"));
        st.bindAll({month, day, alsoDay});
        while (st.next())
            birthdays.append({st.integer(0), st.text(1), st.text(2), st.text(3)});
        if (!st.ok())
            birthdays.clear();
    }
    if (ticker) {
        out.ticker = birthdays.isEmpty() ? Ticker::Emptied : Ticker::Filled;
        for (const Birthday& b : birthdays)
            out.tickerText += b.name + QLatin1Char(' ') + b.mobile + QStringLiteral(" | ");
    }
    step(75);

    struct Pending {
        outbox::Entry entry;
        bool send;
    };
    QList<Pending> pending;
    auto add = [&](const QString& purpose, const QString& mobile, const QString& text) {
        outbox::Entry e;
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

    // Rows wished on an earlier day wait for their next birthday.
    bool reopen = false;
    QList<qint64> wished;
    if (wishes) {
        Statement st = db.prepare(QStringLiteral(
            "SELECT 1 FROM BDayDetails WHERE RunToday = 'Yes' AND NOT (BMonth = ?1 COLLATE NOCASE "
            "AND (BDay = ?2 COLLATE NOCASE OR BDay = ?3 COLLATE NOCASE)) LIMIT 1"));
        st.bindAll({month, day, alsoDay});
        reopen = st.next();
        for (const Birthday& b : birthdays) {
            if (b.runToday != QLatin1String("No"))
                continue;
            add(kWish, b.mobile, wishText(b.name, settings.row.pgName));
            wished.append(b.row);
        }
    }
    step(85);

    // The instalments of staying tenants that some message is due for, each state with its
    // own window, so that a load on which nothing is due reads next to nothing.
    const std::optional<int> first = daysBefore(settings.row.reminder1), second = daysBefore(settings.row.reminder2);
    const int ahead = std::max(first.value_or(-1), second.value_or(-1));
    const auto endOf = [](const QDate& d) { return d.toString(Qt::ISODate) + QStringLiteral("T~"); };
    QList<Advance> advances;
    {
        Statement st = db.prepare(QStringLiteral(
            "SELECT rowid AS r, StudentName, Mobile, Rent, DueDate, SMSSent FROM RepaymentSchedule "
            "WHERE Status = 'Yes' COLLATE NOCASE AND ((SMSSent = '0' AND DueDate BETWEEN ?1 AND ?2) "
            "OR (SMSSent = '1' AND DueDate BETWEEN ?1 AND ?3) OR (SMSSent = '2' AND DueDate BETWEEN ?1 AND ?4)) "
            "ORDER BY StudentName"));
        // Not yet reminded: any reminder or the notice; reminded once: the second or the notice; twice: the notice.
        st.bindAll({today.addDays(-kOverdueDays), endOf(today.addDays(ahead)),
                    endOf(today.addDays(second ? *second : -1)), endOf(today.addDays(-1))});
        while (st.next()) {
            const Due d{st.integer(0), st.text(1), st.text(2), st.text(3), st.text(5),
                        QDate::fromString(st.text(4).left(10), Qt::ISODate)};
            if (!d.due.isValid())
                continue;
            const int state = d.state.toInt();
            QString to, purpose;
            if (today > d.due) {
                to = QStringLiteral("3");
                purpose = kOverdue;
                ++out.overdueNotices;
            } else if (second && today >= d.due.addDays(-*second) && state < 2) {
                to = QStringLiteral("2");
                purpose = kSecond;
                ++out.secondReminders;
            } else if (first && today >= d.due.addDays(-*first) && state < 1) {
                to = QStringLiteral("1");
                purpose = kFirst;
                ++out.firstReminders;
            } else {
                continue;
            }
            add(purpose, d.mobile, reminderText(d.name, d.rent, d.due, to == QLatin1String("3")));
            advances.append({d.row, d.state, to});
        }
        if (!st.ok()) {
            out.error = st.error();
            return out;
        }
    }
    step(95);

    if (!reopen && pending.isEmpty()) {
        step(100);
        return out;
    }
    // A message is recorded together with the state that says it went, or neither is.
    Transaction tx(db);
    if (!tx.ok()) {
        out.error = tx.error();
        return out;
    }
    auto fail = [&](const QString& error) {
        out.messages.clear();
        out.wishes = out.firstReminders = out.secondReminders = out.overdueNotices = 0;
        out.error = error;
        return out;
    };
    if (reopen) {
        if (Status s = db.run(QStringLiteral("UPDATE BDayDetails SET RunToday = 'No' WHERE RunToday = 'Yes' AND NOT "
                                             "(BMonth = ?1 COLLATE NOCASE AND (BDay = ?2 COLLATE NOCASE OR BDay = ?3 "
                                             "COLLATE NOCASE))"),
                              {month, day, alsoDay});
            !s)
            return fail(s.error());
    }
    for (qint64 row : wished)
        if (Status s = db.run(QStringLiteral("UPDATE BDayDetails SET RunToday = 'Yes' WHERE rowid = ?1"),
                              {static_cast<long long>(row)});
            !s)
            return fail(s.error());
    for (const Advance& a : advances)
        if (Status s = db.run(QStringLiteral("UPDATE RepaymentSchedule SET SMSSent = ?2 WHERE rowid = ?1 AND SMSSent = ?3"),
                              {static_cast<long long>(a.row), a.to, a.from});
            !s)
            return fail(s.error());
    out.wishes = static_cast<int>(wished.size());
    for (const Pending& p : pending) {
        Result<qint64> id = outbox::record(db, p.entry);
        if (!id)
            return fail(id.error());
        if (p.send)
            out.messages.append({*id, p.entry.purpose, p.entry.recipient, p.entry.body});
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
