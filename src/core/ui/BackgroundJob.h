#pragma once

#include <QObject>

#include <functional>

class QThread;

namespace dorudi {

// Runs one long piece of work on a worker thread, so that the window keeps
// painting; its progress and its end arrive on the thread that owns the job.
class BackgroundJob : public QObject {
    Q_OBJECT
public:
    using Report = std::function<void(int)>;

    explicit BackgroundJob(QObject* parent = nullptr);
    ~BackgroundJob() override; // waits for work still running

    // `work` runs on the worker; it may call the report function it is given with percentages.
    void start(std::function<void(const Report&)> work);
    bool isRunning() const { return m_thread != nullptr; }

signals:
    void progress(int percent);
    void finished();

private:
    QThread* m_thread = nullptr;
};

} // namespace dorudi
