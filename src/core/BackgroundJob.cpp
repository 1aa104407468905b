#include "core/BackgroundJob.h"

#include <QThread>

namespace dorudi {

BackgroundJob::BackgroundJob(QObject* parent) : QObject(parent) {}

BackgroundJob::~BackgroundJob() {
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

bool BackgroundJob::wait(QDeadlineTimer deadline) { return !m_thread || m_thread->wait(deadline); }

void BackgroundJob::start(std::function<void(const Report&)> work) {
    if (m_thread)
        return;
    const Report report = [this](int percent) {
        QMetaObject::invokeMethod(
            this, [this, percent] { emit progress(percent); }, Qt::QueuedConnection);
    };
    m_thread = QThread::create([work = std::move(work), report] { work(report); });
    if (!objectName().isEmpty())
        m_thread->setObjectName(objectName());
    // Queued to this thread, after every progress report the work posted.
    connect(m_thread, &QThread::finished, this, [this] {
        m_thread->wait(); // "finished" comes just before the thread is really gone
        delete m_thread;
        m_thread = nullptr;
        emit finished();
    });
    m_thread->start();
}

} // namespace dorudi
