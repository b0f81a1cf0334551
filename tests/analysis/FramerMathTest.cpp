// The framer's measurements against hand computation: the fast window
// statistics give exactly what the model's own routines give, Area weights
// every step by its own time difference, Peak keeps its sign and the first
// of equal magnitudes.
#include "FramerMath.h"
#include "FramesTestHelpers.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

std::unique_ptr<TTrace> TypedTrace(std::uint8_t type, const std::vector<Extended>& samples) {
    auto trace = std::make_unique<TTrace>(0, 1, type);
    for (Extended v : samples)
        trace->Add(v);
    trace->SetSegment(0, {1000, trace->Count()});
    return trace;
}

TEST(FramerMath, WindowStatisticsMatchTheModelForEveryType) {
    const std::vector<Extended> samples{3, -7, 12, 12, -7, 0, 5, 250};
    for (const std::uint8_t type : {dtSmallInt, dtSingle, dtExtended, dtByte, dtReal48}) {
        auto trace = TypedTrace(type, samples);
        for (const auto& [lo, hi] : std::vector<std::pair<int, int>>{{0, 7}, {1, 4}, {5, 5}}) {
            SCOPED_TRACE(testing::Message() << "type " << int(type) << " " << lo << ".." << hi);
            EXPECT_EQ(WindowSum(*trace, lo, hi), trace->Sum(lo, hi));
            EXPECT_EQ(WindowMean(*trace, lo, hi), trace->Mean(lo, hi));
            std::int32_t pos = -1, modelPos = -2;
            EXPECT_EQ(WindowMax(*trace, lo, hi, pos), trace->MaxValue(lo, hi, modelPos));
            EXPECT_EQ(pos, modelPos);
            EXPECT_EQ(WindowMin(*trace, lo, hi, pos), trace->MinValue(lo, hi, modelPos));
            EXPECT_EQ(pos, modelPos);
        }
    }
    auto empty = TypedTrace(dtSmallInt, {});
    EXPECT_THROW(WindowSum(*empty, 0, 0), EDataIndexOfBounds);
    std::int32_t pos = 0;
    EXPECT_THROW(WindowMax(*empty, 0, 0, pos), EDataIndexOfBounds);
}

// Long 16-bit traces go through the vector pass in runs: its sums and the
// first places of its extremes are the model's, with extremes that tie,
// that lie at the ends of runs and of the eight-sample steps.
TEST(FramerMath, LongWindowsInRunsMatchTheModel) {
    std::mt19937 random(21);
    std::uniform_int_distribution<int> value(-3000, 3000);
    auto trace = std::make_unique<TTrace>(200003, 1, dtSmallInt);
    trace->SetSegment(0, {50, trace->Count()});
    for (std::int32_t i = 0; i < trace->Count(); ++i)
        trace->Put(i, value(random));
    for (const std::int32_t at : {65535, 65536, 131071, 7, 8, 200002})
        trace->Put(at, at % 2 ? 32767 : -32768);
    trace->Put(100000, 32767); // ties with earlier ones in some windows
    for (const auto& [lo, hi] : std::vector<std::pair<int, int>>{
             {0, 200002}, {1, 65535}, {65536, 131071}, {9, 65534}, {65537, 200001}, {3, 17}, {100000, 100000}}) {
        SCOPED_TRACE(testing::Message() << lo << ".." << hi);
        EXPECT_EQ(WindowSum(*trace, lo, hi), trace->Sum(lo, hi));
        std::int32_t pos = -1, modelPos = -2;
        EXPECT_EQ(WindowMax(*trace, lo, hi, pos), trace->MaxValue(lo, hi, modelPos));
        EXPECT_EQ(pos, modelPos);
        EXPECT_EQ(WindowMin(*trace, lo, hi, pos), trace->MinValue(lo, hi, modelPos));
        EXPECT_EQ(pos, modelPos);
    }
}

TEST(FramerMath, AreaWeightsEachStepByItsOwnInterval) {
    // Samples 0, 2, 4, 6, 8 (Scale 1, baseline 0): the first two steps at
    // 1 ms, the others at 0.5 ms (segment 2 holds samples 2 on).
    auto segments = std::make_unique<TTrace>(0, 2, dtSmallInt);
    for (Extended v : {0, 2, 4, 6, 8})
        segments->Add(v);
    segments->SetSegment(0, {1000, 2});
    segments->SetSegment(1, {500, 3});
    // 1 * (0 + 2) / 2 + 1 * (2 + 4) / 2 + 0.5 * (4 + 6) / 2 + 0.5 * (6 + 8) / 2 = 10
    EXPECT_EQ(WindowArea(*segments, 0, 4, 0), 10);
    EXPECT_EQ(WindowArea(*segments, 1, 3, 0), 5.5L); // 3 + 2.5
    EXPECT_EQ(WindowArea(*segments, 2, 4, 1), 5);    // 0.5 * (3 + 5) / 2 + 0.5 * (5 + 7) / 2
    segments->Scale = -2;
    EXPECT_EQ(WindowArea(*segments, 0, 4, 0), -20);

    // Per-sample times: steps of 0.5, 0.5, 3 and 0.5 ms.
    auto uneven = TypedTrace(dtSingle, {1, 5, 3, 7, 2});
    uneven->SetTimeCount(-1);
    const Extended times[] = {0, 0.5L, 1, 4, 4.5L};
    for (std::int32_t i = 0; i < 5; ++i)
        uneven->SetSampleTime(i, times[i]);
    // Less the baseline 1: 0, 4, 2, 6, 1; trapezoids 0.5 * 2, 0.5 * 3, 3 * 4
    // and 0.5 * 3.5.
    EXPECT_EQ(WindowArea(*uneven, 0, 4, 1), 1 + 1.5L + 12 + 1.75L);
    EXPECT_EQ(WindowArea(*uneven, 3, 3, 1), 0);
}

TEST(FramerMath, PeakKeepsItsSignAndTheFirstOfEqualMagnitudes) {
    const struct {
        const char* Name;
        std::vector<Extended> Samples;
        Extended Baseline, Scale, Peak;
    } cases[] = {
        {"positive", {1, 9, -3}, 0, 1, 9},
        {"negative", {1, -9, 3}, 0, 1, -9},
        {"against the baseline", {1, 9, -3}, 8, 1, -11},
        {"tie, the high one first", {0, 4, -4}, 0, 1, 4},
        {"tie, the low one first", {0, -4, 4}, 0, 1, -4},
        {"negative scale", {1, 9, -3}, 0, -0.5L, -4.5L},
        {"constant", {5, 5, 5}, 2, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto trace = TypedTrace(dtSmallInt, c.Samples);
        trace->Scale = c.Scale;
        EXPECT_EQ(StatsPeak(*trace, WindowStats(*trace, 0, trace->Count() - 1), c.Baseline), c.Peak);
    }
}

TEST(FramerMath, BaselineIsTheMeanOverTheWindow) {
    auto trace = TypedTrace(dtSmallInt, {2, 4, 6, 8});
    EXPECT_EQ(TraceBaseline(*trace, {0, 0}), 2);
    EXPECT_EQ(TraceBaseline(*trace, {1, 2}), 5);
    EXPECT_EQ(TraceBaseline(*trace, {3, 0}), 5); // swapped, all four
}

} // namespace
