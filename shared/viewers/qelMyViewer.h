// TMyViewer: the viewer base made a placeable control. It keeps the current
// trace, draws the parts of a cell that are not the trace (frame, focus
// frame, ticks), builds a trace's text label and zooms by a dragged
// rectangle. Descendants decide how many cells there are and where; the
// traces are drawn by the module's DrawProc.
#pragma once

#include "qelAxes.h"
#include "qelPlotAux.h"
#include "qelViewer.h"

#include <QPoint>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace velmora {

// Draws trace `traceIndex` of the viewer's block inside the cell whose inner
// top-left corner is (left, top), with the pen the caller set.
using TDrawProc = void (*)(TCustomViewer* viewer, int traceIndex, int left, int top);

// The round values along the axes of the cell at (left, top) for trace
// traceIndex, at most maxValueTicks and maxTimeTicks of them; false when
// the trace cannot be drawn there.
using TAxesProc = bool (*)(TCustomViewer* viewer, int traceIndex, int left, int top,
                           int maxValueTicks, int maxTimeTicks, TCellAxes& axes);
// The sample of trace traceIndex nearest the time under column x of the
// cell at (left, top); false when the trace cannot be drawn there.
using TProbeProc = bool (*)(TCustomViewer* viewer, int traceIndex, int left, int top, int x,
                            TSampleProbe& probe);

// Where count points (a time in ms and a physical value each) lie in the
// cell at (left, top) of trace traceIndex, as the trace is drawn there:
// xs and ys get their pixels (unrounded). False when the trace cannot be
// drawn there. What an add-on draws over a trace (a fitted curve) lands
// where the trace's own values would.
using TPointsProc = bool (*)(TCustomViewer* viewer, int traceIndex, int left, int top, int count,
                             const double* ms, const double* values, double* xs, double* ys);

// The module's drawing routines, none until the module sets them from
// plotaux; only the first is ever called.
QEL_EXPORT TDrawProc& DrawProc();
QEL_EXPORT TAxesProc& AxesProc();
QEL_EXPORT TProbeProc& ProbeProc();
QEL_EXPORT TPointsProc& PointsProc();
// Takes all three from the module's AddrDrawProc; null clears them.
QEL_EXPORT void UseDrawingRoutines(TAddrDrawProc addr);

// The time of day in the locale's long time format, without a time zone.
QEL_EXPORT std::string LongTimeText(TDateTime time);

// What lies under the mouse: the trace of the box (-1 over none) and its
// sample nearest the time under the pointer. The same sample read in
// another unit (after a change of view mode) is news too.
struct TMouseReadout {
    int Trace = -1;
    TSampleProbe Probe;
    // The channel under the mouse where a box stacks several; null else.
    const TBlock* Channel = nullptr;
    bool operator==(const TMouseReadout& other) const {
        return Trace == other.Trace && Channel == other.Channel && Probe.Valid == other.Probe.Valid &&
               Probe.Index == other.Probe.Index && Probe.TimeUnit == other.Probe.TimeUnit;
    }
};

// What a status line says of a readout: over a trace "Trace 2: 12.35 ms,
// -65.2 mV" (a sample number in the Linearised mode), over a stacked
// channel "Trace 2, 10_Vm: 12.35 ms, -65.2 mV" in that channel's units; elsewhere the
// block's facts, "6 traces × 60000 samples, 20 kHz, pA"; nothing without a
// block.
QEL_EXPORT QString ReadoutText(const TBlock* block, const TMouseReadout& readout);

class QEL_EXPORT TMyViewer : public TCustomViewer {
    Q_OBJECT

public:
    explicit TMyViewer(QWidget* parent = nullptr);

    void SetItemIndex(int index) override;
    // The point relative to the inner corner of the cell under it; the
    // cell's row.
    virtual int ClientToCell(int& x, int& y) const;

    // Kind 0 plain border, 1 current cell, 2 dotted focus mark (drawn twice
    // it is gone), 3 current cell with the mark unless the viewer has focus.
    void DrawFrame(int kind, int x, int y);
    void DrawTicks(int x, int y);
    // Lines joined by a carriage return; unless whole, each cut to the
    // cell's width with "...".
    std::string TraceLabel(int index, bool whole);

    // Axes with round values and units (needs the module's AxesProc).
    bool ShowAxes = true;
    // Whether the box of the trace gets its axes.
    virtual bool HasAxes(int index) const;
    // The axis values the last paint wrote into the box of the trace, as
    // drawn (ticks left out for lack of room are not listed); null when
    // the box shows no axes.
    const TCellAxes* DrawnAxes(int index) const;
    // The trace and its sample under a point of the control (none here;
    // the viewers with cells say).
    virtual TMouseReadout ReadoutAt(QPoint point);
    // Told whenever what lies under the mouse changes, and with Trace -1
    // when the mouse leaves the boxes.
    std::function<void(TMyViewer* sender, const TMouseReadout& readout)> OnMouseReadout;
    // The part of the trace's box at (x, y) that no text of the box covers:
    // below its label lines and, when it has axes, above the time axis's
    // numbers. Fit to Data puts the traces there.
    QRect PlotArea(int index, int x, int y);

    char MarkChar = '\0';
    bool ShowNumber = false;
    bool ShowTime = false;
    bool ShowComment = false;
    QPoint DragOrigin;
    QPoint DragPoint;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Copies a rectangle of the backing image to the screen.
    void Show(const QRect& rect) { update(rect); }
    // Writes the round values and units of the trace's axes into its box at
    // (x, y), over the trace on the box's colour, and keeps them.
    void DrawAxes(int index, int x, int y);
    // The same for a trace drawn in a panel of the box at box whose top is
    // top (the drawing target names the panel): the value axis's numbers
    // stay between the rows valueFrom and valueTo, the time axis's are
    // written under the box only when asked.
    void DrawAxesIn(int index, QPoint box, int top, int valueFrom, int valueTo, bool timeAxis);
    void ForgetAxes(int index) { FDrawnAxes.erase(index); }
    int AxisTickLength() const;
    void ForgetAllAxes() { FDrawnAxes.clear(); }
    // After a repaint: what lies under a mouse that rests there may have
    // changed (another page, another trace), and is told again.
    void RefreshReadout();

private:
    void DrawDragRect();
    void Report(const TMouseReadout& readout);
    std::map<int, TCellAxes> FDrawnAxes;
    TMouseReadout FLastReadout;
    std::optional<QPoint> FMousePos; // where the mouse last moved inside
};

} // namespace velmora
