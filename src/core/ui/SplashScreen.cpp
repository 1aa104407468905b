/*
 * Shows a frameless, always-on-top picture window that waits on a five-second single-shot timer,
 * then fades by lowering its window opacity on a one-millisecond repeating timer until it closes
 * itself. A click or a key skips the wait, and both paths go through startFade, so the fade starts
 * only once. Reaching the end sets m_finished before close, and closeEvent uses it to tell a
 * finished fade from a close made another way, which emits dismissed instead.
 */
#include "core/ui/SplashScreen.h"

#include "core/ui/WindowPlacement.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

namespace dorudi {

SplashScreen::SplashScreen(const QString& picturePath, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool), m_picture(picturePath),
      m_wait(new QTimer(this)), m_fade(new QTimer(this)) {
    setObjectName(QStringLiteral("frmSplash"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(m_picture.isNull() ? QSize(480, 300) : m_picture.size());

    m_wait->setObjectName(QStringLiteral("Timer1"));
    m_wait->setSingleShot(true);
    m_wait->setInterval(5000);
    connect(m_wait, &QTimer::timeout, this, &SplashScreen::startFade);

    m_fade->setObjectName(QStringLiteral("Timer2"));
    m_fade->setInterval(1);
    connect(m_fade, &QTimer::timeout, this, &SplashScreen::fadeStep);
}

bool SplashScreen::fading() const { return m_fade->isActive(); }

void SplashScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    placeCentred(this);
    setWindowOpacity(1.0);
    // A show that comes while the fade runs does not start the wait again.
    if (!m_fade->isActive())
        m_wait->start();
}

void SplashScreen::startFade() {
    m_wait->stop();
    if (!m_fade->isActive())
        m_fade->start();
}

void SplashScreen::fadeStep() {
    // From 255 in steps of 2 the level reaches 1 after 127 steps, and each step sets the opacity
    // to level / 255.
    m_opacity -= 2;
    if (m_opacity <= 1) {
        m_fade->stop();
        m_finished = true;
        emit finished();
        close();
        return;
    }
    setWindowOpacity(m_opacity / 255.0);
}

void SplashScreen::paintEvent(QPaintEvent*) {
    if (m_picture.isNull())
        return;
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}

void SplashScreen::mousePressEvent(QMouseEvent*) { startFade(); }

void SplashScreen::keyPressEvent(QKeyEvent*) { startFade(); }

void SplashScreen::closeEvent(QCloseEvent* e) {
    QWidget::closeEvent(e);
    if (!m_finished) {
        m_wait->stop();
        m_fade->stop();
        emit dismissed();
    }
}

} // namespace dorudi
