#pragma once

#include <QString>

#include <functional>

class QObject;
class QThread;

namespace dorudi {

// A thread for a worker that lives as long as its owner (a connection of its own kept
// open between jobs). Work posted to it runs there, one job after another, in the order
// posted. The worker's state belongs to the owner and is touched only by posted work
// until finish() has returned.
class WorkerThread {
public:
    explicit WorkerThread(const QString& name);
    ~WorkerThread(); // finish()
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    void post(std::function<void()> work);
    // Runs every job posted so far, then ends the thread: the owner may then use the
    // worker's state on its own thread. Later posts are dropped.
    void finish();

private:
    QThread* m_thread;
    QObject* m_context; // lives on the thread: posted work is queued to it
};

} // namespace dorudi
