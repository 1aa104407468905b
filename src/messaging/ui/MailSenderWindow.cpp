#include "messaging/ui/MailSenderWindow.h"

#include "core/Database.h"
#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "core/ui/WindowPlacement.h"
#include "messaging/Outbox.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace dorudi {
namespace {

struct KindText {
    const char* objectName;
    const char* going;   // status bar while it goes
    const char* notSent; // status bar when the message did not go
};

KindText textOf(MailSenderWindow::Kind kind) {
    switch (kind) {
    case MailSenderWindow::Kind::Joining:
        return {"JoiningEmailSender", "Welcome Email Sending ...Going......", "Welcome Email not sent: "};
    case MailSenderWindow::Kind::Receipt:
        return {"FrmEmailReciept", "Reciept Copy ...Going......", "Reciept Copy not sent: "};
    case MailSenderWindow::Kind::Settlement:
        return {"FrmEmailSettlement", "Settlement Copy ...Going......", "Settlement Copy not sent: "};
    case MailSenderWindow::Kind::Intimation:
        return {"FrmEmailIntimation", "Intimation Copy ...Going......", "Intimation Copy not sent: "};
    case MailSenderWindow::Kind::Owner:
        return {"FrmEmailOwner", "Daily Report to Boss ...Going......", "Daily Report not sent: "};
    case MailSenderWindow::Kind::Compose:
        return {"Dialog2", "Sending Emails...Going......", "Email not sent: "};
    case MailSenderWindow::Kind::Statement:
        return {"FrmEmailStatement", "Statement ...Going......", "Statement not sent: "};
    }
    return {"", "", ""};
}

// The owner report records its e-mail with the report's own outcome.
bool queuesInOutbox(MailSenderWindow::Kind kind) { return kind != MailSenderWindow::Kind::Owner; }

// A statement is its attachment: without the file it is not sent at all.
bool isEventCopy(MailSenderWindow::Kind kind) {
    return kind != MailSenderWindow::Kind::Owner && kind != MailSenderWindow::Kind::Compose &&
           kind != MailSenderWindow::Kind::Statement;
}

} // namespace

QString MailSenderWindow::purpose(Kind kind) {
    switch (kind) {
    case Kind::Joining:
        return QStringLiteral("Welcome");
    case Kind::Receipt:
        return QStringLiteral("Receipt");
    case Kind::Settlement:
        return QStringLiteral("Settlement");
    case Kind::Intimation:
        return QStringLiteral("Intimation");
    case Kind::Statement:
        return QStringLiteral("Statement");
    case Kind::Owner: // records its e-mail with the report's own outcome, never here
    case Kind::Compose:
        break;
    }
    return outbox::purpose::kComposed;
}

MailSenderWindow::MailSenderWindow(AppContext& ctx, Kind kind, mail::MailSender& sender, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint), m_ctx(ctx), m_kind(kind), m_sender(sender),
      m_bar(new QProgressBar(this)), m_status(new QLabel(this)), m_timer(new QTimer(this)) {
    setObjectName(QString::fromLatin1(textOf(kind).objectName));
    setWindowTitle(QStringLiteral("Sending E-mail"));

    m_bar->setObjectName(QStringLiteral("XP_ProgressBar1"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setMinimumWidth(380);
    m_status->setObjectName(QStringLiteral("Label2"));
    m_status->setMinimumHeight(m_status->fontMetrics().height() * 2);
    m_status->setWordWrap(true);

    auto* box = new QFrame(this);
    box->setFrameStyle(QFrame::Panel | QFrame::Raised);
    box->setLineWidth(2);
    auto* frame = new QVBoxLayout(box);
    frame->setContentsMargins(20, 16, 20, 16);
    frame->addWidget(m_status);
    frame->addWidget(m_bar);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(box);

    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setSingleShot(true);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &MailSenderWindow::tick);
    connect(&m_sender, &mail::MailSender::finished, this, &MailSenderWindow::sent);
}

int MailSenderWindow::progress() const { return m_bar->value(); }

QString MailSenderWindow::status() const { return m_status->text(); }

void MailSenderWindow::step(int value, const QString& status) {
    m_bar->setValue(value);
    if (!status.isEmpty())
        m_status->setText(status);
}

MailSenderWindow::~MailSenderWindow() {
    windDown();
    // With the server still: it may have gone, so it is never sent again unasked.
    if (m_ticket > 0 && m_currentId > 0 && m_ctx.house())
        (void)outbox::recordAttempt(*m_ctx.house(), m_currentId, outbox::Outcome::Unknown,
                                    QStringLiteral("No answer before the program ended"), m_ctx.clock.now());
}

MailSenderWindow::Held MailSenderWindow::hold(const mail::Envelope& envelope) {
    if (m_stopped)
        return {0, QStringLiteral("The program is ending.")};
    if (!m_ctx.house())
        return {};
    Held held = hold(*m_ctx.house(), envelope);
    if (!held.error.isEmpty())
        held.error = QStringLiteral("It could not be recorded in the Outbox (%1), so it was not sent.")
                         .arg(held.error);
    return held;
}

MailSenderWindow::Held MailSenderWindow::hold(Database& db, const mail::Envelope& envelope) {
    if (!queuesInOutbox(m_kind))
        return {};
    // Held for this window from the start: no other program's sender takes it from the queue.
    // Past the wind-down this window sends nothing more: the next start's sender takes it.
    const auto queue = m_stopped ? outbox::Queue::ForAnySender : outbox::Queue::HeldBySender;
    Result<qint64> queued = outbox::queueEmail(db, purpose(m_kind), envelope, m_ctx.clock.now(), queue);
    if (!queued)
        return {0, queued.error()};
    return {*queued, {}};
}

void MailSenderWindow::start(const mail::Envelope& envelope, const mail::Account& account) {
    startHeld(hold(envelope), envelope, account);
}

void MailSenderWindow::startHeld(const Held& held, const mail::Envelope& envelope,
                                 const mail::Account& account) {
    const qint64 id = held.outboxId;
    QString notQueued = held.error;
    if (m_stopped && id > 0) {
        giveBack(id, account);
        notQueued = QStringLiteral("The program is ending; the Outbox keeps it.");
    }
    if (!notQueued.isEmpty()) {
        if (m_ticket != 0 || m_timer->isActive()) { // another is under way: said on the status bar
            m_ctx.showOperation(QString::fromLatin1(textOf(m_kind).notSent) + notQueued);
            return;
        }
        // Said like any other failure, once the caller has carried on.
        m_current = envelope;
        m_ticket = -1;
        QMetaObject::invokeMethod(
            this, [this, notQueued] { notSent(notQueued); }, Qt::QueuedConnection);
        return;
    }
    m_pending.append({envelope, account, id});
    if (m_ticket != 0 || m_timer->isActive())
        return; // the one in flight starts the next when it ends
    if (m_bar->value() == 100)
        m_bar->setValue(0);
    // A "not sent" line this window left is no screen's text to come back to.
    if (const QString shown = m_ctx.operation(); shown != m_left)
        m_before = shown;
    m_ctx.showOperation(QString::fromLatin1(textOf(m_kind).going));
    m_timer->start();
    adjustSize();
    placeCentred(this);
    show();
}

void MailSenderWindow::notSent(const QString& reason) {
    mail::Outcome outcome;
    outcome.reason = reason;
    outcome.at = m_ctx.clock.now();
    sent(m_ticket, outcome);
}

void MailSenderWindow::tick() {
    m_timer->stop();
    if (m_stopped || m_pending.isEmpty() || m_ticket != 0)
        return;
    const Pending next = m_pending.takeFirst();
    m_current = next.envelope;
    m_currentAccount = next.account;
    m_currentId = next.outboxId;
    if (next.outboxId > 0 && m_ctx.house()) {
        // Still this window's right before it is handed over; a claim that cannot be
        // confirmed sends nothing.
        Result<bool> mine = outbox::renewClaim(*m_ctx.house(), next.outboxId, m_ctx.clock.now());
        if (!mine || !*mine) {
            m_ticket = -1;
            const QString reason =
                !mine ? QStringLiteral("The Outbox could not be written (%1), so it was not sent.")
                            .arg(mine.error())
                      : QStringLiteral(
                            "Another sender has taken this e-mail; the Outbox shows what became of it.");
            if (mine)
                m_currentId = 0; // the row is another's now
            QMetaObject::invokeMethod(
                this, [this, reason] { notSent(reason); }, Qt::QueuedConnection);
            return;
        }
    }
    step(20, QStringLiteral("Connecting to the server . . . . ."));
    step(30);
    step(50, QStringLiteral("Please wait while sending email . . . . ."));
    step(60);
    if (!next.envelope.attachments.isEmpty())
        step(75, QStringLiteral("Please wait while sending email with atttachments . . . . ."));
    const mail::MissingAttachment missing =
        isEventCopy(m_kind) ? mail::MissingAttachment::SendWithout : mail::MissingAttachment::Fail;
    m_ticket = m_sender.send(next.account, next.envelope, missing, m_ctx.clock.now());
}

void MailSenderWindow::record(const mail::Outcome& outcome) {
    const qint64 id = std::exchange(m_currentId, 0);
    if (id > 0 && m_ctx.house())
        if (Status s = outbox::recordMailOutcome(*m_ctx.house(), id, outcome, m_ctx.clock.now()); !s)
            qWarning("E-mail outcome not stored: %s", qPrintable(s.error()));
}

void MailSenderWindow::giveBack(qint64 outboxId, const mail::Account& account) {
    if (outboxId <= 0 || !m_ctx.house())
        return;
    Database& db = *m_ctx.house();
    // Any sender may take it up again only when it goes from the house account.
    const Status s = account.userName == mail::houseAccount(m_ctx.settings).userName
                         ? outbox::release(db, outboxId)
                         : outbox::recordAttempt(db, outboxId, outbox::Outcome::Failed,
                                                 outbox::kEndedBeforeItWent, m_ctx.clock.now());
    if (!s)
        qWarning("E-mail not given back to the Outbox: %s", qPrintable(s.error()));
}

void MailSenderWindow::windDown() {
    if (m_stopped)
        return;
    m_stopped = true;
    m_timer->stop();
    for (const Pending& p : std::exchange(m_pending, {}))
        giveBack(p.outboxId, p.account);
    if (m_ticket > 0 && m_sender.cancel(m_ticket)) {
        giveBack(std::exchange(m_currentId, 0), m_currentAccount);
        m_ticket = 0;
        m_current = {};
    }
    if (m_ticket == 0)
        hide();
}

void MailSenderWindow::sent(int ticket, const mail::Outcome& outcome) {
    if (ticket != m_ticket)
        return; // another window's message on the shared sender
    m_ticket = 0;
    record(outcome);
    step(90);
    hide();
    step(100);
    m_timer->stop();

    if (m_kind == Kind::Compose && !outcome.sent) {
        m_ctx.dialogs.message(parentWidget(),
                              QStringLiteral("An error occoured when sending email. Please try again.\n"
                                             "And please also check for right gmail address & password."),
                              QStringLiteral("Error"), Dialogs::Icon::Critical);
    }
    // The "going" text ends with the send. A message that did not go is said, never silent
    // (the stored event stays); one that went gives the panel back to what it showed
    // before, unless the operator has moved on and another text stands there now.
    const QString going = QString::fromLatin1(textOf(m_kind).going);
    if (!outcome.sent) {
        m_left = QString::fromLatin1(textOf(m_kind).notSent) + outcome.reason;
        m_ctx.showOperation(m_left);
    } else if (m_pending.isEmpty() && m_ctx.operation() == going)
        m_ctx.showOperation(m_before);
    const mail::Envelope envelope = m_current;
    m_current = {};
    emit finished(outcome, envelope);

    if (!m_pending.isEmpty() && !m_stopped) {
        m_bar->setValue(0);
        m_ctx.showOperation(QString::fromLatin1(textOf(m_kind).going));
        m_timer->start();
        show();
    }
}

} // namespace dorudi
