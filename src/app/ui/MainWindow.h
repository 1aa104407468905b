#pragma once

#include "app/ui/ScreenId.h"
#include "core/Installation.h"
#include "reports/OwnerReport.h"
#include "rooms/BoardLoader.h"
#include "rooms/ui/OccupancyBoard.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QSystemTrayIcon;
class QTimer;
class QVBoxLayout;

namespace dorudi {
struct AppContext;
struct Stay;
class Banner;
class EventFollowUps;
class IntegrityCheck;
class KeyboardState;
class OccupancyBoard;

// Parent: the frame that holds the banner and one working screen at a time.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(AppContext& ctx, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The day's run as the board runs it: accounts, then reminders and wishes.
    static OccupancyBoard::DayRun boardDayRun();

    // What the start-up begins while the operator is at the login window: the window's
    // connection, and the board's loader with its first read of the house under way.
    struct EarlyStart {
        installation::EarlyOpening database;
        std::unique_ptr<BoardLoader> boardLoader;
        static EarlyStart begin(const AppConfig& config, const QDate& today);
    };

    // Opens the database (or takes up `early`), shows the tray icon, makes the working folders and
    // appends the key lines. On failure the operator has been told; the caller ends the program.
    bool load(EarlyStart early = {});

    // Replaces the working screen with `screen` (the window takes ownership). A screen whose
    // property kGrowsToArea is true (set before or while it shows) takes the whole working area
    // below its caption; the others keep their size, centred, grown to what their layout needs.
    QMdiSubWindow* showScreen(QWidget* screen);
    QWidget* currentScreen() const;

    // Closes the working screen and opens `screen` in its place.
    void open(dorudi::ScreenId screen);
    // The account of `stay` in place of the working screen; its Home opens `backTo`.
    void openAccount(const dorudi::Stay& stay, dorudi::ScreenId backTo);
    // The running account of the tenant on `bedKey`; a free bed is said over `from`.
    void openRunningAccount(const QString& bedKey, dorudi::ScreenId backTo, QWidget* from);
    Banner* banner() const { return m_banner; }

    void setOperation(const QString& text);
    QString panelText(int panel) const; // 1..8
    // Space above the working area, for the banner.
    QVBoxLayout* bannerArea() const { return m_bannerArea; }

signals:
    void closed();
    // The program is to end with this code (after the exit backup, a restore, the updater).
    void endRequested(int exitCode);

protected:
    void closeEvent(QCloseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Winds the messages down; `then` runs once those on their way are answered or the time is up.
    void letMessagesEnd(const std::function<void()>& then);
    // A new screen for `screen`, its signals wired to what follows them.
    QWidget* build(ScreenId screen);
    // The owner report in place of the working screen; the board comes back at its end.
    void openOwnerReport(ownerreport::Trigger trigger);
    void refreshPanels();
    enum class Placement { Centre, Keep };
    // Sizes and places the working screen's frame in the area (the board places itself).
    void placeScreen(Placement placement);

    AppContext& m_ctx;
    QMdiArea* m_area;
    QVBoxLayout* m_bannerArea;
    QList<QLabel*> m_panels;
    QTimer* m_clock;
    KeyboardState* m_keys;
    QSystemTrayIcon* m_tray = nullptr;
    Banner* m_banner = nullptr;
    BoardLoader* m_boardLoader = nullptr;
    IntegrityCheck* m_check = nullptr;
    // The board is made once and kept while other screens show: a return only reloads it.
    QPointer<OccupancyBoard> m_board;
    QPointer<QMdiSubWindow> m_boardWindow;
    EventFollowUps* m_followUps;
    bool m_exiting = false;
    bool m_ownerReportWaiting = false; // the countdown ran out while a screen was open
    QMdiSubWindow* m_current = nullptr;
};

} // namespace dorudi
