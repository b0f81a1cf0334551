/*
 * Converts between times on a viewer's current trace and x positions in its one cell, and builds
 * on that to shade sample ranges and to drag a time window with the mouse. Both directions use the
 * same two mappings: in proportion to time when the trace has a time table, its last time is above
 * 0 and the view mode is not 1, and otherwise in proportion to sample index.
 */
#include "uTraceWindows.h"

#include "qelViewer.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

const TTrace* CurrentTrace(const TCustomViewer& viewer) {
    // Null without a block or when the viewer is empty, which TimeToX turns into the cell's left
    // edge and XToTime into 0.
    return viewer.Block() && !viewer.IsEmpty() ? viewer.Block()->Items(viewer.ItemIndex) : nullptr;
}

} // namespace

double TimeToX(const TCustomViewer& viewer, Extended ms) {
    double fraction = 0;
    if (const TTrace* trace = CurrentTrace(viewer)) {
        const std::int32_t count = trace->Count();
        const Extended last = count > 0 ? trace->IndexToTime(count - 1) : 0;
        if (viewer.ViewMode != 1 && trace->TimeCount() != 0 && last > 0) {
            // Example: last sample at 100 ms, ms 25, ViewShift.X 0, ViewScale.X 1, CellWidth 400
            // and CellGap 4 give fraction 0.25 and x 104.
            fraction = static_cast<double>(ms / last);
        } else if (count > 1) {
            std::int32_t index = 0;
            trace->TimeToIndex(index, ms);
            // A single sample, or none, leaves fraction 0, which avoids dividing by count − 1 = 0.
            fraction = static_cast<double>(index) / (count - 1);
        }
    }
    return viewer.CellGap + viewer.CellWidth * (viewer.ViewShift.X + viewer.ViewScale.X * fraction);
}

Extended XToTime(const TCustomViewer& viewer, double x) {
    const TTrace* trace = CurrentTrace(viewer);
    if (!trace || viewer.CellWidth <= 0 || viewer.ViewScale.X == 0)
        return 0;
    const std::int32_t count = trace->Count();
    const Extended fraction =
        ((x - viewer.CellGap) / viewer.CellWidth - viewer.ViewShift.X) / viewer.ViewScale.X;
    const Extended last = count > 0 ? trace->IndexToTime(count - 1) : 0;
    if (viewer.ViewMode != 1 && trace->TimeCount() != 0 && last > 0)
        return fraction * last;
    // By index the fraction is rounded to the nearest sample and kept within 0 to count − 1: with
    // 11 samples, fraction 0.27 gives index 3.
    const Extended index =
        std::clamp<Extended>(std::nearbyint(fraction * (count - 1)), 0, std::max(count - 1, 0));
    return trace->IndexToTime(static_cast<std::int32_t>(index));
}

Extended SampleTimeAt(const TCustomViewer& viewer, double x) {
    const Extended time = XToTime(viewer, x);
    const TTrace* trace = CurrentTrace(viewer);
    if (!trace || trace->Count() == 0)
        return time;
    std::int32_t index = 0;
    trace->TimeToIndex(index, time);
    return trace->IndexToTime(index);
}

QRect TracerCell(const TCustomViewer& viewer) {
    return {viewer.CellGap, viewer.CellGap, viewer.CellWidth, viewer.CellHeight};
}

void ShadeSamples(QPainter& painter, const TCustomViewer& viewer, std::int32_t lo, std::int32_t hi,
                  const QColor& fill, const QColor& edge, const QString& label) {
    const TTrace* trace = CurrentTrace(viewer);
    if (!trace)
        return;
    const double x0 = TimeToX(viewer, trace->IndexToTime(lo));
    const double x1 = TimeToX(viewer, trace->IndexToTime(hi));
    if (!std::isfinite(x0) || !std::isfinite(x1))
        return;
    const QRect cell = TracerCell(viewer);
    // Edges of a far-zoomed view can lie far outside the cell; they are clamped to ±1e6 before
    // rounding so the int conversion stays in range, and lo above hi is handled by the min and
    // max.
    const int left = static_cast<int>(std::lround(std::clamp(std::min(x0, x1), -1e6, 1e6)));
    const int right = static_cast<int>(std::lround(std::clamp(std::max(x0, x1), -1e6, 1e6)));
    painter.fillRect(QRect(QPoint(left, cell.top()), QPoint(right, cell.bottom())), fill);
    painter.setPen(QPen(edge, 1, Qt::DashLine));
    painter.drawLine(left, cell.top(), left, cell.bottom());
    painter.drawLine(right, cell.top(), right, cell.bottom());
    painter.setPen(edge);
    painter.drawText(left + 2, cell.top() + painter.fontMetrics().ascent() + 1, label);
}

bool TWindowDrag::Filter(const TCustomViewer& viewer, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
        type != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const double x = mouse->position().x();
    if (type == QEvent::MouseButtonPress) {
        // Shift must be the only one of Shift, Ctrl and Alt held; every other press goes on to the
        // viewer.
        if (mouse->button() != Qt::LeftButton ||
            (mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) !=
                Qt::ShiftModifier)
            return false;
        FDragging = true;
        FFrom = SampleTimeAt(viewer, x);
        // The press reports an empty window, from and to both at the pressed sample.
        if (OnChange)
            OnChange({static_cast<double>(FFrom), static_cast<double>(FFrom)});
        return true;
    }
    if (!FDragging)
        return false;
    const Extended to = SampleTimeAt(viewer, x);
    // Release ends the drag but still reports the final window.
    if (type == QEvent::MouseButtonRelease)
        FDragging = false;
    if (OnChange)
        OnChange({static_cast<double>(std::min(FFrom, to)), static_cast<double>(std::max(FFrom, to))});
    return true;
}

} // namespace velmora
