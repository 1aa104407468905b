#pragma once

#include <QDate>
#include <QDateTime>

#include <optional>

namespace dorudi {

// The one source of "now" and "today". Tests fix it; the program leaves it on the system time.
class Clock {
public:
    QDateTime now() const { return m_fixed ? *m_fixed : QDateTime::currentDateTime(); }
    QDate today() const { return now().date(); }

    void setFixed(const QDateTime& when) { m_fixed = when; }
    void setFixed(const QDate& day) { m_fixed = QDateTime(day, QTime(10, 0)); }
    void release() { m_fixed.reset(); }

private:
    std::optional<QDateTime> m_fixed;
};

} // namespace dorudi
