/*
 * Records each stored event's SMS and e-mail in the outbox inside the event's transaction and
 * keeps them as one Recorded entry under a text key built from the event's fields. After the
 * commit, the matching xSaved method takes them back only when the key matches and every outbox
 * row still holds the same content, then renders the slip, attaches it to the mail and sends in
 * the event's order. The SMS gateway, the resender, the shared MailSender and its windows are made
 * on first use and outlive the screens. Failures from the gateway's finished and notSent signals
 * and from countNotSent are summed and reported as one messagesFailed per drained round. Mail
 * senders whose screen closed are kept in m_kept until their finished signal stores the outcome.
 */
#include "app/ui/EventFollowUps.h"

#include "app/ui/ScreenId.h"
#include "core/UpiAddress.h"
#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "core/ui/ProgressWindow.h"
#include "messaging/EventMail.h"
#include "messaging/EventTexts.h"
#include "messaging/Outbox.h"
#include "messaging/Resender.h"
#include "messaging/SmsGateway.h"
#include "messaging/SmsTemplate.h"
#include "messaging/StatementMessages.h"
#include "payments/Account.h"
#include "payments/Receipts.h"
#include "payments/Settlement.h"
#include "payments/slips/Slips.h"
#include "payments/ui/SlipViewer.h"
#include "tenants/Admission.h"
#include "tenants/Intimation.h"

#include <QDesktopServices>
#include <QPointer>
#include <QUrl>

#include <algorithm>

#include <optional>
#include <utility>

namespace dorudi {

// At most one is held, in m_recorded: record replaces it and take empties it.
struct EventFollowUps::Recorded {
    QString event; // names the stored event they belong to
    std::optional<sms::Message> sms;
    HeldMail mail;
    QString mailPurpose;
    mail::Envelope envelope; // as recorded, without the slip
};

namespace {
// The outbox row is still the one recorded: the transaction it was written in committed
// (a rolled-back row's id may since have gone to another message).
bool stillRecorded(Database& db, qint64 id, outbox::Kind kind, const QString& purpose,
                   const QString& recipient, const QString& body) {
    const Result<outbox::Entry> e = outbox::find(db, id);
    // A lookup error counts as not recorded, as does any difference in kind, purpose, recipient or
    // body.
    return e && e->kind == kind && e->purpose == purpose && e->recipient == recipient && e->body == body;
}
} // namespace

// The construction time splits queued mail into an earlier run's, which startSending resends, and
// this run's, which goes through its windows.
EventFollowUps::EventFollowUps(AppContext& ctx, QObject* parent)
    : QObject(parent), m_ctx(ctx), m_runStart(ctx.clock.now()) {}

sms::Gateway& EventFollowUps::smsGateway() {
    if (!m_sms) {
        // The house is passed as a function, so the gateway reads m_ctx.house() at each use rather
        // than once here.
        m_sms = new sms::Gateway(
            sms::preparedTemplate(m_ctx.settings), [this] { return m_ctx.house(); }, m_ctx.clock, this);
        connect(m_sms, &sms::Gateway::finished, this, [this](qint64, bool sent) {
            if (!sent)
                ++m_failedInRound;
        });
        // A day's message found no longer due is not sent: the operator hears of it with the failures.
        connect(m_sms, &sms::Gateway::notSent, this, [this] { ++m_failedInRound; });
        connect(m_sms, &sms::Gateway::drained, this, [this] {
            // std::exchange reads the count and resets it to zero in one step, so each round is
            // reported once; a round with no failures emits nothing.
            if (const int failed = std::exchange(m_failedInRound, 0); failed > 0)
                emit messagesFailed(failed);
        });
    }
    return *m_sms;
}

outbox::Resender& EventFollowUps::resender() {
    if (!m_resender)
        m_resender = new outbox::Resender(
            smsGateway(), mail::Server::fromConfig(m_ctx.config), m_ctx.settings,
            [this] { return m_ctx.house(); }, m_ctx.clock, this);
    return *m_resender;
}

void EventFollowUps::countNotSent(int count) {
    if (count <= 0)
        return;
    m_failedInRound += count;
    // With no gateway, or an idle one, no drained signal will come, so the count is reported at
    // once; otherwise it joins the round and goes out on drain. Example: 2 counted here while 3
    // SMS are in flight, one of which then fails, gives a single messagesFailed(3).
    if (!m_sms || m_sms->idle())
        emit messagesFailed(std::exchange(m_failedInRound, 0));
}

void EventFollowUps::sendQueued() {
    // The gateway takes them from the outbox, with any left before.
    smsGateway().drain();
}

void EventFollowUps::startSending() {
    // With no open house nothing is drained, and queued messages wait in the outbox.
    if (!m_ctx.house())
        return;
    smsGateway().drain();
    // The e-mails an earlier run left; this run's own go through their windows.
    if (Result<qint64> upTo = outbox::lastQueuedBefore(*m_ctx.house(), m_runStart); upTo && *upTo > 0)
        resender().drainMail(*upTo);
}

int EventFollowUps::windDown() {
    if (m_sms)
        m_sms->stop();
    if (m_resender)
        m_resender->stop();
    // The owner report records its own outcome and goes on to its end.
    for (const auto& [kind, window] : m_mailWindows)
        if (window && kind != MailSenderWindow::Kind::Owner)
            window->windDown();
    // The returned count still includes every message handed over before the stops above.
    return messagesGoing();
}

int EventFollowUps::messagesGoing() const {
    // Windows and the resender report their own counts; each kept sender counts as one while busy.
    int going = m_sms ? m_sms->inFlight() : 0;
    if (m_resender)
        going += m_resender->mailGoing();
    for (const auto& [kind, window] : m_mailWindows)
        if (window)
            going += window->going();
    for (const auto& sender : m_kept)
        if (sender->busy())
            ++going;
    return going;
}

void EventFollowUps::keepSending(std::unique_ptr<mail::MailSender> sender, qint64 outboxId) {
    // The raw pointer is taken before the move so the finished handler can find this sender among
    // m_kept later.
    mail::MailSender* raw = sender.get();
    m_kept.push_back(std::move(sender));
    connect(raw, &mail::MailSender::finished, this, [this, raw, outboxId](int, const mail::Outcome& outcome) {
        // No screen is left to tell when the outcome cannot be stored; the row keeps its state.
        if (m_ctx.house() && outboxId > 0)
            (void)outbox::recordMailOutcome(*m_ctx.house(), outboxId, outcome, m_ctx.clock.now());
        const auto it =
            std::find_if(m_kept.begin(), m_kept.end(), [raw](const auto& s) { return s.get() == raw; });
        if (it != m_kept.end()) {
            // release gives up ownership without deleting, so erasing the entry does not destroy
            // the sender; the deferred delete below ends it.
            it->release();
            m_kept.erase(it);
            raw->deleteLater(); // it is still inside its own signal
        }
    });
}

void EventFollowUps::sendEventSms(const std::optional<sms::Message>& message) {
    // An empty message means no SMS was recorded for the event (SMS switched off, or take found no
    // match), so nothing is sent.
    if (message)
        smsGateway().send(*message);
}

EventFollowUps::~EventFollowUps() = default;

MailSenderWindow& EventFollowUps::mailWindow(MailSenderWindow::Kind kind) {
    // One MailSender serves every window and is made on the first request; each kind gets at most
    // one window, reused afterwards.
    if (!m_mail)
        m_mail = std::make_unique<mail::MailSender>(mail::Server::fromConfig(m_ctx.config));
    std::unique_ptr<MailSenderWindow>& window = m_mailWindows[kind];
    if (!window)
        window = std::make_unique<MailSenderWindow>(m_ctx, kind, *m_mail);
    return *window;
}

Status EventFollowUps::record(Database& db, const QString& event, bool smsFirst, const QString& smsPurpose,
                              const QString& mobile, const QString& smsText, MailSenderWindow::Kind mailKind,
                              const mail::Envelope& envelope) {
    // Whatever was kept before belongs to no event that can still follow.
    m_recorded.reset();
    Recorded r;
    r.event = event;
    // Both recorders write into r by reference; r reaches m_recorded only when both succeed, so a
    // failure leaves nothing kept and the event's transaction rolls back the row already written.
    const auto recordSms = [&]() -> Status {
        // With SMS switched off this step records nothing and succeeds, leaving r.sms empty.
        if (!m_ctx.settings.smsOn())
            return {};
        Result<sms::Message> m = sms::record(db, m_ctx.clock, smsPurpose, mobile, smsText);
        if (!m)
            return Status::failure(
                QStringLiteral("The SMS to %1 could not be recorded in the Outbox, so nothing was stored: %2")
                    .arg(mobile, m.error()));
        r.sms = *m;
        return {};
    };
    const auto recordMail = [&]() -> Status {
        if (!m_ctx.settings.mailOn())
            return {};
        MailSenderWindow& window = mailWindow(mailKind);
        // hold writes the e-mail copy to the outbox now, without its slip; sendMail later adds the
        // attachments and starts it.
        const MailSenderWindow::Held held = window.hold(db, envelope);
        if (!held.error.isEmpty())
            return Status::failure(
                QStringLiteral(
                    "The e-mail to %1 could not be recorded in the Outbox, so nothing was stored: %2")
                    .arg(envelope.toAddress, held.error));
        r.mail = {&window, held};
        r.mailPurpose = MailSenderWindow::purpose(mailKind);
        r.envelope = envelope;
        return {};
    };
    // smsFirst only sets the order of recording; either failure returns at once, so with smsFirst
    // false a failed e-mail means no SMS was recorded.
    if (Status s = smsFirst ? recordSms() : recordMail(); !s)
        return s;
    if (Status s = smsFirst ? recordMail() : recordSms(); !s)
        return s;
    m_recorded = std::make_unique<Recorded>(std::move(r));
    return {};
}

EventFollowUps::Recorded EventFollowUps::take(const QString& event) {
    // The kept entry is removed whatever happens next, so an event's messages can be taken once; a
    // second take for the same event gets nothing.
    const std::unique_ptr<Recorded> kept = std::exchange(m_recorded, nullptr);
    if (!kept || kept->event != event) {
        // The warning is skipped only when nothing was kept and both channels are off, since then
        // no messages were expected.
        if (kept || m_ctx.settings.smsOn() || m_ctx.settings.mailOn())
            qWarning("No messages were recorded with %s: none go.", qPrintable(event));
        return {};
    }
    if (!m_ctx.house())
        return {};
    Database& db = *m_ctx.house();
    // A missing SMS, or a mail with no outbox id, needs no check and counts as kept.
    const bool smsKept = !kept->sms || stillRecorded(db, kept->sms->outboxId, outbox::Kind::Sms,
                                                     kept->sms->purpose, kept->sms->mobile, kept->sms->text);
    const bool mailKept = kept->mail.held.outboxId <= 0 ||
                          stillRecorded(db, kept->mail.held.outboxId, outbox::Kind::Email, kept->mailPurpose,
                                        kept->envelope.toAddress, kept->envelope.body);
    // If either message no longer matches its row, both are dropped, so the event's messages go
    // together or not at all.
    if (!smsKept || !mailKept) {
        qWarning("The messages of %s were not stored with it: none go.", qPrintable(event));
        return {};
    }
    return *kept;
}

void EventFollowUps::sendMail(const HeldMail& copy, const mail::Envelope& envelope) {
    if (!copy.window)
        return;
    // The slip's file is written to the outbox row when there is a row, an attachment and an open
    // house; a failure to store it only warns, and the mail still starts.
    if (copy.held.outboxId > 0 && !envelope.attachments.isEmpty() && m_ctx.house())
        if (Status s = outbox::setAttachments(*m_ctx.house(), copy.held.outboxId, envelope.attachments); !s)
            qWarning("E-mail's slip not recorded in the Outbox: %s", qPrintable(s.error()));
    copy.window->startHeld(copy.held, envelope, mail::houseAccount(m_ctx.settings));
}

void EventFollowUps::sendStatement(QWidget* screen, const Account& account, const QString& pdf) {
    // Any problem statement::mailProblem reports stops here with a warning over the screen, and
    // nothing is started.
    if (const QString problem = statement::mailProblem(m_ctx.settings, account, pdf); !problem.isEmpty()) {
        m_ctx.dialogs.message(screen, problem, QStringLiteral("E-mail Statement"), Dialogs::Icon::Warning);
        return;
    }
    mailWindow(MailSenderWindow::Kind::Statement)
        .start(statement::envelope(m_ctx.settings, account, m_ctx.clock.today(), pdf),
               mail::houseAccount(m_ctx.settings));
}

void EventFollowUps::shareOnWhatsApp(QWidget* screen, const Account& account) {
    if (!m_ctx.house())
        return;
    // Without a readable UPI ID the balance goes without the payment link.
    Result<QString> address = upi::loadAddress(*m_ctx.house());
    const statement::Share share = statement::whatsAppShare(
        account, m_ctx.clock.today(), address ? *address : QString(), m_ctx.settings.row.pgName);
    const QString title = QStringLiteral("WhatsApp");
    // An empty chat link means the tenant's number gave no usable link, so the operator is told
    // and no browser opens.
    if (share.chatLink.isEmpty()) {
        m_ctx.dialogs.message(
            screen,
            QStringLiteral("The mobile number \"%1\" of %2 is not a ten-digit number: WhatsApp cannot "
                           "be opened for it.")
                .arg(account.stay.mobile, account.stay.name),
            title, Dialogs::Icon::Information);
        return;
    }
    // StrictMode makes fromEncoded reject a malformed link, which then surfaces as a failed
    // openUrl and the warning below.
    if (!QDesktopServices::openUrl(QUrl::fromEncoded(share.chatLink.toLatin1(), QUrl::StrictMode)))
        m_ctx.dialogs.message(screen, QStringLiteral("No browser could be started for WhatsApp."), title,
                              Dialogs::Icon::Warning);
}

MailSenderWindow& EventFollowUps::ownerReportWindow() { return mailWindow(MailSenderWindow::Kind::Owner); }

QString EventFollowUps::showSlip(QWidget* screen, ProgressWindow::Kind window, int firstValue,
                                 const Render& render) {
    if (!m_ctx.house())
        return {};
    // The save's own progress window, still up, goes on; otherwise one of the slip's own.
    ProgressWindow* progress = nullptr;
    // Of the visible progress windows under the screen's top window, the last one found is reused.
    for (ProgressWindow* open : screen->window()->findChildren<ProgressWindow*>())
        if (open->isVisible())
            progress = open;
    // A window made here is destroyed when the method returns; its value starts at firstValue, 50
    // for an admission or receipt and 65 for a settlement.
    std::optional<ProgressWindow> own;
    if (!progress) {
        own.emplace(window, screen->window());
        own->show();
        progress = &*own;
    }
    progress->setValue(firstValue);
    const slips::Progress step = [progress](int value) { progress->setValue(value); };
    Result<QString> pdf = render(step);
    // shown starts as the render's status, so a render failure skips the viewer and reaches the
    // same error dialog as a viewer failure.
    Status shown = pdf.status();
    if (pdf) {
        auto* viewer = new SlipViewer(screen);
        // The screen is held as a QPointer so slipClosed is emitted only while that screen still
        // exists.
        connect(viewer, &SlipViewer::closeRequested, this, [this, s = QPointer<QWidget>(screen)] {
            if (s)
                emit slipClosed(s);
        });
        shown = viewer->showSlip(*pdf, step);
        if (shown)
            screen->setProperty(kGrowsToArea, true); // the slip is a page: it reads at the window's size
        else
            viewer->deleteLater();
    }
    // The progress window closes whether or not the slip showed, before any error dialog appears.
    progress->close();
    if (!shown)
        m_ctx.dialogs.message(screen, shown.error(), QStringLiteral("Dorudi D EZ"), Dialogs::Icon::Critical);
    // A slip rendered but not shown is still returned, so the e-mail can carry it.
    return pdf ? *pdf : QString();
}

namespace {
// What tells one stored event from another, for matching its messages to it.
QString admissionEvent(const TenantForm& f) {
    // record and take must build the same key from the same form for the messages to be found; any
    // field that differs makes take return nothing.
    return QStringLiteral("admission %1 of %2 (%3) on %4").arg(f.formNo, f.name, f.mobile, f.bedKey);
}
QString intimationEvent(const SavedIntimation& s) {
    return QStringLiteral("intimation of %1 (%2) on %3, %4 to %5")
        .arg(s.name, s.mobile, s.bedKey, s.intimatedOn.toString(Qt::ISODate),
             s.leavingOn.toString(Qt::ISODate));
}
QString receiptEvent(const SavedReceipt& r) {
    // A changed receipt adds " (changed)" after its serial, so an edited receipt and a new one
    // with the same serial give different keys.
    return QStringLiteral("receipt %1%2 of %3 on %4, Rs. %5")
        .arg(r.serialNo, r.replaced ? QStringLiteral(" (changed)") : QString(), r.name, r.bedKey, r.amount);
}
QString settlementEvent(const SavedSettlement& s) {
    return QStringLiteral("settlement of %1 (%2) on %3, Rs. %4 on %5")
        .arg(s.record.name, s.record.mobile, s.record.bedKey, s.record.finalPayout,
             s.settledOn.toString(Qt::ISODate));
}
} // namespace

Status EventFollowUps::recordAdmission(Database& db, const TenantForm& form) {
    // Admission is the one event that records its e-mail before its SMS (smsFirst false).
    return record(db, admissionEvent(form), false, QStringLiteral("Welcome"), form.mobile,
                  sms::welcomeText(form, m_ctx.settings), MailSenderWindow::Kind::Joining,
                  eventmail::joining(m_ctx.settings, form, {}));
}

Status EventFollowUps::recordIntimation(Database& db, const SavedIntimation& saved) {
    return record(db, intimationEvent(saved), true, QStringLiteral("Intimation"), saved.mobile,
                  intimation::confirmationText(saved), MailSenderWindow::Kind::Intimation,
                  eventmail::intimation(m_ctx.settings, saved));
}

Status EventFollowUps::recordReceipt(Database& db, const SavedReceipt& receipt) {
    return record(db, receiptEvent(receipt), true, QStringLiteral("Receipt"), receipt.mobile,
                  receipts::smsText(receipt), MailSenderWindow::Kind::Receipt,
                  eventmail::receipt(m_ctx.settings, receipt, {}));
}

Status EventFollowUps::recordSettlement(Database& db, const SavedSettlement& settlement) {
    return record(db, settlementEvent(settlement), true, QStringLiteral("Settlement"),
                  settlement.record.mobile, settlement::smsText(settlement),
                  MailSenderWindow::Kind::Settlement, eventmail::settlement(m_ctx.settings, settlement, {}));
}

void EventFollowUps::admissionSaved(QWidget* screen, const TenantForm& form) {
    const Recorded recorded = take(admissionEvent(form));
    // The slip is rendered first so its file path can go into the joining e-mail's envelope.
    const QString slip = showSlip(
        screen, ProgressWindow::Kind::Admission, 50, [this, formNo = form.formNo](const slips::Progress& p) {
            // No house check is needed inside the lambda: showSlip returns before calling render
            // when no house is open.
            return slips::renderApplicationSlip(*m_ctx.house(), m_ctx.settings, m_ctx.config.home, formNo, p);
        });
    sendMail(recorded.mail, eventmail::joining(m_ctx.settings, form, slip));
    sendEventSms(recorded.sms);
}

void EventFollowUps::intimationSaved(QWidget*, const SavedIntimation& saved) {
    const Recorded recorded = take(intimationEvent(saved));
    // An intimation has no slip, so its SMS and e-mail go at once.
    sendEventSms(recorded.sms);
    sendMail(recorded.mail, eventmail::intimation(m_ctx.settings, saved));
}

void EventFollowUps::receiptSaved(QWidget* screen, const SavedReceipt& receipt) {
    const Recorded recorded = take(receiptEvent(receipt));
    // The SMS goes before the slip is rendered, so a slow or failing slip does not hold it back.
    sendEventSms(recorded.sms);
    // The number box shows a new number padded to four digits, an edited one as stored ("RR 12").
    const QString shown = receipt.replaced ? receipt.serialNo : receipts::displayNumber(receipt.serialNumber);
    const QString slip =
        showSlip(screen, ProgressWindow::Kind::Working, 50,
                 [this, prefix = receipts::prefix(receipt.kind), shown](const slips::Progress& p) {
                     return slips::renderReceiptSlip(*m_ctx.house(), m_ctx.settings, m_ctx.config.home,
                                                     prefix, shown, p);
                 });
    sendMail(recorded.mail, eventmail::receipt(m_ctx.settings, receipt, slip));
}

void EventFollowUps::settlementSaved(QWidget* screen, const SavedSettlement& settlement) {
    const Recorded recorded = take(settlementEvent(settlement));
    sendEventSms(recorded.sms);
    const QString slip = showSlip(
        screen, ProgressWindow::Kind::Working, 65,
        [this, bed = settlement.record.bedKey, opened = settlement.screenOpenedOn](const slips::Progress& p) {
            return slips::renderSettlementSlip(*m_ctx.house(), m_ctx.settings, m_ctx.config.home, bed, opened,
                                               p);
        });
    sendMail(recorded.mail, eventmail::settlement(m_ctx.settings, settlement, slip));
}

} // namespace dorudi
