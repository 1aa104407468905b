/*
 * Reads the command line and runs one command on a house, or returns nothing so the caller opens
 * the window. run strips --home and --send-for with their values through positional, then picks a
 * handler by the first remaining word. Each handler checks its own arguments and returns 2 on a
 * usage error, 1 on a failure and 0 on success, writing results to out and problems to err.
 * Commands that work on a house's database go through houseConfig, which loads Settings.ini,
 * checks the database file and clears leftovers of interrupted runs. import and daily then hold a
 * work lock and restore holds the desk lock, so a restore cannot swap the file under a running
 * command.
 */
#include "app/CommandLine.h"

#include "app/DayRun.h"
#include "core/AppConfig.h"
#include "core/Clock.h"
#include "core/Database.h"
#include "core/HouseLock.h"
#include "core/HouseSettings.h"
#include "core/Installation.h"
#include "core/OwnerReportCountdown.h"
#include "core/ServerConnection.h"
#include "core/ServerSchema.h"
#include "import/Register.h"
#include "messaging/MailSender.h"
#include "messaging/Outbox.h"
#include "messaging/Reminders.h"
#include "messaging/Resender.h"
#include "messaging/SmsGateway.h"
#include "messaging/SmsTemplate.h"
#include "payments/AmountInWords.h"
#include "reports/OwnerReport.h"
#include "safety/Backup.h"
#include "safety/ContainerFile.h"
#include "safety/Scrambler.h"
#include "tenants/DemoHouse.h"

#ifndef DORUDI_NO_UI
#include "reports/ui/ChartsView.h"
#endif

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QTimer>

#include <chrono>
#include <optional>

namespace dorudi::cli {
namespace {

// Printed for help, --help and -h, and after an unknown command.
const char* const kUsage =
    "Usage: dorudi [--home DIR]                 start the program\n"
    "       dorudi init --home DIR [--demo]     make a new installation in DIR (--demo: a sample house)\n"
    "       dorudi init --home DIR --server     make the house's tables on the server Settings.ini names\n"
    "       dorudi migrate --home DIR           copy the house from its file to that server, and use it\n"
    "       dorudi backup --home DIR [--to FOLDER]\n"
    "                                           back up the database into Backup/yyyymmdd.tvn\n"
    "                                           (--to: into FOLDER/tvn.tvn)\n"
    "       dorudi restore FILE --home DIR [--other-house] [--replace-damaged]\n"
    "                                           put a checked backup in place of the database\n"
    "                                           (--other-house: also a backup of another house;\n"
    "                                           --replace-damaged: also over a lost or damaged database)\n"
    "       dorudi daily --home DIR [--send-for SECONDS]\n"
    "                                           the day's reminders and birthday wishes, the owner\n"
    "                                           report when it is due, and the day's backup; messages\n"
    "                                           still queued after SECONDS (600) wait for the next run\n"
    "       dorudi he3 encode|decode IN OUT     write or read a backup container\n"
    "       dorudi scramble|unscramble IN OUT [--home DIR]\n"
    "                                           process a document with the house's key\n"
    "       dorudi words AMOUNT                 print the receipt caption of an amount\n"
    "       dorudi import --home DIR FILE [--dry-run]\n"
    "                                           bring in a register (.csv, .xlsx, .xls): every row is\n"
    "                                           checked, then all of it is written or nothing\n"
    "       dorudi import --template FILE.xlsx  write an empty register with its headers\n"
    "       dorudi import --home DIR --export FILE.xlsx\n"
    "                                           write the current tenants in the register's columns\n";

// Arguments without the program name and without the --home option.
QStringList positional(const QStringList& args) {
    QStringList out;
    // The scan starts at 1 to skip the program name. Both options consume the next word as well.
    // For example, dorudi --home C:/h backup --to D:/b gives backup --to D:/b, and p[0] is always
    // the verb.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--home") || args[i] == QLatin1String("--send-for")) {
            ++i;
            continue;
        }
        if (args[i].startsWith(QLatin1String("--home=")))
            continue;
        out << args[i];
    }
    return out;
}

// Every command on a house starts by clearing what an interrupted earlier run left there.
void startOnHouse(const AppConfig& config) {
    // The current time goes to removeLeftovers along with the home and data paths.
    installation::removeLeftovers(config.home, config.dataPath, Clock().now());
}

// The settings of the house --home names, once DataPath is known to name the house's
// database (or, for `AlsoLost`, a file a restore may replace); nothing, and the reason
// on `err`, otherwise (and then no file was touched). `offerLost`: a refused file that a
// restore could replace is said so, with the option that allows it.
std::optional<AppConfig> houseConfig(const QStringList& args, QTextStream& err,
                                     installation::Target target = installation::Target::HouseDatabase,
                                     bool offerLost = false) {
    // With no --home, homeFolder falls back to the installation's default home.
    Result<AppConfig> config = AppConfig::load(QDir(homeFolder(args)).absolutePath());
    if (!config) {
        err << config.error() << "\n";
        return std::nullopt;
    }
    if (Status s = installation::checkHouseDatabase(*config, target); !s) {
        err << s.error() << "\n";
        // The second check, as AlsoLost, only decides whether to suggest --replace-damaged: it
        // applies when the file fails as the house's database but would be accepted as one that a
        // restore may replace.
        if (offerLost && installation::checkHouseDatabase(*config, installation::Target::AlsoLost))
            err << "If that file is the house's database, lost or damaged, add --replace-damaged to put the "
                   "backup "
                   "in its place (the file there is kept beside it).\n";
        return std::nullopt;
    }
    // Leftovers are cleared only after both the load and the check pass, so a refused home is left
    // untouched.
    startOnHouse(*config);
    return *config;
}

int containerCommand(const QStringList& p, QTextStream& out, QTextStream& err) {
    // Exactly four words are expected: he3, the mode, IN and OUT.
    if (p.size() != 4 || (p[1] != QLatin1String("encode") && p[1] != QLatin1String("decode"))) {
        err << "Usage: dorudi he3 encode|decode IN OUT\n";
        return 2;
    }
    const bool encoding = p[1] == QLatin1String("encode");
    // The failure is empty on success; when set, it carries a number, a source and a description,
    // printed on one line.
    auto failure = encoding ? he3::encodeFile(p[2], p[3]) : he3::decodeFile(p[2], p[3]);
    if (failure) {
        err << failure->number << " " << failure->source << ": " << failure->description << "\n";
        return 1;
    }
    out << (encoding ? "Encoded " : "Decoded ") << p[2] << " into " << p[3] << "\n";
    return 0;
}

int scrambleCommand(const QStringList& args, const QStringList& p, QTextStream& out, QTextStream& err) {
    if (p.size() != 3) {
        err << "Usage: dorudi " << p[0] << " IN OUT [--home DIR]\n";
        return 2;
    }
    // Without the house's Settings.ini the key would silently be the default one, and the
    // house's documents would come out as garbage.
    const QString home = QDir(homeFolder(args)).absolutePath();
    if (!QFileInfo::exists(AppConfig::settingsPath(home))) {
        err << "No Settings.ini in " << QDir::toNativeSeparators(home)
            << ": the house's document key cannot be read. Name the house's folder with --home DIR.\n";
        return 1;
    }
    Result<AppConfig> config = AppConfig::load(home);
    if (!config) {
        err << config.error() << "\n";
        return 1;
    }
    startOnHouse(*config);
    const auto direction =
        p[0] == QLatin1String("scramble") ? scrambler::Direction::Scramble : scrambler::Direction::Unscramble;
    // Both paths are compared after making them absolute, so a.doc and ./a.doc count as the same
    // file. The check runs after the config has loaded and the leftovers are cleared.
    if (QFileInfo(p[1]).absoluteFilePath() == QFileInfo(p[2]).absoluteFilePath()) {
        err << "IN and OUT must be different files.\n";
        return 2;
    }
    Status s = scrambler::processCopy(direction, p[1], p[2], config->documentKey);
    if (!s) {
        err << s.error() << "\n";
        return 1;
    }
    out << (direction == scrambler::Direction::Scramble ? scrambler::kScrambledMark
                                                        : scrambler::kUnscrambledMark)
        << "\n";
    return 0;
}

int wordsCommand(const QStringList& p, QTextStream& out, QTextStream& err) {
    bool ok = false;
    // Only a single amount is accepted, read as a double. For example, 5000.75 reaches
    // receiptCaption as 5000.75, while 12,345 fails to parse and prints the usage.
    const double amount = p.size() == 2 ? p[1].toDouble(&ok) : 0;
    if (!ok) {
        err << "Usage: dorudi words AMOUNT   (for example 12345 or 5000.75)\n";
        return 2;
    }
    out << words::receiptCaption(amount) << "\n";
    return 0;
}

// The house's tables on the server that Settings.ini's [Server] names, for an installation made before.
int initServerCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    const QString home = QDir(homeFolder(args)).absolutePath();
    Result<AppConfig> config = AppConfig::load(home);
    if (!config) {
        err << config.error() << "\n";
        return 1;
    }
    // Without a [Server] section the command stops with a usage error before any connection is
    // tried.
    if (!config->server.configured()) {
        err << "Settings.ini in " << home
            << " names no server: write its [Server] section first (Host, Port, Database, User, Password, "
               "CaFile).\n";
        return 2;
    }
    // The house's name, from its file when it has one: the server's house is this one when the names agree.
    QString name;
    // A copy of the config with the server marked unused, so openDatabase opens the house's file.
    // If that fails, the name stays empty and makeHouse receives an empty name.
    AppConfig file = *config;
    file.server.inUse = false;
    if (auto db = installation::openDatabase(file))
        name = SettingsCache::load(**db).row.pgName.trimmed();
    auto server = Database::openServer(config->server);
    if (!server) {
        err << server.error() << "\n";
        return 1;
    }
    // makeHouse reports Created for new tables; any other result means the server already held
    // this house.
    Result<serverschema::Made> made = serverschema::makeHouse(**server, name);
    if (!made) {
        err << made.error() << "\n";
        return 1;
    }
    out << (*made == serverschema::Made::Created ? "The house's tables are made on "
                                                 : "The server already holds this house: ")
        << ServerConnection::describe(config->server) << "\n";
    return 0;
}

// The house of the file copied to the server, and the settings switched to it.
int migrateCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
    Result<AppConfig> config = AppConfig::load(QDir(homeFolder(args)).absolutePath());
    if (!config) {
        err << config.error() << "\n";
        return 1;
    }
    Result<serverschema::Copied> copied = installation::migrateToServer(*config);
    if (!copied) {
        err << copied.error() << "\n";
        return 1;
    }
    // The per-table row counts are summed. For example, tables of 120 and 30 rows print as 150
    // rows in 2 tables.
    qint64 rows = 0;
    for (qint64 n : std::as_const(copied->rows))
        rows += n;
    out << "The house is on " << ServerConnection::describe(config->server) << ": " << rows << " rows in "
        << copied->rows.size() << " tables, the schedule's "
        << inRupees(Money::fromPaise(copied->schedulePaise)) << " and the receipts' "
        << inRupees(Money::fromPaise(copied->receiptPaise)) << " checked on both sides. The file "
        << config->dataPath << " is left as it was.\n";
    return 0;
}

int initCommand(const QStringList& args, const QStringList& p, QTextStream& out, QTextStream& err) {
    // init --server is handled before the usage check. It needs an existing installation rather
    // than making one.
    if (p.size() == 2 && p[1] == QLatin1String("--server"))
        return initServerCommand(args, out, err);
    // Only init alone or init --demo passes; any other word, or more words, gives the usage.
    const bool demo = p.size() == 2 && p[1] == QLatin1String("--demo");
    if (p.size() != 1 && !demo) {
        err << "Usage: dorudi init --home DIR [--demo | --server]\n";
        return 2;
    }
    const QString home = QDir(homeFolder(args)).absolutePath();
    Status s = installation::initialise(home);
    if (!s) {
        err << s.error() << "\n";
        return 1;
    }
    if (demo) {
        Result<AppConfig> config = AppConfig::load(home);
        // A config error is wrapped into the database's Result type, so one check below covers a
        // failed load and a failed open alike. On failure the installation made above stays in
        // place, and the command still returns 1.
        auto db = config ? installation::openDatabase(*config)
                         : Result<std::unique_ptr<Database>>(Error{config.error()});
        const Clock clock;
        Status filled = db ? fillDemoHouse(**db, clock.today()) : db.status();
        if (!filled) {
            err << "The demonstration house could not be filled: " << filled.error() << "\n";
            return 1;
        }
    }
    out << "A new installation is ready in " << home << (demo ? " (with a demonstration house)" : "") << "\n";
    return 0;
}

int backupCommand(const QStringList& args, const QStringList& p, QTextStream& out, QTextStream& err) {
    // The folder comes from --to FOLDER or --to=FOLDER. Any other extra word leaves it empty, and
    // the check below reports the usage.
    QString folder;
    if (p.size() == 3 && p[1] == QLatin1String("--to"))
        folder = p[2];
    else if (p.size() == 2 && p[1].startsWith(QLatin1String("--to=")))
        folder = p[1].mid(5);
    if (p.size() > 1 && folder.isEmpty()) {
        err << "Usage: dorudi backup --home DIR [--to FOLDER]\n";
        return 2;
    }
    const std::optional<AppConfig> config = houseConfig(args, err);
    if (!config)
        return 1;
    const QDateTime now = Clock().now();
    // The destination is worked out here only for the message. writeDaily is not given it, while
    // write is given the manual path.
    const QString destination = folder.isEmpty() ? backup::dailyBackupPath(config->home, now.date())
                                                 : backup::manualBackupPath(QDir(folder).absolutePath());
    const auto failure =
        folder.isEmpty() ? backup::writeDaily(*config, now) : backup::write(*config, destination, now);
    if (failure) {
        err << backup::failureText(*failure) << "\n";
        return 1;
    }
    out << "Backed up " << QDir::toNativeSeparators(config->dataPath) << " into "
        << QDir::toNativeSeparators(destination) << "\n";
    return 0;
}

int restoreCommand(const QStringList& args, QStringList p, QTextStream& out, QTextStream& err) {
    // removeAll strips the flags wherever they stand, so what remains must be exactly restore
    // FILE.
    const bool otherHouse = p.removeAll(QStringLiteral("--other-house")) > 0;
    const bool overLost = p.removeAll(QStringLiteral("--replace-damaged")) > 0;
    if (p.size() != 2) {
        err << "Usage: dorudi restore FILE --home DIR [--other-house] [--replace-damaged]\n";
        return 2;
    }
    using installation::Target;
    // With --replace-damaged the check also accepts a lost or damaged file. The hint about that
    // flag is offered only when it was not given.
    const std::optional<AppConfig> config =
        houseConfig(args, err, overLost ? Target::AlsoLost : Target::HouseDatabase, !overLost);
    if (!config)
        return 1;
    const QString file = QFileInfo(p[1]).absoluteFilePath();
    // A missing path or a folder is refused before the lock is taken and before any backup is
    // read.
    if (!QFileInfo(file).isFile()) {
        err << restore::kEnterValidName << ": " << p[1] << "\n";
        return 1;
    }
    // The desk program's lock: never replace the file under an open program, and keep
    // one from opening the old file while this restore swaps it.
    Result<houselock::Held> desk = houselock::holdDesk(config->dataPath, houselock::Holder::Restore);
    if (!desk) {
        err << desk.error() << "\n" << restore::kUnchanged << "\n";
        return 1;
    }
    restore::Restore restoring(*config);
    // prepare checks the backup without touching the database. An undecodable one also prints the
    // detail of why.
    if (const auto refusal = restoring.prepare(file)) {
        err << restore::refusalText(*refusal) << "\n";
        if (refusal->kind == restore::Refusal::Kind::Undecodable)
            err << "(" << refusal->detail << ")\n";
        return 1;
    }
    // Whether the backup belongs to another house is known only after prepare; such a backup needs
    // --other-house.
    if (restoring.isOtherHouse() && !otherHouse) {
        err << restore::otherHouseRefusal(restoring, file) << "\n";
        return 1;
    }
    // The text that replace returns goes into the success message.
    Result<QString> kept = restoring.replace(Clock().now());
    if (!kept) {
        err << kept.error() << "\n";
        return 1;
    }
    out << restore::restoredText(*kept) << "\n";
    return 0;
}

// Sends the outbox's queue (this run's messages and any an earlier run left) until it
// is empty or `bound` has passed; then claims no more, waits for the messages on the
// wire (each has its deadline) and leaves the rest queued for the next run.
struct QueueRun {
    // handed counts every finished message from either sender, and failed counts those not sent.
    // left is read from the outbox after the run.
    int handed = 0, failed = 0, left = 0;
    int notDue = 0; // day's messages found no longer due: not sent
    QString error;  // the outbox could not be read or written
};

QueueRun sendQueue(Database& database, sms::Gateway& gateway, outbox::Resender& mail,
                   std::chrono::milliseconds bound) {
    QueueRun run;
    QEventLoop loop;
    // The loop quits only when the gateway is idle and the mail side is neither draining nor busy.
    const auto check = [&] {
        if (gateway.idle() && !mail.draining() && !mail.mailBusy())
            loop.quit();
    };
    QObject::connect(&gateway, &sms::Gateway::finished, &loop, [&](qint64, bool sent) {
        ++run.handed;
        if (!sent)
            ++run.failed;
    });
    QObject::connect(&mail, &outbox::Resender::finished, &loop, [&](qint64, bool sent) {
        ++run.handed;
        if (!sent)
            ++run.failed;
        QTimer::singleShot(0, &loop, check); // the next e-mail is claimed after this signal
    });
    QObject::connect(&gateway, &sms::Gateway::notSent, &loop, [&] { ++run.notDue; });
    QObject::connect(&gateway, &sms::Gateway::drained, &loop, check);
    QTimer stop;
    stop.setSingleShot(true);
    // When the bound passes, both senders are stopped from claiming more work, and check then
    // quits the loop if nothing is still in flight.
    QObject::connect(&stop, &QTimer::timeout, &loop, [&] {
        gateway.stop();
        mail.stop();
        check();
    });
    // The messages on the wire when the bound passed have their own deadline; past it, nothing more is waited
    // for.
    QTimer last;
    last.setSingleShot(true);
    // The same timeout starts a second timer of kLastAnswersMs, so the loop ends at the latest
    // that long after the bound, even with answers still outstanding.
    QObject::connect(&stop, &QTimer::timeout, &last, [&] { last.start(sms::Gateway::kLastAnswersMs); });
    QObject::connect(&last, &QTimer::timeout, &loop, &QEventLoop::quit);
    gateway.drain();
    mail.drainMail();
    stop.start(bound);
    // A first check is queued so an empty queue ends the loop at once instead of waiting for the
    // bound.
    QTimer::singleShot(0, &loop, check);
    loop.exec();
    // Both senders are stopped again whichever way the loop ended, before the counts are read.
    gateway.stop();
    mail.stop();
    // The mail error is taken first; if counting the queue fails, that error replaces it.
    run.error = mail.drainError();
    if (Result<int> n = outbox::count(database, outbox::Outcome::Queued))
        run.left = *n;
    else
        run.error = n.error();
    return run;
}

// How long `dorudi daily` sends before it leaves the rest for the next run; none when the
// value given is not a number of seconds.
std::optional<std::chrono::milliseconds> sendingBound(const QStringList& args) {
    // Without the option the bound is 600 seconds. --send-for 90 gives 90 seconds. abc, -5, or the
    // option as the last word (an empty value) give nothing, which the caller reports as a usage
    // error.
    const qsizetype i = args.indexOf(QStringLiteral("--send-for"));
    if (i < 0)
        return std::chrono::seconds(600);
    bool ok = false;
    const int seconds = args.value(i + 1).toInt(&ok);
    if (!ok || seconds < 0)
        return std::nullopt;
    return std::chrono::seconds(seconds);
}

// Brings a house's register in: the report of the check, then the write unless a
// problem was found or only the check was asked for.
int importCommand(const QStringList& args, QStringList p, QTextStream& out, QTextStream& err) {
    // --dry-run may stand anywhere; it is removed before the shape of the remaining words is
    // checked.
    const bool dryRun = p.removeAll(QStringLiteral("--dry-run")) > 0;
    const QString usage = QStringLiteral("Usage: dorudi import --home DIR FILE [--dry-run]\n"
                                         "       dorudi import --template FILE.xlsx\n"
                                         "       dorudi import --home DIR --export FILE.xlsx\n");
    // The template needs no house, so it is handled before houseConfig and the lock.
    if (p.size() == 3 && p[1] == QLatin1String("--template")) {
        Result<QString> written = importer::writeWorkbook(importer::templateTable(), p[2]);
        if (!written) {
            err << written.error() << "\n";
            return 1;
        }
        out << "Template written to " << QDir::toNativeSeparators(*written) << "\n";
        return 0;
    }
    // The accepted shapes are import FILE and import --export FILE.
    const bool exporting = p.size() == 3 && p[1] == QLatin1String("--export");
    if (p.size() != 2 && !exporting) {
        err << usage;
        return 2;
    }
    const std::optional<AppConfig> config = houseConfig(args, err);
    if (!config)
        return 1;
    // Held to the end of the import: a restore must not swap the file under it.
    Result<houselock::WorkHeld> working = houselock::holdForWork(config->dataPath);
    if (!working) {
        err << working.error() << "\n";
        return 1;
    }
    auto db = installation::openDatabase(*config);
    if (!db) {
        err << db.error() << "\n";
        return 1;
    }
    Database& database = **db;
    const QDate today = Clock().today();
    if (exporting) {
        const ReportTable tenants = importer::currentTenants(database, today);
        // An error found while listing the tenants becomes the Result's error, so one check below
        // covers both the listing and the write.
        Result<QString> written = tenants.error.isEmpty() ? importer::writeWorkbook(tenants, p[2])
                                                          : Result<QString>(Error{tenants.error});
        if (!written) {
            err << written.error() << "\n";
            return 1;
        }
        out << tenants.rowCount() << " tenants written to " << QDir::toNativeSeparators(*written) << "\n";
        return 0;
    }
    Result<Sheet> sheet = sheet::read(p[1]);
    if (!sheet) {
        err << sheet.error() << "\n";
        return 1;
    }
    const SettingsCache settings = SettingsCache::load(database);
    const importer::Plan plan =
        importer::check(database, *sheet, QFileInfo(p[1]).fileName(), settings, today);
    // With no problems the report goes to out; otherwise every line of it goes to err.
    for (const QString& line : plan.report())
        (plan.problems.isEmpty() ? out : err) << line << "\n";
    // A failed check returns before anything is written. A dry run stops here with 0 after the
    // report.
    if (!plan.ok())
        return 1;
    if (dryRun)
        return 0;
    out.flush(); // the report is read while the write runs
    Result<importer::Outcome> done = importer::write(database, *sheet, plan, settings, today);
    if (!done) {
        err << done.error() << "\n";
        return 1;
    }
    out << done->text() << "\n";
    return 0;
}

// The day's unattended work. Safe beside an open program and safe to run twice: the
// states in the database make each message go once, and the day's backup is the later one.
int dailyCommand(const QStringList& args, const QStringList& p, QTextStream& out, QTextStream& err) {
    // The bound is parsed before the usage check, so a bad --send-for value prints the usage.
    const std::optional<std::chrono::milliseconds> bound = sendingBound(args);
    if (p.size() != 1 || !bound) {
        err << "Usage: dorudi daily --home DIR [--send-for SECONDS]\n";
        return 2;
    }
    const std::optional<AppConfig> config = houseConfig(args, err);
    if (!config)
        return 1;
    // Held to the end of the run: a restore must not swap the file under it.
    Result<houselock::WorkHeld> working = houselock::holdForWork(config->dataPath);
    if (!working) {
        err << working.error() << "\n";
        return 1;
    }
    auto db = installation::openDatabase(*config);
    if (!db) {
        err << db.error() << "\n";
        return 1;
    }
    Database& database = **db;
    const Clock clock;
    const SettingsCache settings = SettingsCache::load(database);
    bool failed = false;

    {
        // Both senders reach the database through a function that returns its pointer. The block
        // ends their life before the owner report and before the database is reset below.
        sms::Gateway gateway(
            sms::preparedTemplate(settings), [&database] { return &database; }, clock);
        outbox::Resender mailQueue(
            gateway, mail::Server::fromConfig(*config), settings, [&database] { return &database; }, clock);
        // The run's messages are queued with the states that caused them; the sending is the queue's.
        const dayrun::Outcome day = dayrun::run(database, clock, settings);
        const reminders::Outcome& r = day.messages;
        const QueueRun sent = sendQueue(database, gateway, mailQueue, *bound);
        if (!day.accountsError.isEmpty()) {
            err << "Accounts: failed: " << day.accountsError << "\n";
            failed = true;
        } else {
            out << "Accounts: " << day.accounts.rentRows << " rent rows carried forward, "
                << day.accounts.lateFees << " late fees added";
            if (day.accounts.feesGrown > 0)
                out << ", " << day.accounts.feesGrown << " grown";
            out << "\n";
        }
        if (!r.error.isEmpty()) {
            err << "Reminders: failed: " << r.error << "\n";
            failed = true;
        } else {
            out << "Reminders: " << r.wishes << " birthday wishes, " << r.firstReminders << " first and "
                << r.secondReminders << " second reminders, " << r.overdueNotices << " overdue notices; "
                << sent.handed - sent.failed << " of " << sent.handed << " messages sent";
            if (sent.left > 0)
                out << "; " << sent.left << " left queued for the next run";
            if (sent.notDue > 0)
                out << "; " << sent.notDue << " no longer due, not sent";
            if (r.noMobile > 0)
                out << "; " << r.noMobile << " failed with no mobile number";
            out << "\n";
        }
        if (!sent.error.isEmpty())
            err << "Outbox: " << sent.error << "\n";
        // Any failed message, or an outbox that could not be read or written, makes the run fail.
        failed = failed || sent.failed > 0 || !sent.error.isEmpty();
    }

    {
        mail::MailSender mailer(mail::Server::fromConfig(*config));
#ifdef DORUDI_NO_UI
        const ownerreport::ChartsPainter paint; // no drawing in this build: the summary lines only
#else
        const ownerreport::ChartsPainter paint = charts::pngPainter();
#endif
        // The report runs as Scheduled; whether it is due is decided inside, and ran is false when
        // it was not.
        const auto report = ownerreport::run(database, config->home, settings, clock, mailer,
                                             ownerreport::Trigger::Scheduled, {}, paint);
        if (!report) {
            err << "Owner report: failed: " << report.error() << "\n";
            failed = true;
        } else if (report->claim == ownerreport::Claim::Elsewhere) {
            out << "Owner report: another run has been preparing it since "
                << QLocale::c().toString(report->elsewhereSince, QStringLiteral("dd-MMM-yyyy hh:mm:ss"))
                << "\n";
        } else if (!report->ran) {
            out << "Owner report: not due today\n";
        } else if (report->outcome.sent) {
            out << "Owner report: sent\n";
        } else {
            err << "Owner report: not sent: " << report->outcome.reason << "\n";
            failed = true;
        }
        // A report that did not go is said by every run until one goes through.
        if (report && !report->ran) {
            // The stored decision is computed from settings loaded again from the database, not
            // from the settings cached above.
            const OwnerReportDecision stored =
                OwnerReportDecision::decide(SettingsCache::load(database), clock.today());
            if (stored.lastFailed) {
                err << "Owner report: " << stored.label << "\n";
                // A past failure fails this run too, unless another run holds the claim.
                failed = failed || report->claim != ownerreport::Claim::Elsewhere;
            }
        }
    }

    db->reset(); // the backup copies the file through a connection of its own
    const QDateTime now = clock.now();
    if (const auto failure = backup::writeDaily(*config, now)) {
        err << "Backup: failed: " << backup::failureText(*failure) << "\n";
        failed = true;
    } else {
        out << "Backup: " << QDir::toNativeSeparators(backup::dailyBackupPath(config->home, now.date()))
            << "\n";
    }
    // Every part runs even after an earlier one fails; any failure makes the exit code 1.
    return failed ? 1 : 0;
}

} // namespace

QString homeFolder(const QStringList& args) {
    // The first usable --home wins. A --home that is the last word has no value and is skipped,
    // and with none the default home is used.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--home") && i + 1 < args.size())
            return args[i + 1];
        if (args[i].startsWith(QLatin1String("--home=")))
            return args[i].mid(7);
    }
    return installation::defaultHome();
}

// The window opens only when no command word is left: dorudi --home X opens it.
bool wantsWindow(const QStringList& args) { return positional(args).isEmpty(); }

bool drawsPictures(const QStringList& args) {
    const QStringList p = positional(args);
    // True only for daily, the command whose owner report may draw charts through the painter.
    return !p.isEmpty() && p[0] == QLatin1String("daily");
}

// Returns nothing when no command word is given, which leaves the starting of the program to the
// caller. migrate followed by extra words is not matched and ends up as an unknown command.
std::optional<int> run(const QStringList& args, QTextStream& out, QTextStream& err) {
    const QStringList p = positional(args);
    if (p.isEmpty())
        return std::nullopt;
    const QString& verb = p[0];
    if (verb == QLatin1String("init"))
        return initCommand(args, p, out, err);
    if (verb == QLatin1String("migrate") && p.size() == 1)
        return migrateCommand(args, out, err);
    if (verb == QLatin1String("backup"))
        return backupCommand(args, p, out, err);
    if (verb == QLatin1String("restore"))
        return restoreCommand(args, p, out, err);
    if (verb == QLatin1String("daily"))
        return dailyCommand(args, p, out, err);
    if (verb == QLatin1String("he3"))
        return containerCommand(p, out, err);
    if (verb == QLatin1String("scramble") || verb == QLatin1String("unscramble"))
        return scrambleCommand(args, p, out, err);
    if (verb == QLatin1String("words"))
        return wordsCommand(p, out, err);
    if (verb == QLatin1String("import"))
        return importCommand(args, p, out, err);
    if (verb == QLatin1String("help") || verb == QLatin1String("--help") || verb == QLatin1String("-h")) {
        out << kUsage;
        return 0;
    }
    err << "Unknown command: " << verb << "\n" << kUsage;
    return 2;
}

} // namespace dorudi::cli
