#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

namespace dorudi {
class BackgroundJob;

// Reads every page of the database on a thread of its own, over a connection of
// its own with a small page cache: on a large house that takes most of a second,
// which the window spends painting instead of waiting.
class IntegrityCheck : public QObject {
    Q_OBJECT
public:
    IntegrityCheck(QString databasePath, QByteArray key, QObject* parent = nullptr);
    ~IntegrityCheck() override; // waits for a check under way (its job does)

    void start();
    bool passed() const { return m_finished && m_problem.isEmpty(); }

signals:
    // `problem` is empty when the file is sound.
    void done(const QString& problem);

private:
    QString m_path;
    QByteArray m_key;
    BackgroundJob* m_job;
    bool m_started = false;
    bool m_finished = false;
    QString m_problem;
};

} // namespace dorudi
