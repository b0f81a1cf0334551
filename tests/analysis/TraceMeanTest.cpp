// The live mean: the common part of traces of other lengths, refusals as
// reasons (never exceptions), and a trace that maps as the block's do.
#include "FramesTestHelpers.h"
#include "TraceMean.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace velmora;
using velmora::test::SegmentTrace;

namespace {

class LiveMean : public ::testing::Test {
protected:
    LiveMean() {
        Block.Name = "cell";
        // Physical values 2, 4, 6, 8 / 4, 0, 2 / 6, 8, 10, 12, 14.
        Block.Add(SegmentTrace({4, 8, 12, 16}, 100, 0.5));
        Block.Add(SegmentTrace({2, 0, 1}, 100, 2));
        Block.Add(SegmentTrace({6, 8, 10, 12, 14}, 100, 1));
    }
    TBlock Block;
};

TEST_F(LiveMean, TracesOfOtherLengthsAverageOverTheirCommonPart) {
    const TTraceMean mean = MeanOfTraces(Block, {0, 1, 2}, TMeanLengths::Common);
    ASSERT_EQ(mean.Problem, "");
    EXPECT_EQ(mean.TimesFrom, 1); // the shortest gives the times
    EXPECT_EQ(mean.Traces, 3);
    ASSERT_EQ(mean.Values.size(), 3u);
    // (2 + 4 + 6) / 3, (4 + 0 + 8) / 3, (6 + 2 + 10) / 3
    EXPECT_EQ(mean.Values[0], 4);
    EXPECT_EQ(mean.Values[1], 4);
    EXPECT_EQ(mean.Values[2], 6);
    // The saved average still refuses them.
    const TTraceMean strict = MeanOfTraces(Block, {0, 1, 2}, TMeanLengths::Equal);
    EXPECT_TRUE(strict.Values.empty());
    EXPECT_NE(strict.Problem.find("Trace 2 has 3 samples and trace 1 has 4"), std::string::npos)
        << strict.Problem;
}

TEST_F(LiveMean, ProblemsAreReasonsNotExceptions) {
    Block.Add(SegmentTrace({1, 2, 3}, 50, 1)); // trace 4: another interval
    const struct {
        std::vector<std::int32_t> Traces;
        const char* Problem;
    } cases[] = {
        {{0, 3}, "Trace 1 has another time base than trace 4"}, // the shorter leads
        {{0, 7}, "has no trace 8"},
        {{-1}, "has no trace 0"},
        {{}, "no traces to average"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Problem);
        std::string problem;
        EXPECT_EQ(LiveMeanTrace(Block, c.Traces, &problem), nullptr);
        EXPECT_NE(problem.find(c.Problem), std::string::npos) << problem;
    }
}

TEST_F(LiveMean, TheTraceKeepsTheScaleOfTheTraceItTakesItsTimesFrom) {
    std::string problem = "stale";
    const std::unique_ptr<TTrace> trace = LiveMeanTrace(Block, {2, 0}, &problem);
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(problem, "");
    // Trace 1 (four samples) is the shorter: its scale and times.
    EXPECT_EQ(trace->Scale, 0.5L);
    EXPECT_EQ(trace->TimeCount(), 1);
    EXPECT_EQ(trace->Segment(0).Interval, 100);
    const Extended expected[] = {4, 6, 8, 10}; // (6 + 2) / 2 ... (12 + 8) / 2
    ASSERT_EQ(trace->Count(), 4);
    for (std::int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(trace->Get(i) * trace->Scale, expected[i]) << i;
}

TEST_F(LiveMean, SegmentTablesCutDifferentlyTimeTheCommonSamplesAlike) {
    // Trace 4 times its samples at 100 us in two segments of its own.
    auto split = std::make_unique<TTrace>(0, 2, dtSmallInt);
    for (int v : {2, 2, 2, 2, 2, 2})
        split->Add(v);
    split->SetSegment(0, {100, 2});
    split->SetSegment(1, {100, 4});
    Block.Add(std::move(split));
    const TTraceMean mean = MeanOfTraces(Block, {2, 3}, TMeanLengths::Common);
    ASSERT_EQ(mean.Problem, "");
    ASSERT_EQ(mean.Values.size(), 5u);
    EXPECT_EQ(mean.Values[4], 8); // (14 + 2) / 2
}

} // namespace
