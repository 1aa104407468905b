#pragma once

#include <QDate>
#include <QString>

#include <array>

namespace dorudi {
struct SettingsCache;

// What the banner does about the owner report at start-up.
struct OwnerReportDecision {
    bool dateWarning = false;    // the last report lies after today
    bool startCountdown = false; // the bar shows at 0 and counts down
    bool showLabel = false;      // Label7 shows `label`
    bool lastFailed = false;     // the last report was not sent ("Retry")
    QString label;

    // A report that failed ("Retry") is due again at once, until one goes through,
    // and the banner says so.
    static OwnerReportDecision decide(const SettingsCache& cache, const QDate& today);
    // What the banner says once a run of this session has recorded its outcome.
    static QString labelAfterRun(bool sent, const QDate& today);
};

inline const QString kReportsSent = QStringLiteral("Today I had sent all reports");
// The banner's line while the last report has not gone out.
QString reportNotSentText(const QDate& triedOn);

inline const QString kDateWarning = QStringLiteral("Hi... Just remind you that you might have changed system "
                                                   "date or changed now, in this way I am not able to "
                                                   "function properly.");
inline const QString kCloseWorkWarning =
    QStringLiteral("Please close all the work and wait till I send email to Boss, Thank you");

// The countdown's two timers as plain state: a step every 700 ms moves the bar,
// a cycle every minute opens the report once and stops after the second.
class OwnerReportCountdown {
public:
    // One step; true when the close-your-work warning should show.
    bool step();
    enum class CycleResult { OpenReport, Stop };
    CycleResult cycle();

    int bar() const { return m_bar; }
    int cycles() const { return m_cycles; }
    int warningState() const { return m_warning; }

private:
    int m_bar = 0;
    int m_cycles = 0;  // Text20
    int m_warning = 1; // Text21
};

// The six digits of the banner's clock at `time` (24-hour).
std::array<int, 6> clockDigits(const QTime& time);

} // namespace dorudi
