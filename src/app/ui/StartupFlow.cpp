#include "app/ui/StartupFlow.h"

#include "core/ui/AppContext.h"
#include "core/ui/LoginWindow.h"
#include "app/ui/MainWindow.h"
#include "core/ui/SplashScreen.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

namespace dorudi {

StartupFlow::StartupFlow(AppContext& ctx, QObject* parent) : QObject(parent), m_ctx(ctx) {}

StartupFlow::~StartupFlow() {
    delete m_splash;
    delete m_login;
    delete m_main;
}

void StartupFlow::start() {
    m_splash = new SplashScreen(QDir(m_ctx.config.home).filePath(QStringLiteral("slogo.png")));
    connect(m_splash, &SplashScreen::finished, this, &StartupFlow::showLogin);
    connect(m_splash, &SplashScreen::dismissed, this, [this] { emit finished(0); });
    m_splash->show();
}

void StartupFlow::showLogin() {
    m_early = MainWindow::EarlyStart::begin(m_ctx.config, m_ctx.clock.today());
    m_login = new LoginWindow(m_ctx);
    connect(m_login, &LoginWindow::loggedIn, this, &StartupFlow::showMainWindow);
    connect(m_login, &LoginWindow::quitRequested, this, [this] { emit finished(0); });
    m_login->show();
    m_login->activateWindow();
}

void StartupFlow::showMainWindow() {
    m_main = new MainWindow(m_ctx);
    if (!m_main->load(std::move(m_early))) {
        m_main->deleteLater();
        emit finished(1);
        return;
    }
    connect(m_main, &MainWindow::closed, this, [this] { emit finished(0); });
    connect(m_main, &MainWindow::endRequested, this, &StartupFlow::finished);
    // Without a window manager "maximised" means nothing: take the screen's size first.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_main->setGeometry(screen->availableGeometry());
    m_main->showMaximized();
    m_main->open(ScreenId::Board);
}

} // namespace dorudi
