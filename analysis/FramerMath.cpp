#include "FramerMath.h"

#include "WindowStats.h"
#include "uFunction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmora {

namespace {

// A range TData's own routines would refuse is handed to them, so the
// caller sees the model's error and its wording.
bool InRange(const TData& data, std::int32_t lo, std::int32_t hi) {
    return lo >= 0 && hi < data.Count() && lo <= hi;
}

} // namespace

Extended WindowSum(const TTrace& trace, std::int32_t lo, std::int32_t hi) {
    if (!InRange(trace, lo, hi))
        return trace.Sum(lo, hi);
    return WindowStats(trace, lo, hi).Sum;
}

Extended WindowMean(const TTrace& trace, std::int32_t lo, std::int32_t hi) {
    return WindowSum(trace, lo, hi) / (Extended(hi) - lo + 1);
}

Extended WindowMax(const TTrace& trace, std::int32_t lo, std::int32_t hi, std::int32_t& pos) {
    if (!InRange(trace, lo, hi))
        return trace.MaxValue(lo, hi, pos);
    const TWindowStats stats = WindowStats(trace, lo, hi);
    pos = stats.MaxPos;
    return stats.Max;
}

Extended WindowMin(const TTrace& trace, std::int32_t lo, std::int32_t hi, std::int32_t& pos) {
    if (!InRange(trace, lo, hi))
        return trace.MinValue(lo, hi, pos);
    const TWindowStats stats = WindowStats(trace, lo, hi);
    pos = stats.MinPos;
    return stats.Min;
}

bool WindowOutside(const TTrace& trace, Extended from, Extended to) {
    if (trace.Count() == 0 || trace.TimeCount() == 0)
        return false;
    const Extended first = trace.IndexToTime(0), last = trace.IndexToTime(trace.Count() - 1);
    return std::max(from, to) < first || std::min(from, to) > last;
}

std::int32_t WindowRange(const TTrace& trace, Extended from, Extended to, std::int32_t& lo,
                         std::int32_t& hi) {
    trace.TimeToIndex(lo, from);
    trace.TimeToIndex(hi, to);
    return trace.CheckRange(lo, hi);
}

Extended TraceBaseline(const TTrace& trace, TDPoint baseRange) {
    // Clamped, unlike a frame's window: the baseline of the default window
    // 0-0 on a trace whose times start later is its first sample.
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    WindowRange(trace, baseRange.X, baseRange.Y, lo, hi);
    return WindowMean(trace, lo, hi);
}

Extended WindowArea(const TTrace& trace, std::int32_t lo, std::int32_t hi, Extended baseline,
                    const TWindowStats* stats) {
    // The checks of the model first: an empty trace raises as Mean does.
    trace.Get(lo);
    trace.Get(hi);
    Extended area = 0; // stored units * ms
    if (trace.TimeCount() == 1 && stats && stats->Count == hi - lo + 1) {
        // One interval throughout: the window's sum is in hand.
        const Extended dt = Extended(trace.Segment(0).Interval) / 1000;
        area = dt * (stats->Sum - (trace.Get(lo) + trace.Get(hi)) / 2 - baseline * Extended(hi - lo));
        return area * trace.Scale;
    }
    if (trace.TimeCount() == -1) {
        for (std::int32_t i = lo; i < hi; ++i) {
            const Extended dt = trace.SampleTime(i + 1) - trace.SampleTime(i);
            area += ((trace.Get(i) + trace.Get(i + 1)) / 2 - baseline) * dt;
        }
        return area * trace.Scale;
    }
    // A step from sample i to i + 1 lasts the interval of the segment that
    // holds sample i (the last segment holds every sample beyond). Within a
    // run of steps of one interval the trapezoids add up to
    // dt * (sum - (first + last) / 2 - baseline * steps).
    std::int64_t start = 0;
    for (std::int32_t k = 0; k < trace.TimeCount() && start < hi; ++k) {
        const TTimeSegment s = trace.Segment(k);
        const bool last = k == trace.TimeCount() - 1;
        const std::int64_t end =
            last ? std::numeric_limits<std::int64_t>::max() : start + std::max(s.Points, 0);
        // Steps a .. b - 1 of this segment within the window.
        const std::int64_t a = std::max<std::int64_t>(start, lo);
        const std::int64_t b = std::min<std::int64_t>(end, hi);
        start = end;
        if (a >= b)
            continue;
        const auto ia = static_cast<std::int32_t>(a);
        const auto ib = static_cast<std::int32_t>(b);
        const Extended dt = Extended(s.Interval) / 1000;
        const Extended inner = WindowSum(trace, ia, ib) - (trace.Get(ia) + trace.Get(ib)) / 2;
        area += dt * (inner - baseline * Extended(b - a));
    }
    return area * trace.Scale;
}

Extended StatsPeak(const TTrace& trace, const TWindowStats& stats, Extended baseline) {
    const Extended high = stats.Max - baseline;
    const Extended low = stats.Min - baseline;
    const Extended a = std::fabs(high);
    const Extended b = std::fabs(low);
    const bool takeHigh = a > b || (a == b && stats.MaxPos <= stats.MinPos);
    return (takeHigh ? high : low) * trace.Scale;
}

bool InvertsWithTheFrame(std::int32_t type) {
    switch (type) {
    case ftTimeToPeak:
    case ftRiseTime:
    case ftRiseTime2080:
    case ftHalfWidth:
    case ftLatency:
    case ftDecayTau:
    case ftBaselineSD:
    case ftMaxRiseSlopeTime:
    case ftMaxDecaySlopeTime:
        return false;
    default:
        return true;
    }
}

TBaseline MeasureBaseline(const TTrace& trace, TDPoint baseRange) {
    TBaseline baseline;
    baseline.Mean = TraceBaseline(trace, baseRange);
    std::int32_t lo = 0, hi = 0;
    WindowRange(trace, baseRange.X, baseRange.Y, lo, hi);
    baseline.SD = WindowSD(trace, lo, hi);
    return baseline;
}

TWindowKinetics& TFrameCache::For(const TTrace& trace, std::int32_t lo, std::int32_t hi,
                                  Extended baseline, std::int32_t width, Extended leftMs) {
    const TKey key{&trace, lo, hi, baseline, width, leftMs};
    for (auto& [known, window] : FWindows)
        if (known == key)
            return *window;
    FWindows.emplace_back(key, std::make_unique<TWindowKinetics>(trace, lo, hi, baseline, width, leftMs));
    return *FWindows.back().second;
}

namespace {

std::optional<Extended> Value(const std::optional<double>& value) {
    return value ? std::optional<Extended>(*value) : std::nullopt;
}

} // namespace

std::optional<Extended> FrameResult(const TTrace& trace, const TTrace& frame, const TBaseline& base,
                                    TFrameCache* cache) {
    const Extended from = frame.Params.Get(fsLeftBound), to = frame.Params.Get(fsRightBound);
    if (WindowOutside(trace, from, to))
        return std::nullopt;
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    WindowRange(trace, from, to, lo, hi);
    const std::int32_t type = frame.Params.GetInt(fsFunctionType);
    const Extended baseline = base.Mean;
    if (type == ftBaselineSD)
        return Value(base.SD);
    if (type < ftMean || type > ftMaxDecaySlopeTime)
        return Extended(0);
    // The frame's extremum width: samples averaged at the peak, steps of a
    // slope; 0 and 1 take single samples.
    const auto width = static_cast<std::int32_t>(
        std::clamp<Extended>(std::nearbyint(frame.Params.Get(fsExtremumWidth)), 1, 1 << 20));
    TFrameCache local;
    // An empty trace raises the model's error, as the functions always have.
    if (trace.Count() == 0)
        trace.Get(lo);
    TWindowKinetics& window =
        (cache ? *cache : local).For(trace, lo, hi, baseline, width, std::min(from, to));
    const TWindowStats& stats = window.Stats();
    // The physical extremes: a negative scale turns the stored minimum
    // into the physical maximum.
    const bool flipped = trace.Scale < 0;
    std::optional<Extended> result;
    switch (type) {
    case ftMean:
        result = (stats.Sum / stats.Count - baseline) * trace.Scale;
        break;
    case ftMaximum:
        result = ((flipped ? stats.Min : stats.Max) - baseline) * trace.Scale;
        break;
    case ftMinimum:
        result = ((flipped ? stats.Max : stats.Min) - baseline) * trace.Scale;
        break;
    case ftArea:
        result = WindowArea(trace, lo, hi, baseline, &stats);
        break;
    case ftPeak:
        result = width > 1 ? Value(window.Peak()) : StatsPeak(trace, stats, baseline);
        break;
    case ftTimeToPeak:
        result = Value(window.TimeToPeak());
        break;
    case ftRiseTime:
        result = Value(window.RiseTime(0.1, 0.9));
        break;
    case ftRiseTime2080:
        result = Value(window.RiseTime(0.2, 0.8));
        break;
    case ftHalfWidth:
        result = Value(window.HalfWidth());
        break;
    case ftMaxRiseSlope:
    case ftMaxDecaySlope:
        result = Value(window.MaxSlope(type == ftMaxRiseSlope));
        break;
    case ftMaxRiseSlopeTime:
    case ftMaxDecaySlopeTime:
        result = Value(window.MaxSlopeTime(type == ftMaxRiseSlopeTime));
        break;
    case ftLatency:
        result = Value(window.Latency());
        break;
    case ftDecayTau:
        result = Value(window.DecayTau());
        break;
    default:
        break;
    }
    if (result && frame.Params.GetFlag(fsInvert) && InvertsWithTheFrame(type))
        result = -*result;
    return result;
}

std::optional<Extended> FrameResult(const TTrace& trace, const TTrace& frame, Extended baseline) {
    return FrameResult(trace, frame, TBaseline{baseline, std::nullopt});
}

} // namespace velmora
