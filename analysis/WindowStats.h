// The sum and the extremes of a window of samples, in one pass over its
// runs: what Mean, Maximum, Minimum, Peak and Area read of a window, and
// what the kinetics start from. 16-bit samples go eight at a time through
// vector instructions; 16-bit and byte samples are summed exactly as
// integers, which gives the model's own values.
#pragma once

#include "qelTypes.h"

#include <cstdint>

namespace velmora {

struct TWindowStats {
    std::int32_t Count = 0; // samples in the window; 0 for none
    Extended Sum = 0;       // stored units
    Extended Min = 0, Max = 0;
    std::int32_t MinPos = -1, MaxPos = -1; // the first sample of each extreme
};

// The stats of samples lo..hi of trace (both included; an empty or
// reversed range gives Count 0). NaN samples of single precision are
// passed over by the extremes as comparisons pass over them, and make the
// sum NaN.
TWindowStats WindowStats(const TTrace& trace, std::int32_t lo, std::int32_t hi);

} // namespace velmora
