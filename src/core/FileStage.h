#pragma once

#include "core/Result.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>

namespace dorudi {
class Transaction;

// Files written under temporary names in one folder and moved to their stored names
// only when the record that names them is stored. A file that is never put in place
// is removed with the stage, so a form that is refused or left changes no stored file.
class FileStage {
public:
    explicit FileStage(QString folder);
    ~FileStage();
    FileStage(const FileStage&) = delete;
    FileStage& operator=(const FileStage&) = delete;

    const QString& folder() const { return m_folder; }

    // A new, empty, private temporary file in the folder for `key`, replacing the one
    // staged earlier for that key; returns its path.
    Result<QString> reserve(int key);
    bool has(int key) const { return m_staged.contains(key); }
    QList<int> keys() const { return m_staged.keys(); }
    void drop(int key);
    void clear();

    // Moves the staged files of `names` (key -> stored name in the folder) to their names
    // and commits `tx`: both happen or neither does. A file they replace is set aside
    // until the commit has succeeded, and put back when it has not.
    Status placeAndCommit(const QMap<int, QString>& names, Transaction& tx);

private:
    Status place(const QMap<int, QString>& names);
    void keepPlaced();
    void unplace();

    struct Move {
        int key;
        QString staged, target, aside;
    };
    QString m_folder;
    QMap<int, QString> m_staged;
    QList<Move> m_moves;
};

// `stem` + `tail`, or, while `taken` says that name is in use, stem + "-2" + tail,
// stem + "-3" + tail, ...; each made safe for a file name.
QString firstFreeFileName(const QString& stem, const QString& tail,
                          const std::function<bool(const QString&)>& taken);

} // namespace dorudi
