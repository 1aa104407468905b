#pragma once

#include "messaging/SmsGateway.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;

namespace dorudi {
class EventFollowUps;

// Before the exit backup: the messages still on their way are given a bounded time to
// get their answers, with a bar that moves as they come in; the queued rest stays in
// the outbox for the next start.
class MessagesWait : public QWidget {
    Q_OBJECT
public:
    // At most a request's deadline and a little more.
    static constexpr int kBoundMs = sms::Gateway::kLastAnswersMs;

    // `going` on their way, `queued` left in the outbox (kNotCounted: the outbox could not say).
    static constexpr int kNotCounted = -1;
    MessagesWait(EventFollowUps& followUps, int going, int queued, QWidget* parent = nullptr);

    void start();
    int progress() const;
    QString text() const;

signals:
    // Every message answered, or the time is up.
    void finished();

private:
    void check();

    EventFollowUps& m_followUps;
    const int m_going;
    QLabel* m_text;
    QProgressBar* m_bar;
    QTimer* m_poll;
    QTimer* m_bound;
    bool m_done = false;
};

} // namespace dorudi
