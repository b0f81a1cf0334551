// A time window over the one trace a tracer shows, as the add-ons' windows
// use it: where a time lies across the cell and back, the window shaded
// over the trace, and the window dragged with Shift and the left button.
#pragma once

#include "qelTypes.h"

#include <QColor>
#include <QString>

#include <functional>

class QEvent;
class QPainter;
class QRect;

namespace velmora {

class TCustomViewer;

// The x of a time (ms) on the viewer's current trace, as it draws it, and
// back; SampleTimeAt gives the time of the sample nearest to x, so that a
// dragged window starts and ends on samples, as a computation takes them.
double TimeToX(const TCustomViewer& viewer, Extended ms);
Extended XToTime(const TCustomViewer& viewer, double x);
Extended SampleTimeAt(const TCustomViewer& viewer, double x);

// The viewer's one cell.
QRect TracerCell(const TCustomViewer& viewer);

// Shades samples lo..hi of the current trace (one sample is a line), edged
// with dashes and labelled at the top.
void ShadeSamples(QPainter& painter, const TCustomViewer& viewer, std::int32_t lo, std::int32_t hi,
                  const QColor& fill, const QColor& edge, const QString& label);

// Shift and the left button drag a window on the viewer; every other press
// is the viewer's (zooming, focus). Filter takes the viewer's mouse events
// and says whether it used one; OnChange gets the window (from ≤ to) as it
// grows.
class TWindowDrag {
public:
    std::function<void(TDPoint)> OnChange;
    bool Filter(const TCustomViewer& viewer, QEvent* event);

private:
    bool FDragging = false;
    Extended FFrom = 0;
};

} // namespace velmora
