#include "core/HouseLock.h"

#include "core/Files.h"

#include <QDir>
#include <QFile>
#include <QLockFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace dorudi::houselock {
namespace {

enum class Outcome { Held, Taken, Failed };

struct Attempt {
    Outcome outcome;
    Held lock;
    QString why;
};

Attempt tryHold(const QString& path) {
    auto lock = std::make_unique<QLockFile>(path);
    // Age says nothing here: the desk program holds its lock all day. Only a lock
    // whose process is gone is stale.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        // QLockFile makes its file with the umask's modes; like every file of the house it is the owner's
        // alone. It holds only a process id: the lock works as well when its modes stay.
        (void)files::makePrivate(path);
        return {Outcome::Taken, std::move(lock), {}};
    }
    if (lock->error() == QLockFile::LockFailedError)
        return {Outcome::Held, nullptr, {}};
    return {Outcome::Failed, nullptr,
            QStringLiteral("The lock file %1 cannot be made: its folder cannot be written.")
                .arg(QDir::toNativeSeparators(path))};
}

} // namespace

QString lockFolder(const QString& dataPath) {
    const QFileInfo db(dataPath);
    const QString real = db.canonicalFilePath();
    if (!real.isEmpty())
        return QFileInfo(real).absolutePath();
    // A lost database still has its folder.
    const QString folder = QFileInfo(db.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? db.absolutePath() : folder;
}

QString workPath(const QString& dataPath) { return QDir(lockFolder(dataPath)).filePath(kWorkFileName); }

FileLock::~FileLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {

int openWorkFile(const QString& dataPath) {
    return ::open(QFile::encodeName(workPath(dataPath)).constData(),
                  O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

Result<WorkHeld> holdWork(const QString& dataPath, int how, const QString& busy) {
    const int fd = openWorkFile(dataPath);
    if (fd < 0)
        return WorkHeld();
    int r;
    do
        r = ::flock(fd, how | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r == 0)
        return std::make_unique<FileLock>(fd);
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK)
        return Error{busy};
    // A file system without locks cannot tell; nothing else can take it there either.
    return WorkHeld();
}

} // namespace

Result<WorkHeld> holdForWork(const QString& dataPath) {
    return holdWork(dataPath, LOCK_SH, kRestoreUnderWay);
}

Result<WorkHeld> holdForRestore(const QString& dataPath) {
    const int fd = openWorkFile(dataPath);
    if (fd < 0)
        return Error{QStringLiteral("The lock file %1 cannot be made: %2")
                         .arg(QDir::toNativeSeparators(workPath(dataPath)),
                              QString::fromLocal8Bit(std::strerror(errno)))};
    ::close(fd);
    return holdWork(dataPath, LOCK_EX, kWorkUnderWay);
}

Status makeWorkLockFile(const QString& dataPath) {
    const int fd = openWorkFile(dataPath);
    if (fd < 0)
        return Status::failure(QStringLiteral("The lock file %1 cannot be made: %2")
                                   .arg(QDir::toNativeSeparators(workPath(dataPath)),
                                        QString::fromLocal8Bit(std::strerror(errno))));
    ::close(fd);
    return {};
}

QString deskPath(const QString& dataPath) { return QDir(lockFolder(dataPath)).filePath(kDeskFileName); }
QString restorePath(const QString& dataPath) { return QDir(lockFolder(dataPath)).filePath(kRestoreFileName); }

Result<Held> holdDesk(const QString& dataPath, Holder holder) {
    Attempt a = tryHold(deskPath(dataPath));
    if (a.outcome == Outcome::Taken)
        return std::move(a.lock);
    if (a.outcome == Outcome::Failed)
        return Error{a.why};
    // A command-line restore holds this lock too, so that no program opens the file it replaces.
    if (tryHold(restorePath(dataPath)).outcome == Outcome::Held)
        return Error{
            holder == Holder::DeskProgram
                ? QStringLiteral("A restore of this house's database is under way. Start the program again "
                                 "once it has finished.")
                : QStringLiteral("Another restore of this house's database is under way.")};
    const QString where = QDir::toNativeSeparators(lockFolder(dataPath));
    return Error{
        holder == Holder::DeskProgram
            ? QStringLiteral("Dorudi D EZ is already open on this house (%1). Use the window that is open, "
                             "or close it before starting the program again.")
                  .arg(where)
            : QStringLiteral("The desk program is open on this house (%1): close it before restoring, or "
                             "restore from its System screen.")
                  .arg(where)};
}

Result<Held> holdRestore(const QString& dataPath) {
    Attempt a = tryHold(restorePath(dataPath));
    if (a.outcome == Outcome::Taken)
        return std::move(a.lock);
    if (a.outcome == Outcome::Failed)
        return Error{a.why};
    return Error{QStringLiteral("Another restore of this house's database is under way.")};
}

} // namespace dorudi::houselock
