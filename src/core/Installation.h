#pragma once

#include "core/AppConfig.h"
#include "core/Result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "core/ServerSchema.h"

namespace dorudi {
class BackgroundJob;
class Database;

// The home folder of one house: Settings.ini, the database, Documents/, Backup/, ...
namespace installation {

// The message every failed database open shows before the program ends.
inline const QString kDatabaseNotFound = QStringLiteral(
    "Database not found in Default Location, Please make sure that Database is present or non currupted. "
    "Software Will Terminate Now");

// What the desk program shows before it ends on a house it cannot open: the reason
// (naming the setting where it lies), then the message above.
QString startFailureText(const QString& reason);

QString defaultHome();
// Working folders, relative to the home folder, in the order they are made.
const QStringList& workingFolders();
Status createWorkingFolders(const QString& home);
// The start-up lines of Documents/EncKey.kvq and Documents/EncList.kvq, each appended
// only when the file does not hold it yet.
Status appendKeyLines(const QString& home);
// The working folders, and an older installation's settings narrowed to their owner.
Status prepareFolders(const QString& home);
// prepareFolders, then the key files' lines.
Status prepareHome(const QString& home);

// Removes the work files an interrupted run (killed, or cut off by a power cut) left in
// the house's folders, by their exact names and only in the folder each is made in,
// never a file the program did not make:
// - in Backup: a backup's snapshot or work file once no run holds it (and it is older
//   than kLeftoverSettleSeconds);
// - beside the database: a restore's decoded database once no restore holds the house (a day old where
//   the house's work lock cannot be had);
// - in Documents and RoomImage, staged documents and photos, and in Documents/Expo,
//   half-written exports, once they are a day old:
//   younger ones may belong to a run still waiting for the operator.
// Files set aside while a stored one was replaced are kept: they may be the only copy
// of a document. Lock files are never touched.
inline constexpr int kLeftoverSettleSeconds = 60;
void removeLeftovers(const QString& home, const QString& dataPath, const QDateTime& now);
// The same for a backup's snapshot and work files in a folder backups are written to.
void removeBackupLeftovers(const QString& folder, const QDateTime& now);

// The names of those work files, made here and recognised above:
// a backup's: its final name, the time of day as a fraction of a day, a millisecond
// tick and a random number, all digits;
QString backupWorkFile(const QString& finalName, const QDateTime& now);
// a snapshot of a database in write-ahead mode, in the folder the backup goes to
// (a template for QTemporaryFile);
QString snapshotTemplate(const QString& folder);
// a restore's decoded database, beside the database (a template for QTemporaryFile).
QString restoreWorkTemplate(const QString& dataPath);

// The file DataPath names is a regular file (not a link, a folder or a device) that
// opens with the house's key and holds the house's tables. Writes nothing. Every
// command that works on the house, and the desk program, asks this first; its
// messages name the setting.
// `AlsoLost` lets a missing, empty or unreadable file pass: a restore asked to bring a
// lost or damaged database back may replace it (and keeps it beside the restored one),
// but never a file that plainly is no database (text, a picture, a document, a backup).
enum class Target { HouseDatabase, AlsoLost };
Status checkHouseDatabase(const AppConfig& config, Target target = Target::HouseDatabase);
// The part of that check that reads no page: what kind of file DataPath names.
Status checkHouseFile(const AppConfig& config, Target target = Target::HouseDatabase);
// The refusal, naming the setting, of a file that did not open as the house's database.
Status notThisHouse(const AppConfig& config, const QString& why);

// Opens the database named by Settings.ini and brings its tables up to date.
// `Later` leaves the reading of every page to the caller (see checkIntact).
enum class Check { Now, Later };
// A connection begun ahead of need: the key's derivation takes tens of milliseconds,
// better paid on a worker while the operator is still at the login window.
class EarlyOpening {
public:
    EarlyOpening();
    explicit EarlyOpening(const AppConfig& config);
    EarlyOpening(EarlyOpening&&) noexcept;
    EarlyOpening& operator=(EarlyOpening&&) noexcept;
    ~EarlyOpening(); // waits for an opening still under way

    bool begun() const { return m_job != nullptr; }
    // Until the opening has ended; its answer is kept for take().
    void wait();
    // Waits for the opening: the connection, or why there is none. Once.
    Result<std::unique_ptr<Database>> take();

private:
    std::unique_ptr<BackgroundJob> m_job;
    std::shared_ptr<std::optional<Result<std::unique_ptr<Database>>>> m_opened;
};
EarlyOpening openEarly(const AppConfig& config);
// `early`, when given, is the connection to use (its failure is this opening's failure).
Result<std::unique_ptr<Database>> openDatabase(const AppConfig& config, Check check = Check::Now,
                                               EarlyOpening early = {});
// Every page read and its structure checked: a damaged file is refused before anyone
// works on it. Reads the whole file: on a large house, most of a second.
Status checkIntact(Database& db);

// The house of the file DataPath names, copied to the server of Settings.ini's [Server]
// (serverschema::copyHouse: made there when missing, refused unless empty, checked), and only
// then InUse=Yes written there. The file stays as it was.
Result<serverschema::Copied> migrateToServer(const AppConfig& config);

// A new installation: folders, Settings.ini naming DIR/tvn.mdb, an empty encrypted
// database with the eleven tables and the splash picture. Refuses to touch an existing one.
Status initialise(const QString& home);

// Copies `source` over `target` in one step: a failure leaves the old target as it was.
Status copyReplacing(const QString& source, const QString& target);

// A path-safe file name made of typed text: nothing typed can leave its folder.
QString safeFileName(const QString& typed);

} // namespace installation
} // namespace dorudi
