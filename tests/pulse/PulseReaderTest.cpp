// The Pulse reader on tree and data files written by a small builder from
// the record layout.
#include "ReaderFixtures.h"
#include "TestSupport.h"

#include "PulseReader.h"
#include "qelTools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

struct PulseRead {
    bool Taken = false;
    TBlock* Last = nullptr;
    std::unique_ptr<TBlockList> Blocks = std::make_unique<TBlockList>();
};

PulseRead Read(const std::vector<std::uint8_t>& tree, const std::vector<std::uint8_t>& data,
               const pulse::TPulseSettings& settings = {}) {
    TMemoryStream t(tree), d(data);
    PulseRead r;
    r.Taken = pulse::ReadPulse(t, d, settings, *r.Blocks, r.Last);
    return r;
}

} // namespace

TEST(PulseReader, SeriesBecomeBlocksAndSweepsTraces) {
    const auto tree = OneSeries({SweepFields(2000, 0), SweepFields(1001, 4000)});
    const auto read = Read(tree.Bytes, DataFile(2000));
    ASSERT_TRUE(read.Taken);
    ASSERT_EQ(read.Blocks->Count(), 1);
    const TBlock& b = *read.Blocks->Items(0);
    EXPECT_EQ(read.Last, &b);
    EXPECT_EQ(b.Name, "E1 [3].Cell");
    EXPECT_EQ(b.YUnits, "pA");
    EXPECT_FALSE(b.Save);
    ASSERT_EQ(b.Count(), 2);
    const TTrace& t0 = *b.Items(0);
    EXPECT_EQ(t0.Count(), 1000);
    EXPECT_EQ(t0.TimeCount(), 0);
    EXPECT_EQ(t0.Get(0), -100);
    EXPECT_EQ(t0.Get(999), 999 * 3 - 100);
    EXPECT_NEAR(static_cast<double>(t0.Scale), 1e-6, 1e-18);
    EXPECT_DOUBLE_EQ(t0.Time, 25569 + 1.0e9 / 86400);
    EXPECT_EQ(t0.Comment, "0000000000000101 Stim 3");
    EXPECT_EQ(b.Items(1)->Count(), 500); // DataPoints 1001
    EXPECT_EQ(b.Items(1)->Get(0), 1000 * 3 - 100);
    // The default marks: parameters 0, 2, 8..14, 25, 26, 29.
    ASSERT_EQ(b.Comment.Count(), 12);
    EXPECT_EQ(b.Comment.Strings(0), "StimCount");
    EXPECT_EQ(b.Comment.Strings(11), "Timer");
    EXPECT_EQ(t0.Params.Get(0), 11);
    EXPECT_EQ(t0.Params.Get(1), 2);
    EXPECT_EQ(t0.Params.Get(11), 2.5);
}

TEST(PulseReader, BigEndianTreesReverseTheStructureOnly) {
    const auto tree = OneSeries({SweepFields(20, 0)}, true);
    MessageRecorder messages;
    const auto read = Read(tree.Bytes, DataFile(10));
    ASSERT_TRUE(read.Taken);
    EXPECT_TRUE(messages.Messages.empty()); // version 8 read byte-swapped
    ASSERT_EQ(read.Blocks->Count(), 1);
    EXPECT_EQ(read.Blocks->Items(0)->Name, "E1 [3].Cell");
    ASSERT_EQ(read.Blocks->Items(0)->Count(), 1);
    EXPECT_EQ(read.Blocks->Items(0)->Items(0)->Get(9), 27 - 100);
}

TEST(PulseReader, FactorChoiceScalesAndNamesTheUnits) {
    pulse::TPulseSettings volts;
    volts.DataFactorNum = 1;
    const auto read = Read(OneSeries({SweepFields(4, 0)}).Bytes, DataFile(2), volts);
    EXPECT_NEAR(static_cast<double>(read.Blocks->Items(0)->Items(0)->Scale), 0.1, 1e-15);
    EXPECT_EQ(read.Blocks->Items(0)->YUnits, "mV");
}

TEST(PulseReader, ShortRecordsAndNoMarks) {
    pulse::TPulseSettings none;
    none.ReadParams.fill(0);
    // Group and series records too short to hold their texts, sweeps too.
    TreeBuilder t({4, 50, 100, 100});
    t.Record(0, {{0, Raw<std::int16_t>(7)}}, 1);
    t.Record(1, {}, 1);
    t.Record(2, {}, 2);
    t.Record(3, {}, 0);
    t.Record(3, {}, 0);
    const auto read = Read(t.Bytes, {}, none);
    ASSERT_EQ(read.Blocks->Count(), 1);
    const TBlock& b = *read.Blocks->Items(0);
    EXPECT_EQ(b.Name, "Unknown");
    EXPECT_EQ(b.YUnits, "p-s");
    EXPECT_EQ(b.Comment.Count(), 0);
    ASSERT_EQ(b.Count(), 2);
    EXPECT_EQ(b.Items(0)->Comment, "Unknown RecordInfo size");
    EXPECT_EQ(b.Items(0)->Count(), 0);
}

TEST(PulseReader, LevelsDecideWhatIsBuilt) {
    MessageRecorder messages;
    for (std::int32_t levels : {0, 1001, -3}) {
        TreeBuilder t(std::vector<std::int32_t>(0));
        t.Bytes.resize(4);
        t.Int(levels);
        const auto read = Read(t.Bytes, {});
        EXPECT_TRUE(read.Taken) << levels;
        EXPECT_EQ(read.Blocks->Count(), 0) << levels;
    }
    ASSERT_EQ(messages.Messages.size(), 3u);
    EXPECT_EQ(messages.Messages[0].Text, "5-Error: number of level either <= 0 or too large!");
    EXPECT_EQ(messages.Messages[0].Caption, "HEKA Pulse 7 file reading...");
    // Three levels: blocks without traces; two: no block at all.
    TreeBuilder three({4, 106, 398});
    three.Record(0, {{0, Raw<std::int16_t>(8)}}, 1);
    three.Record(1, {{0, Text("G")}}, 2);
    three.Record(2, {{122, Text("a")}}, 5);
    three.Record(2, {{122, Text("b")}}, 0);
    const auto r3 = Read(three.Bytes, {});
    ASSERT_EQ(r3.Blocks->Count(), 2);
    EXPECT_EQ(r3.Last, r3.Blocks->Items(1)); // the last block made gets its range
    EXPECT_EQ(r3.Blocks->Items(0)->Count(), 0);
    TreeBuilder two({4, 106});
    two.Record(0, {{0, Raw<std::int16_t>(8)}}, 1);
    two.Record(1, {}, 0);
    const auto r2 = Read(two.Bytes, {});
    EXPECT_EQ(r2.Blocks->Count(), 0);
    EXPECT_EQ(r2.Last, nullptr);
}

TEST(PulseReader, UnknownVersionIsReportedAndReadingGoesOn) {
    TreeBuilder t({4, 106, 398, 194});
    t.Record(0, {{0, Raw<std::int16_t>(9)}}, 1);
    t.Record(1, {}, 1);
    t.Record(2, {}, 0);
    MessageRecorder messages;
    const auto read = Read(t.Bytes, {});
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Unknown file version (9)..."});
    EXPECT_EQ(read.Blocks->Count(), 1);
}

TEST(PulseReader, CountsBeyondTheFilesGiveWhatIsThere) {
    struct Case {
        const char* What;
        std::int32_t Points, Offset;
        int Expected;
    } cases[] = {
        {"DataPoints -4", -4, 0, 0},
        {"DataPoints 2^31-1", 2147483647, 0, 10},
        {"data beyond the end", 100, 36, 1},
        {"data offset beyond the end", 10, 1000, 0},
        {"negative data offset", 10, -8, 0},
        {"DataPoints 0", 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto read = Read(OneSeries({SweepFields(c.Points, c.Offset)}).Bytes, DataFile(10));
        ASSERT_EQ(read.Blocks->Count(), 1) << c.What;
        ASSERT_EQ(read.Blocks->Items(0)->Count(), 1) << c.What;
        EXPECT_EQ(read.Blocks->Items(0)->Items(0)->Count(), c.Expected) << c.What;
    }
}

TEST(PulseReader, ATreeThatEndsEarlyEndsTheWalk) {
    const auto whole = OneSeries({SweepFields(4, 0), SweepFields(4, 0)}).Bytes;
    for (std::size_t cut : {whole.size() - 3, whole.size() - 100, std::size_t(20), std::size_t(6)}) {
        const auto read = Read(std::vector<std::uint8_t>(whole.begin(), whole.begin() + cut), DataFile(4));
        EXPECT_TRUE(read.Taken) << cut;
    }
    // A record size no file could hold.
    TreeBuilder huge({4, 2147483647});
    huge.Record(0, {{0, Raw<std::int16_t>(8)}}, 1);
    EXPECT_TRUE(Read(huge.Bytes, {}).Taken);
    EXPECT_FALSE(Read(Text("eer"), {}).Taken);
    EXPECT_FALSE(Read(Text("RIFF1234"), {}).Taken);
}

TEST(PulseReader, TheDataFileIsFoundWhateverTheCaseOfItsExtension) {
    TempDir dir;
    const auto tree = OneSeries({SweepFields(4, 0)}).Bytes;
    WriteFileBytes(dir.File("x.pul"), tree);
    TBlockList blocks;
    TBlock* last = nullptr;
    EXPECT_THROW(pulse::ReadPulse(dir.File("x.pul"), {}, blocks, last), EFOpenError); // no data file
    EXPECT_EQ(blocks.Count(), 0);
    WriteFileBytes(dir.File("x.dat"), DataFile(2, 50));
    EXPECT_EQ(pulse::DataFileFor(dir.File("x.pul")), dir.File("x.dat"));
    ASSERT_TRUE(pulse::ReadPulse(dir.File("x.pul"), {}, blocks, last));
    EXPECT_EQ(blocks.Items(0)->Items(0)->Get(0), -50);
    WriteFileBytes(dir.File("x.DAT"), DataFile(2, 70));
    EXPECT_EQ(pulse::DataFileFor(dir.File("x.pul")), dir.File("x.DAT")); // the exact one wins
}

TEST(PulseReader, ANewerHekaTreeIsWalkedWithoutHarm) {
    VELMORA_REQUIRE_TESTDATA();
    const std::string tree = TestDataDir() + "/damaged/patchmaster-tree/test_singleFP_extracted.pul";
    MessageRecorder messages;
    TFileStream t(tree, fmOpenRead);
    TMemoryStream data;
    TBlockList blocks;
    TBlock* last = nullptr;
    bool taken = false;
    EXPECT_NO_THROW(taken = pulse::ReadPulse(t, data, {}, blocks, last));
    EXPECT_TRUE(taken);
}

TEST(PulseReader, SettingsAndFilter) {
    EXPECT_EQ(pulse::FilterText(), "HEKA Pulse 7 (?>) files (*.pul)|*.pul");
    auto ini = OpenPlacementIni();
    ini->EraseSection("HEKA Pulse 7");
    pulse::TPulseSettings s;
    s.DataFactorNum = 1;
    s.ReadParams[1] = 1;
    s.Save(*ini);
    EXPECT_EQ(ini->ReadString("HEKA Pulse 7", "DataFactorNum", ""), "1");
    pulse::TPulseSettings loaded;
    loaded.Load(*ini);
    EXPECT_EQ(loaded.DataFactorNum, 1);
    EXPECT_EQ(loaded.ReadParams, s.ReadParams);
    // The stored factor counts modulo 2; absent or no number gives 0.
    for (const auto& [stored, expected] : std::vector<std::pair<std::string, int>>{
             {"3", 1}, {"2", 0}, {"-1", 1}, {"x", 0}, {"", 0}}) {
        ini->WriteString("HEKA Pulse 7", "DataFactorNum", stored);
        pulse::TPulseSettings read;
        read.DataFactorNum = 1;
        read.Load(*ini);
        EXPECT_EQ(read.DataFactorNum, expected) << stored;
    }
}
