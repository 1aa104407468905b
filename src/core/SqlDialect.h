#pragma once

#include <QString>

namespace dorudi::sqldialect {

// A statement written for the file's engine, as the server reads it to the same effect. What
// differs is rewritten here and nowhere else:
// - parameters ?N become $N (a bare ? takes the number after the highest so far);
// - INSERT OR REPLACE / OR IGNORE become ON CONFLICT on the first column named (each table
//   written that way has its key first);
// - LIKE becomes ILIKE (the file's LIKE ignores letter case);
// - CAST(x AS INTEGER) takes the leading whole number, as the file's does, not the nearest;
// - MAX and MIN of several values become the server's greatest and least, NULL when any is.
// - BEGIN IMMEDIATE, DEFERRED or EXCLUSIVE becomes BEGIN;
// - the temp schema is the server's pg_temp;
// - a name in double quotes is written in small letters, as the server made every name;
// - an ORDER BY puts NULL first going up and last going down, and sorts COLLATE NOCASE by A-Z
//   folded and every other character by its code, as the file does.
// Text in quotes is never touched. What both read alike (COLLATE NOCASE, date(), paise()) is
// the server schema's work.
QString forServer(const QString& sql);

// A table or index script of the file's engine as the server takes it: whole numbers as bigint,
// an integer key numbered by the server when none is given, an index made only where it is
// missing. forServer does the same to a CREATE statement.
QString forServerDdl(const QString& script);

} // namespace dorudi::sqldialect
