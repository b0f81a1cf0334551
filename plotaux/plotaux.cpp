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
    const std::string title = "About " + (module ? ExtractFileName(ModuleFileName(module)) : ApplicationTitle());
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

void* AddrDrawProc(std::int32_t kind) { return kind == 0 ? reinterpret_cast<void*>(&::DrawProc) : nullptr; }

void DrawProc(TCustomViewer* viewer, int traceIndex, int left, int top) {
    if (!viewer || !viewer->Block() || traceIndex < 0 || traceIndex >= viewer->Block()->Count())
        return;
    QImage* image = viewer->Canvas().Image();
    if (!image)
        return;
    const TBlock& block = *viewer->Block();
    TDrawParams params;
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
    QPainter painter(image);
    painter.setPen(QPen(ToQColor(viewer->Canvas().Pen.Color), 0));
    DrawTrace(painter, *block.Items(traceIndex), params);
}
