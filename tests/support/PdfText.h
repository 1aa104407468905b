#pragma once

#include <QProcess>
#include <QString>
#include <QtGlobal>

// The PDF's text as a reader sees it, blanks folded.
inline QString pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        qFatal("pdftotext failed on %s", qPrintable(pdf));
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}
