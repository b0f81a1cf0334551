// Every value an ABF file gives, right: offsets, float data, the display
// settings the recording was made with, sampling intervals that are no
// whole microseconds, and tags.
#include "AbfFixtures.h"

#include "qelFloat.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velmora;
using namespace velmora::test;

namespace {

// The physical value of sample i of a trace.
double Value(const TTrace& trace, int i) { return static_cast<double>(trace.Get(i) * trace.Scale); }

// The physical value a block's view shows in the middle of its boxes.
double MiddleValue(const TBlock& block) {
    const double stored = static_cast<double>((block.YMax + block.YMin) / 2 -
                                              Extended(block.ViewShift.Y) * (block.YMax - block.YMin) /
                                                  block.ViewScale.Y);
    return stored * static_cast<double>(block.Items(0)->Scale);
}

} // namespace

// An int16 sample is worth raw x gain + (instrument offset - signal offset).
// A trace holds a scale but no offset, so a channel with an offset keeps
// single-precision physical values; one without stays int16 with a scale.
TEST(AbfValues, OffsetsArePartOfEveryValue) {
    struct TCase {
        const char* Title;
        float Version;
        float Instrument, Signal;
        double Offset; // what the reader must add
    } cases[] = {
        {"long header", 1.83f, 0.5f, 0.125f, 0.375},
        {"short header: no signal offset", 1.3f, 0.5f, 0.125f, 0.5},
        {"no offset", 1.83f, 0, 0, 0},
        {"offsets that cancel", 1.83f, 0.25f, 0.25f, 0},
    };
    TempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        auto spec = OneChannelSpec(2, 50);
        spec.Version = c.Version;
        spec.Channels[0].InstrumentScale = 0.5f;
        spec.Channels[0].InstrumentOffset = c.Instrument;
        spec.Channels[0].SignalOffset = c.Signal;
        const auto read = ReadAbfFile(WriteAbfFixture(dir, "offset.abf", spec));
        ASSERT_TRUE(read.Taken);
        const TBlock& block = read.Block(0);
        const TTrace& trace = *block.Items(1);
        const double gain = static_cast<double>(10.0f / 32768 / 0.5f);
        for (int i : {0, 7, 49}) {
            const double expected = TaggedSample(1, 0, i) * gain + c.Offset;
            EXPECT_NEAR(Value(trace, i), expected, std::fabs(expected) * 6e-8) << "sample " << i;
        }
        if (c.Offset == 0) {
            EXPECT_EQ(trace.DataType(), dtSmallInt);
            EXPECT_EQ(trace.Get(7), TaggedSample(1, 0, 7));
            EXPECT_EQ(block.YMax, 32768);
        } else {
            EXPECT_EQ(trace.DataType(), dtSingle);
            EXPECT_EQ(trace.Scale, 1);
            // The block's range is the converter's, in physical units.
            EXPECT_NEAR(static_cast<double>(block.YMax), 32768 * gain + c.Offset, 1e-9);
            EXPECT_NEAR(static_cast<double>(block.YMin), -32769 * gain + c.Offset, 1e-9);
        }
    }
}

// Float samples are physical values already: no gain and no offset,
// whatever the header's scale and offset fields hold.
TEST(AbfValues, FloatSamplesIgnoreScaleAndOffset) {
    TempDir dir;
    auto spec = OneChannelSpec(1, 20);
    spec.DataFormat = 1;
    spec.Channels[0].InstrumentScale = 0.25f;
    spec.Channels[0].InstrumentOffset = 3;
    spec.Channels[0].SignalOffset = 1;
    const auto read = ReadAbfFile(
        WriteAbfFixture(dir, "float.abf", spec, [](int, int, std::int64_t i) { return -1.5 + i * 0.25; }));
    ASSERT_TRUE(read.Taken);
    const TTrace& trace = *read.Block(0).Items(0);
    EXPECT_EQ(trace.DataType(), dtSingle);
    EXPECT_EQ(trace.Scale, 1);
    EXPECT_EQ(Value(trace, 0), -1.5);
    EXPECT_EQ(Value(trace, 19), -1.5 + 19 * 0.25);
}

// A block opens as the acquisition program showed the channel: the display
// amplification over the converter's range, the display offset in the
// middle.
TEST(AbfValues, TheDisplayOffsetIsInTheMiddleOfTheView) {
    struct TCase {
        const char* Title;
        float Amplification, DisplayOffset, InstrumentOffset;
        std::int16_t Format;
    } cases[] = {
        {"int16", 4, -55, 0, 0},
        {"int16 with an offset", 8, -55, 1.5f, 0},
        {"float samples", 2, 12.5f, 0, 1},
        {"no display offset", 3, 0, 0, 0},
    };
    TempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        auto spec = OneChannelSpec(1, 100);
        spec.DataFormat = c.Format;
        spec.Channels[0].InstrumentScale = 0.01f;
        spec.Channels[0].DisplayAmplification = c.Amplification;
        spec.Channels[0].DisplayOffset = c.DisplayOffset;
        spec.Channels[0].InstrumentOffset = c.InstrumentOffset;
        const auto read = ReadAbfFile(WriteAbfFixture(dir, "display.abf", spec, [](int, int, std::int64_t i) {
            return -5500.0 + static_cast<double>(i);
        }));
        ASSERT_TRUE(read.Taken);
        const TBlock& block = read.Block(0);
        // The boxes span the converter's full range over the amplification,
        // also for float samples, whose stored range is their own.
        const double converterSpan = 65537 * static_cast<double>(10.0f / 32768 / 0.01f);
        const double shown = static_cast<double>((block.YMax - block.YMin) / block.ViewScale.Y *
                                                 block.Items(0)->Scale);
        EXPECT_NEAR(shown, converterSpan / c.Amplification, 1e-4 * converterSpan);
        if (c.DisplayOffset == 0)
            EXPECT_EQ(block.ViewShift.Y, 0); // the middle of the converter's range
        else
            EXPECT_NEAR(MiddleValue(block), c.DisplayOffset, 1e-3 * std::fabs(c.DisplayOffset));
    }
}

// A channel interval that is no whole number of microseconds gives every
// sample its exact time; one that single precision only blurred is whole.
TEST(AbfValues, SamplingIntervalsKeepTheirFraction) {
    struct TCase {
        const char* Title;
        std::vector<std::int16_t> Sequence;
        float Conversion;  // us between conversions, all channels
        double ChannelUs;  // a channel's interval
        bool Segments;     // whole microseconds: a segment table
    } cases[] = {
        {"80 kHz", {0}, 12.5f, 12.5, false},
        {"two channels at 80 kHz", {0, 1}, 6.25f, 12.5, false},
        {"30 kHz", {0}, 1000.0f / 30, static_cast<double>(1000.0f / 30), false},
        {"a third of 100 us on three channels", {0, 1, 2}, 100.0f / 3, 100, true},
        {"whole", {0, 1}, 50, 100, true},
    };
    TempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        auto spec = OneChannelSpec(2, 4000, c.Conversion);
        spec.Sequence = c.Sequence;
        const auto read = ReadAbfFile(WriteAbfFixture(dir, "interval.abf", spec));
        ASSERT_TRUE(read.Taken);
        const TTrace& trace = *read.Block(0).Items(1);
        ASSERT_EQ(trace.Count(), 4000);
        EXPECT_EQ(trace.TimeCount() > 0, c.Segments);
        for (int i : {1, 2, 3999})
            EXPECT_NEAR(static_cast<double>(trace.IndexToTime(i)), i * c.ChannelUs / 1000, 1e-12 * i)
                << "sample " << i;
    }
}

// Tags are shown on the trace they fall in, with their time in it.
TEST(AbfValues, TagsAreShownOnTheTraceTheyFallIn) {
    TempDir dir;
    auto spec = OneChannelSpec(3, 1000, 50); // episodes of 50 ms, every second
    spec.Sequence = {0, 1};                  // two channels: 100 us each
    spec.EpisodeStartToStart = 1;
    spec.Comment = "cell 3";
    struct TCase {
        const char* Title;
        float SynchTimeUnit;
        std::vector<abf::TAbfTag> Tags;
        std::vector<std::string> Comments;
    } cases[] = {
        {"times in samples of all channels",
         0,
         {{1000, "drug on"}, {2 * 20000 + 10, "wash"}},
         {"cell 3; Tag: drug on (at 50 ms)", "cell 3", "cell 3; Tag: wash (at 0.5 ms)"}},
        {"times in synch units",
         12.5f,
         {{80000 + 200, "second"}, {160000, "third"}, {160004, "again"}},
         {"cell 3", "cell 3; Tag: second (at 2.5 ms)", "cell 3; Tag: third (at 0 ms); Tag: again (at 0.05 ms)"}},
        {"tags stored out of time order",
         12.5f,
         {{160004, "again"}, {80000 + 200, "second"}, {160000, "third"}},
         {"cell 3", "cell 3; Tag: second (at 2.5 ms)", "cell 3; Tag: third (at 0 ms); Tag: again (at 0.05 ms)"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        spec.SynchTimeUnit = c.SynchTimeUnit;
        spec.Tags = c.Tags;
        const auto read = ReadAbfFile(WriteAbfFixture(dir, "tags.abf", spec));
        ASSERT_TRUE(read.Taken);
        for (int b = 0; b < 2; ++b)
            for (int t = 0; t < 3; ++t)
                EXPECT_EQ(read.Block(b).Items(t)->Comment, c.Comments[static_cast<std::size_t>(t)])
                    << "block " << b << " trace " << t;
    }
}
