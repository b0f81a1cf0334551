// The drawing vocabulary the viewers are written in: colours with system
// colours, shift-state sets, and TCanvas, a pen-and-brush canvas over a
// backing image whose pen can draw in exclusive-or modes, so rubber bands
// and dotted focus frames are drawn and erased by drawing them twice.
#pragma once

#include "qelQtHooks.h"

#include <QColor>
#include <QFont>
#include <QStaticText>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace velmora {

// 0x00BBGGRR, or a system colour (high byte 0x80, low byte the index).
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000, clRed = 0x0000FF, clLime = 0x00FF00, clBlue = 0xFF0000,
                 clWhite = 0xFFFFFF;
constexpr TColor clInactiveCaption = 0x80000003, clWindow = 0x80000005;

// The colour a TColor stands for, system colours from the application palette.
QEL_EXPORT QColor ToQColor(TColor color);

// Shift keys, mouse buttons and double click as one set.
using TShiftState = std::uint8_t;
enum : TShiftState {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64
};

// The shift state of a key or a mouse press: its shift keys plus the
// pressed button, if any.
QEL_EXPORT TShiftState MouseState(Qt::KeyboardModifiers modifiers,
                                  Qt::MouseButton button = Qt::NoButton);

enum class TPenMode { pmCopy, pmXor, pmNotXor };
enum class TBrushStyle { bsSolid, bsClear };

class QEL_EXPORT TCanvas {
public:
    TCanvas() = default;
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;
    ~TCanvas();
    void SetImage(QImage* image);
    QImage* Image() const { return FImage; }
    // Between BeginPainting and the matching EndPainting (they nest) every
    // call draws through one painter on the image, and Painter gives it to
    // the drawing routines: opening a painter per call was most of what a
    // repaint cost. Null outside.
    void BeginPainting();
    void EndPainting();
    QPainter* Painter() const { return FPainter.get(); }

    struct TPen {
        TColor Color = clBlack;
        TPenMode Mode = TPenMode::pmCopy;
    } Pen;
    struct TBrush {
        TColor Color = clWhite;
        TBrushStyle Style = TBrushStyle::bsSolid;
    } Brush;
    struct TFont {
        TColor Color = clBlack;
        QFont Font;
    } Font;

    // Rectangles run from (left, top) to (right, bottom), right and bottom
    // excluded, as the system draws them.
    void FillRect(const QRect& rect);                         // with the brush
    void FrameRect(const QRect& rect);                        // one pixel, brush colour
    void Rectangle(int left, int top, int right, int bottom); // pen outline, brush fill
    void MoveTo(int x, int y) { FPenPos = {x, y}; }
    void LineTo(int x, int y);             // end point excluded
    void DrawFocusRect(const QRect& rect); // dotted, exclusive-or
    void TextOut(int x, int y, const std::string& text);
    void TextRect(const QRect& clip, int x, int y, const std::string& text);
    int TextWidth(const std::string& text) const;
    int TextHeight(const std::string& text) const;

private:
    // Shaping a text is most of what measuring or writing it costs, and a
    // repaint writes the same labels and axis numbers again and again: a
    // text keeps its width and its laid-out form for the font it was
    // shaped in. The cache is emptied when the font changes or it grows
    // past a few hundred texts.
    struct TShapedText {
        int Width = 0;
        QStaticText Static;
    };
    const TShapedText& Shaped(const std::string& text) const;

    QImage* FImage = nullptr;
    QPoint FPenPos;
    std::unique_ptr<QPainter> FPainter;
    int FPaintingDepth = 0;
    mutable QFont FShapedFont;
    mutable std::unordered_map<std::string, TShapedText> FShaped;
};

// Paints through one painter of the canvas while it lives.
class TCanvasPainting {
public:
    explicit TCanvasPainting(TCanvas& canvas) : FCanvas(canvas) { FCanvas.BeginPainting(); }
    ~TCanvasPainting() { FCanvas.EndPainting(); }
    TCanvasPainting(const TCanvasPainting&) = delete;
    TCanvasPainting& operator=(const TCanvasPainting&) = delete;

private:
    TCanvas& FCanvas;
};

} // namespace velmora
