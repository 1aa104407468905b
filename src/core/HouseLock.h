#pragma once

#include "core/Result.h"

#include <QString>

#include <memory>

class QLockFile;

namespace dorudi::houselock {

// Lock files in the home folder. The desk program holds the first for its whole
// run; a restore holds the second from its check to its swap.
inline const QString kDeskFileName = QStringLiteral("dorudi.lock");
inline const QString kRestoreFileName = QStringLiteral("restore.lock");

QString deskPath(const QString& home);
QString restorePath(const QString& home);

// A lock held for as long as the object lives. A lock left by a process that has
// died is taken over; the lock of a live process never is, however old.
using Held = std::unique_ptr<QLockFile>;

// The desk program's lock, held by the desk program for its whole run and by a
// command-line restore for its own. Refused with a plain reason, for the one who
// asks, while another desk program runs on this house or a restore has it.
enum class Holder { DeskProgram, Restore };
Result<Held> holdDesk(const QString& home, Holder holder);
// A restore's lock; refused while another restore of this house is under way.
Result<Held> holdRestore(const QString& home);

// The house's work lock, a plain file that stays. Work on the database that must
// not lose its file under it (the day's run, every backup) holds it shared, so that
// any number of them run side by side; a restore holds it alone from its check to its
// swap. Released when the process ends, however it ends.
inline const QString kWorkFileName = QStringLiteral("house.lock");
QString workPath(const QString& home);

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

// Shared: refused (kRestoreUnderWay) while a restore holds the house. A home where the
// lock file cannot be made (a full or read-only disk) is worked on without it: a
// restore, which must write there, cannot take it either.
Result<WorkHeld> holdForWork(const QString& home);
// Alone: refused (kWorkUnderWay) while a daily run or a backup works on the house.
Result<WorkHeld> holdForRestore(const QString& home);
// Makes the lock file of a new or older installation, so that taking it later changes nothing in the folder.
Status makeWorkLockFile(const QString& home);

} // namespace dorudi::houselock
