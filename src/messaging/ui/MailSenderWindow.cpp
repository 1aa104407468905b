#include "messaging/ui/MailSenderWindow.h"

#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "core/ui/WindowPlacement.h"
#include "core/Database.h"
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
    }
    return {"", "", ""};
}

// The owner report records its e-mail with the report's own outcome.
bool queuesInOutbox(MailSenderWindow::Kind kind) { return kind != MailSenderWindow::Kind::Owner; }

bool isEventCopy(MailSenderWindow::Kind kind) {
    return kind != MailSenderWindow::Kind::Owner && kind != MailSenderWindow::Kind::Compose;
}

} // namespace

QString MailSenderWindow::purpose(Kind kind) {
    switch (kind) {
    case Kind::Joining: return QStringLiteral("Welcome");
    case Kind::Receipt: return QStringLiteral("Receipt");
    case Kind::Settlement: return QStringLiteral("Settlement");
    case Kind::Intimation: return QStringLiteral("Intimation");
    case Kind::Owner: return QStringLiteral("Owner report");
    case Kind::Compose: break;
    }
    return QStringLiteral("Compose");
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

int MailSenderWindow::progress() const {
    return m_bar->value();
}

QString MailSenderWindow::status() const {
    return m_status->text();
}

void MailSenderWindow::step(int value, const QString& status) {
    m_bar->setValue(value);
    if (!status.isEmpty())
        m_status->setText(status);
}

void MailSenderWindow::start(const mail::Envelope& envelope, const mail::Account& account) {
    qint64 id = 0;
    if (queuesInOutbox(m_kind) && m_ctx.database) {
        Result<qint64> queued = outbox::queueEmail(*m_ctx.database, purpose(m_kind), envelope, m_ctx.clock.now());
        if (queued)
            id = *queued;
        else
            qWarning("E-mail not queued in the outbox: %s", qPrintable(queued.error()));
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

void MailSenderWindow::tick() {
    m_timer->stop();
    if (m_pending.isEmpty() || m_ticket != 0)
        return;
    const Pending next = m_pending.takeFirst();
    if (next.outboxId > 0 && m_ctx.database) {
        // Claimed before it is handed over: of two senders on one outbox, one sends it.
        Result<bool> mine = outbox::claim(*m_ctx.database, next.outboxId, m_ctx.clock.now());
        if (mine && !*mine) {
            mail::Outcome taken;
            taken.reason = QStringLiteral("Another sender has taken this e-mail; the Outbox shows what became of it.");
            taken.at = m_ctx.clock.now();
            m_current = next.envelope;
            m_ticket = -1;
            QMetaObject::invokeMethod(this, [this, taken] { sent(-1, taken); }, Qt::QueuedConnection);
            return;
        }
    }
    m_current = next.envelope;
    m_currentId = next.outboxId;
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
    if (id > 0 && m_ctx.database)
        if (Status s = outbox::recordAttempt(*m_ctx.database, id, outcome.sent ? outbox::Outcome::Sent : outbox::Outcome::Failed,
                                             outbox::mailDetail(outcome), m_ctx.clock.now());
            !s)
            qWarning("E-mail outcome not stored: %s", qPrintable(s.error()));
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
    }
    else if (m_pending.isEmpty() && m_ctx.operation() == going)
        m_ctx.showOperation(m_before);
    const mail::Envelope envelope = m_current;
    m_current = {};
    emit finished(outcome, envelope);

    if (!m_pending.isEmpty()) {
        m_bar->setValue(0);
        m_ctx.showOperation(QString::fromLatin1(textOf(m_kind).going));
        m_timer->start();
        show();
    }
}

} // namespace dorudi
