#include "rooms/BoardLoader.h"

#include "core/Database.h"

#include <memory>

namespace dorudi {

// Lives on the loader's thread: only the work posted there touches it.
class BoardLoader::Worker {
public:
    Worker(BoardLoader& owner, HouseAddress house) : m_owner(owner), m_house(std::move(house)) {}

    bool open(quint64 ticket) {
        if (m_db)
            return true;
        auto db = Database::open(m_house);
        if (!db) {
            report([ticket, message = db.error()](BoardLoader& o) { emit o.failed(ticket, message); });
            return false;
        }
        m_db = std::move(*db);
        return true;
    }

    void runDay(quint64 ticket, const Job& job) {
        if (!open(ticket))
            return;
        JobAnswer day = job(*m_db, [this, ticket](int value) {
            report([ticket, value](BoardLoader& o) { emit o.progress(ticket, value); });
        });
        // What this connection writes does not move data_version.
        if (day.boardChanged)
            m_cached = false;
        report([ticket, value = std::move(day.value)](BoardLoader& o) { emit o.dayRun(ticket, value); });
    }

    void run(quint64 ticket, const QDate& today, bool sorted) {
        if (!open(ticket))
            return;
        // data_version moves whenever another connection commits to the file.
        auto read = m_db->scalar(QStringLiteral("PRAGMA data_version"));
        const QString version = read ? *read : QString();
        if (m_cached && !version.isEmpty() && version == m_version && today == m_today &&
            sorted == m_sorted) {
            report([ticket, data = m_data](BoardLoader& o) {
                emit o.progress(ticket, 60); // where a full read ends
                emit o.loaded(ticket, data);
            });
            return;
        }
        BoardData data = board::load(*m_db, today, sorted, [this, ticket](int value) {
            report([ticket, value](BoardLoader& o) { emit o.progress(ticket, value); });
        });
        if (!data.error.isEmpty()) { // never kept as the answer to the next read
            report([ticket, error = data.error](BoardLoader& o) { emit o.failed(ticket, error); });
            return;
        }
        data.readNo = ++m_reads;
        m_cached = true;
        m_version = version;
        m_today = today;
        m_sorted = sorted;
        m_data = data;
        report([ticket, data = std::move(data)](BoardLoader& o) { emit o.loaded(ticket, data); });
    }

private:
    template <typename F>
    void report(F f) {
        QMetaObject::invokeMethod(
            &m_owner, [this, f = std::move(f)] { f(m_owner); }, Qt::QueuedConnection);
    }

    BoardLoader& m_owner;
    HouseAddress m_house;
    std::unique_ptr<Database> m_db;
    bool m_cached = false;
    quint64 m_reads = 0;
    QString m_version;
    QDate m_today;
    bool m_sorted = false;
    BoardData m_data;
};

BoardLoader::BoardLoader(HouseAddress house, QObject* parent)
    : QObject(parent), m_worker(std::make_unique<Worker>(*this, std::move(house))),
      m_thread(QStringLiteral("BoardLoader")) {
    // The key's derivation is paid while the window is still coming up; a failure
    // here is reported again, with its ticket, by the first load.
    m_thread.post([w = m_worker.get()] { w->open(0); });
}

// What was asked runs to its end (its answers, posted to this object, are dropped with it).
BoardLoader::~BoardLoader() { m_thread.finish(); }

quint64 BoardLoader::runDay(Job job) {
    const quint64 ticket = ++m_lastTicket;
    m_thread.post([w = m_worker.get(), ticket, job = std::move(job)] { w->runDay(ticket, job); });
    return ticket;
}

quint64 BoardLoader::load(const QDate& today, bool sortedByState) {
    const quint64 ticket = ++m_lastTicket;
    m_thread.post(
        [w = m_worker.get(), ticket, today, sortedByState] { w->run(ticket, today, sortedByState); });
    return ticket;
}

} // namespace dorudi
