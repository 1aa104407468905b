/*
 * A frameless, application-modal wait window with a caption, a 0–100 bar and a hidden second line.
 * The kind picks its object name and, for Backup only, its caption. A single-shot ten-second
 * timer, started each time the window is shown, reveals the second line.
 */
#include "core/ui/ProgressWindow.h"

#include "core/ui/WindowPlacement.h"

#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace dorudi {

ProgressWindow::ProgressWindow(Kind kind, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::FramelessWindowHint), m_bar(new QProgressBar(this)),
      m_stillWorking(
          new QLabel(QStringLiteral("I am still working... Its taking long time to load..."), this)),
      m_timer(new QTimer(this)) {
    // Every kind but Backup keeps this default caption; the same text becomes both the window
    // title and the visible label.
    QString name, caption = QStringLiteral("Please wait.... I am working on your request....");
    switch (kind) {
    case Kind::Board:
        name = QStringLiteral("FrmProgress123");
        break;
    case Kind::Working:
        name = QStringLiteral("FrmProgress");
        break;
    case Kind::Admission:
        name = QStringLiteral("FrmProgresss");
        break;
    case Kind::Backup:
        name = QStringLiteral("FrmProLoading");
        caption = QStringLiteral("Please wait.... I am taking Backup of your data.....");
        break;
    }
    setObjectName(name);
    setWindowTitle(caption);
    // Application modality blocks input to the program's other windows while this one is open.
    setWindowModality(Qt::ApplicationModal);

    auto* label = new QLabel(caption, this);
    label->setObjectName(QStringLiteral("Label1"));
    m_bar->setObjectName(QStringLiteral("ProgBar1"));
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setMinimumWidth(380);
    m_stillWorking->setObjectName(QStringLiteral("Label2"));
    m_stillWorking->hide();

    auto* box = new QFrame(this);
    box->setFrameStyle(QFrame::Panel | QFrame::Raised);
    box->setLineWidth(2);
    auto* frame = new QVBoxLayout(box);
    frame->setContentsMargins(20, 16, 20, 16);
    frame->addWidget(label);
    frame->addWidget(m_bar);
    frame->addWidget(m_stillWorking);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(box);

    m_timer->setObjectName(QStringLiteral("Timer1"));
    // Single-shot, so the second line appears once, ten seconds after showing; showEvent restarts
    // the timer on every show.
    m_timer->setSingleShot(true);
    m_timer->setInterval(10000);
    connect(m_timer, &QTimer::timeout, m_stillWorking, &QLabel::show);
}

// Out-of-range values are clamped rather than rejected: setValue(130) shows 100 and setValue(-5)
// shows 0.
void ProgressWindow::setValue(int percent) { m_bar->setValue(qBound(0, percent, 100)); }

int ProgressWindow::value() const { return m_bar->value(); }

void ProgressWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The size is settled before centring, so placeCentred works from the final size rather than a
    // size from before the layout ran.
    adjustSize();
    placeCentred(this);
    m_timer->start();
}

} // namespace dorudi
