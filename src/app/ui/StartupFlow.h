#pragma once

#include "core/ui/LoginWindow.h"
#include "app/ui/MainWindow.h"
#include "core/ui/SplashScreen.h"

#include <QObject>
#include <QPointer>

namespace dorudi {
struct AppContext;

// Splash, then login, then the main window. Ends the program with code 1 when
// the main window cannot load.
class StartupFlow : public QObject {
    Q_OBJECT
public:
    explicit StartupFlow(AppContext& ctx, QObject* parent = nullptr);
    ~StartupFlow() override;

    void start();

    SplashScreen* splash() const { return m_splash; }
    LoginWindow* login() const { return m_login; }
    MainWindow* mainWindow() const { return m_main; }

signals:
    // The program should end with this exit code.
    void finished(int exitCode);

private:
    void showLogin();
    void showMainWindow();

    AppContext& m_ctx;
    QPointer<SplashScreen> m_splash;
    QPointer<LoginWindow> m_login;
    QPointer<MainWindow> m_main;
    MainWindow::EarlyStart m_early;
};

} // namespace dorudi
