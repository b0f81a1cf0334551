// TTrace: its properties, the two kinds of time base, copies.
#include "CoreTestHelpers.h"
#include "qelSysUtils.h"
#include "qelTypes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace velmora;
using velmora::test::ErrorText;
using velmora::test::Fill;
using velmora::test::Values;

namespace {

// Copies the raw time table, TimesSize() bytes starting at Times().
std::vector<std::uint8_t> TimeBytes(const TTrace& trace) {
    return std::vector<std::uint8_t>(trace.Times(), trace.Times() + trace.TimesSize());
}

// Reads the time of every sample. SampleTime raises an error unless the trace keeps a per-sample
// table.
std::vector<Extended> SampleTimes(const TTrace& trace) {
    std::vector<Extended> times;
    for (std::int32_t i = 0; i < trace.Count(); ++i)
        times.push_back(trace.SampleTime(i));
    return times;
}

// Writes times[i] as the time of sample i. There must be no more entries than the trace has
// samples, or SetSampleTime raises an error.
void SetSampleTimes(TTrace& trace, const std::vector<Extended>& times) {
    for (std::size_t i = 0; i < times.size(); ++i)
        trace.SetSampleTime(static_cast<std::int32_t>(i), times[i]);
}

// 100 us x 10 points, then 200 us x 5 points.
std::unique_ptr<TTrace> SegmentTrace() {
    // The middle argument is the segment count. The two segments together cover all 15 samples (10
    // + 5), and each segment is given as an interval and a point count.
    auto trace = std::make_unique<TTrace>(15, 2, dtSmallInt);
    trace->SetSegment(0, {100, 10});
    trace->SetSegment(1, {200, 5});
    return trace;
}

// Samples at 0, 1, 2 and 3 ms.
std::unique_ptr<TTrace> SampleTimeTrace() {
    // A time count of -1 selects a per-sample table, one time for each of the 4 samples.
    auto trace = std::make_unique<TTrace>(4, -1, dtSmallInt);
    SetSampleTimes(*trace, {0, 1, 2, 3});
    return trace;
}

} // namespace

// A segment entry takes 8 bytes, so 3 segments give 24. Params starts empty but already has the
// extended type.
TEST(TraceProperties, NewTraceHasItsDefaults) {
    TTrace trace(4, 3, dtSingle);
    EXPECT_EQ(trace.Count(), 4);
    EXPECT_EQ(trace.DataType(), dtSingle);
    EXPECT_EQ(trace.TimeCount(), 3);
    EXPECT_EQ(trace.TimesSize(), 24);
    EXPECT_EQ(trace.Time, 0);
    EXPECT_EQ(trace.Comment, "");
    EXPECT_FALSE(trace.Marked);
    EXPECT_EQ(trace.Scale, 1.0L);
    EXPECT_EQ(trace.Params.Count(), 0);
    EXPECT_EQ(trace.Params.DataType(), dtExtended);
}

// -1 makes the table hold 10 bytes for each sample: 4 * 10 = 40. An error for -2 leaves both the
// count and the table as they were. 0 releases the table, so Times() returns null.
TEST(TraceTimeBase, SetTimeCountSizesTheTableAndRefusesBelowMinusOne) {
    TTrace trace(4, 3, dtSmallInt);
    trace.SetTimeCount(-1);
    EXPECT_EQ(trace.TimeCount(), -1);
    EXPECT_EQ(trace.TimesSize(), 40);
    EXPECT_EQ(ErrorText<EDataIndexOfBounds>([&] { trace.SetTimeCount(-2); }),
              "Wrong TimeCount (-2)");
    EXPECT_EQ(trace.TimeCount(), -1);
    EXPECT_EQ(trace.TimesSize(), 40);
    trace.SetTimeCount(0);
    EXPECT_EQ(trace.TimesSize(), 0);
    EXPECT_EQ(trace.Times(), nullptr);
}

// The per-sample table grows and shrinks with the sample count. New times read 0, and shrinking
// drops the times at the end. Add, Insert and Delete resize it too: 1 + 1 = 2 samples gives 20
// bytes, 2 more gives 40, and deleting 3 leaves 1, which gives 10.
TEST(TraceTimeBase, PerSampleTableFollowsTheSampleCount) {
    TTrace trace(3, -1, dtSingle);
    SetSampleTimes(trace, {0.5, 1.5, 2.5});
    trace.SetCount(5);
    EXPECT_EQ(trace.TimesSize(), 50);
    EXPECT_EQ(SampleTimes(trace), (std::vector<Extended>{0.5, 1.5, 2.5, 0, 0}));
    trace.SetCount(1);
    EXPECT_EQ(trace.TimesSize(), 10);
    EXPECT_EQ(SampleTimes(trace), (std::vector<Extended>{0.5}));
    EXPECT_EQ(ErrorText<EDataIndexOfBounds>([&] { trace.SampleTime(1); }), "Wrong Time Index (1)");
    trace.Add(4);
    EXPECT_EQ(trace.TimesSize(), 20);
    trace.Insert(0, 2); // through SetCount as well
    EXPECT_EQ(trace.TimesSize(), 40);
    trace.Delete(0, 3);
    EXPECT_EQ(trace.TimesSize(), 10);

    // A segment table keeps its size when the sample count changes: 2 * 8 = 16 bytes.
    TTrace segments(4, 2, dtSingle); // a segment table does not follow
    segments.SetCount(10);
    EXPECT_EQ(segments.TimesSize(), 16);
}

TEST(TraceTimeBase, TablesAreStoredLittleEndianAndAsTenByteExtended) {
    // Each segment is stored as its interval, then its points, each as a little-endian 32-bit
    // integer. A per-sample time is stored as an 80-bit extended value. For 1.0 that is the
    // mantissa 0x8000000000000000 followed by the exponent 0x3FFF, both little-endian.
    auto trace = SegmentTrace();
    EXPECT_EQ(TimeBytes(*trace), (std::vector<std::uint8_t>{100, 0, 0, 0, 10, 0, 0, 0, //
                                                            200, 0, 0, 0, 5, 0, 0, 0}));
    EXPECT_EQ(trace->Segment(1).Interval, 200);
    EXPECT_EQ(trace->Segment(1).Points, 5);

    TTrace perSample(1, -1, dtSmallInt);
    perSample.SetSampleTime(0, 1.0);
    EXPECT_EQ(TimeBytes(perSample),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}));
}

TEST(TraceTimeBase, TableAccessChecksIndexAndKind) {
    // Segment indexes are checked against the segment count, and sample indexes against the sample
    // count. Asking a trace for the kind of time it does not keep raises the same error, naming
    // the index.
    auto segments = SegmentTrace();
    auto perSample = SampleTimeTrace();
    EXPECT_EQ(ErrorText<EDataIndexOfBounds>([&] { segments->Segment(2); }),
              "Wrong Segment Index (2)");
    EXPECT_EQ(ErrorText<EDataIndexOfBounds>([&] {
                  segments->SetSegment(-1, {1, 1});
              }),
              "Wrong Segment Index (-1)");
    EXPECT_EQ(ErrorText<EDataIndexOfBounds>([&] { segments->SampleTime(0); }),
              "Wrong Time Index (0)");
    EXPECT_EQ(ErrorText<EDataIndexOfBounds>([&] { perSample->Segment(0); }),
              "Wrong Segment Index (0)");
    EXPECT_EQ(ErrorText<EDataIndexOfBounds>([&] { perSample->SetSampleTime(4, 1); }),
              "Wrong Time Index (4)");
}

TEST(TraceTimeBase, TimeToIndexWithSegments) {
    // Times are in ms, and the two segments span 10 * 0.1 + 5 * 0.2 = 2.0 ms. For 1.2 ms, the
    // index is 10 + 0.2 / 0.2 = 11. 3 ms is past the end, so it is clamped to 14 and reported
    // outside. Time 0 and negative times give index 0 and count as outside.
    const struct {
        Extended Time;
        std::int32_t Index;
        bool Inside;
    } cases[] = {
        {0.5, 5, true},  {1.2, 11, true}, {3, 14, false}, {0, 0, false},
        {-1, 0, false},  {1.0, 10, true}, // the end of the first segment belongs to it
        {0.25, 2, true},                  // 2.5 samples: ties to even
        {0.75, 8, true},                  // 7.5 samples
        {2.0, 14, true},                  // the end of the last segment: clamped, still inside
    };
    auto trace = SegmentTrace();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Time);
        // Seeded with -99, so each case shows that the index is written even when the time lies
        // outside.
        std::int32_t index = -99;
        EXPECT_EQ(trace->TimeToIndex(index, c.Time), c.Inside);
        EXPECT_EQ(index, c.Index);
    }
}

// A bound typed in decimal that falls halfway between two samples selects
// the even one, whether it was kept as a double or as an extended, and
// whichever side of the half its binary value lies (0.075 ms at 50 us lies
// just below 1.5 samples, 2.575 ms just above 51.5).
TEST(TraceTimeBase, ADecimalHalfIsHalfwayWhateverItsBinaryNeighbour) {
    // Both traces place samples 0.05 ms apart. 2.525 / 0.05 = 50.5 goes to the even 50, 2.575
    // gives 51.5 and goes to 52, and 0.075 gives 1.5 and goes to 2. Off-half values such as 0.0751
    // (1.502) go to the nearest sample.
    TTrace even(200, 1, dtSmallInt);
    even.SetSegment(0, {50, 200});
    TTrace perSample(200, -1, dtSmallInt);
    for (int i = 0; i < 200; ++i)
        perSample.SetSampleTime(i, i * 0.05L);
    const struct {
        const char* Text;
        std::int32_t Index;
    } cases[] = {{"2.525", 50}, {"2.575", 52}, {"0.075", 2}, {"0.025", 0}, {"0.0751", 2}, {"2.5249", 50}};
    for (const auto& c : cases)
        for (const TTrace* trace : {&even, &perSample}) {
            SCOPED_TRACE(std::string(c.Text) + (trace == &even ? " segments" : " per sample"));
            std::int32_t fromDouble = -1, fromExtended = -1;
            // strtod yields a double and StrToFloat an extended; both must select the same index.
            EXPECT_TRUE(trace->TimeToIndex(fromDouble, std::strtod(c.Text, nullptr)));
            EXPECT_TRUE(trace->TimeToIndex(fromExtended, StrToFloat(c.Text)));
            EXPECT_EQ(fromDouble, c.Index);
            EXPECT_EQ(fromExtended, c.Index);
        }
}

TEST(TraceTimeBase, TimeToIndexWithSampleTimes) {
    // With sample times the nearest sample wins, and ties go to the even index (1.5 gives 2).
    // Unlike with segments, time 0 and the last sample's time count as inside. Times beyond either
    // end are clamped and reported outside.
    const struct {
        Extended Time;
        std::int32_t Index;
        bool Inside;
    } cases[] = {
        {1.5, 2, true},  // halfway: the even sample
        {0.5, 0, true},  {2.5, 2, true}, {1.4, 1, true}, {1.6, 2, true}, {3, 3, true},
        {-1, 0, false},  {5, 3, false},  {0, 0, true},   {2, 2, true},
    };
    auto trace = SampleTimeTrace();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Time);
        std::int32_t index = -99;
        EXPECT_EQ(trace->TimeToIndex(index, c.Time), c.Inside);
        EXPECT_EQ(index, c.Index);
    }
}

TEST(TraceTimeBase, TimeToIndexOnAnEmptyTimeBase) {
    // An empty time base can mean no segments, no samples, or segments with no samples. Each way,
    // the call reports outside and writes index 0.
    TTrace noSegments(5, 0, dtSmallInt);
    TTrace noSamples(0, -1, dtSmallInt);
    TTrace segmentsWithoutSamples(0, 1, dtSmallInt);
    segmentsWithoutSamples.SetSegment(0, {100, 10});
    for (const TTrace* trace : {&noSegments, &noSamples, &segmentsWithoutSamples}) {
        std::int32_t index = 7;
        EXPECT_FALSE(trace->TimeToIndex(index, 1.0));
        EXPECT_EQ(index, 0);
    }
}

TEST(TraceTimeBase, IndexToTimeInMilliseconds) {
    // Index 12 gives 1.0 + 2 * 0.2 = 1.4. Index 20 lies past the 15 samples and gives 1.0 + 10 *
    // 0.2 = 3.0. EXPECT_NEAR is used because sums of 0.1 are not exact in binary.
    const struct {
        std::int32_t Index;
        Extended Time;
    } cases[] = {{0, 0}, {5, 0.5}, {10, 1.0}, {12, 1.4}, {20, 3.0}}; // the last interval runs on
    auto trace = SegmentTrace();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Index);
        EXPECT_NEAR(static_cast<double>(trace->IndexToTime(c.Index)), static_cast<double>(c.Time),
                    1e-12);
    }
    // A per-sample trace returns the time stored for that index.
    EXPECT_EQ(SampleTimeTrace()->IndexToTime(2), 2);
}

TEST(TraceCopy, AssignCopiesSamplesTimesAndProperties) {
    // The source is turned into a per-sample trace after it is filled, so its table is sized for
    // three samples.
    TTrace source(0, 0, dtSingle);
    Fill(source, {1, 2, 3});
    source.SetTimeCount(-1);
    SetSampleTimes(source, {0, 0.1L, 0.2L});
    source.Time = 45000.5;
    source.Comment = "sweep 1";
    source.Marked = true;
    source.Scale = 0.25;
    Fill(source.Params, {7, 8});

    TTrace target(5, 2, dtExtended);
    target.Comment = "old";
    Fill(target.Params, {1});
    // Assign replaces the target's data type, samples, time kind and table, and its properties;
    // the target's one-value Params gives way to the source's two values.
    target.Assign(source);

    EXPECT_EQ(target.DataType(), dtSingle);
    EXPECT_TRUE(target.SameSamples(source));
    EXPECT_EQ(target.TimeCount(), -1);
    EXPECT_EQ(SampleTimes(target), (std::vector<Extended>{0, 0.1L, 0.2L}));
    EXPECT_EQ(target.Time, 45000.5);
    EXPECT_EQ(target.Comment, "sweep 1");
    EXPECT_TRUE(target.Marked);
    EXPECT_EQ(target.Scale, 0.25L);
    EXPECT_EQ(Values(target.Params), (std::vector<Extended>{7, 8}));

    // Deep copies: the source may change afterwards.
    source.SetSampleTime(1, 9);
    source.Params.Put(0, 9);
    source.Put(0, 9);
    EXPECT_EQ(target.SampleTime(1), 0.1L);
    EXPECT_EQ(target.Params.Get(0), 7);
    EXPECT_EQ(target.Get(0), 1);
}

TEST(TraceCopy, AssignCopiesASegmentTable) {
    auto source = SegmentTrace();
    TTrace target(2, -1, dtSmallInt);
    // The target's per-sample kind and its 2 samples give way to the source's two segments and 15
    // samples.
    target.Assign(*source);
    EXPECT_EQ(target.Count(), 15);
    EXPECT_EQ(target.TimeCount(), 2);
    EXPECT_EQ(TimeBytes(target), TimeBytes(*source));
}

TEST(TraceCopy, AssignRefusesAPlainArray) {
    TData plain(2, dtSingle);
    TTrace target(0, 0, dtSmallInt);
    Fill(target, {5});
    // A plain TData is not a trace, so Assign raises an error before changing the target's type or
    // samples.
    EXPECT_THROW(target.Assign(plain), EDataIndexOfBounds);
    EXPECT_EQ(target.DataType(), dtSmallInt);
    EXPECT_EQ(Values(target), (std::vector<Extended>{5}));
}

TEST(TraceCopy, AssignTimesCopiesWhatBothPerSampleTablesHold) {
    // AssignTimes switches the target to per-sample times and copies as many as both tables hold.
    // A target of 2 samples gets the first two, and one of 6 gets all four plus two zeros. The
    // table size follows the target's own sample count.
    auto source = SampleTimeTrace();
    const struct {
        std::int32_t TargetCount;
        std::vector<Extended> Expected;
    } cases[] = {{2, {0, 1}}, {6, {0, 1, 2, 3, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.TargetCount);
        TTrace target(c.TargetCount, 3, dtSmallInt);
        target.AssignTimes(*source);
        EXPECT_EQ(target.TimeCount(), -1);
        EXPECT_EQ(target.TimesSize(), c.TargetCount * 10);
        EXPECT_EQ(SampleTimes(target), c.Expected);
        EXPECT_EQ(target.Count(), c.TargetCount); // samples untouched
    }
}

TEST(TraceCopy, AssignPropsLeavesSamplesAndTimes) {
    // Only Comment, Scale and Params come over. The target's samples and its empty time base
    // (count 0) stay.
    auto source = SegmentTrace();
    source->Comment = "c";
    source->Scale = 2;
    Fill(source->Params, {3});
    TTrace target(0, 0, dtByte);
    Fill(target, {4});
    target.AssignProps(*source);
    EXPECT_EQ(target.Comment, "c");
    EXPECT_EQ(target.Scale, 2);
    EXPECT_EQ(Values(target.Params), (std::vector<Extended>{3}));
    EXPECT_EQ(Values(target), (std::vector<Extended>{4}));
    EXPECT_EQ(target.TimeCount(), 0);
}
