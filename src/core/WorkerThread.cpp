#include "core/WorkerThread.h"

#include <QObject>
#include <QThread>

namespace dorudi {

WorkerThread::WorkerThread(const QString& name) : m_thread(new QThread), m_context(new QObject) {
    m_thread->setObjectName(name);
    m_context->moveToThread(m_thread);
    m_thread->start();
}

WorkerThread::~WorkerThread() {
    finish();
    delete m_thread;
}

void WorkerThread::post(std::function<void()> work) {
    if (m_context)
        QMetaObject::invokeMethod(m_context, std::move(work), Qt::QueuedConnection);
}

void WorkerThread::finish() {
    if (!m_context)
        return;
    // Queued behind what was posted before: the loop ends only once that has run.
    QMetaObject::invokeMethod(
        m_context, [thread = m_thread] { thread->quit(); }, Qt::QueuedConnection);
    m_thread->wait();
    delete m_context; // its thread has ended: nothing runs on it any more
    m_context = nullptr;
}

} // namespace dorudi
