#pragma once

#include "app/ui/MainWindow.h"
#include "core/HouseLock.h"
#include "core/ui/LoginWindow.h"
#include "core/ui/SplashScreen.h"

#include <QLockFile>
#include <QObject>
#include <QPointer>

#include <optional>

namespace dorudi {
struct AppContext;
struct AppConfig;
class Dialogs;

// Splash, then login, then the main window. Ends the program with code 1 when
// the main window cannot load, or at once when the house is already open in
// another desk program. Holds the house's desk lock until it ends.
class StartupFlow : public QObject {
    Q_OBJECT
public:
    explicit StartupFlow(AppContext& ctx, QObject* parent = nullptr);
    ~StartupFlow() override;

    void start();

    // Settings.ini of the house at `home`; when DataPath cannot be read, the reason
    // (critical) and nothing: the program ends before any window opens.
    static std::optional<AppConfig> loadSettings(const QString& home, Dialogs& dialogs);

    SplashScreen* splash() const { return m_splash; }
    LoginWindow* login() const { return m_login; }
    MainWindow* mainWindow() const { return m_main; }

signals:
    // The program should end with this exit code.
    void finished(int exitCode);

private:
    void showLogin();
    void showMainWindow();
    void end(int exitCode);

    AppContext& m_ctx;
    QPointer<SplashScreen> m_splash;
    QPointer<LoginWindow> m_login;
    QPointer<MainWindow> m_main;
    MainWindow::EarlyStart m_early;
    houselock::Held m_lock;
};

} // namespace dorudi
