// The boxer under the mouse: the wheel zooms about the pointer and scrolls
// in time, a drag pans, a double click shows one sweep alone in the whole
// area and another brings the grid back.
#include "qelBoxer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

constexpr float WheelZoomStep = 1.25f;  // per notch of the wheel
constexpr float WheelScrollStep = 0.1f; // of a box's width per notch

} // namespace

Qt::MouseButton TBoxer::PanButton() const {
    return (MarkBtns & ssLeft) != 0 ? Qt::MiddleButton : Qt::LeftButton;
}

QPointF TBoxer::BoxFraction(QPoint point) const {
    QPoint origin;
    if (TraceAt(point, &origin) < 0) {
        int x = 0, y = 0;
        IndexToCell(ItemIndex, x, y);
        origin = {x, y};
    }
    if (CellWidth <= 0 || CellHeight <= 0)
        return {0.5, 0.5};
    return {double(point.x() - origin.x()) / CellWidth, double(point.y() - origin.y()) / CellHeight};
}

// Notches of 120 eighths of a degree; a touchpad gives parts of one. A
// wheel turned sideways (or turned by the system with Shift held) scrolls.
void TBoxer::wheelEvent(QWheelEvent* event) {
    if (IsEmpty() || IsUpdating()) {
        event->ignore();
        return;
    }
    event->accept();
    const QPoint delta = event->angleDelta();
    const bool sideways = delta.y() == 0 && delta.x() != 0;
    const float notches = float(sideways ? delta.x() : delta.y()) / 120.0f;
    if (notches == 0)
        return;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (sideways || (mods & Qt::ShiftModifier)) {
        // Turning the wheel up goes back in time, as it goes up a page.
        ShiftBy(notches * WheelScrollStep, 0);
        return;
    }
    const float k = std::pow(WheelZoomStep, notches);
    const QPoint point = event->position().toPoint();
    const QPointF at = BoxFraction(point);
    if (!(mods & Qt::ControlModifier)) {
        ZoomAt(float(at.x()), float(at.y()), k, 1);
        return;
    }
    // Over panels the values of the one under the pointer zoom.
    QPoint origin;
    const int trace = TraceAt(point, &origin);
    if (UsesPanels()) {
        if (const int channel = trace >= 0 ? ChannelAt(trace, point, origin) : -1; channel >= 0) {
            const QRect panel = PanelRect(trace, channel, origin.x(), origin.y());
            ZoomChannel(channel, float(point.y() - panel.top()) / float(panel.height()), k);
        }
        return;
    }
    ZoomAt(float(at.x()), float(at.y()), 1, k);
}

void TBoxer::StartPan(QPoint point) {
    MouseMode = PanMode;
    FPanFrom = point;
    FPanShift = ViewShift;
    FPanChannel = -1;
    FPanHeight = CellHeight;
    QPoint origin;
    const std::vector<TBlock*> stacked = StackedChannels();
    if (const int trace = TraceAt(point, &origin); trace >= 0 && UsesPanels()) {
        FPanChannel = ChannelAt(trace, point, origin);
        if (FPanChannel >= 0) {
            const TBlock* block = stacked[static_cast<std::size_t>(FPanChannel)];
            FPanShift.Y = block == Block() ? ViewShift.Y : block->ViewState().ViewShift.Y;
            FPanHeight = PanelRect(trace, FPanChannel, origin.x(), origin.y()).height();
        }
    }
    setCursor(Qt::ClosedHandCursor);
}

void TBoxer::ShowSingleSweep(int trace) {
    if (FSingle || IsEmpty())
        return;
    FSingle = std::make_pair(FColCount, FRowCount);
    Updating();
    if (trace != ItemIndex)
        SetItemIndex(trace);
    TopIndex = ItemIndex;
    ApplyGrid(1, 1);
    UpdateScrollBar();
    Updated();
}

void TBoxer::EndSingleSweep() {
    if (!FSingle)
        return;
    const auto [cols, rows] = *FSingle;
    FSingle.reset();
    const bool overlay = FOverlay;
    FOverlay = false;
    // The page that holds the sweep comes back, the sweep still current.
    TopIndex = ItemIndex - ItemIndex % (cols * rows);
    Updating();
    ApplyGrid(cols, rows);
    UpdateScrollBar();
    Updated();
    if (overlay)
        Change(bvcViewMode);
}

void TBoxer::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || IsUpdating()) {
        TScrollViewer::mouseDoubleClickEvent(event);
        return;
    }
    if (FSingle) {
        EndSingleSweep();
    } else if (const int trace = TraceAt(event->position().toPoint()); trace >= 0) {
        ShowSingleSweep(trace);
    }
}

void TBoxer::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && FSingle && event->modifiers() == Qt::NoModifier) {
        EndSingleSweep();
        return;
    }
    TScrollViewer::keyPressEvent(event);
}

void TBoxer::mouseMoveEvent(QMouseEvent* event) {
    if (MouseMode == PanMode && CellWidth > 0 && FPanHeight > 0) {
        const QPoint moved = event->position().toPoint() - FPanFrom;
        const float dx = float(moved.x()) / float(CellWidth),
                    dy = -float(moved.y()) / float(FPanHeight);
        if (FPanChannel < 0) {
            SetView(ViewScale.X, ViewScale.Y, FPanShift.X + dx, FPanShift.Y + dy);
        } else {
            // Time is every channel's, values only the dragged one's.
            Updating();
            SetView(ViewScale.X, ViewScale.Y, FPanShift.X + dx, ViewShift.Y);
            ShiftChannel(FPanChannel, FPanShift.Y, dy);
            Updated();
        }
    }
    TScrollViewer::mouseMoveEvent(event);
}

} // namespace velmora
