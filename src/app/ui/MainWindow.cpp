/*
 * Runs the program's main frame: a banner strip above an MDI area that shows one working screen at
 * a time, and an eight-panel status bar refreshed every second and on key changes. Start-up is
 * split in two steps: EarlyStart::begin opens the database connection and starts the board's first
 * read early, then load() checks the house file and takes both up. load() also creates an
 * IntegrityCheck that starts only after the board loader answers, and its verdict decides whether
 * queued messages go, a waiting owner report opens or the program ends. Navigation goes through
 * open(), build() and showScreen(): the board is built once and hidden between visits, while every
 * other screen is built fresh and deleted when replaced. Exit from the board and closing the
 * window both set m_exiting and let messages on their way wind down first.
 */
#include "app/ui/MainWindow.h"

#include "app/DayRun.h"
#include "app/ui/EventFollowUps.h"
#include "app/ui/MessagesWait.h"
#include "app/ui/ScreenId.h"
#include "core/Installation.h"
#include "core/IntegrityCheck.h"
#include "core/ui/AppContext.h"
#include "core/ui/Banner.h"
#include "core/ui/CredentialChangeWindow.h"
#include "core/ui/Dialogs.h"
#include "core/ui/KeyboardState.h"
#include "core/ui/SettingsScreen.h"
#include "import/ui/ImportScreen.h"
#include "messaging/Outbox.h"
#include "messaging/ui/ComposeScreen.h"
#include "messaging/ui/OutboxScreen.h"
#include "payments/AccountStay.h"
#include "payments/ui/AccountScreen.h"
#include "payments/ui/ReceiptsScreen.h"
#include "payments/ui/SettlementScreen.h"
#include "reports/ui/OwnerReportScreen.h"
#include "reports/ui/ReportScreen.h"
#include "rooms/BoardLoader.h"
#include "rooms/ui/OccupancyBoard.h"
#include "rooms/ui/RoomSetupScreen.h"
#include "safety/ui/ExitBackup.h"
#include "safety/ui/RestoreScreen.h"
#include "safety/ui/SystemScreen.h"
#include "tenants/ui/AdmissionScreen.h"
#include "tenants/ui/IntimationScreen.h"
#include "tenants/ui/PreBookingScreen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDynamicPropertyChangeEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace dorudi {
namespace {

// Used only by the constructor, as the MDI area's background.
QBrush backgroundBrush() {
    // The frame's fixed background: one quiet colour, whatever the size of the area.
    return QBrush(QColor(0x25, 0x4f, 0x72));
}

} // namespace

// Builds the frame in this order: follow-up wiring, the central column (banner layout above the
// MDI area), the eight status panels, the context callbacks, then the clock. m_bannerArea is made
// without a parent and becomes owned by the column when it is added to it.
MainWindow::MainWindow(AppContext& ctx, QWidget* parent)
    : QMainWindow(parent), m_ctx(ctx), m_area(new QMdiArea(this)), m_bannerArea(new QVBoxLayout),
      m_clock(new QTimer(this)), m_keys(new KeyboardState(this)), m_followUps(new EventFollowUps(ctx, this)) {
    // Messages of a round that did not go are said where the operator looks.
    connect(m_followUps, &EventFollowUps::messagesFailed, this, [this](int count) {
        // The count comes from EventFollowUps and is written into the operation panel (panel 3),
        // replacing whatever operation text was there.
        setOperation(QStringLiteral("%1 message(s) not sent: the Outbox lists them.").arg(count));
    });
    // Closing a slip opens its screen again, empty.
    connect(m_followUps, &EventFollowUps::slipClosed, this, [this](QWidget* screen) {
        // Only these three slip screens are reopened. Because open() builds a new screen each
        // time, the one that comes back is empty; any other screen passed here is ignored.
        if (qobject_cast<AdmissionScreen*>(screen))
            open(ScreenId::Admission);
        else if (qobject_cast<ReceiptsScreen*>(screen))
            open(ScreenId::Receipts);
        else if (qobject_cast<SettlementScreen*>(screen))
            open(ScreenId::Settlement);
    });
    setObjectName(QStringLiteral("Parent"));
    setWindowTitle(QStringLiteral("Tarven Vurevore Dorudi D EZ"));
    // The window is deleted once closed, so the destructor runs and resets the context callbacks
    // that point at it.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bannerArea->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_bannerArea);
    m_area->setObjectName(QStringLiteral("MdiArea"));
    m_area->setBackground(backgroundBrush());
    column->addWidget(m_area, 1);
    // Lets eventFilter re-centre the current screen whenever the working area is resized.
    m_area->viewport()->installEventFilter(this);
    setCentralWidget(central);

    struct Panel {
        const char16_t* text;
        const char16_t* tip;
    };
    // Each entry holds a panel's starting text and tooltip. Index i in m_panels is panel i+1,
    // which is how panelText counts. Panel 2's empty text is replaced by the help line, and
    // refreshPanels fills panels 4 to 8.
    const Panel panels[8] = {{u"Dorudi D EZ", u"Application Name"},
                             {u"", u"Help Line"},
                             {u"Selected Operation Name", u"Selected Operation Name"},
                             {u"CAPS", u"CAPS Lock"},
                             {u"NUM", u"Nums Lock"},
                             {u"INS", u""},
                             {u"", u""},
                             {u"", u""}};
    for (int i = 0; i < 8; ++i) {
        auto* label = new QLabel(QString::fromUtf16(panels[i].text), this);
        label->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        label->setToolTip(QString::fromUtf16(panels[i].tip));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setContentsMargins(6, 0, 6, 0);
        // Panels 1 to 3 sit on the left as normal widgets, and panel 3 gets stretch 1 so the
        // operation text takes the spare width. Panels 4 to 8 are permanent widgets on the right.
        if (i < 3)
            statusBar()->addWidget(label, i == 2 ? 1 : 0);
        else
            statusBar()->addPermanentWidget(label);
        m_panels << label;
    }
    // The help line comes from the configuration, not from the table above.
    m_panels[1]->setText(m_ctx.config.helpLine);
    statusBar()->setSizeGripEnabled(false);

    // Other code shows and reads the current operation through m_ctx without knowing this window.
    // Both lambdas capture this, which is why the destructor replaces them.
    m_ctx.showOperation = [this](const QString& text) { setOperation(text); };
    m_ctx.operation = [this] { return m_panels[2]->text(); };

    m_clock->setObjectName(QStringLiteral("TmrClock"));
    // One second, so the clock panel's seconds advance.
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &MainWindow::refreshPanels);
    m_clock->start();
    // Installed on the whole application rather than on one widget, so KeyboardState sees events
    // meant for any object. The destructor removes it again.
    qApp->installEventFilter(m_keys);
    connect(m_keys, &KeyboardState::changed, this, &MainWindow::refreshPanels);
    // Fills the key and time panels at once instead of a second later.
    refreshPanels();
}

// After this runs, m_ctx still holds callbacks: they are swapped for no-ops, so a later
// showOperation or operation call does not reach a deleted window.
MainWindow::~MainWindow() {
    qApp->removeEventFilter(m_keys);
    m_ctx.showOperation = [](const QString&) {};
    m_ctx.operation = [] { return QString(); };
}

// Meant to run before load(), which takes over both the connection and the loader. The result of
// the first board read is dropped here, because the loader keeps it itself.
MainWindow::EarlyStart MainWindow::EarlyStart::begin(const AppConfig& config, const QDate& today) {
    EarlyStart early;
    early.database = installation::openEarly(config);
    early.boardLoader = std::make_unique<BoardLoader>(HouseAddress::of(config));
    // Kept by the loader: the board's own first load takes it up unless the house changed meanwhile.
    (void)early.boardLoader->load(today, false);
    return early;
}

// Returns false at the first failure, after the operator has been told. A true result still leaves
// the integrity check pending: its done handler may later close the house and emit
// endRequested(1).
bool MainWindow::load(EarlyStart early) {
    // DataPath is read as every command reads it: a link, a folder or a missing file is
    // refused naming the setting, before anything opens or writes it.
    if (Status s = installation::checkHouseFile(m_ctx.config); !s) {
        // startFailureText turns the status error into the text the operator reads.
        m_ctx.dialogs.message(this, installation::startFailureText(s.error()), QStringLiteral("Dorudi D EZ"),
                              Dialogs::Icon::Critical);
        return false;
    }
    // The file's every page is read on a thread of its own while the board comes up.
    auto db = installation::openDatabase(m_ctx.config, installation::Check::Later, std::move(early.database));
    if (!db) {
        m_ctx.dialogs.message(
            this,
            installation::startFailureText(installation::notThisHouse(m_ctx.config, db.error()).error()),
            QStringLiteral("Dorudi D EZ"), Dialogs::Icon::Critical);
        return false;
    }
    // The house takes ownership of the database. From here m_ctx.house() is non-null until
    // closeHouse is called.
    m_ctx.openHouse(std::move(*db));
    m_check = new IntegrityCheck(m_ctx.config.dataPath, m_ctx.config.databasePassword, this);
    // done carries an empty string for a sound file and a problem text otherwise.
    connect(m_check, &IntegrityCheck::done, this, [this](const QString& problem) {
        if (problem.isEmpty()) {
            // The rest of the start's writes wait for a sound file too.
            if (Status s = installation::appendKeyLines(m_ctx.config.home); !s) {
                m_ctx.dialogs.message(this, s.error() + QStringLiteral("\nSoftware Will Terminate Now"),
                                      QStringLiteral("Dorudi D EZ"), Dialogs::Icon::Critical);
                emit endRequested(1);
                return;
            }
            // The board may not exist yet. If it is built later, build() reads m_check->passed()
            // instead.
            if (m_board)
                m_board->setDatabaseChecked(true);
            // What an earlier run left queued goes now.
            m_followUps->startSending();
            // A scheduled report that was held back by the check opens now, but only if the board
            // is showing. Otherwise it waits for the next open(ScreenId::Board).
            if (m_ownerReportWaiting && qobject_cast<OccupancyBoard*>(currentScreen()))
                openOwnerReport(ownerreport::Trigger::Scheduled);
            return;
        }
        // Nothing has been written: the board holds the day's run back until the check passes.
        m_ctx.closeHouse();
        m_ctx.dialogs.message(this, installation::startFailureText(problem), QStringLiteral("Dorudi D EZ"),
                              Dialogs::Icon::Critical);
        emit endRequested(1);
    });
    // The early loader is taken over and reparented so Qt deletes it with the window. A fresh
    // loader is made when load() was given a default EarlyStart.
    if (early.boardLoader) {
        m_boardLoader = early.boardLoader.release();
        m_boardLoader->setParent(this);
    } else {
        m_boardLoader = new BoardLoader(HouseAddress::of(m_ctx.config), this);
    }
    // Started once the board has its first answer, so that the two reads do not share the disk.
    connect(m_boardLoader, &BoardLoader::loaded, m_check, &IntegrityCheck::start);
    connect(m_boardLoader, &BoardLoader::failed, m_check, &IntegrityCheck::start);
    // Settings are read from the house opened above, before the banner is created from m_ctx.
    m_ctx.settings = SettingsCache::load(*m_ctx.house());
    m_banner = new Banner(m_ctx, this);
    m_bannerArea->addWidget(m_banner);
    // A due report always asks as Scheduled; openOwnerReport then decides whether it shows now or
    // waits.
    connect(m_banner, &Banner::ownerReportDue, this,
            [this] { openOwnerReport(ownerreport::Trigger::Scheduled); });
    m_banner->load();

    // When no tray is available, m_tray stays null.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(QIcon(QStringLiteral(":/dorudi/slogo.png")), this);
        m_tray->setToolTip(QStringLiteral("KIVO Dorudi D EZ"));
        m_tray->show();
    }

    // Folder failures end the start with false. The integrity check may still be pending at this
    // point.
    if (Status s = installation::prepareFolders(m_ctx.config.home); !s) {
        m_ctx.dialogs.message(this, s.error() + QStringLiteral("\nSoftware Will Terminate Now"),
                              QStringLiteral("Dorudi D EZ"), Dialogs::Icon::Critical);
        return false;
    }
    // Stale files under the home and data paths are removed, judged against the current time.
    installation::removeLeftovers(m_ctx.config.home, m_ctx.config.dataPath, m_ctx.clock.now());
    return true;
}

// Only one sub-window is current. The board's frame is hidden rather than closed, so the board
// survives. Any other frame is closed and, through WA_DeleteOnClose, deleted together with its
// screen.
QMdiSubWindow* MainWindow::showScreen(QWidget* screen) {
    if (m_current) {
        if (m_current == m_boardWindow)
            m_current->hide();
        else
            m_current->close();
        m_current = nullptr;
    }
    // Later visits to the board reuse its maximised frame and do not add a second one.
    if (screen == m_board && m_boardWindow) {
        m_current = m_boardWindow;
        m_current->showMaximized();
        return m_current;
    }
    // CustomizeWindowHint together with only the title hint gives a caption without minimise,
    // maximise or close buttons.
    m_current = m_area->addSubWindow(screen, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_current->setAttribute(Qt::WA_DeleteOnClose);
    m_current->adjustSize();
    // Clears m_current if the frame is destroyed some other way. The lambda captures the frame so
    // that a newer current frame is not cleared by mistake.
    connect(m_current, &QObject::destroyed, this, [this, sub = m_current] {
        if (m_current == sub)
            m_current = nullptr;
    });
    // fillsArea is set by the screen itself. Such frames are frameless and maximised and get no
    // event filters, and the board's frame is remembered for reuse.
    if (screen->property("fillsArea").toBool()) {
        // The hub takes the whole working area.
        m_current->setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint);
        m_current->showMaximized();
        if (screen == m_board)
            m_boardWindow = m_current;
        return m_current;
    }
    m_current->show();
    // Followed while the screen is up: its layout asking for more room, a slip turning it
    // into a document.
    m_current->installEventFilter(this);
    screen->installEventFilter(this);
    // The first placement always centres the frame.
    placeScreen(Placement::Centre);
    return m_current;
}

// Does nothing when there is no current frame, for the board and for an empty frame.
void MainWindow::placeScreen(Placement placement) {
    if (!m_current || m_current == m_boardWindow || !m_current->widget())
        return;
    QWidget* screen = m_current->widget();
    const QRect area = m_area->viewport()->rect();
    // A grow-to-area screen is fitted to the viewport. Its geometry is set only when it differs,
    // so repeated layout requests do not resize it again.
    if (screen->property(kGrowsToArea).toBool()) {
        if (m_current->geometry() != area)
            m_current->setGeometry(area);
        return;
    }
    // A form keeps its size, grown (never shrunk, so nothing jumps while typing) to what
    // its layout needs, and no larger than the area.
    const QSize size = m_current->size().expandedTo(m_current->minimumSizeHint()).boundedTo(area.size());
    // Keep leaves the frame alone when its size is unchanged and it lies inside the area, so a
    // frame the operator moved is not pulled back to centre.
    if (placement == Placement::Keep && size == m_current->size() && area.contains(m_current->geometry()))
        return;
    // A screen may ask to stand higher: its top at a third of the free height.
    const int share = screen->property("topAtThird").toBool() ? 3 : 2;
    m_current->setGeometry(qMax(0, (area.width() - size.width()) / 2),
                           qMax(0, (area.height() - size.height()) / share), size.width(), size.height());
}

// Resizing the area centres the frame, a layout request keeps it where it is, and a change of
// kGrowsToArea re-centres it. The comparison uses the current frame and screen, so events from an
// older screen are ignored.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_area->viewport() && event->type() == QEvent::Resize)
        placeScreen(Placement::Centre);
    else if (m_current && watched == m_current && event->type() == QEvent::LayoutRequest)
        placeScreen(Placement::Keep);
    else if (m_current && watched == m_current->widget() && event->type() == QEvent::DynamicPropertyChange &&
             static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == kGrowsToArea)
        placeScreen(Placement::Centre);
    // Events are never swallowed here; the base class decides.
    return QMainWindow::eventFilter(watched, event);
}

namespace {

// Maps each board destination to the screen it opens. The trailing return covers values outside
// the listed enumerators.
ScreenId boardTarget(OccupancyBoard::Destination d) {
    switch (d) {
    case OccupancyBoard::Destination::Admission:
        return ScreenId::Admission;
    case OccupancyBoard::Destination::System:
        return ScreenId::System;
    case OccupancyBoard::Destination::Settlement:
        return ScreenId::Settlement;
    case OccupancyBoard::Destination::Receipts:
        return ScreenId::Receipts;
    case OccupancyBoard::Destination::PreBooking:
        return ScreenId::PreBooking;
    case OccupancyBoard::Destination::Intimation:
        return ScreenId::Intimation;
    case OccupancyBoard::Destination::Email:
        return ScreenId::Compose;
    case OccupancyBoard::Destination::Reports:
        return ScreenId::Reports;
    }
    return ScreenId::Board;
}

// Home has no screen of its own and falls through to the board, as any unlisted value does.
ScreenId systemTarget(SystemScreen::Destination d) {
    switch (d) {
    case SystemScreen::Destination::ChangeUserName:
        return ScreenId::ChangeUserName;
    case SystemScreen::Destination::ChangePassword:
        return ScreenId::ChangePassword;
    case SystemScreen::Destination::Settings:
        return ScreenId::Settings;
    case SystemScreen::Destination::RoomSetup:
        return ScreenId::RoomSetup;
    case SystemScreen::Destination::Outbox:
        return ScreenId::Outbox;
    case SystemScreen::Destination::Import:
        return ScreenId::Import;
    case SystemScreen::Destination::Home:
        break;
    }
    return ScreenId::Board;
}

} // namespace

// The lambda captures nothing, so the board calls it with its own database, clock, settings and
// progress callback. Any rent row, late fee or grown fee counts as an account change: for example
// 0 + 2 + 0 gives true.
OccupancyBoard::DayRun MainWindow::boardDayRun() {
    return [](Database& db, const Clock& clock, const SettingsCache& settings,
              const std::function<void(int)>& progress) {
        const dayrun::Outcome day = dayrun::run(db, clock, settings, nullptr, progress);
        BoardDay shown{day.messages,
                       day.accounts.rentRows + day.accounts.lateFees + day.accounts.feesGrown > 0};
        // An accounts error is shown only when the messages part has no error of its own, so the
        // messages error takes precedence.
        if (!day.accountsError.isEmpty() && shown.messages.error.isEmpty())
            shown.messages.error = day.accountsError;
        return shown;
    };
}

// Every id gets a new screen except Board, which is returned as long as m_board lives. back(to)
// builds a slot that reopens `to`.
QWidget* MainWindow::build(ScreenId screen) {
    const auto back = [this](ScreenId to) { return [this, to] { open(to); }; };
    switch (screen) {
    case ScreenId::Board: {
        if (m_board)
            return m_board;
        auto* b = new OccupancyBoard(m_ctx, *m_boardLoader);
        m_board = b;
        // Treated as checked when no check exists or the check has passed.
        b->setDatabaseChecked(!m_check || m_check->passed());
        b->setDayRun(boardDayRun());
        connect(b, &OccupancyBoard::openRequested, this,
                [this](OccupancyBoard::Destination d) { open(boardTarget(d)); });
        connect(b, &OccupancyBoard::ownerReportRequested, this,
                [this] { openOwnerReport(ownerreport::Trigger::Asked); });
        connect(b, &OccupancyBoard::accountRequested, this,
                [this, b](const QString& bed) { openRunningAccount(bed, ScreenId::Board, b); });
        // Reminders and birthday wishes chosen by the load go out in the background.
        connect(b, &OccupancyBoard::smsQueued, m_followUps, [f = m_followUps] { f->sendQueued(); });
        connect(b, &OccupancyBoard::messagesUnsendable, m_followUps, &EventFollowUps::countNotSent);
        // Exit is the board's way to end the program. The m_exiting flag also blocks owner reports
        // and turns a later window close into a no-op.
        connect(b, &OccupancyBoard::exitRequested, this, [this, b] {
            // The day's backup is taken before the program ends; a second click waits for it.
            if (m_exiting)
                return;
            m_exiting = true;
            // The grid is held through a QPointer, so the backup receives null if the table is
            // deleted before the messages finish.
            const auto backUp = [this, grid = QPointer<QTableView>(b->findChild<QTableView*>())] {
                auto* backup = new ExitBackup(m_ctx, grid, this);
                // The program ends with code 0 only after the backup reports finished.
                connect(backup, &ExitBackup::finished, this, [this] { emit endRequested(0); });
                backup->start();
            };
            // The backup waits until messages on their way are answered or their time runs out.
            letMessagesEnd(backUp);
        });
        return b;
    }
    case ScreenId::System: {
        auto* s = new SystemScreen(m_ctx);
        connect(s, &SystemScreen::openRequested, this,
                [this](SystemScreen::Destination d) { open(systemTarget(d)); });
        connect(s, &SystemScreen::restoreRequested, this, back(ScreenId::Restore));
        // The screen's exit code is forwarded signal to signal.
        connect(s, &SystemScreen::programEndRequested, this, &MainWindow::endRequested);
        return s;
    }
    case ScreenId::Settings: {
        auto* s = new SettingsScreen(m_ctx);
        connect(s, &SettingsScreen::homeRequested, this, back(ScreenId::System));
        return s;
    }
    case ScreenId::ChangeUserName:
    case ScreenId::ChangePassword: {
        // One window class serves both ids; the mode comes from which id was asked for.
        auto* s = new CredentialChangeWindow(m_ctx, screen == ScreenId::ChangeUserName
                                                        ? CredentialChangeWindow::Mode::UserName
                                                        : CredentialChangeWindow::Mode::Password);
        connect(s, &CredentialChangeWindow::backToSystem, this, back(ScreenId::System));
        return s;
    }
    case ScreenId::Admission: {
        auto* s = new AdmissionScreen(m_ctx);
        // The screen receives the follow-ups' recording step, to call with the database when it
        // saves.
        s->setAlongWithSave(
            [f = m_followUps](Database& db, const TenantForm& form) { return f->recordAdmission(db, form); });
        connect(s, &AdmissionScreen::homeRequested, this, back(ScreenId::Board));
        // The screen is passed along with the form, so follow-ups can later hand it back through
        // slipClosed, which the constructor matches by type.
        connect(s, &AdmissionScreen::admissionSaved, m_followUps,
                [this, s](const TenantForm& form) { m_followUps->admissionSaved(s, form); });
        return s;
    }
    case ScreenId::Settlement: {
        auto* s = new SettlementScreen(m_ctx);
        s->setAlongWithSave([f = m_followUps](Database& db, const SavedSettlement& saved) {
            return f->recordSettlement(db, saved);
        });
        connect(s, &SettlementScreen::homeRequested, this, back(ScreenId::Board));
        connect(s, &SettlementScreen::settlementSaved, m_followUps,
                [this, s](const SavedSettlement& saved) { m_followUps->settlementSaved(s, saved); });
        return s;
    }
    case ScreenId::Receipts: {
        auto* s = new ReceiptsScreen(m_ctx);
        s->setAlongWithSave([f = m_followUps](Database& db, const SavedReceipt& saved) {
            return f->recordReceipt(db, saved);
        });
        connect(s, &ReceiptsScreen::homeRequested, this, back(ScreenId::Board));
        connect(s, &ReceiptsScreen::accountRequested, this,
                [this, s](const QString& bed) { openRunningAccount(bed, ScreenId::Receipts, s); });
        connect(s, &ReceiptsScreen::receiptSaved, m_followUps,
                [this, s](const SavedReceipt& saved) { m_followUps->receiptSaved(s, saved); });
        return s;
    }
    case ScreenId::Intimation: {
        auto* s = new IntimationScreen(m_ctx);
        s->setAlongWithSave([f = m_followUps](Database& db, const SavedIntimation& saved) {
            return f->recordIntimation(db, saved);
        });
        connect(s, &IntimationScreen::homeRequested, this, back(ScreenId::Board));
        connect(s, &IntimationScreen::intimationSaved, m_followUps,
                [this, s](const SavedIntimation& saved) { m_followUps->intimationSaved(s, saved); });
        return s;
    }
    case ScreenId::PreBooking: {
        auto* s = new PreBookingScreen(m_ctx);
        connect(s, &PreBookingScreen::homeRequested, this, back(ScreenId::Board));
        return s;
    }
    case ScreenId::Reports: {
        auto* s = new ReportScreen(m_ctx);
        connect(s, &ReportScreen::homeRequested, this, back(ScreenId::Board));
        connect(s, &ReportScreen::accountRequested, this,
                [this, s](const QString& bed, const QString& name, const QString& mobile) {
                    // Nothing happens while no house is open.
                    if (!m_ctx.house())
                        return;
                    // A former tenant's stay is closed; one still on the bed is running.
                    Result<Stay> stay = account::stayOf(*m_ctx.house(), bed, name, mobile);
                    if (!stay) {
                        m_ctx.dialogs.message(s, stay.error(), QStringLiteral("Account"),
                                              Dialogs::Icon::Information);
                        return;
                    }
                    openAccount(*stay, ScreenId::Reports);
                });
        return s;
    }
    case ScreenId::Compose: {
        auto* s = new ComposeScreen(m_ctx);
        // The compose screen hands over ownership of its sender, together with the outbox row id,
        // to follow-ups.
        s->setKeepSending([f = m_followUps](std::unique_ptr<mail::MailSender> sender, qint64 outboxId) {
            f->keepSending(std::move(sender), outboxId);
        });
        connect(s, &ComposeScreen::homeRequested, this, back(ScreenId::Board));
        return s;
    }
    case ScreenId::Outbox: {
        // The outbox screen is given the follow-ups' resender.
        auto* s = new OutboxScreen(m_ctx, m_followUps->resender());
        connect(s, &OutboxScreen::homeRequested, this, back(ScreenId::System));
        return s;
    }
    case ScreenId::Restore: {
        auto* s = new RestoreScreen(m_ctx);
        connect(s, &RestoreScreen::homeRequested, this, back(ScreenId::Board));
        connect(s, &RestoreScreen::programEndRequested, this, &MainWindow::endRequested);
        return s;
    }
    case ScreenId::Import: {
        auto* s = new ImportScreen(m_ctx);
        connect(s, &ImportScreen::homeRequested, this, back(ScreenId::System));
        return s;
    }
    case ScreenId::RoomSetup: {
        auto* s = new RoomSetupScreen(m_ctx);
        connect(s, &RoomSetupScreen::homeRequested, this, back(ScreenId::System));
        return s;
    }
    }
    // Reached only for an id outside the cases above.
    return nullptr;
}

namespace {

// The screens of lists; the shell decides, the screens keep their own layouts.
bool growsToArea(ScreenId screen) {
    // Reports, Outbox, Restore and Import fill the area. Account and owner-report screens set the
    // property themselves when they open.
    return screen == ScreenId::Reports || screen == ScreenId::Outbox || screen == ScreenId::Restore ||
           screen == ScreenId::Import;
}

} // namespace

// The screen is built now but shown on the next turn of the event loop. A shown board is reloaded
// every time, and then any waiting owner report gets its chance.
void MainWindow::open(ScreenId screen) {
    QWidget* w = build(screen);
    // The property is set before showing, so the first placement already sees it.
    if (growsToArea(screen))
        w->setProperty(kGrowsToArea, true);
    // Screens open from a button of the screen they replace: let that click finish first.
    QTimer::singleShot(0, this, [this, w] {
        showScreen(w);
        if (auto* board = qobject_cast<OccupancyBoard*>(w)) {
            board->reload();
            if (m_ownerReportWaiting)
                openOwnerReport(ownerreport::Trigger::Scheduled);
        }
    });
}

// Account screens do not go through build(). Home returns to `backTo`, which the lambda captures.
void MainWindow::openAccount(const Stay& stay, ScreenId backTo) {
    auto* s = new AccountScreen(m_ctx, stay);
    s->setProperty(kGrowsToArea, true); // a list of lines, as long as the stay
    connect(s, &AccountScreen::homeRequested, this, [this, backTo] { open(backTo); });
    connect(s, &AccountScreen::statementMailRequested, m_followUps,
            [this, s](const Account& account, const QString& pdf) {
                m_followUps->sendStatement(s, account, pdf);
            });
    connect(s, &AccountScreen::whatsAppRequested, m_followUps,
            [this, s](const Account& account) { m_followUps->shareOnWhatsApp(s, account); });
    // Opened from a button or a menu of the screen it replaces: let that finish first.
    QTimer::singleShot(0, this, [this, s] { showScreen(s); });
}

// No open house means nothing happens. An empty optional means the bed has no running stay, and
// the message appears over `from`.
void MainWindow::openRunningAccount(const QString& bedKey, ScreenId backTo, QWidget* from) {
    if (!m_ctx.house())
        return;
    const std::optional<Stay> stay = account::runningStay(*m_ctx.house(), bedKey);
    if (!stay) {
        m_ctx.dialogs.message(from, QStringLiteral("Bed %1 is free: it has no running account.").arg(bedKey),
                              QStringLiteral("Account"), Dialogs::Icon::Information);
        return;
    }
    openAccount(*stay, backTo);
}

// Example: a Scheduled call after the check, while Settlement is showing, sets
// m_ownerReportWaiting and returns, and the next open(ScreenId::Board) runs it. An Asked call
// before the check is dropped without a word.
void MainWindow::openOwnerReport(ownerreport::Trigger trigger) {
    // One run at a time, and none once the exit backup is under way or the database is closed.
    if (m_exiting || !m_ctx.house() || qobject_cast<OwnerReportScreen*>(currentScreen()))
        return;
    // The countdown never closes a screen the operator is working in: the report waits
    // for the board.
    // Nothing is written before the file's check has passed.
    const bool checked = !m_check || m_check->passed();
    if (!checked && trigger == ownerreport::Trigger::Asked)
        return;
    // A call that passes both tests clears the flag, so an Asked report that opens also takes the
    // place of a waiting scheduled one.
    m_ownerReportWaiting = trigger == ownerreport::Trigger::Scheduled &&
                           (!checked || !qobject_cast<OccupancyBoard*>(currentScreen()));
    if (m_ownerReportWaiting)
        return;
    auto* s = new OwnerReportScreen(m_ctx, trigger);
    s->setProperty(kGrowsToArea, true); // its lines never clip, whatever they come to say
    // Follow-ups keep the mail window. mailReady starts it, and its outcome goes back to the
    // screen through a connection whose context is the screen, so nothing is delivered after the
    // screen is deleted.
    MailSenderWindow& sender = m_followUps->ownerReportWindow();
    connect(s, &OwnerReportScreen::mailReady, &sender, &MailSenderWindow::start);
    connect(&sender, &MailSenderWindow::finished, s,
            [s](const mail::Outcome& outcome, const mail::Envelope&) { s->mailFinished(outcome); });
    connect(s, &OwnerReportScreen::homeRequested, this, [this] { open(ScreenId::Board); });
    // The banner exists only after load(), so recording is wired only when it does.
    if (m_banner)
        connect(s, &OwnerReportScreen::recorded, m_banner, &Banner::ownerReportRecorded);
    QTimer::singleShot(0, this, [this, s] { showScreen(s); });
}

// Null when no frame is current.
QWidget* MainWindow::currentScreen() const { return m_current ? m_current->widget() : nullptr; }

void MainWindow::setOperation(const QString& text) { m_panels[2]->setText(text); }

// Counts from 1. value() gives null outside the list, so for example panelText(0) or panelText(9)
// returns an empty string.
QString MainWindow::panelText(int panel) const {
    return m_panels.value(panel - 1) ? m_panels[panel - 1]->text() : QString();
}

// Runs every second and on each keyboard-state change. CAPS and NUM are greyed out when off, and
// the insert panel reads INS or OVR.
void MainWindow::refreshPanels() {
    m_panels[3]->setEnabled(m_keys->capsLock());
    m_panels[4]->setEnabled(m_keys->numLock());
    m_panels[5]->setText(m_keys->insertMode() ? QStringLiteral("INS") : QStringLiteral("OVR"));
    const QDateTime now = m_ctx.clock.now();
    // 12-hour time with seconds and AM/PM, for example 02:05:09 PM.
    m_panels[6]->setText(now.toString(QStringLiteral("hh:mm:ss AP")));
    m_panels[7]->setText(now.toString(QStringLiteral("dd-MMM-yyyy")));
}

// windDown returns how many messages are still on their way. With zero, `then` runs at once;
// otherwise a MessagesWait window runs it when it finishes.
void MainWindow::letMessagesEnd(const std::function<void()>& then) {
    // Messages on their way get a bounded time for their answers; the queue waits for the next start.
    const int going = m_followUps->windDown();
    if (going == 0) {
        then();
        return;
    }
    Result<int> queued =
        m_ctx.house() ? outbox::count(*m_ctx.house(), outbox::Outcome::Queued) : Result<int>(0);
    auto* wait = new MessagesWait(*m_followUps, going, queued ? *queued : MessagesWait::kNotCounted, this);
    wait->setAttribute(Qt::WA_DeleteOnClose);
    connect(wait, &MessagesWait::finished, this, then);
    wait->start();
}

// The first close sets m_exiting. If messages are on their way, the close is refused and closed()
// is emitted after they end. A later close, including one during an Exit backup, is refused as
// well.
void MainWindow::closeEvent(QCloseEvent* e) {
    // Closing the window ends the program as Exit does, without the day's backup: an Exit
    // already under way ends it itself.
    if (m_exiting) {
        e->ignore();
        return;
    }
    m_exiting = true;
    if (m_followUps->messagesGoing() > 0) {
        e->ignore();
        letMessagesEnd([this] { emit closed(); });
        return;
    }
    // Nothing is on its way here, but windDown still runs before closed() so the queue is left for
    // the next start.
    m_followUps->windDown();
    emit closed();
    QMainWindow::closeEvent(e);
}

} // namespace dorudi
