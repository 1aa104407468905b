/*
 * Prepares the owner's daily report and mails it, using one database claim row so that two running
 * copies of the program never both send it. A Run first takes the single OwnerReportRun row (Id 1)
 * in a transaction. It then reads and writes one workbook per report kind, in list order, and
 * renews the claim after each. After the charts are prepared, the mail goes into the outbox as
 * held by this sender before the sender gets it. record then writes the outcome, the settings row
 * and the claim's release in one transaction. The free function run drives these steps in that
 * order and waits for the sender's answer in a local event loop; the destructor gives back any
 * claim that record did not release.
 */
#include "reports/OwnerReport.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/HouseSettings.h"
#include "core/OwnerReportCountdown.h"
#include "messaging/Outbox.h"
#include "reports/Export.h"
#include "reports/Reports.h"

#include <QDir>
#include <QEventLoop>
#include <QLocale>
#include <QTimer>
#include <QUuid>

namespace dorudi::ownerreport {

namespace {

const QString kHouseName = QStringLiteral("Tarven Vurevore");

// The two-digit-year form that record writes into PGDetails.Emailsenton; the C locale keeps
// English month abbreviations whatever the machine's locale.
QString shortDay(const QDate& day) { return QLocale::c().toString(day, QStringLiteral("dd-MMM-yy")); }

// When a claim was taken or renewed; the stored text compares in time order.
QString stamp(const QDateTime& at) { return at.toString(Qt::ISODateWithMs); }

} // namespace

// The C locale fixes the month as an English abbreviation, so the subject reads the same whatever
// the machine's locale.
QString subject(const QDate& day) {
    return kHouseName + QStringLiteral(" - Daily Report") + QStringLiteral(" - ") +
           QLocale::c().toString(day, QStringLiteral("dd-MMM-yyyy"));
}

// The empty strings in the list become blank lines once joined by CR LF, and the trailing CR LF
// separates the letter from the signature block.
QString body(const SettingsCache& settings, const QStringList& summary) {
    QStringList letter{
        QStringLiteral("Dear Sir, "),
        QString(),
        QStringLiteral(
            "As per your Order, I had prepared reports and attached with this email. please have a look."),
        QString(),
        QStringLiteral(" In case of any corrections, please contact respective Staff"),
        QString(),
        QStringLiteral("Thank you & Have a Good Day"),
    };
    // Only a non-empty summary adds a blank line and its own lines, so a call without chart
    // figures gives the plain letter.
    if (!summary.isEmpty())
        letter << QString() << summary;
    return letter.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + settings::signatureBlock(settings);
}

// Paths are built, not checked: a kind whose workbook failed is still listed. This is why
// Run::notSendable stops the mail, since run asks the sender to fail on a missing attachment.
QStringList attachments(const QString& home, const QDate& day) {
    QStringList paths;
    const QDir folder(reports::exportFolder(home));
    for (const QString& kind : reports::reportKinds())
        paths << folder.filePath(reports::ownerFileName(kind, day));
    return paths;
}

// The trimmed pgUsername serves as sender, recipient and blind copy; only the copy address comes
// from ownerEmail. The body built here has no chart summary, and Run::envelope replaces it.
mail::Envelope envelope(const SettingsCache& settings, const QString& home, const QDate& day) {
    const QString account = settings.row.pgUsername.trimmed();
    mail::Envelope e;
    e.fromName = kHouseName;
    e.fromAddress = account;
    e.toName = QStringLiteral("Boss");
    e.toAddress = account;
    e.cc = settings.row.ownerEmail.trimmed();
    e.bcc = account;
    e.subject = subject(day);
    e.body = body(settings);
    e.attachments = attachments(home, day);
    return e;
}

// Named per day in the same export folder as the workbooks, next to them.
QString chartsFile(const QString& home, const QDate& day) {
    return QDir(reports::exportFolder(home))
        .filePath(QStringLiteral("EX - Charts ") + QLocale::c().toString(day, QStringLiteral("dd-MMM-yyyy")) +
                  QStringLiteral(".png"));
}

// The text that record stores in PGDetails.EmailSent.
QString outcomeText(bool sent) { return sent ? QStringLiteral("Ok") : QStringLiteral("Retry"); }

// A table that could not be read becomes an error naming its kind, such as "Due: <message>", and
// no file is written. Otherwise the workbook replaces any file of the same name, so a second run
// on the same day overwrites that day's workbook.
Result<QString> PendingExport::write(const std::function<void(int)>& progress) const {
    if (!table.error.isEmpty())
        return Error{QStringLiteral("%1: %2").arg(kind, table.error)};
    return reports::exportTable(table, title, folder, fileName, reports::ExistingFile::Replace, progress);
}

Run::Run(Database& db, QString home, SettingsCache settings, const QDate& today)
    : m_db(db), m_home(std::move(home)), m_settings(std::move(settings)), m_today(today) {}

// Deletes by Holder rather than by Id, so a row that another program has since taken over is left
// alone. The status is dropped because a destructor has no way to report it.
Run::~Run() {
    if (!m_holder.isEmpty())
        (void)m_db.run(QStringLiteral("DELETE FROM OwnerReportRun WHERE Holder = ?1"), {m_holder});
}

Result<Claim> Run::claim(Trigger trigger, const QDateTime& now) {
    Transaction tx(m_db);
    if (!tx.ok())
        return Error{tx.error()};
    // BEGIN IMMEDIATE: a second starter waits here until the first has written its claim.
    Statement held = m_db.prepare(QStringLiteral("SELECT ClaimedAt FROM OwnerReportRun WHERE Id = 1"));
    // No row means no one holds the claim. A stale row is overwritten below by INSERT OR REPLACE:
    // renewed 300 seconds before now still holds (300 <= 600), while 601 seconds before does not.
    if (held.next()) {
        const QDateTime since = QDateTime::fromString(held.text(0), Qt::ISODateWithMs);
        // Renewed lately by a program that is still at it. A time from the future (a clock
        // set back) or one that cannot be read holds nothing.
        if (since.isValid() && since <= now && since.secsTo(now) <= kClaimSeconds) {
            m_elsewhereSince = since;
            return Claim::Elsewhere;
        }
    }
    // Checked after the read, so a failed step is not mistaken for a free claim.
    if (!held.ok())
        return Error{held.error()};
    // An asked run skips the due check. A scheduled one reloads the settings from the database
    // instead of using m_settings, inside the same transaction that takes the claim.
    if (trigger == Trigger::Scheduled) {
        const SettingsCache stored = SettingsCache::load(m_db);
        if (!OwnerReportDecision::decide(stored, m_today).startCountdown)
            return Claim::NotDue;
    }
    // A fresh UUID per run lets renewClaim, record and the destructor tell this run's row from one
    // written by a later taker.
    const QString holder = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (Status s =
            m_db.run(QStringLiteral(
                         "INSERT OR REPLACE INTO OwnerReportRun (Id, Holder, ClaimedAt) VALUES (1, ?1, ?2)"),
                     {holder, stamp(now)});
        !s)
        return Error{s.error()};
    if (Status s = tx.commit(); !s)
        return Error{s.error()};
    // m_holder is set only after the commit succeeds, so a failed commit leaves the destructor
    // nothing to delete.
    m_holder = holder;
    // Bed labels are read once per claimed run and reused when takeNext reads the Due report.
    m_beds = reports::bedLabels(m_db);
    return Claim::Taken;
}

// Matches on Holder: if another program replaced the row, nothing changes and changes() is 0, so
// the caller learns that the claim is lost.
bool Run::renewClaim(const QDateTime& now) {
    if (m_holder.isEmpty())
        return false;
    if (!m_db.run(QStringLiteral("UPDATE OwnerReportRun SET ClaimedAt = ?1 WHERE Holder = ?2"),
                  {stamp(now), m_holder}))
        return false;
    return m_db.changes() > 0;
}

int Run::kindCount() { return static_cast<int>(reports::reportKinds().size()); }

QString Run::nextKind() const { return done() ? QString() : reports::reportKinds().at(m_next); }

PendingExport Run::takeNext() {
    PendingExport p;
    if (done())
        return p;
    p.kind = nextKind();
    // m_next advances before the report is read, so a kind whose read fails still counts as
    // exported and the run moves on.
    ++m_next;
    // Current records over the default week, as the report screen opens.
    p.table = reports::report(m_db, p.kind, RecordState::Live, m_today, m_today.addDays(7), m_today, m_beds);
    // An empty search text puts only the kind into the title row.
    p.title = reports::exportTitle(QString(), p.kind);
    p.folder = reports::exportFolder(m_home);
    // Uses the same kind, day and folder as attachments(), so the envelope lists exactly the paths
    // written here.
    p.fileName = reports::ownerFileName(p.kind, m_today);
    return p;
}

// Only failures are kept; the written path is not needed because attachments() rebuilds each path
// from kind and day.
void Run::exportDone(const PendingExport&, const Result<QString>& written) {
    if (!written)
        m_failures << written.error();
}

// The one-call form: reads and writes on the calling thread, without progress.
void Run::exportNext() {
    if (done())
        return;
    const PendingExport p = takeNext();
    exportDone(p, p.write());
}

// The summary lines are kept whether or not a picture is drawn. The PNG path is kept only when a
// painter is given and returns success, so a failed drawing drops the attachment instead of
// blocking the mail.
void Run::prepareCharts(const ChartsPainter& paint) {
    const charts::ChartsData data = charts::load(m_db, m_today);
    m_summary = charts::summaryLines(data);
    const QString png = chartsFile(m_home, m_today);
    m_chartsPng = paint && paint(data, png) ? png : QString();
}

// Starts from the free envelope and swaps in the body with the chart summary; the PNG goes after
// the workbooks.
mail::Envelope Run::envelope() const {
    mail::Envelope e = ownerreport::envelope(m_settings, m_home, m_today);
    e.body = body(m_settings, m_summary);
    if (!m_chartsPng.isEmpty())
        e.attachments << m_chartsPng;
    return e;
}

mail::Account Run::account() const { return mail::houseAccount(m_settings); }

// No failures but not done means some kinds were never exported, for example when a window stopped
// early, and that case gets its own reason. With failures, each error message becomes one line.
std::optional<mail::Outcome> Run::notSendable(const QDateTime& now) const {
    if (m_failures.isEmpty() && done())
        return std::nullopt;
    mail::Outcome o;
    o.at = now;
    o.reason = m_failures.isEmpty() ? QStringLiteral("The reports were not all prepared.")
                                    : m_failures.join(QLatin1Char('\n'));
    return o;
}

// Queued and claimed in one transaction, so the outbox row is marked as this sender's before send
// is called. m_outboxId is set only after the commit, so when this fails record writes a new row
// through recordEmail instead.
Status Run::handOver(const QDateTime& now) {
    Transaction tx(m_db);
    if (!tx.ok())
        return Status::failure(tx.error());
    Result<qint64> id = outbox::queueEmail(m_db, kPurpose, envelope(), now, outbox::Queue::HeldBySender);
    if (!id)
        return id.status();
    if (Result<bool> mine = outbox::renewClaim(m_db, *id, now); !mine)
        return mine.status();
    if (Status s = tx.commit(); !s)
        return s;
    m_outboxId = *id;
    return {};
}

Status Run::record(const mail::Outcome& outcome, const QDateTime& now) {
    // std::exchange zeroes m_outboxId, so a second call cannot write an outcome into the same
    // outbox row again.
    const qint64 handed = std::exchange(m_outboxId, 0);
    // A run whose claim was taken over writes no outcome of the report, but what became of
    // its e-mail is still kept.
    auto claimLost = [&]() -> Status {
        // Clearing m_holder keeps the destructor from deleting a row that now belongs to another
        // run.
        m_holder.clear();
        if (handed > 0)
            if (Status s = outbox::recordMailOutcome(m_db, handed, outcome, now); !s)
                return s;
        return Status::failure(kClaimLost);
    };
    // A run that never took the claim, or already gave it back, only keeps the mail's outcome and
    // reports the loss.
    if (m_holder.isEmpty())
        return claimLost();
    {
        Transaction tx(m_db);
        if (!tx.ok())
            return Status::failure(tx.error());
        // Given back first, and everything else with it: a crash in between leaves neither.
        if (Status s = m_db.run(QStringLiteral("DELETE FROM OwnerReportRun WHERE Holder = ?1"), {m_holder});
            !s)
            return s;
        // changes() is 0 when another program replaced the row with its own Holder. In that case
        // the claim is lost and this transaction is left to roll back.
        if (m_db.changes() > 0) {
            // A handed-over mail already has an outbox row to update. A mail that never went
            // (blocked by notSendable or a failed handOver) gets a new row holding its outcome.
            const Status mail = handed > 0
                                    ? outbox::recordMailOutcome(m_db, handed, outcome, now)
                                    : outbox::recordEmail(m_db, kPurpose, envelope(), outcome, now).status();
            if (!mail)
                return mail;
            // There is no WHERE, so every PGDetails row receives the outcome and the day.
            if (Status s = m_db.run(QStringLiteral("UPDATE PGDetails SET EmailSent = ?1, Emailsenton = ?2"),
                                    {outcomeText(outcome.sent), shortDay(m_today)});
                !s)
                return s;
            if (Status s = tx.commit(); !s)
                return s;
            m_holder.clear();
            return {};
        }
    } // the lost claim's transaction is rolled back here
    return claimLost();
}

// Steps go claim, exports with a renewal after each, charts, then either the blocked outcome or
// handOver and send, and record last. Every path that reaches the end therefore gives the claim
// back, whatever became of the mail.
Result<Summary> run(Database& db, const QString& home, const SettingsCache& settings, const Clock& clock,
                    mail::MailSender& sender, Trigger trigger,
                    const std::function<void(const QString&)>& progress, const ChartsPainter& paint) {
    Run r(db, home, settings, clock.today());
    Result<Claim> claimed = r.claim(trigger, clock.now());
    if (!claimed)
        return Error{claimed.error()};
    Summary summary;
    summary.claim = *claimed;
    summary.elsewhereSince = r.elsewhereSince();
    // NotDue and Elsewhere return before any export, with summary.ran left false.
    if (*claimed != Claim::Taken)
        return summary;
    summary.ran = true;
    while (!r.done()) {
        if (progress)
            progress(r.nextKind());
        r.exportNext();
        // A failed renewal means another program took over. Returning destroys r, whose destructor
        // deletes only a row that still carries this run's holder.
        if (!r.renewClaim(clock.now()))
            return Error{kClaimLost};
    }
    summary.failures = r.failures();
    r.prepareCharts(paint);

    if (std::optional<mail::Outcome> blocked = r.notSendable(clock.now())) {
        summary.outcome = *blocked;
    } else {
        QEventLoop wait;
        // The claim stays fresh however long the server takes.
        QTimer renew;
        // A renewal every 60 s keeps the claim well inside the 600 s after which another starter
        // may take it.
        renew.setInterval(kRenewSeconds * 1000);
        QObject::connect(&renew, &QTimer::timeout, &wait, [&r, &clock] { r.renewClaim(clock.now()); });
        renew.start();
        // The send has a deadline of its own; this wait never outlasts it.
        const mail::Envelope envelope = r.envelope();
        QTimer bound;
        bound.setSingleShot(true);
        // Fires only if no answer came first. It fills in a timed-out outcome and quit() ends the
        // wait.
        QObject::connect(&bound, &QTimer::timeout, &wait, [&] {
            summary.outcome.sent = false;
            summary.outcome.at = clock.now();
            summary.outcome.reason = QStringLiteral("The mail server did not answer in time.");
            summary.outcome.uncertain = true; // handed over, and no answer came
            wait.quit();
        });
        // The bound, in milliseconds, is the server's deadline for this envelope's size plus its
        // connect timeout plus 30 s of slack.
        bound.start((sender.server().deadlineFor(mail::bytesOnTheWire(envelope)) +
                     sender.server().connectTimeoutSeconds + 30) *
                    1000);
        // The ticket filters out answers to other sends on the same sender; it stays 0 until send
        // returns it.
        int ticket = 0;
        bool answered = false;
        QObject::connect(&sender, &mail::MailSender::finished, &wait,
                         [&](int t, const mail::Outcome& outcome) {
                             if (t != ticket)
                                 return;
                             summary.outcome = outcome;
                             answered = true;
                             wait.quit();
                         });
        // A failed handOver sends nothing. The outcome says why, and record later writes it as a
        // new outbox row.
        if (Status s = r.handOver(clock.now()); !s) {
            summary.outcome.sent = false;
            summary.outcome.at = clock.now();
            summary.outcome.reason =
                QStringLiteral("It could not be recorded in the Outbox (%1), so it was not sent.")
                    .arg(s.error());
        } else {
            // The answer is delivered through this thread's events, so it cannot come before exec().
            ticket = sender.send(r.account(), envelope, mail::MissingAttachment::Fail, clock.now());
            // answered covers an answer already delivered; otherwise exec() returns on either the
            // answer or the bound timer.
            if (!answered)
                wait.exec();
        }
    }
    // Reached on every path after the claim was taken, including a blocked or timed-out send.
    if (Status s = r.record(summary.outcome, clock.now()); !s)
        return Error{QStringLiteral("The report's outcome could not be stored: ") + s.error()};
    return summary;
}

} // namespace dorudi::ownerreport
