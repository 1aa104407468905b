/*
 * Works out the banner's owner-report state at start-up from the settings cache and today's date.
 * It also gives the text of the not-sent line. OwnerReportCountdown holds the two timers' counters
 * as plain values that the caller steps, and clockDigits splits a time into the six clock digits.
 */
#include "core/OwnerReportCountdown.h"

#include "core/HouseSettings.h"

#include <QLocale>
#include <QTime>

#include <limits>

namespace dorudi {

OwnerReportDecision OwnerReportDecision::decide(const SettingsCache& cache, const QDate& today) {
    OwnerReportDecision d;
    if (!cache.loaded || cache.row.pgUsername.isEmpty())
        return d; // no account: no bar, no label
    const QDate last = cache.lastOwnerReport();
    // A report never sent is due; its day count is taken as larger than any setting.
    const qint64 days = last.isValid() ? last.daysTo(today) : std::numeric_limits<int>::max();
    d.dateWarning = days < 0;
    if (cache.row.emailSent.trimmed().compare(QLatin1String("Retry"), Qt::CaseInsensitive) == 0) {
        d.showLabel = true;
        d.lastFailed = true;
        d.label = reportNotSentText(last);
        // A failed report counts down again even on the day it was tried (days 0). A last date
        // after today (days < 0) starts no countdown.
        d.startCountdown = days >= 0;
        return d;
    }
    if (days >= settings::dayCount(cache.row.sentEmailDuration)) {
        // A report that is due with days 0, as with a duration setting of 0, shows neither bar nor
        // label.
        d.startCountdown = days > 0;
        return d;
    }
    d.showLabel = true;
    d.label = kReportsSent;
    return d;
}

QString OwnerReportDecision::labelAfterRun(bool sent, const QDate& today) {
    return sent ? kReportsSent : reportNotSentText(today);
}

QString reportNotSentText(const QDate& triedOn) {
    if (!triedOn.isValid())
        return QStringLiteral("The last report was NOT sent; I will try again");
    return QStringLiteral("The report of %1 was NOT sent; I will try again")
        .arg(QLocale::c().toString(triedOn, QStringLiteral("dd-MMM-yyyy")));
}

bool OwnerReportCountdown::step() {
    bool warn = false;
    // At bar 50 the warning shows only while the state is still 1, which is until the first cycle.
    // Otherwise the state moves to 2, so later cycles stay quiet.
    if (m_bar == 50) {
        if (m_warning == 1)
            warn = true;
        else
            m_warning = 2;
    }
    ++m_bar;
    return warn;
}

OwnerReportCountdown::CycleResult OwnerReportCountdown::cycle() {
    m_bar = 0;
    ++m_cycles;
    m_warning = 2;
    // The first cycle opens the report, and the second and later cycles stop.
    return m_cycles >= 2 ? CycleResult::Stop : CycleResult::OpenReport;
}

std::array<int, 6> clockDigits(const QTime& time) {
    const int h = time.hour(), m = time.minute(), s = time.second();
    // 13:05:09 gives {1, 3, 0, 5, 0, 9}.
    return {h / 10, h % 10, m / 10, m % 10, s / 10, s % 10};
}

} // namespace dorudi
