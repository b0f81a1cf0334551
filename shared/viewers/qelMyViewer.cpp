/*
 * Holds the four drawing routines that every viewer shares, builds the status text for a block or
 * for the sample under the pointer, and gives TMyViewer its cell geometry: labels, the plot area,
 * axes, frames and ticks. UseDrawingRoutines fills the four routine slots, and HasAxes and
 * DrawAxesIn depend on the axes slot. Mouse moves record the pointer and pass a readout through
 * Report to OnMouseReadout. A drag with the scale buttons draws an inverting rectangle, and on
 * release that rectangle becomes the new view of the cell.
 */
#include "qelMyViewer.h"

#include "qelSysUtils.h"

#include <QLocale>
#include <QMouseEvent>
#include <QPalette>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace velmora {

// A function-local static that starts null; callers assign through the returned reference, so each
// slot is set once for the whole program.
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

TPointsProc& PointsProc() {
    static TPointsProc proc = nullptr;
    return proc;
}

// The lookup is asked for slots 0 to 3 in turn. A null lookup clears all four slots, which also
// turns axes off through HasAxes.
void UseDrawingRoutines(TAddrDrawProc addr) {
    DrawProc() = addr ? reinterpret_cast<TDrawProc>(addr(0)) : nullptr;
    AxesProc() = addr ? reinterpret_cast<TAxesProc>(addr(1)) : nullptr;
    ProbeProc() = addr ? reinterpret_cast<TProbeProc>(addr(2)) : nullptr;
    PointsProc() = addr ? reinterpret_cast<TPointsProc>(addr(3)) : nullptr;
}

// Milliseconds are decoded but dropped, because the QTime is built from hours, minutes and seconds
// only.
std::string LongTimeText(TDateTime time) {
    int hour = 0, minute = 0, second = 0, msec = 0;
    DecodeTime(time, hour, minute, second, msec);
    // " t" is removed before the bare 't' so that no space is left where the zone stood; trimmed()
    // handles a zone marker at the start.
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    // The long format names the time zone; a recording time has none.
    format.remove(QLatin1String(" t"));
    format.remove(QLatin1Char('t'));
    return QTime(hour, minute, second).toString(format.trimmed()).toStdString();
}

namespace {

// 'g' gives significant digits, not decimals, so Number(20, 4) is "20". NaN and infinity read "no
// value".
QString Number(double value, int digits) {
    return std::isfinite(value) ? QString::number(value, 'g', digits) : QStringLiteral("no value");
}

// What the block holds: "6 traces × 10000 samples, 20 kHz, pA".
QString BlockFacts(const TBlock& block) {
    // The sample counts are scanned across all traces, so uneven traces show a range such as "3
    // traces × 900–1000 samples".
    if (block.Count() == 0)
        return QStringLiteral("No traces");
    std::int32_t fewest = block.Items(0)->Count(), most = fewest;
    for (int t = 1; t < block.Count(); ++t) {
        fewest = std::min(fewest, block.Items(t)->Count());
        most = std::max(most, block.Items(t)->Count());
    }
    QString text =
        QStringLiteral("%1 %2 \u00d7 ")
            .arg(block.Count())
            .arg(block.Count() == 1 ? QStringLiteral("trace") : QStringLiteral("traces"));
    text +=
        fewest == most ? QString::number(most) : QStringLiteral("%1\u2013%2").arg(fewest).arg(most);
    text += QStringLiteral(" samples");
    const TTrace& first = *block.Items(0);
    // The rate comes from the first segment of the first trace only. For example, an interval of
    // 50 gives 1e6/50 = 20000 Hz, which is written as "20 kHz"; an interval of 2000 gives "500
    // Hz".
    if (first.TimeCount() > 0 && first.Segment(0).Interval > 0) {
        // Intervals are in microseconds.
        const double hz = 1e6 / static_cast<double>(first.Segment(0).Interval);
        text += hz >= 1000 ? QStringLiteral(", %1 kHz").arg(Number(hz / 1000, 4))
                           : QStringLiteral(", %1 Hz").arg(Number(hz, 4));
    }
    if (!block.YUnits.empty())
        text += QStringLiteral(", ") + QString::fromStdString(block.YUnits);
    return text;
}

} // namespace

QString ReadoutText(const TBlock* block, const TMouseReadout& readout) {
    if (!block)
        return {};
    // With no trace under the pointer, or a probe that failed, the line falls back to the block's
    // facts.
    if (readout.Trace < 0 || !readout.Probe.Valid)
        return BlockFacts(*block);
    const TSampleProbe& p = readout.Probe;
    // Sample positions are shown 1-based. The unit follows the value only when the value is
    // finite, so a missing value reads just "no value".
    const bool samples = p.TimeUnit == "samples";
    const QString time = samples ? QStringLiteral("sample %1").arg(p.Index + 1)
                                 : QStringLiteral("%1 ms").arg(Number(p.Time, 6));
    const TBlock& channel = readout.Channel ? *readout.Channel : *block;
    QString value = Number(p.Value, 5);
    if (std::isfinite(p.Value) && !channel.YUnits.empty())
        value += QStringLiteral(" ") + QString::fromStdString(channel.YUnits);
    // The channel's name is added only when the readout names a channel, for example "Trace 3, Im:
    // 12.5 ms, -40.2 pA".
    const QString trace =
        readout.Channel ? QStringLiteral("Trace %1, %2").arg(readout.Trace + 1).arg(QString::fromStdString(channel.Name))
                        : QStringLiteral("Trace %1").arg(readout.Trace + 1);
    return QStringLiteral("%1: %2, %3").arg(trace, time, value);
}

TMyViewer::TMyViewer(QWidget* parent) : TCustomViewer(parent) {}

// With no block the index is 0. An empty block gives Count()-1 = -1, which std::max lifts to 0.
// bvcItemIndex is signalled even when the index does not change.
void TMyViewer::SetItemIndex(int index) {
    if (!Block())
        index = 0;
    else if (index >= Block()->Count())
        index = Block()->Count() - 1;
    ItemIndex = std::max(index, 0);
    Change(bvcItemIndex);
}

// Turns client coordinates into offsets within a cell and returns the row only; the column is
// discarded. Each pitch begins with the gap, so an offset below zero lies in a gap. For example,
// with CellWidth 100 and CellGap 4, x = 210 gives 210 % 104 - 4 = -2. A zero pitch returns 0 and
// leaves x and y as they were.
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
    // The frame lies one pixel outside the cell on every side.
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
    // Kind 3 draws the frame of kind 1 and adds the focus mark only while the widget lacks focus.
    // Show(r) runs for every kind, unknown kinds included.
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
    // Each tick is 1% of the side it lies along, with a minimum of 3 px; CellWidth 250 gives 2, so
    // the left ticks are 3 px. Nine ticks mark the tenths of the left and bottom edges.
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
    // The mark character, the number and the time share the first line. The number sits on the
    // comment's line when no time is shown, and on a line of its own when neither the time nor the
    // comment is shown (see the final flush).
    std::string line = trace.Marked && MarkChar != '\0' ? std::string(1, MarkChar) : std::string();
    auto flush = [&] {
        // A line is cut one character at a time until it fits the cell less the width of "..." and
        // the gap; with whole set, nothing is cut.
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

int TMyViewer::AxisTickLength() const {
    return std::max(CellWidth / 100, 4);
}

QRect TMyViewer::PlotArea(int index, int x, int y) {
    const int lineHeight = Canvas().TextHeight("W");
    // Without a block, the lines a trace's label would take.
    const std::string label = IsEmpty() ? std::string() : TraceLabel(index, false);
    // With no block, the time and the comment take one line each, and a number alone takes one
    // line.
    const int labelLines =
        IsEmpty() ? std::max(int(ShowTime) + int(ShowComment), int(ShowNumber))
        : label.empty() ? 0
                        : 1 + static_cast<int>(std::count(label.begin(), label.end(), '\r'));
    const int top = y + CellGap + labelLines * lineHeight;
    // The time axis takes one text line, the tick and one pixel. For example, CellHeight 200, line
    // height 14 and tick 4 give bottom = y+181, so the rect ends at y+180. The bottom is never
    // less than top+1, so the area is at least 1 px high.
    const int bottom =
        HasAxes(index) ? y + CellHeight - lineHeight - AxisTickLength() - 1 : y + CellHeight;
    return QRect(QPoint(x, top), QPoint(x + CellWidth - 1, std::max(bottom, top + 1) - 1));
}

// The index is not used. Axes need the flag, the axes routine and a cell of at least 40×30.
bool TMyViewer::HasAxes(int) const {
    return ShowAxes && AxesProc() && CellWidth >= 40 && CellHeight >= 30;
}

const TCellAxes* TMyViewer::DrawnAxes(int index) const {
    const auto it = FDrawnAxes.find(index);
    return it == FDrawnAxes.end() ? nullptr : &it->second;
}

// The values are written over the trace on the box's own colour, after
// it, so no trace ever hides a number; a value that would run into the
// trace's label, the other axis or out of the box is left out.
void TMyViewer::DrawAxes(int index, int x, int y) {
    // The trace's label takes the top lines; the time axis the bottom one.
    const QRect free = PlotArea(index, x, y);
    DrawAxesIn(index, {x, y}, y, free.top(), free.bottom() + 1, true);
}

// AxesProc() is called unchecked, so callers must first have seen HasAxes or a set routine. If the
// routine returns false, nothing is drawn or recorded.
void TMyViewer::DrawAxesIn(int index, QPoint box, int top, int valueFrom, int valueTo,
                           bool timeAxis) {
    const int x = box.x(), y = box.y();
    const int lineHeight = Canvas().TextHeight("W");
    // The limit is one value tick for every two text lines of the span, and never fewer than 2;
    // time ticks get one per 80 px.
    const int maxValueTicks = std::max((valueTo - valueFrom) / (2 * lineHeight), 2);
    const int maxTimeTicks = std::max(CellWidth / 80, 2);
    TCellAxes axes;
    if (!AxesProc()(this, index, x, top, maxValueTicks, maxTimeTicks, axes))
        return;
    const QColor text = palette().color(QPalette::Text);
    // The palette's text colour is packed with red in the low byte, the same packing PaleColor
    // uses.
    const TColor textColor = static_cast<TColor>(text.red()) |
                             static_cast<TColor>(text.green()) << 8 |
                             static_cast<TColor>(text.blue()) << 16;
    const TColor savedPen = Canvas().Pen.Color, savedFont = Canvas().Font.Color;
    Canvas().Pen.Color = textColor;
    Canvas().Font.Color = textColor;
    Canvas().Brush.Color = Colors[0];
    const int tickLength = AxisTickLength();
    const QRect cell(x, y, CellWidth, CellHeight);
    const auto write = [&](const QRect& r, const std::string& s) {
        Canvas().FillRect(r);
        Canvas().TextRect(r, r.left() + 1, r.top(), s);
    };

    const int labelBottom = valueFrom;
    const int timeTop = valueTo;

    TCellAxes drawn;
    drawn.ValueUnit = axes.ValueUnit;
    drawn.TimeUnit = axes.TimeUnit;
    // From the top down and from the right: the first value written on
    // each axis carries its unit.
    bool unitPending = true;
    for (auto it = axes.ValueTicks.rbegin(); it != axes.ValueTicks.rend(); ++it) {
        TAxisTick tick = *it;
        Canvas().MoveTo(x, tick.Pixel);
        Canvas().LineTo(x + tickLength, tick.Pixel);
        if (unitPending)
            tick.Text += " " + axes.ValueUnit;
        const QRect r(x + tickLength + 2, tick.Pixel - lineHeight / 2,
                      Canvas().TextWidth(tick.Text) + 2, lineHeight);
        // A skipped tick leaves the unit pending, so the unit moves to the next value that is
        // written. drawn is filled from the front so that it keeps the routine's order.
        if (r.top() < labelBottom || r.bottom() >= timeTop || !cell.contains(r))
            continue;
        write(r, tick.Text);
        unitPending = false;
        drawn.ValueTicks.insert(drawn.ValueTicks.begin(), tick);
    }
    if (axes.ValueTicks.empty() && !axes.ValueUnit.empty()) {
        // No numbers (the normalised modes): the axis still says what it is.
        const QRect r(x + 2, (valueFrom + valueTo - lineHeight) / 2,
                      Canvas().TextWidth(axes.ValueUnit) + 2, lineHeight);
        if (r.top() >= labelBottom && r.bottom() < timeTop && cell.contains(r))
            write(r, axes.ValueUnit);
    }
    unitPending = true;
    // Time labels are placed from the right. Each one must end at least 4 px before the left edge
    // of the label written after it, and labels that would leave the cell are first pulled back
    // inside it.
    int freeUntil = x + CellWidth;
    // Without the time axis, no time tick is drawn and none is recorded.
    if (!timeAxis)
        axes.TimeTicks.clear();
    // The time row sits under the whole box's plot area, not under the panel given by valueFrom
    // and valueTo.
    const int timeRow = PlotArea(index, x, y).bottom() + 1;
    for (auto it = axes.TimeTicks.rbegin(); it != axes.TimeTicks.rend(); ++it) {
        TAxisTick tick = *it;
        Canvas().MoveTo(tick.Pixel, y + CellHeight - 1);
        Canvas().LineTo(tick.Pixel, y + CellHeight - 1 - tickLength);
        if (unitPending)
            tick.Text += " " + axes.TimeUnit;
        const int width = Canvas().TextWidth(tick.Text) + 2;
        QRect r(tick.Pixel - width / 2, timeRow, width, lineHeight);
        if (r.right() >= x + CellWidth)
            r.moveRight(x + CellWidth - 1);
        if (r.left() < x)
            r.moveLeft(x);
        if (r.right() + 4 > freeUntil || !cell.contains(r))
            continue;
        write(r, tick.Text);
        unitPending = false;
        freeUntil = r.left();
        drawn.TimeTicks.insert(drawn.TimeTicks.begin(), tick);
    }
    Canvas().Pen.Color = savedPen;
    Canvas().Font.Color = savedFont;
    // A box of stacked panels keeps the first panel's value axis and the
    // time axis under the box.
    const auto kept = FDrawnAxes.find(index);
    // An entry already held for this index keeps its value ticks; only a call that draws the time
    // axis replaces its time part.
    if (kept == FDrawnAxes.end()) {
        FDrawnAxes[index] = std::move(drawn);
    } else if (timeAxis) {
        kept->second.TimeTicks = std::move(drawn.TimeTicks);
        kept->second.TimeUnit = drawn.TimeUnit;
    }
}

// Returns a default readout for any point.
TMouseReadout TMyViewer::ReadoutAt(QPoint) {
    return {};
}

void TMyViewer::Report(const TMouseReadout& readout) {
    // The same readout over a trace is not sent again. One with a negative trace is always passed
    // on.
    if (readout == FLastReadout && readout.Trace >= 0)
        return;
    FLastReadout = readout;
    if (OnMouseReadout)
        OnMouseReadout(this, readout);
}

// Does nothing once the pointer has left, since leaveEvent clears FMousePos.
void TMyViewer::RefreshReadout() {
    if (FMousePos)
        Report(ReadoutAt(*FMousePos));
}

void TMyViewer::leaveEvent(QEvent* event) {
    TCustomViewer::leaveEvent(event);
    FMousePos.reset();
    Report({});
}

// In pmNotXor mode a second draw of the same rectangle erases the first. Rectangle takes exclusive
// right and bottom edges, hence the +1, and Show gets a one-pixel margin.
void TMyViewer::DrawDragRect() {
    const QRect r = QRect(DragOrigin, DragPoint).normalized();
    Canvas().Rectangle(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    Show(r.adjusted(-1, -1, 1, 1));
}

void TMyViewer::mousePressEvent(QMouseEvent* event) {
    // Only the ScaleBtns combination starts the rubber band; the rest goes to the base class.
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
    FMousePos = event->position().toPoint();
    if (MouseMode != 1) {
        TCustomViewer::mouseMoveEvent(event);
    } else {
        // The old rectangle is drawn again to erase it, then the new one is drawn. The readout is
        // reported after every move, whatever the mode.
        DrawDragRect();
        DragPoint = event->position().toPoint();
        DrawDragRect();
    }
    Report(ReadoutAt(*FMousePos));
}

// The rectangle's left edge moves to the cell's left edge, its width fills
// the cell, its vertical middle moves to the cell's middle.
void TMyViewer::mouseReleaseEvent(QMouseEvent* event) {
    if (MouseMode != 1) {
        TCustomViewer::mouseReleaseEvent(event);
        return;
    }
    // Erases the last rectangle while still in pmNotXor, then restores the solid pen and brush. A
    // drag with zero width or height changes nothing.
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
    // A drag 50 px wide in a cell 200 px wide gives kx = 4. If the left edge sits 50 px into the
    // cell and ViewShift.X is 0, the new X shift is (0 - 0.25) × 4 = -1.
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
