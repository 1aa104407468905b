/*
 * Rotates a label's text on a single-shot timer: the constructor arms it for 30 seconds, and each
 * timeout swaps the text and re-arms the timer with the delay that belongs to the text just shown.
 */
#include "core/ui/HelpLine.h"

#include <QLabel>
#include <QTimer>

namespace dorudi {

const QString HelpLineRotation::kFillEverything = QStringLiteral(
    "Hi, Please note If you left any field blank then software may not function properly, please fill up all "
    "information. ");
const QString HelpLineRotation::kCallForHelp =
    QStringLiteral("In case you have any difficulty to understand with this, please call to customer care or "
                   "dealer to resolve the "
                   "issue.");

// The object is parented to the label, so it and its timer go away with the label.
HelpLineRotation::HelpLineRotation(QLabel* line) : QObject(line), m_line(line), m_timer(new QTimer(this)) {
    m_timer->setObjectName(QStringLiteral("TmrHelp"));
    m_timer->setSingleShot(true);
    m_timer->setInterval(30000);
    connect(m_timer, &QTimer::timeout, this, &HelpLineRotation::advance);
    m_timer->start();
}

void HelpLineRotation::advance() {
    // Trace: the first timeout shows kFillEverything and waits 60 s, the next shows kCallForHelp
    // and waits 30 s, and so on. The label keeps its own text for the first 30 s.
    m_line->setText(m_next ? kFillEverything : kCallForHelp);
    m_timer->start(m_next ? 60000 : 30000);
    m_next = !m_next;
}

} // namespace dorudi
