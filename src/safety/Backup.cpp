#include "safety/Backup.h"

#include "core/Database.h"
#include "core/Files.h"
#include "core/Schema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>

#include <chrono>
#include <cstdio>
#include <span>

#include <fcntl.h>
#include <sys/file.h>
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

// A new file readable by its owner only, flushed to the disk.
Status writeDurably(const QString& path, const std::uint8_t* data, qint64 size) {
    return files::writePrivateDurably(path, reinterpret_cast<const char*>(data), size);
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
Status onlineCopy(Database& db, const QByteArray& key, const QString& folder, he3::Bytes& plain) {
    QTemporaryFile snapshot(QDir(folder).filePath(QStringLiteral(".tvn-snapshot-XXXXXX")));
    if (!snapshot.open())
        return Status::failure(QStringLiteral("No room for the copy of the database: %1").arg(snapshot.errorString()));
    ::flock(snapshot.handle(), LOCK_EX); // a run at work, not a leftover
    if (Status s = db.copyTo(snapshot.fileName(), key); !s)
        return s;
    QFile copy(snapshot.fileName());
    if (!copy.open(QIODevice::ReadOnly))
        return Status::failure(copy.errorString());
    plain.resize(static_cast<std::size_t>(copy.size()));
    if (copy.read(reinterpret_cast<char*>(plain.data()), copy.size()) != copy.size())
        return Status::failure(copy.errorString());
    return {};
}

} // namespace

namespace backup {

QString backupFolder(const QString& home) { return QDir(home).filePath(kFolderName); }

QString dailyBackupPath(const QString& home, const QDate& day) {
    return QDir(backupFolder(home)).filePath(day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".tvn"));
}

QString manualBackupPath(const QString& folder) { return QDir(folder).filePath(kManualFileName); }

QString workFileFor(const QString& finalName, const QDateTime& now) {
    // The time of day as a fraction of a day, then a millisecond tick: two
    // backups never share a work file.
    const double dayFraction = now.time().msecsSinceStartOfDay() / 86400000.0;
    const auto tick = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
    return finalName + QString::number(dayFraction, 'g', 15) + QString::number(tick);
}

QString failureText(const Failure& failure) {
    if (failure.kind == Failure::Kind::FolderNotWritable)
        return QStringLiteral("The folder %1 cannot be written to.\nPlease insert a disk to backup your data\n%2")
            .arg(QDir::toNativeSeparators(failure.folder), failure.description);
    return QStringLiteral("%1\n%2").arg(failure.number).arg(failure.description);
}

bool failureIsWarning(const Failure& failure) { return failure.kind == Failure::Kind::FolderNotWritable; }

std::optional<Failure> write(const AppConfig& config, const QString& destination, const QDateTime& now,
                             const he3::Progress& progress) {
    auto other = [](const QString& why) { return Failure{Failure::Kind::Other, he3::kErrorNumber, kEncodeSource, why, {}}; };
    const QString source = config.dataPath;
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

    // The picture of the database is taken in memory, never on the home's disk: a
    // backup to another disk still works when the home's disk is full.
    he3::Bytes plain;
    {
        auto db = Database::open(source, config.databasePassword);
        if (!db)
            return other(db.error());
        if ((*db)->writeAheadLogged()) {
            if (Status s = onlineCopy(**db, config.databasePassword, folder, plain); !s)
                return other(s.error());
        } else if (Status s = (*db)->readFileBytes([&plain](std::size_t n) {
                       plain.resize(n);
                       return plain.data();
                   });
                   !s) {
            return other(s.error());
        }
    }

    he3::Outcome encoded = he3::encode(plain, progress);
    plain = he3::Bytes();
    if (!encoded.ok)
        return other(QString::fromStdString(encoded.error.description));

    const QString work = workFileFor(destination, now);
    if (Status s = files::writePrivateDurably(work, reinterpret_cast<const char*>(encoded.data.data()),
                                              static_cast<qint64>(encoded.data.size()), destination);
        !s) {
        if (!QFileInfo(folder).isWritable())
            return Failure{Failure::Kind::FolderNotWritable, he3::kErrorNumber, kEncodeSource, s.error(), folder};
        return other(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(destination), s.error()));
    }
    return std::nullopt;
}

std::optional<Failure> writeDaily(const AppConfig& config, const QDateTime& now, const he3::Progress& progress) {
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
        return Status::failure(QStringLiteral("These files could not be deleted: %1").arg(left.join(QStringLiteral(", "))));
    return {};
}

QString workFilePath(const QString& dataPath) {
    return QFileInfo(dataPath).absoluteDir().filePath(QStringLiteral("VOZO1tmpCF.tmp"));
}

QString refusalText(const Refusal& r) {
    const QString file = QDir::toNativeSeparators(r.file);
    switch (r.kind) {
    case Refusal::Kind::Undecodable: break;
    case Refusal::Kind::NotThisHouse:
        return QStringLiteral("%1 is not a backup of this house's database (%2).\n%3").arg(file, r.detail, kUnchanged);
    case Refusal::Kind::Damaged:
        return QStringLiteral("The backup %1 is damaged (%2).\n%3").arg(file, r.detail, kUnchanged);
    }
    return kUnableToGetBackup;
}

std::optional<Refusal> prepare(const QString& backupFile, const AppConfig& config, const he3::Progress& progress) {
    const QString work = workFilePath(config.dataPath);
    QFile::remove(work);
    auto refuse = [&](Refusal::Kind kind, const QString& detail) {
        QFile::remove(work);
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
        if (Status s = writeDurably(work, decoded.data.data(), static_cast<qint64>(decoded.data.size())); !s)
            return refuse(Refusal::Kind::Undecodable, QStringLiteral("Cannot write %1: %2").arg(work, s.error()));
    }
    auto opened = Database::open(work, config.databasePassword);
    if (!opened)
        return refuse(Refusal::Kind::NotThisHouse,
                      QStringLiteral("it does not open with this installation's database password"));
    Database& db = **opened;
    if (Status s = db.checkIntegrity(); !s) {
        opened->reset();
        return refuse(Refusal::Kind::Damaged, s.error());
    }
    const int version = db.userVersion();
    if (version > schema::kVersion) {
        opened->reset();
        return refuse(Refusal::Kind::NotThisHouse, QStringLiteral("it was written by a newer version of the program"));
    }
    for (const QString& table : schema::tableNames()) {
        Result<QString> found =
            db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE"),
                      {table});
        if (!found || found->toInt() == 0) {
            opened->reset();
            return refuse(Refusal::Kind::NotThisHouse, QStringLiteral("it has no table %1").arg(table));
        }
    }
    return std::nullopt;
}

void discard(const AppConfig& config) { QFile::remove(workFilePath(config.dataPath)); }

Result<QString> replace(const AppConfig& config, const QDateTime& now, const Checkpoint& checkpoint) {
    const QString target = QFileInfo(config.dataPath).absoluteFilePath();
    const QString folder = QFileInfo(target).absolutePath();
    const QString work = workFilePath(target);
    if (!QFileInfo(work).isFile())
        return Error{QStringLiteral("The restored file %1 is missing.").arg(work)};

    QString kept;
    if (QFileInfo::exists(target)) {
        const QString stamp = now.toString(QStringLiteral("yyyyMMdd-HHmmss"));
        kept = target + QStringLiteral(".before-restore-") + stamp;
        for (int n = 2; QFileInfo::exists(kept); ++n)
            kept = target + QStringLiteral(".before-restore-%1-%2").arg(stamp).arg(n);

        // A journal left by a crash belongs to the old file: let the engine roll
        // it back, else keep it with the old file, never beside the new one.
        const QStringList sideFiles = {QStringLiteral("-journal"), QStringLiteral("-wal")};
        if (QFileInfo::exists(target + sideFiles[0]) || QFileInfo::exists(target + sideFiles[1]))
            Database::open(target, config.databasePassword);

        // A second name for the old file: the database's own name never goes missing.
        if (::link(QFile::encodeName(target).constData(), QFile::encodeName(kept).constData()) != 0 &&
            !QFile::copy(target, kept))
            return Error{QStringLiteral("The current database could not be kept as %1; nothing was replaced.").arg(kept)};
        for (const QString& side : sideFiles)
            if (QFileInfo::exists(target + side) && !renameOver(target + side, kept + side))
                return Error{QStringLiteral("%1 could not be moved aside; nothing was replaced.").arg(target + side)};
        syncFolder(folder);
        if (checkpoint)
            checkpoint(Step::OldKept);
    }
    QFile::setPermissions(work, kPrivate);
    if (!renameOver(work, target))
        return Error{QStringLiteral("The restored file could not take the name %1; the database was not replaced.").arg(target)};
    if (checkpoint)
        checkpoint(Step::Replaced);
    syncFolder(folder);
    return kept;
}

QString restoredText(const QString& keptPath) {
    if (keptPath.isEmpty())
        return kRestored;
    return kRestored + QStringLiteral("\nThe database it replaced is kept as %1.").arg(QDir::toNativeSeparators(keptPath));
}

} // namespace restore
} // namespace dorudi
