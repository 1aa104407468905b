#pragma once

#include <QObject>

class QLabel;
class QTimer;

namespace dorudi {

// The help line of the set-up screens: after 30 seconds a reminder to fill
// every field, 60 seconds later where to get help, and round again.
class HelpLineRotation : public QObject {
    Q_OBJECT
public:
    explicit HelpLineRotation(QLabel* line);
    static const QString kFillEverything;
    static const QString kCallForHelp;

private:
    void advance();
    QLabel* m_line;
    QTimer* m_timer;
    bool m_next = true;
};

} // namespace dorudi
