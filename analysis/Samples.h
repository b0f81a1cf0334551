// The one way the analysis reads a trace's samples: a window of them at a
// time, in runs of consecutive samples as they are stored. Nothing here
// assumes that all samples of a trace lie in memory at once, so a trace
// whose samples stay in their file can hand out its runs the same way.
#pragma once

#include "qelTypes.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velmora {

// Consecutive stored samples of a trace, in their stored type and byte
// order (little-endian).
struct TSampleRun {
    std::int32_t First = 0; // the index of the run's first sample in the trace
    std::int32_t Count = 0;
    std::uint8_t DataType = dtSmallInt;
    const std::uint8_t* Bytes = nullptr;
};

// The most samples one run holds: what the analysis keeps in hand at once.
inline constexpr std::int32_t MaxRunSamples = 1 << 16;

// Hands the samples lo..hi of trace (both included, within the trace) to
// visit, run after run in order. Nothing for an empty range.
template <class TVisit>
void ForEachRun(const TTrace& trace, std::int32_t lo, std::int32_t hi, TVisit&& visit) {
    lo = std::max(lo, 0);
    hi = std::min(hi, trace.Count() - 1);
    const auto* bytes = static_cast<const std::uint8_t*>(trace.Data());
    const int size = trace.ElemSize();
    for (std::int32_t first = lo; first <= hi; first += MaxRunSamples) {
        const std::int32_t count = std::min(MaxRunSamples, hi - first + 1);
        visit(TSampleRun{first, count, static_cast<std::uint8_t>(trace.DataType() & 0x7F),
                         bytes + static_cast<std::size_t>(first) * size});
    }
}

// The same runs, forward or backward (from hi down to lo), until visit
// returns false; returns whether every run was visited.
template <class TVisit>
bool ForEachRunWhile(const TTrace& trace, std::int32_t lo, std::int32_t hi, bool backward, TVisit&& visit) {
    lo = std::max(lo, 0);
    hi = std::min(hi, trace.Count() - 1);
    if (lo > hi)
        return true;
    const auto* bytes = static_cast<const std::uint8_t*>(trace.Data());
    const int size = trace.ElemSize();
    const auto type = static_cast<std::uint8_t>(trace.DataType() & 0x7F);
    const std::int64_t runs = (std::int64_t(hi) - lo) / MaxRunSamples + 1;
    for (std::int64_t r = 0; r < runs; ++r) {
        const std::int64_t k = backward ? runs - 1 - r : r;
        const auto first = static_cast<std::int32_t>(lo + k * MaxRunSamples);
        const std::int32_t count = std::min(MaxRunSamples, hi - first + 1);
        if (!visit(TSampleRun{first, count, type, bytes + static_cast<std::size_t>(first) * size}))
            return false;
    }
    return true;
}

// The stored samples of a run as doubles (10-byte and 6-byte reals rounded
// to the nearest double), appended to values.
void AppendValues(const TSampleRun& run, std::vector<double>& values);

// The stored samples lo..hi of trace as doubles, for the computations that
// need a window in hand (fits).
std::vector<double> StoredValues(const TTrace& trace, std::int32_t lo, std::int32_t hi);

// Reads single stored samples anywhere in a trace, as doubles, holding one
// run of them at a time: a scan that stays near one place (a crossing
// searched from a peak) costs no copy of the window.
class TSampleCursor {
public:
    explicit TSampleCursor(const TTrace& trace) : FTrace(trace) {}
    double At(std::int32_t index);

private:
    const TTrace& FTrace;
    std::int32_t FFirst = 0;
    std::vector<double> FValues; // the run that holds FFirst
};

// The time of every sample lo..hi in ms from sample 0, from either kind of
// time table (a segment table is walked once, not per sample).
std::vector<double> SampleTimes(const TTrace& trace, std::int32_t lo, std::int32_t hi);

} // namespace velmora
