#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QString>

class QSaveFile;

namespace dorudi::files {

// The house's files hold tenants' papers and the database password: every
// folder and file the program makes is for its owner alone (0700 / 0600).

// Creates the folder and any missing parent; the folder itself ends 0700,
// also when it was already there.
Status makePrivateFolder(const QString& path);
// Takes the group's and others' rights from an existing file or folder (0600 / 0700
// for the usual modes); the owner's rights stay.
Status makePrivate(const QString& path);
// Opens `file` for writing whole; the new content is 0600 before it takes its name.
Status openPrivate(QSaveFile& file);
// Replaces `path` with `bytes` in one step, 0600.
Status writePrivate(const QString& path, const QByteArray& bytes);
// Appends to `path`, creating it 0600 when missing.
Status appendPrivate(const QString& path, const QByteArray& bytes);
// Appends `line` and a line break to `path` unless one of its lines already reads
// `line`; the bytes already there stay as they are. Created 0600 when missing.
Status appendLineOnce(const QString& path, const QString& line);

// Writes `size` bytes into a new file at `path`, 0600, and flushes them to the disk;
// refused when `path` exists (the name of a work file must be the writer's own).
// While it is written the file is held (see heldByARun), so that a run killed
// half-way leaves a file the next run can tell from one still being written. With
// `renameTo`, the whole file then takes that name in one step, replacing an older
// file there only now. A failure removes the new file.
Status writePrivateDurably(const QString& path, const char* data, qint64 size, const QString& renameTo = {});
// Some run, of this program or another, is writing `path` at this moment.
bool heldByARun(const QString& path);
// Makes the renames done in `folder` survive a power cut.
Status syncFolder(const QString& folder);

// A file the operator chose (a document, a picture, a file to scramble) must be an
// ordinary file: a pipe, a device or a folder would block or never end.
Status requireRegularFile(const QString& path);

} // namespace dorudi::files
