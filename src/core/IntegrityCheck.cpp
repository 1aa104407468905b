#include "core/IntegrityCheck.h"

#include "core/Database.h"
#include "core/Installation.h"

#include <QThread>

namespace dorudi {

IntegrityCheck::IntegrityCheck(QString databasePath, QByteArray key, QObject* parent)
    : QObject(parent), m_path(std::move(databasePath)), m_key(std::move(key)) {}

IntegrityCheck::~IntegrityCheck() {
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void IntegrityCheck::start() {
    if (m_thread)
        return;
    m_thread = QThread::create([this, path = m_path, key = m_key] {
        Status s;
        if (auto db = Database::open(path, key); !db) {
            s = Status::failure(db.error());
        } else {
            // The pages are read once: keeping them would only hold memory. Without it the check
            // reads the same.
            (void)(*db)->execScript(QStringLiteral("PRAGMA cache_size = -2048"));
            s = installation::checkIntact(**db);
        }
        const QString problem = s ? QString() : (s.error().isEmpty() ? QStringLiteral("unreadable") : s.error());
        QMetaObject::invokeMethod(
            this,
            [this, problem] {
                m_finished = true;
                m_problem = problem;
                emit done(problem);
            },
            Qt::QueuedConnection);
    });
    m_thread->setObjectName(QStringLiteral("IntegrityCheck"));
    m_thread->start();
}

} // namespace dorudi
