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

// A file the operator chose (a document, a picture, a file to scramble) must be an
// ordinary file: a pipe, a device or a folder would block or never end.
Status requireRegularFile(const QString& path);

} // namespace dorudi::files
