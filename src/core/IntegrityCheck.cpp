/*
 * Checks a database file off the calling thread and reports the outcome once through done().
 * start() hands a BackgroundJob work that opens a separate connection from copies of the path and
 * key, runs installation::checkIntact, and writes any problem into a shared string. The job's
 * finished handler then copies that string into m_problem, sets m_finished and emits done().
 */
#include "core/IntegrityCheck.h"

#include "core/BackgroundJob.h"
#include "core/Database.h"
#include "core/Installation.h"

#include <memory>

namespace dorudi {

IntegrityCheck::IntegrityCheck(QString databasePath, QByteArray key, QObject* parent)
    : QObject(parent), m_path(std::move(databasePath)), m_key(std::move(key)),
      m_job(new BackgroundJob(this)) {
    m_job->setObjectName(QStringLiteral("IntegrityCheck"));
}

IntegrityCheck::~IntegrityCheck() = default;

void IntegrityCheck::start() {
    // A second start() does nothing, so the finished handler is connected once and done() fires at
    // most once.
    if (m_started)
        return;
    m_started = true;
    // The string is shared by the worker and the finished handler, so the worker never writes a
    // member of this object.
    auto problem = std::make_shared<QString>();
    connect(m_job, &BackgroundJob::finished, this, [this, problem] {
        m_finished = true;
        m_problem = *problem;
        emit done(m_problem);
    });
    m_job->start([problem, path = m_path, key = m_key](const BackgroundJob::Report&) {
        Status s;
        if (auto db = Database::open(path, key); !db) {
            s = Status::failure(db.error());
        } else {
            // The pages are read once: keeping them would only hold memory. Without it the check
            // reads the same.
            (void)(*db)->execScript(QStringLiteral("PRAGMA cache_size = -2048"));
            s = installation::checkIntact(**db);
        }
        *problem = s ? QString() : (s.error().isEmpty() ? QStringLiteral("unreadable") : s.error());
    });
}

} // namespace dorudi
