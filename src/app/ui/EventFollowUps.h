#pragma once

#include "core/Result.h"
#include "core/ui/ProgressWindow.h"
#include "messaging/ui/MailSenderWindow.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace dorudi {
struct Account;
struct AppContext;
class Database;
struct SavedIntimation;
struct SavedReceipt;
struct SavedSettlement;
struct TenantForm;
namespace sms {
class Gateway;
struct Message;
} // namespace sms
namespace outbox {
class Resender;
}
namespace slips {
using Progress = std::function<void(int)>;
}

// The one place where each stored event's follow-ups run. An event's messages are
// recorded in the outbox inside the event's own transaction (`recordX`, the hook the
// shell hands to the screen's save): the event and its messages are stored together or
// not at all. Once the event has committed, `xSaved` runs the follow-ups in their fixed order:
//   admission   slip, e-mail, SMS
//   intimation  SMS, e-mail
//   receipt     SMS, slip, e-mail
//   settlement  SMS, slip, e-mail (the closing is part of the stored event)
// The SMS steps join as their sender is built. A follow-up that fails
// never undoes the event: the operator is told and the screen stays usable.
class EventFollowUps : public QObject {
    Q_OBJECT
public:
    explicit EventFollowUps(AppContext& ctx, QObject* parent = nullptr);
    ~EventFollowUps() override;

    // Inside the event's transaction, on its connection: the event SMS (with the switch on)
    // and the e-mail copy without its slip (with a mail account), recorded in the outbox
    // and kept for the event's follow-ups. A failure rolls the event back.
    Status recordAdmission(Database& db, const TenantForm& form);
    Status recordIntimation(Database& db, const SavedIntimation& saved);
    Status recordReceipt(Database& db, const SavedReceipt& receipt);
    Status recordSettlement(Database& db, const SavedSettlement& settlement);

    // After the event has committed. `screen` is the screen that stored the event: the slip
    // covers it. Only the messages recorded for this very event go.
    void admissionSaved(QWidget* screen, const TenantForm& form);
    void intimationSaved(QWidget* screen, const SavedIntimation& saved);
    void receiptSaved(QWidget* screen, const SavedReceipt& receipt);
    void settlementSaved(QWidget* screen, const SavedSettlement& settlement);

    // The statement of `account`, drawn as `pdf`, to the tenant through the outbox; never without
    // its file. What stands in the way (no mail account, no address) is said over `screen`.
    void sendStatement(QWidget* screen, const Account& account, const QString& pdf);
    // The account's balance, and with a UPI ID the link to pay it, in a WhatsApp chat with the
    // tenant, which the operator sends by hand.
    void shareOnWhatsApp(QWidget* screen, const Account& account);

    // The owner report's sender window. Its outcome is not recorded here: the report
    // stores it together with its settings row.
    MailSenderWindow& ownerReportWindow();

    // Sends the SMS recorded in the outbox since (the board's reminders): the queue is drained.
    void sendQueued();
    // Messages that failed without a sender (no mobile number): told with the round under way,
    // or at once when none is.
    void countNotSent(int count);
    // Sends what an earlier run left queued in the outbox (once the database is known sound).
    void startSending();
    // The program is ending: nothing more is taken from the queue. Returns how many
    // messages are still on their way.
    int windDown();
    // Messages handed over (or about to be) and not answered yet.
    int messagesGoing() const;
    // The run's one SMS gateway, made on first use from the settings cache; it outlives
    // every screen, so no request in flight is dropped when a screen closes.
    sms::Gateway& smsGateway();
    // Sends failed messages of the outbox again; outlives the outbox screen like the gateway.
    outbox::Resender& resender();
    // An e-mail still on the wire when its screen closed: it goes on here, is counted among
    // the messages going at Exit, and its outcome reaches its outbox row `outboxId`.
    void keepSending(std::unique_ptr<mail::MailSender> sender, qint64 outboxId);

signals:
    // A round of sending ended with messages that did not go (failed, or no answer).
    void messagesFailed(int count);
    // The slip shown over `screen` was closed: the screen is to open again, empty.
    void slipClosed(QWidget* screen);

private:
    using Render = std::function<Result<QString>(const slips::Progress&)>;
    // Renders a slip and shows it over the screen; progress from `firstValue` to 100.
    // Returns the slip's file, empty when none was made.
    QString showSlip(QWidget* screen, ProgressWindow::Kind window, int firstValue, const Render& render);
    // An event's messages are recorded in the outbox with the event, before its slip is
    // made; each is sent at its place in the event's order.
    struct HeldMail {
        MailSenderWindow* window = nullptr; // none: the house has no mail account
        MailSenderWindow::Held held;
    };
    // What was recorded with one event, for its follow-ups.
    struct Recorded;
    // Records the event's messages in `db`'s transaction, in the event's order (`smsFirst`),
    // and keeps them under `event`.
    Status record(Database& db, const QString& event, bool smsFirst, const QString& smsPurpose,
                  const QString& mobile, const QString& smsText, MailSenderWindow::Kind mailKind,
                  const mail::Envelope& envelope);
    // The messages recorded for `event`, once. Nothing when the last ones recorded were
    // another event's (its save failed after recording: they were rolled back with it).
    Recorded take(const QString& event);
    // Sends it, with its slip when one was made.
    void sendMail(const HeldMail& copy, const mail::Envelope& envelope);
    MailSenderWindow& mailWindow(MailSenderWindow::Kind kind);
    void sendEventSms(const std::optional<sms::Message>& message);

    AppContext& m_ctx;
    const QDateTime m_runStart;
    int m_failedInRound = 0;
    std::unique_ptr<mail::MailSender> m_mail;
    // Declared after the sender they use, so they go first.
    std::map<MailSenderWindow::Kind, std::unique_ptr<MailSenderWindow>> m_mailWindows;
    sms::Gateway* m_sms = nullptr;
    outbox::Resender* m_resender = nullptr;
    std::unique_ptr<Recorded> m_recorded;
    std::vector<std::unique_ptr<mail::MailSender>> m_kept;
};

} // namespace dorudi
