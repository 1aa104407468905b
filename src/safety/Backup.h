#pragma once

#include "core/AppConfig.h"
#include "core/Result.h"
#include "safety/Huffman.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace dorudi {
class Database;

// Backups of the house's database and their restore. Plain logic: the System
// screen, the board's Exit, the restore screen and the command line all call it.
namespace backup {

inline const QString kManualFileName = QStringLiteral("tvn.tvn");
inline const QString kFolderName = QStringLiteral("Backup");

// Texts of the exit backup's panel over the board.
inline const QString kExitPanelText =
    QStringLiteral("Please Wait While System Takes Backup of Your Database");
inline const QString kExitFileLine = QStringLiteral("Backup File Name and Path ->   ");

QString backupFolder(const QString& home);
// Backup/yyyymmdd.tvn: one file a day, the day's last exit.
QString dailyBackupPath(const QString& home, const QDate& day);
// tvn.tvn in a folder the operator chose.
QString manualBackupPath(const QString& folder);
// A backup is written here first and takes its final name only once it is whole on disk.
QString workFileFor(const QString& finalName, const QDateTime& now);

// A backup that could not be written, in the form the container's own errors take.
struct Failure {
    enum class Kind { MissingSource, FolderNotWritable, Busy, Other };
    Kind kind = Kind::Other;
    qint32 number = he3::kErrorNumber;
    QString source;
    QString description;
    QString folder; // FolderNotWritable: the folder that refused the file
};
// What the operator is shown: a warning for a folder that cannot be written, the
// reason alone while a restore holds the house, else the error number and its description.
QString failureText(const Failure& failure);
bool failureIsWarning(const Failure& failure);

// Writes the database that `config` names, encoded, to `destination`. The
// picture is the file's own encrypted bytes, read while a read transaction keeps
// writers from committing (a file in write-ahead mode is copied by the engine into
// a snapshot beside `destination` first), so it holds only committed rows even
// while the program writes, and it stays encrypted with the database key. It is
// written to a work file of its own, flushed to disk and renamed over
// `destination`: an older file of that name stays whole until the new one is.
// Holds the house's work lock shared meanwhile (refused, Busy, during a restore)
// and first clears what a killed backup left in that folder. Safe to run on a
// worker thread.
std::optional<Failure> write(const AppConfig& config, const QString& destination, const QDateTime& now,
                             const he3::Progress& progress = {});
// The day's file in the backup folder, which is created when missing.
std::optional<Failure> writeDaily(const AppConfig& config, const QDateTime& now,
                                  const he3::Progress& progress = {});

} // namespace backup

namespace restore {

inline const QString kNoBackupToRestore = QStringLiteral("There is no Backup File to restore.");
inline const QString kNoBackupToDelete = QStringLiteral("There is no Backup File to delete.");
inline const QString kEnterValidName = QStringLiteral("Please enter valid backup file name");
inline const QString kDeleteQuestion =
    QStringLiteral("Deleting file cannot be undo. Do you want continue deleting Backup File/s");
inline const QString kOverwriteQuestion =
    QStringLiteral("Do you want to overwrite the current Database file wth this newly restored file?");
inline const QString kRestored =
    QStringLiteral("The backup file was successfully restored and it is now ready to use.");
inline const QString kDataRestored = QStringLiteral("Data Restored");
inline const QString kUnableToGetBackup =
    QStringLiteral("Unable to get the backup file please choose the drive properly");
inline const QString kClickStart = QStringLiteral("Click 'Start' button to continue restoring file.");
inline const QString kCopying = QStringLiteral("Copying File, please wait...");
inline const QString kUnchanged = QStringLiteral("The current database has not been changed.");

struct ListedFile {
    QString name;
    QString path;
    qint64 size = 0;
    QDateTime modified;
};
// Every file of the backup folder, by name.
QList<ListedFile> listBackupFiles(const QString& home);
// Megabytes with one decimal: 2,411,724 bytes are "2.3 MB".
QString sizeText(qint64 bytes);
// "Mar - 05 - 2024"
QString dateText(const QDate& day);
// The chosen file's description above its path.
QString fileCaption(const ListedFile& file);
// Deletes the named files of the backup folder, read-only ones too.
Status deleteFiles(const QString& home, const QStringList& names);

// A restore decodes the backup into a work file of its own beside the database
// (so that the replacement is one rename on one disk), named after the database:
// "<database file name>.restore-XXXXXX.tmp". A run killed mid-way leaves one behind.
QString workFileTemplate(const QString& dataPath);
// The names of such work files in the database's folder, for QDir's name filters.
QString workFileFilter(const QString& dataPath);

// Why a backup was refused. The database has not been touched.
struct Refusal {
    // Undecodable: the container could not be read or decoded; NotWritten: it was,
    // but its database could not be put (or kept) beside the house's.
    enum class Kind { Undecodable, NotWritten, NotThisHouse, Damaged, Foreign, Busy };
    Kind kind = Kind::Undecodable;
    QString file;
    QString detail;
};
// What the operator is shown for a refusal.
QString refusalText(const Refusal& refusal);

// The points a restore passes, for a test that acts there: the backup has been
// checked and waits for its swap; the old database has a second name; the new one
// has taken its place.
enum class Step { Checked, OldKept, Replaced };
using Checkpoint = std::function<void(Step)>;

// One restore, from its check to its swap. While it is prepared it holds the
// house's restore lock, the house's work lock alone and its own work file: a second
// restore, a daily run or a backup of the house is refused until this one is
// replaced, discarded or destroyed (and it is refused while one of them runs), and
// only the file that was checked can take the database's place.
class Restore {
public:
    explicit Restore(AppConfig config, Checkpoint checkpoint = {});
    ~Restore(); // discards what was prepared and not used
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

    // Decodes `backupFile` into the work file and proves it is a whole database of
    // this program that opens with the house's key and holds nothing but the house's
    // tables and the program's own indexes. A refused file leaves no work file.
    // Safe to run on a worker thread.
    std::optional<Refusal> prepare(const QString& backupFile, const he3::Progress& progress = {});
    bool isPrepared() const;
    QString workFile() const;
    // The house named in the backup's settings row and in the current database's.
    QString backupHouse() const;
    QString currentHouse() const;
    // The current database was read and its house's name differs from the backup's (a
    // name on one side only differs too): the operator must say so first.
    bool isOtherHouse() const;

    // Puts the checked work file in the database's place with one rename; the
    // replaced database stays beside it as "<name>.before-restore-yyyymmdd-hhmmss".
    // At every moment the database's name holds either the old file or the new one.
    // A journal the old file left goes with it, even when that file is lost.
    // Returns the kept file's path (empty when there was no database to keep).
    // The database must not be open. Ends the restore either way.
    Result<QString> replace(const QDateTime& now);
    // Removes the prepared work file and lets go of the lock.
    void discard();

private:
    struct State;
    std::unique_ptr<State> m;
};

// The question before the swap: the classic one, with a word first when the backup
// is of another house (and then No is the answer Enter gives).
QString overwriteQuestion(const Restore& restore);
// The command line cannot ask: another house's backup is refused unless asked for.
QString otherHouseRefusal(const Restore& restore, const QString& file);

// The message after a finished restore, naming the kept database.
QString restoredText(const QString& keptPath);

} // namespace restore

} // namespace dorudi
