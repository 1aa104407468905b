#pragma once

#include "rooms/Ticker.h"

#include <QPixmap>
#include <QWidget>

#include <vector>

class QTimer;

namespace dorudi {

// AXScrolling: a one-line ticker whose text moves two pixels every 25 ms. The
// text's picture is never drawn whole: each frame copies from the prepared glyph
// strips only the characters that fall in the band, so a frame costs the same
// and the memory stays the band's size however long the text is.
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

    // `width` pixels of the text's picture from `srcX` on, as the frames copy them; for tests.
    QImage textImage(int srcX, int width) const;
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
    // Paints the pixels [srcX, srcX + width) of the text's picture at destX.
    void paintText(QPainter& p, int destX, int srcX, int width) const;

    QString m_text = QStringLiteral("Scrolling");
    int m_foreColor = 0;
    int m_mode = 0;
    bool m_scrolling = false;
    // Where each character of the text starts in its picture, plus the end.
    std::vector<int> m_starts;
    int m_strip = 0;
    QPixmap m_surface;
    int m_imageWidth = 2;
    int m_display = 0;
    ticker::Motion m_motion;
    QTimer* m_timer;
};

} // namespace dorudi
