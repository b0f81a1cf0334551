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

// The viewer's cell as the drawing core sees it; false when the trace is
// not one of the viewer's block.
bool CellParams(TCustomViewer* viewer, int traceIndex, int left, int top, TDrawParams& params) {
    if (!viewer || !viewer->Block() || traceIndex < 0 || traceIndex >= viewer->Block()->Count())
        return false;
    const TBlock& block = *viewer->Block();
    params.Left = left;
    params.Top = top;
    params.CellWidth = viewer->CellWidth;
    params.CellHeight = viewer->CellHeight;
    params.ViewScale = viewer->ViewScale;
    params.ViewShift = viewer->ViewShift;
    params.ViewMode = viewer->ViewMode;
    params.SpeedMode = viewer->SpeedMode;
    params.SpeedPoints = viewer->SpeedPoints;
    params.YMin = block.YMin;
    params.YMax = block.YMax;
    return true;
}

} // namespace

void DrawProc(TCustomViewer* viewer, int traceIndex, int left, int top) {
    TDrawParams params;
    if (!CellParams(viewer, traceIndex, left, top, params))
        return;
    QImage* image = viewer->Canvas().Image();
    if (!image)
        return;
    const TTrace& trace = *viewer->Block()->Items(traceIndex);
    const QPen pen(ToQColor(viewer->Canvas().Pen.Color), 0);
    // Within a repaint the canvas's own painter draws; DrawTrace leaves its
    // state as it found it.
    if (QPainter* shared = viewer->Canvas().Painter()) {
        shared->save();
        shared->setPen(pen);
        DrawTrace(*shared, trace, params);
        shared->restore();
        return;
    }
    QPainter painter(image);
    painter.setPen(pen);
    DrawTrace(painter, trace, params);
}

bool AxesProc(TCustomViewer* viewer, int traceIndex, int left, int top, int maxValueTicks,
              int maxTimeTicks, TCellAxes& axes) {
    TDrawParams params;
    if (!CellParams(viewer, traceIndex, left, top, params))
        return false;
    axes = CellAxes(*viewer->Block()->Items(traceIndex), params, viewer->Block()->YUnits,
                    maxValueTicks, maxTimeTicks);
    return true;
}

bool ProbeProc(TCustomViewer* viewer, int traceIndex, int left, int top, int x,
               TSampleProbe& probe) {
    TDrawParams params;
    if (!CellParams(viewer, traceIndex, left, top, params))
        return false;
    probe = ProbeSample(*viewer->Block()->Items(traceIndex), params, x);
    return probe.Valid;
}

bool PointsProc(TCustomViewer* viewer, int traceIndex, int left, int top, int count, const double* ms,
                const double* values, double* xs, double* ys) {
    TDrawParams params;
    if (!CellParams(viewer, traceIndex, left, top, params))
        return false;
    const TTraceMapping map(*viewer->Block()->Items(traceIndex), params);
    if (!map.Valid())
        return false;
    for (int i = 0; i < count; ++i) {
        xs[i] = map.XOfTime(ms[i]);
        ys[i] = map.YOfPhysical(values[i]);
    }
    return true;
}
