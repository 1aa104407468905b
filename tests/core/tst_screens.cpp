// Renders the screens offscreen to PNG files under the build folder, at the
// size of a common laptop screen, so that a reviewer can look at them.
#include "app/ui/MainWindow.h"
#include "core/ui/AppContext.h"
#include "core/ui/CredentialChangeWindow.h"
#include "core/ui/LoginWindow.h"
#include "core/ui/ProgressWindow.h"
#include "core/ui/SplashScreen.h"
#include "support/UiFixture.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using namespace dorudi;

namespace {
// Grabs the widget as it is now drawn and writes it to the path shotPath gives for the name. The
// test fails if the grab is empty or the file cannot be written.
void save(QWidget* w, const QString& name) {
    const QPixmap shot = w->grab();
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(shotPath(name)));
}
} // namespace

class TestScreens : public QObject {
    Q_OBJECT
private slots:
    void renderSplashLoginAndMainWindow();
};

void TestScreens::renderSplashLoginAndMainWindow() {
    // A fixed clock, so that any date or time the screens show is the same in every shot.
    UiFixture f(QDateTime(QDate(2026, 12, 13), QTime(9, 41, 5)), false);
    TempHome& home = f.home;
    AppContext& ctx = f.ctx;

    SplashScreen splash(home.dir.filePath(QStringLiteral("slogo.png")));
    splash.show();
    save(&splash, QStringLiteral("splash"));

    LoginWindow login(ctx);
    login.show();
    // The fields are filled before the grab so that the login shot shows entered text.
    login.findChild<QLineEdit*>(QStringLiteral("txtUser"))->setText(QStringLiteral("admin"));
    login.findChild<QLineEdit*>(QStringLiteral("txtPass"))->setText(QStringLiteral("quorm"));
    save(&login, QStringLiteral("login"));

    MainWindow main(ctx);
    QVERIFY(main.load());
    // The size is set before show, and the size check after the shot confirms the window stayed at
    // 1366x768 with the panel open.
    main.resize(1366, 768);
    main.show();
    main.showScreen(new CredentialChangeWindow(ctx, CredentialChangeWindow::Mode::Password));
    QCOMPARE(main.panelText(3), QStringLiteral("Edit/Change the Existing Password"));
    // qWait runs the event loop briefly so that layout and repaint finish before the grab.
    QTest::qWait(50);
    save(&main, QStringLiteral("main-window"));
    QCOMPARE(main.grab().size(), QSize(1366, 768));

    ProgressWindow progress(ProgressWindow::Kind::Backup);
    progress.show();
    // The value is set before the grab so that the bar is drawn part-filled.
    progress.setValue(40);
    save(&progress, QStringLiteral("progress"));
}

QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
