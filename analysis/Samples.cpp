/*
 * Decodes a trace's stored samples into doubles and finds the times of its samples. Each run that
 * ForEachRun hands out is decoded by its stored type and appended, so StoredValues builds a window
 * run by run. TSampleCursor keeps one decoded run around the last index it was asked for and
 * refills only when an index falls outside it.
 */
#include "Samples.h"

#include "qelFloat.h"

#include <cstring>

namespace velmora {

namespace {

// Each sample is copied out with memcpy rather than read through a cast pointer, since a run's
// bytes need not be aligned for TStored; the stride is the stored size.
template <class TStored> void AppendPlain(const TSampleRun& run, std::vector<double>& values) {
    for (std::int32_t i = 0; i < run.Count; ++i) {
        TStored value;
        std::memcpy(&value, run.Bytes + static_cast<std::size_t>(i) * sizeof(TStored), sizeof value);
        values.push_back(static_cast<double>(value));
    }
}

} // namespace

void AppendValues(const TSampleRun& run, std::vector<double>& values) {
    values.reserve(values.size() + static_cast<std::size_t>(run.Count));
    switch (run.DataType) {
    case dtSmallInt:
        AppendPlain<std::int16_t>(run, values);
        break;
    case dtSingle:
        AppendPlain<float>(run, values);
        break;
    case dtByte:
        AppendPlain<std::uint8_t>(run, values);
        break;
    case dtExtended:
        for (std::int32_t i = 0; i < run.Count; ++i)
            values.push_back(static_cast<double>(
                BytesToExtended(run.Bytes + static_cast<std::size_t>(i) * ExtendedBytes)));
        break;
    case dtReal48:
        for (std::int32_t i = 0; i < run.Count; ++i)
            values.push_back(static_cast<double>(
                Real48ToExtended(run.Bytes + static_cast<std::size_t>(i) * Real48Bytes)));
        break;
    // A data type not listed here appends nothing, so the vector grows by fewer than the run's
    // Count.
    default:
        break;
    }
}

std::vector<double> StoredValues(const TTrace& trace, std::int32_t lo, std::int32_t hi) {
    std::vector<double> values;
    ForEachRun(trace, lo, hi, [&](const TSampleRun& run) { AppendValues(run, values); });
    return values;
}

std::vector<double> SampleTimes(const TTrace& trace, std::int32_t lo, std::int32_t hi) {
    std::vector<double> times;
    lo = std::max(lo, 0);
    hi = std::min(hi, trace.Count() - 1);
    if (lo > hi)
        return times;
    times.reserve(static_cast<std::size_t>(hi - lo + 1));
    // A TimeCount of -1 marks a time table with one time per sample, read sample by sample.
    if (trace.TimeCount() == -1) {
        for (std::int32_t i = lo; i <= hi; ++i)
            times.push_back(static_cast<double>(trace.SampleTime(i)));
        return times;
    }
    // Sample lo's time once, then each step's own interval: the last
    // segment's interval runs on past its points, as IndexToTime has it.
    Extended us = trace.IndexToTime(lo) * 1000;
    std::int64_t start = 0;
    std::int32_t k = 0;
    // k and start only move forward as i rises; start is segment k's first sample, and a segment
    // with negative Points counts as empty. For segments {3 points, 100 µs} and {2 points, 50 µs}
    // from sample 0, the times come out as 0, 0.1, 0.2, 0.3 and 0.35 ms.
    const auto intervalAt = [&](std::int32_t i) -> Extended {
        while (k < trace.TimeCount() - 1 && i >= start + std::max(trace.Segment(k).Points, 0)) {
            start += std::max(trace.Segment(k).Points, 0);
            ++k;
        }
        return trace.TimeCount() > 0 ? trace.Segment(k).Interval : 0;
    };
    for (std::int32_t i = lo; i <= hi; ++i) {
        times.push_back(static_cast<double>(us / 1000));
        us += intervalAt(i);
    }
    return times;
}

double TSampleCursor::At(std::int32_t index) {
    if (index < FFirst || index >= FFirst + static_cast<std::int32_t>(FValues.size())) {
        // The run around index, so that a scan either way stays inside it.
        FFirst = std::max(0, index - MaxRunSamples / 2);
        FValues.clear();
        ForEachRun(FTrace, FFirst, FFirst + MaxRunSamples - 1,
                   [&](const TSampleRun& run) { AppendValues(run, FValues); });
        if (index < FFirst || index >= FFirst + static_cast<std::int32_t>(FValues.size()))
            return 0;
    }
    return FValues[static_cast<std::size_t>(index - FFirst)];
}

} // namespace velmora
