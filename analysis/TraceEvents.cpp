/*
 * Runs an event search on one trace's physical values and moves the results to trace time.
 * SearchedSamples turns the search's ms bounds into a sample range. FindTraceEvents reads that
 * range once, scales it, passes it to one of the three detectors, then measures the onsets in
 * chunks while reporting progress. Afterwards it shifts the times and links each event's interval
 * to the event before. MeasureEventNear reads only the stretch that a fit around one chosen time
 * needs and measures a single event there.
 */
#include "TraceEvents.h"

#include "Deconvolution.h"
#include "FramerMath.h"
#include "Samples.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

// Times measured from a window's first sample, moved to the trace's.
void ShiftTimes(TEventMeasure& m, double offset) {
    m.OnsetMs += offset;
    m.PeakMs += offset;
    m.DetectedMs += offset;
    m.StartMs += offset;
}

} // namespace

std::optional<TEventMethod> EventMethodOf(const std::string& name) {
    // Names match exactly, case included, and any other name gives no method.
    if (name == "template")
        return TEventMethod::Template;
    if (name == "deconvolution")
        return TEventMethod::Deconvolution;
    if (name == "threshold")
        return TEventMethod::Threshold;
    return std::nullopt;
}

bool SearchedSamples(const TTrace& trace, const TEventSearch& search, std::int32_t& lo,
                     std::int32_t& hi) {
    lo = 0;
    hi = trace.Count() - 1;
    // Equal bounds mean the whole trace, so WindowOutside is consulted only when a real window is
    // given.
    if (search.FromMs != search.ToMs) {
        if (WindowOutside(trace, search.FromMs, search.ToMs))
            return false;
        WindowRange(trace, search.FromMs, search.ToMs, lo, hi);
    }
    // At least two samples are needed, so a one-sample window also gives false.
    return hi > lo;
}

double SearchedMs(const TTrace& trace, const TEventSearch& search) {
    std::int32_t lo = 0, hi = 0;
    if (!SearchedSamples(trace, search, lo, hi))
        return 0;
    return static_cast<double>(trace.IndexToTime(hi) - trace.IndexToTime(lo));
}

std::vector<TEventMeasure> FindTraceEvents(const TTrace& trace, const TEventSearch& search,
                                           const std::function<void(double)>& progress) {
    std::int32_t lo = 0, hi = 0;
    // Only the first segment's interval serves as the sampling step, so a trace without a positive
    // one yields no events.
    if (trace.Count() < 2 || trace.TimeCount() < 1 || trace.Segment(0).Interval <= 0 ||
        !SearchedSamples(trace, search, lo, hi))
        return {};
    const auto report = [&](double fraction) {
        if (progress)
            progress(fraction);
    };
    const double dt = static_cast<double>(trace.Segment(0).Interval) / 1000; // µs to ms
    std::vector<double> data = StoredValues(trace, lo, hi);
    const double scale = static_cast<double>(trace.Scale);
    for (double& v : data)
        v *= scale;
    report(0.1);
    // The minimum interval in samples: 2 ms at dt 0.1 ms gives 20.
    const auto gap = static_cast<std::int32_t>(std::lround(search.MinIntervalMs / dt));
    const double decay = search.Kinetics.DecayMs;
    std::vector<std::int32_t> onsets;
    switch (search.Method) {
    case TEventMethod::Template:
        onsets = TemplateEvents(data, MatchingTemplate(search.Kinetics, dt, 5 * decay),
                                search.Direction, search.Threshold, gap, search.Score);
        break;
    case TEventMethod::Deconvolution:
        onsets = DeconvolutionEvents(data, BiexpTemplate(search.Kinetics, dt, 10 * decay), dt,
                                     search.Direction, search.Threshold, gap);
        break;
    case TEventMethod::Threshold:
        // The threshold method re-arms at half the level, and its running baseline is 10 ms in
        // samples, for example 200 at dt 0.05 ms.
        onsets = ThresholdEvents(data, search.Direction, search.Threshold, search.Threshold / 2,
                                 static_cast<std::int32_t>(std::lround(10 / dt)));
        break;
    }
    report(0.5);
    TEventMeasureSettings settings;
    settings.Kinetics = search.Kinetics;
    // Measured in tenths, so a long trace's progress keeps moving.
    std::vector<TEventMeasure> measures;
    // Each chunk holds size/10 + 1 onsets, so 25 onsets give chunks of 3, nine in all, and the +1
    // keeps the step above zero. Each chunk is still measured against the whole data, and progress
    // reaches 1 after the last chunk.
    const std::size_t tenth = onsets.size() / 10 + 1;
    for (std::size_t first = 0; first < onsets.size(); first += tenth) {
        const std::vector<std::int32_t> part(
            onsets.begin() + std::ptrdiff_t(first),
            onsets.begin() + std::ptrdiff_t(std::min(first + tenth, onsets.size())));
        for (const TEventMeasure& m : MeasureEvents(data, dt, part, search.Direction, settings))
            measures.push_back(m);
        report(0.5 + 0.5 * double(first + part.size()) / double(onsets.size()));
    }
    // Times from the trace's first sample, and each interval from the
    // event before, across the tenths.
    const double offset = static_cast<double>(trace.IndexToTime(lo));
    // The first event's interval is NaN, since no event comes before it. An onset that is not
    // finite is skipped as "previous", so the next interval counts from the last finite onset.
    double previous = std::numeric_limits<double>::quiet_NaN();
    for (TEventMeasure& m : measures) {
        ShiftTimes(m, offset);
        m.IntervalMs = m.OnsetMs - previous;
        if (std::isfinite(m.OnsetMs))
            previous = m.OnsetMs;
    }
    return measures;
}

std::optional<TEventMeasure> MeasureEventNear(const TTrace& trace, double ms,
                                              const TEventSearch& search) {
    if (trace.Count() < 2 || trace.TimeCount() < 1 || trace.Segment(0).Interval <= 0)
        return std::nullopt;
    const double dt = static_cast<double>(trace.Segment(0).Interval) / 1000;
    const TEventMeasureSettings settings{search.Kinetics};
    const double peak = BiexpPeakMs(search.Kinetics);
    // The template's time to peak, in samples and at least 1: a 1 ms peak at dt 0.1 ms gives 10.
    const auto rise = std::max<std::int32_t>(static_cast<std::int32_t>(std::lround(peak / dt)), 1);
    std::int32_t at = 0;
    trace.TimeToIndex(at, ms);
    // What the fit reads: its baseline and lead before the onset, its
    // decays after, around the searched stretch.
    const auto before = static_cast<std::int32_t>(
        std::lround((settings.BaselineMs + 1) / dt) + 2 * rise);
    const auto after = static_cast<std::int32_t>(
        std::lround(settings.FitDecays * search.Kinetics.DecayMs / dt) + rise);
    // Clamped to the trace, so near either end the window is shorter; the extreme search below is
    // bounded to it as well.
    const std::int32_t lo = std::max(at - before, 0), hi = std::min(at + after, trace.Count() - 1);
    std::vector<double> data = StoredValues(trace, lo, hi);
    const double scale = static_cast<double>(trace.Scale);
    for (double& v : data)
        v *= scale;
    const double sign = search.Direction == TEventDirection::Down ? -1 : 1;
    std::int32_t extreme = at - lo;
    // Only samples within one rise either side of at are compared, signed by direction, so a Down
    // search picks the most negative one.
    for (std::int32_t i = std::max(at - rise - lo, 0); i <= std::min(at + rise - lo, hi - lo); ++i)
        if (sign * data[std::size_t(i)] > sign * data[std::size_t(extreme)])
            extreme = i;
    // The onset is placed one rise before the extreme, but never before the window's first sample.
    const std::int32_t onset = std::max(extreme - rise, 0);
    std::vector<TEventMeasure> measured = MeasureEvents(data, dt, {onset}, search.Direction, settings);
    // An event whose fit did not succeed is dropped, not returned unfitted.
    if (measured.empty() || !measured.front().Fitted)
        return std::nullopt;
    TEventMeasure m = measured.front();
    ShiftTimes(m, static_cast<double>(trace.IndexToTime(lo)));
    return m;
}

} // namespace velmora
