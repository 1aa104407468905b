#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace dorudi {
struct AppContext;
class HintLineEdit;
class PictureLabel;

// Asks "Do you really want to quit tvn?"; true when the program should end.
bool confirmQuit(AppContext& ctx, QWidget* parent);

// frmLogin: the one login of the house.
class LoginWindow : public QWidget {
    Q_OBJECT
public:
    explicit LoginWindow(AppContext& ctx, QWidget* parent = nullptr);

    void checkLogin();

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

    AppContext& m_ctx;
    HintLineEdit* m_user;
    HintLineEdit* m_pass;
    bool m_accepted = false;
};

} // namespace dorudi
