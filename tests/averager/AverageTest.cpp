// The averager's mean against hand computation, and its refusals.
#include "Average.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

using namespace velmora;

namespace {

// Builds a trace with one segment that spans every sample at intervalUs. The tests read a physical
// value as the stored sample times Scale, so {2, 4, 6} at 0.5 stands for 1, 2, 3.
std::unique_ptr<TTrace> Trace(std::initializer_list<Extended> samples, Extended scale,
                              std::int32_t intervalUs = 1000, bool marked = false) {
    auto trace = std::make_unique<TTrace>(0, 1, dtSmallInt);
    for (Extended v : samples)
        trace->Add(v);
    // The segment's length is read from Count(), so this has to come after the samples are added.
    // Set earlier, it would cover none of them.
    trace->SetSegment(0, {intervalUs, trace->Count()});
    trace->Scale = scale;
    trace->Marked = marked;
    return trace;
}

// Traces 0 and 1 are marked and carry times; trace 2 is neither. This lets the tests tell
// averaging of the marked traces apart from averaging of all of them.
class Averaging : public ::testing::Test {
protected:
    Averaging() {
        Block.Name = "cell";
        Block.YUnits = "pA";
        Block.XUnits = "ms";
        // Physical values 1, 2, 3 and 6, -2, 10; a third trace 100s.
        Block.Add(Trace({2, 4, 6}, 0.5, 1000, true));
        Block.Add(Trace({3, -1, 5}, 2, 1000, true));
        Block.Add(Trace({100, 100, 100}, 1));
        Block.Items(0)->Time = 45000.25;
        Block.Items(1)->Time = 45000.5;
    }
    // Gives the text of the exception AverageTraces throws, or "no error" when it returns
    // normally. A test can then search the result for a message in either case.
    std::string Message(const std::vector<std::int32_t>& traces) {
        try {
            AverageTraces(Block, traces);
        } catch (const Exception& error) {
            return error.what();
        }
        return "no error";
    }
    TBlock Block;
};

TEST_F(Averaging, TheMeanOfThePhysicalValuesOfTheMarkedTraces) {
    // Only the marked traces are chosen here, so the unmarked trace of 100s takes no part.
    ASSERT_EQ(TracesToAverage(Block), (std::vector<std::int32_t>{0, 1}));
    const std::unique_ptr<TBlock> average = AverageTraces(Block, TracesToAverage(Block));
    EXPECT_EQ(average->Name, "Average of cell (2 traces)");
    EXPECT_EQ(average->YUnits, "pA");
    EXPECT_EQ(average->XUnits, "ms");
    ASSERT_EQ(average->Count(), 1);
    const TTrace& trace = *average->Items(0);
    // The average is stored as single precision with scale 1, so Get returns the physical mean
    // directly, with no scaling step.
    EXPECT_EQ(trace.DataType(), dtSingle);
    EXPECT_EQ(trace.Scale, 1);
    // The time comes from the first averaged trace, trace 0 at 45000.25, and not from trace 1 at
    // 45000.5.
    EXPECT_EQ(trace.Time, 45000.25);
    ASSERT_EQ(trace.Count(), 3);
    const float expected[] = {3.5f, 0, 6.5f}; // (1 + 6) / 2, (2 - 2) / 2, (3 + 10) / 2
    for (std::int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(trace.Get(i), expected[i]) << i;
    EXPECT_EQ(trace.TimeCount(), 1);
    EXPECT_EQ(trace.Segment(0).Interval, 1000);
    // With one segment at 1000 us, sample index 2 falls at 2 in the block's ms units.
    EXPECT_EQ(trace.IndexToTime(2), 2);
    // The block's range takes in the new samples.
    EXPECT_EQ(average->YMin, 0);
    EXPECT_EQ(average->YMax, 6.5L);
}

// When no trace is marked, TracesToAverage falls back to every trace in the block.
TEST_F(Averaging, NoMarkedTraceAveragesThemAllAndSinglesRound) {
    for (std::int32_t i = 0; i < Block.Count(); ++i)
        Block.Items(i)->Marked = false;
    ASSERT_EQ(TracesToAverage(Block), (std::vector<std::int32_t>{0, 1, 2}));
    const std::unique_ptr<TBlock> average = AverageTraces(Block, TracesToAverage(Block));
    EXPECT_EQ(average->Name, "Average of cell (3 traces)");
    // (1 + 6 + 100) / 3 is stored rounded to single.
    EXPECT_EQ(average->Items(0)->Get(0), static_cast<float>(107.0L / 3));
    // (2 - 2 + 100) / 3 = 100 / 3, compared in float.
    EXPECT_EQ(average->Items(0)->Get(1), 100.0f / 3);
}

// SetTimeCount(-1) switches the trace to one time per sample, set with SetSampleTime. The two
// traces hold 0, 0 and 1, 2, so the second mean is (0 + 2) / 2 = 1, stored at 0.75.
TEST_F(Averaging, PerSampleTimesAreTakenFromTheFirstTrace) {
    TBlock block;
    block.Name = "uneven";
    for (int k = 0; k < 2; ++k) {
        auto trace = std::make_unique<TTrace>(0, 0, dtSingle);
        trace->Add(k);
        trace->Add(2 * k);
        trace->SetTimeCount(-1);
        trace->SetSampleTime(0, 0);
        trace->SetSampleTime(1, 0.75L);
        block.Add(std::move(trace));
    }
    const std::unique_ptr<TBlock> average = AverageTraces(block, {0, 1});
    EXPECT_EQ(average->Items(0)->TimeCount(), -1);
    EXPECT_EQ(average->Items(0)->SampleTime(1), 0.75L);
    EXPECT_EQ(average->Items(0)->Get(1), 1);
}

// The first trace listed is the reference, and only the first mismatch after it is named. Numbers
// in messages count from one. In {0, 3, 4}, index 3 fails on its length before index 4 is checked.
// In {0, 4, 3}, index 4 fails on its interval first. In {3, 0}, the four-sample trace is the
// reference.
TEST_F(Averaging, TracesThatDifferAreRefusedNamingTheFirstMismatch) {
    Block.Add(Trace({1, 2, 3, 4}, 1));   // trace 4: longer
    Block.Add(Trace({1, 2, 3}, 1, 500)); // trace 5: another interval
    const struct {
        std::vector<std::int32_t> Traces;
        const char* Message;
    } cases[] = {
        {{0, 3, 4}, "Trace 4 has 4 samples and trace 1 has 3"},
        {{0, 4, 3}, "Trace 5 has another time base than trace 1"},
        {{3, 0}, "Trace 1 has 3 samples and trace 4 has 4"},
        {{}, "no traces to average"},
    };
    // SCOPED_TRACE tags any failure with the message of the case that produced it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        const std::string message = Message(c.Traces);
        EXPECT_NE(message.find(c.Message), std::string::npos) << message;
    }
}

} // namespace
