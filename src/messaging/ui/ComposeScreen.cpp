/*
 * Lays out a compose form for a free e-mail and hands it to a MailSenderWindow, which drives the
 * mail::MailSender owned beside it. The receiver's name box is filled with the house's tenant
 * names, and choosing or entering a name looks up the address. Attachments are kept as absolute
 * paths. The sender's name, login, password, copy fields and server sit in hidden fields filled
 * from the house settings, and send() reads all of them into an envelope. The window's finished
 * signal comes back to sent(), which shows the result and clears the form only after a success. A
 * send still running when the screen is destroyed is handed over rather than waited for.
 */
#include "messaging/ui/ComposeScreen.h"

#include "core/HouseSettings.h"
#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "core/ui/Widgets.h"
#include "messaging/Compose.h"
#include "messaging/Outbox.h"
#include "messaging/ui/MailSenderWindow.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace dorudi {
namespace {

// A hidden edit still holds text, so send() reads it like a visible one; the object name lets it
// be found by name like the visible fields.
QLineEdit* hiddenEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->hide();
    return e;
}

} // namespace

// The sender must exist before the window, which takes a reference to it; declaring m_sender first
// in the header fixes that order.
ComposeScreen::ComposeScreen(AppContext& ctx, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_toName(new QComboBox(this)), m_toAddress(new QLineEdit(this)),
      m_subject(new QLineEdit(this)), m_body(new QPlainTextEdit(this)), m_files(new QListWidget(this)),
      m_count(new QLabel(this)),
      m_add(commandButton(this, "CommandButton2", QStringLiteral("&Attachments"), 150)),
      m_remove(commandButton(this, "CommandButton3", QStringLiteral("&Remove Attachments"), 150)),
      m_send(commandButton(this, "CommandButton1", QStringLiteral("&Send"), 150)),
      m_sentPicture(new QLabel(this)), m_failPicture(new QLabel(this)),
      m_fromName(hiddenEdit(this, "TextBox4")), m_fromAddress(hiddenEdit(this, "TextBox5")),
      m_cc(hiddenEdit(this, "TextBox6")), m_bcc(hiddenEdit(this, "TextBox7")),
      m_login(hiddenEdit(this, "TextBox9")), m_password(hiddenEdit(this, "TextBox10")),
      m_host(new QLabel(this)), m_port(new QLabel(this)),
      m_sender(std::make_unique<mail::MailSender>(mail::Server::fromConfig(ctx.config))),
      m_window(std::make_unique<MailSenderWindow>(ctx, MailSenderWindow::Kind::Compose, *m_sender, this)) {
    setObjectName(QStringLiteral("Main_Form"));
    setWindowTitle(compose::kCaption);

    m_toName->setObjectName(QStringLiteral("TextBox2"));
    m_toName->setEditable(true);
    // Typed names are never added to the list, which keeps only the house's tenants; Enter in the
    // box is caught by eventFilter.
    m_toName->setInsertPolicy(QComboBox::NoInsert);
    m_toName->lineEdit()->installEventFilter(this);
    m_toAddress->setObjectName(QStringLiteral("TextBox3"));
    m_subject->setObjectName(QStringLiteral("TextBox8"));
    m_body->setObjectName(QStringLiteral("TextBox1"));
    m_body->setMinimumHeight(220);
    m_files->setObjectName(QStringLiteral("ListBox1"));
    m_files->setMaximumHeight(110);
    m_count->setObjectName(QStringLiteral("Label9"));
    m_password->setEchoMode(QLineEdit::Password);
    m_host->setObjectName(QStringLiteral("Label10"));
    m_port->setObjectName(QStringLiteral("Label11"));
    m_host->hide();
    m_port->hide();
    m_sentPicture->setObjectName(QStringLiteral("ImgSent"));
    m_failPicture->setObjectName(QStringLiteral("ImgFail"));
    m_sentPicture->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(48, 48));
    m_failPicture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(48, 48));
    m_sentPicture->setToolTip(QStringLiteral("Sent"));
    m_failPicture->setToolTip(QStringLiteral("Not sent"));
    m_sentPicture->hide();
    m_failPicture->hide();
    auto* home = commandButton(this, "AButton1", QStringLiteral(" &Home    "), 150);

    auto* title = new QLabel(compose::kCaption, this);
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    title->setFont(big);

    auto* g = new QGridLayout;
    g->setHorizontalSpacing(12);
    g->setVerticalSpacing(8);
    g->addWidget(new QLabel(QStringLiteral("Receiver's Name :"), this), 0, 0);
    g->addWidget(m_toName, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Email :"), this), 1, 0);
    g->addWidget(m_toAddress, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Subject :"), this), 2, 0);
    g->addWidget(m_subject, 2, 1);
    g->addWidget(m_body, 3, 0, 1, 2);
    g->addWidget(new QLabel(QStringLiteral("Attachments :"), this), 4, 0, Qt::AlignTop);
    g->addWidget(m_files, 4, 1);
    g->addWidget(m_count, 5, 1);
    g->setColumnStretch(1, 1);

    // What comes and goes after a send or an attachment keeps its room while hidden, so the
    // screen's size holds every state and nothing is squeezed: the two pictures share one
    // place beside the title, and the row of buttons keeps a place for "&Remove Attachments".
    for (QWidget* w : std::initializer_list<QWidget*>{m_sentPicture, m_failPicture, m_remove}) {
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
    }
    auto* heading = new QGridLayout;
    heading->addWidget(title, 0, 0);
    heading->addWidget(m_sentPicture, 0, 1);
    // Both pictures share one cell; after a send, sent() shows exactly one of them.
    heading->addWidget(m_failPicture, 0, 1);
    heading->setColumnStretch(0, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {m_remove, m_add, m_send, home})
        buttons->addWidget(b);

    auto* column = new QVBoxLayout;
    column->addLayout(heading);
    column->addLayout(g);
    column->addLayout(buttons);
    // The hidden fields join the layout so they are laid out with the screen, but they take no
    // room while hidden.
    for (QWidget* w : std::initializer_list<QWidget*>{m_fromName, m_fromAddress, m_cc, m_bcc, m_login,
                                                      m_password, m_host, m_port})
        column->addWidget(w);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->addStretch(1);
    outer->addLayout(column, 4);
    outer->addStretch(1);

    setTabOrder(m_toName, m_toAddress);
    setTabOrder(m_toAddress, m_subject);
    setTabOrder(m_subject, m_body);
    setTabOrder(m_body, m_add);

    connect(m_toName, &QComboBox::activated, this, [this] { lookUpAddress(); });
    // The login doubles as the sender's address, so any change to it is copied into the From
    // field.
    connect(m_login, &QLineEdit::textChanged, m_fromAddress, &QLineEdit::setText);
    connect(m_add, &QPushButton::clicked, this, &ComposeScreen::addAttachment);
    connect(m_remove, &QPushButton::clicked, this, &ComposeScreen::removeAttachment);
    connect(m_files, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        m_ctx.dialogs.message(this, item->text(), QString(), Dialogs::Icon::Information);
    });
    connect(m_send, &QPushButton::clicked, this, &ComposeScreen::send);
    connect(home, &QPushButton::clicked, this, [this] { emit homeRequested(); });
    connect(m_window.get(), &MailSenderWindow::finished, this,
            [this](const mail::Outcome& outcome) { sent(outcome); });

    // Opening: status text, the hidden sender fields, the count, the names, the signature.
    m_ctx.showOperation(compose::kOperation);
    const HouseSettings& s = m_ctx.settings.row;
    m_fromName->setText(s.pgName);
    m_login->setText(s.pgUsername); // and so the sender's address
    m_fromAddress->setText(s.pgUsername);
    m_cc->clear();
    m_password->setText(s.pgPassword);
    m_host->setText(m_ctx.config.mailHost);
    m_port->setText(QString::number(m_ctx.config.mailPort));
    // Remove Attachments shows only while the list holds files; addAttachment and removeAttachment
    // keep that true.
    m_remove->hide();
    updateCount();
    if (m_ctx.house())
        m_toName->addItems(compose::tenantNames(*m_ctx.house()));
    m_toName->setCurrentIndex(-1);
    m_toName->setEditText(QString());
    startLetter();
}

ComposeScreen::~ComposeScreen() {
    // With nothing in flight, the members are destroyed in reverse order of declaration: first the
    // window, then the sender.
    if (!m_sender->busy())
        return;
    // Leaving never waits for the mail server: the send in flight goes on without the
    // screen, and its outcome still reaches its outbox row.
    const qint64 id = m_window->currentOutboxId();
    // The window is destroyed before the sender is handed on, so its connections to the sender end
    // with the screen.
    m_window.reset();
    if (m_keepSending) {
        // A registered taker receives ownership of the sender together with the outbox id, and
        // recording the outcome is left to it.
        m_keepSending(std::move(m_sender), id);
        return;
    }
    // Otherwise the sender is released. When it finishes, it writes the outcome to its outbox row,
    // if a house is open and the id is positive, and then deletes itself.
    mail::MailSender* orphan = m_sender.release();
    // The context is captured by reference, so it has to outlive the sender's last finished
    // signal.
    AppContext& ctx = m_ctx;
    connect(orphan, &mail::MailSender::finished, orphan,
            [orphan, &ctx, id](int, const mail::Outcome& outcome) {
                if (ctx.house() && id > 0)
                    (void)outbox::recordMailOutcome(*ctx.house(), id, outcome, ctx.clock.now());
                orphan->deleteLater();
            });
}

bool ComposeScreen::eventFilter(QObject* watched, QEvent* event) {
    // Enter is always swallowed here, even with an empty name; with a name, the address is looked
    // up and focus moves to the address field.
    if (watched == m_toName->lineEdit() && isEnterKey(event)) {
        if (!m_toName->currentText().isEmpty()) {
            lookUpAddress();
            m_toAddress->setFocus();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ComposeScreen::lookUpAddress() {
    // With no house open the address is cleared rather than left over from an earlier name.
    m_toAddress->setText(m_ctx.house() ? compose::emailOf(*m_ctx.house(), m_toName->currentText())
                                       : QString());
}

void ComposeScreen::updateCount() {
    m_count->setText(QString::number(m_files->count()) + compose::kCountSuffix);
}

void ComposeScreen::addAttachment() {
    const QString file = m_ctx.dialogs.openFile(this, QStringLiteral("Select File to Attach"),
                                                QStringLiteral("All Files (*.*)"));
    // A cancelled dialog gives an empty name, and a path that is not a regular file, such as a
    // folder, is ignored too.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    // The path is stored absolute because send() passes the list's texts on as attachment paths.
    m_files->addItem(QFileInfo(file).absoluteFilePath());
    updateCount();
    m_remove->show();
}

void ComposeScreen::removeAttachment() {
    m_files->setFocus();
    QListWidgetItem* item = m_files->currentItem();
    // Only the current item is removed, and only when it is also selected, so a click with nothing
    // highlighted does nothing.
    if (!item || !item->isSelected())
        return;
    // takeItem gives up the list's ownership of the item, so it is deleted here.
    delete m_files->takeItem(m_files->row(item));
    updateCount();
    if (m_files->count() == 0)
        m_remove->hide();
}

void ComposeScreen::send() {
    // The fields are trimmed in place, so the form shows exactly what is sent and a stray space
    // never reaches the envelope.
    for (QLineEdit* e : {m_login, m_toAddress, m_subject, m_fromName, m_cc, m_bcc})
        e->setText(e->text().trimmed());
    m_toName->setEditText(m_toName->currentText().trimmed());

    mail::Envelope e;
    e.fromName = m_fromName->text();
    e.fromAddress = m_fromAddress->text();
    e.toName = m_toName->currentText();
    e.toAddress = m_toAddress->text();
    e.cc = m_cc->text();
    e.bcc = m_bcc->text();
    e.subject = m_subject->text();
    e.body = m_body->toPlainText();
    for (int i = 0; i < m_files->count(); ++i)
        e.attachments.append(m_files->item(i)->text());
    // One message at a time: a second click cannot send it twice or clear a newer text.
    m_send->setEnabled(false);
    // The send runs on without blocking; the window reports back through finished, which calls
    // sent().
    m_window->start(e, {m_login->text(), m_password->text()});
}

void ComposeScreen::sent(const mail::Outcome& outcome) {
    // Sending is enabled again whatever the result.
    m_send->setEnabled(true);
    m_sentPicture->setVisible(outcome.sent);
    m_failPicture->setVisible(!outcome.sent);
    if (!outcome.sent)
        return; // everything stays, to be corrected and sent again
    m_files->clear();
    m_remove->hide();
    m_toName->setCurrentIndex(-1);
    m_toName->setEditText(QString());
    m_toAddress->clear();
    m_cc->clear();
    m_subject->clear();
    updateCount();
    // The next e-mail starts as the first did: the house's signature, and its blind copy.
    startLetter();
}

void ComposeScreen::startLetter() {
    // The blind copy goes to the house's own login address, so the house receives a copy of every
    // e-mail sent from here.
    m_bcc->setText(m_ctx.settings.row.pgUsername);
    m_body->setPlainText(settings::signatureBlock(m_ctx.settings));
}

} // namespace dorudi
