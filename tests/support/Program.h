/*
 * Runs the built program with the given arguments and returns its exit code and both output
 * streams as text.
 */
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// code stays -1 when the program did not exit normally, as after a crash.
struct Run {
    int code = -1;
    QString out, err;
};

// The program as the operator runs it, from `workingFolder` when given.
inline Run program(const QStringList& args, const QString& workingFolder = {}) {
    QProcess p;
    if (!workingFolder.isEmpty())
        p.setWorkingDirectory(workingFolder);
    p.start(QStringLiteral(DORUDI_PROGRAM), args);
    // Waits up to two minutes; if the program is still running, the whole test program stops.
    if (!p.waitForFinished(120000))
        qFatal("the program did not finish");
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}
