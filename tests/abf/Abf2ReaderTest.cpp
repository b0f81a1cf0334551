// The ABF reader on version-2 files ("ABF2"): generated fixtures for each
// operation mode, the synch-array and tag rules, gains, names and damaged
// files; and the recordings of ../shared/testdata against what independent
// libraries read from them.
#include "Abf2Writer.h"
#include "AbfFixtures.h"
#include "AbfLayout.h"
#include "MiniJson.h"

#include "qelData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

using namespace velmora;
using namespace velmora::test;

namespace {

using abf::TAbf2Spec;

// Two channels "IN 0" (pA) and "IN 1" (mV), 3 episodes of 100 samples.
TAbf2Spec TwoChannels(std::int16_t mode = 5) {
    TAbf2Spec spec;
    spec.OperationMode = mode;
    spec.Channels.resize(2);
    spec.Channels[1].AdcNumber = 1;
    spec.Channels[1].Name = "IN 1";
    spec.Channels[1].Units = "mV";
    spec.Episodes = 3;
    spec.SamplesPerEpisode = 100;
    return spec;
}

AbfRead ReadSpec(const TAbf2Spec& spec) {
    return ReadAbfBytes(abf::BuildAbf2(spec, TaggedSample));
}

abf::TParse Parse(const std::vector<std::uint8_t>& bytes, abf::TLayout& layout) {
    TMemoryStream stream(bytes);
    return abf::ParseAbf2(stream, static_cast<std::int64_t>(bytes.size()), layout);
}

template <class T> void Poke(std::vector<std::uint8_t>& bytes, std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// 2024-03-15 as an OLE Automation date, plus the writer's default 01:00.
constexpr double March15 = 45366;
constexpr double DefaultStart = March15 + 1.0 / 24;
constexpr double Day = 86400e6; // microseconds

void ExpectTagged(const TBlock& block, int position, const std::vector<int>& counts) {
    ASSERT_EQ(block.Count(), static_cast<int>(counts.size()));
    for (int t = 0; t < block.Count(); ++t) {
        const TTrace& trace = *block.Items(t);
        ASSERT_EQ(trace.Count(), counts[static_cast<std::size_t>(t)]) << "trace " << t;
        for (int i : {0, trace.Count() / 2, trace.Count() - 1})
            EXPECT_EQ(trace.Get(i), TaggedSample(t, position, i)) << "trace " << t << " at " << i;
    }
}

} // namespace

// Episodic, fixed-length event-driven and oscilloscope files store their
// episodes one after the other, channels multiplexed in sequence order.
TEST(Abf2Reader, ReadsRegularEpisodesOfEachMode) {
    for (std::int16_t mode : {5, 2, 4}) {
        SCOPED_TRACE(mode);
        MessageRecorder messages;
        const auto read = ReadSpec(TwoChannels(mode));
        ASSERT_TRUE(read.Taken);
        ASSERT_EQ(read.Blocks->Count(), 2);
        EXPECT_EQ(read.Block(0).Name, "IN 0");
        EXPECT_EQ(read.Block(1).Name, "IN 1");
        EXPECT_EQ(read.Block(0).YUnits, "pA");
        EXPECT_EQ(read.Block(1).YUnits, "mV");
        ExpectTagged(read.Block(0), 0, {100, 100, 100});
        ExpectTagged(read.Block(1), 1, {100, 100, 100});
        EXPECT_EQ(read.Block(1).Items(0)->Segment(0).Interval, 100);
        EXPECT_TRUE(messages.Messages.empty());
    }
}

// Gap-free: one trace per channel with all its samples; a data section
// that ends inside a frame gives the first channel one sample more.
TEST(Abf2Reader, ReadsGapFreeAsOneTracePerChannel) {
    struct Case {
        std::int64_t DataSamples;
        int First, Second;
    };
    for (const Case c : {Case{2000, 1000, 1000}, Case{1999, 1000, 999}}) {
        SCOPED_TRACE(c.DataSamples);
        TAbf2Spec spec = TwoChannels(3);
        spec.Episodes = 0;
        spec.SamplesPerEpisode = 1000;
        spec.DataSamples = c.DataSamples;
        MessageRecorder messages;
        const auto read = ReadSpec(spec);
        ASSERT_TRUE(read.Taken);
        ExpectTagged(read.Block(0), 0, {c.First});
        ExpectTagged(read.Block(1), 1, {c.Second});
        EXPECT_DOUBLE_EQ(read.Block(0).Items(0)->Time, DefaultStart);
        EXPECT_TRUE(messages.Messages.empty());
    }
}

// A gap-free recording longer than the largest trace is cut into
// consecutive sweeps of the largest trace each (layout only, from a file
// size that holds the samples: they would take gigabytes). A data count
// far beyond the file cuts only what the file holds.
TEST(Abf2Reader, CutsLongGapFreeRecordingsIntoLargestTraces) {
    TAbf2Spec spec = TwoChannels(3);
    spec.SamplesPerEpisode = 10;
    spec.SequenceInterval = 10;
    abf::TAbf2Places places;
    std::vector<std::uint8_t> bytes = abf::BuildAbf2(spec, TaggedSample, &places);
    const std::int64_t largest = TData::MaxCount(2);
    const std::int64_t perChannel = 2 * largest + 5;
    const auto parseAs = [&](std::int64_t announced, std::int64_t fileSize, abf::TLayout& layout) {
        Poke<std::int64_t>(bytes, abf::Abf2MapEntry(10) + 8, announced);
        TMemoryStream stream(bytes);
        return abf::ParseAbf2(stream, fileSize, layout);
    };

    abf::TLayout absurd;
    ASSERT_EQ(parseAs(std::int64_t(1) << 40, std::int64_t(bytes.size()), absurd),
              abf::TParse::Parsed);
    EXPECT_LE(absurd.Sweeps.size(), 1u);
    EXPECT_EQ(absurd.AnnouncedSamples, std::int64_t(1) << 40);

    abf::TLayout layout;
    ASSERT_EQ(parseAs(perChannel * 2, places.Data + perChannel * 2 * 2, layout), abf::TParse::Parsed);
    ASSERT_EQ(layout.Sweeps.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(layout.Sweeps[k].First, std::int64_t(k) * largest * 2);
        EXPECT_NEAR((layout.Sweeps[k].Time - DefaultStart) * Day, double(k) * largest * 10, 1);
    }
    EXPECT_EQ(layout.Sweeps[0].Samples, largest * 2);
    EXPECT_EQ(layout.Sweeps[2].Samples, 10);
    EXPECT_EQ(layout.AnnouncedSamples, perChannel * 2);
}

// A gap-free file whose map announces far more samples than it holds still
// opens with what it holds, and says how much that is.
TEST(Abf2Reader, ReadsADamagedGapFreeCountAsATruncatedFile) {
    TAbf2Spec spec = TwoChannels(3);
    spec.SamplesPerEpisode = 10;
    std::vector<std::uint8_t> bytes = abf::BuildAbf2(spec, TaggedSample);
    Poke<std::int64_t>(bytes, abf::Abf2MapEntry(10) + 8, std::int64_t(1) << 40);
    MessageRecorder messages;
    const auto read = ReadAbfBytes(bytes);
    ASSERT_TRUE(read.Taken);
    ExpectTagged(read.Block(0), 0, {10});
    ExpectTagged(read.Block(1), 1, {10});
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{
                  "fixture.abf: File is truncated: 20 of 1099511627776 samples read."});
}

// Variable-length event-driven files: each sweep's length (samples of all
// channels) and start come from the synch array, the samples of the sweeps
// one after the other; the start is in fSynchTimeUnit microseconds, or in
// samples of all channels when that unit is 0. Empty sweeps show nothing.
TEST(Abf2Reader, ReadsVariableLengthSweepsFromTheSynchArray) {
    struct Case {
        float Unit;
        double UsPerStart; // 100 us per channel, 2 channels: 50 us a sample
    };
    for (const Case c : {Case{10, 10}, Case{0, 50}, Case{2.5f, 2.5}}) {
        SCOPED_TRACE(c.Unit);
        TAbf2Spec spec = TwoChannels(1);
        spec.SynchTimeUnit = c.Unit;
        spec.Synch = {{1000, 60}, {5000, 0}, {9000, 100}, {20000, 20}};
        spec.Tags = {{9020, "spike"}}; // 20 units into the second sweep stored
        MessageRecorder messages;
        const auto read = ReadSpec(spec);
        ASSERT_TRUE(read.Taken);
        // The writer numbers the sweeps it stores, the empty one among them.
        const TBlock& block = read.Block(1);
        ASSERT_EQ(block.Count(), 3);
        const int counts[] = {30, 50, 10};
        const int sweeps[] = {0, 2, 3};
        const double starts[] = {1000, 9000, 20000};
        for (int t = 0; t < 3; ++t) {
            const TTrace& trace = *block.Items(t);
            ASSERT_EQ(trace.Count(), counts[t]);
            EXPECT_EQ(trace.Get(counts[t] - 1), TaggedSample(sweeps[t], 1, counts[t] - 1));
            EXPECT_NEAR((trace.Time - DefaultStart) * Day, starts[t] * c.UsPerStart, 1);
            // The tag sits on the trace it falls in, timed from the sweep's start.
            const std::string tag = Format("Tag: spike (at %.4g ms)", 20 * c.UsPerStart / 1000);
            EXPECT_EQ(trace.Comment.find(tag) != std::string::npos, t == 1) << trace.Comment;
        }
        EXPECT_TRUE(messages.Messages.empty());
    }
}

// Episode start times: the synch array's starts when it has one for every
// episode; otherwise the episode start-to-start time.
TEST(Abf2Reader, TimesEpisodesFromTheSynchArrayOrTheStartToStartTime) {
    TAbf2Spec spec = TwoChannels(5);
    spec.StartDate = 20160802;
    spec.StartTimeMs = 77950343;
    spec.EpisodeStartToStart = 2.5f;
    spec.SynchTimeUnit = 62;
    const double fileStart = 42584 + 77950343 / 86400e3; // 2016-08-02
    const auto startsOf = [&](const TAbf2Spec& s) {
        const auto read = ReadSpec(s);
        std::vector<double> us;
        for (int t = 0; t < read.Block(0).Count(); ++t)
            us.push_back((read.Block(0).Items(t)->Time - fileStart) * Day);
        return us;
    };
    const auto regular = startsOf(spec);
    ASSERT_EQ(regular.size(), 3u);
    for (std::size_t e = 0; e < 3; ++e)
        EXPECT_NEAR(regular[e], 2.5e6 * double(e), 1);
    spec.Synch = {{16940681, 200}, {17084682, 200}, {17228683, 200}};
    const auto synched = startsOf(spec);
    ASSERT_EQ(synched.size(), 3u);
    for (std::size_t e = 0; e < 3; ++e)
        EXPECT_NEAR(synched[e], spec.Synch[e].Start * 62.0, 2);
    spec.Synch.pop_back(); // no start for the last episode: none is used
    EXPECT_NEAR(startsOf(spec)[1], 2.5e6, 1);
}

// Float samples are physical values: scale 1 whatever the gains say, and
// the blocks' range is the samples' own.
TEST(Abf2Reader, ReadsFloatSamplesAsPhysicalValues) {
    TAbf2Spec spec = TwoChannels(5);
    spec.DataFormat = 1;
    spec.Channels[0].InstrumentScale = 0.0005f;
    spec.Channels[0].TelegraphEnable = 1;
    spec.Channels[0].TelegraphGain = 10;
    const auto read = ReadAbfBytes(abf::BuildAbf2(spec, [](int e, int p, std::int64_t i) {
        return -1.25 + e + 0.5 * p + 0.001 * double(i);
    }));
    ASSERT_TRUE(read.Taken);
    const TTrace& trace = *read.Block(0).Items(2);
    EXPECT_EQ(trace.Scale, 1);
    EXPECT_FLOAT_EQ(static_cast<float>(trace.Get(99)), static_cast<float>(-1.25 + 2 + 0.099));
    EXPECT_FLOAT_EQ(static_cast<float>(read.Block(0).YMin), -1.25f);
    EXPECT_FLOAT_EQ(static_cast<float>(read.Block(0).YMax), static_cast<float>(0.75 + 0.099));
}

// The gain chain of an int16 channel: range / resolution / instrument scale
// / signal gain / programmable gain / telegraphed gain (when enabled,
// positive and finite); the stored value range is the converter's.
TEST(Abf2Reader, ScalesInt16SamplesByTheGainChain) {
    struct Case {
        const char* Name;
        float Range;
        std::int32_t Resolution;
        float Scale, Signal, Programmable;
        std::int16_t Telegraph;
        float Additional;
        double Expected;
    };
    const Case cases[] = {
        {"plain", 10, 32768, 1, 1, 1, 0, 5, 10.0 / 32768},
        {"telegraphed", 10, 32768, 0.0005f, 1, 1, 1, 5, 10.0 / (32768 * 0.0005000000237487257 * 5)},
        {"half telegraph", 10, 32768, 0.001f, 1, 1, 1, 0.5f,
         10.0 / (32768 * 0.0010000000474974513 * 0.5)},
        {"all factors", 20, 2048, 0.1f, 2, 4, 1, 2,
         20.0 / (2048 * 0.10000000149011612 * 2 * 4 * 2)},
        {"zero telegraph", 10, 32768, 1, 1, 1, 1, 0, 10.0 / 32768},
        {"zero scale", 10, 32768, 0, 1, 1, 0, 1, 1},
        {"zero resolution", 10, 0, 1, 1, 1, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TAbf2Spec spec = TwoChannels(5);
        spec.AdcRange = c.Range;
        spec.Resolution = c.Resolution;
        abf::TAbf2Channel& ch = spec.Channels[1];
        ch.InstrumentScale = c.Scale;
        ch.SignalGain = c.Signal;
        ch.ProgrammableGain = c.Programmable;
        ch.TelegraphEnable = c.Telegraph;
        ch.TelegraphGain = c.Additional;
        const auto read = ReadSpec(spec);
        ASSERT_TRUE(read.Taken);
        EXPECT_NEAR(static_cast<double>(read.Block(1).Items(0)->Scale), c.Expected,
                    1e-9 * c.Expected);
        EXPECT_EQ(static_cast<double>(read.Block(0).Items(0)->Scale),
                  c.Resolution > 0 ? double(Extended(c.Range) / c.Resolution) : 1);
        if (c.Resolution > 0) {
            EXPECT_EQ(read.Block(1).YMax, c.Resolution);
            EXPECT_EQ(read.Block(1).YMin, -c.Resolution - 1);
        }
    }
}

// A negative instrument scale factor, as some amplifier set-ups store it,
// gives a negative scale (-0.00305 here). Such a file and its twin with the
// scale and the samples negated hold the same physical values; both open
// with the same value range and view, so the drawing (which turns a trace
// of negative scale over) shows the same upright picture.
TEST(Abf2Reader, ANegativeInstrumentScaleOpensAsItsPositiveTwin) {
    for (const float offset : {0.0f, 2.5f}) {
        SCOPED_TRACE(offset);
        const auto read = [offset](float instrumentScale) {
            TAbf2Spec spec = TwoChannels(5);
            abf::TAbf2Channel& ch = spec.Channels[1];
            ch.InstrumentScale = instrumentScale;
            ch.InstrumentOffset = offset;
            ch.DisplayAmplification = 2;
            ch.DisplayOffset = 1.5f;
            const double sign = instrumentScale < 0 ? -1 : 1;
            return ReadAbfBytes(abf::BuildAbf2(spec, [sign](int sweep, int position, std::int64_t i) {
                return sign * TaggedSample(sweep, position, i);
            }));
        };
        const AbfRead upright = read(0.1f), turned = read(-0.1f);
        ASSERT_TRUE(upright.Taken && turned.Taken);
        const TBlock &a = upright.Block(1), &b = turned.Block(1);
        if (offset == 0)
            EXPECT_NEAR(static_cast<double>(b.Items(0)->Scale), -10.0 / 32768 / 0.1, 1e-9);
        // The converter's range (-32769 .. 32768 counts) turned over: the
        // same range but for one count.
        EXPECT_LT(b.YMin, b.YMax);
        EXPECT_NEAR(static_cast<double>(b.YMin), static_cast<double>(a.YMin), 0.004);
        EXPECT_NEAR(static_cast<double>(b.YMax), static_cast<double>(a.YMax), 0.004);
        EXPECT_EQ(b.ViewScale, a.ViewScale);
        // The physical value drawn at the middle of a box: its normalised
        // ordinate is -shift / scale there, and the drawing maps stored
        // values v to (v - mid) / range, turned over under a negative scale.
        const auto middleValue = [](const TBlock& block) {
            const TTrace& trace = *block.Items(0);
            const double range = static_cast<double>(block.YMax - block.YMin);
            const double mid = static_cast<double>(block.YMax + block.YMin) / 2;
            const double sign = trace.Scale < 0 ? -1 : 1;
            const double ordinate = -block.ViewShift.Y / block.ViewScale.Y;
            return (mid + sign * ordinate * range) * static_cast<double>(trace.Scale);
        };
        EXPECT_NEAR(middleValue(a), 1.5, 1e-6); // the display offset
        EXPECT_NEAR(middleValue(b), 1.5, 1e-6);
        for (int i : {0, 50, 99})
            EXPECT_FLOAT_EQ(static_cast<float>(b.Items(1)->Get(i) * b.Items(1)->Scale),
                            static_cast<float>(a.Items(1)->Get(i) * a.Items(1)->Scale));
    }
}

// What the layout carries for the common code: offsets (instrument minus
// signal offset) for int16 data, the display fields, the tags.
TEST(Abf2Reader, FillsOffsetsAndDisplayFields) {
    TAbf2Spec spec = TwoChannels(5);
    spec.Channels[1].InstrumentOffset = 2.5f;
    spec.Channels[1].SignalOffset = 0.5f;
    spec.Channels[1].DisplayAmplification = 3.5f;
    spec.Channels[1].DisplayOffset = -75;
    abf::TLayout layout;
    ASSERT_EQ(Parse(abf::BuildAbf2(spec, TaggedSample), layout), abf::TParse::Parsed);
    EXPECT_EQ(layout.Channel[0].Offset, 0);
    EXPECT_EQ(layout.Channel[1].Offset, 2);
    EXPECT_EQ(layout.Channel[0].DisplayAmplification, 1);
    EXPECT_EQ(layout.Channel[1].DisplayAmplification, 3.5f);
    EXPECT_EQ(layout.Channel[1].DisplayOffset, -75);
    EXPECT_EQ(layout.Channel[1].Physical, 1);
    spec.DataFormat = 1;
    ASSERT_EQ(Parse(abf::BuildAbf2(spec, TaggedSample), layout = {}), abf::TParse::Parsed);
    EXPECT_EQ(layout.Channel[1].Offset, 0);
    EXPECT_EQ(layout.Channel[1].Gain, 1);
}

// A tag's time is in fSynchTimeUnit microseconds, or in samples of all
// channels when that unit is 0; the layout keeps the sample (all channels)
// after the data start and the text without its padding.
TEST(Abf2Reader, PlacesTagsBySynchTimeUnit) {
    struct Case {
        float Unit;
        std::int64_t Expected; // 100 us per channel, 2 channels: 50 us a sample
    };
    for (const Case c : {Case{10, 6}, Case{0, 30}, Case{25, 15}}) {
        SCOPED_TRACE(c.Unit);
        TAbf2Spec spec = TwoChannels(3);
        spec.SynchTimeUnit = c.Unit;
        spec.Tags = {{30, "drug on"}, {0, std::string("\xB5M washout", 10)}};
        abf::TLayout layout;
        ASSERT_EQ(Parse(abf::BuildAbf2(spec, TaggedSample), layout), abf::TParse::Parsed);
        ASSERT_EQ(layout.Tags.size(), 2u);
        EXPECT_EQ(layout.Tags[0].Sample, c.Expected);
        EXPECT_EQ(layout.Tags[0].Text, "drug on");
        EXPECT_EQ(layout.Tags[1].Sample, 0);
        EXPECT_EQ(layout.Tags[1].Text, "\u00B5M washout");
    }
}

// A fractional interval stays exact: the traces get a table of times.
TEST(Abf2Reader, KeepsEachChannelsIntervalExactly) {
    TAbf2Spec spec = TwoChannels(5);
    spec.SequenceInterval = 100.0f / 3;
    const auto read = ReadSpec(spec);
    ASSERT_TRUE(read.Taken);
    const TTrace& trace = *read.Block(1).Items(0);
    ASSERT_EQ(trace.TimeCount(), -1);
    EXPECT_NEAR(static_cast<double>(trace.SampleTime(99)), 99 * double(100.0f / 3) / 1000, 1e-9);
    spec.SequenceInterval = 40;
    EXPECT_EQ(ReadSpec(spec).Block(1).Items(0)->Segment(0).Interval, 40);
}

// Texts as stored, Latin-1 decoded; a missing Strings section, an index
// outside it or an unterminated string gives an empty text ("Chan #k").
TEST(Abf2Reader, TakesNamesFromTheStringsSection) {
    TAbf2Spec spec = TwoChannels(5);
    spec.Channels[0].AdcNumber = 4;
    spec.Channels[1].Units = "\xB5V";
    abf::TAbf2Places places;
    const std::vector<std::uint8_t> good = abf::BuildAbf2(spec, TaggedSample, &places);
    {
        const auto read = ReadAbfBytes(good);
        EXPECT_EQ(read.Block(0).Name, "IN 0");
        EXPECT_EQ(read.Block(1).YUnits, "\u00B5V");
    }
    std::vector<std::uint8_t> noStrings = good;
    Poke<std::uint32_t>(noStrings, abf::Abf2MapEntry(9), 0);
    std::vector<std::uint8_t> outside = good;
    Poke<std::int32_t>(outside, static_cast<std::size_t>(places.Adc) + 74, 99);
    Poke<std::int32_t>(outside, static_cast<std::size_t>(places.Adc) + 128 + 78, -3);
    std::vector<std::uint8_t> unterminated = good;
    const std::uint32_t stringBytes =
        *reinterpret_cast<const std::uint32_t*>(good.data() + abf::Abf2MapEntry(9) + 4);
    unterminated[static_cast<std::size_t>(places.Strings) + stringBytes - 1] = 'x';
    std::vector<std::uint8_t> beyond = good;
    Poke<std::uint32_t>(beyond, abf::Abf2MapEntry(9) + 4, 0xFFFFFFFFu);
    struct Case {
        const char* Name;
        const std::vector<std::uint8_t>& Bytes;
        std::string Name0, Units1, Name1;
    };
    for (const Case& c : {Case{"no strings", noStrings, "Chan #4", "", "Chan #1"},
                          Case{"outside", outside, "Chan #4", "", "IN 1"},
                          Case{"unterminated", unterminated, "IN 0", "", "IN 1"},
                          Case{"beyond the file", beyond, "Chan #4", "", "Chan #1"}}) {
        SCOPED_TRACE(c.Name);
        MessageRecorder messages;
        const auto read = ReadAbfBytes(c.Bytes);
        ASSERT_TRUE(read.Taken);
        EXPECT_EQ(read.Block(0).Name, c.Name0);
        EXPECT_EQ(read.Block(1).YUnits, c.Units1);
        EXPECT_EQ(read.Block(1).Name, c.Name1);
        EXPECT_TRUE(messages.Messages.empty());
    }
}

// A damaged section map, Protocol or ADC section refuses the file in the
// reader's message box: nothing appended, the file counted as read.
TEST(Abf2Reader, RefusesDamagedHeadersWithAMessage) {
    abf::TAbf2Places places;
    const std::vector<std::uint8_t> good = abf::BuildAbf2(TwoChannels(5), TaggedSample, &places);
    const auto protocol = static_cast<std::size_t>(places.Protocol);
    struct Case {
        const char* Name;
        std::function<void(std::vector<std::uint8_t>&)> Damage;
        std::string Message;
    };
    const Case cases[] = {
        {"protocol beyond the file",
         [](auto& b) { Poke<std::uint32_t>(b, abf::Abf2MapEntry(0), 0xFFFFFFF0u); },
         "Damaged section map: the Protocol section lies beyond the end of the file!"},
        {"protocol too short",
         [](auto& b) { Poke<std::uint32_t>(b, abf::Abf2MapEntry(0) + 4, 20); },
         "Damaged section map: the Protocol section is too short!"},
        {"no channels", [](auto& b) { Poke<std::int64_t>(b, abf::Abf2MapEntry(1) + 8, 0); },
         "No recorded channels!"},
        {"17 channels", [](auto& b) { Poke<std::int64_t>(b, abf::Abf2MapEntry(1) + 8, 17); },
         "Too many channels (17)!"},
        {"absurd channels",
         [](auto& b) { Poke<std::int64_t>(b, abf::Abf2MapEntry(1) + 8, std::int64_t(1) << 62); },
         "Too many channels (4611686018427387904)!"},
        {"negative channels", [](auto& b) { Poke<std::int64_t>(b, abf::Abf2MapEntry(1) + 8, -2); },
         "No recorded channels!"},
        {"ADC entries beyond the file",
         [](auto& b) { Poke<std::uint32_t>(b, abf::Abf2MapEntry(1) + 4, 0xFFFFFFFFu); },
         "Damaged section map: the ADC section lies beyond the end of the file!"},
        {"ADC entries too short",
         [](auto& b) { Poke<std::uint32_t>(b, abf::Abf2MapEntry(1) + 4, 16); },
         "Damaged section map: the ADC section is too short!"},
        {"data beyond the file",
         [](auto& b) { Poke<std::uint32_t>(b, abf::Abf2MapEntry(10), 0x7FFFFFFFu); },
         "Damaged section map: the Data section lies beyond the end of the file!"},
        {"data of another size",
         [](auto& b) { Poke<std::uint32_t>(b, abf::Abf2MapEntry(10) + 4, 8); },
         "Damaged section map: the Data section does not hold samples of the data format!"},
        {"data format", [](auto& b) { Poke<std::int16_t>(b, 30, 7); }, "Unknown data format (7)!"},
        {"operation mode", [&](auto& b) { Poke<std::int16_t>(b, protocol, 9); },
         "Unknown operation mode (9)!"},
        {"zero interval", [&](auto& b) { Poke<float>(b, protocol + 2, 0); },
         "Wrong sampling interval (0)!"},
        {"NaN interval", [&](auto& b) { Poke<float>(b, protocol + 2, std::nanf("")); },
         "Wrong sampling interval (NAN)!"},
        {"cut inside the map", [](auto& b) { b.resize(200); },
         "Damaged section map: the file ends inside it!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::uint8_t> bytes = good;
        c.Damage(bytes);
        MessageRecorder messages;
        const auto read = ReadAbfBytes(bytes);
        EXPECT_TRUE(read.Taken);
        EXPECT_EQ(read.Blocks->Count(), 0);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"fixture.abf: " + c.Message});
    }
}

// The "ABF2" signature makes a file this reader's: a version-1 header
// behind it is a damaged section map, said in the reader's message box,
// nothing appended (the version-1 parser is not tried on it).
TEST(Abf2Reader, TakesTheAbf2SignatureAsItsOwnFormat) {
    auto spec = OneChannelSpec(1, 10);
    spec.Signature = "ABF2";
    MessageRecorder messages;
    const auto read = ReadAbfBytes(abf::BuildAbf(spec, TaggedSample));
    EXPECT_TRUE(read.Taken);
    EXPECT_EQ(read.Blocks->Count(), 0);
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Caption, "Reading Axon Binary data");
}

// A file cut inside its data loses the synch array and tags behind it: the
// sweeps follow the episode length, the traces get what exists and the
// truncation is reported once.
TEST(Abf2Reader, ReadsTruncatedFilesWithinTheirBounds) {
    TAbf2Spec spec = TwoChannels(5);
    spec.Synch = {{0, 200}, {1000, 200}, {2000, 200}};
    spec.Tags = {{5, "late"}};
    spec.WrittenSamples = 200 + 2 * 40 + 1;
    spec.WriteTrailingSections = false;
    MessageRecorder messages;
    const auto read = ReadSpec(spec);
    ASSERT_TRUE(read.Taken);
    ExpectTagged(read.Block(0), 0, {100, 41});
    ExpectTagged(read.Block(1), 1, {100, 40});
    EXPECT_NEAR((read.Block(0).Items(1)->Time - DefaultStart) * Day, 1e6, 1);
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"fixture.abf: File is truncated: 281 of 600 samples read."});
}

// Every prefix of a small file with all sections, and absurd counts in the
// optional sections: refused with a message or read within the bytes,
// never a crash or an allocation from a count the file cannot hold.
TEST(Abf2Reader, SurvivesEveryCutAndAbsurdCounts) {
    TAbf2Spec spec = TwoChannels(1);
    spec.SamplesPerEpisode = 20;
    spec.Synch = {{0, 40}, {100, 30}};
    spec.Tags = {{3, "t"}};
    const std::vector<std::uint8_t> good = abf::BuildAbf2(spec, TaggedSample);
    // The samples a read gives, over every block and trace.
    const auto samples = [](const auto& read) {
        std::int64_t total = 0;
        for (int b = 0; read.Taken && b < read.Blocks->Count(); ++b)
            for (int t = 0; t < read.Block(b).Count(); ++t)
                total += read.Block(b).Items(t)->Count();
        return total;
    };
    constexpr std::int64_t Whole = 40 + 30; // both sweeps, both channels
    ASSERT_EQ(samples(ReadAbfBytes(good)), Whole);
    for (std::size_t size = 0; size < good.size(); size += 7) {
        SCOPED_TRACE(size);
        MessageRecorder messages;
        const auto read =
            ReadAbfBytes(std::vector<std::uint8_t>(good.begin(), good.begin() + size));
        if (read.Taken && read.Blocks->Count() == 0) {
            EXPECT_EQ(messages.Messages.size(), 1u);
        }
        // A cut file never gives more than the whole one holds.
        EXPECT_LE(samples(read), Whole);
    }
    // An absurd tag count drops the tags; an absurd synch count drops the
    // synch array, without which these variable-length sweeps cannot be
    // told apart: the file is refused.
    for (int section : {11, 15}) {
        SCOPED_TRACE(section);
        std::vector<std::uint8_t> bytes = good;
        Poke<std::int64_t>(bytes, abf::Abf2MapEntry(section) + 8, std::int64_t(1) << 60);
        abf::TLayout layout;
        ASSERT_EQ(Parse(bytes, layout),
                  section == 11 ? abf::TParse::Parsed : abf::TParse::Reported);
        EXPECT_TRUE(layout.Tags.empty());
        EXPECT_EQ(layout.Sweeps.empty(), section == 15);
    }
    // 2^32 - 1 episodes of one sample each: read as far as the data go.
    TAbf2Spec many = TwoChannels(5);
    many.SamplesPerEpisode = 1;
    std::vector<std::uint8_t> bytes = abf::BuildAbf2(many, TaggedSample);
    Poke<std::uint32_t>(bytes, 12, 0xFFFFFFFFu);
    MessageRecorder messages;
    const auto read = ReadAbfBytes(bytes);
    ASSERT_TRUE(read.Taken);
    EXPECT_EQ(read.Block(0).Count(), 3);
}

// ---- Recordings made by acquisition software ----------------------------

namespace {

std::vector<std::string> Abf2Files() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(TestDataDir() + "/abf2"))
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

void ExpectClose(double actual, double expected, const std::string& what) {
    EXPECT_LE(std::fabs(actual - expected), 1e-6 * std::max(std::fabs(expected), 1e-6)) << what;
}

} // namespace

// Values, gains, sweeps, samples and start times as neo reads them; names
// and units as stfio (neo drops the blank of "IN 0"). The physical value
// adds neo's offset, which is zero in these recordings.
TEST(Abf2Recordings, ReadAsTheReferenceLibrariesReadThem) {
    VELMORA_REQUIRE_TESTDATA();
    const std::vector<std::string> files = Abf2Files();
    EXPECT_EQ(files.size(), 9u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const JsonValue ref =
            ParseJson(ReadFileText(TestDataDir() + "/reference/" +
                                   std::filesystem::path(file).filename().string() + ".json"));
        const JsonValue& neo = ref["neo"]["channels"];
        const JsonValue& stfio = ref["stfio"]["channels"];
        MessageRecorder messages;
        const auto read = ReadAbfFile(file);
        ASSERT_TRUE(read.Taken);
        EXPECT_TRUE(messages.Messages.empty());
        ASSERT_EQ(static_cast<std::size_t>(read.Blocks->Count()), neo.Size());
        for (std::size_t c = 0; c < neo.Size(); ++c) {
            const TBlock& block = read.Block(static_cast<int>(c));
            const JsonValue& n = neo[c];
            EXPECT_EQ(block.Name, stfio[c]["name"].StringValue);
            EXPECT_EQ(block.YUnits, stfio[c]["units"].StringValue);
            ASSERT_EQ(block.Count(), static_cast<int>(n["n_sweeps"].NumberValue));
            for (int t = 0; t < block.Count(); ++t)
                ASSERT_EQ(block.Items(t)->Count(),
                          static_cast<int>(n["samples_per_sweep"].NumberValue));
            const TTrace& first = *block.Items(0);
            const TTrace& last = *block.Items(block.Count() - 1);
            EXPECT_EQ(first.Segment(0).Interval,
                      std::lround(n["sampling_interval_s"].NumberValue * 1e6));
            ExpectClose(static_cast<double>(first.Scale), n["gain"].NumberValue, "gain");
            const double offset = n["offset"].NumberValue;
            ASSERT_EQ(offset, 0);
            for (std::size_t i = 0; i < 5; ++i) {
                if (n["raw_dtype"].StringValue == "int16") {
                    EXPECT_EQ(first.Get(static_cast<int>(i)),
                              n["sweep0_raw_first5"][i].NumberValue);
                }
                const auto at = [](const TTrace& t, int k) {
                    return static_cast<double>(t.Get(k) * t.Scale);
                };
                const int k = static_cast<int>(i);
                ExpectClose(at(first, k), n["sweep0_first5"][i].NumberValue,
                            "first sweep, first five");
                ExpectClose(at(first, first.Count() - 5 + k), n["sweep0_last5"][i].NumberValue,
                            "first sweep, last five");
                ExpectClose(at(last, k), n["last_sweep_first5"][i].NumberValue,
                            "last sweep, first five");
                ExpectClose(at(last, last.Count() - 5 + k), n["last_sweep_last5"][i].NumberValue,
                            "last sweep, last five");
            }
            ExpectSweepStartsAsNeo(block, ref["neo"]["segment_t_start_s"]);
        }
    }
}
