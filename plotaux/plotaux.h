// plotaux: trace drawing, about boxes and value ranges, imported by name.
#pragma once

#include "qelAbi.h"
#include "qelAxes.h"
#include "qelPlotAux.h"

namespace velmora {
class TCustomViewer;
}

VELMORA_EXPORT void* AddrDrawProc(std::int32_t kind);
// Draws trace traceIndex of the viewer's block into the cell whose inner
// top-left corner is (left, top), with the viewer's pen colour, its view
// mapping, mode and speed settings.
VELMORA_EXPORT void DrawProc(velmora::TCustomViewer* viewer, int traceIndex, int left, int top);
// The round values of the cell's axes for the trace, from the mapping
// DrawProc draws it with; the viewer's block's units on the value axis.
VELMORA_EXPORT bool AxesProc(velmora::TCustomViewer* viewer, int traceIndex, int left, int top,
                             int maxValueTicks, int maxTimeTicks, velmora::TCellAxes& axes);
// The sample nearest the time under column x of the cell.
VELMORA_EXPORT bool ProbeProc(velmora::TCustomViewer* viewer, int traceIndex, int left, int top,
                              int x, velmora::TSampleProbe& probe);
// The pixels of points (a time in ms, a physical value) as the trace is
// drawn in the cell.
VELMORA_EXPORT bool PointsProc(velmora::TCustomViewer* viewer, int traceIndex, int left, int top,
                               int count, const double* ms, const double* values, double* xs, double* ys);
VELMORA_EXPORT std::int32_t ShowAbout(void* owner, velmora::TModuleHandle module);
VELMORA_EXPORT void FindMinMax(velmora::TBlock* block);
