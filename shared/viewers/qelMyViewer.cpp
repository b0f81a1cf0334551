#include "qelMyViewer.h"

#include "qelSysUtils.h"

#include <QLocale>
#include <QMouseEvent>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace velmora {

TDrawProc& DrawProc() {
    static TDrawProc proc = nullptr;
    return proc;
}

TAxesProc& AxesProc() {
    static TAxesProc proc = nullptr;
    return proc;
}

TProbeProc& ProbeProc() {
    static TProbeProc proc = nullptr;
    return proc;
}

void UseDrawingRoutines(TAddrDrawProc addr) {
    DrawProc() = addr ? reinterpret_cast<TDrawProc>(addr(0)) : nullptr;
    AxesProc() = addr ? reinterpret_cast<TAxesProc>(addr(1)) : nullptr;
    ProbeProc() = addr ? reinterpret_cast<TProbeProc>(addr(2)) : nullptr;
}

std::string LongTimeText(TDateTime time) {
    int hour = 0, minute = 0, second = 0, msec = 0;
    DecodeTime(time, hour, minute, second, msec);
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    // The long format names the time zone; a recording time has none.
    format.remove(QLatin1String(" t"));
    format.remove(QLatin1Char('t'));
    return QTime(hour, minute, second).toString(format.trimmed()).toStdString();
}

TMyViewer::TMyViewer(QWidget* parent) : TCustomViewer(parent) {}

void TMyViewer::SetItemIndex(int index) {
    if (!Block())
        index = 0;
    else if (index >= Block()->Count())
        index = Block()->Count() - 1;
    ItemIndex = std::max(index, 0);
    Change(bvcItemIndex);
}

int TMyViewer::ClientToCell(int& x, int& y) const {
    const int p = CellWidth + CellGap, q = CellHeight + CellGap;
    if (p <= 0 || q <= 0)
        return 0;
    x = x % p - CellGap;
    const int row = y / q;
    y = y % q - CellGap;
    return row;
}

void TMyViewer::DrawFrame(int kind, int x, int y) {
    const QRect r(x - 1, y - 1, CellWidth + 2, CellHeight + 2);
    switch (kind) {
    case 0:
    case 1:
        Canvas().Brush.Color = Colors[kind == 0 ? 1 : 2];
        Canvas().FrameRect(r);
        break;
    case 2:
        Canvas().Pen.Color = Colors[1];
        Canvas().DrawFocusRect(r);
        break;
    case 3:
        DrawFrame(1, x, y);
        if (!hasFocus())
            DrawFrame(2, x, y);
        break;
    default:
        break;
    }
    Show(r);
}

void TMyViewer::DrawTicks(int x, int y) {
    auto length = [](int n) { return std::max(n / 100, 3); };
    for (int k = 1; k <= 9; ++k) {
        const int yy = y + static_cast<int>(std::nearbyint(CellHeight * 0.1L * k));
        Canvas().MoveTo(x, yy);
        Canvas().LineTo(x + length(CellWidth), yy);
        const int xx = x + static_cast<int>(std::nearbyint(CellWidth * 0.1L * k));
        Canvas().MoveTo(xx, y + CellHeight);
        Canvas().LineTo(xx, y + CellHeight - length(CellHeight));
    }
}

std::string TMyViewer::TraceLabel(int index, bool whole) {
    std::string text;
    if (IsEmpty())
        return text;
    const int maxWidth = CellWidth - Canvas().TextWidth("...") - CellGap;
    const TTrace& trace = *Block()->Items(index);
    std::string line = trace.Marked && MarkChar != '\0' ? std::string(1, MarkChar) : std::string();
    auto flush = [&] {
        if (!whole && Canvas().TextWidth(line) > maxWidth) {
            while (!line.empty() && Canvas().TextWidth(line) > maxWidth)
                line.pop_back();
            line += "...";
        }
        if (!text.empty())
            text += '\r';
        text += line;
        line.clear();
    };
    if (ShowNumber) {
        line += std::to_string(index + 1);
        if (ShowTime || ShowComment)
            line += ": ";
    }
    if (ShowTime) {
        line += LongTimeText(trace.Time);
        flush();
    }
    if (ShowComment) {
        line += trace.Comment.empty() ? "NO comments" : trace.Comment;
        flush();
    }
    if (!line.empty())
        flush();
    return text;
}

void TMyViewer::DrawDragRect() {
    const QRect r = QRect(DragOrigin, DragPoint).normalized();
    Canvas().Rectangle(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    Show(r.adjusted(-1, -1, 1, 1));
}

void TMyViewer::mousePressEvent(QMouseEvent* event) {
    if (MouseState(event->modifiers(), event->button()) != ScaleBtns) {
        TCustomViewer::mousePressEvent(event);
        return;
    }
    MouseMode = 1;
    Canvas().Pen.Mode = TPenMode::pmNotXor;
    Canvas().Brush.Style = TBrushStyle::bsClear;
    DragOrigin = DragPoint = event->position().toPoint();
    DrawDragRect();
}

void TMyViewer::mouseMoveEvent(QMouseEvent* event) {
    if (MouseMode != 1) {
        TCustomViewer::mouseMoveEvent(event);
        return;
    }
    DrawDragRect();
    DragPoint = event->position().toPoint();
    DrawDragRect();
}

// The rectangle's left edge moves to the cell's left edge, its width fills
// the cell, its vertical middle moves to the cell's middle.
void TMyViewer::mouseReleaseEvent(QMouseEvent* event) {
    if (MouseMode != 1) {
        TCustomViewer::mouseReleaseEvent(event);
        return;
    }
    DrawDragRect();
    Canvas().Pen.Mode = TPenMode::pmCopy;
    Canvas().Brush.Style = TBrushStyle::bsSolid;
    MouseMode = 0;
    DragPoint = event->position().toPoint();
    if (DragOrigin.x() == DragPoint.x() || DragOrigin.y() == DragPoint.y() || CellWidth <= 0 ||
        CellHeight <= 0)
        return;
    int x = std::min(DragOrigin.x(), DragPoint.x());
    int y = (DragOrigin.y() + DragPoint.y()) / 2;
    const float kx = static_cast<float>(CellWidth) /
                     static_cast<float>(std::abs(DragPoint.x() - DragOrigin.x()));
    const float ky = static_cast<float>(CellHeight) /
                     static_cast<float>(std::abs(DragPoint.y() - DragOrigin.y()));
    ClientToCell(x, y);
    SetView(ViewScale.X * kx, ViewScale.Y * ky,
            (ViewShift.X - static_cast<float>(x) / CellWidth) * kx,
            (ViewShift.Y - (0.5f - static_cast<float>(y) / CellHeight)) * ky);
}

} // namespace velmora
