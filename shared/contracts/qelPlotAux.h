// The contract of the auxiliary library plotaux, which the host, the framer
// and readers import by name at load time.
#pragma once

#include "qelModule.h"
#include "qelTypes.h"

#include <cstdint>

namespace velmora {

// The address of a drawing routine: kind 0 is DrawProc (a TDrawProc of the
// viewers), 1 AxesProc (a TAxesProc), 2 ProbeProc (a TProbeProc), 3
// PointsProc (a TPointsProc); other kinds have no routine.
using TAddrDrawProc = void* (*)(std::int32_t kind);
// Shows an about box for a module; the box's modal result.
using TShowAboutProc = std::int32_t (*)(void* owner, TModuleHandle module);
// Sets a block's YMin and YMax from its traces' stored samples.
using TFindMinMaxProc = void (*)(TBlock* block);

} // namespace velmora
