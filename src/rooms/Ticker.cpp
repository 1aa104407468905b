/*
 * Draws scrolling text from glyph strips. codeOf maps each character to a single-byte code,
 * GlyphLayout gives that code's place and width in a strip, and imageWidth sums the text picture's
 * width. Motion then yields, frame by frame, which slice of that picture to copy where, moving two
 * pixels each call.
 */
#include "rooms/Ticker.h"

#include <cstdlib>

namespace dorudi::ticker {
namespace {
// Windows-1252 characters of 128..159; 0 where the code page has none.
constexpr char16_t kCp1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
} // namespace

// A running left edge: with every width 10, code 33 starts at 0 and 34 at 10; 151 and 173 reuse
// the previous code's left, and 198 starts one pixel earlier.
GlyphLayout GlyphLayout::fromWidths(const std::array<int, kLastCode - kFirstCode + 1>& widths) {
    GlyphLayout l;
    int left = 0;
    for (int code = kFirstCode; code <= kLastCode; ++code) {
        Glyph& g = l.m_glyphs[static_cast<std::size_t>(code - kFirstCode)];
        g.width = widths[static_cast<std::size_t>(code - kFirstCode)];
        if (code == 151 || code == 173)
            left = l.glyph(code - 1).left;
        else if (code == 198)
            left -= 1;
        g.left = left;
        left += g.width;
    }
    l.m_stripWidth = left;
    return l;
}

int codeOf(QChar c) {
    const char16_t u = c.unicode();
    // ASCII and 160..255 map to themselves; 128..159 are searched in the table, skipping its empty
    // entries.
    if (u < 128 || (u >= 160 && u < 256))
        return u;
    for (int i = 0; i < 32; ++i)
        if (kCp1252[i] && kCp1252[i] == u)
            return 128 + i;
    return '?';
}

QChar charOf(int code) {
    if (code >= 128 && code < 160)
        return kCp1252[code - 128] ? QChar(kCp1252[code - 128]) : QChar(u'?');
    return QChar(static_cast<char16_t>(code));
}

// Codes below 33 other than the blank add nothing: "A B" is A's width, 8, B's width, plus the
// final 2.
int imageWidth(const QString& text, const GlyphLayout& layout) {
    int width = 0;
    for (QChar c : text) {
        const int code = codeOf(c);
        if (code == 32)
            width += kBlankWidth;
        else if (code >= kFirstCode)
            width += layout.glyph(code).width;
    }
    return width + kSlice;
}

void Motion::reset(int displayWidth, int imageWidth, int mode) {
    m_display = displayWidth;
    m_image = imageWidth;
    m_mode = mode;
    m_restart = true;
}

// Mode 0 with display 100 and image 30 first copies 2 pixels at 98, then moves left; past the left
// edge it cuts |position| pixels off the picture's start. Other modes grow the picture's right end
// from the left edge, then shift the whole picture right.
Frame Motion::next() {
    Frame& f = m_frame;
    if (m_restart) {
        if (m_mode == 0) {
            m_position = m_display - 2;
            f.srcX = 0;
        } else {
            m_position = 2;
            f.srcX = 2;
        }
        f.copyWidth = 2;
        m_restart = false;
    }
    if (m_mode == 0) {
        if (m_position < 1) {
            f.destX = 0;
            f.srcX = std::abs(m_position);
            f.copyWidth = m_image - f.srcX;
        } else {
            f.destX = m_position;
            f.copyWidth = std::min(m_image, m_display - m_position);
        }
    } else if (m_image < m_position) {
        // The whole picture travels on across the control.
        f.destX += 2;
        f.srcX = 0;
        f.copyWidth = m_image;
    } else if (m_position < m_display) {
        f.srcX = m_image - m_position;
        f.copyWidth = m_position;
        f.destX = 0;
    } else {
        f.srcX = m_image - m_position;
        f.copyWidth = m_display;
    }
    // Copied before advancing, so the caller gets this frame while m_frame keeps destX for the
    // next increment.
    const Frame shown = f;
    if (m_mode == 0) {
        if (f.srcX + 2 < m_image)
            m_position -= 2;
        else
            m_restart = true;
    } else if (f.destX + 2 < m_display) {
        m_position += 2;
    } else {
        m_restart = true;
    }
    return shown;
}

} // namespace dorudi::ticker
