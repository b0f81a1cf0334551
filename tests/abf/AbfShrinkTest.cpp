// An ABF file that shrinks between the reading of its header and of its
// samples: the read stops where the data end, the traces keep the samples
// read and no more, and the file is reported truncated with its name.
#include "Abf2Writer.h"
#include "AbfFixtures.h"

#include "qelFloat.h"
#include "qelSysUtils.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Reads the file while it shrinks to `samplesLeft` samples (and `extraBytes`
// of the next) after its data start, once a read passes that start.
AbfRead ReadShrinking(const std::vector<std::uint8_t>& bytes, std::int64_t dataStart,
                      std::int64_t samplesLeft, int elemSize = 2, int extraBytes = 0) {
    AbfRead result;
    ShrinkingStream stream(bytes, dataStart, dataStart + samplesLeft * elemSize + extraBytes);
    result.Taken = abf::ReadAbf(stream, *result.Blocks, "cell.abf");
    EXPECT_TRUE(stream.Shrunk);
    return result;
}

std::vector<int> Counts(const TBlock& block) {
    std::vector<int> counts;
    for (int t = 0; t < block.Count(); ++t)
        counts.push_back(block.Items(t)->Count());
    return counts;
}

// Every sample of every trace is the one written there: nothing padded. The
// fixtures' converters give 10 V over 32768 steps.
void ExpectSamplesAsWritten(const TBlock& block, int position, double offset = 0) {
    const double gain = 10.0 / 32768;
    for (int t = 0; t < block.Count(); ++t) {
        const TTrace& trace = *block.Items(t);
        for (int i = 0; i < trace.Count(); ++i)
            ASSERT_NEAR(static_cast<double>(trace.Get(i) * trace.Scale),
                        TaggedSample(t, position, i) * gain + offset, 1e-3)
                << "trace " << t << " sample " << i;
    }
}

} // namespace

// One channel of version 1: the second episode is cut after 400 samples
// (and half of the next), the third is gone.
TEST(AbfShrink, AVersion1FileKeepsTheSamplesReadAndIsReported) {
    const abf::TAbfSpec spec = OneChannelSpec(3, 1000);
    MessageRecorder messages;
    const auto read = ReadShrinking(abf::BuildAbf(spec, TaggedSample), 16 * 512, 1400, 2, 1);
    ASSERT_TRUE(read.Taken);
    ASSERT_EQ(read.Blocks->Count(), 1);
    EXPECT_EQ(Counts(read.Block(0)), (std::vector<int>{1000, 400}));
    ExpectSamplesAsWritten(read.Block(0), 0);
    EXPECT_EQ(read.Block(0).Items(1)->Segment(0).Points, 400);
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"cell.abf: File is truncated: 1400 of 3000 samples read."});
    EXPECT_NE(messages.Messages[0].Flags & MB_ICONWARNING, 0u);
}

// Two channels of version 2, the second with an offset (kept as physical
// values), cut inside a frame and at the first sample of a sweep: each
// channel keeps what was read of it; one that got nothing of a sweep has no
// trace of it. A fractional interval's time table is cut with its samples.
TEST(AbfShrink, AVersion2FileKeepsEachChannelsSamplesRead) {
    struct Case {
        const char* What;
        std::int64_t Left; // samples of all channels left after the data start
        std::vector<int> First, Second;
    } cases[] = {
        {"inside a frame", 200 + 2 * 40 + 1, {100, 41}, {100, 40}},
        {"at a sweep's first sample", 200 + 1, {100, 1}, {100}},
    };
    for (const bool fractional : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.What) + (fractional ? ", fractional interval" : ""));
            abf::TAbf2Spec spec;
            spec.Channels.resize(2);
            spec.Channels[1].AdcNumber = 1;
            spec.Channels[1].InstrumentOffset = 2;
            spec.Episodes = 3;
            spec.SamplesPerEpisode = 100;
            spec.SequenceInterval = fractional ? 100.0f / 3 : 100;
            abf::TAbf2Places places;
            const auto bytes = abf::BuildAbf2(spec, TaggedSample, &places);
            MessageRecorder messages;
            const auto read = ReadShrinking(bytes, places.Data, c.Left);
            ASSERT_TRUE(read.Taken);
            ASSERT_EQ(read.Blocks->Count(), 2);
            EXPECT_EQ(Counts(read.Block(0)), c.First);
            EXPECT_EQ(Counts(read.Block(1)), c.Second);
            ExpectSamplesAsWritten(read.Block(0), 0);
            ExpectSamplesAsWritten(read.Block(1), 1, 2);
            const TTrace& last = *read.Block(0).Items(1);
            if (fractional) {
                EXPECT_EQ(last.TimesSize(), std::int64_t{last.Count()} * ExtendedBytes);
                EXPECT_NEAR(static_cast<double>(last.SampleTime(last.Count() - 1)),
                            (last.Count() - 1) * double(100.0f / 3) / 1000, 1e-9);
            } else {
                EXPECT_EQ(last.Segment(0).Points, last.Count());
            }
            EXPECT_EQ(messages.Texts(),
                      std::vector<std::string>{
                          Format("cell.abf: File is truncated: %d of 600 samples read.", c.Left)});
        }
    }
}
