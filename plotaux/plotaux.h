// plotaux: trace drawing, about boxes and value ranges, imported by name.
#pragma once

#include "qelAbi.h"
#include "qelPlotAux.h"

namespace velmora {
class TCustomViewer;
}

VELMORA_EXPORT void* AddrDrawProc(std::int32_t kind);
// Draws trace traceIndex of the viewer's block into the cell whose inner
// top-left corner is (left, top), with the viewer's pen colour, its view
// mapping, mode and speed settings.
VELMORA_EXPORT void DrawProc(velmora::TCustomViewer* viewer, int traceIndex, int left, int top);
VELMORA_EXPORT std::int32_t ShowAbout(void* owner, velmora::TModuleHandle module);
VELMORA_EXPORT void FindMinMax(velmora::TBlock* block);
