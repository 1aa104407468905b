/*
 * Runs the program's start: it takes the house's desk lock, shows the splash, then on its
 * `finished` the login window, and after login the main window. Each step is chained to the next
 * by signals. Every way out goes through end(), which releases the lock before emitting `finished`
 * with the exit code. The windows are held in QPointers, so the destructor deletes only those
 * still alive.
 */
#include "app/ui/StartupFlow.h"

#include "app/ui/MainWindow.h"
#include "core/Installation.h"
#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "core/ui/LoginWindow.h"
#include "core/ui/SplashScreen.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

namespace dorudi {

StartupFlow::StartupFlow(AppContext& ctx, QObject* parent) : QObject(parent), m_ctx(ctx) {}

// On failure, shows the start-failure text as a critical message with no parent window and returns
// nothing for the caller to stop on.
std::optional<AppConfig> StartupFlow::loadSettings(const QString& home, Dialogs& dialogs) {
    Result<AppConfig> config = AppConfig::load(home);
    if (config)
        return *config;
    dialogs.message(nullptr, installation::startFailureText(config.error()), QStringLiteral("Dorudi D EZ"),
                    Dialogs::Icon::Critical);
    return std::nullopt;
}

// A QPointer turns null once its window is destroyed elsewhere, and deleting null does nothing, so
// each window is deleted at most once here.
StartupFlow::~StartupFlow() {
    delete m_splash;
    delete m_login;
    delete m_main;
}

void StartupFlow::start() {
    Result<houselock::Held> lock = houselock::holdDesk(m_ctx.config.dataPath, houselock::Holder::DeskProgram);
    // Without the lock no window opens. The warning is shown, and the exit with code 1 is queued
    // rather than called at once.
    if (!lock) {
        m_ctx.dialogs.message(nullptr, lock.error(), QStringLiteral("Dorudi D EZ"), Dialogs::Icon::Warning);
        // After the caller has started its event loop, which this ends.
        QMetaObject::invokeMethod(
            this, [this] { end(1); }, Qt::QueuedConnection);
        return;
    }
    // Held in the member until end() resets it, or until the flow is destroyed.
    m_lock = std::move(*lock);
    m_splash = new SplashScreen(QDir(m_ctx.config.home).filePath(QStringLiteral("slogo.png")));
    connect(m_splash, &SplashScreen::finished, this, &StartupFlow::showLogin);
    connect(m_splash, &SplashScreen::dismissed, this, [this] { end(0); });
    m_splash->show();
}

void StartupFlow::showLogin() {
    // Begun with the context clock's date while the login shows. The result is moved into the main
    // window's load() after login.
    m_early = MainWindow::EarlyStart::begin(m_ctx.config, m_ctx.clock.today());
    m_login = new LoginWindow(m_ctx);
    connect(m_login, &LoginWindow::loggedIn, this, &StartupFlow::showMainWindow);
    connect(m_login, &LoginWindow::quitRequested, this, [this] { end(0); });
    m_login->show();
    m_login->activateWindow();
}

void StartupFlow::showMainWindow() {
    m_main = new MainWindow(m_ctx);
    // A window that fails to load is never shown; it is deleted through the event loop, and the
    // program ends with code 1.
    if (!m_main->load(std::move(m_early))) {
        m_main->deleteLater();
        end(1);
        return;
    }
    connect(m_main, &MainWindow::closed, this, [this] { end(0); });
    connect(m_main, &MainWindow::endRequested, this, &StartupFlow::end);
    // Without a window manager "maximised" means nothing: take the screen's size first.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_main->setGeometry(screen->availableGeometry());
    m_main->showMaximized();
    m_main->open(ScreenId::Board);
}

void StartupFlow::end(int exitCode) {
    // The program ends next: the house is free for the next one.
    m_lock.reset();
    emit finished(exitCode);
}

} // namespace dorudi
