#pragma once

#include "core/Result.h"

#include <QString>

#include <memory>

class QLockFile;

namespace dorudi::houselock {

// Lock files beside the database, found by its canonical path: two homes whose
// settings name one database share them. The desk program holds the first for its
// whole run; a restore holds the second from its check to its swap.
inline const QString kDeskFileName = QStringLiteral("dorudi.lock");
inline const QString kRestoreFileName = QStringLiteral("restore.lock");

// The folder of the locks of the database `dataPath` names.
QString lockFolder(const QString& dataPath);
QString deskPath(const QString& dataPath);
QString restorePath(const QString& dataPath);

// A lock held for as long as the object lives. A lock left by a process that has
// died is taken over; the lock of a live process never is, however old.
using Held = std::unique_ptr<QLockFile>;

// The desk program's lock, held by the desk program for its whole run and by a
// command-line restore for its own. Refused with a plain reason, for the one who
// asks, while another desk program runs on this house or a restore has it.
enum class Holder { DeskProgram, Restore };
Result<Held> holdDesk(const QString& dataPath, Holder holder);
// A restore's lock; refused while another restore of this house is under way.
Result<Held> holdRestore(const QString& dataPath);

// The house's work lock, a plain file that stays. Work on the database that must
// not lose its file under it (the day's run, every backup) holds it shared, so that
// any number of them run side by side; a restore holds it alone from its check to its
// swap. Released when the process ends, however it ends.
inline const QString kWorkFileName = QStringLiteral("house.lock");
QString workPath(const QString& dataPath);

class FileLock {
public:
    explicit FileLock(int fd) : m_fd(fd) {}
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int m_fd;
};
using WorkHeld = std::unique_ptr<FileLock>;

inline const QString kRestoreUnderWay =
    QStringLiteral("A restore of this house's database is under way; try again when it ends.");
inline const QString kWorkUnderWay =
    QStringLiteral("A daily run or a backup is under way on this house; try again when it ends.");

// Shared: refused (kRestoreUnderWay) while a restore holds the house. A database folder
// where the lock file cannot be made (a full or read-only disk) is worked on without
// it: a restore, which must write there, cannot take it either.
Result<WorkHeld> holdForWork(const QString& dataPath);
// Alone: refused (kWorkUnderWay) while a daily run or a backup works on the house.
Result<WorkHeld> holdForRestore(const QString& dataPath);
// Makes the lock file of a new or older installation, so that taking it later changes nothing in the folder.
Status makeWorkLockFile(const QString& dataPath);

} // namespace dorudi::houselock
