#pragma once

#include <QStringList>
#include <QTextStream>

#include <optional>

namespace dorudi::cli {

// The value of "--home DIR" (or "--home=DIR"), else the default home folder.
QString homeFolder(const QStringList& args);

// True when the arguments name no command: the program's window starts.
bool wantsWindow(const QStringList& args);

// True for a command that draws pictures (the daily command's charts) and so needs a GUI application.
bool drawsPictures(const QStringList& args);

// Runs a command-line verb (init, backup, restore, he3, scramble, unscramble, words, help).
// Returns the exit code, or nothing when the arguments ask for the program's window.
std::optional<int> run(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace dorudi::cli
