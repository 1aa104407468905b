// The day's reminder run on the big house (12,500 beds, 150,000 schedule rows, a
// birthday row per tenant): the selection of one board load once the day's messages
// have gone, as the run asks it and bed by bed, with and without the indexes it reads;
// the board load with the run included; 1,000 reminders sent to a local gateway
// while a 1 ms timer watches how long the event loop is kept from it; and the queue
// counted at the gateway: 200 reminders to a gateway that answers after 5 s, the program
// ended half-way and started again; two `dorudi daily` started together, and `daily`
// started during a board load, 30 times each.
//
// Measured again on 14 December 2026 (Release, the 2-core build machine, busy), after the
// queued reminders came to be checked as they are taken:
//   Exit half-way: 91 sent before Exit, 11 on the wire at Exit (all answered in the 5.2 s
//   wait), 98 left queued; after the next start 200 requests at the gateway for 200
//   messages, none twice, 200 Sent, 0 Unknown.
//   Two daily runs together, 30 trials of 300 due reminders: 9000 requests for 9000
//   messages, none asked twice, none missing, every outbox row sent once in 30 of 30.
//   Daily during a board load (the desk's day run and gateway here, `daily` in its own
//   process), 30 trials: 9000 requests for 9000 messages, none twice, none missing, each
//   outbox row sent once in 30 of 30; the work split between the two as they raced.
#include "BigHouse.h"
#include "core/Clock.h"
#include "core/HouseSettings.h"
#include "messaging/Outbox.h"
#include "messaging/Reminders.h"
#include "messaging/SmsGateway.h"
#include "messaging/SmsTemplate.h"
#include "rooms/Board.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>

using namespace dorudi;
using bench::house;
using bench::kToday;
using bench::require;

namespace {

const QString kScheduleIndex = QStringLiteral("RepaymentScheduleReminder");
const QString kBirthdayIndex = QStringLiteral("BDayDetailsRunToday");

SettingsCache settings() {
    SettingsCache c;
    c.loaded = true;
    c.row.pgName = QStringLiteral("Big House");
    c.row.smsSend = QStringLiteral("Yes");
    c.row.birthdayReminder = QStringLiteral("Yes");
    c.row.reminder1 = QStringLiteral("7");
    c.row.reminder2 = QStringLiteral("5");
    return c;
}

Clock& today() {
    static Clock c = [] {
        Clock k;
        k.setFixed(kToday);
        return k;
    }();
    return c;
}

// One birthday row per tenant form, as admissions leave them; a few were wished on an
// earlier day this year.
void addBirthdays(Database& db) {
    std::mt19937 gen(11);
    Transaction tx(db);
    Statement st = db.prepare(QStringLiteral("INSERT INTO BDayDetails (BDay, BMonth, BdayName, BdayMobile, "
                                             "Wished, RunToday) VALUES (?1, ?2, ?3, ?4, '', ?5)"));
    const QLocale english(QLocale::English);
    for (int i = 0; i < 12500; ++i) {
        const QDate born = QDate(1990, 1, 1).addDays(static_cast<int>(gen() % 365));
        st.reset();
        st.bindAll({born.toString(QStringLiteral("dd")), english.toString(born, QStringLiteral("MMM")),
                    QStringLiteral("Tenant %1").arg(i), QStringLiteral("98%1").arg(20000000 + i),
                    gen() % 50 == 0 ? QStringLiteral("Yes") : QStringLiteral("No")});
        require(st.run(), "a birthday");
    }
    require(tx.commit(), "the birthdays");
    require(db.execScript(QStringLiteral("ANALYZE")), "the house's statistics");
}

// The first run of the day records and advances whatever is due; the loads after it
// find nothing new.
void firstRunOfTheDay() {
    static const int recorded =
        static_cast<int>(reminders::run(*house().db, today(), settings()).messages.size());
    benchmark::DoNotOptimize(recorded);
}

QString endOf(const QDate& d) { return d.toString(Qt::ISODate) + QStringLiteral("T~"); }

// The instalments in the reminder window whatever their state, as the run first asked.
int selectWindow(Database& db) {
    Statement st = db.prepare(QStringLiteral(
        "SELECT rowid AS r, StudentName, Mobile, Rent, DueDate, SMSSent FROM RepaymentSchedule "
        "WHERE Status = 'Yes' COLLATE NOCASE AND DueDate BETWEEN ?1 AND ?2 AND SMSSent IN ('0', '1', '2') "
        "ORDER BY StudentName"));
    st.bindAll({kToday.addDays(-reminders::kOverdueDays), endOf(kToday.addDays(7))});
    int n = 0;
    while (st.next())
        ++n;
    return n;
}

// Only the instalments some message is due for, each state with its own window.
const QString kDueOnly = QStringLiteral(
    "SELECT rowid AS r, StudentName, Mobile, Rent, DueDate, SMSSent FROM RepaymentSchedule "
    "WHERE Status = 'Yes' COLLATE NOCASE AND ((SMSSent = '0' AND DueDate BETWEEN ?1 AND ?2) "
    "OR (SMSSent = '1' AND DueDate BETWEEN ?1 AND ?3) OR (SMSSent = '2' AND DueDate BETWEEN ?1 AND ?4)) "
    "ORDER BY StudentName");

int selectDueOnly(Database& db) {
    Statement st = db.prepare(kDueOnly);
    st.bindAll({kToday.addDays(-reminders::kOverdueDays), endOf(kToday.addDays(7)), endOf(kToday.addDays(5)),
                endOf(kToday.addDays(-1))});
    int n = 0;
    while (st.next())
        ++n;
    return n;
}

// One of the selections above, with the schedule's reminder index (range 1) or without it (0).
void Selection(benchmark::State& state, int (*select)(Database&)) {
    firstRunOfTheDay();
    Database& db = *house().db;
    std::optional<bench::WithoutIndexes> without;
    if (state.range(0) == 0)
        without.emplace(db, QStringList{kScheduleIndex});
    int rows = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows = select(db));
    state.counters["rows"] = rows;
    state.SetLabel(state.range(0) ? "with (Status, SMSSent, DueDate)" : "without");
}

// The same selection asked bed by bed: one query per occupied bed for its rows in the window.
void SelectionPerBed(benchmark::State& state) {
    firstRunOfTheDay();
    Database& db = *house().db;
    const QStringList beds = bench::occupiedBeds(db);
    for (auto _ : state) {
        int found = 0;
        Statement st = db.prepare(QStringLiteral("SELECT StudentName, Mobile, Rent, DueDate, SMSSent FROM "
                                                 "RepaymentSchedule WHERE RoomNo = ?1 COLLATE NOCASE "
                                                 "AND Status = 'Yes' COLLATE NOCASE AND DueDate BETWEEN ?2 "
                                                 "AND ?3 AND SMSSent IN ('0', '1', '2')"));
        for (const QString& bed : beds) {
            st.reset();
            st.bindAll({bed, kToday.addDays(-reminders::kOverdueDays), endOf(kToday.addDays(7))});
            while (st.next())
                ++found;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["beds"] = static_cast<double>(beds.size());
}

// Whether some row wished on an earlier day waits to be opened again.
void BirthdayReopenCheck(benchmark::State& state) {
    firstRunOfTheDay();
    Database& db = *house().db;
    std::optional<bench::WithoutIndexes> without;
    if (state.range(0) == 0)
        without.emplace(db, QStringList{kBirthdayIndex});
    Statement st = db.prepare(
        QStringLiteral("SELECT 1 FROM BDayDetails WHERE RunToday = 'Yes' AND NOT (BMonth = ?1 COLLATE NOCASE "
                       "AND (BDay = ?2 COLLATE NOCASE OR BDay = ?3 COLLATE NOCASE)) LIMIT 1"));
    for (auto _ : state) {
        st.reset();
        st.bindAll({QStringLiteral("Dec"), QStringLiteral("13"), QStringLiteral("13")});
        benchmark::DoNotOptimize(st.next());
    }
    state.SetLabel(state.range(0) ? "with (RunToday)" : "without");
}

void ReminderRunNothingDue(benchmark::State& state) {
    firstRunOfTheDay();
    for (auto _ : state)
        benchmark::DoNotOptimize(reminders::run(*house().db, today(), settings()).messages.size());
}

void BoardLoadAlone(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(board::load(*house().db, kToday).beds.size());
}

void BoardLoadWithReminders(benchmark::State& state) {
    firstRunOfTheDay();
    for (auto _ : state) {
        const BoardData d = board::load(*house().db, kToday);
        benchmark::DoNotOptimize(d.beds.size());
        benchmark::DoNotOptimize(reminders::run(*house().db, today(), settings()).messages.size());
    }
}

// A gateway on a loopback port, on a thread of its own so that its work is not counted
// against the sender's event loop. Answers every request line with 200, after `delayMs`,
// and counts the requests of each message (number and text).
class LocalGateway : public QObject {
public:
    QTcpServer* server = nullptr;
    QHash<QTcpSocket*, QByteArray> buffers;
    int delayMs = 0;
    QHash<QByteArray, int> requests;
    int total = 0;

    void start() {
        server = new QTcpServer(this);
        server->listen(QHostAddress::LocalHost, 0);
        connect(server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server->nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    QByteArray& b = buffers[s];
                    b += s->readAll();
                    for (qsizetype end = b.indexOf("\r\n\r\n"); end >= 0; end = b.indexOf("\r\n\r\n")) {
                        const QByteArray line = b.left(b.indexOf("\r\n"));
                        const QByteArray query = line.mid(line.indexOf('?') + 1).split(' ').value(0);
                        QByteArray key;
                        for (const QByteArray& item : query.split('&'))
                            if (item.startsWith("to=") || item.startsWith("msg="))
                                key += item + '&';
                        ++requests[key];
                        ++total;
                        b.remove(0, end + 4);
                        const auto answer = [s] {
                            s->write(
                                "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: keep-alive\r\n\r\nOK");
                        };
                        if (delayMs > 0)
                            QTimer::singleShot(delayMs, s, answer);
                        else
                            answer();
                    }
                });
                connect(s, &QTcpSocket::disconnected, s, [this, s] {
                    buffers.remove(s);
                    s->deleteLater();
                });
            }
        });
    }
};

// The gateway above on a thread of its own; its counts are read through that thread.
struct GatewayThread {
    QThread thread;
    LocalGateway* peer = new LocalGateway;
    explicit GatewayThread(int delayMs = 0) {
        peer->delayMs = delayMs;
        peer->moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            peer, [this] { peer->start(); }, Qt::BlockingQueuedConnection);
    }
    ~GatewayThread() {
        QMetaObject::invokeMethod(
            peer,
            [this] {
                for (QTcpSocket* s : peer->server->findChildren<QTcpSocket*>())
                    s->disconnect();
                delete peer;
            },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    quint16 port() {
        quint16 p = 0;
        QMetaObject::invokeMethod(
            peer, [this, &p] { p = peer->server->serverPort(); }, Qt::BlockingQueuedConnection);
        return p;
    }
    int total() {
        int n = 0;
        QMetaObject::invokeMethod(
            peer, [this, &n] { n = peer->total; }, Qt::BlockingQueuedConnection);
        return n;
    }
    // Requests in all, messages asked for more than once, and distinct messages; then counts afresh.
    struct Counts {
        int total = 0, twice = 0, distinct = 0;
    };
    Counts counts() {
        Counts c;
        QMetaObject::invokeMethod(
            peer,
            [this, &c] {
                c.total = peer->total;
                c.distinct = static_cast<int>(peer->requests.size());
                for (int n : std::as_const(peer->requests))
                    c.twice += n > 1 ? 1 : 0;
                peer->requests.clear();
                peer->total = 0;
            },
            Qt::BlockingQueuedConnection);
        return c;
    }
};

QString gatewayCode(quint16 port) {
    return QStringLiteral(
               "http://127.0.0.1:%1/send?u=(USERID)&p=(PASSWORD)&to=(USERMOBILE)&from=(SENDERID)&msg=(MSG)")
        .arg(port);
}

// A small house of its own: the settings row with the gateway and `due` instalments whose
// first reminder is due on `today` (+7 days), each tenant with a mobile of his own.
struct SmallHouse {
    QTemporaryDir dir;
    AppConfig config;
    SmallHouse(quint16 port, int due, const QDate& today) {
        require(installation::initialise(dir.path()), "the small house's installation");
        config = *AppConfig::load(dir.path());
        auto db = std::move(*installation::openDatabase(config));
        Transaction tx(*db);
        // The owner report was sent today: not due on these runs.
        require(
            db->run(
                QStringLiteral(
                    "INSERT INTO PGDetails (PGName, SMSSend, SMSUserID, SMSPassword, SenderID, SMSCode, "
                    "Reminder1, Reminder2, BirthdayReminder, SentEmailDuration, Emailsenton, EmailSent) "
                    "VALUES ('Small House', 'Yes', 'u', 'p', 'SMALL', ?1, '7', '5', 'No', '30', ?2, 'Ok')"),
                {gatewayCode(port), QLocale::c().toString(today, QStringLiteral("dd-MMM-yy"))}),
            "the small house's settings");
        Statement rent = db->prepare(QStringLiteral("INSERT INTO RepaymentSchedule (RoomNo, StudentName, "
                                                    "Mobile, Type, Rent, DueDate, Status, SMSSent) "
                                                    "VALUES (?1, ?2, ?3, 'Rent', '4500', ?4, 'Yes', '0')"));
        for (int i = 0; i < due; ++i) {
            rent.reset();
            rent.bindAll({QStringLiteral("%1 A").arg(100 + i), QStringLiteral("Tenant %1").arg(i),
                          QStringLiteral("97%1").arg(10000000 + i), today.addDays(7)});
            require(rent.run(), "an instalment");
        }
        require(tx.commit(), "the small house");
    }
    std::unique_ptr<Database> open() const {
        return std::move(*Database::open(config.dataPath, config.databasePassword));
    }
};

int outcomes(Database& db, outbox::Outcome o) { return *outbox::count(db, o); }

// Runs the event loop until `done` or `ms` have passed.
void runUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// 200 reminders, a gateway that answers each after 5 s; Exit half-way (100 requests in):
// the queue stops, the messages on the wire get their answers (at most the exit's bound),
// the program ends; the next start sends the rest. Each message must reach the gateway once.
void ExitHalfWayThenNextStart(benchmark::State& state) {
    for (auto _ : state) {
        GatewayThread gateway(5000);
        Clock clock;
        clock.setFixed(kToday);
        SmallHouse h(gateway.port(), 200, kToday);
        auto db = h.open();
        SettingsCache s = SettingsCache::load(*db);
        const int queued = static_cast<int>(reminders::run(*db, clock, s).messages.size());
        QElapsedTimer t;
        t.start();
        int onWireAtExit = 0, answeredInWait = 0;
        double exitWaitMs = 0;
        {
            sms::Gateway first(
                sms::preparedTemplate(s), [&db] { return db.get(); }, clock);
            int answered = 0;
            QObject::connect(&first, &sms::Gateway::finished, &first, [&answered] { ++answered; });
            first.drain();
            runUntil([&] { return gateway.total() >= 100; }, 600000);
            // Exit: as the desk program does it (the queue stops, a bounded wait for the wire).
            onWireAtExit = first.inFlight();
            const int before = answered;
            QElapsedTimer wait;
            wait.start();
            first.stop();
            runUntil([&] { return first.inFlight() == 0; }, 35000);
            exitWaitMs = static_cast<double>(wait.elapsed());
            answeredInWait = answered - before;
        }
        const int sentFirst = outcomes(*db, outbox::Outcome::Sent),
                  leftQueued = outcomes(*db, outbox::Outcome::Queued);
        const double firstRunMs = static_cast<double>(t.elapsed());
        {
            sms::Gateway next(
                sms::preparedTemplate(s), [&db] { return db.get(); }, clock);
            next.drain();
            runUntil([&] { return next.idle(); }, 600000);
        }
        const GatewayThread::Counts c = gateway.counts();
        state.counters["queued"] = queued;
        state.counters["requests"] = c.total;
        state.counters["distinct"] = c.distinct;
        state.counters["twice"] = c.twice;
        state.counters["sent"] = outcomes(*db, outbox::Outcome::Sent);
        state.counters["unknown"] = outcomes(*db, outbox::Outcome::Unknown);
        std::printf(
            "Exit half-way (200 reminders, answers after 5 s): %d sent before Exit, %d on the wire at Exit "
            "(answered in the %.0f ms wait: %d), %d left queued; next start: requests at the gateway %d, "
            "distinct messages %d, asked twice %d; Sent %d, Unknown %d; first run %.0f ms\n",
            sentFirst - answeredInWait, onWireAtExit, exitWaitMs, answeredInWait, leftQueued, c.total,
            c.distinct, c.twice, outcomes(*db, outbox::Outcome::Sent),
            outcomes(*db, outbox::Outcome::Unknown), firstRunMs);
    }
}

// What the gateway received over a series of trials of 300 due messages each.
struct Tally {
    int trials = 0, requests = 0, worstTwice = 0, missing = 0, rowsEachOnce = 0, rowsQueuedTwice = 0;

    // One trial: the gateway's counts and the house's outbox; prints the trial's line.
    void add(const GatewayThread::Counts& c, Database& db, const QString& runs) {
        ++trials;
        requests += c.total;
        worstTwice = std::max(worstTwice, c.twice);
        if (c.distinct != 300)
            ++missing;
        // The queue's own part: every outbox row went once (a row sent twice would show as more requests than
        // rows).
        const int rows = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Outbox")).value().toInt();
        if (c.total == rows && outcomes(db, outbox::Outcome::Sent) == rows)
            ++rowsEachOnce;
        if (rows > 300)
            ++rowsQueuedTwice;
        std::printf(
            "  trial %2d: requests %d, distinct %d, asked twice %d; Sent %d, Queued %d, Unknown %d; %s\n",
            trials, c.total, c.distinct, c.twice, outcomes(db, outbox::Outcome::Sent),
            outcomes(db, outbox::Outcome::Queued), outcomes(db, outbox::Outcome::Unknown), qPrintable(runs));
    }

    void report(benchmark::State& state, const char* what) const {
        state.counters["trials"] = trials;
        state.counters["requests"] = requests;
        state.counters["worst_twice"] = worstTwice;
        state.counters["trials_missing"] = missing;
        state.counters["trials_rows_each_once"] = rowsEachOnce;
        state.counters["trials_rows_queued_twice"] = rowsQueuedTwice;
        std::printf(
            "%s, %d trials of 300 due messages: %d requests in all (%d expected), worst trial %d messages "
            "twice, %d trials with a message missing; every outbox row sent once in %d trials; the reminders "
            "queued twice (both runs selected them) in %d trials\n",
            what, trials, requests, trials * 300, worstTwice, missing, rowsEachOnce, rowsQueuedTwice);
    }
};

QString firstLine(QProcess& p) {
    return QString::fromUtf8(p.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
}

// Two `dorudi daily` started together on a house with 300 due reminders, 30 times (a new
// house each time): the requests the gateway received, and any message asked for twice.
void TwoDailyRunsTogether(benchmark::State& state) {
    Tally tally;
    double longest = 0;
    for (auto _ : state) {
        GatewayThread gateway;
        for (int trial = 0; trial < state.range(0); ++trial) {
            const QDate today = QDate::currentDate(); // the command works off the real day
            SmallHouse h(gateway.port(), 300, today);
            QElapsedTimer t;
            t.start();
            QProcess a, b;
            for (QProcess* p : {&a, &b})
                p->start(QStringLiteral(DORUDI_PROGRAM),
                         {QStringLiteral("daily"), QStringLiteral("--home"), h.dir.path()});
            for (QProcess* p : {&a, &b})
                p->waitForFinished(600000);
            longest = std::max(longest, static_cast<double>(t.elapsed()));
            auto db = h.open();
            tally.add(gateway.counts(), *db, firstLine(a) + QStringLiteral(" / ") + firstLine(b));
        }
    }
    tally.report(state, "Two daily runs together");
    std::printf("Slowest pair %.0f ms\n", longest);
}

// `dorudi daily` started while the desk loads its board, 30 times (a new house of 300 due
// reminders each time): the desk's day run and its gateway in this process, as the board's
// loader does it, the daily run in its own.
void DailyDuringBoardLoad(benchmark::State& state) {
    Tally tally;
    for (auto _ : state) {
        GatewayThread gateway;
        for (int trial = 0; trial < state.range(0); ++trial) {
            const QDate today = QDate::currentDate();
            SmallHouse h(gateway.port(), 300, today);
            auto db = h.open();
            const Clock clock;
            const SettingsCache s = SettingsCache::load(*db);
            QProcess daily;
            daily.start(QStringLiteral(DORUDI_PROGRAM),
                        {QStringLiteral("daily"), QStringLiteral("--home"), h.dir.path()});
            daily.waitForStarted();
            int deskQueued = 0;
            {
                sms::Gateway desk(
                    sms::preparedTemplate(s), [&db] { return db.get(); }, clock);
                deskQueued = static_cast<int>(reminders::run(*db, clock, s).messages.size());
                desk.drain();
                runUntil([&] { return desk.idle() && daily.state() == QProcess::NotRunning; }, 600000);
            }
            daily.waitForFinished(600000);
            tally.add(gateway.counts(), *db,
                      QStringLiteral("desk queued %1; ").arg(deskQueued) + firstLine(daily));
        }
    }
    tally.report(state, "Daily during a board load");
}

// 1,000 reminders recorded by the run and handed to the gateway in one go, as the board
// does; a 1 ms timer measures the longest gap between its ticks until every answer is in.
void SendThousandReminders(benchmark::State& state) {
    Database& db = *house().db;
    QThread serverThread;
    auto* peer = new LocalGateway;
    peer->moveToThread(&serverThread);
    serverThread.start();
    QMetaObject::invokeMethod(
        peer, [peer] { peer->start(); }, Qt::BlockingQueuedConnection);
    quint16 port = 0;
    QMetaObject::invokeMethod(
        peer, [peer, &port] { port = peer->server->serverPort(); }, Qt::BlockingQueuedConnection);

    SettingsCache s = settings();
    s.row.smsUserId = QStringLiteral("big");
    s.row.smsPassword = QStringLiteral("secret");
    s.row.senderId = QStringLiteral("BIGPG");
    s.row.smsCode =
        QStringLiteral(
            "http://127.0.0.1:%1/send?u=(USERID)&p=(PASSWORD)&to=(USERMOBILE)&from=(SENDERID)&msg=(MSG)")
            .arg(port);
    // The outcomes go over a connection of the gateway's own, opened with the house's key.
    auto gateway = std::make_unique<sms::Gateway>(
        sms::preparedTemplate(s), [&db] { return &db; }, today());

    // For comparison only: the journal the installation does not use, where a commit waits for no disk flush.
    if (state.range(0) == 1)
        require(db.execScript(QStringLiteral("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;")),
                "the journal compared");
    double longest = 0, sendLoop = 0, allDone = 0;
    for (auto _ : state) {
        QList<sms::Message> messages;
        {
            Transaction tx(db);
            // The queue is these 1,000: what the house's runs left queued is counted as gone.
            require(db.run(QStringLiteral("UPDATE Outbox SET Outcome = 'Sent' WHERE Outcome = 'Queued'")),
                    "the queue emptied");
            for (int i = 0; i < 1000; ++i)
                messages << sms::queue(
                    db, today(), QStringLiteral("Rent reminder 1"), QStringLiteral("98%1").arg(30000000 + i),
                    reminders::reminderText(QStringLiteral("Tenant %1").arg(i), QStringLiteral("4500"),
                                            kToday.addDays(7), false));
            require(tx.commit(), "the queued reminders");
        }
        int finished = 0;
        QObject::connect(gateway.get(), &sms::Gateway::finished, gateway.get(), [&finished] { ++finished; });
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QElapsedTimer clock;
        qint64 last = 0;
        QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, static_cast<double>(now - last) / 1e6);
            last = now;
            if (finished >= static_cast<int>(messages.size()))
                loop.quit();
        });
        clock.start();
        tick.start();
        QTimer::singleShot(0, gateway.get(), [&] {
            QElapsedTimer t;
            t.start();
            for (const sms::Message& m : messages)
                gateway->send(m);
            sendLoop = static_cast<double>(t.nsecsElapsed()) / 1e6;
        });
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        allDone = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        QObject::disconnect(gateway.get(), &sms::Gateway::finished, gateway.get(), nullptr);
        state.counters["answered"] = finished;
    }
    state.counters["longest_stall_ms"] = longest;
    state.counters["send_loop_ms"] = sendLoop;
    state.counters["all_done_ms"] = allDone;
    std::printf(
        "1,000 reminders%s: longest event-loop stall %.2f ms (1 ms timer), handing them over %.2f ms, all "
        "answered and stored after %.0f ms\n",
        state.range(0) ? " (WAL, synchronous NORMAL)" : "", longest, sendLoop, allDone);
    // Its connection goes first: the journal changes back only on the last one open.
    gateway.reset();
    if (state.range(0) == 1)
        require(db.execScript(QStringLiteral("PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL;")),
                "the journal as installed");
    state.SetLabel(state.range(0) ? "WAL, synchronous NORMAL" : "journal as installed");
    // The sockets go first: their last signals still reach the peer's buffers.
    QMetaObject::invokeMethod(
        peer,
        [peer] {
            for (QTcpSocket* s : peer->server->findChildren<QTcpSocket*>())
                s->disconnect();
            delete peer;
        },
        Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
}

// The same 1 ms timer on an idle event loop for two seconds: what the machine itself
// takes from it (other processes, the scheduler), to read the figure above against.
void IdleLoopStall(benchmark::State& state) {
    double longest = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QElapsedTimer clock;
        qint64 last = 0;
        QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, static_cast<double>(now - last) / 1e6);
            last = now;
        });
        clock.start();
        tick.start();
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    state.counters["longest_stall_ms"] = longest;
    std::printf("idle loop: longest stall %.2f ms (1 ms timer, 2 s)\n", longest);
}

void printPlan(Database& db, const QString& sql) {
    Statement st = db.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    st.bindAll({QString(), QString(), QString(), QString()});
    while (st.next())
        std::printf("  plan: %s\n", qPrintable(st.text(3)));
}

} // namespace

BENCHMARK_CAPTURE(Selection, Window, selectWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK_CAPTURE(Selection, DueOnly, selectDueOnly)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1);
BENCHMARK(SelectionPerBed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BirthdayReopenCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(1);
BENCHMARK(ReminderRunNothingDue)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BoardLoadAlone)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BoardLoadWithReminders)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(IdleLoopStall)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SendThousandReminders)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ExitHalfWayThenNextStart)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(TwoDailyRunsTogether)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(DailyDuringBoardLoad)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Database& db = *house().db;
    addBirthdays(db);
    // The indexes compared: made here when the schema does not have them yet.
    require(db.execScript(
                QStringLiteral("CREATE INDEX IF NOT EXISTS RepaymentScheduleReminder ON RepaymentSchedule "
                               "(Status COLLATE NOCASE, SMSSent, DueDate);\n"
                               "CREATE INDEX IF NOT EXISTS BDayDetailsRunToday ON BDayDetails (RunToday);\n"
                               "ANALYZE;\n")),
            "the indexes compared");
    std::printf("Due-only selection:\n");
    printPlan(db, kDueOnly);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
