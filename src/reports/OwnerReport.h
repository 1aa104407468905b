#pragma once

#include "core/HouseSettings.h"
#include "core/Result.h"
#include "messaging/MailSender.h"
#include "reports/Charts.h"
#include "reports/Reports.h"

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

// How long a claimed run may go without renewing its claim before another starter may
// take it over: the claim is renewed after each workbook and every kRenewSeconds while
// the mail is out, so only a run that died (killed, crashed, switched off) goes quiet so long.
inline constexpr int kClaimSeconds = 600;
// Said when a run finds its claim taken over (it went quiet too long): it stops unsent.
inline const QString kClaimLost = QStringLiteral(
    "Another run of the program has taken over the report; this one stopped without sending it.");
inline constexpr int kRenewSeconds = 60;

// What a starter found when it asked for the run.
enum class Claim {
    Taken,     // this run prepares and mails the report
    NotDue,    // a scheduled start found it not due: nothing done
    Elsewhere, // another program is preparing or mailing it now
};

// One workbook to write: read from the database on the run's thread, written anywhere.
struct PendingExport {
    QString kind;
    ReportTable table; // empty headers and an error when the report could not be read
    QString title, folder, fileName;

    // Writes the workbook; touches no database, so it may run on another thread.
    Result<QString> write(const std::function<void(int)>& progress = {}) const;
};

// One run, step by step, so that a window can let events through between steps.
class Run {
public:
    Run(Database& db, QString home, SettingsCache settings, const QDate& today);
    // A run that took the claim and did not record an outcome gives it back: a
    // closed window or an ended program leaves the report to be tried again.
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Claims the report for this run in one transaction, so that two starters never both
    // send; nothing of the outcome is written before the run's end. A scheduled start
    // reads the stored row (another start may have sent it since this one was counted
    // down) and takes nothing when it is not due. Another program's claim holds while it
    // is renewed within kClaimSeconds.
    Result<Claim> claim(Trigger trigger, const QDateTime& now);
    // When the other program's claim was last renewed (after Claim::Elsewhere).
    const QDateTime& elsewhereSince() const { return m_elsewhereSince; }
    // Renews this run's claim; false when it is not held (never taken, or taken over).
    bool renewClaim(const QDateTime& now);

    static int kindCount();
    int exported() const { return m_next; } // kinds done so far
    bool done() const { return m_next >= kindCount(); }
    QString nextKind() const;
    // Runs and exports the next kind; a failure is kept and the run goes on.
    void exportNext();
    // The same in two halves: the next kind's report read here, its workbook written by
    // the caller (on any thread), and the result handed back.
    PendingExport takeNext();
    void exportDone(const PendingExport& pending, const Result<QString>& written);
    const QStringList& failures() const { return m_failures; }

    // The charts' three summary lines for the letter and, when `paint` is given and draws,
    // their picture as one more attachment. A picture that cannot be drawn is left out.
    void prepareCharts(const ChartsPainter& paint);
    mail::Envelope envelope() const;
    mail::Account account() const;
    // A run whose workbooks are not all written does not go: the failed outcome to record.
    // Empty when the mail may go.
    std::optional<mail::Outcome> notSendable(const QDateTime& now) const;

    // The e-mail into the outbox as under way, right before it is handed to the server: a run
    // ended on the way leaves it "Unknown" there, never unrecorded. Nothing goes when it fails.
    Status handOver(const QDateTime& now);
    // The outcome into the outbox and the settings row (EmailSent, Emailsenton), and the
    // claim given back, together; nothing is written unless this run still holds the claim.
    Status record(const mail::Outcome& outcome, const QDateTime& now);

private:
    Database& m_db;
    QString m_home;
    SettingsCache m_settings;
    QDate m_today;
    QString m_holder; // this run's claim; empty when it holds none
    QDateTime m_elsewhereSince;
    QStringList m_beds;
    int m_next = 0;
    QStringList m_failures;
    QStringList m_summary;
    QString m_chartsPng;
    qint64 m_outboxId = 0; // the e-mail's outbox row once handed over
};

struct Summary {
    bool ran = false; // false: not due today, or another program's run under way; nothing done
    Claim claim = Claim::NotDue;
    QDateTime elsewhereSince; // Claim::Elsewhere: when that run last renewed its claim
    mail::Outcome outcome;
    QStringList failures; // exports that could not be written
};

// The whole run without a window: claims the day, exports, sends through `sender`
// and waits for its answer (the calling thread needs an event loop to run in),
// then records the outcome. `progress` gets each kind as it is prepared.
Result<Summary> run(Database& db, const QString& home, const SettingsCache& settings, const Clock& clock,
                    mail::MailSender& sender, Trigger trigger,
                    const std::function<void(const QString& kind)>& progress = {},
                    const ChartsPainter& paint = {});

} // namespace ownerreport
} // namespace dorudi
