// plotaux: trace drawing, about boxes and value ranges, imported by name.
#pragma once

#include "qelAbi.h"
#include "qelPlotAux.h"

VELMORA_EXPORT std::int32_t ShowAbout(void* owner, velmora::TModuleHandle module);
VELMORA_EXPORT void FindMinMax(velmora::TBlock* block);
