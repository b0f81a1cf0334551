/*
 * Keeps a block's detected events in trace-then-time order and turns them into per-event
 * intervals, a summary, sorted distributions, a result table and an onset-aligned average.
 * SortEvents groups each trace's events together, which EventTable's per-trace numbering relies
 * on, and it recomputes every interval from the sorted order. AverageEvents lets its first usable
 * event fix the sampling interval and window length, sums the windows, then measures the mean
 * through MeasureEvents. EventAverageBlock wraps that average as a one-trace block and throws when
 * AverageEvents produced nothing.
 */
#include "EventList.h"

#include "Samples.h"
#include "qelSysUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace velmora {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Needs ascending input; an even count averages the middle pair, e.g. {1, 2, 3, 4} gives half = 2
// and (2 + 3) / 2 = 2.5.
double MedianOfSorted(const std::vector<double>& sorted) {
    if (sorted.empty())
        return NaN;
    const std::size_t half = sorted.size() / 2;
    return sorted.size() % 2 ? sorted[half] : (sorted[half - 1] + sorted[half]) / 2;
}

// The interval of the trace's first sample, ms; 0 for none.
double FirstIntervalMs(const TTrace& trace) {
    // The segment interval is stored in thousandths of a millisecond, so 50 becomes 0.05 ms; a
    // missing or non-positive interval gives 0, which callers treat as unusable.
    if (trace.TimeCount() < 1 || trace.Segment(0).Interval <= 0)
        return 0;
    return static_cast<double>(trace.Segment(0).Interval) / 1000;
}

} // namespace

double EventMarkMs(const TFoundEvent& event) {
    return event.Measure.Fitted ? event.Measure.OnsetMs : event.Measure.DetectedMs;
}

void SortEvents(std::vector<TFoundEvent>& events) {
    // Stable, so events with equal marks keep their existing order; unfitted events sort by their
    // detected time because EventMarkMs falls back to it.
    std::stable_sort(events.begin(), events.end(), [](const TFoundEvent& a, const TFoundEvent& b) {
        return a.Trace != b.Trace ? a.Trace < b.Trace : EventMarkMs(a) < EventMarkMs(b);
    });
    // Resets at each new trace, and an event with a NaN onset gets a NaN interval without moving
    // previous, so the next fitted event measures from the last finite onset.
    double previous = NaN;
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (i == 0 || events[i].Trace != events[i - 1].Trace)
            previous = NaN;
        TEventMeasure& m = events[i].Measure;
        m.IntervalMs = m.OnsetMs - previous;
        if (std::isfinite(m.OnsetMs))
            previous = m.OnsetMs;
    }
}

std::vector<double> SortedAmplitudes(const std::vector<TFoundEvent>& events) {
    std::vector<double> values;
    // Magnitudes are used, so downward events' negative amplitudes sort by size alongside upward
    // ones.
    for (const TFoundEvent& e : events)
        if (e.Measure.Fitted && std::isfinite(e.Measure.Amplitude))
            values.push_back(std::fabs(e.Measure.Amplitude));
    std::sort(values.begin(), values.end());
    return values;
}

std::vector<double> SortedIntervals(const std::vector<TFoundEvent>& events) {
    std::vector<double> values;
    for (const TFoundEvent& e : events)
        if (std::isfinite(e.Measure.IntervalMs))
            values.push_back(e.Measure.IntervalMs);
    std::sort(values.begin(), values.end());
    return values;
}

TEventSummary SummarizeEvents(const std::vector<TFoundEvent>& events, double searchedMs) {
    TEventSummary summary;
    summary.Count = static_cast<std::int32_t>(events.size());
    summary.SearchedMs = searchedMs;
    // Counts every event, fitted or not, e.g. 30 events over 60000 ms give 30 / 60 s = 0.5 Hz; NaN
    // when no searched time is given.
    summary.FrequencyHz = searchedMs > 0 ? double(events.size()) / (searchedMs / 1000) : NaN;
    std::vector<double> amplitudes;
    for (const TFoundEvent& e : events)
        if (e.Measure.Fitted && std::isfinite(e.Measure.Amplitude))
            amplitudes.push_back(e.Measure.Amplitude);
    // Signed amplitudes here, unlike SortedAmplitudes, so downward events give a negative mean and
    // median; the sort is what MedianOfSorted requires.
    std::sort(amplitudes.begin(), amplitudes.end());
    summary.MeanAmplitude =
        amplitudes.empty() ? NaN
                           : std::accumulate(amplitudes.begin(), amplitudes.end(), 0.0) / double(amplitudes.size());
    summary.MedianAmplitude = MedianOfSorted(amplitudes);
    return summary;
}

TResultTable EventTable(const TBlock& block, const std::vector<TFoundEvent>& events) {
    const std::string& u = block.YUnits;
    const auto unit = [](const std::string& name, const std::string& units) {
        return units.empty() ? name : name + " (" + units + ")";
    };
    TResultTable table;
    table.Columns = {"Trace",
                     "Time",
                     "Event",
                     "Onset (ms)",
                     "Peak (ms)",
                     unit("Amplitude", u),
                     "Rise 10-90 (ms)",
                     "Half-width (ms)",
                     "Decay tau (ms)",
                     unit("Area", u.empty() ? "ms" : u + "·ms"),
                     "Interval (ms)"};
    std::int32_t number = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const TFoundEvent& e = events[i];
        // Restarts at 1 whenever the trace differs from the previous row's, so rows must already
        // be grouped by trace.
        number = i > 0 && events[i - 1].Trace == e.Trace ? number + 1 : 1;
        const TEventMeasure& m = e.Measure;
        TResultRow row;
        row.Trace = e.Trace;
        // An out-of-range trace index leaves Time at its default.
        if (e.Trace >= 0 && e.Trace < block.Count())
            row.Time = block.Items(e.Trace)->Time;
        // Non-finite measures, such as an unfitted event's NaNs or a trace's first interval,
        // become empty cells.
        const auto value = [](double v) -> std::optional<Extended> {
            if (!std::isfinite(v))
                return std::nullopt;
            return static_cast<Extended>(v);
        };
        row.Values = {value(number),       value(m.OnsetMs),     value(m.PeakMs),
                      value(m.Amplitude),  value(m.RiseMs),      value(m.HalfWidthMs),
                      value(m.DecayMs),    value(m.Area),        value(m.IntervalMs)};
        table.Rows.push_back(std::move(row));
    }
    return table;
}

TEventAverage AverageEvents(const TBlock& block, const std::vector<TFoundEvent>& events,
                            TEventDirection direction, const TEventMeasureSettings& settings) {
    TEventAverage average;
    for (const TFoundEvent& e : events) {
        if (!e.Measure.Fitted || e.Trace < 0 || e.Trace >= block.Count())
            continue;
        const TTrace& trace = *block.Items(e.Trace);
        const double dt = FirstIntervalMs(trace);
        if (!(dt > 0))
            continue;
        // For example, BaselineMs 2, FitDecays 5, DecayMs 4 and dt 0.05 give before 40, after 400,
        // a window of 441 samples and OnsetMs 2.
        if (average.IntervalMs == 0) {
            average.IntervalMs = dt;
            const auto before = std::lround(settings.BaselineMs / dt);
            const auto after = std::lround(settings.FitDecays * settings.Kinetics.DecayMs / dt);
            average.Values.assign(std::size_t(before + after + 1), 0.0);
            average.OnsetMs = double(before) * dt;
        } else if (dt != average.IntervalMs) {
            continue;
        }
        const auto before = static_cast<std::int32_t>(std::lround(average.OnsetMs / dt));
        const auto onset = static_cast<std::int32_t>(std::lround(e.Measure.OnsetMs / dt));
        const auto size = static_cast<std::int32_t>(average.Values.size());
        // The whole window has to lie inside the trace; partial windows are skipped, not padded.
        if (onset - before < 0 || onset - before + size > trace.Count())
            continue;
        const std::vector<double> window = StoredValues(trace, onset - before, onset - before + size - 1);
        const double scale = static_cast<double>(trace.Scale);
        // Stored values are multiplied by the trace's Scale to reach the trace's units, then the
        // event's own baseline is subtracted, so every event is summed relative to zero.
        for (std::size_t i = 0; i < window.size(); ++i)
            average.Values[i] += window[i] * scale - e.Measure.Baseline;
        ++average.Count;
    }
    if (average.Count == 0) {
        average.Values.clear();
        average.Problem = "No fitted event lies whole within its trace.";
        return average;
    }
    for (double& v : average.Values)
        v /= average.Count;
    // The average is measured as a single event detected at its onset sample, so the Fit's times
    // count from the average's first sample.
    const auto onset = static_cast<std::int32_t>(std::lround(average.OnsetMs / average.IntervalMs));
    const std::vector<TEventMeasure> fit =
        MeasureEvents(average.Values, average.IntervalMs, {onset}, direction, settings);
    if (!fit.empty())
        average.Fit = fit.front();
    return average;
}

std::unique_ptr<TBlock> EventAverageBlock(const TBlock& source, const TEventAverage& average) {
    // An empty average throws, passing on AverageEvents' reason when there is one.
    if (average.Values.empty())
        throw Exception(average.Problem.empty() ? std::string("There is no average.") : average.Problem);
    const auto count = static_cast<std::int32_t>(average.Values.size());
    auto trace = std::make_unique<TTrace>(count, 1, dtSingle);
    // Converts the interval back to thousandths of a millisecond, the unit FirstIntervalMs reads.
    trace->SetSegment(0, {static_cast<std::int32_t>(std::lround(average.IntervalMs * 1000)), count});
    trace->Scale = 1;
    trace->Comment = Format("Average of %d events, onset at %s ms", average.Count, BoundText(average.OnsetMs));
    for (std::int32_t i = 0; i < count; ++i)
        trace->Put(i, average.Values[static_cast<std::size_t>(i)]);
    auto block = std::make_unique<TBlock>();
    block->Name = Format("Events of %s (average of %d)", source.Name, average.Count);
    block->YUnits = source.YUnits;
    block->XUnits = source.XUnits;
    block->YMin = source.YMin;
    block->YMax = source.YMax;
    block->Add(std::move(trace));
    FindBlockMinMax(*block);
    return block;
}

} // namespace velmora
