/*
 * Exports the module's entry points: the about box, the block value range, and four viewer
 * callbacks that AddrDrawProc hands out by number. Each callback first has CellTrace turn the
 * viewer's current drawing target into a trace and a TDrawParams. It then passes them to the
 * drawing core (DrawTrace, CellAxes, ProbeSample, TTraceMapping), so axes, probes and points map a
 * trace exactly as drawing does.
 */
#include "plotaux.h"

#include "TraceDrawing.h"
#include "qelMyViewer.h"

#include "qelHooks.h"
#include "qelQtHooks.h"
#include "qelSysUtils.h"

#include <QApplication>
#include <QMessageBox>
#include <QPainter>

using namespace velmora;

// These asserts tie each exported function to the pointer type its importers expect, so a changed
// signature fails the build rather than a caller that imports it by name.
static_assert(std::is_same_v<decltype(&AddrDrawProc), TAddrDrawProc>);
static_assert(std::is_same_v<decltype(&::DrawProc), TDrawProc>);
static_assert(std::is_same_v<decltype(&::AxesProc), TAxesProc>);
static_assert(std::is_same_v<decltype(&::ProbeProc), TProbeProc>);
static_assert(std::is_same_v<decltype(&::PointsProc), TPointsProc>);
static_assert(std::is_same_v<decltype(&ShowAbout), TShowAboutProc>);
static_assert(std::is_same_v<decltype(&FindMinMax), TFindMinMaxProc>);

namespace {

std::string AboutText(TModuleHandle module) {
    const std::string file = ModuleFileName(module);
    std::string text = "Velmora 4.1\nViewer and converter for electrophysiological recordings";
    if (!file.empty())
        text += "\n\nModule: " + ExtractFileName(file) + "\n" + file;
    text += "\nBuild: " + std::string(BuildAbi());
    return text;
}

} // namespace

// The about box of a module. Without a running GUI (the command line) the
// text goes through the message hook instead.
std::int32_t ShowAbout(void* owner, TModuleHandle module) {
    const std::string title =
        "About " + (module ? ExtractFileName(ModuleFileName(module)) : ApplicationTitle());
    // qobject_cast gives null for a plain QCoreApplication or no instance at all, where no widget
    // can be shown.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return MessageBox(owner, AboutText(module), title, MB_OK | MB_ICONINFORMATION);
    QMessageBox::about(WidgetOfHandle(owner), QString::fromStdString(title),
                       QString::fromStdString(AboutText(module)));
    return IDOK;
}

// The range is that of the stored samples of all traces (see
// FindBlockMinMax); the block keeps its range when it holds no sample.
void FindMinMax(TBlock* block) {
    if (block)
        FindBlockMinMax(*block);
}

// Kinds 0 to 3 give DrawProc, AxesProc, ProbeProc and PointsProc; any other kind gives null, which
// the caller must check before casting back.
void* AddrDrawProc(std::int32_t kind) {
    switch (kind) {
    case 0:
        return reinterpret_cast<void*>(&::DrawProc);
    case 1:
        return reinterpret_cast<void*>(&::AxesProc);
    case 2:
        return reinterpret_cast<void*>(&::ProbeProc);
    case 3:
        return reinterpret_cast<void*>(&::PointsProc);
    default:
        return nullptr;
    }
}

namespace {

// The trace and the cell the viewer's drawing target names, as the drawing
// core sees them; null when the trace is not one of the target's block.
const TTrace* CellTrace(TCustomViewer* viewer, int traceIndex, int left, int top,
                        TDrawParams& params, const TBlock** block = nullptr) {
    if (!viewer)
        return nullptr;
    const TDrawTarget target = viewer->DrawTarget();
    if (!target.Block)
        return nullptr;
    // A target that names its own trace takes precedence; only without one is traceIndex looked up
    // in the block, and an index outside 0..Count()-1 gives null.
    const TTrace* trace = target.Trace;
    if (!trace) {
        if (traceIndex < 0 || traceIndex >= target.Block->Count())
            return nullptr;
        trace = target.Block->Items(traceIndex);
    }
    params.Left = left;
    params.Top = top;
    params.CellWidth = target.Width;
    params.CellHeight = target.Height;
    params.ViewScale = target.Scale;
    params.ViewShift = target.Shift;
    params.ViewMode = target.Mode;
    params.SpeedMode = viewer->SpeedMode;
    params.SpeedPoints = viewer->SpeedPoints;
    // The value range is the block's, not the trace's, so every trace of a block maps against the
    // same range.
    params.YMin = target.Block->YMin;
    params.YMax = target.Block->YMax;
    // The block is written only on success, and then it is never null.
    if (block)
        *block = target.Block;
    return trace;
}

} // namespace

void DrawProc(TCustomViewer* viewer, int traceIndex, int left, int top) {
    TDrawParams params;
    const TTrace* trace = CellTrace(viewer, traceIndex, left, top, params);
    if (!trace)
        return;
    QImage* image = viewer->Canvas().Image();
    if (!image)
        return;
    // Width 0 is Qt's cosmetic pen, one pixel wide whatever the transform, which is the pen the
    // per-segment stroking in DrawTrace is exact for.
    const QPen pen(ToQColor(viewer->Canvas().Pen.Color), 0);
    // Within a repaint the canvas's own painter draws; DrawTrace leaves its
    // state as it found it.
    if (QPainter* shared = viewer->Canvas().Painter()) {
        // Saving and restoring keeps the pen set here from leaking into the rest of the repaint.
        shared->save();
        shared->setPen(pen);
        DrawTrace(*shared, *trace, params);
        shared->restore();
        return;
    }
    // Outside a repaint a painter of its own draws on the canvas image and ends when it goes out
    // of scope.
    QPainter painter(image);
    painter.setPen(pen);
    DrawTrace(painter, *trace, params);
}

bool AxesProc(TCustomViewer* viewer, int traceIndex, int left, int top, int maxValueTicks,
              int maxTimeTicks, TCellAxes& axes) {
    TDrawParams params;
    const TBlock* block = nullptr;
    const TTrace* trace = CellTrace(viewer, traceIndex, left, top, params, &block);
    if (!trace)
        return false;
    // The block pointer is not null here, because CellTrace fills it whenever it returns a trace.
    axes = CellAxes(*trace, params, block->YUnits, maxValueTicks, maxTimeTicks);
    return true;
}

bool ProbeProc(TCustomViewer* viewer, int traceIndex, int left, int top, int x,
               TSampleProbe& probe) {
    TDrawParams params;
    const TTrace* trace = CellTrace(viewer, traceIndex, left, top, params);
    if (!trace)
        return false;
    probe = ProbeSample(*trace, params, x);
    // The probe is overwritten even when it is invalid; only the return value tells whether it
    // holds a sample.
    return probe.Valid;
}

bool PointsProc(TCustomViewer* viewer, int traceIndex, int left, int top, int count, const double* ms,
                const double* values, double* xs, double* ys) {
    TDrawParams params;
    const TTrace* trace = CellTrace(viewer, traceIndex, left, top, params);
    if (!trace)
        return false;
    // One mapping serves all points. When it is invalid, or count is zero or less, xs and ys are
    // left untouched. Otherwise ms, values, xs and ys must each hold count entries.
    const TTraceMapping map(*trace, params);
    if (!map.Valid())
        return false;
    for (int i = 0; i < count; ++i) {
        xs[i] = map.XOfTime(ms[i]);
        ys[i] = map.YOfPhysical(values[i]);
    }
    return true;
}
