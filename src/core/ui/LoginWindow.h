#pragma once

#include "core/Credentials.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace dorudi {
struct AppContext;
class BackgroundJob;
class HintLineEdit;
class PictureLabel;

// Asks "Do you really want to quit tvn?"; true when the program should end.
bool confirmQuit(AppContext& ctx, QWidget* parent);

// frmLogin: the one login of the house.
class LoginWindow : public QWidget {
    Q_OBJECT
public:
    explicit LoginWindow(AppContext& ctx, QWidget* parent = nullptr);
    ~LoginWindow() override;

    // Checks the typed name and password off the window's thread (the password's hash takes
    // a good part of a second); loggedIn or a message follows. A second Enter meanwhile is ignored.
    void checkLogin();
    bool isChecking() const;

signals:
    void loggedIn();
    void quitRequested();

protected:
    void showEvent(QShowEvent*) override;
    bool event(QEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void closeEvent(QCloseEvent*) override;

private:
    void askQuit();
    void clearAndRestart();
    void concludeLogin(CredentialFile::Outcome outcome);

    AppContext& m_ctx;
    HintLineEdit* m_user;
    HintLineEdit* m_pass;
    bool m_accepted = false;
    BackgroundJob* m_checking;
    CredentialFile::Outcome m_checked =
        CredentialFile::Outcome::Rejected; // written by the check, read once it ended
};

} // namespace dorudi
