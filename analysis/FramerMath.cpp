#include "FramerMath.h"

#include "uFunction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmora {

namespace {

std::int16_t SmallIntAt(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}

float SingleAt(const std::uint8_t* p) {
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

// A range TData's own routines would refuse is handed to them, so the
// caller sees the model's error and its wording.
bool InRange(const TData& data, std::int32_t lo, std::int32_t hi) {
    return lo >= 0 && hi < data.Count() && lo <= hi;
}

const std::uint8_t* Bytes(const TData& data) {
    return static_cast<const std::uint8_t*>(data.Data());
}

// The first extreme of lo..hi: the largest when wantMax, else the smallest.
template <typename TRead>
Extended Extreme(TRead read, std::int32_t lo, std::int32_t hi, bool wantMax, std::int32_t& pos) {
    auto best = read(lo);
    pos = lo;
    for (std::int32_t i = lo + 1; i <= hi; ++i) {
        const auto v = read(i);
        if (wantMax ? v > best : v < best) {
            best = v;
            pos = i;
        }
    }
    return static_cast<Extended>(best);
}

Extended WindowExtreme(const TData& data, std::int32_t lo, std::int32_t hi, bool wantMax,
                       std::int32_t& pos) {
    if (!InRange(data, lo, hi))
        return wantMax ? data.MaxValue(lo, hi, pos) : data.MinValue(lo, hi, pos);
    const std::uint8_t* p = Bytes(data);
    switch (data.DataType() & 0x7F) {
    case dtSmallInt:
        return Extreme(
            [p](std::int32_t i) { return SmallIntAt(p + 2 * static_cast<std::size_t>(i)); }, lo, hi,
            wantMax, pos);
    case dtByte:
        return Extreme([p](std::int32_t i) { return p[i]; }, lo, hi, wantMax, pos);
    case dtSingle:
        return Extreme(
            [p](std::int32_t i) { return SingleAt(p + 4 * static_cast<std::size_t>(i)); }, lo, hi,
            wantMax, pos);
    default:
        return wantMax ? data.MaxValue(lo, hi, pos) : data.MinValue(lo, hi, pos);
    }
}

} // namespace

Extended WindowSum(const TData& data, std::int32_t lo, std::int32_t hi) {
    if (!InRange(data, lo, hi))
        return data.Sum(lo, hi);
    const std::uint8_t* p = Bytes(data);
    switch (data.DataType() & 0x7F) {
    case dtSmallInt: {
        // Exact: at most 2^31 samples of at most 2^15 stay below 2^46.
        std::int64_t sum = 0;
        for (std::int32_t i = lo; i <= hi; ++i)
            sum += SmallIntAt(p + 2 * static_cast<std::size_t>(i));
        return static_cast<Extended>(sum);
    }
    case dtByte: {
        std::int64_t sum = 0;
        for (std::int32_t i = lo; i <= hi; ++i)
            sum += p[i];
        return static_cast<Extended>(sum);
    }
    case dtSingle: {
        Extended sum = 0;
        for (std::int32_t i = lo; i <= hi; ++i)
            sum += SingleAt(p + 4 * static_cast<std::size_t>(i));
        return sum;
    }
    default:
        return data.Sum(lo, hi);
    }
}

Extended WindowMean(const TData& data, std::int32_t lo, std::int32_t hi) {
    return WindowSum(data, lo, hi) / (Extended(hi) - lo + 1);
}

Extended WindowMax(const TData& data, std::int32_t lo, std::int32_t hi, std::int32_t& pos) {
    return WindowExtreme(data, lo, hi, true, pos);
}

Extended WindowMin(const TData& data, std::int32_t lo, std::int32_t hi, std::int32_t& pos) {
    return WindowExtreme(data, lo, hi, false, pos);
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

Extended WindowArea(const TTrace& trace, std::int32_t lo, std::int32_t hi, Extended baseline) {
    // The checks of the model first: an empty trace raises as Mean does.
    trace.Get(lo);
    trace.Get(hi);
    Extended area = 0; // stored units * ms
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

Extended WindowPeak(const TTrace& trace, std::int32_t lo, std::int32_t hi, Extended baseline) {
    std::int32_t maxPos = 0;
    std::int32_t minPos = 0;
    const Extended high = WindowMax(trace, lo, hi, maxPos) - baseline;
    const Extended low = WindowMin(trace, lo, hi, minPos) - baseline;
    const Extended a = std::fabs(high);
    const Extended b = std::fabs(low);
    const bool takeHigh = a > b || (a == b && maxPos <= minPos);
    return (takeHigh ? high : low) * trace.Scale;
}

std::optional<Extended> FrameResult(const TTrace& trace, const TTrace& frame, Extended baseline) {
    const Extended from = frame.Params.Get(fsLeftBound), to = frame.Params.Get(fsRightBound);
    if (WindowOutside(trace, from, to))
        return std::nullopt;
    std::int32_t lo = 0;
    std::int32_t hi = 0;
    WindowRange(trace, from, to, lo, hi);
    std::int32_t pos = 0;
    Extended result = 0;
    // The physical extremes: a negative scale turns the stored minimum
    // into the physical maximum.
    const bool flipped = trace.Scale < 0;
    switch (frame.Params.GetInt(fsFunctionType)) {
    case ftMean:
        result = (WindowMean(trace, lo, hi) - baseline) * trace.Scale;
        break;
    case ftMaximum:
        result = ((flipped ? WindowMin(trace, lo, hi, pos) : WindowMax(trace, lo, hi, pos)) - baseline) *
                 trace.Scale;
        break;
    case ftMinimum:
        result = ((flipped ? WindowMax(trace, lo, hi, pos) : WindowMin(trace, lo, hi, pos)) - baseline) *
                 trace.Scale;
        break;
    case ftArea:
        result = WindowArea(trace, lo, hi, baseline);
        break;
    case ftPeak:
        result = WindowPeak(trace, lo, hi, baseline);
        break;
    default:
        break;
    }
    if (frame.Params.GetFlag(fsInvert))
        result = -result;
    return result;
}

} // namespace velmora
