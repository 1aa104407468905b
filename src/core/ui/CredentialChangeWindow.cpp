/*
 * Builds a form that changes either the login's user name or its password, as chosen by the Mode
 * given at construction. The mode picks the object names, captions and whether the two new-value
 * fields are masked. Enter moves the focus field by field, and on the last field it saves, like
 * the Save button. Escape in any field and the Home button both emit backToSystem. save hands the
 * four texts to the matching change method of the credential file and turns each outcome into a
 * message and a follow-up, from returning to System to clearing some or all fields.
 */
#include "core/ui/CredentialChangeWindow.h"

#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "core/ui/Widgets.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace dorudi {

CredentialChangeWindow::CredentialChangeWindow(AppContext& ctx, Mode mode, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_mode(mode), m_user(new HintLineEdit({}, this)),
      m_pass(new HintLineEdit({}, this)), m_new1(new HintLineEdit({}, this)),
      m_new2(new HintLineEdit({}, this)) {
    // `names` is the only mode switch; every later choice of text or object name in the
    // constructor branches on it.
    const bool names = mode == Mode::UserName;
    setObjectName(names ? QStringLiteral("frmUser") : QStringLiteral("frmPass"));
    setWindowTitle(names ? QStringLiteral("Change User Name") : QStringLiteral("Change Password"));

    auto* heading = new QLabel(
        names ? QStringLiteral("Change of User Name") : QStringLiteral("Change of User Password"), this);
    heading->setObjectName(QStringLiteral("lblHeading"));
    QFont f = heading->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    heading->setFont(f);

    m_user->setObjectName(QStringLiteral("txtUser"));
    m_pass->setObjectName(QStringLiteral("txtPass"));
    m_new1->setObjectName(names ? QStringLiteral("txtNU1") : QStringLiteral("txtNP1"));
    m_new2->setObjectName(names ? QStringLiteral("txtNU2") : QStringLiteral("txtNP2"));
    // The current password is always masked, while the new fields are masked only in Password
    // mode, so a new user name stays readable as it is typed.
    setMaskCharacter(m_pass, QLatin1Char('*'));
    if (!names) {
        setMaskCharacter(m_new1, QLatin1Char('*'));
        setMaskCharacter(m_new2, QLatin1Char('*'));
    }

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Current Name"), m_user);
    form->addRow(QStringLiteral("Current Password"), m_pass);
    form->addRow(names ? QStringLiteral("New Name") : QStringLiteral("New"), m_new1);
    form->addRow(QStringLiteral("Retype"), m_new2);
    // All four fields get the same minimum width so the form column lines up.
    for (QLineEdit* e : {static_cast<QLineEdit*>(m_user), static_cast<QLineEdit*>(m_pass),
                         static_cast<QLineEdit*>(m_new1), static_cast<QLineEdit*>(m_new2)})
        e->setMinimumWidth(240);

    auto* saveButton = new QPushButton(QStringLiteral(" &Save"), this);
    saveButton->setObjectName(QStringLiteral("cmdSave"));
    auto* homeButton = new QPushButton(QStringLiteral(" &Home"), this);
    homeButton->setObjectName(QStringLiteral("cmdCancel"));
    for (QPushButton* b : {saveButton, homeButton})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(homeButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->addWidget(heading);
    layout->addSpacing(8);
    layout->addLayout(form);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    // The shared context is told which operation this screen performs once, when the window is
    // built, not each time it is shown.
    m_ctx.showOperation(names ? QStringLiteral("Edit/Change the Existing User Name")
                              : QStringLiteral("Edit/Change the Existing Password"));

    // Enter chains the focus from current name to current password to new value to retype; only
    // Enter on the retype field saves.
    connect(m_user, &QLineEdit::returnPressed, this, [this] { m_pass->setFocus(); });
    connect(m_pass, &QLineEdit::returnPressed, this, [this] { m_new1->setFocus(); });
    connect(m_new1, &QLineEdit::returnPressed, this, [this] { m_new2->setFocus(); });
    connect(m_new2, &QLineEdit::returnPressed, this, &CredentialChangeWindow::save);
    // Escape in any of the four fields leaves the screen the same way as the Home button, without
    // saving.
    for (HintLineEdit* e : {m_user, m_pass, m_new1, m_new2})
        connect(e, &HintLineEdit::escapePressed, this, &CredentialChangeWindow::backToSystem);
    connect(saveButton, &QPushButton::clicked, this, &CredentialChangeWindow::save);
    connect(homeButton, &QPushButton::clicked, this, &CredentialChangeWindow::backToSystem);
}

// All four fields are emptied and the focus goes back to the first one, so a retry starts from the
// top of the form.
void CredentialChangeWindow::clearAll() {
    for (HintLineEdit* e : {m_user, m_pass, m_new1, m_new2})
        e->clear();
    m_user->setFocus();
}

// The current name, current password, new value and its retype all go to the credential file,
// which decides whether they match and the change is stored; this method only reacts to the
// outcome.
void CredentialChangeWindow::save() {
    const bool names = m_mode == Mode::UserName;
    const auto outcome = names ? m_ctx.credentials.changeUserName(m_user->text(), m_pass->text(),
                                                                  m_new1->text(), m_new2->text())
                               : m_ctx.credentials.changePassword(m_user->text(), m_pass->text(),
                                                                  m_new1->text(), m_new2->text());
    switch (outcome) {
    case CredentialFile::Outcome::Accepted:
        m_ctx.dialogs.message(this,
                              names ? QStringLiteral("User Name changed successfully.")
                                    : QStringLiteral("Password changed successfully."),
                              QStringLiteral("Changes Successful"), Dialogs::Icon::Information);
        // The screen is left only after a stored change; every other outcome keeps the user on
        // this form.
        emit backToSystem();
        return;
    case CredentialFile::Outcome::Rejected:
        m_ctx.dialogs.message(this,
                              names ? QStringLiteral("Changes not successful, Please Retry.")
                                    : QStringLiteral("Changes not successful Please Retry."),
                              QStringLiteral("Changes Unsuccessful"), Dialogs::Icon::Warning);
        // A rejected change clears every field, including the new value and its retype.
        clearAll();
        return;
    // Both reset outcomes share one message and follow-up; SetAside puts the set-aside notice in
    // front, joined by "\r\r", which QtDialogs::message shows as an empty line between the two
    // texts.
    case CredentialFile::Outcome::ResetToDefaults:
    case CredentialFile::Outcome::SetAside:
        m_ctx.dialogs.message(this,
                              outcome == CredentialFile::Outcome::SetAside
                                  ? m_ctx.credentials.setAsideNotice() + QStringLiteral("\r\r") +
                                        m_ctx.credentials.changeResetMessage()
                                  : m_ctx.credentials.changeResetMessage(),
                              QStringLiteral("Login Error"), Dialogs::Icon::Critical);
        // Only the current name and password are cleared here, so the new value and its retype
        // stay typed for the next try.
        m_user->clear();
        m_pass->clear();
        m_user->setFocus();
        return;
    // A failed write clears nothing, so Save can be pressed again with the same input.
    case CredentialFile::Outcome::WriteFailed:
        m_ctx.dialogs.message(this, m_ctx.credentials.writeError(), QStringLiteral("Changes Unsuccessful"),
                              Dialogs::Icon::Critical);
        return;
    }
}

} // namespace dorudi
