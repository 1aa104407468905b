#include "safety/Backup.h"

#include "core/Database.h"
#include "core/Files.h"
#include "core/HouseLock.h"
#include "core/HouseSettings.h"
#include "core/Installation.h"
#include "core/Schema.h"
#include "messaging/Outbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QTemporaryFile>

#include <cstdio>
#include <span>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dorudi {
namespace {

constexpr QFile::Permissions kPrivate = QFile::ReadOwner | QFile::WriteOwner;

const QString kEncodeSource = QStringLiteral("clsHuffman.EncodeFile()");
const QString kDecodeSource = QStringLiteral("clsHuffman.DecodeFile()");
const QString kNoSource = QStringLiteral("Source file does not exist");

std::span<const std::uint8_t> view(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

using files::syncFolder;

// rename() replaces the target in one step, where QFile::rename refuses to.
bool renameOver(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

Result<QByteArray> readWhole(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Error{f.errorString()};
    QByteArray bytes = f.readAll();
    if (bytes.size() != f.size())
        return Error{f.errorString()};
    return bytes;
}

// A file in write-ahead mode holds recent commits outside its own bytes: the engine's
// online copy (which decrypts and encrypts every page) takes the picture then, in the
// folder the backup goes to.
Status onlineCopy(Database& db, const QByteArray& key, const QString& folder, he3::Bytes& encrypted) {
    QTemporaryFile snapshot(installation::snapshotTemplate(folder));
    if (!snapshot.open())
        return Status::failure(
            QStringLiteral("No room for the copy of the database: %1").arg(snapshot.errorString()));
    ::flock(snapshot.handle(), LOCK_EX); // a run at work, not a leftover
    if (Status s = db.copyTo(snapshot.fileName(), key); !s)
        return s;
    QFile copy(snapshot.fileName());
    if (!copy.open(QIODevice::ReadOnly))
        return Status::failure(copy.errorString());
    encrypted.resize(static_cast<std::size_t>(copy.size()));
    if (copy.read(reinterpret_cast<char*>(encrypted.data()), copy.size()) != copy.size())
        return Status::failure(copy.errorString());
    return {};
}

} // namespace

namespace backup {

QString backupFolder(const QString& home) { return QDir(home).filePath(kFolderName); }

QString dailyBackupPath(const QString& home, const QDate& day) {
    return QDir(backupFolder(home))
        .filePath(day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".tvn"));
}

QString manualBackupPath(const QString& folder) { return QDir(folder).filePath(kManualFileName); }

QString workFileFor(const QString& finalName, const QDateTime& now) {
    return installation::backupWorkFile(finalName, now);
}

QString failureText(const Failure& failure) {
    if (failure.kind == Failure::Kind::Busy)
        return failure.description;
    if (failure.kind == Failure::Kind::FolderNotWritable)
        return QStringLiteral(
                   "The folder %1 cannot be written to.\nPlease insert a disk to backup your data\n%2")
            .arg(QDir::toNativeSeparators(failure.folder), failure.description);
    return QStringLiteral("%1\n%2").arg(failure.number).arg(failure.description);
}

bool failureIsWarning(const Failure& failure) { return failure.kind == Failure::Kind::FolderNotWritable; }

std::optional<Failure> write(const AppConfig& config, const QString& destination, const QDateTime& now,
                             const he3::Progress& progress) {
    auto other = [](const QString& why) {
        return Failure{Failure::Kind::Other, he3::kErrorNumber, kEncodeSource, why, {}};
    };
    const QString source = config.dataPath;
    // A restore must not swap the file while its picture is taken.
    Result<houselock::WorkHeld> working = houselock::holdForWork(config.dataPath);
    if (!working)
        return Failure{Failure::Kind::Busy, he3::kErrorNumber, kEncodeSource, working.error(), {}};
    if (!QFileInfo(source).isFile())
        return Failure{Failure::Kind::MissingSource, he3::kErrorNumber, kEncodeSource, kNoSource, {}};

    const QString folder = QFileInfo(destination).absolutePath();
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir())
        return Failure{Failure::Kind::FolderNotWritable, he3::kErrorNumber, kEncodeSource,
                       QStringLiteral("The folder does not exist."), folder};
    if (!folderInfo.isWritable())
        return Failure{Failure::Kind::FolderNotWritable, he3::kErrorNumber, kEncodeSource,
                       QStringLiteral("Permission denied."), folder};
    // What a backup killed here left (a stick is seldom the house's folder, which every start clears).
    installation::removeBackupLeftovers(folder, now);

    // The picture of the database is its encrypted bytes, read into memory while a read
    // transaction keeps writers from committing; only a file in write-ahead mode passes
    // through a snapshot, in the folder the backup goes to. Either way a full home disk
    // still lets a backup go to another disk.
    he3::Bytes encrypted;
    {
        auto db = Database::open(source, config.databasePassword);
        if (!db)
            return other(db.error());
        if ((*db)->writeAheadLogged()) {
            if (Status s = onlineCopy(**db, config.databasePassword, folder, encrypted); !s)
                return other(s.error());
        } else if (Status s = (*db)->readFileBytes([&encrypted](std::size_t n) {
                       encrypted.resize(n);
                       return encrypted.data();
                   });
                   !s) {
            return other(s.error());
        }
    }

    he3::Outcome encoded = he3::encode(encrypted, progress);
    encrypted = he3::Bytes();
    if (!encoded.ok)
        return other(QString::fromStdString(encoded.error.description));

    const QString work = workFileFor(destination, now);
    if (Status s = files::writePrivateDurably(work, reinterpret_cast<const char*>(encoded.data.data()),
                                              static_cast<qint64>(encoded.data.size()), destination);
        !s) {
        if (!QFileInfo(folder).isWritable())
            return Failure{Failure::Kind::FolderNotWritable, he3::kErrorNumber, kEncodeSource, s.error(),
                           folder};
        return other(
            QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(destination), s.error()));
    }
    return std::nullopt;
}

std::optional<Failure> writeDaily(const AppConfig& config, const QDateTime& now,
                                  const he3::Progress& progress) {
    const QString folder = backupFolder(config.home);
    if (!files::makePrivateFolder(folder))
        return Failure{Failure::Kind::FolderNotWritable, he3::kErrorNumber, kEncodeSource,
                       QStringLiteral("The folder cannot be created."), folder};
    return write(config, dailyBackupPath(config.home, now.date()), now, progress);
}

} // namespace backup

namespace restore {

QList<ListedFile> listBackupFiles(const QString& home) {
    QList<ListedFile> out;
    const QDir dir(backup::backupFolder(home));
    if (!dir.exists())
        return out;
    for (const QFileInfo& f : dir.entryInfoList(QDir::Files, QDir::Name))
        out.append({f.fileName(), f.absoluteFilePath(), f.size(), f.lastModified()});
    return out;
}

QString sizeText(qint64 bytes) {
    return QLocale::c().toString(static_cast<double>(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

QString dateText(const QDate& day) { return QLocale::c().toString(day, QStringLiteral("MMM - dd - yyyy")); }

QString fileCaption(const ListedFile& file) {
    return QStringLiteral("Backup File to restore: %1\nSize: %2\nLast Modified: %3")
        .arg(file.name, sizeText(file.size), dateText(file.modified.date()));
}

Status deleteFiles(const QString& home, const QStringList& names) {
    const QDir dir(backup::backupFolder(home));
    QStringList left;
    for (const QString& name : names) {
        // Only names of the folder's own files; nothing typed may leave it.
        if (name.isEmpty() || QFileInfo(name).fileName() != name || name == QLatin1String("..")) {
            left << name;
            continue;
        }
        const QString path = dir.filePath(name);
        QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
        if (!QFile::remove(path))
            left << name;
    }
    if (!left.isEmpty())
        return Status::failure(
            QStringLiteral("These files could not be deleted: %1").arg(left.join(QStringLiteral(", "))));
    return {};
}

QString workFileTemplate(const QString& dataPath) { return installation::restoreWorkTemplate(dataPath); }

QString workFileFilter(const QString& dataPath) {
    return QFileInfo(dataPath).fileName() + QStringLiteral(".restore-??????.tmp");
}

QString refusalText(const Refusal& r) {
    const QString file = QDir::toNativeSeparators(r.file);
    switch (r.kind) {
    case Refusal::Kind::Undecodable:
        break;
    case Refusal::Kind::NotWritten:
        return QStringLiteral("The backup %1 could not be written beside the database (%2).\n%3")
            .arg(file, r.detail, kUnchanged);
    case Refusal::Kind::NotThisHouse:
        return QStringLiteral("%1 is not a backup of this house's database (%2).\n%3")
            .arg(file, r.detail, kUnchanged);
    case Refusal::Kind::Damaged:
        return QStringLiteral("The backup %1 is damaged (%2).\n%3").arg(file, r.detail, kUnchanged);
    case Refusal::Kind::Foreign:
        return QStringLiteral("The backup %1 holds more than the house's data (%2): it is not restored.\n%3")
            .arg(file, r.detail, kUnchanged);
    case Refusal::Kind::Busy:
        return QStringLiteral("%1\n%2").arg(r.detail, kUnchanged);
    }
    return kUnableToGetBackup;
}

namespace {

// What makes a file this file and no other: a work file renamed over, rewritten or
// touched after its check is no longer the file that was checked.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec changed{};
    bool operator==(const Identity& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

std::optional<Identity> identityOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return Identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

// The name the banner shows, read as the banner reads it.
QString houseName(Database& db) { return SettingsCache::load(db).row.pgName.trimmed(); }

} // namespace

struct Restore::State {
    AppConfig config;
    Checkpoint checkpoint;
    houselock::Held lock;
    houselock::WorkHeld alone; // no daily run or backup works on the house meanwhile
    QString work;
    Identity checked;
    QString backupHouse;
    QString currentHouse;
    bool currentRead = false; // the current database opened, named or not

    void pass(Step step) const {
        if (checkpoint)
            checkpoint(step);
    }
};

Restore::Restore(AppConfig config, Checkpoint checkpoint) : m(std::make_unique<State>()) {
    m->config = std::move(config);
    m->checkpoint = std::move(checkpoint);
}

Restore::~Restore() { discard(); }

bool Restore::isPrepared() const { return !m->work.isEmpty(); }
QString Restore::workFile() const { return m->work; }
QString Restore::backupHouse() const { return m->backupHouse; }
QString Restore::currentHouse() const { return m->currentHouse; }

bool Restore::isOtherHouse() const {
    // Every installation starts with the same key: a name on one side only tells nothing
    // of the other, so it is asked like another house. A lost database cannot be asked.
    return m->currentRead && m->backupHouse.compare(m->currentHouse, Qt::CaseInsensitive) != 0;
}

void Restore::discard() {
    if (!m->work.isEmpty())
        QFile::remove(m->work);
    m->work.clear();
    m->alone.reset();
    m->lock.reset();
}

std::optional<Refusal> Restore::prepare(const QString& backupFile, const he3::Progress& progress) {
    discard();
    m->backupHouse.clear();
    m->currentHouse.clear();
    m->currentRead = false;
    Result<houselock::Held> lock = houselock::holdRestore(m->config.dataPath);
    if (!lock)
        return Refusal{Refusal::Kind::Busy, backupFile, lock.error()};
    m->lock = std::move(*lock);
    Result<houselock::WorkHeld> alone = houselock::holdForRestore(m->config.dataPath);
    if (!alone) {
        discard();
        return Refusal{Refusal::Kind::Busy, backupFile, alone.error()};
    }
    m->alone = std::move(*alone);
    auto refuse = [&](Refusal::Kind kind, const QString& detail) {
        discard();
        return Refusal{kind, backupFile, detail};
    };
    if (!QFileInfo(backupFile).isFile())
        return refuse(Refusal::Kind::Undecodable, kNoSource);
    {
        Result<QByteArray> container = readWhole(backupFile);
        if (!container)
            return refuse(Refusal::Kind::Undecodable, container.error());
        he3::Outcome decoded = he3::decode(view(*container), progress);
        if (!decoded.ok)
            return refuse(Refusal::Kind::Undecodable, QString::fromStdString(decoded.error.description));
        *container = QByteArray();
        // A name no other restore can have, made owner-only by the engine of the name itself.
        QTemporaryFile file(workFileTemplate(m->config.dataPath));
        if (!file.open())
            return refuse(Refusal::Kind::NotWritten, file.errorString());
        // A name too long for the folder leaves a file without a name, which no rename can place.
        if (file.fileName().isEmpty())
            return refuse(Refusal::Kind::NotWritten, QStringLiteral("no work file can be named there"));
        file.setAutoRemove(false);
        m->work = file.fileName();
        const auto size = static_cast<qint64>(decoded.data.size());
        if (file.write(reinterpret_cast<const char*>(decoded.data.data()), size) != size || !file.flush() ||
            ::fsync(file.handle()) != 0)
            return refuse(
                Refusal::Kind::NotWritten,
                QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m->work), file.errorString()));
        file.close();
    }
    {
        auto opened = Database::open(m->work, m->config.databasePassword);
        if (!opened)
            return refuse(Refusal::Kind::NotThisHouse,
                          QStringLiteral("it does not open with this installation's database password"));
        Database& db = **opened;
        if (Status s = db.checkIntegrity(); !s) {
            opened->reset();
            return refuse(Refusal::Kind::Damaged, s.error());
        }
        if (db.userVersion() > schema::kVersion) {
            opened->reset();
            return refuse(Refusal::Kind::NotThisHouse,
                          QStringLiteral("it was written by a newer version of the program"));
        }
        Result<QStringList> missing = schema::missingTables(db);
        if (!missing || !missing->isEmpty()) {
            opened->reset();
            return refuse(Refusal::Kind::NotThisHouse,
                          missing ? QStringLiteral("it has no table %1").arg(missing->first())
                                  : missing.error());
        }
        // Data only: anything that could run inside the house's later work refuses the file.
        if (Status s = schema::checkOwnObjects(db); !s) {
            opened->reset();
            return refuse(Refusal::Kind::Foreign, s.error());
        }
        // What the backup held as still to go may have gone since it was taken: nothing of
        // it goes again unless the operator sends it.
        if (Result<int> settled = outbox::settleRestored(db); !settled) {
            opened->reset();
            return refuse(Refusal::Kind::NotWritten, settled.error());
        }
        m->backupHouse = houseName(db);
    }
    if (auto current = Database::open(m->config.dataPath, m->config.databasePassword)) {
        if (Result<QStringList> missing = schema::missingTables(**current); missing && missing->isEmpty()) {
            m->currentHouse = houseName(**current);
            m->currentRead = true;
        }
    }
    const std::optional<Identity> identity = identityOf(m->work);
    if (!identity)
        return refuse(Refusal::Kind::NotWritten,
                      QStringLiteral("its work file %1 went missing").arg(QDir::toNativeSeparators(m->work)));
    m->checked = *identity;
    m->pass(Step::Checked);
    return std::nullopt;
}

Result<QString> Restore::replace(const QDateTime& now) {
    if (!isPrepared())
        return Error{
            QStringLiteral("No checked backup is waiting to be restored; the database was not replaced.")};
    const QString target = QFileInfo(m->config.dataPath).absoluteFilePath();
    const QString folder = QFileInfo(target).absolutePath();
    const QString work = m->work;
    auto fail = [&](const QString& why) {
        discard();
        return Error{why};
    };
    // Renaming over a link would replace the link, not the database it names.
    if (QFileInfo(target).isSymLink())
        return fail(QStringLiteral("DataPath names %1, which is a link; the database was not replaced.")
                        .arg(QDir::toNativeSeparators(target)));
    if (identityOf(work) != std::optional<Identity>(m->checked))
        return fail(
            QStringLiteral("The checked file %1 was changed after its check; the database was not replaced.")
                .arg(QDir::toNativeSeparators(work)));

    // A journal left by a crash belongs to the old file, even when that file is lost:
    // beside the new one the engine would play it back into it.
    const QStringList sideFiles = {QStringLiteral("-journal"), QStringLiteral("-wal")};
    auto hasSideFiles = [&] {
        return QFileInfo::exists(target + sideFiles[0]) || QFileInfo::exists(target + sideFiles[1]);
    };
    QString kept;
    const bool hadDatabase = QFileInfo::exists(target);
    if (hadDatabase || hasSideFiles()) {
        const QString stamp = now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
        auto taken = [](const QString& name) {
            return QFileInfo::exists(name) || QFileInfo::exists(name + QStringLiteral("-journal")) ||
                   QFileInfo::exists(name + QStringLiteral("-wal"));
        };
        kept = target + QStringLiteral(".before-restore-") + stamp;
        for (int n = 2; taken(kept); ++n)
            kept = target + QStringLiteral(".before-restore-%1-%2").arg(stamp).arg(n);

        if (hadDatabase) {
            // Let the engine roll a crash's journal back into the old file first. One that
            // cannot be opened keeps its journal: it goes aside with the old file below.
            if (hasSideFiles())
                (void)Database::open(target, m->config.databasePassword);
            // A second name for the old file: the database's own name never goes missing.
            if (::link(QFile::encodeName(target).constData(), QFile::encodeName(kept).constData()) != 0 &&
                !QFile::copy(target, kept))
                return fail(
                    QStringLiteral("The current database could not be kept as %1; nothing was replaced.")
                        .arg(kept));
        }
        for (const QString& side : sideFiles)
            if (QFileInfo::exists(target + side) && !renameOver(target + side, kept + side))
                return fail(
                    QStringLiteral("%1 could not be moved aside; nothing was replaced.").arg(target + side));
        // The old file's second name must outlive a power cut before its first one is given away.
        if (Status s = syncFolder(folder); !s)
            return fail(s.error() + QStringLiteral("; nothing was replaced."));
        m->pass(Step::OldKept);
        if (!hadDatabase)
            kept.clear(); // only its journal was left to keep
    }
    QFile::setPermissions(work, kPrivate);
    if (!renameOver(work, target))
        return fail(
            QStringLiteral("The restored file could not take the name %1; the database was not replaced.")
                .arg(target));
    m->work.clear();
    m->pass(Step::Replaced);
    (void)syncFolder(folder); // done: a failure here could undo nothing
    m->alone.reset();
    m->lock.reset();
    return kept;
}

namespace {

// "another house: "Name" (this house is "Name")", a house without a name said so.
QString twoHouses(const Restore& restore) {
    const QString theirs = restore.backupHouse().isEmpty()
                               ? QStringLiteral("one with no name")
                               : QStringLiteral("\"%1\"").arg(restore.backupHouse());
    const QString ours = restore.currentHouse().isEmpty()
                             ? QStringLiteral("this house has no name")
                             : QStringLiteral("this house is \"%1\"").arg(restore.currentHouse());
    return QStringLiteral("another house: %1 (%2)").arg(theirs, ours);
}

} // namespace

QString overwriteQuestion(const Restore& restore) {
    if (!restore.isOtherHouse())
        return kOverwriteQuestion;
    return QStringLiteral("This backup is of %1.\n%2").arg(twoHouses(restore), kOverwriteQuestion);
}

QString otherHouseRefusal(const Restore& restore, const QString& file) {
    return QStringLiteral("%1 is a backup of %2.\n%3\nTo restore it all the same, add --other-house.")
        .arg(QDir::toNativeSeparators(file), twoHouses(restore), kUnchanged);
}

QString restoredText(const QString& keptPath) {
    if (keptPath.isEmpty())
        return kRestored;
    return kRestored + QStringLiteral("\nThe database it replaced is kept as %1.")
                           .arg(QDir::toNativeSeparators(keptPath));
}

} // namespace restore
} // namespace dorudi
