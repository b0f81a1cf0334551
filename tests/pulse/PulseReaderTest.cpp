// The Pulse reader on tree and data files written by a small builder from
// the record layout.
#include "ReaderFixtures.h"
#include "TestSupport.h"

#include "PulseReader.h"
#include "ReaderSettings.h"
#include "qelReadLimits.h"
#include "qelTools.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

// Holds one read's outcome: whether the reader took the tree, the block it reported as last, and
// the blocks it appended. The list sits behind a pointer so it keeps its address when Read returns
// the struct, and Last still points into a list that exists.
struct PulseRead {
    bool Taken = false;
    TBlock* Last = nullptr;
    std::unique_ptr<TBlockList> Blocks = std::make_unique<TBlockList>();
};

// Wraps the two byte vectors in memory streams and reads them as a file named "t.pul". That name
// is why the expected messages below begin with "t.pul: ".
PulseRead Read(const std::vector<std::uint8_t>& tree, const std::vector<std::uint8_t>& data,
               const pulse::TPulseSettings& settings = {}) {
    TMemoryStream t(tree), d(data);
    PulseRead r;
    r.Taken = pulse::ReadPulse(t, d, "t.pul", settings, *r.Blocks, r.Last);
    return r;
}

} // namespace

// One series with two sweeps. Each trace holds half of DataPoints, rounded down: 2000 gives 1000
// and 1001 gives 500. The expected values show that data word k holds 3k - 100. So the second
// sweep's offset 4000 starts its trace at word 1000, and Get(0) gives 1000 * 3 - 100.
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
    // The sweep time is a day count: 1e9 seconds divided by 86400 seconds a day, added to 25569.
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

// Passing true builds the tree big-endian. No message means version 8 was still recognised. The
// sample at index 9 is 9 * 3 - 100, the same value the little-endian data file gives, so the data
// words are not swapped.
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

// DataFactorNum 1 gives the trace a scale of 0.1 and names the units mV. With the default
// settings, the first test gets 1e-6 and pA.
TEST(PulseReader, FactorChoiceScalesAndNamesTheUnits) {
    pulse::TPulseSettings volts;
    volts.DataFactorNum = 1;
    const auto read = Read(OneSeries({SweepFields(4, 0)}).Bytes, DataFile(2), volts);
    EXPECT_NEAR(static_cast<double>(read.Blocks->Items(0)->Items(0)->Scale), 0.1, 1e-15);
    EXPECT_EQ(read.Blocks->Items(0)->YUnits, "mV");
}

// The builder's vector gives one record size per tree level. Record takes the level, the fields as
// (offset, bytes) pairs, and the number of children. With every ReadParams entry zero, the block
// gets no marks.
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
    // The data file is empty here, so both traces stay without samples.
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

// Each of the three level counts writes the four-byte start and then a bad level count. Each is
// still taken, builds nothing and gives one message. Only the first message's text is checked.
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
    EXPECT_EQ(messages.Messages[0].Text,
              "t.pul: 5-Error: number of level either <= 0 or too large!");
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

// The version field at offset 0 of the level-0 record holds 9. The only message names that
// version, and the group, series and sweep below it still give one block.
TEST(PulseReader, UnknownVersionIsReportedAndReadingGoesOn) {
    TreeBuilder t({4, 106, 398, 194});
    t.Record(0, {{0, Raw<std::int16_t>(9)}}, 1);
    t.Record(1, {}, 1);
    t.Record(2, {}, 0);
    MessageRecorder messages;
    const auto read = Read(t.Bytes, {});
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"t.pul: Unknown file version (9)..."});
    EXPECT_EQ(read.Blocks->Count(), 1);
}

// Each case is one sweep over a data file of 10 samples. A negative count gives nothing. A huge
// count is cut to the 10 samples present. 100 points at offset 36 leave 1 sample. An offset past
// the end or below zero gives none.
TEST(PulseReader, CountsBeyondTheFilesGiveWhatIsThere) {
    MessageRecorder messages; // data beyond the data file are reported
    struct Case {
        const char* What;
        std::int32_t Points, Offset;
        int Expected;
    } cases[] = {
        {"DataPoints -4", -4, 0, 0},         {"DataPoints 2^31-1", 2147483647, 0, 10},
        {"data beyond the end", 100, 36, 1}, {"data offset beyond the end", 10, 1000, 0},
        {"negative data offset", 10, -8, 0}, {"DataPoints 0", 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto read = Read(OneSeries({SweepFields(c.Points, c.Offset)}).Bytes, DataFile(10));
        ASSERT_EQ(read.Blocks->Count(), 1) << c.What;
        ASSERT_EQ(read.Blocks->Items(0)->Count(), 1) << c.What;
        EXPECT_EQ(read.Blocks->Items(0)->Items(0)->Count(), c.Expected) << c.What;
    }
}

// A tree that ends early ends the walk; what was read stays, and when the
// tree announced records it no longer holds, the file is reported
// truncated.
TEST(PulseReader, ATreeThatEndsEarlyEndsTheWalk) {
    // Root, group, series and two sweeps make the five records counted in the reports below.
    const auto whole = OneSeries({SweepFields(4, 0), SweepFields(4, 0)}).Bytes;
    struct Case {
        std::size_t Cut;
        int Traces;
        std::string Report;
    } cases[] = {
        // Only the last sweep's count of children is cut: every record is there.
        {whole.size() - 3, 2, ""},
        {whole.size() - 100, 1, "t.pul: File is truncated: 4 of 5 records read."},
        {20, -1, "t.pul: File is truncated: 0 of 1 records read."},
        {6, -1, "t.pul: File is truncated: 0 of 1 records read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Cut);
        MessageRecorder messages;
        const auto read =
            Read(std::vector<std::uint8_t>(whole.begin(), whole.begin() + c.Cut), DataFile(4));
        EXPECT_TRUE(read.Taken);
        if (c.Traces >= 0) {
            ASSERT_EQ(read.Blocks->Count(), 1);
            EXPECT_EQ(read.Blocks->Items(0)->Count(), c.Traces);
        }
        EXPECT_EQ(messages.Texts(), c.Report.empty() ? std::vector<std::string>{}
                                                     : std::vector<std::string>{c.Report});
    }
    // A record size no file could hold.
    TreeBuilder huge({4, 2147483647});
    huge.Record(0, {{0, Raw<std::int16_t>(8)}}, 1);
    EXPECT_TRUE(Read(huge.Bytes, {}).Taken);
    // Neither byte sequence is a tree, so both are refused rather than reported.
    EXPECT_FALSE(Read(Text("eer"), {}).Taken);
    EXPECT_FALSE(Read(Text("RIFF1234"), {}).Taken);
}

// A data file that shrinks while it is read (inside the second sweep's
// samples): that sweep keeps the points read, the next gets none, and the
// file is reported truncated with its name.
TEST(PulseReader, ADataFileThatShrinksWhileItIsReadKeepsThePointsRead) {
    // Three sweeps of 10 samples each. The first sweep is read whole and the second keeps 4
    // samples, words 10 to 13. The third gets none, which gives 10 + 4 = 14 of 30.
    TMemoryStream tree(
        OneSeries({SweepFields(20, 0), SweepFields(20, 40), SweepFields(20, 80)}).Bytes);
    ShrinkingStream data(DataFile(30), 40, 40 + 4 * 3 + 2);
    TBlockList blocks;
    TBlock* last = nullptr;
    MessageRecorder messages;
    ASSERT_TRUE(pulse::ReadPulse(tree, data, "cell.pul", {}, blocks, last));
    EXPECT_TRUE(data.Shrunk);
    ASSERT_EQ(blocks.Count(), 1);
    ASSERT_EQ(blocks.Items(0)->Count(), 2);
    const TTrace& cut = *blocks.Items(0)->Items(1);
    ASSERT_EQ(cut.Count(), 4);
    EXPECT_EQ(cut.Get(3), 13 * 3 - 100); // word 13 of the data file
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"cell.pul: File is truncated: 14 of 30 samples read."});
}

TEST(PulseReader, TheDataFileIsFoundWhateverTheCaseOfItsExtension) {
    TempDir dir;
    const auto tree = OneSeries({SweepFields(4, 0)}).Bytes;
    WriteFileBytes(dir.File("x.pul"), tree);
    TBlockList blocks;
    TBlock* last = nullptr;
    WriteFileBytes(dir.File("x.dat"), DataFile(2, 50));
    EXPECT_EQ(pulse::DataFileFor(dir.File("x.pul")), dir.File("x.dat"));
    ASSERT_TRUE(pulse::ReadPulse(dir.File("x.pul"), {}, blocks, last));
    EXPECT_EQ(blocks.Items(0)->Items(0)->Get(0), -50);
    WriteFileBytes(dir.File("x.DAT"), DataFile(2, 70));
    EXPECT_EQ(pulse::DataFileFor(dir.File("x.pul")), dir.File("x.DAT")); // the exact one wins
}

// A real tree from a newer version. The data stream is left empty. The test only asks that the
// walk ends without throwing and that the tree is taken.
TEST(PulseReader, ANewerHekaTreeIsWalkedWithoutHarm) {
    VELMORA_REQUIRE_TESTDATA();
    const std::string tree =
        TestDataDir() + "/damaged/patchmaster-tree/test_singleFP_extracted.pul";
    MessageRecorder messages;
    TFileStream t(tree, fmOpenRead);
    TMemoryStream data;
    TBlockList blocks;
    TBlock* last = nullptr;
    bool taken = false;
    EXPECT_NO_THROW(taken = pulse::ReadPulse(t, data, tree, {}, blocks, last));
    EXPECT_TRUE(taken);
}

// The filter text is fixed. The settings are saved and loaded back from the "HEKA Pulse 7"
// section, and DataFactorNum and ReadParams come back unchanged.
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
        // It starts at 1, so an expected 0 proves Load replaced it. "-1" gives 1, not -1, and "x"
        // or "" gives 0.
        read.DataFactorNum = 1;
        read.Load(*ini);
        EXPECT_EQ(read.DataFactorNum, expected) << stored;
    }
}

// At most one message per read. It sums the samples all sweeps announce and those actually read.
// Here 10 of the first sweep's 12 and 5 of the second's 10 make 15 of 22. DataPoints 2^31-1
// announces 1073741823 samples, half of it. Negative counts or offsets add nothing to either sum,
// so no message is given.
TEST(PulseReader, SweepsBeyondTheDataFileAreReportedOnce) {
    struct Case {
        const char* What;
        std::vector<std::pair<std::int32_t, std::int32_t>> Sweeps; // DataPoints, offset
        std::string Report;                                        // "" none
    } cases[] = {
        {"all there", {{20, 0}, {8, 4}}, ""},
        {"one sweep beyond the end",
         {{20, 0}, {100, 36}},
         "File is truncated: 11 of 60 samples read."},
        {"both partly beyond", {{24, 0}, {20, 20}}, "File is truncated: 15 of 22 samples read."},
        {"offset beyond the end", {{10, 1000}}, "File is truncated: 0 of 5 samples read."},
        {"DataPoints 2^31-1",
         {{2147483647, 0}},
         "File is truncated: 10 of 1073741823 samples read."},
        {"negative DataPoints announce nothing", {{-4, 0}}, ""},
        {"a negative offset announces nothing", {{10, -8}}, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>>> sweeps;
        for (const auto& [points, offset] : c.Sweeps)
            sweeps.push_back(SweepFields(points, offset));
        TMemoryStream tree(OneSeries(sweeps).Bytes), data(DataFile(10));
        TBlockList blocks;
        TBlock* last = nullptr;
        MessageRecorder messages;
        ASSERT_TRUE(pulse::ReadPulse(tree, data, "/data/cell.pul", {}, blocks, last)) << c.What;
        ASSERT_EQ(blocks.Count(), 1) << c.What;
        // A trace is still made for each sweep, even when the data file holds none of its samples.
        EXPECT_EQ(blocks.Items(0)->Count(), static_cast<int>(c.Sweeps.size())) << c.What;
        if (c.Report.empty()) {
            EXPECT_TRUE(messages.Messages.empty()) << c.What;
            continue;
        }
        ASSERT_EQ(messages.Messages.size(), 1u) << c.What;
        EXPECT_EQ(messages.Messages[0].Text, "/data/cell.pul: " + c.Report) << c.What;
        // The message keeps the full tree path in its File field, not just the name.
        EXPECT_EQ(messages.Messages[0].File, "/data/cell.pul") << c.What;
    }
}

// The tree is taken, but without blocks. The message names the data file it looked for, "cell
// 1.DAT", with the tree's stem and an upper-case extension.
TEST(PulseReader, AMissingDataFileIsSaidAndTheTreeTakenWithoutBlocks) {
    TempDir dir;
    WriteFileBytes(dir.File("cell 1.pul"), OneSeries({SweepFields(4, 0)}).Bytes);
    TBlockList blocks;
    TBlock* last = nullptr;
    MessageRecorder messages;
    EXPECT_TRUE(pulse::ReadPulse(dir.File("cell 1.pul"), {}, blocks, last));
    EXPECT_EQ(blocks.Count(), 0);
    EXPECT_EQ(last, nullptr);
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Text,
              dir.File("cell 1.pul") + ": Data file cell 1.DAT not found");
    EXPECT_EQ(messages.Messages[0].Caption, "HEKA Pulse 7 file reading...");
    // A folder named like the data file is no data file either.
    ::mkdir(dir.File("cell 1.DAT").c_str(), 0700);
    messages.Messages.clear();
    EXPECT_TRUE(pulse::ReadPulse(dir.File("cell 1.pul"), {}, blocks, last));
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{dir.File("cell 1.pul") +
                                                         ": Data file cell 1.DAT not found"});
    // What is no tree is refused before any data file is looked for.
    WriteFileBytes(dir.File("other.pul"), Text("RIFF1234"));
    messages.Messages.clear();
    EXPECT_FALSE(pulse::ReadPulse(dir.File("other.pul"), {}, blocks, last));
    EXPECT_TRUE(messages.Messages.empty());
    EXPECT_EQ(blocks.Count(), 0);
}

TEST(PulseReader, ADataFileThatIsNoRegularFileRaisesSayingSo) {
    TempDir dir;
    WriteFileBytes(dir.File("x.pul"), OneSeries({SweepFields(4, 0)}).Bytes);
    // A named pipe stands where the data file would be. The reader must raise EFOpenError saying
    // it is not a regular file, and leave the list empty.
    ASSERT_EQ(::mkfifo(dir.File("x.DAT").c_str(), 0600), 0);
    TBlockList blocks;
    TBlock* last = nullptr;
    try {
        pulse::ReadPulse(dir.File("x.pul"), {}, blocks, last);
        ADD_FAILURE() << "a pipe was read as the data file";
    } catch (const EFOpenError& e) {
        EXPECT_NE(e.Message().find("x.DAT is not a regular file"), std::string::npos)
            << e.Message();
    }
    EXPECT_EQ(blocks.Count(), 0);
}

TEST(PulseReader, EmptyTreesAndWhatIsNoRegularFileAreRefused) {
    TempDir dir;
    WriteFileBytes(dir.File("empty.pul"), {});
    WriteFileBytes(dir.File("empty.DAT"), DataFile(4));
    // Every path refused here has to give no message. empty.DAT exists, so the refusal of
    // empty.pul comes from its empty tree and not from a missing data file.
    std::vector<std::string> paths = NonRegularFiles(dir, "x");
    paths.push_back(dir.File("empty.pul"));
    for (const std::string& path : paths) {
        TBlockList blocks;
        TBlock* last = nullptr;
        MessageRecorder messages;
        EXPECT_FALSE(pulse::ReadPulse(path, {}, blocks, last)) << path;
        EXPECT_EQ(blocks.Count(), 0) << path;
        EXPECT_TRUE(messages.Messages.empty()) << path;
    }
    // An empty tree stream is refused even though the data stream holds samples.
    const auto read = Read({}, DataFile(4));
    EXPECT_FALSE(read.Taken);
}

TEST(PulseReader, NamesThatAreNoUtf8AreReadAsLatin1) {
    auto sweep = SweepFields(4, 0);
    // The stimulus name at offset 22 starts with byte 0xB5. That byte is not valid UTF-8, so the
    // reader takes it as Latin-1 and stores it as C2 B5.
    sweep.push_back({22, Text("\xB5Stim")});
    TreeBuilder t({4, 106, 398, 194});
    t.Record(0, {{0, Raw<std::int16_t>(8)}}, 1);
    t.Record(1, {{0, Text("Gr\xFCn")}, {94, Raw<std::int32_t>(1)}}, 1);
    t.Record(2, {{122, Text("Zelle \xB5")}}, 1);
    t.Record(3, sweep, 0);
    const auto read = Read(t.Bytes, DataFile(2));
    ASSERT_EQ(read.Blocks->Count(), 1);
    // Group "Gr\xFC" comes out as UTF-8 C3 BC. The [1] comes from the int32 at offset 94 of the
    // group record.
    EXPECT_EQ(read.Blocks->Items(0)->Name, "Gr\xC3\xBCn [1].Zelle \xC2\xB5");
    EXPECT_EQ(read.Blocks->Items(0)->Items(0)->Comment, "0000000000000101 \xC2\xB5Stim 3");
}

// Many sweeps may point at the same data: the file allows them, memory
// would not.
TEST(PulseReader, TheReadBudgetEndsAReadOfTooManySweeps) {
    // Each of the 200 sweeps announces 2 * Words DataPoints, so Words samples. All of them start
    // at offset 0 of a data file that holds exactly Words samples.
    constexpr int Words = 1 << 18;
    constexpr int Sweeps = 200;
    std::vector<std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>>> sweeps(
        Sweeps, SweepFields(2 * Words, 0));
    const auto tree = OneSeries(sweeps).Bytes;
    const auto data = DataFile(Words);
    TMemoryStream t(tree), d(data);
    TBlockList blocks;
    TBlock* last = nullptr;
    MessageRecorder messages;
    ASSERT_TRUE(pulse::ReadPulse(t, d, "many.pul", {}, blocks, last));
    ASSERT_EQ(blocks.Count(), 1);
    const TBlock& block = *blocks.Items(0);
    std::int64_t samples = 0;
    for (int i = 0; i < block.Count(); ++i) {
        EXPECT_EQ(block.Items(i)->Count(), Words) << i; // whole traces only
        samples += block.Items(i)->Count();
    }
    // The bound grows with the size of both files. It must cover two units per sample plus
    // TraceOverhead for each trace built.
    const std::int64_t bound =
        ReadBudgetFactor * std::int64_t(tree.size() + data.size()) + ReadBudgetAllowance;
    EXPECT_GT(block.Count(), 0);
    EXPECT_LT(block.Count(), Sweeps);
    EXPECT_LE(2 * samples + block.Count() * TraceOverhead, bound);
    // The read stops before the last sweep. The report sets the samples read against all 200 *
    // Words announced.
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Text,
              Format("many.pul: File is truncated: %d of %d samples read.", samples,
                     std::int64_t(Sweeps) * Words));
}

// ---------------------------------------------------------------------------
// The settings a reader library keeps for its life

namespace {

// The settings file's bytes and its modification time, compared together. A rewrite with the same
// bytes still differs by its time.
struct FileState {
    std::vector<std::uint8_t> Bytes;
    std::filesystem::file_time_type Time;
    bool operator==(const FileState&) const = default;
};

// The settings file as it is, after moving its time an hour back (so a
// rewrite within the same clock tick still shows).
FileState AgedSettingsFile() {
    // The time is read again after it was moved back, so the returned state holds the aged time.
    const std::string name = PlacementIniName();
    std::filesystem::last_write_time(name, std::filesystem::last_write_time(name) -
                                               std::chrono::hours(1));
    return {ReadFileBytes(name), std::filesystem::last_write_time(name)};
}

// Leaves the time alone. Compared with an aged state, any write since then shows as a newer time.
FileState SettingsFileNow() {
    const std::string name = PlacementIniName();
    return {ReadFileBytes(name), std::filesystem::last_write_time(name)};
}

} // namespace

TEST(PulseModuleSettings, AreWrittenAtUnloadOnlyWhenChanged) {
    auto ini = OpenPlacementIni();
    ini->EraseSection("HEKA Pulse 7");
    // Both stored values differ from the text Save would write. Writing at unload, even with equal
    // values, would change the bytes.
    ini->WriteString("HEKA Pulse 7", "ReadParams", "0,0,"); // stored shorter than written
    ini->WriteString("HEKA Pulse 7", "DataFactorNum", "3"); // stored other than written
    ini.reset();
    const FileState before = AgedSettingsFile();
    {
        TModuleSettings<pulse::TPulseSettings> settings;
        // "3" loads as 1 because the factor counts modulo 2. The short ReadParams list leaves
        // entry 0 at 0.
        EXPECT_EQ(settings.Value.DataFactorNum, 1);
        EXPECT_EQ(settings.Value.ReadParams[0], 0);
    }
    // The settings were only read, so unloading must leave the file untouched.
    EXPECT_TRUE(SettingsFileNow() == before) << "unchanged settings were written";

    // What differs from what was read is written.
    {
        TModuleSettings<pulse::TPulseSettings> settings;
        // This one change makes unloading write the section. The loaded DataFactorNum 1 is written
        // with it.
        settings.Value.ReadParams[5] = 1;
    }
    EXPECT_FALSE(SettingsFileNow() == before);
    pulse::TPulseSettings stored;
    stored.Load(*OpenPlacementIni());
    EXPECT_EQ(stored.ReadParams[5], 1);
    EXPECT_EQ(stored.DataFactorNum, 1);

    // The dialog's OK writes at once; unloading then has nothing new to
    // write, also after values changed and changed back (a cancelled dialog).
    FileState saved;
    {
        TModuleSettings<pulse::TPulseSettings> settings;
        settings.Value.DataFactorNum = 0;
        // Save writes at once and becomes what unloading compares with. The change and change back
        // below then leave nothing to write.
        settings.Save();
        saved = AgedSettingsFile();
        settings.Value.ReadParams[0] = 1;
        settings.Value.ReadParams[0] = 0;
    }
    EXPECT_TRUE(SettingsFileNow() == saved);
    stored.Load(*OpenPlacementIni());
    EXPECT_EQ(stored.DataFactorNum, 0);
}

// Equality takes in every ReadParams entry and DataFactorNum. Setting entry 29 to 0 differs from
// the default, because entry 29 is one of the default marks.
TEST(PulseModuleSettings, CompareByEveryValue) {
    const pulse::TPulseSettings base;
    pulse::TPulseSettings other = base;
    EXPECT_TRUE(other == base);
    other.ReadParams[29] = 0;
    EXPECT_FALSE(other == base);
    other = base;
    other.DataFactorNum = 1;
    EXPECT_FALSE(other == base);
}
