/*
 * Shows a block's traces in a grid of boxes with two scroll bars: a vertical one that picks the
 * current trace and a horizontal one that moves the view in time. Scroll actions, keys and a
 * released thumb all go through MoveTo, which clamps the target to the bar and calls SetItemIndex.
 * TBoxer's SetItemIndex hides the focus frame, moves, and shows it again, turning to a new page
 * when the trace has left the old one. Cells map to trace indices row by row from TopIndex, and
 * Paint relies on that order. Bars set from code are signal-blocked, so those changes never come
 * back as user moves.
 */
#include "qelBoxer.h"

#include <QKeyEvent>
#include <QPainter>
#include <QMouseEvent>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <climits>
#include <cmath>

namespace velmora {

// ---- TScrollViewer ------------------------------------------------------------

TScrollViewer::TScrollViewer(QWidget* parent)
    : TMyViewer(parent), FScrollBar(new QScrollBar(Qt::Vertical, this)),
      FTimeBar(new QScrollBar(Qt::Horizontal, this)) {
    setFocusPolicy(Qt::StrongFocus);
    FScrollBar->setFocusPolicy(Qt::NoFocus);
    FTimeBar->setFocusPolicy(Qt::NoFocus);
    FTimeBar->setObjectName(QStringLiteral("TimeBar"));
    // UpdateTimeBar blocks this signal, so only a user's move of the bar reaches TimeBarMoved.
    connect(FTimeBar, &QScrollBar::valueChanged, this, [this](int value) { TimeBarMoved(value); });
    // Qt emits actionTriggered before it applies the new position, so ScrollAction can override
    // that position (see below).
    connect(FScrollBar, &QScrollBar::actionTriggered, this,
            [this](int action) { ScrollAction(action); });
    // A drag only moves the thumb; its final position becomes the trace here.
    connect(FScrollBar, &QScrollBar::sliderReleased, this, [this] { MoveTo(FScrollBar->value()); });
    UpdateScrollBar();
    UpdateTimeBar();
}

QSize TScrollViewer::ClientSize() const {
    // Both bars take a strip of the style's scroll bar extent. With a width of 500 and an extent
    // of 16, the boxes get 484; sizes never go negative.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return {std::max(width() - bar, 0), std::max(height() - bar, 0)};
}

void TScrollViewer::resizeEvent(QResizeEvent* event) {
    const QSize client = ClientSize();
    FScrollBar->setGeometry(client.width(), 0, width() - client.width(), client.height());
    FTimeBar->setGeometry(0, client.height(), client.width(), height() - client.height());
    TMyViewer::resizeEvent(event);
}

void TScrollViewer::SetView(float scaleX, float scaleY, float shiftX, float shiftY) {
    TMyViewer::SetView(scaleX, scaleY, shiftX, shiftY);
    UpdateTimeBar();
}

// A box shows the part of each trace from a = -shift / scale to
// a = (1 - shift) / scale, where a runs from 0 at the first sample to 1 at
// the last; the bar counts TimeBarUnits across a whole trace and reaches
// past it as far as the view does.
void TScrollViewer::UpdateTimeBar() {
    const double scale = ViewScale.X, shift = ViewShift.X;
    const QSignalBlocker quiet(FTimeBar);
    // The test !(scale > 0) also catches NaN, so a zero, negative or undefined scale leaves an
    // empty, disabled bar.
    if (IsEmpty() || !(scale > 0) || !std::isfinite(scale) || !std::isfinite(shift)) {
        FTimeBar->setRange(0, 0);
        FTimeBar->setEnabled(false);
        return;
    }
    const auto units = [](double a) {
        // Clamped to ±1e9 before the int cast, so an extreme zoom cannot overflow the bar's int
        // values.
        return static_cast<int>(std::clamp(std::nearbyint(a * TimeBarUnits), -1e9, 1e9));
    };
    // For example, scale 2 and shift 0 give first 0 and last 0.5, a page of 500000, and a range
    // from 0 to 500000 at value 0.
    const double first = -shift / scale, last = (1 - shift) / scale;
    const int page = std::max(units(last - first), 1);
    // The range reaches below 0, or past TimeBarUnits - page, when the view already lies there, so
    // setValue below is not clamped away from the true position.
    FTimeBar->setRange(std::min(0, units(first)), std::max(TimeBarUnits - page, units(first)));
    FTimeBar->setPageStep(page);
    FTimeBar->setSingleStep(std::max(page / 10, 1));
    FTimeBar->setValue(units(first));
    // The bar is enabled only while part of the trace lies outside the view; scale 0.5 and shift
    // 0.25 (first -0.5, last 1.5) disable it.
    FTimeBar->setEnabled(first > 0 || last < 1);
}

void TScrollViewer::TimeBarMoved(int value) {
    // Inverts first = -shift / scale: value 250000 at scale 2 gives shift -0.5. Calling the base
    // SetView skips the override's UpdateTimeBar, so the bar under the user's drag is not reset.
    const float shift = -static_cast<float>(double(value) / TimeBarUnits * ViewScale.X);
    TMyViewer::SetView(ViewScale.X, ViewScale.Y, shift, ViewShift.Y);
}

void TScrollViewer::UpdateScrollBar() {
    const int count = Block() ? Block()->Count() : 0;
    const QSignalBlocker quiet(FScrollBar);
    // An empty block gives the range 0..0, and the bar stays disabled below.
    FScrollBar->setRange(0, std::max(count - 1, 0));
    FScrollBar->setPageStep(std::max(PageSize, 1));
    FScrollBar->setValue(ItemIndex);
    FScrollBar->setEnabled(count > 1);
}

void TScrollViewer::SetBlock(TBlock* block) {
    TMyViewer::SetBlock(block);
    UpdateScrollBar();
    UpdateTimeBar();
}

void TScrollViewer::SetItemIndex(int index) {
    TMyViewer::SetItemIndex(index);
    const QSignalBlocker quiet(FScrollBar);
    // Keeps the thumb on the new trace without sending the change back through the bar's signals.
    FScrollBar->setValue(ItemIndex);
}

// The position, clamped by the bar, becomes the current trace.
void TScrollViewer::MoveTo(std::int64_t target) {
    // The target is 64-bit, so ItemIndex + PageSize or INT_MAX cannot overflow before the clamp to
    // 0..count-1.
    const int position = static_cast<int>(
        std::clamp<std::int64_t>(target, FScrollBar->minimum(), FScrollBar->maximum()));
    {
        const QSignalBlocker quiet(FScrollBar);
        FScrollBar->setValue(position);
    }
    // An unchanged position skips SetItemIndex and its redraw.
    if (position != ItemIndex)
        SetItemIndex(position);
}

// Steps and pages move the current trace at once; dragging the thumb moves
// only the thumb until it is released.
void TScrollViewer::ScrollAction(int action) {
    std::int64_t target = 0;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        target = std::int64_t(ItemIndex) - 1;
        break;
    case QAbstractSlider::SliderSingleStepAdd:
        target = std::int64_t(ItemIndex) + 1;
        break;
    case QAbstractSlider::SliderPageStepSub:
        target = std::int64_t(ItemIndex) - PageSize;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        target = std::int64_t(ItemIndex) + PageSize;
        break;
    // INT_MAX is clamped to the last trace by MoveTo.
    case QAbstractSlider::SliderToMaximum:
        target = INT_MAX;
        break;
    // While dragging, only the thumb moves; sliderReleased moves the trace.
    case QAbstractSlider::SliderMove:
        return;
    // Every other action, including the move to the minimum, goes to the first trace.
    default:
        target = 0;
        break;
    }
    MoveTo(target);
    // Replaces the position Qt was about to apply with the clamped one, so the bar ends on the
    // trace MoveTo chose.
    FScrollBar->setSliderPosition(FScrollBar->value());
}

// The keys mirror the bar's actions; any other key goes to the base viewer.
void TScrollViewer::keyPressEvent(QKeyEvent* event) {
    std::int64_t target = 0;
    switch (event->key()) {
    case Qt::Key_PageUp:
        target = std::int64_t(ItemIndex) - PageSize;
        break;
    case Qt::Key_PageDown:
        target = std::int64_t(ItemIndex) + PageSize;
        break;
    case Qt::Key_End:
        target = INT_MAX;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_Up:
        target = std::int64_t(ItemIndex) - 1;
        break;
    case Qt::Key_Down:
        target = std::int64_t(ItemIndex) + 1;
        break;
    default:
        TMyViewer::keyPressEvent(event);
        return;
    }
    MoveTo(target);
}

// ---- TBoxer -------------------------------------------------------------------

TBoxer::TBoxer(QWidget* parent) : TScrollViewer(parent) {
    // Six is the default grid of three columns by two rows.
    PageSize = 6;
    ShowNumber = ShowTime = ShowComment = true;
    MarkChar = '*';
    setMouseTracking(true);
    // The base constructor filled the bar while PageSize was still 1.
    UpdateScrollBar();
}

void TBoxer::SetGrid(std::uint8_t cols, std::uint8_t rows) {
    if (cols < 1 || cols > 30 || rows < 1 || rows > 30)
        return;
    // Leaving the single-sweep view: the page starts at the current trace, and an active overlay
    // ends with a view-mode change.
    if (FSingle) {
        FSingle.reset();
        TopIndex = ItemIndex;
        if (FOverlay) {
            FOverlay = false;
            Change(bvcViewMode);
        }
    }
    ApplyGrid(cols, rows);
}

void TBoxer::ApplyGrid(std::uint8_t cols, std::uint8_t rows) {
    if (cols == FColCount && rows == FRowCount)
        return;
    FColCount = cols;
    FRowCount = rows;
    CalcCellSize();
    // One page is one screen of boxes, so Page Up and Page Down move by a whole grid.
    PageSize = cols * rows;
    UpdateScrollBar();
    PaintUnlessUpdating();
}

void TBoxer::CalcCellSize() {
    const QSize client = ClientSize();
    // Each box is followed by a gap and the row starts with one: a width of 484, 3 columns and a
    // gap of 4 give 480 / 3 - 4 = 156.
    CellWidth = std::max((client.width() - CellGap) / FColCount - CellGap, 0);
    CellHeight = std::max((client.height() - CellGap) / FRowCount - CellGap, 0);
}

QPoint TBoxer::CellOrigin(int col, int row) const {
    return {CellGap + col * (CellWidth + CellGap), CellGap + row * (CellHeight + CellGap)};
}

int TBoxer::CellToIndex(int col, int row) const {
    if (IsEmpty())
        return -1;
    // Computed in 64 bits so a large TopIndex cannot overflow; a cell past the last trace gives
    // -1.
    const std::int64_t t = std::int64_t(row) * FColCount + TopIndex + col;
    return t >= 0 && t < Block()->Count() ? static_cast<int>(t) : -1;
}

bool TBoxer::IndexToCell(int index, int& x, int& y) const {
    x = y = CellGap;
    if (IsEmpty())
        return false;
    // A trace off the page returns false and leaves x and y at the first box.
    const std::int64_t k = std::int64_t(index) - TopIndex;
    if (k < 0 || k >= FColCount * FRowCount)
        return false;
    // For example, with 3 columns, TopIndex 10 and index 14: k is 4, so row 1, column 1.
    const int row = static_cast<int>(k / FColCount);
    const QPoint origin = CellOrigin(static_cast<int>(k) - row * FColCount, row);
    x = origin.x();
    y = origin.y();
    return true;
}

// The frame is drawn only when the current trace's box is on the page.
void TBoxer::HideFocusFrame() {
    int x = 0, y = 0;
    if (IndexToCell(ItemIndex, x, y))
        DrawFrame(0, x, y);
}

// A current trace that left the page becomes the first cell of a new page.
void TBoxer::ShowFocusFrame() {
    int x = 0, y = 0;
    if (IndexToCell(ItemIndex, x, y)) {
        DrawFrame(3, x, y);
    } else {
        // The new page starts at the current trace, and the whole grid is redrawn.
        TopIndex = ItemIndex;
        PaintUnlessUpdating();
    }
}

void TBoxer::SetItemIndex(int index) {
    const int old = ItemIndex;
    // Done before the index changes, so the old box loses its frame.
    HideFocusFrame();
    TScrollViewer::SetItemIndex(index);
    // Small boxes label only the current one: the axes move with it.
    if (ShowAxes && AxesProc() && old != ItemIndex &&
        (CellWidth < AxesMinWidth || CellHeight < AxesMinHeight)) {
        // Only the current box carries axes when boxes are small, so both the old and the new box
        // must be redrawn.
        RepaintCell(old);
        RepaintCell(ItemIndex);
    }
    ShowFocusFrame();
}

bool TBoxer::HasAxes(int index) const {
    if (!TScrollViewer::HasAxes(index))
        return false;
    // Beyond the base test, a box needs axes room, or it must be the current one.
    return index == ItemIndex || (CellWidth >= AxesMinWidth && CellHeight >= AxesMinHeight);
}

// The box's own pixels only: its border and frame stay.
void TBoxer::RepaintCell(int index) {
    int x = 0, y = 0;
    // Does nothing while updating, for a trace off the page, or for an index outside the block.
    if (IsUpdating() || !IndexToCell(index, x, y) || index < 0 || IsEmpty() ||
        index >= Block()->Count())
        return;
    const TCanvasPainting painting(Canvas());
    // Clears the box to the background, then draws ticks with the border colour when the box shows
    // no axes.
    Canvas().Brush.Color = Colors[0];
    Canvas().FillRect(QRect(x, y, CellWidth, CellHeight));
    Canvas().Pen.Color = Colors[1];
    if (!HasAxes(index))
        DrawTicks(x, y);
    DrawCell(index, x, y);
}

void TBoxer::focusInEvent(QFocusEvent* event) {
    TScrollViewer::focusInEvent(event);
    int x = 0, y = 0;
    IndexToCell(ItemIndex, x, y);
    DrawFrame(1, x, y);
}

void TBoxer::focusOutEvent(QFocusEvent* event) {
    TScrollViewer::focusOutEvent(event);
    int x = 0, y = 0;
    IndexToCell(ItemIndex, x, y);
    DrawFrame(2, x, y);
}

void TBoxer::DrawCell(int index, int x, int y) {
    // Panels draw their own content, so none of the painters or single-trace drawing below
    // applies.
    if (UsesPanels()) {
        ForgetAxes(index);
        DrawPanels(index, x, y);
        DrawLabel(index, x, y);
        return;
    }
    if (TDrawProc draw = DrawProc()) {
        // A marked trace is drawn in colour 4, any other in colour 3.
        Canvas().Pen.Color = Colors[GetMarked(index) ? 4 : 3];
        draw(this, index, x, y);
    }
    if (!FCellPainters.empty()) {
        const TCanvasPainting painting(Canvas());
        if (QPainter* painter = Canvas().Painter()) {
            // Each painter is clipped to the box and gets a saved and restored painter state, so
            // none spills into neighbours or leaves its settings for the next.
            for (const auto& [owner, paint] : FCellPainters) {
                painter->save();
                painter->setClipRect(QRect(x, y, CellWidth, CellHeight));
                paint(*this, *painter, index, QPoint(x, y));
                painter->restore();
            }
        }
    }
    DrawLabel(index, x, y);
    ForgetAxes(index);
    if (HasAxes(index))
        DrawAxes(index, x, y);
}

void TBoxer::AddCellPainter(const void* owner, TCellPainter painter) {
    // One entry per owner: adding again replaces the old painter and moves it to the end of the
    // drawing order.
    RemoveCellPainter(owner);
    FCellPainters.emplace_back(owner, std::move(painter));
}

void TBoxer::RemoveCellPainter(const void* owner) {
    std::erase_if(FCellPainters, [owner](const auto& entry) { return entry.first == owner; });
}

int TBoxer::TraceAt(QPoint point, QPoint* origin) const {
    // One box plus one gap is the grid pitch; a zero pitch would make the division below invalid.
    const int w = CellWidth + CellGap, h = CellHeight + CellGap;
    if (IsEmpty() || w <= 0 || h <= 0 || point.x() < 0 || point.y() < 0)
        return -1;
    const int col = point.x() / w, row = point.y() / h;
    if (col >= FColCount || row >= FRowCount)
        return -1;
    const QPoint o = CellOrigin(col, row);
    // The gap leading each pitch step lies outside the box, so a point there gives -1.
    if (!QRect(o, QSize(CellWidth, CellHeight)).contains(point))
        return -1;
    if (origin)
        *origin = o;
    // A box past the last trace also gives -1.
    return CellToIndex(col, row);
}

TMouseReadout TBoxer::ReadoutAt(QPoint point) {
    TMouseReadout readout;
    QPoint o;
    readout.Trace = TraceAt(point, &o);
    // With no trace under the mouse, or no probe routine, the readout keeps its defaults.
    if (readout.Trace < 0 || !ProbeProc())
        return readout;
    if (!UsesPanels()) {
        ProbeProc()(this, readout.Trace, o.x(), o.y(), point.x(), readout.Probe);
        return readout;
    }
    // Over panels the probe is given the panel's top as its origin, inside the channel's own
    // scope.
    const int channel = ChannelAt(readout.Trace, point, o);
    if (channel < 0)
        return readout;
    const QRect panel = PanelRect(readout.Trace, channel, o.x(), o.y());
    const TDrawTarget target = PanelTarget(channel, panel);
    const TPanelScope scope(*this, target);
    // Over stacked channels the readout names the channel under the mouse.
    if (const std::vector<TBlock*> stacked = StackedChannels(); stacked.size() > 1)
        readout.Channel = stacked[static_cast<std::size_t>(channel)];
    ProbeProc()(this, readout.Trace, o.x(), panel.top(), point.x(), readout.Probe);
    return readout;
}

void TBoxer::Paint() {
    const TCanvasPainting painting(Canvas());
    // Every box is drawn anew, so no axes from the last paint remain valid.
    ForgetAllAxes();
    Canvas().Brush.Color = Colors[0];
    // The gaps too: after a change of grid the old cells' borders and
    // traces would stay there.
    if (const QImage* image = Canvas().Image())
        Canvas().FillRect(image->rect());
    Canvas().Pen.Color = Colors[1];
    // The boxes already have their colour: only their outlines are drawn.
    const TBrushStyle brushStyle = Canvas().Brush.Style;
    Canvas().Brush.Style = TBrushStyle::bsClear;
    for (int r = 0; r < FRowCount; ++r)
        for (int c = 0; c < FColCount; ++c) {
            const QPoint o = CellOrigin(c, r);
            // The outline lies one pixel outside the box, so filling a box later leaves its
            // border.
            Canvas().Rectangle(o.x() - 1, o.y() - 1, o.x() + CellWidth + 1, o.y() + CellHeight + 1);
            const int t = CellToIndex(c, r);
            // Empty boxes past the last trace get ticks too.
            if (t < 0 || !HasAxes(t))
                DrawTicks(o.x(), o.y());
        }
    Canvas().Brush.Style = brushStyle;
    int x = 0, y = 0;
    IndexToCell(ItemIndex, x, y);
    // The frame is drawn only when the viewer can take focus.
    if (focusPolicy() != Qt::NoFocus)
        DrawFrame(3, x, y);
    // Indices rise row by row, so the first box past the last trace means all later ones are empty
    // too.
    bool more = true;
    for (int r = 0; r < FRowCount && more; ++r)
        for (int c = 0; c < FColCount && more; ++c) {
            const int t = CellToIndex(c, r);
            more = t >= 0;
            if (more) {
                const QPoint o = CellOrigin(c, r);
                DrawCell(t, o.x(), o.y());
            }
        }
    TScrollViewer::Paint();
    RefreshReadout();
}

void TBoxer::DrawLabel(int index, int x, int y) {
    Canvas().Font.Color = Colors[GetMarked(index) ? 4 : 3];
    const std::string label = TraceLabel(index, false);
    QRect r(x, y + CellGap, CellWidth, CellHeight - CellGap);
    std::size_t start = 0;
    // The label is split at '\r' into lines. The <= also draws the text after the last break, so
    // an empty label draws one empty line. When no break remains, find gives npos, end becomes the
    // size, and start passes it.
    while (start <= label.size()) {
        const auto end = std::min(label.find('\r', start), label.size());
        Canvas().TextRect(r, x + CellGap, r.top(), label.substr(start, end - start));
        // Each line advances by the height of "W".
        r.setTop(r.top() + Canvas().TextHeight("W"));
        start = end + 1;
    }
    Show(QRect(x, y, CellWidth, CellHeight));
}

// Repaints only the trace's own cell; its border and frame stay.
void TBoxer::SetMarked(int index, bool value) {
    TScrollViewer::SetMarked(index, value);
    RepaintCell(index);
}

void TBoxer::mousePressEvent(QMouseEvent* event) {
    // A press in a box makes its trace the current one, as on any desktop
    // list: the focus frame follows the mouse as it follows the keys.
    if (!IsUpdating())
        if (const int trace = TraceAt(event->position().toPoint()); trace >= 0 && trace != ItemIndex)
            SetItemIndex(trace);
    const TShiftState state = MouseState(event->modifiers(), event->button());
    // A press of the pan button without modifiers pans, unless that same state is bound to marking
    // or scaling.
    if (state == MouseState(Qt::NoModifier, PanButton()) && state != MarkBtns &&
        state != ScaleBtns && !IsUpdating()) {
        StartPan(event->position().toPoint());
        return;
    }
    // A MarkBtns value of 0 means marking is off, so the press goes to the base viewer.
    if (state != MarkBtns || MarkBtns == 0) {
        TScrollViewer::mousePressEvent(event);
        return;
    }
    // Mode 4 marks: the release flips every box from here to the release point.
    MouseMode = 4;
    DragOrigin = event->position().toPoint();
}

// Every trace in the rectangle of cells flips its mark; a release outside
// the grid counts as its nearest cell.
void TBoxer::mouseReleaseEvent(QMouseEvent* event) {
    if (MouseMode == PanMode) {
        MouseMode = 0;
        unsetCursor();
        return;
    }
    if (MouseMode == 1 && UsesPanels()) {
        // Over panels the rectangle zooms time: the panels' value scales are
        // each channel's own, and the wheel zooms them.
        const TFPoint scale = ViewScale, shift = ViewShift;
        TScrollViewer::mouseReleaseEvent(event);
        SetView(ViewScale.X, scale.Y, ViewShift.X, shift.Y);
        return;
    }
    if (MouseMode != 4) {
        TScrollViewer::mouseReleaseEvent(event);
        return;
    }
    // The mode is reset first, so an early return still ends the marking.
    MouseMode = 0;
    if (IsUpdating())
        return;
    DragPoint = event->position().toPoint();
    const int w = CellWidth + CellGap, h = CellHeight + CellGap;
    if (w <= 0 || h <= 0)
        return;
    // Integer division puts a point in a gap with the box before it, and the clamp maps any point
    // outside the grid to the nearest edge box.
    auto col = [&](int x) { return std::clamp(x / w, 0, FColCount - 1); };
    auto row = [&](int y) { return std::clamp(y / h, 0, FRowCount - 1); };
    const int c0 = std::min(col(DragOrigin.x()), col(DragPoint.x())),
              c1 = std::max(col(DragOrigin.x()), col(DragPoint.x()));
    const int r0 = std::min(row(DragOrigin.y()), row(DragPoint.y())),
              r1 = std::max(row(DragOrigin.y()), row(DragPoint.y()));
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
            const int t = CellToIndex(c, r);
            // Later boxes in this order hold higher indices, so once one is past the last trace
            // all the rest are too.
            if (t < 0)
                return;
            SetMarked(t, !GetMarked(t));
        }
}

} // namespace velmora
