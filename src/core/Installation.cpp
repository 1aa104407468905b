#include "core/Installation.h"

#include "core/BackgroundJob.h"
#include "core/Database.h"
#include "core/Files.h"
#include "core/HouseLock.h"
#include "core/IniFile.h"
#include "core/Schema.h"
#include "core/ServerConnection.h"
#include "core/ServerSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <chrono>
#include <cstdio>
#include <functional>

namespace dorudi::installation {

QString startFailureText(const QString& reason) {
    return reason.isEmpty() ? kDatabaseNotFound : reason + QLatin1Char('\n') + kDatabaseNotFound;
}

QString defaultHome() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir(base).filePath(QStringLiteral("dorudi"));
}

const QStringList& workingFolders() {
    static const QStringList folders = {QStringLiteral("Backup"),
                                        QStringLiteral("RoomImage"),
                                        QStringLiteral("Documents"),
                                        QStringLiteral("Documents/Receipts"),
                                        QStringLiteral("Documents/Applications"),
                                        QStringLiteral("Documents/Settlements"),
                                        QStringLiteral("Documents/Expo")};
    return folders;
}

Status createWorkingFolders(const QString& home) {
    if (Status s = files::makePrivateFolder(home); !s)
        return s;
    QDir dir(home);
    for (const QString& f : workingFolders())
        if (Status s = files::makePrivateFolder(dir.filePath(f)); !s)
            return s;
    return {};
}

Status appendKeyLines(const QString& home) {
    const QDir docs(QDir(home).filePath(QStringLiteral("Documents")));
    // The key file always gets the classic default line, never the key in use:
    // nothing reads it back, and a house's own key must not land on disk in the clear.
    // A line that is there already is not written again: the files would grow at every start.
    if (Status s = files::appendLineOnce(docs.filePath(QStringLiteral("EncKey.kvq")),
                                         AppConfig::kDefaultDocumentKey);
        !s)
        return s;
    return files::appendLineOnce(docs.filePath(QStringLiteral("EncList.kvq")), QStringLiteral("TVN"));
}

Status prepareFolders(const QString& home) {
    if (Status s = createWorkingFolders(home); !s)
        return s;
    // An installation made before its files were kept private is narrowed at its next start.
    const QString settings = AppConfig::settingsPath(home);
    if (QFileInfo(settings).isFile())
        if (Status s = files::makePrivate(settings); !s)
            return s;
    return {};
}

Status prepareHome(const QString& home) {
    if (Status s = prepareFolders(home); !s)
        return s;
    return appendKeyLines(home);
}

QString backupWorkFile(const QString& finalName, const QDateTime& now) {
    // The time of day as a fraction of a day, a millisecond tick, then a random number:
    // two backups begun in the same millisecond still write files of their own.
    const double dayFraction = now.time().msecsSinceStartOfDay() / 86400000.0;
    const auto tick = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
    const quint32 unique = QRandomGenerator::system()->bounded(100000000u);
    return finalName + QString::number(dayFraction, 'g', 15) + QString::number(tick) +
           QStringLiteral("%1").arg(unique, 8, 10, QLatin1Char('0'));
}

QString snapshotTemplate(const QString& folder) {
    return QDir(folder).filePath(QStringLiteral(".tvn-snapshot-XXXXXX"));
}

QString restoreWorkTemplate(const QString& dataPath) {
    const QFileInfo db(dataPath);
    return db.absoluteDir().filePath(db.fileName() + QStringLiteral(".restore-XXXXXX.tmp"));
}

namespace {

enum class Leftover { OfARun, OfARestore, Dated };

// A backup's work file and its snapshot, in the shapes they are made: "tvn.tvn" or
// "yyyymmdd.tvn", the time of day as a fraction of a day (up to 15 digits), a
// millisecond tick and an 8-digit random number; ".tvn-snapshot-" and six letters.
// They are made in the folder the backup goes to.
bool isBackupWork(const QString& name) {
    static const QRegularExpression work(
        QStringLiteral("^(\\d{8}|tvn)\\.tvn(0|0\\.\\d{1,15}|[1-9](\\.\\d{1,14})?e-\\d{2})\\d{9,}$"));
    static const QRegularExpression snapshot(QStringLiteral("^\\.tvn-snapshot-[A-Za-z0-9]{6}$"));
    return work.match(name).hasMatch() || snapshot.match(name).hasMatch();
}

// A restore's decoded database, beside the database it replaces.
bool isRestoreWork(const QString& name, const QString& databaseName) {
    const QRegularExpression work(
        QStringLiteral("^%1\\.restore-[A-Za-z0-9]{6}\\.tmp$").arg(QRegularExpression::escape(databaseName)));
    return work.match(name).hasMatch() || name == QLatin1String("VOZO1tmpCF.tmp");
}

// A staged document or photo, in the folder it is meant for.
bool isStaged(const QString& name) {
    static const QRegularExpression staged(QStringLiteral("^\\.staged-[A-Za-z0-9]{6}$"));
    return staged.match(name).hasMatch();
}

// A half-written export, in the exports' folder.
bool isExportWork(const QString& name) {
    static const QRegularExpression work(QStringLiteral("^\\.export-[A-Za-z0-9]{6}\\.xlsx$"));
    return work.match(name).hasMatch();
}

// A backup's leftover no run holds, and old enough that its run would hold it by now.
bool isStaleBackupWork(const QFileInfo& file, const QDateTime& now) {
    return isBackupWork(file.fileName()) && !files::heldByARun(file.filePath()) &&
           file.lastModified() < now.addSecs(-kLeftoverSettleSeconds);
}

QFileInfoList filesOf(const QString& folder) {
    return QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::System);
}

} // namespace

void removeBackupLeftovers(const QString& folder, const QDateTime& now) {
    for (const QFileInfo& file : filesOf(folder))
        if (isStaleBackupWork(file, now))
            QFile::remove(file.filePath());
}

void removeLeftovers(const QString& home, const QString& dataPath, const QDateTime& now) {
    const QDir dir(home);
    // Each kind only where the program makes it: the database's folder and the home may
    // hold the operator's own files of any name.
    const QString databaseName = QFileInfo(dataPath).fileName();
    struct Place {
        QString folder;
        Leftover kind;
        std::function<bool(const QString&)> ours;
    };
    const QList<Place> places = {
        {dir.filePath(QStringLiteral("Backup")), Leftover::OfARun, isBackupWork},
        {QFileInfo(dataPath).absolutePath(), Leftover::OfARestore,
         [&databaseName](const QString& name) { return isRestoreWork(name, databaseName); }},
        {dir.filePath(QStringLiteral("Documents")), Leftover::Dated, isStaged},
        {dir.filePath(QStringLiteral("RoomImage")), Leftover::Dated, isStaged},
        {dir.filePath(QStringLiteral("Documents/Expo")), Leftover::Dated, isExportWork},
    };
    // A run holds its work files from their first byte; a file created a moment ago may
    // not be held yet.
    const QDateTime settled = now.addSecs(-kLeftoverSettleSeconds);
    const QDateTime dayOld = now.addDays(-1);
    // While this is held no restore runs, nor can one begin: whatever a restore left
    // is a leftover, however young. Where the lock cannot be had, a day tells.
    Result<houselock::WorkHeld> noRestore = houselock::holdForWork(dataPath);
    const bool restoresKnownEnded = noRestore.ok() && *noRestore;
    for (const Place& place : places) {
        for (const QFileInfo& file : filesOf(place.folder)) {
            if (!place.ours(file.fileName()) || files::heldByARun(file.filePath()))
                continue;
            if (place.kind == Leftover::OfARestore && !noRestore.ok())
                continue; // a restore under way holds it
            const bool stale = place.kind == Leftover::OfARun ? file.lastModified() < settled
                               : place.kind == Leftover::OfARestore
                                   ? restoresKnownEnded || file.lastModified() < dayOld
                                   : file.lastModified() < dayOld;
            if (stale)
                QFile::remove(file.filePath());
        }
    }
}

Status checkIntact(Database& db) {
    Statement st = db.prepare(QStringLiteral("PRAGMA quick_check"));
    QStringList problems;
    while (st.next()) {
        const QString line = st.text(0);
        if (line != QLatin1String("ok"))
            problems << line;
    }
    if (!st.ok())
        problems << st.error();
    if (problems.isEmpty())
        return {};
    return Status::failure(QStringLiteral("The database %1 is damaged: %2")
                               .arg(db.path(), problems.mid(0, 3).join(QStringLiteral("; "))));
}

namespace {

Status refuseDataPath(const AppConfig& config, const QString& why) {
    return Status::failure(QStringLiteral("DataPath in Settings.ini names %1, %2")
                               .arg(QDir::toNativeSeparators(config.dataPath), why));
}

// What a file plainly is when it is not a database: the house's file is encrypted from
// its first byte, so known headers, text and a file shorter than a page are never it.
QString plainlyNotADatabase(const QString& path, qint64 size) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = f.read(4096);
    struct Known {
        QByteArray start;
        const char* what;
    };
    static const Known known[] = {
        {QByteArrayLiteral("SQLite format 3"), "an unencrypted database, not the house's"},
        {QByteArrayLiteral("HE3\r"), "a backup, not a database (restore that file instead)"},
        {QByteArrayLiteral("HE0\r"), "a backup, not a database (restore that file instead)"},
        {QByteArrayLiteral("%PDF"), "a PDF document"},
        {QByteArrayLiteral("PK\x03\x04"), "a ZIP archive or an office document"},
        {QByteArrayLiteral("\xD0\xCF\x11\xE0"), "an office document"},
        {QByteArrayLiteral("\x89PNG"), "a PNG picture"},
        {QByteArrayLiteral("\xFF\xD8\xFF"), "a JPEG picture"},
        {QByteArrayLiteral("GIF8"), "a GIF picture"},
        {QByteArrayLiteral("\x7F"
                           "ELF"),
         "a program"},
    };
    for (const Known& k : known)
        if (head.startsWith(k.start))
            return QStringLiteral("which is %1").arg(QLatin1String(k.what));
    if (size < 512)
        return QStringLiteral("which holds only %1 bytes, less than one page of a database").arg(size);
    if (!head.contains('\0'))
        return QStringLiteral("which holds text, not a database");
    return {};
}

} // namespace

Status checkHouseFile(const AppConfig& config, Target target) {
    auto refuse = [&](const QString& why) { return refuseDataPath(config, why); };
    const QFileInfo file(config.dataPath);
    if (file.isSymLink())
        return refuse(QStringLiteral("which is a link, not the house's database file itself."));
    const bool lostAllowed = target == Target::AlsoLost;
    if (!file.exists())
        return lostAllowed ? Status() : refuse(QStringLiteral("which does not exist."));
    if (file.isDir())
        return refuse(QStringLiteral("which is a folder, not the house's database file."));
    if (Status s = files::requireRegularFile(config.dataPath); !s)
        return refuse(QStringLiteral("which is not a regular file."));
    if (file.size() == 0)
        return lostAllowed ? Status() : refuse(QStringLiteral("which is empty: it holds no database."));
    // A lost database may be replaced; a file that never was one is someone's else.
    if (lostAllowed)
        if (const QString what = plainlyNotADatabase(config.dataPath, file.size()); !what.isEmpty())
            return refuse(what + QStringLiteral(": a restore does not replace it."));
    return {};
}

Status notThisHouse(const AppConfig& config, const QString& why) {
    return refuseDataPath(config, QStringLiteral("which is not a database of this house (%1).").arg(why));
}

Status checkHouseDatabase(const AppConfig& config, Target target) {
    if (Status s = checkHouseFile(config, target); !s || target == Target::AlsoLost)
        return s;
    auto db = Database::open(config.dataPath, config.databasePassword);
    if (!db)
        return notThisHouse(config, db.error());
    Result<QStringList> missing = schema::missingTables(**db);
    if (!missing)
        return notThisHouse(config, missing.error());
    if (!missing->isEmpty())
        return refuseDataPath(config,
                              QStringLiteral("which is not a database of this house: it lacks the tables %1.")
                                  .arg(missing->join(QStringLiteral(", "))));
    return {};
}

EarlyOpening::EarlyOpening() = default;
EarlyOpening::EarlyOpening(EarlyOpening&&) noexcept = default;
EarlyOpening& EarlyOpening::operator=(EarlyOpening&&) noexcept = default;
EarlyOpening::~EarlyOpening() = default;

EarlyOpening::EarlyOpening(const AppConfig& config)
    : m_job(std::make_unique<BackgroundJob>()),
      m_opened(std::make_shared<std::optional<Result<std::unique_ptr<Database>>>>()) {
    m_job->setObjectName(QStringLiteral("EarlyOpening"));
    // Opening never creates: a missing file stays missing, an empty one is refused below.
    m_job->start([opened = m_opened, house = HouseAddress::of(config)](const BackgroundJob::Report&) {
        opened->emplace(Database::open(house));
    });
}

void EarlyOpening::wait() {
    if (m_job)
        m_job->wait();
}

Result<std::unique_ptr<Database>> EarlyOpening::take() {
    wait();
    m_job.reset();
    return std::move(**std::exchange(m_opened, nullptr));
}

EarlyOpening openEarly(const AppConfig& config) { return EarlyOpening(config); }

Result<std::unique_ptr<Database>> openDatabase(const AppConfig& config, Check check, EarlyOpening early) {
    if (config.server.holdsHouse()) {
        // The server's tables were made by init --server, never here; its own checks keep its pages.
        auto db = early.begun() ? early.take() : Database::openServer(config.server);
        if (!db)
            return Error{db.error()};
        if (Status s = schema::migrate(**db); !s)
            return Error{s.error()};
        return std::move(*db);
    }
    // Only `init` makes a database. An empty file here is a database that was lost
    // (or a Settings.ini without DataPath naming itself): never build a new house in it.
    const QFileInfo file(config.dataPath);
    if (file.isFile() && file.size() == 0)
        return Error{QStringLiteral("%1 is empty: it holds no database.").arg(config.dataPath)};
    auto db = early.begun() ? early.take() : Database::open(config.dataPath, config.databasePassword);
    if (!db)
        return Error{db.error()};
    // A file that is about to be upgraded is checked first, whoever was to check it later.
    if (check == Check::Now || (*db)->userVersion() < schema::kVersion)
        if (Status s = checkIntact(**db); !s)
            return Error{s.error()};
    if (Status s = schema::migrate(**db); !s)
        return Error{s.error()};
    // An installation made before its files were kept private is narrowed at its next start.
    // The file is encrypted: one whose modes cannot be changed (another owner, a read-only disk) still opens.
    (void)files::makePrivate(config.dataPath);
    return std::move(*db);
}

Result<serverschema::Copied> migrateToServer(const AppConfig& config) {
    if (!config.server.configured())
        return Error{
            QStringLiteral("Settings.ini names no server: write its [Server] section first (Host, Port, "
                           "Database, User, Password, CaFile).")};
    if (config.server.inUse)
        return Error{QStringLiteral("The house is already on the server %1 (InUse in [Server]).")
                         .arg(ServerConnection::describe(config.server))};
    auto file = openDatabase(config);
    if (!file)
        return Error{file.error()};
    Result<QString> name =
        (*file)->scalar(QStringLiteral("SELECT trim(COALESCE(MIN(PGName), '')) FROM PGDetails"));
    if (!name)
        return Error{name.error()};
    auto server = Database::openServer(config.server);
    if (!server)
        return Error{server.error()};
    if (Result<serverschema::Made> made = serverschema::makeHouse(**server, *name); !made)
        return Error{made.error()};
    Result<serverschema::Copied> copied = serverschema::copyHouse(**file, **server);
    if (!copied)
        return copied;
    Result<IniFile> ini = IniFile::read(AppConfig::settingsPath(config.home));
    if (!ini)
        return Error{ini.error()};
    ini->setValue(AppConfig::kServerSection, QStringLiteral("InUse"), QStringLiteral("Yes"));
    if (Status s = ini->write(AppConfig::settingsPath(config.home)); !s)
        return Error{
            QStringLiteral("The house was copied to the server, but Settings.ini could not be switched "
                           "to it: %1")
                .arg(s.error())};
    return copied;
}

Status initialise(const QString& home) {
    QDir dir(home);
    const QString settings = AppConfig::settingsPath(home);
    const QString dbPath = QFileInfo(dir.filePath(QStringLiteral("tvn.mdb"))).absoluteFilePath();
    if (QFileInfo::exists(settings))
        return Status::failure(
            QStringLiteral("%1 already exists: this folder already holds an installation.").arg(settings));
    if (QFileInfo::exists(dbPath))
        return Status::failure(
            QStringLiteral("%1 already exists: this folder already holds an installation.").arg(dbPath));
    if (Status s = createWorkingFolders(home); !s)
        return s;
    if (Status s = houselock::makeWorkLockFile(dbPath); !s)
        return s;

    // Build the database under a temporary name so that a failure leaves no half installation.
    const QString partial = dbPath + QStringLiteral(".part");
    QFile::remove(partial);
    {
        auto db = Database::open(partial, AppConfig::kDefaultDatabasePassword.toUtf8(),
                                 Database::OpenMode::CreateNew);
        if (!db) {
            QFile::remove(partial);
            return Status::failure(db.error());
        }
        // The engine made the file with the usual mode; narrow it before any row is written.
        // Its journal takes the same mode.
        if (Status s = files::makePrivate(partial); !s) {
            db->reset();
            QFile::remove(partial);
            return s;
        }
        if (Status s = schema::create(**db); !s) {
            db->reset();
            QFile::remove(partial);
            return Status::failure(QStringLiteral("Cannot create the tables: %1").arg(s.error()));
        }
    }
    if (!QFile::rename(partial, dbPath)) {
        QFile::remove(partial);
        return Status::failure(QStringLiteral("Cannot create %1.").arg(dbPath));
    }

    IniFile ini;
    ini.setValue(AppConfig::kSection, QStringLiteral("DataPath"), dbPath);
    ini.setValue(AppConfig::kSection, QStringLiteral("DatabasePassword"),
                 AppConfig::kDefaultDatabasePassword);
    if (Status s = ini.write(settings); !s) {
        QFile::remove(dbPath);
        return s;
    }
    const QString splash = dir.filePath(QStringLiteral("slogo.png"));
    if (!QFileInfo::exists(splash)) {
        QFile picture(QStringLiteral(":/dorudi/slogo.png"));
        if (picture.open(QIODevice::ReadOnly))
            (void)files::writePrivate(splash, picture.readAll()); // without it the splash shows no picture
    }
    return {};
}

Status copyReplacing(const QString& source, const QString& target) {
    if (Status s = files::requireRegularFile(source); !s)
        return s;
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(source).absoluteFilePath())
        return {};
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    // rename() replaces the old file in one step; the copy is private before it takes the name.
    if (!QFile::copy(source, partial) || !files::makePrivate(partial) ||
        std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(partial);
        return Status::failure(QStringLiteral("%1 could not be copied to %2.").arg(source, target));
    }
    return {};
}

QString safeFileName(const QString& typed) {
    QString out;
    out.reserve(typed.size());
    for (QChar c : typed) {
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' ||
            c == u'>' || c == u'|' || c.category() == QChar::Other_Control)
            out += u'_';
        else
            out += c;
    }
    out = out.trimmed();
    // "." and ".." would name the folder itself or its parent.
    if (out.isEmpty())
        return QStringLiteral("_");
    if (out == QLatin1String(".") || out == QLatin1String(".."))
        return QString(out.size(), QLatin1Char('_'));
    return out;
}

} // namespace dorudi::installation
