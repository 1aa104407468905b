#pragma once

#include <QDeadlineTimer>
#include <QObject>

#include <functional>

class QThread;

namespace dorudi {

// Runs one piece of work on a thread of its own, so that the caller's thread goes on
// (the window keeps painting); its progress and its end arrive on the thread that owns
// the job. One job at a time: start it again once it has finished.
class BackgroundJob : public QObject {
    Q_OBJECT
public:
    using Report = std::function<void(int)>;

    explicit BackgroundJob(QObject* parent = nullptr);
    ~BackgroundJob() override; // waits for work still running

    // `work` runs on the worker; it may call the report function it is given with percentages.
    void start(std::function<void(const Report&)> work);
    bool isRunning() const { return m_thread != nullptr; }
    // For an owner that needs the work done now: true once it has ended (its `finished`
    // still comes, through the owner's event loop).
    bool wait(QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

signals:
    void progress(int percent);
    void finished();

private:
    QThread* m_thread = nullptr;
};

} // namespace dorudi
