#pragma once

#include "core/Database.h"
#include "core/WorkerThread.h"
#include "rooms/Board.h"

#include <QByteArray>
#include <QDate>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace dorudi {

// Loads the board on a thread of its own, over a connection of its own, so the
// window keeps painting while a large house is read. The last answer is kept:
// when nothing was written to the database since (by any connection) and the
// day and order are the same, it is handed back without reading again.
class BoardLoader : public QObject {
    Q_OBJECT
public:
    BoardLoader(HouseAddress house, QObject* parent = nullptr);
    ~BoardLoader() override;

    // Starts a load; its progress and its answer carry the returned ticket.
    quint64 load(const QDate& today, bool sortedByState);
    // Work the shell hands over for this thread and connection: the day's run (it writes: on
    // a due day thousands of rows). Runs after the loads asked for before; its progress and its
    // answer, as the job returned it, carry the returned ticket.
    struct JobAnswer {
        QVariant value;
        bool boardChanged = false; // it wrote what the board shows: the kept answer is read again
    };
    using Job = std::function<JobAnswer(Database& db, const std::function<void(int)>& progress)>;
    quint64 runDay(Job job);

signals:
    void progress(quint64 ticket, int value);
    void loaded(quint64 ticket, const dorudi::BoardData& data);
    void failed(quint64 ticket, const QString& message);
    void dayRun(quint64 ticket, const QVariant& outcome);

private:
    class Worker;
    std::unique_ptr<Worker> m_worker;
    WorkerThread m_thread;
    quint64 m_lastTicket = 0;
};

} // namespace dorudi

Q_DECLARE_METATYPE(dorudi::BoardData)
