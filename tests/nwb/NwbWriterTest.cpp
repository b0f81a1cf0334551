// The NWB writer on blocks built for its cases, read back through HDF5.
#include "NwbFixtures.h"
#include "NwbReadBack.h"

#include "qelSysUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Saves the blocks under name in dir and returns the path. A failed save counts as a test failure
// that carries the writer's reason, but the path is still returned, so the read-back checks that
// follow still run and report what is missing. Compression is on unless a test asks for plain
// data.
std::string Save(const TempDir& dir, const std::string& name,
                 const std::vector<const TBlock*>& blocks, bool compress = true) {
    const std::string path = dir.File(name);
    std::string why;
    EXPECT_TRUE(nwb::SaveNwbFile(path, blocks, compress, &why)) << why;
    return path;
}

// Runs with the process in another time zone, given as a POSIX rule so no
// zone files are needed.
class TimeZone {
public:
    // Keeps any TZ already set, then installs the new rule. tzset makes the C library's local-time
    // functions use it at once rather than a value cached earlier.
    explicit TimeZone(const char* zone) {
        // The old value is copied into FOld before setenv, because changing the environment can
        // invalidate the pointer getenv returned.
        if (const char* old = std::getenv("TZ"))
            FOld = old, FHadOld = true;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    // Puts back the earlier TZ, or removes TZ if there was none, and calls tzset again so the
    // tests that follow run in the process's own zone.
    ~TimeZone() {
        FHadOld ? ::setenv("TZ", FOld.c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }

private:
    // FHadOld separates an empty TZ from no TZ, so the destructor can unset it rather than set it
    // empty.
    std::string FOld;
    bool FHadOld = false;
};

// Builds a TDateTime for a UTC calendar date. timegm gives seconds since 1970, which are floored
// to whole days and shifted by 25569 into TDateTime day numbers; the hours become the fraction of
// the day. For example, OleDate(1970, 1, 1) is 25569, and hours 9.25 add 0.3854 of a day, which is
// 09:15.
TDateTime OleDate(int y, int m, int d, double hours = 0) {
    // Zero-initialised, so hour, minute and second are 0 and timegm sees midnight.
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    return std::floor(static_cast<double>(timegm(&t)) / 86400.0) + 25569 + hours / 24;
}

} // namespace

// Writes the mixed recording twice, once compressed and once plain, and reads each file back
// completely. SCOPED_TRACE tags any failure with its variant.
TEST(NwbWriter, EveryValueTimeAndNameComesBack) {
    TempDir dir;
    const auto blocks = MixedRecording();
    for (bool compress : {true, false}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        const std::string path =
            Save(dir, compress ? "mixed-c.nwb" : "mixed-p.nwb", Pointers(blocks), compress);
        ExpectFileHoldsBlocks(path, Pointers(blocks));
    }
}

// The channels of one sweep (same trace number, same start) share a sweep
// number; numbers count from 0 in order of first appearance.
TEST(NwbWriter, ChannelsOfOneSweepShareItsNumber) {
    TempDir dir;
    const auto blocks = MixedRecording();
    NwbFile file(Save(dir, "sweeps.nwb", Pointers(blocks)));
    // b1 and b2 share sweeps 0 to 2, so their traces form the same sweeps. b3's traces take new
    // numbers 3 to 5, and b4's single trace takes 6, following on in order of first appearance.
    const std::vector<std::pair<const char*, std::int64_t>> expected = {
        {"b1_t1", 0}, {"b1_t2", 1}, {"b1_t3", 2}, {"b2_t1", 0}, {"b2_t2", 1},
        {"b2_t3", 2}, {"b3_t1", 3}, {"b3_t2", 4}, {"b3_t3", 5}, {"b4_t1", 6},
    };
    // Reads sweep_number from each series group under /acquisition.
    for (const auto& [series, number] : expected)
        EXPECT_EQ(file.UIntAttr(std::string("/acquisition/") + series, "sweep_number"), number)
            << series;
}

// Chunking and compression depend on the flag and on the series' length. The 10000-sample data and
// b2's timestamps are compressed, the 300-sample data is not, and with compression off not even
// the long data is.
TEST(NwbWriter, LongSeriesAreChunkedAndCompressed) {
    TempDir dir;
    const auto blocks = MixedRecording();
    NwbFile file(Save(dir, "chunks.nwb", Pointers(blocks)));
    EXPECT_TRUE(file.DataType("/acquisition/b1_t1/data").Compressed); // 10000 samples
    EXPECT_TRUE(file.DataType("/acquisition/b2_t1/timestamps").Compressed);
    EXPECT_FALSE(file.DataType("/acquisition/b3_t1/data").Compressed); // 300 samples
    NwbFile plain(Save(dir, "plain.nwb", Pointers(blocks), false));
    EXPECT_FALSE(plain.DataType("/acquisition/b1_t1/data").Compressed);
}

// Each case maps a block's unit text to the series kind, the NWB unit name and the factor that
// converts a stored value into that unit.
TEST(NwbWriter, SeriesTypesFollowTheBlockUnits) {
    struct TCase {
        const char* Units;
        nwb::TSeriesKind Kind;
        const char* Unit;
        double Factor;
    };
    // The m, u and UTF-8 micro prefixes scale volts and amperes. Units that are neither, such as
    // upper-case MV (not millivolts), p-s, degC and the empty unit, give PatchClamp with the text
    // kept and factor 1. The micro-ampere literal is split so that "A" is not read as part of the
    // \xB5 hex escape.
    const TCase cases[] = {
        {"V", nwb::TSeriesKind::CurrentClamp, "volts", 1},
        {"mV", nwb::TSeriesKind::CurrentClamp, "volts", 1e-3},
        {"uV", nwb::TSeriesKind::CurrentClamp, "volts", 1e-6},
        {"\xC2\xB5V", nwb::TSeriesKind::CurrentClamp, "volts", 1e-6},
        {"A", nwb::TSeriesKind::VoltageClamp, "amperes", 1},
        {"mA", nwb::TSeriesKind::VoltageClamp, "amperes", 1e-3},
        {"uA", nwb::TSeriesKind::VoltageClamp, "amperes", 1e-6},
        {"\xC2\xB5"
         "A",
         nwb::TSeriesKind::VoltageClamp, "amperes", 1e-6},
        {"nA", nwb::TSeriesKind::VoltageClamp, "amperes", 1e-9},
        {"pA", nwb::TSeriesKind::VoltageClamp, "amperes", 1e-12},
        {"MV", nwb::TSeriesKind::PatchClamp, "MV", 1},
        {"p-s", nwb::TSeriesKind::PatchClamp, "p-s", 1},
        {"degC", nwb::TSeriesKind::PatchClamp, "degC", 1},
        {"", nwb::TSeriesKind::PatchClamp, "", 1},
    };
    for (const TCase& c : cases) {
        const nwb::TSeriesUnits units = nwb::SeriesUnits(c.Units);
        EXPECT_EQ(units.Kind, c.Kind) << c.Units;
        EXPECT_EQ(units.Unit, c.Unit) << c.Units;
        // The factor is compared exactly, so SeriesUnits must produce the same double as the
        // literal, for example 1e-3.
        EXPECT_EQ(units.Factor, c.Factor) << c.Units;
    }
    // These are the neurodata_type names the writer stores for each kind.
    EXPECT_STREQ(nwb::SeriesTypeName(nwb::TSeriesKind::CurrentClamp), "CurrentClampSeries");
    EXPECT_STREQ(nwb::SeriesTypeName(nwb::TSeriesKind::VoltageClamp), "VoltageClampSeries");
    EXPECT_STREQ(nwb::SeriesTypeName(nwb::TSeriesKind::PatchClamp), "PatchClampSeries");
}

// EvenRate gives the rate in Hz when the samples are evenly spaced, and 0 otherwise. A segment
// {50, 100} gives 1e6 / 50 = 20000, so segment intervals are in microseconds.
TEST(NwbWriter, EvenlySpacedTimesGiveARate) {
    struct TCase {
        const char* What;
        std::unique_ptr<TTrace> Trace;
        double Rate;
    };
    std::vector<TCase> cases;
    cases.push_back({"one segment", SegmentTrace(100, dtSmallInt, {{50, 100}}, 0), 20000});
    // Two segments, 30 and 70 samples, both at 40 µs: one spacing over all 100 samples, so 25000
    // Hz.
    cases.push_back({"two segments of one interval",
                     SegmentTrace(100, dtSmallInt, {{40, 30}, {40, 70}}, 0), 25000});
    // The two spacings both fall within the 100 samples, so the trace is uneven and the rate is 0.
    cases.push_back({"two intervals", SegmentTrace(100, dtSmallInt, {{40, 30}, {80, 70}}, 0), 0});
    // The first segment already covers all 100 samples, so the 80 µs segment past them does not
    // count.
    cases.push_back({"a second interval past the samples",
                     SegmentTrace(100, dtSmallInt, {{40, 100}, {80, 5}}, 0), 25000});
    // A zero interval gives 0 rather than dividing by zero.
    cases.push_back({"a zero interval", SegmentTrace(100, dtSmallInt, {{0, 100}}, 0), 0});
    // A segment with no samples does not make the spacing uneven, even with another interval.
    cases.push_back({"an empty segment of another interval first",
                     SegmentTrace(100, dtSmallInt, {{80, 0}, {40, 100}}, 0), 25000});
    // Without segments there is no spacing, so the rate is 0.
    cases.push_back({"no segments", SegmentTrace(100, dtSmallInt, {}, 0), 0});
    // Table times are in milliseconds: 0.0125 ms per sample is 12.5 µs, which is 80 kHz.
    cases.push_back({"a table at 80 kHz",
                     TableTrace(
                         1000, dtSmallInt, [](int i) { return 0.0125L * i; }, 0),
                     80000});
    cases.push_back({"a table at 30 kHz",
                     TableTrace(
                         1000, dtSmallInt, [](int i) { return i / 30.0L; }, 0),
                     30000});
    // Moving one sample by 1e-6 ms (one nanosecond) is enough to make the table uneven.
    cases.push_back(
        {"an uneven table",
         TableTrace(
             1000, dtSmallInt, [](int i) { return 0.0125L * i + (i == 500 ? 0.000001L : 0); }, 0),
         0});
    // Equal times give no positive step, so the rate is 0.
    cases.push_back({"a table that stands still",
                     TableTrace(
                         10, dtSmallInt, [](int) { return 3.0L; }, 0),
                     0});
    // The tolerance is relative to the expected rate, so the zero cases must come back exactly 0.
    for (const TCase& c : cases)
        EXPECT_NEAR(nwb::EvenRate(*c.Trace), c.Rate, c.Rate * 1e-12) << c.What;
}

// IsoLocalTime gives microseconds and the offset the zone has on that date. CET gives +01:00 in
// January and +02:00 in July, EST/EDT gives -05:00 and -04:00, and the POSIX rule IST-5:30 gives
// +05:30. The 2020 case falls on a leap day.
TEST(NwbWriter, SessionTimesCarryTheLocalOffsetOfTheirDate) {
    struct TCase {
        const char* Zone;
        TDateTime Local;
        const char* Text;
    };
    // In the first UTC0 case, day 1 plus 86400 s less 0.4 µs is 0.4 µs before the end of day 1, so
    // rounding carries it to midnight of 1900-01-01.
    const TCase cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", OleDate(2024, 1, 15, 9.25),
         "2024-01-15T09:15:00.000000+01:00"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", OleDate(2024, 7, 15, 9.25),
         "2024-07-15T09:15:00.000000+02:00"},
        {"EST5EDT,M3.2.0,M11.1.0", OleDate(2023, 12, 31, 23.5), "2023-12-31T23:30:00.000000-05:00"},
        {"EST5EDT,M3.2.0,M11.1.0", OleDate(2023, 6, 1, 0), "2023-06-01T00:00:00.000000-04:00"},
        {"IST-5:30", OleDate(2020, 2, 29, 12), "2020-02-29T12:00:00.000000+05:30"},
        // Rounded to the microsecond, into the next day (near day 0, where
        // the time model holds that precision).
        {"UTC0", 1 + (86400 - 0.0000004) / 86400, "1900-01-01T00:00:00.000000+00:00"},
        {"UTC0", OleDate(2010, 5, 6, 1) + 0.123456 / 86400, "2010-05-06T01:00:00.123456+00:00"},
    };
    for (const TCase& c : cases) {
        // One TimeZone per case. Its destructor restores TZ at the end of each iteration, before
        // the next zone is set.
        TimeZone zone(c.Zone);
        EXPECT_EQ(nwb::IsoLocalTime(c.Local), c.Text) << c.Zone;
    }
}

// Readers that give only a time of day leave the date to the source file:
// its modification day, local time.
TEST(NwbWriter, TimesOfDayAreDatedByTheSourceFile) {
    // The whole test runs in CET/CEST, so both the file's day and the session offset are local.
    TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    TempDir dir;
    const std::string source = dir.File("cell.dat");
    WriteFileBytes(source, {1, 2, 3});
    // 2023-06-15 23:30 local (21:30 UTC): the local day is the 15th.
    std::tm when{};
    // The fields mean 2023-06 (year 123 counts from 1900, month 5 counts from 0). tm_isdst -1 lets
    // mktime decide whether daylight time applies, so 23:30 is read as CEST.
    when.tm_year = 123, when.tm_mon = 5, when.tm_mday = 15, when.tm_hour = 23, when.tm_min = 30,
    when.tm_isdst = -1;
    // The access and modification times are both set to that instant, with zero nanoseconds.
    const timespec times[2] = {{std::mktime(&when), 0}, {std::mktime(&when), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    // FileDay is the local modification day as a TDateTime at midnight.
    EXPECT_EQ(nwb::FileDay(source), OleDate(2023, 6, 15));

    std::vector<std::unique_ptr<TBlock>> blocks;
    blocks.push_back(MakeBlock("cell", "mV"));
    blocks.back()->SourceFile = source;
    // Reader times here are fractions of a day with no date: 10.5 / 24 is 10:30.
    blocks.back()->Add(SegmentTrace(20, dtSmallInt, {{100, 20}}, 10.5 / 24)); // 10:30
    blocks.back()->Add(SegmentTrace(20, dtSmallInt, {{100, 20}}, 9.75 / 24)); // 09:45, the earliest
    const std::string path = Save(dir, "times.nwb", Pointers(blocks));
    NwbFile file(path);
    // The session starts at the earliest trace, 09:45 on the file's day. In June under CEST that
    // is +02:00, and the reference time is the same.
    EXPECT_EQ(file.Text("/session_start_time"), "2023-06-15T09:45:00.000000+02:00");
    EXPECT_EQ(file.Text("/timestamps_reference_time"), "2023-06-15T09:45:00.000000+02:00");
    // starting_time is in seconds from the session start: 10:30 is 45 × 60 = 2700 s after 09:45,
    // and the 09:45 trace itself is 0.
    EXPECT_NEAR(file.Double("/acquisition/b1_t1/starting_time"), 45 * 60, 1e-6);
    EXPECT_NEAR(file.Double("/acquisition/b1_t2/starting_time"), 0, 1e-6);
    // The description names the source file without its folder.
    EXPECT_EQ(file.Text("/session_description"), "Converted by Velmora from cell.dat");
    ExpectFileHoldsBlocks(path, Pointers(blocks));
}

// Block names become descriptions, never HDF5 paths, so "/" and "." are
// kept as they are.
TEST(NwbWriter, BlockNamesWithPathCharactersStayText) {
    TempDir dir;
    std::vector<std::unique_ptr<TBlock>> blocks;
    // The names include separators, dot entries and a bare "/", each of which would change meaning
    // as an HDF5 path. Each block gets one short trace so it is written as a series.
    for (const char* name : {"a/b", ".", "..", "x.y/z", "/", "cell 1.Vm"}) {
        blocks.push_back(MakeBlock(name, "mV"));
        blocks.back()->Add(SegmentTrace(10, dtSmallInt, {{100, 10}}, SweepTime(0)));
    }
    const std::string path = Save(dir, "names.nwb", Pointers(blocks));
    ExpectFileHoldsBlocks(path, Pointers(blocks));
}

// Covers the edge cases the validator should accept: names with path characters and
// single-precision nA data, a block with no traces, and a file with no blocks at all.
TEST(NwbWriter, WrittenFilesPassTheNwbValidator) {
    VELMORA_REQUIRE_NWB_VALIDATOR();
    TempDir dir;
    const auto mixed = MixedRecording();
    std::vector<std::unique_ptr<TBlock>> names;
    for (const char* name : {"a/b", ".", ".."}) {
        names.push_back(MakeBlock(name, "nA"));
        names.back()->Add(SegmentTrace(10, dtSingle, {{100, 10}}, SweepTime(0)));
    }
    std::vector<std::unique_ptr<TBlock>> empty;
    empty.push_back(MakeBlock("empty", "mV"));
    const std::vector<std::string> files = {
        Save(dir, "mixed.nwb", Pointers(mixed)),
        Save(dir, "names.nwb", Pointers(names)),
        Save(dir, "empty.nwb", Pointers(empty)),
        Save(dir, "nothing.nwb", {}),
    };
    const auto [status, output] = ValidateNwb(dir, files);
    EXPECT_EQ(status, 0) << output;
    // Status 0 alone does not show that every file was checked, so each path must be reported as
    // valid in the output.
    for (const std::string& file : files)
        EXPECT_NE(output.find(file + ": valid"), std::string::npos) << output;
}
