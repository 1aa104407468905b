#pragma once

#include "messaging/MailSender.h"

#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace dorudi {
struct AppContext;
class MailSenderWindow;

// A free e-mail to a tenant (or anyone), with files attached, sent from the
// house account through the compose sender window.
class ComposeScreen : public QWidget {
    Q_OBJECT
public:
    explicit ComposeScreen(AppContext& ctx, QWidget* parent = nullptr);
    ~ComposeScreen() override;

    MailSenderWindow* senderWindow() const { return m_window.get(); }

    // Who takes over an e-mail still on the wire when the screen closes, with its outbox row.
    using KeepSending = std::function<void(std::unique_ptr<mail::MailSender>, qint64 outboxId)>;
    void setKeepSending(KeepSending keep) { m_keepSending = std::move(keep); }

signals:
    void homeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void lookUpAddress();
    void addAttachment();
    void removeAttachment();
    void updateCount();
    void send();
    void sent(const mail::Outcome& outcome);
    // The body's signature block and the house's blind copy, as every new e-mail starts.
    void startLetter();

    AppContext& m_ctx;
    KeepSending m_keepSending;
    QComboBox* m_toName;    // TextBox2
    QLineEdit* m_toAddress; // TextBox3
    QLineEdit* m_subject;   // TextBox8
    QPlainTextEdit* m_body; // TextBox1
    QListWidget* m_files;   // ListBox1
    QLabel* m_count;        // Label9
    QPushButton* m_add;
    QPushButton* m_remove;
    QPushButton* m_send;
    QLabel* m_sentPicture;
    QLabel* m_failPicture;
    // Hidden: the sender's side and the account.
    QLineEdit* m_fromName;    // TextBox4
    QLineEdit* m_fromAddress; // TextBox5
    QLineEdit* m_cc;          // TextBox6
    QLineEdit* m_bcc;         // TextBox7
    QLineEdit* m_login;       // TextBox9
    QLineEdit* m_password;    // TextBox10
    QLabel* m_host;           // Label10
    QLabel* m_port;           // Label11

    std::unique_ptr<mail::MailSender> m_sender;
    std::unique_ptr<MailSenderWindow> m_window; // after the sender it uses
};

} // namespace dorudi
