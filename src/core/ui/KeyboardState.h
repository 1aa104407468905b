#pragma once

#include <QObject>

namespace dorudi {

// Follows Caps Lock, Num Lock and Insert from the key events the program sees.
// Qt offers no lock-state query, so the state is learned: a lock key flips it,
// and a letter typed without Shift shows whether Caps Lock is on.
class KeyboardState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool capsLock() const { return m_caps; }
    bool numLock() const { return m_num; }
    bool insertMode() const { return m_insert; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void changed();

private:
    bool m_caps = false;
    bool m_num = true;
    bool m_insert = true;
};

} // namespace dorudi
