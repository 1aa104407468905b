/*
 * Frameless login window whose name and password check runs on a BackgroundJob. The job's work
 * stores its outcome in m_checked, and the job's finished signal leads to concludeLogin. While a
 * check runs the fields are read-only, and checkLogin and askQuit ignore calls. Acceptance sets
 * m_accepted, emits loggedIn and closes the window; every other outcome shows a message and clears
 * both fields. Ending without acceptance, whether through the close picture, a closed window or a
 * confirmed Escape, emits quitRequested.
 */
#include "core/ui/LoginWindow.h"

#include "core/AppConfig.h"
#include "core/BackgroundJob.h"
#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "core/ui/Widgets.h"
#include "core/ui/WindowPlacement.h"

#include <QApplication>
#include <QGridLayout>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

namespace dorudi {

bool confirmQuit(AppContext& ctx, QWidget* parent) {
    // defaultYes is false, so Enter on the question answers No and a stray Enter does not end the
    // program.
    return ctx.dialogs.askYesNo(parent, QStringLiteral("Do you really want to quit tvn?"),
                                QStringLiteral("ZENTA"), Dialogs::Icon::Question, false);
}

LoginWindow::LoginWindow(AppContext& ctx, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::Tool), m_ctx(ctx),
      m_user(new HintLineEdit(QStringLiteral("User Name"), this)),
      m_pass(new HintLineEdit(QStringLiteral("Password"), this)), m_checking(new BackgroundJob(this)) {
    setObjectName(QStringLiteral("frmLogin"));
    m_checking->setObjectName(QStringLiteral("LoginCheck"));
    // Connected before any start, so every finished check reaches concludeLogin with the outcome
    // the job's work wrote into m_checked.
    connect(m_checking, &BackgroundJob::finished, this, [this] { concludeLogin(m_checked); });
    setWindowTitle(QStringLiteral("Dorudi D EZ"));
    // With delete-on-close, the close() after acceptance also destroys the window, which runs the
    // destructor's wait on the job.
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);

    auto* logo = new PictureLabel(this);
    logo->setObjectName(QStringLiteral("aicAlphaImage1"));
    logo->setPixmap(
        QPixmap(QStringLiteral(":/dorudi/slogo.png")).scaledToHeight(56, Qt::SmoothTransformation));
    logo->setCursor(Qt::PointingHandCursor);
    auto* close = new PictureLabel(this);
    close->setObjectName(QStringLiteral("aicAlphaImage2"));
    close->setPixmap(style()->standardIcon(QStyle::SP_TitleBarCloseButton).pixmap(20, 20));
    close->setToolTip(QStringLiteral("Close"));
    close->setCursor(Qt::PointingHandCursor);

    auto* brand = new QLabel(QStringLiteral("Tarven Vurevore"), this);
    brand->setObjectName(QStringLiteral("Label3"));
    auto* product = new QLabel(QStringLiteral("Dorudi D EZ Management"), this);
    product->setObjectName(QStringLiteral("Label1"));
    QFont big = product->font();
    big.setPointSize(big.pointSize() + 5);
    big.setBold(true);
    product->setFont(big);
    auto* version = new QLabel(QStringLiteral("Professional Version ") + versionText(), this);
    version->setObjectName(QStringLiteral("Label5"));

    auto* userLabel = new QLabel(QStringLiteral("User Name "), this);
    userLabel->setObjectName(QStringLiteral("lblUser"));
    auto* passLabel = new QLabel(QStringLiteral("Password "), this);
    passLabel->setObjectName(QStringLiteral("Label2"));
    m_user->setObjectName(QStringLiteral("txtUser"));
    m_pass->setObjectName(QStringLiteral("txtPass"));
    setMaskCharacter(m_pass, QChar(0x00B0));
    m_user->setMinimumWidth(220);

    auto* side = new QPushButton(QStringLiteral("Login"), this);
    side->setObjectName(QStringLiteral("AButton1"));
    side->setAutoDefault(false);
    // The side button spans both field rows, so its height is set from two field heights plus a
    // little extra to cover the space between them.
    side->setFixedHeight(m_user->sizeHint().height() * 2 + 6);
    auto* login = new QPushButton(QStringLiteral("&Login"), this);
    login->setObjectName(QStringLiteral("cmdLogin"));
    login->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(18, 12, 12, 16);
    grid->setHorizontalSpacing(10);
    auto* head = new QVBoxLayout;
    head->addWidget(brand);
    head->addWidget(product);
    grid->addWidget(logo, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addLayout(head, 0, 1, 1, 2);
    grid->addWidget(close, 0, 3, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(userLabel, 1, 0);
    grid->addWidget(m_user, 1, 1, 1, 2);
    grid->addWidget(side, 1, 3, 2, 1);
    grid->addWidget(passLabel, 2, 0);
    grid->addWidget(m_pass, 2, 1, 1, 2);
    grid->addWidget(version, 3, 0, 1, 2, Qt::AlignLeft | Qt::AlignBottom);
    grid->addWidget(login, 3, 2, 1, 2, Qt::AlignRight);
    setTabOrder(m_user, m_pass);

    connect(m_user, &QLineEdit::returnPressed, this, [this] { m_pass->setFocus(); });
    connect(m_pass, &QLineEdit::returnPressed, this, &LoginWindow::checkLogin);
    connect(m_user, &HintLineEdit::escapePressed, this, &LoginWindow::askQuit);
    connect(m_pass, &HintLineEdit::escapePressed, this, &LoginWindow::askQuit);
    connect(login, &QPushButton::clicked, this, &LoginWindow::checkLogin);
    connect(side, &QPushButton::clicked, this, &LoginWindow::checkLogin);
    // Clicking the logo fills in the credential file's default user name and password; it does not
    // log in by itself.
    connect(logo, &PictureLabel::clicked, this, [this] {
        m_user->setText(m_ctx.credentials.defaultUser());
        m_pass->setText(m_ctx.credentials.defaultPassword());
    });
    // The close picture asks nothing: unlike Escape, it emits quitRequested straight away.
    connect(close, &PictureLabel::clicked, this, &LoginWindow::quitRequested);
}

// The check under way ends first: it reads the login file.
LoginWindow::~LoginWindow() { m_checking->wait(); }

bool LoginWindow::isChecking() const { return m_checking->isRunning(); }

void LoginWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The size is settled first so the placement in the upper third uses the window's final size.
    adjustSize();
    placeUpperThird(this);
}

bool LoginWindow::event(QEvent* e) {
    // On activation the focus goes to the user field unless the password field already has it, so
    // a half-finished entry is not interrupted.
    if (e->type() == QEvent::WindowActivate && !m_pass->hasFocus())
        m_user->setFocus();
    return QWidget::event(e);
}

void LoginWindow::paintEvent(QPaintEvent* e) {
    QWidget::paintEvent(e);
    QPainter p(this);
    // The frameless window draws its own 2-pixel border in the highlight colour, and the rectangle
    // is pulled in by 1 pixel so the wide pen stays inside the widget.
    p.setPen(QPen(palette().color(QPalette::Highlight), 2));
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

void LoginWindow::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    // Closed from the window manager: like the close picture, the program ends.
    if (!m_accepted)
        emit quitRequested();
}

void LoginWindow::askQuit() {
    // The check's answer would arrive inside the question's own loop: one thing at a time.
    if (isChecking())
        return;
    // quitRequested is emitted only when the question is answered Yes; No leaves the window as it
    // was.
    if (confirmQuit(m_ctx, this))
        emit quitRequested();
}

void LoginWindow::clearAndRestart() {
    m_user->clear();
    m_pass->clear();
    // The message box had the keyboard: take it back so that the next try can be typed.
    activateWindow();
    m_user->setFocus();
}

void LoginWindow::checkLogin() {
    if (isChecking())
        return;
    // Both fields are frozen while the check runs, so what is shown matches what is being checked.
    m_user->setReadOnly(true);
    m_pass->setReadOnly(true);
    setCursor(Qt::WaitCursor);
    // The texts are copied into the job, while the outcome slot and the credential file are held
    // by pointer and reference. The window must therefore outlive the job's work, which the
    // destructor's wait ensures.
    m_checking->start([outcome = &m_checked, &file = m_ctx.credentials, user = m_user->text(),
                       password = m_pass->text()](const BackgroundJob::Report&) {
        *outcome = file.checkLogin(user, password);
    });
}

void LoginWindow::concludeLogin(CredentialFile::Outcome outcome) {
    // The fields are unfrozen and the cursor restored before any outcome is handled, including
    // acceptance.
    m_user->setReadOnly(false);
    m_pass->setReadOnly(false);
    unsetCursor();
    switch (outcome) {
    case CredentialFile::Outcome::Accepted:
        // m_accepted is set before close(), so closeEvent does not treat this close as a request
        // to quit.
        m_accepted = true;
        emit loggedIn();
        close();
        return;
    case CredentialFile::Outcome::Rejected:
        m_ctx.dialogs.message(this, QStringLiteral("Invalid User Name or Password!"),
                              QStringLiteral("Login Failure"), Dialogs::Icon::Warning);
        break;
    case CredentialFile::Outcome::ResetToDefaults:
        m_ctx.dialogs.message(this, m_ctx.credentials.loginResetMessage(), QStringLiteral("Login Error"),
                              Dialogs::Icon::Critical);
        break;
    case CredentialFile::Outcome::SetAside:
        // The set-aside notice comes first, joined to the reset message by "\r\r", which
        // QtDialogs::message shows as an empty line.
        m_ctx.dialogs.message(this,
                              m_ctx.credentials.setAsideNotice() + QStringLiteral("\r\r") +
                                  m_ctx.credentials.loginResetMessage(),
                              QStringLiteral("Login Error"), Dialogs::Icon::Critical);
        break;
    case CredentialFile::Outcome::WriteFailed:
        m_ctx.dialogs.message(this, m_ctx.credentials.writeError(), QStringLiteral("Login Error"),
                              Dialogs::Icon::Critical);
        break;
    }
    // Every outcome other than Accepted ends here, with both fields empty and the focus back in
    // the user field.
    clearAndRestart();
}

} // namespace dorudi
