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

} // namespace dorudi::houselock
