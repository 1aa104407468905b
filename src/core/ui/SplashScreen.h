#pragma once

#include <QPixmap>
#include <QWidget>

class QTimer;

namespace dorudi {

// frmSplash: the house picture, shown for five seconds (or until a click or a
// key), then faded out in steps of 2 of 255 every millisecond.
class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(const QString& picturePath, QWidget* parent = nullptr);

    int opacityLevel() const { return m_opacity; }
    bool fading() const;

signals:
    void finished();
    // Closed from the window manager before it finished: the program should end.
    void dismissed();

public slots:
    void startFade();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void showEvent(QShowEvent*) override;
    void closeEvent(QCloseEvent*) override;

private:
    void fadeStep();

    QPixmap m_picture;
    QTimer* m_wait;
    QTimer* m_fade;
    int m_opacity = 255;
    bool m_finished = false;
};

} // namespace dorudi
