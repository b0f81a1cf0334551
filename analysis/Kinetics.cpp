#include "Kinetics.h"

#include "TraceFit.h"
#include "WindowStats.h"

#include <algorithm>
#include <cmath>

namespace velmora {

TWindowKinetics::TWindowKinetics(const TTrace& trace, std::int32_t lo, std::int32_t hi,
                                 Extended baseline, std::int32_t width, Extended leftMs)
    : FTrace(trace), FCursor(trace), FLo(std::max(lo, 0)), FHi(std::min(hi, trace.Count() - 1)),
      FBaseline(baseline), FWidth(std::max(width, 1)), FLeftMs(leftMs),
      FScale(static_cast<double>(trace.Scale)) {
    if (FLo > FHi)
        return;
    // The extreme of largest deviation, the first of equal ones.
    FStats = WindowStats(trace, FLo, FHi);
    const TWindowStats& stats = FStats;
    const Extended high = stats.Max - baseline, low = stats.Min - baseline;
    const bool takeHigh =
        std::fabs(high) > std::fabs(low) || (std::fabs(high) == std::fabs(low) && stats.MaxPos <= stats.MinPos);
    FPeakIndex = takeHigh ? stats.MaxPos : stats.MinPos;
    Extended stored = takeHigh ? stats.Max : stats.Min;
    if (FWidth > 1) {
        // The mean of width samples around the extreme, kept inside the
        // window (shifted, not cut, near its ends).
        const std::int32_t n = std::min(FWidth, FHi - FLo + 1);
        const std::int32_t first = std::clamp(FPeakIndex - (n - 1) / 2, FLo, FHi - n + 1);
        stored = WindowStats(trace, first, first + n - 1).Sum / n;
    }
    FPeak = static_cast<double>((stored - baseline) * trace.Scale);
    FDirection = FPeak > 0 ? 1 : FPeak < 0 ? -1 : 0;
}

std::optional<double> TWindowKinetics::Peak() const {
    if (FPeakIndex < 0)
        return std::nullopt;
    return FPeak;
}

std::optional<double> TWindowKinetics::TimeToPeak() const {
    if (FPeakIndex < 0)
        return std::nullopt;
    return TimeAt(FPeakIndex);
}

double TWindowKinetics::Toward(std::int32_t index) {
    return (FCursor.At(index) - static_cast<double>(FBaseline)) * FScale * FDirection;
}

double TWindowKinetics::TimeAt(std::int32_t index) const {
    Extended ms = 0;
    if (FTrace.TimeCount() == -1)
        ms = FTrace.SampleTime(index);
    else if (FTrace.TimeCount() == 1)
        ms = Extended(index) * FTrace.Segment(0).Interval / 1000;
    else
        ms = FTrace.IndexToTime(index);
    return static_cast<double>(ms - FLeftMs);
}

namespace {

// The time at which a straight line from (ta, a) to (tb, b) passes level.
double Interpolate(double ta, double a, double tb, double b, double level) {
    return b == a ? ta : ta + (level - a) / (b - a) * (tb - ta);
}

} // namespace

std::optional<double> TWindowKinetics::CrossingBefore(double level, std::int32_t* below) {
    if (FDirection == 0)
        return std::nullopt;
    for (std::int32_t i = FPeakIndex - 1; i >= FLo; --i) {
        const double u = Toward(i);
        if (u <= level) {
            if (below)
                *below = i;
            return Interpolate(TimeAt(i), u, TimeAt(i + 1), Toward(i + 1), level);
        }
    }
    return std::nullopt;
}

std::optional<double> TWindowKinetics::CrossingAfter(double level, std::int32_t from, bool rising) {
    if (FDirection == 0)
        return std::nullopt;
    const std::int32_t last = rising ? FPeakIndex : FHi;
    for (std::int32_t j = from + 1; j <= last; ++j) {
        const double u = Toward(j);
        if (rising ? u >= level : u <= level)
            return Interpolate(TimeAt(j - 1), Toward(j - 1), TimeAt(j), u, level);
    }
    return std::nullopt;
}

std::optional<double> TWindowKinetics::RiseTime(double lower, double upper) {
    const double amplitude = std::fabs(FPeak);
    std::int32_t below = 0;
    const std::optional<double> start = CrossingBefore(lower * amplitude, &below);
    if (!start)
        return std::nullopt;
    const std::optional<double> end = CrossingAfter(upper * amplitude, below, true);
    if (!end)
        return std::nullopt;
    return *end - *start;
}

std::optional<double> TWindowKinetics::HalfWidth() {
    const double half = std::fabs(FPeak) / 2;
    const std::optional<double> start = CrossingBefore(half);
    if (!start)
        return std::nullopt;
    const std::optional<double> end = CrossingAfter(half, FPeakIndex, false);
    if (!end)
        return std::nullopt;
    return *end - *start;
}

std::optional<double> TWindowKinetics::MaxSlope(bool rise, double* timeMs) {
    TSlope& slope = FSlopes[rise ? 1 : 0];
    if (!slope.Done)
        slope = FindSlope(rise);
    if (timeMs && slope.Value)
        *timeMs = slope.Time;
    return slope.Value;
}

std::optional<double> TWindowKinetics::MaxSlopeTime(bool rise) {
    double time = 0;
    if (!MaxSlope(rise, &time))
        return std::nullopt;
    return time;
}

TWindowKinetics::TSlope TWindowKinetics::FindSlope(bool rise) {
    TSlope found;
    found.Done = true;
    if (FDirection == 0)
        return found;
    const std::int32_t k = FWidth;
    const std::int32_t first = rise ? FLo : FPeakIndex;
    const std::int32_t last = (rise ? FPeakIndex : FHi) - k;
    std::optional<double> best;
    double at = 0;
    // Steepest towards the peak while rising, away from it while decaying.
    const double sense = rise ? 1 : -1;
    // Evenly spaced samples take their steps' one length, not differences
    // of times that rounding makes unequal (equal slopes stay equal, and
    // the first of them is found).
    const double step =
        FTrace.TimeCount() == 1 ? static_cast<double>(Extended(k) * FTrace.Segment(0).Interval / 1000) : 0;
    double before = first <= last ? Toward(first) : 0;
    double timeBefore = first <= last ? TimeAt(first) : 0;
    for (std::int32_t i = first; i <= last; ++i) {
        const double after = Toward(i + k), timeAfter = TimeAt(i + k);
        const double dt = step > 0 ? step : timeAfter - timeBefore;
        if (dt > 0) {
            const double slope = sense * (after - before) / dt;
            if (!best || slope > *best) {
                best = slope;
                at = (timeBefore + timeAfter) / 2;
            }
        }
        if (i + 1 <= last) {
            before = k == 1 ? after : Toward(i + 1);
            timeBefore = k == 1 ? timeAfter : TimeAt(i + 1);
        }
    }
    if (best) {
        found.Value = sense * *best * FDirection;
        found.Time = at;
    }
    return found;
}

std::optional<double> TWindowKinetics::Latency() {
    const double amplitude = std::fabs(FPeak);
    std::int32_t below = 0;
    const std::optional<double> t20 = CrossingBefore(0.2 * amplitude, &below);
    if (!t20)
        return std::nullopt;
    const std::optional<double> t80 = CrossingAfter(0.8 * amplitude, below, true);
    if (!t80)
        return std::nullopt;
    // The line through (t20, 20 %) and (t80, 80 %) meets 0 % a third of
    // their distance before t20.
    return *t20 - (*t80 - *t20) / 3;
}

std::optional<double> TWindowKinetics::DecayTau() const {
    if (FDirection == 0)
        return std::nullopt;
    return DecayTimeConstant(FTrace, FPeakIndex, FHi, FBaseline);
}

std::optional<double> WindowSD(const TTrace& trace, std::int32_t lo, std::int32_t hi) {
    const TWindowStats stats = WindowStats(trace, lo, hi);
    if (stats.Count < 2)
        return std::nullopt;
    const Extended mean = stats.Sum / stats.Count;
    Extended squares = 0;
    std::vector<double> values;
    ForEachRun(trace, lo, hi, [&](const TSampleRun& run) {
        values.clear();
        AppendValues(run, values);
        for (const double v : values)
            squares += (v - mean) * (v - mean);
    });
    return static_cast<double>(std::sqrt(squares / (stats.Count - 1)) * std::fabs(trace.Scale));
}

} // namespace velmora
