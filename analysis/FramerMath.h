// The framer's measurements of one trace, shared by the framer window, its
// result table and the command line's "measure", so that they never
// disagree. Qt-free. Sums run in extended precision; 16-bit and byte
// samples are summed exactly as integers first, which gives the same value
// the extended sum of TData gives, only faster on long recordings.
#pragma once

#include "Kinetics.h"
#include "WindowStats.h"
#include "qelTypes.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace velmora {

// The function types, by the value of the "Function Type" setting. Times
// are in ms from the window's left bound; see Kinetics.h for how each is
// measured.
enum TFunctionType : std::int32_t {
    ftMean = 0,
    ftMaximum = 1,
    ftMinimum = 2,
    ftArea = 3, // trapezoid integral of (sample - baseline) * Scale, units * ms
    ftPeak = 4, // the value of largest magnitude, with its sign
    ftTimeToPeak = 5,
    ftRiseTime = 6,     // 10 to 90 % of the peak
    ftRiseTime2080 = 7, // 20 to 80 %
    ftHalfWidth = 8,
    ftMaxRiseSlope = 9, // units per ms
    ftMaxDecaySlope = 10,
    ftLatency = 11,
    ftDecayTau = 12, // ms, a mono-exponential from the peak to the window's end
    ftBaselineSD = 13,
    ftMaxRiseSlopeTime = 14,
    ftMaxDecaySlopeTime = 15,
};

// Whether Invert negates the function's result: the amplitudes (Mean,
// Maximum, Minimum, Area, Peak, the slopes), never times or the baseline's
// noise.
bool InvertsWithTheFrame(std::int32_t type);

// The sum, mean and extremes of samples lo..hi (both included), as TData's
// Sum, Mean, MinValue and MaxValue give them (pos: the first position of
// the extreme). A range outside the samples raises the model's index error.
Extended WindowSum(const TTrace& trace, std::int32_t lo, std::int32_t hi);
Extended WindowMean(const TTrace& trace, std::int32_t lo, std::int32_t hi);
Extended WindowMax(const TTrace& trace, std::int32_t lo, std::int32_t hi, std::int32_t& pos);
Extended WindowMin(const TTrace& trace, std::int32_t lo, std::int32_t hi, std::int32_t& pos);

// Whether the window from..to (ms) lies wholly before the first sample of
// trace or wholly after its last: such a window selects no sample.
bool WindowOutside(const TTrace& trace, Extended from, Extended to);

// The samples of trace that the window from..to (ms) selects: from the
// sample of the one bound to the sample of the other (each the nearest
// sample, TTrace::TimeToIndex), clamped and in order. Returns their number.
std::int32_t WindowRange(const TTrace& trace, Extended from, Extended to, std::int32_t& lo,
                         std::int32_t& hi);

// The baseline of trace: the mean of its samples over baseRange (X from,
// Y to, in ms), in stored units. A window beside the trace takes its
// nearest sample.
Extended TraceBaseline(const TTrace& trace, TDPoint baseRange);

// The trapezoid-rule integral of (sample - baseline) * Scale over samples
// lo..hi, each step weighted by its own time difference, in units * ms.
// stats, when given, are the window's own (its sum saves a pass).
Extended WindowArea(const TTrace& trace, std::int32_t lo, std::int32_t hi, Extended baseline,
                    const TWindowStats* stats = nullptr);

// The value of (sample - baseline) * Scale of largest magnitude over a
// window, from its stats, with its sign; the first one when several tie.
Extended StatsPeak(const TTrace& trace, const TWindowStats& stats, Extended baseline);

// The baseline a trace's results are measured from: the mean of its
// samples over the baseline window (stored units) and their standard
// deviation (physical units; none for fewer than two samples).
struct TBaseline {
    Extended Mean = 0;
    std::optional<double> SD;
};
TBaseline MeasureBaseline(const TTrace& trace, TDPoint baseRange);

// What the frames of one trace share: each window's pass over the samples
// is made once, whatever number of frames ask for it.
class TFrameCache {
public:
    TWindowKinetics& For(const TTrace& trace, std::int32_t lo, std::int32_t hi, Extended baseline,
                         std::int32_t width, Extended leftMs);

private:
    struct TKey {
        const TTrace* Trace;
        std::int32_t Lo, Hi;
        Extended Baseline;
        std::int32_t Width;
        Extended LeftMs;
        bool operator==(const TKey&) const = default;
    };
    std::vector<std::pair<TKey, std::unique_ptr<TWindowKinetics>>> FWindows;
};

// The result of a frame (its settings in Params: type, bounds, invert,
// extremum width) on trace against baseline: the function's value in
// physical units, negated when the frame inverts an amplitude; Maximum and
// Minimum are the physical ones, also under a negative scale. A type
// without a name gives 0; a window wholly outside the trace, or a
// response that does not reach a level, gives no value. cache, when given,
// lets frames on the same window share its pass.
std::optional<Extended> FrameResult(const TTrace& trace, const TTrace& frame, const TBaseline& baseline,
                                    TFrameCache* cache = nullptr);
std::optional<Extended> FrameResult(const TTrace& trace, const TTrace& frame, Extended baseline);

} // namespace velmora
