#pragma once

#include "messaging/MailSender.h"

#include <QList>
#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;

namespace dorudi {
struct AppContext;
class Database;

// The small window that hands one e-mail to the house's mail server and shows
// how far it got. One per kind, created once and reused; the send itself runs
// on the shared sender's worker, so the screen behind stays usable. A message
// asked for while another is going waits its turn, queued in the outbox (the owner
// report keeps its own record): what the program leaves unsent goes at its next start.
class MailSenderWindow : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Joining, Receipt, Settlement, Intimation, Owner, Compose, Statement };

    MailSenderWindow(AppContext& ctx, Kind kind, mail::MailSender& sender, QWidget* parent = nullptr);
    // Winds down; a message still with the server is left "Unknown" (it may have gone).
    ~MailSenderWindow() override;

    // An e-mail recorded in the outbox as this window's before it is started (its row is
    // written before slow work, such as its slip, is done). `error` says why it could not be.
    struct Held {
        qint64 outboxId = 0;
        QString error;
    };
    Held hold(const mail::Envelope& envelope);
    // The same on `db`, inside its transaction when one is open: the e-mail is recorded together
    // with the event that causes it. Once the program is ending it is queued for the next start.
    Held hold(Database& db, const mail::Envelope& envelope);
    // Shows the window; the send starts on Timer1's tick.
    void start(const mail::Envelope& envelope, const mail::Account& account);
    void startHeld(const Held& held, const mail::Envelope& envelope, const mail::Account& account);
    // The program is ending: nothing more is handed to the server. The messages not handed
    // over yet go back to the outbox's queue for the next start; one asked for with a
    // login the house does not keep is settled "Failed" instead, to be sent again by hand.
    void windDown();

    Kind kind() const { return m_kind; }
    int progress() const;
    QString status() const;
    bool busy() const { return going() > 0; }
    // Messages with the server or waiting their turn here.
    int going() const { return (m_ticket != 0 ? 1 : 0) + static_cast<int>(m_pending.size()); }
    // The outbox row of the message being sent, 0 when none.
    qint64 currentOutboxId() const { return m_currentId; }
    // What the outbox calls the kind's messages.
    static QString purpose(Kind kind);

signals:
    // After the kind's closing action; the outcome is what an outbox records.
    void finished(const dorudi::mail::Outcome& outcome, const dorudi::mail::Envelope& envelope);

private:
    struct Pending {
        mail::Envelope envelope;
        mail::Account account;
        qint64 outboxId = 0;
    };
    // Writes the outcome of the message under way to its outbox row.
    void record(const mail::Outcome& outcome);
    // A message never handed to the server, at wind-down.
    void giveBack(qint64 outboxId, const mail::Account& account);
    // Ends the message under way without sending it.
    void notSent(const QString& reason);
    void tick();
    void sent(int ticket, const mail::Outcome& outcome);
    void step(int value, const QString& status = {});

    AppContext& m_ctx;
    Kind m_kind;
    mail::MailSender& m_sender;
    QProgressBar* m_bar;
    QLabel* m_status;
    QTimer* m_timer;
    QList<Pending> m_pending;
    int m_ticket = 0;
    mail::Envelope m_current;
    mail::Account m_currentAccount;
    qint64 m_currentId = 0;
    bool m_stopped = false;
    QString m_before; // panel 3 before the sends began
    QString m_left;   // the last "not sent" line this window wrote there
};

} // namespace dorudi
