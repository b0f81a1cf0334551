/*
 * Converts TColor values to QColor and lets TCanvas draw into a QImage it does not own. Fills and
 * text go through QPainter, while frames, lines and focus rectangles are written pixel by pixel
 * through TPlotter, so the exclusive-or pen modes can work. BeginPainting and EndPainting keep a
 * nesting count and hold one shared QPainter while it is above zero; outside that, a fill or text
 * call opens a short-lived painter of its own. Text widths and prepared QStaticText are cached per
 * font, and MouseState folds modifiers and one button into a TShiftState.
 */
#include "qelGraphics.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <cstdlib>

namespace velmora {

// Values whose top byte is 0x80 name a palette colour by their low byte, and any low byte other
// than 3 or 5 falls back to the window colour.
QColor ToQColor(TColor color) {
    if ((color & 0xFF000000u) == 0x80000000u) {
        const QPalette palette = QGuiApplication::palette();
        switch (color & 0xFF) {
        case 3: // inactive caption
            return palette.color(QPalette::Inactive, QPalette::Highlight);
        case 5: // window
            return palette.color(QPalette::Base);
        default:
            return palette.color(QPalette::Window);
        }
    }
    // Any other value holds red in the low byte, then green, then blue: 0x00FF8000 gives red 0,
    // green 128, blue 255.
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

namespace {

// Pixels in the pen's modes, written straight into the image: exclusive-or
// modes are their own inverse, so anything drawn twice in them is gone. The
// image is detached once, when the plotter is made, not for every pixel.
class TPlotter {
public:
    explicit TPlotter(QImage& image)
        : FBits(image.bits()), FStride(image.bytesPerLine()), FWidth(image.width()),
          FHeight(image.height()) {}

    void operator()(int x, int y, QRgb rgb, TPenMode mode) const {
        // Pixels off the image are dropped, so callers may pass any coordinates.
        if (x < 0 || y < 0 || x >= FWidth || y >= FHeight)
            return;
        // Rows are addressed by bytesPerLine because they may be padded; each pixel is treated as
        // one 32-bit QRgb.
        QRgb& pixel = reinterpret_cast<QRgb*>(FBits + y * FStride)[x];
        switch (mode) {
        case TPenMode::pmCopy:
            pixel = rgb | 0xFF000000u;
            break;
        case TPenMode::pmXor:
            // Only the colour channels are flipped and alpha is forced opaque, so xoring with
            // 0xFFFFFF twice turns 0x123456 into 0xEDCBA9 and back.
            pixel = ((pixel ^ rgb) & 0x00FFFFFFu) | 0xFF000000u;
            break;
        case TPenMode::pmNotXor:
            // Also its own inverse: the complement of (the complement of p xor r) xor r is p
            // again.
            pixel = (~(pixel ^ rgb) & 0x00FFFFFFu) | 0xFF000000u;
            break;
        }
    }

    // The horizontal or vertical line from (x0, y0) up to, not including,
    // (x1, y1) in the copy mode, as operator() would plot it pixel by pixel.
    void Straight(int x0, int y0, int x1, int y1, QRgb rgb) const {
        const QRgb ink = rgb | 0xFF000000u;
        // Along the line from a0 towards a1, at b across it.
        const bool across = y0 == y1;
        const int a0 = across ? x0 : y0, a1 = across ? x1 : y1, b = across ? y0 : x0;
        if (a0 == a1 || b < 0 || b >= (across ? FHeight : FWidth))
            return;
        // Up to, not including, the end: from the nearer end inward.
        const int from = std::max(a0 < a1 ? a0 : a1 + 1, 0);
        // The start is included and the end excluded in either direction: x0 5 and x1 2 give from
        // 3 and to 5, so pixels 3, 4 and 5 are drawn.
        const int to = std::min(a0 < a1 ? a1 - 1 : a0, (across ? FWidth : FHeight) - 1);
        if (from > to)
            return;
        // A vertical run advances one whole row per pixel.
        const qsizetype step = across ? 1 : FStride / qsizetype(sizeof(QRgb));
        QRgb* pixel =
            reinterpret_cast<QRgb*>(FBits + (across ? b : from) * FStride) + (across ? from : b);
        for (int a = from; a <= to; ++a, pixel += step)
            *pixel = ink;
    }

private:
    uchar* FBits;
    qsizetype FStride;
    int FWidth, FHeight;
};

} // namespace

TCanvas::~TCanvas() = default;

void TCanvas::SetImage(QImage* image) {
    // The painter is dropped before the image changes so none stays open on the old image; a new
    // one opens only inside BeginPainting.
    FPainter.reset();
    FImage = image;
    if (FImage && FPaintingDepth > 0)
        FPainter = std::make_unique<QPainter>(FImage);
}

void TCanvas::BeginPainting() {
    // Only the outermost BeginPainting opens a painter; nested calls just count.
    if (FPaintingDepth++ == 0 && FImage)
        FPainter = std::make_unique<QPainter>(FImage);
}

void TCanvas::EndPainting() {
    // Surplus EndPainting calls are ignored, so the depth never goes below zero.
    if (FPaintingDepth > 0 && --FPaintingDepth == 0)
        FPainter.reset();
}

void TCanvas::FillRect(const QRect& rect) {
    if (!FImage || Brush.Style == TBrushStyle::bsClear)
        return;
    if (FPainter) {
        FPainter->fillRect(rect, ToQColor(Brush.Color));
        return;
    }
    QPainter painter(FImage);
    painter.fillRect(rect, ToQColor(Brush.Color));
}

void TCanvas::FrameRect(const QRect& rect) {
    if (!FImage || rect.width() <= 0 || rect.height() <= 0)
        return;
    const QRgb rgb = ToQColor(Brush.Color).rgb();
    const TPlotter plot(*FImage);
    // Right and bottom here are the last pixels inside the rectangle.
    const int right = rect.left() + rect.width() - 1, bottom = rect.top() + rect.height() - 1;
    for (int x = rect.left(); x <= right; ++x) {
        plot(x, rect.top(), rgb, TPenMode::pmCopy);
        plot(x, bottom, rgb, TPenMode::pmCopy);
    }
    for (int y = rect.top(); y <= bottom; ++y) {
        plot(rect.left(), y, rgb, TPenMode::pmCopy);
        plot(right, y, rgb, TPenMode::pmCopy);
    }
}

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
    if (!FImage || right <= left || bottom <= top)
        return;
    // The outline runs from left to right - 1 and from top to bottom - 1. For 0,0,10,5 the
    // interior QRect(1,1,8,3) covers x 1..8 and y 1..3. Each LineTo leaves out its end, which the
    // next segment draws.
    FillRect(QRect(left + 1, top + 1, right - left - 2, bottom - top - 2));
    MoveTo(left, top);
    LineTo(right - 1, top);
    LineTo(right - 1, bottom - 1);
    LineTo(left, bottom - 1);
    LineTo(left, top);
}

// Bresenham's line from the pen position up to, not including, (x, y).
void TCanvas::LineTo(int x, int y) {
    if (FImage) {
        const QRgb rgb = ToQColor(Pen.Color).rgb();
        const TPlotter plot(*FImage);
        int x0 = FPenPos.x(), y0 = FPenPos.y();
        // Only copy-mode lines take the fast run, because the xor modes must go through the
        // plotter pixel by pixel.
        if (Pen.Mode == TPenMode::pmCopy && (x0 == x || y0 == y)) {
            // A straight line (the cells' borders and ticks): its pixels
            // inside the image in one run.
            plot.Straight(x0, y0, x, y, rgb);
            FPenPos = {x, y};
            return;
        }
        // dy is kept negative so that one error term serves every octant of the line.
        const int dx = std::abs(x - x0), dy = -std::abs(y - y0);
        const int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1;
        int error = dx + dy;
        // The loop stops on reaching the end point, so that pixel is never plotted and a
        // zero-length line plots nothing.
        while (x0 != x || y0 != y) {
            plot(x0, y0, rgb, Pen.Mode);
            const int e2 = 2 * error;
            if (e2 >= dy) {
                error += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                error += dx;
                y0 += sy;
            }
        }
    }
    FPenPos = {x, y};
}

void TCanvas::DrawFocusRect(const QRect& rect) {
    if (!FImage || rect.width() <= 0 || rect.height() <= 0)
        return;
    const int right = rect.left() + rect.width() - 1, bottom = rect.top() + rect.height() - 1;
    const TPlotter plot(*FImage);
    auto dot = [&](int x, int y) {
        // A checkerboard of dots inverted by xor with white, so drawing the same rectangle twice
        // removes it.
        if ((x + y) % 2 == 0)
            plot(x, y, 0xFFFFFF, TPenMode::pmXor);
    };
    for (int x = rect.left(); x <= right; ++x) {
        dot(x, rect.top());
        // On a one-row rectangle the second dot would cancel the first, so it is skipped.
        if (bottom != rect.top())
            dot(x, bottom);
    }
    // The corner rows were dotted above, so the sides start one row in and stop one row short.
    for (int y = rect.top() + 1; y < bottom; ++y) {
        dot(rect.left(), y);
        if (right != rect.left())
            dot(right, y);
    }
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    TextRect(FImage ? FImage->rect() : QRect(), x, y, text);
}

void TCanvas::TextRect(const QRect& clip, int x, int y, const std::string& text) {
    if (!FImage)
        return;
    std::unique_ptr<QPainter> own;
    QPainter* painter = FPainter.get();
    if (painter) {
        // Saving and restoring the shared painter keeps this clip, font and pen from reaching
        // later drawing.
        painter->save();
    } else {
        own = std::make_unique<QPainter>(FImage);
        painter = own.get();
    }
    painter->setClipRect(clip);
    painter->setFont(Font.Font);
    painter->setPen(ToQColor(Font.Color));
    painter->drawStaticText(x, y, Shaped(text).Static);
    if (!own)
        painter->restore();
}

int TCanvas::TextWidth(const std::string& text) const {
    return Shaped(text).Width;
}

const TCanvas::TShapedText& TCanvas::Shaped(const std::string& text) const {
    constexpr std::size_t MaxShaped = 512;
    // The cache is emptied when the font changes or when it reaches 512 entries, which bounds its
    // size. A returned entry may be dropped by a later call.
    if (!(FShapedFont == Font.Font) || FShaped.size() >= MaxShaped) {
        FShaped.clear();
        FShapedFont = Font.Font;
    }
    auto [it, added] = FShaped.try_emplace(text);
    if (added) {
        const QString string = QString::fromStdString(text);
        it->second.Width = QFontMetrics(Font.Font).horizontalAdvance(string);
        it->second.Static.setText(string);
        it->second.Static.setTextFormat(Qt::PlainText);
        // Prepared with the font so that drawing does not lay the text out again.
        it->second.Static.prepare(QTransform(), Font.Font);
    }
    return it->second;
}

// The height of a line in the font, whatever the text (as the system's canvas).
int TCanvas::TextHeight(const std::string& /*text*/) const {
    return QFontMetrics(Font.Font).height();
}

TShiftState MouseState(Qt::KeyboardModifiers modifiers, Qt::MouseButton button) {
    TShiftState state = 0;
    if (modifiers & Qt::ShiftModifier)
        state |= ssShift;
    if (modifiers & Qt::AltModifier)
        state |= ssAlt;
    if (modifiers & Qt::ControlModifier)
        state |= ssCtrl;
    // Only one button is recorded, checked in the order left, right, middle.
    if (button == Qt::LeftButton)
        state |= ssLeft;
    else if (button == Qt::RightButton)
        state |= ssRight;
    else if (button == Qt::MiddleButton)
        state |= ssMiddle;
    return state;
}

} // namespace velmora
