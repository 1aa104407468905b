#pragma once

#include <QString>

#include <array>

namespace dorudi::ticker {

inline constexpr int kFirstCode = 33;
inline constexpr int kLastCode = 255;
inline constexpr int kStripCount = 7;
inline constexpr int kHeight = 30;
inline constexpr int kBlankWidth = 8; // a blank is four slices of 2 pixels
inline constexpr int kSlice = 2;
inline constexpr int kFrameMs = 25;

struct Glyph {
    int left = 0;
    int width = 0;
};

// Where each character's picture lies in a glyph strip: side by side in code
// order, except that 151 shares the left edge of 150, 173 that of 172, and 198
// starts one pixel before the end of 197.
class GlyphLayout {
public:
    // widths[i] is the width of code 33 + i.
    static GlyphLayout fromWidths(const std::array<int, kLastCode - kFirstCode + 1>& widths);

    Glyph glyph(int code) const { return m_glyphs[static_cast<std::size_t>(code - kFirstCode)]; }
    int stripWidth() const { return m_stripWidth; }

private:
    std::array<Glyph, kLastCode - kFirstCode + 1> m_glyphs{};
    int m_stripWidth = 0;
};

// The single-byte code a character is drawn with (Windows-1252 for 128..159), '?' when it has none.
int codeOf(QChar c);
// The character a code draws.
QChar charOf(int code);
// ForeColor picks strips 1 to 6; any other value strip 0.
inline int stripFor(int foreColor) { return foreColor >= 1 && foreColor <= 6 ? foreColor : 0; }
// Width of the text picture: 8 per blank, each glyph's width, and a final 2-pixel slice.
int imageWidth(const QString& text, const GlyphLayout& layout);
// The visible width: the inner width cut down to a multiple of 5.
inline int displayWidth(int innerWidth) { return innerWidth - innerWidth % 5; }

struct Frame {
    int destX = 0;
    int srcX = 0;
    int copyWidth = 0;
};

// The frame arithmetic: 2 pixels a frame, leftwards in mode 0 from the right
// edge, rightwards otherwise from the left edge, restarting when the text has passed.
class Motion {
public:
    Motion(int displayWidth = 0, int imageWidth = 2, int mode = 0) { reset(displayWidth, imageWidth, mode); }
    void reset(int displayWidth, int imageWidth, int mode);
    void restart() { m_restart = true; }
    bool restarting() const { return m_restart; }
    Frame next();
    int position() const { return m_position; }

private:
    int m_display = 0;
    int m_image = 2;
    int m_mode = 0;
    int m_position = 0;
    Frame m_frame;
    bool m_restart = true;
};

} // namespace dorudi::ticker
