// The ABF reader on files written from parameters.
#include "Abf2Writer.h"
#include "AbfFixtures.h"

#include "qelReadLimits.h"
#include "qelSysUtils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

using namespace velmora;
using namespace velmora::test;

namespace {

// Collects a trace's time base as (interval, points) pairs, one per segment and in order, so that
// a whole time base can be compared with one vector equality. A trace sampled at a single rate
// gives exactly one pair.
std::vector<std::pair<int, int>> Segments(const TTrace& t) {
    std::vector<std::pair<int, int>> s;
    for (int k = 0; k < t.TimeCount(); ++k)
        s.emplace_back(t.Segment(k).Interval, t.Segment(k).Points);
    return s;
}

} // namespace

// Three episodes of one channel must come back as a single block with three traces. The block
// takes its name and units from the channel entry, and YMax/YMin follow the resolution, which
// gives 32768 and -32769 with the spec's default.
TEST(AbfReader, SingleChannelEpisodesBecomeTracesOfOneBlock) {
    TempDir dir;
    auto spec = OneChannelSpec(3, 1000, 100);
    // The start time is written as seconds after midnight: 3600 + 120 + 3 = 3723 s. The reader has
    // to turn this into the same instant that EncodeTime(1, 2, 3, 0) gives.
    spec.StartTime = 3600 + 120 + 3; // 01:02:03
    spec.EpisodeStartToStart = 2;
    spec.Comment = "cell 7";
    const auto read = ReadAbfFile(WriteAbfFixture(dir, "three-episodes.abf", spec));
    ASSERT_TRUE(read.Taken);
    ASSERT_EQ(read.Blocks->Count(), 1);
    const TBlock& b = read.Block(0);
    EXPECT_EQ(b.Name, "Chan");
    EXPECT_EQ(b.YUnits, "pA");
    EXPECT_EQ(b.XUnits, "ms");
    EXPECT_TRUE(b.Save);
    EXPECT_EQ(b.YMax, 32768);
    EXPECT_EQ(b.YMin, -32769);
    ASSERT_EQ(b.Count(), 3);
    // TDateTime counts days, so the 2 s between episode starts becomes e * 2 / 86400 of a day.
    // Episode 2, for example, starts 4/86400 after episode 0.
    const TDateTime start = EncodeTime(1, 2, 3, 0);
    for (int e = 0; e < 3; ++e) {
        const TTrace& t = *b.Items(e);
        EXPECT_EQ(t.DataType(), dtSmallInt);
        EXPECT_EQ(t.Count(), 1000);
        EXPECT_EQ(Segments(t), (std::vector<std::pair<int, int>>{{100, 1000}}));
        EXPECT_DOUBLE_EQ(t.Time, start + e * 2.0 / 86400);
        EXPECT_FALSE(t.Marked);
        EXPECT_EQ(t.Comment, "cell 7");
        // The first, second and last samples must equal TaggedSample for this episode at position
        // 0. For episode 2, sample 999, that is (2000 + 0 + 999) % 30000 = 2999, which shows that
        // samples land in the right trace and at the right index.
        for (int i : {0, 1, 999})
            EXPECT_EQ(t.Get(i), TaggedSample(e, 0, i)) << "episode " << e << " sample " << i;
    }
}

// A channel recorded alone stays where it lies in the file, with the same
// samples a read gives; channels that share the file's frames are read.
TEST(AbfReader, AChannelAloneIsMappedAndInterleavedChannelsAreRead) {
    // The same lone-channel file is read twice: by path, which is expected to map the traces, and
    // through an explicit stream, which is expected not to.
    TempDir dir;
    const std::string alone = WriteAbfFixture(dir, "alone.abf", OneChannelSpec(2, 5000, 100));
    const auto mapped = ReadAbfFile(alone);
    ASSERT_TRUE(mapped.Taken);
    // Read through a TFileStream into a separate list. The inner scope ends the stream's lifetime
    // before the traces are compared.
    TBlockList streamed;
    {
        TFileStream file(alone, fmOpenRead);
        ASSERT_TRUE(abf::ReadAbf(file, streamed, alone));
    }
    ASSERT_EQ(mapped.Block(0).Count(), 2);
    for (int e = 0; e < 2; ++e) {
        const TTrace& t = *mapped.Block(0).Items(e);
        EXPECT_TRUE(t.IsMapped()) << e;
        // A stream read never yields mapped traces here, so SameSamples compares mapped storage
        // against copied storage for each episode.
        EXPECT_FALSE(streamed.Items(0)->Items(e)->IsMapped());
        EXPECT_TRUE(t.SameSamples(*streamed.Items(0)->Items(e))) << e;
    }
    // Two physical channels share every frame, so the samples of one channel are not contiguous in
    // the file. Reading by path must then produce ordinary, unmapped traces for both blocks.
    auto pair = OneChannelSpec(2, 5000, 100);
    pair.Sequence = {0, 1};
    const auto read = ReadAbfFile(WriteAbfFixture(dir, "pair.abf", pair));
    ASSERT_TRUE(read.Taken);
    ASSERT_EQ(read.Blocks->Count(), 2);
    EXPECT_FALSE(read.Block(0).Items(0)->IsMapped());
    EXPECT_FALSE(read.Block(1).Items(0)->IsMapped());
}

// A second sampling interval splits the trace into two time segments at ClockChange. With 1000
// samples and a change at 400, the segments are 400 at 100 us and 600 at 200 us. A change of 0
// splits at the middle (500/500), and an odd count of 1001 drops its last sample. A change beyond
// the trace keeps every sample in the first segment and leaves an empty second segment of 0
// points.
TEST(AbfReader, SecondIntervalSplitsTheTimeBase) {
    struct Case {
        int Samples;
        int ClockChange;
        std::vector<std::pair<int, int>> Expected;
        int Count;
    } cases[] = {
        {1000, 400, {{100, 400}, {200, 600}}, 1000},
        {1000, 0, {{100, 500}, {200, 500}}, 1000},
        {1001, 0, {{100, 500}, {200, 500}}, 1000},   // an odd count loses its last sample
        {1000, 5000, {{100, 1000}, {200, 0}}, 1000}, // a change beyond the trace
    };
    TempDir dir;
    // The same file name is rewritten on each case, so every case reads only its own fixture.
    for (const Case& c : cases) {
        auto spec = OneChannelSpec(1, c.Samples, 100);
        spec.SecondInterval = 200;
        spec.ClockChange = c.ClockChange;
        const auto read = ReadAbfFile(WriteAbfFixture(dir, "two-intervals.abf", spec));
        ASSERT_TRUE(read.Taken);
        const TTrace& t = *read.Block(0).Items(0);
        EXPECT_EQ(Segments(t), c.Expected) << c.Samples << " samples, change at " << c.ClockChange;
        EXPECT_EQ(t.Count(), c.Count);
    }
}

// Sequence {0, 2} records physical channels 0 and 2. Block 1 must take its name, units, view scale
// and gains from table entry 2, never from entry 1, which stays unused. Interval and ClockChange
// are given per conversion across both channels.
TEST(AbfReader, ChannelsAreDemultiplexedAndTablesFollowThePhysicalChannel) {
    TempDir dir;
    abf::TAbfSpec spec;
    spec.Sequence = {0, 2};
    spec.Episodes = 2;
    spec.SamplesPerEpisode = 500;
    // With two channels, 25 us per conversion gives 50 us between samples of one channel. The
    // second interval of 50 likewise becomes 100 us.
    spec.Interval = 25; // per conversion: 50 us per channel
    spec.SecondInterval = 50;
    // ClockChange counts multiplexed samples, so 400 falls at sample 200 of each channel. This
    // gives the expected segments {50, 200} and {100, 300}.
    spec.ClockChange = 400; // sample 200 of each channel
    spec.Channels[0] = {"IN 0", "mV", 1, 2, 0.001f, 1, 0, 1};
    spec.Channels[1] = {"IN 1", "pA", 1, 3, 1, 1, 0, 1};
    spec.Channels[2] = {"IN 2", "nA", 2, 4, 1, 1, 0, 1};
    const auto read = ReadAbfFile(WriteAbfFixture(dir, "sequence-0-2.abf", spec));
    ASSERT_TRUE(read.Taken);
    ASSERT_EQ(read.Blocks->Count(), 2);
    EXPECT_EQ(read.Block(0).Name, "IN 0");
    EXPECT_EQ(read.Block(1).Name, "IN 2");
    EXPECT_EQ(read.Block(1).YUnits, "nA");
    EXPECT_EQ(read.Block(1).ViewScale, (TFPoint{1, 4}));
    // The expected scales are the 10 V range over resolution 32768, divided by each channel's own
    // gain entries. Block 0 divides by its 0.001 entry, and block 1 divides by 2 taken from the
    // channel-2 entry.
    EXPECT_FLOAT_EQ(static_cast<float>(read.Block(0).Items(0)->Scale), 10.0f / 32768 / 0.001f);
    EXPECT_FLOAT_EQ(static_cast<float>(read.Block(1).Items(0)->Scale), 10.0f / 32768 / 2);
    // Sample i of position p in episode e must appear in trace e of block p. This proves that the
    // interleaved frames are split apart with no shift across the clock change.
    for (int p = 0; p < 2; ++p)
        for (int e = 0; e < 2; ++e) {
            const TTrace& t = *read.Block(p).Items(e);
            ASSERT_EQ(t.Count(), 500);
            EXPECT_EQ(Segments(t), (std::vector<std::pair<int, int>>{{50, 200}, {100, 300}}));
            for (int i : {0, 1, 250, 499})
                EXPECT_EQ(t.Get(i), TaggedSample(e, p, i)) << "position " << p << " episode " << e;
        }
}

// The expected scale is range / resolution / programmable gain / instrument scale / signal gain.
// It is divided further by the telegraph gain only when the telegraph is enabled and that gain is
// positive. For example, "signal gain" gives 10 / 32768 / 0.1 / 4 ≈ 0.000763. A zero resolution,
// gain or instrument scale makes the scale fall back to 1.
TEST(AbfReader, ScaleFactorCombinesRangeResolutionAndGains) {
    struct Case {
        const char* What;
        float Range;
        int32_t Resolution;
        float Programmable, Instrument, Signal;
        int16_t Telegraph;
        float TelegraphGain;
        float Expected;
    } cases[] = {
        {"plain", 10, 32768, 1, 0.1f, 1, 0, 1, 10.0f / 32768 / 1 / 0.1f},
        {"signal gain", 10, 32768, 1, 0.1f, 4, 0, 1, 10.0f / 32768 / 0.1f / 4},
        {"telegraph divides", 10, 32768, 1, 1, 1, 1, 20, 10.0f / 32768 / 20},
        {"telegraph off", 10, 32768, 1, 1, 1, 0, 20, 10.0f / 32768},
        {"telegraph gain not positive", 10, 32768, 1, 1, 1, 1, -5, 10.0f / 32768},
        {"zero resolution", 10, 0, 1, 1, 1, 0, 1, 1},
        {"zero gain", 10, 32768, 0, 1, 1, 0, 1, 1},
        {"zero instrument scale", 10, 32768, 1, 0, 1, 0, 1, 1},
    };
    TempDir dir;
    for (const Case& c : cases) {
        auto spec = OneChannelSpec(1, 10);
        spec.AdcRange = c.Range;
        spec.Resolution = c.Resolution;
        spec.Channels[0].ProgrammableGain = c.Programmable;
        spec.Channels[0].InstrumentScale = c.Instrument;
        spec.Channels[0].SignalGain = c.Signal;
        spec.Channels[0].TelegraphEnable = c.Telegraph;
        spec.Channels[0].TelegraphGain = c.TelegraphGain;
        const auto read = ReadAbfFile(WriteAbfFixture(dir, "gains.abf", spec));
        ASSERT_TRUE(read.Taken) << c.What;
        const Extended scale = read.Block(0).Items(0)->Scale;
        // The finiteness check makes sure the zero divisors in the last three cases never show up
        // as infinity or NaN.
        EXPECT_TRUE(std::isfinite(scale)) << c.What;
        EXPECT_FLOAT_EQ(static_cast<float>(scale), c.Expected) << c.What;
    }
}

// A version 1.3 file has the short header, so the telegraph settings are not written even though
// the spec enables them. The scale therefore stays the plain 10 / 32768.
TEST(AbfReader, TelegraphIsReadFromLongHeadersOnly) {
    TempDir dir;
    auto spec = OneChannelSpec(1, 10);
    spec.Version = 1.3f; // short header, data at 2048
    spec.Channels[0].TelegraphEnable = 1;
    spec.Channels[0].TelegraphGain = 20; // not written: the short header has no telegraph table
    const auto read = ReadAbfFile(WriteAbfFixture(dir, "short-header.abf", spec));
    ASSERT_TRUE(read.Taken);
    EXPECT_FLOAT_EQ(static_cast<float>(read.Block(0).Items(0)->Scale), 10.0f / 32768);
    // Sample 5 must still read correctly, which shows the short-header file's data are found at
    // its own start offset.
    EXPECT_EQ(read.Block(0).Items(0)->Get(5), TaggedSample(0, 0, 5));
}

// Sequence {3} puts physical channel 3 alone in the file. Its blank name must give "Chan #3" after
// the physical number, not after the position.
TEST(AbfReader, NamesFallBackToTheChannelNumberAndKeepTenCharacters) {
    TempDir dir;
    auto spec = OneChannelSpec(1, 10);
    spec.Sequence = {3};
    // Ten spaces count as blank, so this name is replaced rather than kept as spaces.
    spec.Channels[3].Name = "          ";
    spec.Channels[3].Units = "\xB5"
                             "A"; // Latin-1 micro sign
    auto read = ReadAbfFile(WriteAbfFixture(dir, "blank-name.abf", spec));
    ASSERT_TRUE(read.Taken);
    EXPECT_EQ(read.Block(0).Name, "Chan #3");
    // The single Latin-1 byte for the micro sign comes back as its two-byte UTF-8 form.
    EXPECT_EQ(read.Block(0).YUnits, "\xC2\xB5"
                                    "A");
    // The same spec is written again with a full ten-character name, which must survive intact,
    // with nothing cut.
    spec.Channels[3].Name = "ABCDEFGHIJ";
    read = ReadAbfFile(WriteAbfFixture(dir, "ten-character-name.abf", spec));
    EXPECT_EQ(read.Block(0).Name, "ABCDEFGHIJ");
}

// YMax equals the resolution and YMin is one below its negative. With resolution 2048, that gives
// 2048 and -2049.
TEST(AbfReader, ResolutionGivesTheValueRange) {
    TempDir dir;
    auto spec = OneChannelSpec(1, 10);
    spec.Resolution = 2048;
    const auto read = ReadAbfFile(WriteAbfFixture(dir, "resolution-2048.abf", spec));
    EXPECT_EQ(read.Block(0).YMax, 2048);
    EXPECT_EQ(read.Block(0).YMin, -2049);
}

// The episode start-to-start time becomes the gap between trace 0 and trace 1. Whole seconds are
// kept, and the fraction is rounded to milliseconds. For 0.9996 s, the 999.6 ms round to 1000,
// which carries into a full second. A negative interval gives a gap of 0, and 90000.5 s shows that
// gaps of more than a day survive.
TEST(AbfReader, EpisodeIntervalKeepsWholeSecondsAndRoundedMilliseconds) {
    struct Case {
        float Seconds;
        double ExpectedMs;
    } cases[] = {
        {1.5f, 1500},    {45, 45000}, {3723.25f, 3723250}, {90000.5f, 90000500}, // a day and more
        {0.9996f, 1000}, // milliseconds that round to 1000 carry into the seconds
        {-3, 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        auto spec = OneChannelSpec(2, 4);
        spec.EpisodeStartToStart = c.Seconds;
        const auto read = ReadAbfFile(WriteAbfFixture(dir, "start-to-start.abf", spec));
        ASSERT_TRUE(read.Taken) << c.Seconds;
        // Days to milliseconds: 86400 s per day times 1000.
        const double ms =
            (read.Block(0).Items(1)->Time - read.Block(0).Items(0)->Time) * 86400000.0;
        EXPECT_NEAR(ms, c.ExpectedMs, 1e-3) << c.Seconds;
    }
}

// The data pointer counts 512-byte blocks (4, 12 and 16 give 2048, 6144 and 8192). When the
// pointer is zero, the version decides the start instead. Versions below 1.55 start at 2048, and
// later ones start at 6144.
TEST(AbfReader, DataStartFollowsThePointerOrTheVersion) {
    struct Case {
        const char* Name;
        float Version;
        int32_t DataBlock;
    } cases[] = {
        {"version-1.5-no-pointer.abf", 1.5f, 0}, // 2048
        {"version-1.6-no-pointer.abf", 1.6f, 0}, // 6144
        {"pointer-8192.abf", 1.83f, 16},         {"pointer-6144.abf", 1.84f, 12},
        {"pointer-2048.abf", 1.3f, 4},
    };
    TempDir dir;
    for (const Case& c : cases) {
        auto spec = OneChannelSpec(1, 100);
        spec.Version = c.Version;
        spec.DataBlock = c.DataBlock;
        if (c.DataBlock == 0)
            spec.DataBlock = c.Version < 1.55f ? 4 : 12; // where the fixed rule says the data are
        // The file is built in memory so that header bytes can be patched before it is written.
        auto bytes = abf::BuildAbf(spec, TaggedSample);
        if (c.DataBlock == 0)
            std::fill(bytes.begin() + 40, bytes.begin() + 44, 0); // no pointer
        WriteFileBytes(dir.File(c.Name), bytes);
        const auto read = ReadAbfFile(dir.File(c.Name));
        ASSERT_TRUE(read.Taken) << c.Name;
        const TTrace& t = *read.Block(0).Items(0);
        EXPECT_EQ(t.Get(0), TaggedSample(0, 0, 0)) << c.Name;
        EXPECT_EQ(t.Get(99), TaggedSample(0, 0, 99)) << c.Name;
    }
}

// A pointer of 1000000 blocks lies far past the end of the file. The reader must ignore it and use
// the version-1.6 fixed start, where the writer actually put the data (block 12).
TEST(AbfReader, PointerBeyondTheFileFallsBackToTheFixedStart) {
    TempDir dir;
    auto spec = OneChannelSpec(1, 100);
    spec.Version = 1.6f;
    spec.DataBlock = 12;
    auto bytes = abf::BuildAbf(spec, TaggedSample);
    const int32_t farAway = 1000000;
    // The pointer is copied in as a raw 32-bit value in host byte order.
    std::memcpy(bytes.data() + 40, &farAway, 4);
    WriteFileBytes(dir.File("pointer-beyond-file.abf"), bytes);
    const auto read = ReadAbfFile(dir.File("pointer-beyond-file.abf"));
    ASSERT_TRUE(read.Taken);
    EXPECT_EQ(read.Block(0).Items(0)->Get(7), TaggedSample(0, 0, 7));
}

// Each signature must match its own file type: "ABF " with 1, "FTCX" with 2 and "CLPX" with 3.
// Case counts, and a type of 4 is refused. A type of 0 is taken only under "ABF ".
TEST(AbfReader, SignatureAndFileTypeDecideWhetherTheFileIsTaken) {
    struct Case {
        std::string Signature;
        int16_t FileType;
        bool Taken;
    } cases[] = {
        {"ABF ", 1, true},  {"FTCX", 2, true},  {"CLPX", 3, true},
        {"ABFX", 1, false}, {"abf ", 1, false}, {"ABF ", 4, false},
        // Other ABF writers leave the file type 0 under the signature.
        {"ABF ", 0, true},  {"FTCX", 0, false}, {"CLPX", 0, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        auto spec = OneChannelSpec(1, 10);
        spec.Signature = c.Signature;
        spec.FileType = c.FileType;
        const auto read = ReadAbfFile(WriteAbfFixture(dir, "signature.abf", spec));
        EXPECT_EQ(read.Taken, c.Taken) << c.Signature << " type " << c.FileType;
        // A refused file adds no block, so Taken and the block count must agree.
        EXPECT_EQ(read.Blocks->Count(), c.Taken ? 1 : 0);
    }
    // The old files keep a file-type number as a single in the first four bytes.
    for (float number : {1.0f, 10.0f, 2.0f}) {
        auto spec = OneChannelSpec(1, 10);
        spec.Signature.assign(reinterpret_cast<const char*>(&number), 4);
        spec.FileType = 2;
        const auto read = ReadAbfFile(WriteAbfFixture(dir, "old-signature.dat", spec));
        EXPECT_EQ(read.Taken, number != 2.0f) << number;
    }
}

// Float samples are kept as dtSingle with a scale of 1. YMin and YMax then come from the samples
// themselves, since a zero resolution and range would otherwise give the fallback scale.
TEST(AbfReader, FloatSamplesArePhysicalAndSetTheirOwnRange) {
    TempDir dir;
    auto spec = OneChannelSpec(2, 50);
    spec.DataFormat = 1;
    spec.Resolution = 0;
    spec.AdcRange = 0;
    const auto read =
        ReadAbfFile(WriteAbfFixture(dir, "float-samples.abf", spec, [](int e, int, std::int64_t i) {
            // The samples rise with the episode and the index. The smallest is episode 0, sample 0
            // at -60.25, and the largest is episode 1, sample 49 at -60.25 + 1 + 24.5 = -34.75.
            return -60.25 + e + i * 0.5;
        }));
    ASSERT_TRUE(read.Taken);
    const TBlock& b = read.Block(0);
    const TTrace& t = *b.Items(1);
    EXPECT_EQ(t.DataType(), dtSingle);
    EXPECT_EQ(t.Scale, 1);
    // Episode 1, sample 3 is -60.25 + 1 + 1.5 = -57.75. The exact equality holds because these
    // values fit a float without rounding.
    EXPECT_EQ(t.Get(3), -59.25 + 1.5);
    EXPECT_EQ(b.YMin, -60.25);
    EXPECT_EQ(b.YMax, -60.25 + 1 + 49 * 0.5);
}

// ReadAbf appends to a list that already holds two blocks, one of them with a trace. The two new
// channel blocks must land at indices 2 and 3, with the comment on both of their traces. The trace
// that was already there keeps its empty comment.
TEST(AbfReader, CommentGoesToEveryTraceOfTheNewBlocksOnly) {
    TempDir dir;
    auto spec = OneChannelSpec(2, 10);
    spec.Sequence = {0, 1};
    spec.Comment = "washout";
    const std::string path = WriteAbfFixture(dir, "comment.abf", spec);
    TBlockList blocks;
    blocks.Add(std::make_unique<TBlock>())->Add(std::make_unique<TTrace>(1, 0, dtSmallInt));
    blocks.Add(std::make_unique<TBlock>());
    ASSERT_TRUE(abf::ReadAbf(path, blocks));
    ASSERT_EQ(blocks.Count(), 4);
    EXPECT_EQ(blocks.Items(0)->Items(0)->Comment, "");
    for (int b = 2; b < 4; ++b)
        for (int t = 0; t < 2; ++t)
            EXPECT_EQ(blocks.Items(b)->Items(t)->Comment, "washout");
}

// 40000 episodes exceed the 32767 that a signed 16-bit field holds, so every episode must be kept.
// The last one's sample 1 is (39999000 + 1) % 30000 = 9001.
TEST(AbfReader, EpisodeCountIsUsedInFull) {
    TempDir dir;
    auto spec = OneChannelSpec(40000, 2, 10); // more episodes than 16 bits hold
    const auto read = ReadAbfFile(WriteAbfFixture(dir, "forty-thousand-episodes.abf", spec));
    ASSERT_TRUE(read.Taken);
    EXPECT_EQ(read.Block(0).Count(), 40000);
    EXPECT_EQ(read.Block(0).Items(39999)->Get(1), TaggedSample(39999, 0, 1));
}

// In gap-free mode 3, the data are cut into traces of SamplesPerEpisode. 896 samples were
// acquired, giving three full traces of 256 and a last trace of 128, even though the file holds
// 1024. No truncation is reported in this case.
TEST(AbfReader, ShortLastChunkOfAGapFreeFileGivesAShortLastTrace) {
    TempDir dir;
    auto spec = OneChannelSpec(4, 256, 1000);
    spec.OperationMode = 3;
    spec.TotalSamplesField = 3 * 256 + 128;
    spec.WrittenSamples = 4 * 256; // the file holds more bytes than were acquired
    const auto read = ReadAbfFile(WriteAbfFixture(dir, "gap-free-short-last-chunk.abf", spec));
    ASSERT_TRUE(read.Taken);
    const TBlock& b = read.Block(0);
    ASSERT_EQ(b.Count(), 4);
    EXPECT_EQ(b.Items(0)->Count(), 256);
    EXPECT_EQ(b.Items(3)->Count(), 128);
    EXPECT_EQ(Segments(*b.Items(3)), (std::vector<std::pair<int, int>>{{1000, 128}}));
    EXPECT_EQ(b.Items(3)->Get(127), TaggedSample(3, 0, 127));
}

// Two channels with 100 samples each per episode, so 600 samples in all. 341 are written: the
// whole first episode (200), then 70 frames and one extra sample of the second. Channel 0
// therefore keeps 71 samples and channel 1 keeps 70, and the third episode is dropped.
TEST(AbfReader, TruncatedDataGiveTheSamplesThatExist) {
    TempDir dir;
    abf::TAbfSpec spec;
    spec.Sequence = {0, 1};
    spec.Episodes = 3;
    spec.SamplesPerEpisode = 100;
    spec.SecondInterval = 400;
    // The default interval gives 200 us per channel before sample 60 and 800 us after it. So the
    // cut trace's time base is {200, 60} and {800, 11}.
    spec.ClockChange = 120; // sample 60 of each channel
    // The file ends inside the second episode, in the middle of a frame.
    spec.WrittenSamples = 200 + 2 * 70 + 1;
    // Records the messages raised by the read below, so the single truncation warning can be
    // compared.
    MessageRecorder messages;
    const std::string path = WriteAbfFixture(dir, "truncated-mid-frame.abf", spec);
    const auto read = ReadAbfFile(path);
    ASSERT_TRUE(read.Taken);
    ASSERT_EQ(read.Block(0).Count(), 2);
    ASSERT_EQ(read.Block(1).Count(), 2);
    const TTrace& first = *read.Block(0).Items(1);
    const TTrace& second = *read.Block(1).Items(1);
    EXPECT_EQ(first.Count(), 71);
    EXPECT_EQ(second.Count(), 70);
    EXPECT_EQ(Segments(first), (std::vector<std::pair<int, int>>{{200, 60}, {800, 11}}));
    EXPECT_EQ(first.Get(70), TaggedSample(1, 0, 70));
    EXPECT_EQ(second.Get(69), TaggedSample(1, 1, 69));
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{path + ": File is truncated: 341 of 600 samples read."});
}

// Header counts near 2^31 must not make the reader reserve memory for samples the file doesn't
// hold. Only the 10 real samples come back, and the message quotes the claimed total.
TEST(AbfReader, HeaderClaimsBeyondTheFileAllocateNothingBeyondIt) {
    TempDir dir;
    struct Case {
        const char* Name;
        int32_t Total, Episodes, PerEpisode;
    } cases[] = {
        {"claims-2^31-samples.abf", 2147483647, 1, 2147483647},
        {"claims-2^31-episodes.abf", 2147483647, 2147483647, 10},
        {"claims-2^31-per-episode-only.abf", 100, 1, 2147483647},
    };
    for (const Case& c : cases) {
        auto spec = OneChannelSpec(1, 10);
        spec.TotalSamplesField = c.Total;
        spec.EpisodesField = c.Episodes;
        spec.SamplesPerEpisodeField = c.PerEpisode;
        MessageRecorder messages;
        const std::string path = WriteAbfFixture(dir, c.Name, spec);
        const auto read = ReadAbfFile(path);
        ASSERT_TRUE(read.Taken) << c.Name;
        const TBlock& b = read.Block(0);
        // The sample count is summed over every trace, because the claimed episode layout may
        // spread the 10 samples across traces.
        int64_t samples = 0;
        for (int i = 0; i < b.Count(); ++i)
            samples += b.Items(i)->Count();
        EXPECT_EQ(samples, 10) << c.Name; // exactly what the file holds
        EXPECT_EQ(messages.Texts(),
                  std::vector<std::string>{
                      path + Format(": File is truncated: 10 of %d samples read.", c.Total)})
            << c.Name;
    }
}

// Each of these headers is complete but inconsistent. The file is still taken (true), yet nothing
// is appended. One error box is shown with the reader's own caption, the file's path, no owner and
// the error icon. Zero channel or episode counts get their own message rather than being used as
// divisors.
TEST(AbfReader, DamagedHeadersAreReportedInTheReadersOwnMessageBox) {
    struct Case {
        const char* Name;
        int16_t DataFormat;
        int32_t Channels;
        std::vector<int16_t> Sequence;
        std::string Message;
        int32_t Episodes = -1;
    } cases[] = {
        {"data-format-7.abf", 7, -1, {0}, "Unknown data format (7)!"},
        {"seventeen-channels.abf", 0, 17, {0}, "Too many channels (17)!"},
        {"sequence-entry-16.abf", 0, -1, {0, 16}, "Wrong channel number (16)!"},
        {"sequence-entry-negative.abf", 0, -1, {-1}, "Wrong channel number (-1)!"},
        // Counts that would divide by zero say what they are.
        {"zero-channels.abf", 0, 0, {0}, "No recorded channels!"},
        {"zero-episodes.abf", 0, -1, {0}, "No recorded episodes!", 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        auto spec = OneChannelSpec(1, 10);
        spec.DataFormat = c.DataFormat;
        spec.ChannelCountField = c.Channels;
        spec.EpisodesField = c.Episodes;
        spec.Sequence = c.Sequence;
        MessageRecorder messages;
        TBlockList blocks;
        blocks.Add(std::make_unique<TBlock>());
        const std::string path = WriteAbfFixture(dir, c.Name, spec);
        EXPECT_TRUE(abf::ReadAbf(path, blocks)) << c.Name;
        // The block already in the list must be left alone, and no new block may appear.
        EXPECT_EQ(blocks.Count(), 1) << c.Name; // nothing appended, nothing changed
        ASSERT_EQ(messages.Messages.size(), 1u) << c.Name;
        EXPECT_EQ(messages.Messages[0].Text, path + ": " + c.Message);
        EXPECT_EQ(messages.Messages[0].File, path);
        EXPECT_EQ(messages.Messages[0].Caption, "Reading Axon Binary data");
        EXPECT_EQ(messages.Messages[0].Owner, nullptr);
        EXPECT_NE(messages.Messages[0].Flags & MB_ICONERROR, 0u);
    }
    // A negative channel count (the writer stores none below 0) says so too.
    std::vector<std::uint8_t> bytes = abf::BuildAbf(OneChannelSpec(1, 10), TaggedSample);
    // The writer stores no negative channel count, so the 16-bit field at byte 120 is patched to
    // -3. The reader must report this like a zero count.
    const std::int16_t negative = -3;
    std::memcpy(bytes.data() + 120, &negative, 2);
    TMemoryStream stream(bytes);
    MessageRecorder messages;
    TBlockList blocks;
    // With a stream, the name passed in is what prefixes the message.
    EXPECT_TRUE(abf::ReadAbf(stream, blocks, "negative.abf"));
    EXPECT_EQ(blocks.Count(), 0);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"negative.abf: No recorded channels!"});
}

// Headers cut short at 0, 4, 40 or 1000 bytes are refused silently: false, no block and no
// message. Damaged but complete headers, by contrast, are taken and reported.
TEST(AbfReader, HeadersThatCannotBeReadAreRefused) {
    TempDir dir;
    const auto good = abf::BuildAbf(OneChannelSpec(1, 10), TaggedSample);
    struct Case {
        const char* Name;
        std::size_t Bytes;
    } cases[] = {{"empty.abf", 0},
                 {"signature-only.abf", 4},
                 {"forty-bytes.abf", 40},
                 {"cut-in-the-header.abf", 1000}};
    for (const Case& c : cases) {
        WriteFileBytes(dir.File(c.Name),
                       std::vector<std::uint8_t>(good.begin(), good.begin() + c.Bytes));
        MessageRecorder messages;
        const auto read = ReadAbfFile(dir.File(c.Name));
        EXPECT_FALSE(read.Taken) << c.Name;
        EXPECT_EQ(read.Blocks->Count(), 0) << c.Name;
        EXPECT_TRUE(messages.Messages.empty()) << c.Name;
    }
}

// Each cut file keeps every sample it holds, in whole traces and then a partial one, and is
// reported once. A cut at 1500 gives traces of 1000 and 500. A cut between episodes drops the
// third trace. Float data are counted in samples, not bytes. An empty data area gives no traces
// but still a report of 0 of 3000.
TEST(AbfReader, TruncatedFilesKeepWhatTheyHoldAndAreReportedOnce) {
    struct Case {
        const char* Name;
        int Channels;
        int16_t Mode, DataFormat;
        int32_t Total;           // acquired samples; -1: all of the episodes
        int64_t Written;         // samples in the file, all channels
        std::vector<int> Traces; // sample counts of the first channel's traces
        int64_t Announced;
    } cases[] = {
        {"cut-in-the-second-episode.abf", 1, 5, 0, -1, 1500, {1000, 500}, 3000},
        {"cut-between-episodes.abf", 1, 5, 0, -1, 2000, {1000, 1000}, 3000},
        {"cut-mid-frame.abf", 2, 5, 0, -1, 2000 + 2 * 70 + 1, {1000, 71}, 6000},
        {"float-samples-cut.abf", 1, 5, 1, -1, 2500, {1000, 1000, 500}, 3000},
        {"no-samples-at-all.abf", 1, 5, 0, -1, 0, {}, 3000},
        // Gap-free: 2.5 chunks acquired, the file ends in the second.
        {"gap-free-cut.abf", 1, 3, 0, 2500, 1200, {1000, 200}, 2500},
    };
    TempDir dir;
    for (const Case& c : cases) {
        auto spec = OneChannelSpec(3, 1000);
        // One or two channels, and with two the announced total doubles: 3 × 1000 × 2 = 6000.
        spec.Sequence = c.Channels == 1 ? std::vector<int16_t>{0} : std::vector<int16_t>{0, 1};
        spec.OperationMode = c.Mode;
        spec.DataFormat = c.DataFormat;
        // A total of -1 leaves the acquired count to the episodes. The gap-free case sets 2500,
        // which is what it announces, even though the file holds only 1200, split as 1000 and 200.
        spec.TotalSamplesField = c.Total;
        spec.WrittenSamples = c.Written;
        MessageRecorder messages;
        const auto read = ReadAbfFile(WriteAbfFixture(dir, c.Name, spec));
        ASSERT_TRUE(read.Taken) << c.Name;
        ASSERT_EQ(read.Blocks->Count(), c.Channels) << c.Name;
        std::vector<int> counts;
        for (int t = 0; t < read.Block(0).Count(); ++t)
            counts.push_back(read.Block(0).Items(t)->Count());
        EXPECT_EQ(counts, c.Traces) << c.Name;
        if (!c.Traces.empty()) {
            // The last sample of the last trace must match its own episode and index, so a partial
            // trace holds the start of its episode.
            const TTrace& last = *read.Block(0).Items(read.Block(0).Count() - 1);
            EXPECT_EQ(last.Get(last.Count() - 1),
                      TaggedSample(read.Block(0).Count() - 1, 0, last.Count() - 1))
                << c.Name;
        }
        // Every sample the file holds is read: the report names them all,
        // and the file.
        const std::string message =
            dir.File(c.Name) +
            Format(": File is truncated: %d of %d samples read.", c.Written, c.Announced);
        ASSERT_EQ(messages.Texts(), std::vector<std::string>{message}) << c.Name;
        // Truncation is a warning under the application caption, unlike header errors, which use
        // the reader's caption and the error icon.
        EXPECT_EQ(messages.Messages[0].Caption, "Velmora");
        EXPECT_NE(messages.Messages[0].Flags & MB_ICONWARNING, 0u) << c.Name;
    }
}

// None of these may raise a message. A gap-free last chunk of 500 is expected whether the file
// ends exactly there (2500) or is padded to 3000. Episodic data with 3500 written against 3000
// acquired keep three full traces and ignore the surplus.
TEST(AbfReader, CompleteFilesAndShortLastGapFreeChunksAreNotReported) {
    struct Case {
        const char* Name;
        int16_t OperationMode;
        int32_t TotalField;
        int64_t Written;
        int LastTrace;
    } cases[] = {
        {"complete.abf", 5, -1, -1, 1000},
        // The last chunk holds what was acquired after the last full one.
        {"gap-free-short-last-chunk.abf", 3, 2500, 2500, 500},
        {"gap-free-padded-last-chunk.abf", 3, 2500, 3000, 500},
        {"more-bytes-than-acquired.abf", 5, 3000, 3500, 1000},
    };
    TempDir dir;
    for (const Case& c : cases) {
        auto spec = OneChannelSpec(3, 1000);
        spec.OperationMode = c.OperationMode;
        spec.TotalSamplesField = c.TotalField;
        spec.WrittenSamples = c.Written;
        MessageRecorder messages;
        const auto read = ReadAbfFile(WriteAbfFixture(dir, c.Name, spec));
        ASSERT_TRUE(read.Taken) << c.Name;
        ASSERT_EQ(read.Block(0).Count(), 3) << c.Name;
        EXPECT_EQ(read.Block(0).Items(2)->Count(), c.LastTrace) << c.Name;
        EXPECT_TRUE(messages.Messages.empty()) << c.Name;
    }
}

// 2^31 - 1 episodes of one sample per channel: every two bytes of the file
// would become a trace of several hundred bytes.
TEST(AbfReader, AbsurdEpisodeCountsStayWithinTheReadBudget) {
    // The header claims 2^31 - 1 episodes, but the file holds 600000 one-sample frames, or 150000
    // four-channel frames. Each trace costs far more than its two sample bytes, so the reader must
    // stop at its budget rather than build every trace.
    struct Case {
        const char* Name;
        std::vector<int16_t> Sequence;
        int Episodes; // in the file
    } cases[] = {
        {"one-sample-episodes.abf", {0}, 600000},
        {"four-channels-one-sample-each.abf", {0, 1, 2, 3}, 150000},
    };
    for (const Case& c : cases) {
        auto spec = OneChannelSpec(c.Episodes, 1);
        spec.Sequence = c.Sequence;
        spec.EpisodesField = 2147483647;
        // All channels count: 150000 frames × 4 = 600000 samples in the second case.
        const int64_t inFile = int64_t(c.Episodes) * static_cast<int64_t>(c.Sequence.size());
        spec.TotalSamplesField = static_cast<int32_t>(inFile); // all that was acquired is there
        // From memory: a file would cost a system call per trace here.
        TMemoryStream file(abf::BuildAbf(spec, TaggedSample));
        const int64_t fileSize = file.Size();
        const int64_t bound = fileSize * ReadBudgetFactor + ReadBudgetAllowance;
        // One int16 sample, one time segment and the per-trace overhead make up one trace's cost.
        const int64_t traceCost = 2 + int64_t{sizeof(TTimeSegment)} + TraceOverhead;
        // Guards the fixture itself: if the full read fitted within the bound, the budget would
        // never be exercised.
        ASSERT_GT(inFile * traceCost, bound) << c.Name << ": the fixture does not reach the bound";

        MessageRecorder messages;
        AbfRead read;
        read.Taken = abf::ReadAbf(file, *read.Blocks, c.Name);
        ASSERT_TRUE(read.Taken) << c.Name;
        int64_t samples = 0, bytes = 0;
        const int episodes = read.Block(0).Count();
        for (int b = 0; b < read.Blocks->Count(); ++b) {
            const TBlock& block = read.Block(b);
            // Blocks are cut at the same episode, so no channel keeps a trace that another has
            // lost.
            ASSERT_EQ(block.Count(), episodes)
                << c.Name << ": every channel keeps the same episodes";
            for (int t = 0; t < block.Count(); ++t) {
                const TTrace& trace = *block.Items(t);
                samples += trace.Count();
                bytes +=
                    int64_t{trace.Count()} * trace.ElemSize() + trace.TimesSize() + TraceOverhead;
            }
            // The last kept episode is the right one in every block, so the read keeps leading
            // episodes in order.
            EXPECT_EQ(block.Items(episodes - 1)->Get(0), TaggedSample(episodes - 1, b, 0))
                << c.Name;
        }
        EXPECT_LE(bytes, bound) << c.Name;
        EXPECT_LT(samples, inFile) << c.Name;
        // More than half must be read, so the budget is used rather than the reading stopping at
        // once. The message then reports exactly the samples kept out of all in the file.
        EXPECT_GT(samples, inFile / 2) << c.Name; // read up to the bound, not stopped early
        ASSERT_EQ(messages.Texts(),
                  std::vector<std::string>{Format("%s: File is truncated: %d of %d samples read.",
                                                  c.Name, samples, inFile)})
            << c.Name;
        EXPECT_EQ(messages.Messages[0].File, c.Name);
    }
}

// Sampling intervals that cannot form a time base are reported as header errors and nothing is
// appended. The checks are per channel: 0.125 us per conversion over 2 channels is 0.25 us, below
// one microsecond. Values above 2^31 us, non-finite values and a negative second interval are
// caught as well.
TEST(AbfReader, SamplingIntervalsThatGiveNoTimeBaseAreReported) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* What;
        int Channels;
        float Interval, SecondInterval;
        std::string Message; // "" for a non-finite value: only the start is compared
        std::string Start;
    } cases[] = {
        {"zero", 1, 0, 0, "Wrong sampling interval (0)!", ""},
        {"negative", 1, -100, 0, "Wrong sampling interval (-100)!", ""},
        {"below a microsecond per channel", 2, 0.125f, 0, "Wrong sampling interval (0.125)!", ""},
        {"beyond 2^31 microseconds", 1, 3e9f, 0, "Wrong sampling interval (3000000000)!", ""},
        {"not a number", 1, nan, 0, "", "Wrong sampling interval ("},
        {"infinite", 1, inf, 0, "", "Wrong sampling interval ("},
        {"second negative", 1, 100, -50, "Wrong second sampling interval (-50)!", ""},
        {"second not a number", 1, 100, nan, "", "Wrong second sampling interval ("},
    };
    TempDir dir;
    for (const Case& c : cases) {
        auto spec = OneChannelSpec(2, 10);
        // Only the number of entries matters here, so every position repeats physical channel 0.
        spec.Sequence.assign(static_cast<std::size_t>(c.Channels), 0);
        spec.Interval = c.Interval;
        spec.SecondInterval = c.SecondInterval;
        MessageRecorder messages;
        TBlockList blocks;
        blocks.Add(std::make_unique<TBlock>());
        const std::string path = WriteAbfFixture(dir, "interval.abf", spec);
        EXPECT_TRUE(abf::ReadAbf(path, blocks)) << c.What;
        EXPECT_EQ(blocks.Count(), 1) << c.What; // nothing appended
        ASSERT_EQ(messages.Messages.size(), 1u) << c.What;
        if (c.Message.empty())
            EXPECT_EQ(messages.Messages[0].Text.rfind(path + ": " + c.Start, 0), 0u)
                << c.What << ": " << messages.Messages[0].Text;
        else
            EXPECT_EQ(messages.Messages[0].Text, path + ": " + c.Message) << c.What;
        EXPECT_EQ(messages.Messages[0].Caption, "Reading Axon Binary data");
        EXPECT_NE(messages.Messages[0].Flags & MB_ICONERROR, 0u) << c.What;
    }
    // Half a microsecond between conversions of two channels is one
    // microsecond per channel: the smallest interval taken.
    auto spec = OneChannelSpec(1, 10);
    spec.Sequence = {0, 1};
    // Two channels at 0.5 us per conversion give exactly 1 us per channel, the smallest interval
    // accepted. This shows the bound is inclusive.
    spec.Interval = 0.5f;
    MessageRecorder messages;
    const auto read = ReadAbfFile(WriteAbfFixture(dir, "one-microsecond.abf", spec));
    ASSERT_TRUE(read.Taken);
    ASSERT_EQ(read.Blocks->Count(), 2);
    EXPECT_EQ(read.Block(0).Items(0)->Segment(0).Interval, 1);
    EXPECT_TRUE(messages.Messages.empty());
}

// An empty file, a FIFO, a directory and /dev/null must each be refused without throwing and
// without a message. An empty memory stream is refused too.
TEST(AbfReader, EmptyFilesAndWhatIsNotARegularFileAreRefused) {
    TempDir dir;
    WriteFileBytes(dir.File("empty.abf"), {});
    // mkfifo creates a named pipe, which would block a plain reader waiting for data.
    ASSERT_EQ(::mkfifo(dir.File("pipe.abf").c_str(), 0600), 0);
    std::filesystem::create_directory(dir.File("folder.abf"));
    for (const std::string& path : {dir.File("empty.abf"), dir.File("pipe.abf"),
                                    dir.File("folder.abf"), std::string("/dev/null")}) {
        MessageRecorder messages;
        TBlockList blocks;
        bool taken = true;
        // The result starts as true, so a refusal shows only if the call itself returns false.
        EXPECT_NO_THROW(taken = abf::ReadAbf(path, blocks)) << path;
        EXPECT_FALSE(taken) << path;
        EXPECT_EQ(blocks.Count(), 0) << path;
        EXPECT_TRUE(messages.Messages.empty()) << path;
    }
    TMemoryStream nothing;
    TBlockList blocks;
    EXPECT_FALSE(abf::ReadAbf(nothing, blocks));
}

// Bytes that already form UTF-8 are kept as they are, and anything else is read as Latin-1 and
// converted. The rule applies alike to the name, the units and the comment.
TEST(AbfReader, TextsAreKeptAsUtf8OrDecodedAsLatin1) {
    struct Case {
        const char* What;
        std::string Stored, Expected;
    } cases[] = {
        {"Latin-1 micro sign", "\xB5V", "\xC2\xB5V"},
        {"UTF-8 micro sign", "\xC2\xB5V", "\xC2\xB5V"},
        {"Latin-1 letter", "Z\xE9ro", "Z\xC3\xA9ro"},
        {"UTF-8 letter", "Z\xC3\xA9ro", "Z\xC3\xA9ro"},
        {"plain", "mV", "mV"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        auto spec = OneChannelSpec(1, 10);
        spec.Channels[0].Name = c.Stored;
        spec.Channels[0].Units = c.Stored;
        spec.Comment = c.Stored + " cell";
        const auto read = ReadAbfFile(WriteAbfFixture(dir, "texts.abf", spec));
        ASSERT_TRUE(read.Taken) << c.What;
        EXPECT_EQ(read.Block(0).Name, c.Expected) << c.What;
        EXPECT_EQ(read.Block(0).YUnits, c.Expected) << c.What;
        EXPECT_EQ(read.Block(0).Items(0)->Comment, c.Expected + " cell") << c.What;
    }
}

// Units are trimmed on both sides in either layout: a stored " V" is V.
TEST(AbfReader, UnitsAreTrimmedOnBothSides) {
    // SCOPED_TRACE labels each failure with the stored units, since both layouts run inside one
    // case.
    for (const std::string stored : {" V", "  mV", " pA "}) {
        SCOPED_TRACE("\"" + stored + "\"");
        const std::string expected = Trim(stored);
        auto spec = OneChannelSpec(1, 10);
        spec.Channels[0].Units = stored;
        TMemoryStream version1(abf::BuildAbf(spec, TaggedSample));
        abf::TAbf2Spec spec2;
        spec2.Channels[0].Units = stored;
        // The same units go into a second-format file built from its own spec type.
        TMemoryStream version2(abf::BuildAbf2(spec2, TaggedSample));
        // Both layouts go through the same ReadAbf call, so the reader has to tell them apart from
        // the stream contents alone.
        for (TStream* file : {static_cast<TStream*>(&version1), static_cast<TStream*>(&version2)}) {
            TBlockList blocks;
            ASSERT_TRUE(abf::ReadAbf(*file, blocks));
            EXPECT_EQ(blocks.Items(0)->YUnits, expected);
        }
    }
}

// A path that does not exist raises the open error rather than returning false, unlike the empty
// and non-regular files above.
TEST(AbfReader, MissingFileRaisesTheFileOpenError) {
    TBlockList blocks;
    EXPECT_THROW(abf::ReadAbf("/no/such/file.abf", blocks), EFOpenError);
}

// The filter pairs a description with the patterns, separated by a bar. Both .abf and .dat are
// listed, and the old-signature fixtures use .dat.
TEST(AbfReader, FilterText) {
    EXPECT_EQ(abf::FilterText(), "Axon Binary files (*.abf;*.dat)|*.abf;*.dat");
}
