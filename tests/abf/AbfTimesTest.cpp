// When recordings and their sweeps began, in both layouts: the date, the
// milliseconds and the synch array of version-1 files as of version-2 ones,
// the tags on the sweep they fall in, and date fields that are no dates.
#include "Abf2Writer.h"
#include "AbfFixtures.h"

#include "qelSysUtils.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

constexpr double DayUs = 86400e6;
// Days from 1899-12-30 (the OLE Automation epoch), computed once.
constexpr double December14of2018 = 43448;
constexpr double March15of2024 = 45366;

// The version-1 twin of testdata's abf2/pclamp11_4ch.abf: its four channels
// of ten episodes of 4000 samples at 50 us, its start (2018-12-14
// 20:36:12.308: lFileStartTime 74172, nFileStartMillisecs 308) and its
// synch array (a sweep every 64000 units of 3.125 us: 0.2 s); its episode
// start-to-start time is 0, as that file's is.
abf::TAbfSpec Pclamp11Twin() {
    abf::TAbfSpec spec;
    spec.Sequence = {0, 1, 2, 3};
    spec.Episodes = 10;
    spec.SamplesPerEpisode = 4000;
    spec.Interval = 12.5f; // between conversions: 50 us per channel
    spec.EpisodeStartToStart = 0;
    spec.StartDate = 20181214;
    spec.StartTime = 74172;
    spec.StartMillisecs = 308;
    spec.SynchTimeUnit = 3.125f;
    for (std::int32_t e = 0; e < 10; ++e)
        spec.Synch.push_back({e * 64000, 16000});
    return spec;
}

// Reads a two-episode file and expects its samples and its first sweep's
// time, with no message.
void ExpectReadAt(const std::vector<std::uint8_t>& bytes, double expected) {
    MessageRecorder messages;
    const auto read = ReadAbfBytes(bytes);
    ASSERT_TRUE(read.Taken);
    EXPECT_TRUE(messages.Messages.empty());
    ASSERT_EQ(read.Block(0).Count(), 2);
    EXPECT_EQ(read.Block(0).Items(1)->Get(9), TaggedSample(1, 0, 9));
    EXPECT_NEAR(read.Block(0).Items(0)->Time, expected, 1e-9);
}

} // namespace

// The twin gives its sweeps the times its version-2 original has: the date,
// the milliseconds and each sweep's start from the synch array.
TEST(AbfTimes, Version1SweepsTakeDateMillisecondsAndSynchStarts) {
    const auto read = ReadAbfBytes(abf::BuildAbf(Pclamp11Twin(), TaggedSample));
    ASSERT_TRUE(read.Taken);
    ASSERT_EQ(read.Blocks->Count(), 4);
    const double start = December14of2018 + 74172308 / 86400e3;
    for (int b = 0; b < 4; ++b) {
        ASSERT_EQ(read.Block(b).Count(), 10);
        for (int e = 0; e < 10; ++e)
            EXPECT_NEAR((read.Block(b).Items(e)->Time - start) * DayUs, 200000.0 * e, 1)
                << "block " << b << " sweep " << e;
    }
    EXPECT_EQ(read.Block(3).Items(9)->Get(3999), TaggedSample(9, 3, 3999));
    if (TestDataDir().empty())
        return;
    const auto original = ReadAbfFile(TestDataDir() + "/abf2/pclamp11_4ch.abf");
    ASSERT_EQ(original.Blocks->Count(), 4);
    ASSERT_EQ(original.Block(0).Count(), 10);
    for (int e = 0; e < 10; ++e)
        EXPECT_NEAR((read.Block(0).Items(e)->Time - original.Block(0).Items(e)->Time) * DayUs, 0, 1)
            << "sweep " << e;
}

// Without a synch array the sweeps of a dated file follow the episode
// start-to-start time; a synch array with fewer entries than episodes
// gives no starts.
TEST(AbfTimes, Version1SweepsWithoutSynchStartsFollowTheStartToStartTime) {
    abf::TAbfSpec spec = Pclamp11Twin();
    spec.EpisodeStartToStart = 1.5f;
    spec.Synch.resize(9);
    const auto read = ReadAbfBytes(abf::BuildAbf(spec, TaggedSample));
    ASSERT_TRUE(read.Taken);
    const double start = December14of2018 + 74172308 / 86400e3;
    for (int e = 0; e < 10; ++e)
        EXPECT_NEAR((read.Block(0).Items(e)->Time - start) * DayUs, 1.5e6 * e, 1) << e;
}

// A tag lands on the sweep whose time it falls in (from its start to the
// next sweep's), also where the sweeps are timed by the synch array alone.
TEST(AbfTimes, Version1TagsLandOnTheSweepTheyFallIn) {
    abf::TAbfSpec spec = Pclamp11Twin();
    spec.Tags = {{64000 * 3 + 32, "third"}, {64000 * 9 + 64, "last"}};
    const auto read = ReadAbfBytes(abf::BuildAbf(spec, TaggedSample));
    ASSERT_TRUE(read.Taken);
    for (int e = 0; e < 10; ++e) {
        const std::string& comment = read.Block(2).Items(e)->Comment;
        // 32 units of 3.125 us: 0.1 ms into the sweep.
        EXPECT_EQ(comment == "Tag: third (at 0.1 ms)", e == 3) << e << ": " << comment;
        EXPECT_EQ(comment == "Tag: last (at 0.2 ms)", e == 9) << e << ": " << comment;
    }
}

// multichannelAbf1WithTags.abf starts a sweep every 2 s (its synch array;
// its start-to-start time is 0) and holds two tags, at 173.98 s and
// 294.86 s; its synch array and tag section, read once by hand, put them
// after the starts of sweeps 87 and 148 (counted from 1), before the next.
TEST(AbfTimes, TheTagsOfARealRecordingLandOnTheirSweeps) {
    VELMORA_REQUIRE_TESTDATA();
    MessageRecorder messages;
    const auto read = ReadAbfFile(TestDataDir() + "/abf1/multichannelAbf1WithTags.abf");
    ASSERT_TRUE(read.Taken);
    EXPECT_TRUE(messages.Messages.empty());
    ASSERT_EQ(read.Blocks->Count(), 2);
    for (int b = 0; b < 2; ++b) {
        const TBlock& block = read.Block(b);
        ASSERT_EQ(block.Count(), 187);
        for (int t = 0; t < block.Count(); ++t) {
            const std::string& comment = block.Items(t)->Comment;
            EXPECT_EQ(comment.find("Tag: +TGOT") != std::string::npos, t == 86) << t;
            EXPECT_EQ(comment.find("Tag: -TGOT") != std::string::npos, t == 147) << t;
        }
        // 2016-12-05 12:40:20.701 (pyABF's start), sweep 87 at 172 s.
        const double start = 42709 + (12 * 3600 + 40 * 60 + 20.701) / 86400;
        EXPECT_NEAR((block.Items(0)->Time - start) * DayUs, 0, 1);
        EXPECT_NEAR((block.Items(86)->Time - start) * DayUs, 172e6, 1);
    }
}

// A date or time field that is no date or time gives no recording date
// (a time of day alone, or nothing when the time is none), never a refusal
// or an invented year; the samples are read.
TEST(AbfTimes, DatesThatAreNoDatesGiveNoRecordingDate) {
    const double hour = 1.0 / 24;
    struct Version2 {
        const char* What;
        std::uint32_t Date, TimeMs;
        double Expected;
    } version2[] = {
        {"a date and a time", 20240315, 3600000, March15of2024 + hour},
        {"all bits set", 0xFFFFFFFFu, 0xFFFFFFFFu, 0},
        {"no date", 0xFFFFFFFFu, 3600000, hour},
        {"no time", 20240315, 0xFFFFFFFFu, 0},
        {"a day past midnight", 20240315, 86400000, 0},
        {"the 31st of February", 20240231, 3600000, hour},
        {"a six-digit date", 240315, 3600000, hour},
        {"the 29th of February of a leap year", 20240229, 0, March15of2024 - 15},
    };
    for (const Version2& c : version2) {
        SCOPED_TRACE(c.What);
        abf::TAbf2Spec spec;
        spec.Episodes = 2;
        spec.SamplesPerEpisode = 10;
        spec.StartDate = c.Date;
        spec.StartTimeMs = c.TimeMs;
        spec.EpisodeStartToStart = 0;
        ExpectReadAt(abf::BuildAbf2(spec, TaggedSample), c.Expected);
    }
    struct Version1 {
        const char* What;
        std::int32_t Date, Seconds;
        std::int16_t Milliseconds;
        double Expected;
    } version1[] = {
        {"a date, seconds and milliseconds", 20240315, 3600, 5, March15of2024 + 3600005 / 86400e3},
        {"date and time -1", -1, -1, 0, 0},
        {"a day of seconds", 20240315, 86400, 0, 0},
        {"a second of milliseconds", 20240315, 3600, 1000, 0},
        {"negative milliseconds", 20240315, 3600, -1, 0},
        {"no date", 0, 3600, 250, (3600 + 0.25) / 86400},
        {"the 13th month", 20241301, 3600, 0, hour},
    };
    for (const Version1& c : version1) {
        SCOPED_TRACE(c.What);
        abf::TAbfSpec spec = OneChannelSpec(2, 10);
        spec.StartDate = c.Date;
        spec.StartTime = c.Seconds;
        spec.StartMillisecs = c.Milliseconds;
        spec.EpisodeStartToStart = 0;
        ExpectReadAt(abf::BuildAbf(spec, TaggedSample), c.Expected);
    }
}

// invalidDate-abf1.abf stores -1 as its date and its time: its 50 episodes
// are read, with no recording date.
TEST(AbfTimes, ARealFileWithAnInvalidDateIsRead) {
    VELMORA_REQUIRE_TESTDATA();
    MessageRecorder messages;
    const auto read = ReadAbfFile(TestDataDir() + "/damaged/invalidDate-abf1.abf");
    ASSERT_TRUE(read.Taken);
    EXPECT_TRUE(messages.Messages.empty()) << messages.Texts().front();
    ASSERT_EQ(read.Blocks->Count(), 1);
    ASSERT_EQ(read.Block(0).Count(), 50);
    for (int t = 0; t < 50; ++t)
        EXPECT_EQ(read.Block(0).Items(t)->Time, 0) << t;
}

// Variable-length event-driven sweeps lie one after the other and only the
// synch array tells where each ends: without it (here the section is left
// out, as a file cut after its data loses it) the file is refused with a
// message, never read as invented sweeps. Both layouts alike.
TEST(AbfTimes, VariableLengthSweepsWithoutTheirSynchArrayAreRefused) {
    const std::string message =
        "fixture.abf: No synch array: the variable-length sweeps cannot be told apart!";
    {
        abf::TAbf2Spec spec;
        spec.OperationMode = 1;
        spec.Synch = {{0, 1000}, {5000, 2000}};
        spec.WriteTrailingSections = false;
        MessageRecorder messages;
        const auto read = ReadAbfBytes(abf::BuildAbf2(spec, TaggedSample));
        EXPECT_TRUE(read.Taken);
        EXPECT_EQ(read.Blocks->Count(), 0);
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{message});
    }
    abf::TAbfSpec spec = OneChannelSpec(3, 100);
    spec.OperationMode = 1;
    for (const bool withSynch : {false, true}) {
        SCOPED_TRACE(withSynch);
        spec.Synch.clear();
        if (withSynch)
            spec.Synch = {{0, 100}, {1000, 100}, {2000, 100}};
        MessageRecorder messages;
        const auto read = ReadAbfBytes(abf::BuildAbf(spec, TaggedSample));
        EXPECT_TRUE(read.Taken);
        if (withSynch) {
            ASSERT_EQ(read.Blocks->Count(), 1);
            EXPECT_EQ(read.Block(0).Count(), 3);
            EXPECT_TRUE(messages.Messages.empty());
        } else {
            EXPECT_EQ(read.Blocks->Count(), 0);
            EXPECT_EQ(messages.Texts(), std::vector<std::string>{message});
        }
    }
}
