/*
 * A frameless, application-modal dialog shown while sent messages still wait for their answers. It
 * polls EventFollowUps every 100 ms and moves a 0–100 bar by the share of the starting count that
 * has been answered. It closes and emits `finished` when none are left, or when a single-shot
 * bound timer runs out. The constructor only builds the text and the timers; start() must be
 * called to show the dialog and run them. m_done makes whichever ending comes first the only one.
 */
#include "app/ui/MessagesWait.h"

#include "app/ui/EventFollowUps.h"
#include "core/ui/WindowPlacement.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace dorudi {

MessagesWait::MessagesWait(EventFollowUps& followUps, int going, int queued, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint), m_followUps(followUps), m_going(going),
      m_text(new QLabel(this)), m_bar(new QProgressBar(this)), m_poll(new QTimer(this)),
      m_bound(new QTimer(this)) {
    setObjectName(QStringLiteral("FrmMessagesWait"));
    setWindowTitle(QStringLiteral("Messages still going"));
    setWindowModality(Qt::ApplicationModal);
    // The bound is shown in whole seconds by integer division, so 2500 ms would read as 2.
    QString text =
        QStringLiteral("%1 message(s) still on their way: waiting for their answers (at most %2 seconds).")
            .arg(going)
            .arg(kBoundMs / 1000);
    // A positive count is named; kNotCounted gives a general line; zero, or any other negative,
    // adds nothing.
    if (queued > 0)
        text += QStringLiteral("\n%1 more stay in the Outbox and go at the next start.").arg(queued);
    else if (queued == kNotCounted)
        text += QStringLiteral("\nThose still queued stay in the Outbox and go at the next start.");
    m_text->setObjectName(QStringLiteral("Label1"));
    m_text->setText(text);
    m_text->setWordWrap(true);
    m_bar->setObjectName(QStringLiteral("ProgBar1"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setMinimumWidth(380);

    auto* box = new QFrame(this);
    box->setFrameStyle(QFrame::Panel | QFrame::Raised);
    box->setLineWidth(2);
    auto* frame = new QVBoxLayout(box);
    frame->setContentsMargins(20, 16, 20, 16);
    frame->addWidget(m_text);
    frame->addWidget(m_bar);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(box);

    m_poll->setObjectName(QStringLiteral("TmrAnswers"));
    m_poll->setInterval(100);
    connect(m_poll, &QTimer::timeout, this, &MessagesWait::check);
    m_bound->setObjectName(QStringLiteral("TmrBound"));
    m_bound->setSingleShot(true);
    m_bound->setInterval(kBoundMs);
    // Setting m_done here makes a poll that is already queued return at once, so `finished` is
    // emitted only once.
    connect(m_bound, &QTimer::timeout, this, [this] {
        m_done = true;
        m_poll->stop();
        close();
        emit finished();
    });
}

void MessagesWait::start() {
    adjustSize();
    placeCentred(this);
    show();
    m_poll->start();
    m_bound->start();
    // Checks at once, so a count that is already zero finishes without waiting for the first 100
    // ms tick.
    check();
}

int MessagesWait::progress() const { return m_bar->value(); }

QString MessagesWait::text() const { return m_text->text(); }

void MessagesWait::check() {
    if (m_done)
        return;
    const int left = m_followUps.messagesGoing();
    // The bar is the answered share of the starting count: going 4 with 1 left gives 100*(4-1)/4 =
    // 75. A count above going is clamped, giving 0. When going is 0 the bar shows 100 and avoids
    // dividing by zero.
    m_bar->setValue(m_going > 0 ? 100 * (m_going - std::min(left, m_going)) / m_going : 100);
    if (left > 0)
        return;
    m_done = true;
    m_poll->stop();
    m_bound->stop();
    close();
    emit finished();
}

} // namespace dorudi
