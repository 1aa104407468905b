#include "app/CommandLine.h"

#include "core/AppConfig.h"
#include "core/Clock.h"
#include "core/Database.h"
#include "core/HouseSettings.h"
#include "core/Installation.h"
#include "messaging/MailSender.h"
#include "messaging/Reminders.h"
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

#include <csignal>
#include <optional>

namespace dorudi::cli {
namespace {

const char* const kUsage =
    "Usage: dorudi [--home DIR]                 start the program\n"
    "       dorudi init --home DIR [--demo]     make a new installation in DIR (--demo: a sample house)\n"
    "       dorudi backup --home DIR [--to FOLDER]\n"
    "                                           back up the database into Backup/yyyymmdd.tvn\n"
    "                                           (--to: into FOLDER/tvn.tvn)\n"
    "       dorudi restore FILE --home DIR      put a checked backup in place of the database\n"
    "       dorudi daily --home DIR             the day's reminders and birthday wishes, the owner\n"
    "                                           report when it is due, and the day's backup\n"
    "       dorudi he3 encode|decode IN OUT     write or read a backup container\n"
    "       dorudi scramble|unscramble IN OUT [--home DIR]\n"
    "                                           process a document with the house's key\n"
    "       dorudi words AMOUNT                 print the receipt caption of an amount\n";

// Arguments without the program name and without the --home option.
QStringList positional(const QStringList& args) {
    QStringList out;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--home")) {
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
    installation::removeLeftovers(config.home, config.dataPath, Clock().now());
}

// The settings of the house --home names; nothing, and the reason on `err`, when they cannot be read.
std::optional<AppConfig> houseConfig(const QStringList& args, QTextStream& err) {
    Result<AppConfig> config = AppConfig::load(QDir(homeFolder(args)).absolutePath());
    if (!config) {
        err << config.error() << "\n";
        return std::nullopt;
    }
    startOnHouse(*config);
    return *config;
}

int containerCommand(const QStringList& p, QTextStream& out, QTextStream& err) {
    if (p.size() != 4 || (p[1] != QLatin1String("encode") && p[1] != QLatin1String("decode"))) {
        err << "Usage: dorudi he3 encode|decode IN OUT\n";
        return 2;
    }
    const bool encoding = p[1] == QLatin1String("encode");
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
    const auto direction = p[0] == QLatin1String("scramble") ? scrambler::Direction::Scramble
                                                              : scrambler::Direction::Unscramble;
    if (QFileInfo(p[1]).absoluteFilePath() == QFileInfo(p[2]).absoluteFilePath()) {
        err << "IN and OUT must be different files.\n";
        return 2;
    }
    Status s = scrambler::processCopy(direction, p[1], p[2], config->documentKey);
    if (!s) {
        err << s.error() << "\n";
        return 1;
    }
    out << (direction == scrambler::Direction::Scramble ? scrambler::kScrambledMark : scrambler::kUnscrambledMark)
        << "\n";
    return 0;
}

int wordsCommand(const QStringList& p, QTextStream& out, QTextStream& err) {
    bool ok = false;
    const double amount = p.size() == 2 ? p[1].toDouble(&ok) : 0;
    if (!ok) {
        err << "Usage: dorudi words AMOUNT   (for example 12345 or 5000.75)\n";
        return 2;
    }
    out << words::receiptCaption(amount) << "\n";
    return 0;
}

int initCommand(const QStringList& args, const QStringList& p, QTextStream& out, QTextStream& err) {
    const bool demo = p.size() == 2 && p[1] == QLatin1String("--demo");
    if (p.size() != 1 && !demo) {
        err << "Usage: dorudi init --home DIR [--demo]\n";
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
        auto db = config ? installation::openDatabase(*config) : Result<std::unique_ptr<Database>>(Error{config.error()});
        Status filled = db ? fillDemoHouse(**db, QDate::currentDate()) : db.status();
        if (!filled) {
            err << "The demonstration house could not be filled: " << filled.error() << "\n";
            return 1;
        }
    }
    out << "A new installation is ready in " << home << (demo ? " (with a demonstration house)" : "") << "\n";
    return 0;
}

int backupCommand(const QStringList& args, const QStringList& p, QTextStream& out, QTextStream& err) {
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
    const QString destination = folder.isEmpty() ? backup::dailyBackupPath(config->home, now.date())
                                                 : backup::manualBackupPath(QDir(folder).absolutePath());
    const auto failure = folder.isEmpty() ? backup::writeDaily(*config, now)
                                          : backup::write(*config, destination, now);
    if (failure) {
        err << backup::failureText(*failure) << "\n";
        return 1;
    }
    out << "Backed up " << QDir::toNativeSeparators(config->dataPath) << " into "
        << QDir::toNativeSeparators(destination) << "\n";
    return 0;
}

// DORUDI_STOP_AT=kept or =replaced kills the process at that point of the
// replacement: the test that proves an interrupted restore loses nothing uses it.
restore::Checkpoint stopPoint() {
    const QByteArray at = qgetenv("DORUDI_STOP_AT");
    if (at.isEmpty())
        return {};
    return [at](restore::Step step) {
        if ((step == restore::Step::OldKept && at == "kept") || (step == restore::Step::Replaced && at == "replaced"))
            std::raise(SIGKILL);
    };
}

int restoreCommand(const QStringList& args, const QStringList& p, QTextStream& out, QTextStream& err) {
    if (p.size() != 2) {
        err << "Usage: dorudi restore FILE --home DIR\n";
        return 2;
    }
    const std::optional<AppConfig> config = houseConfig(args, err);
    if (!config)
        return 1;
    const QString file = QFileInfo(p[1]).absoluteFilePath();
    if (!QFileInfo(file).isFile()) {
        err << restore::kEnterValidName << ": " << p[1] << "\n";
        return 1;
    }
    if (const auto refusal = restore::prepare(file, *config)) {
        err << restore::refusalText(*refusal) << "\n";
        if (refusal->kind == restore::Refusal::Kind::Undecodable)
            err << "(" << refusal->detail << ")\n";
        return 1;
    }
    Result<QString> kept = restore::replace(*config, Clock().now(), stopPoint());
    if (!kept) {
        restore::discard(*config);
        err << kept.error() << "\n";
        return 1;
    }
    out << restore::restoredText(*kept) << "\n";
    return 0;
}

// Hands each message to the gateway and counts what is still out.
class WaitingSender : public sms::Sender {
public:
    explicit WaitingSender(sms::Gateway& gateway) : m_gateway(gateway) {
        QObject::connect(&gateway, &sms::Gateway::finished, &m_loop, [this](qint64, bool sent, const QString&) {
            if (!sent)
                ++failed;
            if (--m_out == 0)
                m_loop.quit();
        });
    }
    void send(const sms::Message& message) override {
        ++m_out;
        ++handed;
        m_gateway.send(message);
    }
    // Until every message has its answer (the gateway gives up on each after a while).
    void wait() {
        if (m_out > 0)
            m_loop.exec();
    }
    int handed = 0, failed = 0;

private:
    sms::Gateway& m_gateway;
    QEventLoop m_loop;
    int m_out = 0;
};

// The day's unattended work. Safe beside an open program and safe to run twice: the
// states in the database make each message go once, and the day's backup is the later one.
int dailyCommand(const QStringList& args, const QStringList& p, QTextStream& out, QTextStream& err) {
    if (p.size() != 1) {
        err << "Usage: dorudi daily --home DIR\n";
        return 2;
    }
    const std::optional<AppConfig> config = houseConfig(args, err);
    if (!config)
        return 1;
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
        sms::Gateway gateway(sms::preparedTemplate(settings), [&database] { return &database; }, config->databasePassword,
                             clock);
        WaitingSender sender(gateway);
        const reminders::Outcome r = reminders::run(database, clock, settings, &sender);
        sender.wait();
        if (!r.error.isEmpty()) {
            err << "Reminders: failed: " << r.error << "\n";
            failed = true;
        } else {
            out << "Reminders: " << r.wishes << " birthday wishes, " << r.firstReminders << " first and "
                << r.secondReminders << " second reminders, " << r.overdueNotices << " overdue notices; "
                << sender.handed - sender.failed << " of " << sender.handed << " messages sent\n";
            failed = failed || sender.failed > 0;
        }
    }

    {
        mail::MailSender mailer(mail::Server::fromConfig(*config));
#ifdef DORUDI_NO_UI
        const ownerreport::ChartsPainter paint; // no drawing in this build: the summary lines only
#else
        const ownerreport::ChartsPainter paint = charts::pngPainter();
#endif
        const auto report = ownerreport::run(database, config->home, settings, clock, mailer,
                                             ownerreport::Trigger::Scheduled, {}, paint);
        if (!report) {
            err << "Owner report: failed: " << report.error() << "\n";
            failed = true;
        } else if (!report->ran) {
            out << "Owner report: not due today\n";
        } else if (report->outcome.sent) {
            out << "Owner report: sent\n";
        } else {
            err << "Owner report: not sent: " << report->outcome.reason << "\n";
            failed = true;
        }
    }

    db->reset(); // the backup copies the file through a connection of its own
    const QDateTime now = clock.now();
    if (const auto failure = backup::writeDaily(*config, now)) {
        err << "Backup: failed: " << backup::failureText(*failure) << "\n";
        failed = true;
    } else {
        out << "Backup: " << QDir::toNativeSeparators(backup::dailyBackupPath(config->home, now.date())) << "\n";
    }
    return failed ? 1 : 0;
}

} // namespace

QString homeFolder(const QStringList& args) {
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--home") && i + 1 < args.size())
            return args[i + 1];
        if (args[i].startsWith(QLatin1String("--home=")))
            return args[i].mid(7);
    }
    return installation::defaultHome();
}

bool wantsWindow(const QStringList& args) { return positional(args).isEmpty(); }

bool drawsPictures(const QStringList& args) {
    const QStringList p = positional(args);
    return !p.isEmpty() && p[0] == QLatin1String("daily");
}

std::optional<int> run(const QStringList& args, QTextStream& out, QTextStream& err) {
    const QStringList p = positional(args);
    if (p.isEmpty())
        return std::nullopt;
    const QString& verb = p[0];
    if (verb == QLatin1String("init"))
        return initCommand(args, p, out, err);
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
    if (verb == QLatin1String("help") || verb == QLatin1String("--help") || verb == QLatin1String("-h")) {
        out << kUsage;
        return 0;
    }
    err << "Unknown command: " << verb << "\n" << kUsage;
    return 2;
}

} // namespace dorudi::cli
