#pragma once

#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>

// Every entry under a folder with its time of change and, for files, a digest of
// its bytes: two equal snapshots mean nothing was written, made or removed there.
inline QMap<QString, QString> folderSnapshot(const QString& folder) {
    QMap<QString, QString> all;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString state = info.lastModified().toString(Qt::ISODateWithMs);
        QFile f(path);
        if (info.isFile() && f.open(QIODevice::ReadOnly))
            state += QString::fromLatin1(
                QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex());
        all.insert(path, state);
    }
    return all;
}
