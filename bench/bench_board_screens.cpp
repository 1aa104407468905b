// The board as the operator waits for it on the big house, offscreen: from the
// login to the board fully shown, the return from another screen, the longest
// stall of the event loop meanwhile, the memory held after, and the ticker's
// cost per frame for a short and a very long text.
#include "BigHouse.h"

#include "app/ui/MainWindow.h"
#include "core/Installation.h"
#include "core/ui/AppContext.h"
#include "core/ui/Dialogs.h"
#include "core/ui/LoginWindow.h"
#include "rooms/BoardLoader.h"
#include "rooms/Ticker.h"
#include "rooms/ui/OccupancyBoard.h"
#include "rooms/ui/ScrollingTicker.h"
#include "tenants/Admission.h"
#include "tenants/ui/AdmissionScreen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <memory>

using namespace dorudi;
using bench::house;

namespace {

// No one at the keyboard: every question is answered no.
class QuietDialogs : public Dialogs {
public:
    void message(QWidget*, const QString&, const QString&, Icon) override {}
    bool askYesNo(QWidget*, const QString&, const QString&, Icon, bool) override { return false; }
    QString openFile(QWidget*, const QString&, const QString&) override { return {}; }
    QString chooseFolder(QWidget*, const QString&) override { return {}; }
};

// The bench's own connection built the house and holds its pages: let them go, so that
// what is measured is what the program holds.
void releaseHouse() {
    // Only the bench's own pages: without it the figures only come out higher.
    (void)house().db->execScript(QStringLiteral("PRAGMA shrink_memory"));
    malloc_trim(0);
}

double residentMiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

// The longest time the event loop went without serving a 1 ms timer.
class StallMeter {
public:
    StallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start() {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    double stopMs() {
        m_timer.stop();
        m_longest = std::max(m_longest, m_clock.nsecsElapsed() - m_last);
        return static_cast<double>(m_longest) / 1e6;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_longest = 0;
};

// One run of the program on the big house, up to its main window.
struct Session {
    Clock clock;
    QuietDialogs dialogs;
    AppContext ctx;
    QPointer<MainWindow> window;
    QPointer<LoginWindow> loginWindow; // it goes when it closes
    MainWindow::EarlyStart early;
    int boardLoads = 0;
    int boardFills = 0;
    QList<QPointer<OccupancyBoard>> watched;

    Session()
        : ctx(*AppConfig::load(house().dir.path()), clock, dialogs,
              CredentialFile(house().dir.filePath(QStringLiteral("twr.wst")), QStringLiteral("admin"),
                             QStringLiteral("quorm"))) {
        clock.setFixed(QDateTime(bench::kToday, QTime(11, 0)));
        ctx.config.internetCheckHost = QStringLiteral("127.0.0.1:1"); // never leave this machine
    }
    ~Session() {
        delete window;
        delete loginWindow;
    }

    // The login window as the operator types into it; the start-up begins its
    // connections when the window shows.
    void atLoginWindow() {
        (void)ctx.credentials.checkLogin(QStringLiteral("admin"),
                                         QStringLiteral("quorm")); // the file as installed
        loginWindow = new LoginWindow(ctx);
        loginWindow->show();
        early = MainWindow::EarlyStart::begin(ctx.config, clock.today());
        bool read = false;
        QObject::connect(early.boardLoader.get(), &BoardLoader::loaded, early.boardLoader.get(),
                         [&] { read = true; });
        loginWindow->findChild<QLineEdit*>(QStringLiteral("txtUser"))->setText(QStringLiteral("admin"));
        loginWindow->findChild<QLineEdit*>(QStringLiteral("txtPass"))->setText(QStringLiteral("quorm"));
        loginWindow->repaint();
        early.database.wait();
        waitFor([&] { return read; }); // typing takes longer than the first read
        QObject::disconnect(early.boardLoader.get(), &BoardLoader::loaded, early.boardLoader.get(), nullptr);
    }

    // The Enter that is accepted, and what the start-up does after it.
    void login() {
        if (loginWindow) {
            bool accepted = false;
            QObject::connect(loginWindow, &LoginWindow::loggedIn, loginWindow, [&] { accepted = true; });
            loginWindow->checkLogin();
            waitFor([&] { return accepted || (loginWindow && !loginWindow->isChecking()); });
            if (!accepted)
                qFatal("the login was refused");
        }
        window = new MainWindow(ctx);
        if (!window->load(std::move(early)))
            qFatal("the main window did not load");
        window->setGeometry(0, 0, 1366, 768);
        window->showMaximized();
        window->open(ScreenId::Board);
    }

    // Counts each board's finished loads, whichever board the shell shows.
    void watchBoards() {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* b = qobject_cast<OccupancyBoard*>(w); b && !watched.contains(b)) {
                watched.append(b);
                QObject::connect(b, &OccupancyBoard::loadFinished, b, [this] { ++boardLoads; });
                QObject::connect(b->model(), &QAbstractItemModel::modelReset, b, [this] { ++boardFills; });
            }
    }

    // Runs the loop until the board has finished `loads` loads and is painted.
    void waitForBoard(int loads) {
        waitFor([&] { return boardLoads >= loads; });
        window->repaint();
    }

    void waitFor(const std::function<bool()>& done) {
        QElapsedTimer limit;
        limit.start();
        while (!done()) {
            if (limit.elapsed() > 60000)
                qFatal("gave up waiting");
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
};

// From the login to the board fully shown: the house in the list, the counts and
// tickers set and painted. `finished_ms` goes on to the end of the load: the file's
// check, the day's reminders and the progress window closed.
void BoardLogin(benchmark::State& state) {
    house();
    releaseHouse();
    state.counters["rss_before_MiB"] = residentMiB();
    StallMeter stalls;
    double longest = 0, rss = 0, first = 0, finished = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<Session>();
        s->atLoginWindow();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        stalls.start();
        s->login();
        s->watchBoards();
        s->waitFor([&] { return s->boardFills >= 1; });
        s->window->repaint();
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1e3);
        s->waitForBoard(1);
        finished = std::max(finished, static_cast<double>(t.nsecsElapsed()) / 1e6);
        longest = std::max(longest, stalls.stopMs());
        if (first == 0)
            first = ms;
        state.PauseTiming();
        rss = std::max(rss, residentMiB());
        s.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        malloc_trim(0); // the next run starts as a fresh process would, not on this one's freed heaps
        state.ResumeTiming();
    }
    state.counters["first_ms"] = first;
    state.counters["finished_ms"] = finished;
    state.counters["longest_stall_ms"] = longest;
    state.counters["rss_MiB"] = rss;
}

void BoardReturn(benchmark::State& state) {
    releaseHouse();
    StallMeter stalls;
    Session s;
    s.login();
    s.watchBoards();
    s.waitForBoard(1);
    double longest = 0, rss = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Away to the pre-booking screen and back with its Home button.
        const int before = s.boardLoads;
        s.window->open(ScreenId::PreBooking);
        s.waitFor([&] {
            return s.window->currentScreen() &&
                   s.window->currentScreen()->objectName() == QLatin1String("FrmPreBook");
        });
        QWidget* away = s.window->currentScreen();
        s.window->repaint();
        state.ResumeTiming();
        QElapsedTimer t;
        t.start();
        stalls.start();
        QMetaObject::invokeMethod(away, "homeRequested");
        s.watchBoards();
        s.waitForBoard(before + 1);
        longest = std::max(longest, stalls.stopMs());
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        rss = std::max(rss, residentMiB());
        state.ResumeTiming();
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["rss_MiB"] = rss;
}

// The cost of one 25 ms frame for a text whose picture is state.range(0) pixels wide,
// over whole passes of the text: a text shorter than the band covers only part of
// it, so the 1,000-pixel text paints less per frame than any text that fills the band.
void TickerFrame(benchmark::State& state) {
    ScrollingTicker t;
    t.resize(1300, ticker::kHeight);
    t.show();
    QString text;
    const QString piece = QStringLiteral(" [ 101 A | Tenant 1-1 | 9810010101 | Rs. 4500.00 ] ");
    while (ticker::imageWidth(text + piece, ScrollingTicker::layout()) <= state.range(0))
        text += piece;
    while (ticker::imageWidth(text + QStringLiteral("x"), ScrollingTicker::layout()) <= state.range(0))
        text += QStringLiteral("x");
    const double before = residentMiB();
    t.setText(text);
    t.setScrolling(true);
    auto* timer = t.findChild<QTimer*>(QStringLiteral("tmrScroll"));
    for (auto _ : state) {
        QMetaObject::invokeMethod(timer, "timeout");
        t.repaint();
    }
    state.counters["image_px"] = t.textImageWidth();
    // What the ticker itself holds once the text is set and a pass has run; the process's
    // own figure is mostly the house this program built.
    state.counters["ticker_MiB"] = residentMiB() - before;
}

// New Admission: the screen made, filled (look-up lists, free beds, form number) and painted.
void AdmissionOpen(benchmark::State& state) {
    Session s;
    s.ctx.openHouse(std::move(*installation::openDatabase(s.ctx.config, installation::Check::Later)));
    s.ctx.settings = SettingsCache::load(*s.ctx.house());
    for (auto _ : state) {
        AdmissionScreen screen(s.ctx);
        screen.resize(1366, 700);
        screen.show();
        screen.repaint();
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

// The five look-up lists alone, as the screen asks for them.
void AdmissionLookUps(benchmark::State& state) {
    Database& db = *house().db;
    for (auto _ : state)
        benchmark::DoNotOptimize(admission::lookUpLists(db)[0].size());
}

} // namespace

BENCHMARK(AdmissionOpen)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(AdmissionLookUps)->Unit(benchmark::kMillisecond);
BENCHMARK(BoardLogin)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BoardReturn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(TickerFrame)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
