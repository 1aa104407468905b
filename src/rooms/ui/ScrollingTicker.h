#pragma once

#include "rooms/Ticker.h"

#include <QPixmap>
#include <QWidget>

class QTimer;

namespace dorudi {

// AXScrolling: a one-line ticker that copies each character from a prepared
// glyph strip into a text picture once, then moves that picture two pixels
// every 25 ms with one block copy per frame.
class ScrollingTicker : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Text READ text WRITE setText)
    Q_PROPERTY(int ForeColor READ foreColor WRITE setForeColor)
    Q_PROPERTY(int ScrollMode READ scrollMode WRITE setScrollMode)
    Q_PROPERTY(bool Scrolling READ scrolling WRITE setScrolling)
public:
    explicit ScrollingTicker(QWidget* parent = nullptr);

    QString text() const { return m_text; }
    int foreColor() const { return m_foreColor; }
    int scrollMode() const { return m_mode; }
    bool scrolling() const { return m_scrolling; }
    void setText(const QString& text);
    void setForeColor(int color);
    void setScrollMode(int mode);
    void setScrolling(bool on);

    // The picture of the text and the frame state, for tests.
    const QPixmap& textImage() const { return m_image; }
    int textImageWidth() const { return m_imageWidth; }
    int displayWidth() const { return m_display; }
    const ticker::Motion& motion() const { return m_motion; }
    static const ticker::GlyphLayout& layout();

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    void propertyChanged(bool keepRestart);
    void clear();
    void drawImage();
    void frame();

    QString m_text = QStringLiteral("Scrolling");
    int m_foreColor = 0;
    int m_mode = 0;
    bool m_scrolling = false;
    QPixmap m_image;
    QPixmap m_surface;
    int m_imageWidth = 2;
    int m_display = 0;
    ticker::Motion m_motion;
    QTimer* m_timer;
};

} // namespace dorudi
