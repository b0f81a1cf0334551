// The events of a block as the Events window keeps them: sorted with their
// intervals per trace, summarised, tabled, averaged at their onsets; an
// event added where the user points; a search over part of a trace.
#include "EventList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace velmora;

namespace {

constexpr double Dt = 0.05; // ms, 20 kHz
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The unit-peak bi-exponential of the default kinetics (0.5 and 3 ms).
double Shape(double u) {
    if (u <= 0)
        return 0;
    const double tp = 1.0750556815368331;
    return (std::exp(-u / 3) - std::exp(-u / 0.5)) / (std::exp(-tp / 3) - std::exp(-tp / 0.5));
}

// A trace of ms long at 20 kHz: baseline plus events of amplitude at the
// onsets, and white noise of sd from seed.
std::unique_ptr<TTrace> EventTrace(double ms, const std::vector<double>& onsets, double amplitude,
                                   double baseline = 0, double sd = 0, unsigned seed = 1) {
    const auto count = static_cast<std::int32_t>(ms / Dt);
    auto trace = std::make_unique<TTrace>(count, 1, dtSingle);
    trace->SetSegment(0, {50, count});
    trace->Scale = 1;
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, sd > 0 ? sd : 1);
    for (std::int32_t i = 0; i < count; ++i) {
        double v = baseline + (sd > 0 ? noise(random) : 0);
        for (const double onset : onsets)
            v += amplitude * Shape(i * Dt - onset);
        trace->Put(i, v);
    }
    return trace;
}

TFoundEvent Event(std::int32_t trace, double onset, double amplitude, bool fitted = true) {
    TFoundEvent e;
    e.Trace = trace;
    e.Measure.Fitted = fitted;
    e.Measure.OnsetMs = fitted ? onset : NaN;
    e.Measure.DetectedMs = onset;
    e.Measure.Amplitude = fitted ? amplitude : NaN;
    return e;
}

} // namespace

TEST(EventList, SortsPerTraceWithIntervalsSummaryAndTable) {
    TBlock block;
    block.YUnits = "pA";
    block.Add(EventTrace(10, {}, 0));
    block.Add(EventTrace(10, {}, 0));
    // Out of order, across two traces, one event whose fit failed.
    std::vector<TFoundEvent> events = {Event(1, 40, -30), Event(0, 25, -10), Event(0, 5, -20),
                                       Event(0, 15, 0, false), Event(1, 10, -40)};
    SortEvents(events);
    const std::vector<std::pair<std::int32_t, double>> order = {{0, 5}, {0, 15}, {0, 25}, {1, 10}, {1, 40}};
    ASSERT_EQ(events.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(events[i].Trace, order[i].first) << i;
        EXPECT_EQ(EventMarkMs(events[i]), order[i].second) << i;
    }
    // Intervals run from the last fitted onset on the same trace.
    EXPECT_TRUE(std::isnan(events[0].Measure.IntervalMs));
    EXPECT_TRUE(std::isnan(events[1].Measure.IntervalMs));
    EXPECT_EQ(events[2].Measure.IntervalMs, 20);
    EXPECT_TRUE(std::isnan(events[3].Measure.IntervalMs));
    EXPECT_EQ(events[4].Measure.IntervalMs, 30);
    EXPECT_EQ(SortedIntervals(events), (std::vector<double>{20, 30}));
    EXPECT_EQ(SortedAmplitudes(events), (std::vector<double>{10, 20, 30, 40}));

    const TEventSummary summary = SummarizeEvents(events, 2000);
    EXPECT_EQ(summary.Count, 5);
    EXPECT_EQ(summary.FrequencyHz, 2.5);
    EXPECT_EQ(summary.MeanAmplitude, -25);
    EXPECT_EQ(summary.MedianAmplitude, -25);
    EXPECT_TRUE(std::isnan(SummarizeEvents({}, 0).FrequencyHz));

    const TResultTable table = EventTable(block, events);
    EXPECT_EQ(table.Columns[5], "Amplitude (pA)");
    EXPECT_EQ(table.Columns[9], "Area (pA·ms)");
    ASSERT_EQ(table.Rows.size(), 5u);
    // Numbered from 1 on each trace; an unfitted event's measures empty.
    EXPECT_EQ(CellText(table, 2, 2), "3");
    EXPECT_EQ(CellText(table, 3, 2), "1");
    EXPECT_EQ(CellText(table, 3, 0), "2");
    EXPECT_EQ(CellText(table, 1, 3), "");
    EXPECT_EQ(CellText(table, 4, 10), "30");
}

TEST(EventList, TheAverageHasTheEventsShapeAndMakesABlock) {
    TBlock block;
    block.Name = "cell";
    block.YUnits = "pA";
    // On baselines of their own; the last event runs off its trace.
    block.Add(EventTrace(100, {20, 50}, -12, 5));
    block.Add(EventTrace(100, {30, 95}, -12, -7));
    std::vector<TFoundEvent> events;
    for (std::int32_t t = 0; t < 2; ++t) {
        std::vector<double> data(static_cast<std::size_t>(block.Items(t)->Count()));
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<double>(block.Items(t)->Get(static_cast<std::int32_t>(i)));
        const std::vector<std::int32_t> onsets = t == 0 ? std::vector<std::int32_t>{400, 1000}
                                                        : std::vector<std::int32_t>{600, 1900};
        for (const TEventMeasure& m : MeasureEvents(data, Dt, onsets, TEventDirection::Down))
            events.push_back({t, m, false});
    }
    ASSERT_EQ(events.size(), 4u);
    const TEventAverage average = AverageEvents(block, events, TEventDirection::Down, {});
    EXPECT_EQ(average.Count, 3);
    EXPECT_EQ(average.IntervalMs, Dt);
    EXPECT_EQ(average.OnsetMs, 2);
    // 2 ms before the onset and five decays after it.
    EXPECT_EQ(average.Values.size(), std::size_t(40 + 300 + 1));
    ASSERT_TRUE(average.Fit.Fitted);
    EXPECT_NEAR(average.Fit.Amplitude, -12, 1e-3);
    EXPECT_NEAR(average.Fit.RiseTauMs, 0.5, 1e-3);
    EXPECT_NEAR(average.Fit.DecayMs, 3, 1e-3);
    EXPECT_NEAR(average.Fit.Baseline, 0, 1e-3); // each less its own baseline

    const std::unique_ptr<TBlock> saved = EventAverageBlock(block, average);
    EXPECT_EQ(saved->Name, "Events of cell (average of 3)");
    EXPECT_EQ(saved->YUnits, "pA");
    ASSERT_EQ(saved->Count(), 1);
    EXPECT_EQ(saved->Items(0)->Count(), 341);
    EXPECT_EQ(saved->Items(0)->Segment(0).Interval, 50);

    const std::vector<TFoundEvent> unfitted = {Event(0, 20, 0, false)};
    const TEventAverage none = AverageEvents(block, unfitted, TEventDirection::Down, {});
    EXPECT_EQ(none.Count, 0);
    EXPECT_FALSE(none.Problem.empty());
    EXPECT_THROW(EventAverageBlock(block, none), Exception);
}

TEST(EventList, AnEventPointedAtIsFittedFromItsPeak) {
    const std::unique_ptr<TTrace> trace = EventTrace(100, {40}, -15, 2, 0.2);
    TEventSearch search;
    // At the peak, a little before it, a little after it.
    for (const double at : {41.08, 40.8, 41.4}) {
        SCOPED_TRACE(at);
        const std::optional<TEventMeasure> m = MeasureEventNear(*trace, at, search);
        ASSERT_TRUE(m.has_value());
        EXPECT_NEAR(m->OnsetMs, 40 - 0.056, 0.05);
        EXPECT_NEAR(m->Amplitude, -15, 0.3);
    }
    // Upward events: the same event, turned over, is found the same.
    const std::unique_ptr<TTrace> up = EventTrace(100, {40}, 15, 2, 0.2);
    search.Direction = TEventDirection::Up;
    const std::optional<TEventMeasure> m = MeasureEventNear(*up, 41.08, search);
    ASSERT_TRUE(m.has_value());
    EXPECT_NEAR(m->Amplitude, 15, 0.3);
    // A trace without an interval has no events.
    TTrace bare(100, 0, dtSingle);
    EXPECT_FALSE(MeasureEventNear(bare, 1, search).has_value());
}

TEST(EventList, ASearchOverPartOfATraceKeepsTheTracesTimesAndReportsProgress) {
    const std::unique_ptr<TTrace> trace = EventTrace(1000, {100, 300, 520, 800}, -10, 0, 1, 3);
    TEventSearch search;
    search.FromMs = 600;
    search.ToMs = 250;
    std::vector<double> progress;
    const std::vector<TEventMeasure> found =
        FindTraceEvents(*trace, search, [&](double f) { progress.push_back(f); });
    ASSERT_EQ(found.size(), 2u);
    EXPECT_NEAR(found[0].OnsetMs, 300, 0.2);
    EXPECT_NEAR(found[1].OnsetMs, 520, 0.2);
    EXPECT_NEAR(found[1].IntervalMs, 220, 0.3);
    EXPECT_TRUE(std::isnan(found[0].IntervalMs));
    EXPECT_NEAR(SearchedMs(*trace, search), 350, 1e-9);
    ASSERT_FALSE(progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 1);
    // A range beside the trace searches nothing.
    search.FromMs = 2000;
    search.ToMs = 3000;
    EXPECT_TRUE(FindTraceEvents(*trace, search).empty());
    EXPECT_EQ(SearchedMs(*trace, search), 0);
}
