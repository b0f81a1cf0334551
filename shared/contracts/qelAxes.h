// What a viewer learns from the drawing routines about one trace in one
// cell: the round values along the cell's two axes and the sample under a
// point. Both come from the mapping that places the samples, so the numbers
// always describe what is drawn. Plain data, so the Qt-free drawing core
// fills it and the widgets read it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// A round value on an axis: the pixel it lies at (y on the value axis, x on
// the time axis) and its text. As a viewer draws them, the highest value
// and the latest time written carry the unit.
struct TAxisTick {
    int Pixel = 0;
    double Value = 0;
    std::string Text;
};

struct TCellAxes {
    // The unit of each axis: the block's units, "normalised", "ms", "s" or
    // "samples".
    std::string ValueUnit;
    std::string TimeUnit;
    // In increasing value; on the value axis of the normalised modes the
    // normalised value (0 to 1, or -1 to 0), not the recording's.
    std::vector<TAxisTick> ValueTicks;
    std::vector<TAxisTick> TimeTicks;
};

// The sample of a trace nearest the time under a pixel column: its index,
// its time (in TimeUnit: "ms", or "samples" where the view counts samples)
// and its physical value (stored sample times the trace's scale).
struct TSampleProbe {
    bool Valid = false;
    std::int32_t Index = -1;
    double Time = 0;
    std::string TimeUnit;
    double Value = 0;
};

} // namespace velmora
