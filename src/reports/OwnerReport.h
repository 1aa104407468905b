#pragma once

#include "core/HouseSettings.h"
#include "core/Result.h"
#include "messaging/MailSender.h"
#include "reports/Charts.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace dorudi {
class Clock;
class Database;

// The owner's report: the eleven "Fast Search" reports of current records as
// workbooks in Documents/Expo, mailed to the house account with the owner in copy.
// No widgets here: the report screen and the daily command run the same steps.
namespace ownerreport {

// Who started the run. The countdown and the daily command send only when the
// stored settings row says the report is due; the board's label sends whenever asked.
enum class Trigger { Scheduled, Asked };

inline const QString kPurpose = QStringLiteral("Owner report");

// "Tarven Vurevore - Daily Report - 13-Dec-2026".
QString subject(const QDate& day);
// The covering letter above the house's signature, lines joined by CR LF; `summary`
// (the charts' figures) goes after the letter's text, before the signature.
QString body(const SettingsCache& settings, const QStringList& summary = {});
// The day's workbook of every report kind, in list order, whether written or not.
QStringList attachments(const QString& home, const QDate& day);
// From and to the house account, the owner in copy, the house in blind copy.
mail::Envelope envelope(const SettingsCache& settings, const QString& home, const QDate& day);

// Draws the owner's charts into a PNG file; supplied by whoever can draw (the window's side).
using ChartsPainter = std::function<Status(const charts::ChartsData&, const QString& path)>;
// "Documents/Expo/EX - Charts 13-Dec-2026.png".
QString chartsFile(const QString& home, const QDate& day);

// Stored after a run: "Ok" or "Retry".
QString outcomeText(bool sent);

// One run, step by step, so that a window can let events through between steps.
class Run {
public:
    Run(Database& db, QString home, SettingsCache settings, const QDate& today);

    // Takes today's report for this run: the stored row says "Retry" for today until
    // the outcome is known, so a second start on the same day finds it done, and a run
    // cut short never reads as sent. False (and nothing written) when a scheduled
    // run finds the report not due.
    Result<bool> claim(Trigger trigger);

    static int kindCount();
    int exported() const { return m_next; } // kinds done so far
    bool done() const { return m_next >= kindCount(); }
    QString nextKind() const;
    // Runs and exports the next kind; a failure is kept and the run goes on.
    void exportNext();
    const QStringList& failures() const { return m_failures; }

    // The charts' three summary lines for the letter and, when `paint` is given and draws,
    // their picture as one more attachment. A picture that cannot be drawn is left out.
    void prepareCharts(const ChartsPainter& paint);
    mail::Envelope envelope() const;
    mail::Account account() const;
    // A run whose workbooks are not all written does not go: the failed outcome to record.
    // Empty when the mail may go.
    std::optional<mail::Outcome> notSendable(const QDateTime& now) const;

    // The outcome into the outbox and the settings row (EmailSent, Emailsenton), together.
    Status record(const mail::Outcome& outcome, const QDateTime& now);

private:
    Database& m_db;
    QString m_home;
    SettingsCache m_settings;
    QDate m_today;
    QStringList m_beds;
    int m_next = 0;
    QStringList m_failures;
    QStringList m_summary;
    QString m_chartsPng;
};

struct Summary {
    bool ran = false; // false: not due today, nothing done
    mail::Outcome outcome;
    QStringList failures; // exports that could not be written
};

// The whole run without a window: claims the day, exports, sends through `sender`
// and waits for its answer (the calling thread needs an event loop to run in),
// then records the outcome. `progress` gets each kind as it is prepared.
Result<Summary> run(Database& db, const QString& home, const SettingsCache& settings, const Clock& clock,
                    mail::MailSender& sender, Trigger trigger,
                    const std::function<void(const QString& kind)>& progress = {}, const ChartsPainter& paint = {});

} // namespace ownerreport
} // namespace dorudi
