#include "Kinetics.h"

#include "TraceFit.h"
#include "WindowStats.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

std::int32_t SmallIntAt(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}

// The time at which a straight line from (ta, a) to (tb, b) passes level.
double Interpolate(double ta, double a, double tb, double b, double level) {
    return b == a ? ta : ta + (level - a) / (b - a) * (tb - ta);
}

} // namespace

namespace {

// The first 16-bit sample from `from` towards `to` (either way) at or
// below (atMost) or at or above bound, eight at a time over the runs; -1
// for none.
std::int32_t ScanSmallInts(const TTrace& trace, std::int32_t from, std::int32_t to, bool atMost,
                           double bound) {
    const double edge = atMost ? std::floor(bound) : std::ceil(bound);
    if (atMost ? edge < -32768 : edge > 32767)
        return -1;
    const auto limit = static_cast<std::int16_t>(std::clamp(edge, -32768.0, 32767.0));
    const bool backward = to < from;
    std::int32_t found = -1;
    const auto fits = [&](std::int32_t v) { return atMost ? v <= limit : v >= limit; };
    ForEachRunWhile(trace, std::min(from, to), std::max(from, to), backward, [&](const TSampleRun& run) {
        const std::uint8_t* p = run.Bytes;
        std::int32_t a = 0, b = run.Count - 1; // relative, a <= b
#if defined(__SSE2__)
        const __m128i bound8 = _mm_set1_epi16(limit);
        // The samples of eight at p that fit, as bits of their bytes.
        const auto fitting = [&](std::int32_t i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * std::size_t(i)));
            const __m128i misses = atMost ? _mm_cmpgt_epi16(v, bound8) : _mm_cmplt_epi16(v, bound8);
            return ~_mm_movemask_epi8(misses) & 0xFFFF;
        };
        if (!backward) {
            for (; a + 8 <= b + 1; a += 8)
                if (const int bits = fitting(a)) {
                    found = run.First + a + __builtin_ctz(static_cast<unsigned>(bits)) / 2;
                    return false;
                }
        } else {
            for (; b - 7 >= a; b -= 8)
                if (const int bits = fitting(b - 7)) {
                    found = run.First + b - 7 + (31 - __builtin_clz(static_cast<unsigned>(bits))) / 2;
                    return false;
                }
        }
#endif
        for (std::int32_t k = 0; k <= b - a; ++k) {
            const std::int32_t i = backward ? b - k : a + k;
            if (fits(SmallIntAt(p + 2 * std::size_t(i)))) {
                found = run.First + i;
                return false;
            }
        }
        return true;
    });
    return found;
}

} // namespace

std::int32_t TWindowKinetics::FirstReaching(std::int32_t from, std::int32_t to, bool atMost, double level) {
    const std::int32_t step = to >= from ? 1 : -1;
    const auto reaches = [&](std::int32_t i) {
        const double u = Toward(i);
        return atMost ? u <= level : u >= level;
    };
    if ((FTrace.DataType() & 0x7F) == dtSmallInt) {
        // u = (s − baseline)·c with c = Scale·direction: u ≤ level where the
        // stored s ≤ baseline + level / c for c > 0, ≥ for c < 0. The scan
        // takes a count of slack, so no rounding passes over a sample the
        // exact test takes, and the exact test has the last word.
        const double c = FScale * FDirection;
        const bool storedAtMost = atMost == (c > 0);
        const double bound = static_cast<double>(FBaseline) + level / c + (storedAtMost ? 1 : -1);
        for (std::int32_t i = from; step > 0 ? i <= to : i >= to;) {
            const std::int32_t candidate = ScanSmallInts(FTrace, i, to, storedAtMost, bound);
            if (candidate < 0 || reaches(candidate))
                return candidate;
            i = candidate + step;
        }
        return -1;
    }
    for (std::int32_t i = from; step > 0 ? i <= to : i >= to; i += step)
        if (reaches(i))
            return i;
    return -1;
}

std::optional<double> TWindowKinetics::CrossingBefore(double level, std::int32_t* below) {
    if (FDirection == 0 || FPeakIndex <= FLo)
        return std::nullopt;
    const std::int32_t i = FirstReaching(FPeakIndex - 1, FLo, true, level);
    if (i < 0)
        return std::nullopt;
    if (below)
        *below = i;
    return Interpolate(TimeAt(i), Toward(i), TimeAt(i + 1), Toward(i + 1), level);
}

std::optional<double> TWindowKinetics::CrossingAfter(double level, std::int32_t from, bool rising) {
    if (FDirection == 0)
        return std::nullopt;
    const std::int32_t last = rising ? FPeakIndex : FHi;
    if (from + 1 > last)
        return std::nullopt;
    const std::int32_t j = FirstReaching(from + 1, last, !rising, level);
    if (j < 0)
        return std::nullopt;
    return Interpolate(TimeAt(j - 1), Toward(j - 1), TimeAt(j), Toward(j), level);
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

namespace {

// The largest and smallest step v[i + 1] − v[i] of 16-bit samples from..to
// (both included), in stored units, with the first i of each: one pass in
// integers over the runs.
struct TStepExtremes {
    std::int32_t Max = 0, Min = 0;
    std::int32_t MaxAt = -1, MinAt = -1;
};

// The largest and smallest step within one run, eight at a time: 16-bit
// differences with saturation, exact unless a step reaches a limit (then
// the run is taken again in 32 bits).
void RunSteps(const TSampleRun& run, std::int32_t& largest, std::int32_t& smallest) {
    const std::uint8_t* p = run.Bytes;
    std::int32_t i = 0, mx = std::numeric_limits<std::int32_t>::min(),
                 mn = std::numeric_limits<std::int32_t>::max();
#if defined(__SSE2__)
    if (run.Count > 9) {
        __m128i vmax = _mm_set1_epi16(-32768), vmin = _mm_set1_epi16(32767);
        for (; i + 9 <= run.Count; i += 8) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * std::size_t(i)));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * std::size_t(i) + 2));
            const __m128i d = _mm_subs_epi16(b, a);
            vmax = _mm_max_epi16(vmax, d);
            vmin = _mm_min_epi16(vmin, d);
        }
        alignas(16) std::int16_t maxs[8], mins[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(maxs), vmax);
        _mm_store_si128(reinterpret_cast<__m128i*>(mins), vmin);
        for (int k = 0; k < 8; ++k) {
            mx = std::max<std::int32_t>(mx, maxs[k]);
            mn = std::min<std::int32_t>(mn, mins[k]);
        }
        if (mx >= 32767 || mn <= -32768) {
            i = 0; // a saturated step: exactly, in 32 bits
            mx = std::numeric_limits<std::int32_t>::min();
            mn = std::numeric_limits<std::int32_t>::max();
        }
    }
#endif
    for (; i + 1 < run.Count; ++i) {
        const std::int32_t d = SmallIntAt(p + 2 * std::size_t(i) + 2) - SmallIntAt(p + 2 * std::size_t(i));
        mx = std::max(mx, d);
        mn = std::min(mn, d);
    }
    largest = mx;
    smallest = mn;
}

TStepExtremes SmallIntSteps(const TTrace& trace, std::int32_t from, std::int32_t to) {
    TStepExtremes steps;
    steps.Max = std::numeric_limits<std::int32_t>::min();
    steps.Min = std::numeric_limits<std::int32_t>::max();
    // The extremes first, a run at a time (a step across two runs alone)...
    bool started = false;
    std::int32_t previous = 0;
    ForEachRun(trace, from, to, [&](const TSampleRun& run) {
        if (started) {
            const std::int32_t d = SmallIntAt(run.Bytes) - previous;
            steps.Max = std::max(steps.Max, d);
            steps.Min = std::min(steps.Min, d);
        }
        std::int32_t largest = 0, smallest = 0;
        RunSteps(run, largest, smallest);
        steps.Max = std::max(steps.Max, largest);
        steps.Min = std::min(steps.Min, smallest);
        previous = SmallIntAt(run.Bytes + 2 * std::size_t(run.Count - 1));
        started = true;
    });
    // ...then where each first comes.
    started = false;
    ForEachRun(trace, from, to, [&](const TSampleRun& run) {
        for (std::int32_t j = 0; j < run.Count && (steps.MaxAt < 0 || steps.MinAt < 0); ++j) {
            const std::int32_t v = SmallIntAt(run.Bytes + 2 * std::size_t(j));
            if (started) {
                const std::int32_t d = v - previous;
                if (steps.MaxAt < 0 && d == steps.Max)
                    steps.MaxAt = run.First + j - 1;
                if (steps.MinAt < 0 && d == steps.Min)
                    steps.MinAt = run.First + j - 1;
            }
            previous = v;
            started = true;
        }
    });
    return steps;
}

} // namespace

TWindowKinetics::TSlope TWindowKinetics::FindSlope(bool rise) {
    TSlope found;
    found.Done = true;
    if (FDirection == 0)
        return found;
    if (FWidth == 1 && FTrace.TimeCount() == 1 && (FTrace.DataType() & 0x7F) == dtSmallInt) {
        // The common case of 16-bit samples at one interval: the steps in
        // integers; the steepest towards the peak is the largest step when
        // the scale and the direction agree, the smallest otherwise.
        const std::int32_t first = rise ? FLo : FPeakIndex, last = rise ? FPeakIndex : FHi;
        if (first >= last)
            return found;
        const TStepExtremes steps = SmallIntSteps(FTrace, first, last);
        const bool largest = (FScale * FDirection > 0) == rise;
        const std::int32_t at = largest ? steps.MaxAt : steps.MinAt;
        const double dt = static_cast<double>(Extended(FTrace.Segment(0).Interval) / 1000);
        found.Value = (largest ? steps.Max : steps.Min) * FScale / dt;
        found.Time = (TimeAt(at) + TimeAt(at + 1)) / 2;
        return found;
    }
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
