/*
 * Draws a one-line scrolling text widget from seven glyph strips, one per ink, each built once for
 * the whole program. drawImage lays out where each character starts in the text's picture and
 * resets the motion to the picture's width. On each timer tick, frame asks the motion which band
 * to copy, and paintText copies only those glyphs from the chosen strip into the off-screen
 * surface, which paintEvent then shows. drawImage must run before paintText, because paintText
 * reads m_starts. Setters and resizes stop or reset the motion and clear the surface.
 */
#include "rooms/ui/ScrollingTicker.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace dorudi {
namespace {

// Fills the strips, the blank slice and a widget that has no surface yet.
const QColor kBackground(0x10, 0x18, 0x20);
// Holds one ink per strip, indexed by strip number; drawImage picks the index through
// ticker::stripFor.
const QColor kInks[ticker::kStripCount] = {
    QColor(0xff, 0xd5, 0x4f), QColor(0xff, 0x5a, 0x4f), QColor(0x6b, 0xe0, 0x6b), QColor(0x5f, 0xd7, 0xff),
    QColor(0xff, 0x7b, 0xff), QColor(0xf5, 0xf5, 0xf5), QColor(0xff, 0xa0, 0x3c)};

QFont stripFont() {
    // Resolves the family only once; if the bundled font fails to load or names no family, it
    // falls back to DejaVu Sans.
    static const QString family = [] {
        const int id =
            QFontDatabase::addApplicationFont(QStringLiteral(":/dorudi/fonts/DejaVuSansCondensed-Bold.ttf"));
        const QStringList names = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return names.isEmpty() ? QStringLiteral("DejaVu Sans") : names.first();
    }();
    QFont f(family);
    f.setBold(true);
    f.setPixelSize(19);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

// The seven strips, drawn once for the whole program.
struct Strips {
    ticker::GlyphLayout layout;
    QPixmap strip[ticker::kStripCount];
    QPixmap blank;
};

const Strips& strips() {
    static const Strips s = [] {
        Strips out;
        const QFont font = stripFont();
        const QFontMetrics fm(font);
        // Every glyph gets an advance of at least 2 px, so a zero-width character still owns a
        // cell in the layout.
        std::array<int, ticker::kLastCode - ticker::kFirstCode + 1> widths{};
        for (int code = ticker::kFirstCode; code <= ticker::kLastCode; ++code)
            widths[static_cast<std::size_t>(code - ticker::kFirstCode)] =
                std::max(2, fm.horizontalAdvance(ticker::charOf(code)));
        out.layout = ticker::GlyphLayout::fromWidths(widths);
        for (int k = 0; k < ticker::kStripCount; ++k) {
            QPixmap pm(out.layout.stripWidth(), ticker::kHeight);
            pm.fill(kBackground);
            QPainter p(&pm);
            p.setFont(font);
            p.setPen(kInks[k]);
            // Centres the text vertically: with a height of 24, ascent 18 and descent 5, the
            // baseline is (24+18-5)/2 = 18.
            const int baseline = (ticker::kHeight + fm.ascent() - fm.descent()) / 2;
            for (int code = ticker::kFirstCode; code <= ticker::kLastCode; ++code) {
                const ticker::Glyph g = out.layout.glyph(code);
                // Clearing the cell first erases any overhang the previous glyph drew into it, so
                // each cell holds only its own glyph.
                p.fillRect(g.left, 0, g.width, ticker::kHeight, kBackground);
                p.drawText(g.left, baseline, QString(ticker::charOf(code)));
            }
            out.strip[k] = pm;
        }
        out.blank = QPixmap(ticker::kSlice, ticker::kHeight);
        out.blank.fill(kBackground);
        return out;
    }();
    return s;
}

} // namespace

const ticker::GlyphLayout& ScrollingTicker::layout() { return strips().layout; }

ScrollingTicker::ScrollingTicker(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this)) {
    setFixedHeight(ticker::kHeight);
    // paintEvent always covers the whole widget, so Qt can skip erasing the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_timer->setObjectName(QStringLiteral("tmrScroll"));
    m_timer->setInterval(ticker::kFrameMs);
    connect(m_timer, &QTimer::timeout, this, &ScrollingTicker::frame);
}

void ScrollingTicker::setText(const QString& text) {
    m_text = text;
    propertyChanged(false);
}

void ScrollingTicker::setForeColor(int color) {
    m_foreColor = color;
    // Only a colour change restarts the motion while the ticker is idle; text and mode changes do
    // not.
    propertyChanged(true);
}

void ScrollingTicker::setScrollMode(int mode) {
    m_mode = mode;
    propertyChanged(false);
}

void ScrollingTicker::propertyChanged(bool keepRestart) {
    m_timer->stop();
    if (m_scrolling) {
        m_motion.restart();
        clear();
        drawImage();
        m_timer->start();
    } else if (keepRestart) {
        m_motion.restart();
    }
}

void ScrollingTicker::setScrolling(bool on) {
    m_scrolling = on;
    if (on) {
        clear();
        drawImage();
        m_timer->start();
    } else {
        m_timer->stop(); // the last frame stays on screen
    }
}

void ScrollingTicker::clear() {
    // The surface is reallocated only when the width changes, and it is at least 1 px wide so the
    // pixmap stays valid.
    if (m_surface.size() != QSize(std::max(1, width()), ticker::kHeight))
        m_surface = QPixmap(std::max(1, width()), ticker::kHeight);
    QPainter p(&m_surface);
    // Tiles blank slices across the surface; the last slice may run past the edge and is cut off.
    for (int x = 0; x < m_surface.width(); x += ticker::kSlice)
        p.drawPixmap(x, 0, strips().blank);
    update();
}

namespace {

int advanceOf(int code, const ticker::GlyphLayout& layout) {
    if (code == 32)
        return ticker::kBlankWidth;
    return code >= ticker::kFirstCode ? layout.glyph(code).width : 0;
}

} // namespace

void ScrollingTicker::drawImage() {
    // Only the character positions are laid out; the pixels are copied per frame.
    const Strips& s = strips();
    m_strip = ticker::stripFor(m_foreColor);
    // Holds one start per character plus the end: for "AB" with widths 10 and 12 this gives {0,
    // 10, 22} and an image width of 22 + kSlice.
    m_starts.resize(static_cast<std::size_t>(m_text.size()) + 1);
    int x = 0;
    for (qsizetype i = 0; i < m_text.size(); ++i) {
        m_starts[static_cast<std::size_t>(i)] = x;
        x += advanceOf(ticker::codeOf(m_text[i]), s.layout);
    }
    m_starts.back() = x;
    m_imageWidth = x + ticker::kSlice; // the closing blank slice
    m_motion.reset(m_display, m_imageWidth, m_mode);
}

void ScrollingTicker::paintText(QPainter& p, int destX, int srcX, int width) const {
    const Strips& s = strips();
    const QPixmap& strip = s.strip[m_strip];
    // Nothing is copied past the closing slice, so a band beyond the picture draws nothing.
    const int end = std::min(srcX + width, m_imageWidth);
    if (srcX >= end)
        return;
    p.save();
    p.setClipRect(destX, 0, end - srcX, ticker::kHeight);
    const int shift = destX - srcX;
    // The first character that reaches into the band, by binary search over the starts.
    auto it = std::upper_bound(m_starts.begin(), m_starts.end() - 1, srcX);
    auto i = static_cast<qsizetype>(std::distance(m_starts.begin(), it)) - 1;
    for (i = std::max<qsizetype>(i, 0); i < m_text.size(); ++i) {
        const int x = m_starts[static_cast<std::size_t>(i)];
        if (x >= end)
            break;
        const int code = ticker::codeOf(m_text[i]);
        if (code == 32) {
            // A space is drawn as four kSlice-wide copies of the strip's first columns.
            for (int k = 0; k < 4; ++k)
                p.drawPixmap(x + shift + k * ticker::kSlice, 0, strip, 0, 0, ticker::kSlice, ticker::kHeight);
        } else if (code >= ticker::kFirstCode) {
            const ticker::Glyph g = s.layout.glyph(code);
            p.drawPixmap(x + shift, 0, strip, g.left, 0, g.width, ticker::kHeight);
        }
    }
    // The closing blank slice follows the last character whenever the band reaches it.
    if (m_starts.back() < end)
        p.drawPixmap(m_starts.back() + shift, 0, strip, 0, 0, ticker::kSlice, ticker::kHeight);
    p.restore();
}

QImage ScrollingTicker::textImage(int srcX, int width) const {
    QPixmap band(std::max(1, width), ticker::kHeight);
    // Pixels that paintText leaves unpainted stay transparent in the returned image.
    band.fill(Qt::transparent);
    QPainter p(&band);
    paintText(p, 0, srcX, width);
    p.end();
    return band.toImage();
}

void ScrollingTicker::frame() {
    const ticker::Frame f = m_motion.next();
    // A frame with copyWidth 0 paints nothing new, but the widget still repaints.
    if (f.copyWidth > 0) {
        QPainter p(&m_surface);
        // Nothing beyond the surface is ever seen.
        const int width = std::min(f.copyWidth, m_surface.width() - f.destX);
        if (width > 0)
            paintText(p, f.destX, f.srcX, width);
    }
    update();
}

void ScrollingTicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The surface stays null until the first resize calls clear.
    if (m_surface.isNull())
        p.fillRect(rect(), kBackground);
    else
        p.drawPixmap(0, 0, m_surface);
}

void ScrollingTicker::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The motion must be reset to the new display width before clear reallocates the surface.
    m_display = ticker::displayWidth(width());
    m_motion.reset(m_display, m_imageWidth, m_mode);
    clear();
}

void ScrollingTicker::mousePressEvent(QMouseEvent*) { emit clicked(); }

} // namespace dorudi
