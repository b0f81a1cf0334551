// The AK Screen reader on files written record by record from the layout.
#include "ReaderFixtures.h"
#include "TestSupport.h"

#include "ScreenReader.h"
#include "qelData.h"
#include "qelModule.h"
#include "qelTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

using namespace velmora;
using namespace velmora::test;

namespace {

// Pairs ReadScreen's verdict with the list it filled; the list starts empty, so a refused file
// shows a count of 0.
struct ScreenRead {
    bool Taken = false;
    std::unique_ptr<TBlockList> Blocks = std::make_unique<TBlockList>();
};

// Default-constructed settings are the reader's built-in marks and units.
ScreenRead Read(const std::string& path, const screen::TScreenSettings& settings = {}) {
    ScreenRead r;
    r.Taken = screen::ReadScreen(path, settings, *r.Blocks);
    return r;
}

} // namespace

TEST(ScreenReader, EveryRecordBecomesATraceOfOneBlock) {
    TempDir dir;
    ScreenRecord a, b;
    for (int i = 0; i < screen::RecordPoints; ++i) {
        a.Samples[i] = static_cast<std::int16_t>(i - 250);
        b.Samples[i] = static_cast<std::int16_t>(2 * i);
    }
    b.Interval = 250;
    b.Params[13] = 4;
    b.Params[22] = 26;
    // Both records sit in one file and become the two traces of a single block.
    const auto read = Read(WriteScreenRecords(dir, "rec1.dt", {a, b}));
    ASSERT_TRUE(read.Taken);
    ASSERT_EQ(read.Blocks->Count(), 1);
    const TBlock& block = *read.Blocks->Items(0);
    // The block name is the file extension in capitals; a.dat gives DAT, and a file with no
    // extension gives noname.
    EXPECT_EQ(block.Name, "DT");
    // The range is the same fixed pair whatever the samples hold, even though record a's samples
    // are far from it.
    EXPECT_EQ(block.YMin, -2048);
    EXPECT_EQ(block.YMax, 2047);
    EXPECT_TRUE(block.Save);
    EXPECT_EQ(block.YUnits, "pA"); // channel 26: entry 10
    EXPECT_EQ(block.XUnits, "ms");
    ASSERT_EQ(block.Count(), 2);
    const TTrace& t = *block.Items(1);
    EXPECT_EQ(t.Count(), 501);
    // Record b's sample 500 is 2 * 500 = 1000.
    EXPECT_EQ(t.Get(500), 1000);
    EXPECT_EQ(block.Items(0)->Get(0), -250);
    EXPECT_EQ(t.Segment(0).Interval, 250);
    EXPECT_EQ(t.Segment(0).Points, 501);
    EXPECT_EQ(t.Scale, 1.25L);
    EXPECT_EQ(block.Items(0)->Scale, 1);
    EXPECT_DOUBLE_EQ(t.Time, EncodeTime(10, 30, 15, 0));
    EXPECT_EQ(t.Comment, "cell");
}

TEST(ScreenReader, TheDefaultMarksKeepTwelveParametersNamedInTheComment) {
    TempDir dir;
    ScreenRecord r;
    for (int i = 0; i < screen::ParamCount; ++i)
        r.Params[i] = static_cast<std::int16_t>(100 + i);
    const auto read = Read(WriteScreenRecords(dir, "a.dat", {r}));
    const TBlock& block = *read.Blocks->Items(0);
    EXPECT_EQ(block.Name, "DAT");
    // These are the positions of the ones in the default ReadParams text; parameters are kept in
    // that order, and each value 100 + i shows which source index landed where.
    const std::vector<int> kept = {0, 1, 2, 3, 4, 11, 12, 13, 19, 20, 21, 22};
    ASSERT_EQ(block.Comment.Count(), 12);
    ASSERT_EQ(block.Items(0)->Params.Count(), 12);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        EXPECT_EQ(block.Comment.Strings(static_cast<int>(k)),
                  screen::ParamNames[static_cast<std::size_t>(kept[k])]);
        EXPECT_EQ(block.Items(0)->Params.Get(static_cast<int>(k)), 100 + kept[k]);
    }
    screen::TScreenSettings none;
    // With every flag off, the same file reads with no comment lines and no parameters.
    none.ReadParams.fill(0);
    const auto bare = Read(dir.File("a.dat"), none);
    EXPECT_EQ(bare.Blocks->Items(0)->Comment.Count(), 0);
    EXPECT_EQ(bare.Blocks->Items(0)->Items(0)->Params.Count(), 0);
}

TEST(ScreenReader, ChannelNumberChoosesTheUnitsByItsLowFourBits) {
    TempDir dir;
    for (auto [channel, units] :
         std::vector<std::pair<int, std::string>>{{25, "mV"}, {26, "pA"}, {3, ""}}) {
        ScreenRecord r;
        r.Params[22] = static_cast<std::int16_t>(channel);
        // The channel is set on the second record only, and the block's units follow it.
        EXPECT_EQ(
            Read(WriteScreenRecords(dir, "c.dt", {ScreenRecord{}, r})).Blocks->Items(0)->YUnits,
            units)
            << channel;
    }
}

TEST(ScreenReader, TextsAreCutToTheirFieldsAndTrimmed) {
    TempDir dir;
    ScreenRecord r;
    // The leading spaces are trimmed away in the trace comment.
    r.Comment = "   test";
    ScreenRecord longer;
    longer.Comment = std::string(20, 'c');
    longer.CommentLength = 200; // counts as 20
    longer.Time = "10:30:15";
    longer.TimeLength = 99; // counts as 8
    ScreenRecord badTime;
    // A time outside the day, or text that is not a time at all, gives a Time of 0 rather than a
    // failed read.
    badTime.Time = "25:61:00";
    ScreenRecord noTime;
    noTime.Time = "later";
    const auto read = Read(WriteScreenRecords(dir, "t.dt", {r, longer, badTime, noTime}));
    const TBlock& block = *read.Blocks->Items(0);
    EXPECT_EQ(block.Items(0)->Comment, "test");
    EXPECT_EQ(block.Items(1)->Comment, std::string(20, 'c'));
    EXPECT_DOUBLE_EQ(block.Items(1)->Time, EncodeTime(10, 30, 15, 0));
    EXPECT_EQ(block.Items(2)->Time, 0);
    EXPECT_EQ(block.Items(3)->Time, 0);
}

TEST(ScreenReader, SizeDecidesWhetherTheFileIsTaken) {
    TempDir dir;
    // An empty file has no record to be told by.
    WriteFileBytes(dir.File("empty.dt"), {});
    // A zero-length file is refused and adds no block.
    const auto empty = Read(dir.File("empty.dt"));
    EXPECT_FALSE(empty.Taken);
    EXPECT_EQ(empty.Blocks->Count(), 0);
    // A record cut short: the size is no multiple, the file is refused.
    std::vector<std::uint8_t> cut;
    ScreenRecord{}.AppendTo(cut);
    ScreenRecord{}.AppendTo(cut);
    // Dropping one byte from two whole records leaves a size that is no multiple of the record
    // size.
    cut.resize(cut.size() - 1);
    WriteFileBytes(dir.File("cut.dt"), cut);
    EXPECT_FALSE(Read(dir.File("cut.dt")).Taken);
    // None of these sizes is a multiple of 1082: 2165 and 1083 are one byte past two records and
    // one record, and 1081 is one byte short of a record.
    for (std::size_t size : {2165u, 1083u, 1081u, 1u}) {
        WriteFileBytes(dir.File("odd.dt"), std::vector<std::uint8_t>(size, 0));
        const auto odd = Read(dir.File("odd.dt"));
        EXPECT_FALSE(odd.Taken) << size;
        EXPECT_EQ(odd.Blocks->Count(), 0) << size;
    }
    WriteScreenRecords(dir, "noext", {ScreenRecord{}});
    EXPECT_EQ(Read(dir.File("noext")).Blocks->Items(0)->Name, "noname");
    TBlockList blocks;
    // A file that cannot be opened throws EFOpenError instead of returning false.
    EXPECT_THROW(screen::ReadScreen(dir.File("missing.dt"), {}, blocks), EFOpenError);
}

TEST(ScreenReader, SettingsLiveInTheirSectionAndReadBack) {
    auto ini = OpenPlacementIni();
    ini->EraseSection("AK Screen");
    screen::TScreenSettings settings;
    settings.Save(*ini);
    EXPECT_EQ(ini->ReadString("AK Screen", "ReadParams", ""),
              "1,1,1,1,1,0,0,0,0,0,0,1,1,1,0,0,0,0,0,1,1,1,1,");
    // Each entry ends with a bar; entries 9 and 10 default to mV and pA, and the rest are empty.
    EXPECT_EQ(ini->ReadString("AK Screen", "Measure Units", ""), "|||||||||mV|pA||||||");
    settings.ReadParams[0] = 0;
    settings.MeasureUnits[3] = "nA";
    settings.Save(*ini);
    screen::TScreenSettings loaded;
    loaded.Load(*ini);
    EXPECT_EQ(loaded.ReadParams, settings.ReadParams);
    EXPECT_EQ(loaded.MeasureUnits, settings.MeasureUnits);
    // Damaged texts: values before the bad piece are taken, units are cut to
    // five characters, entries without their bar become empty.
    ini->WriteString("AK Screen", "ReadParams", "0,0,x,0,");
    // abcdefgh is cut to abcde, V is taken, and the entries after the last bar are emptied.
    ini->WriteString("AK Screen", "Measure Units", "abcdefgh|V|");
    screen::TScreenSettings damaged;
    damaged.Load(*ini);
    EXPECT_EQ(damaged.ReadParams[0], 0);
    EXPECT_EQ(damaged.ReadParams[2], 1);
    EXPECT_EQ(damaged.MeasureUnits[0], "abcde");
    EXPECT_EQ(damaged.MeasureUnits[1], "V");
    EXPECT_EQ(damaged.MeasureUnits[9], "");
    // An empty value leaves the units alone; no final bar empties the rest.
    ini->WriteString("AK Screen", "Measure Units", "");
    damaged.Load(*ini);
    EXPECT_EQ(damaged.MeasureUnits[1], "V");
    // pA has no closing bar, so only mV is taken and every later entry becomes empty.
    ini->WriteString("AK Screen", "Measure Units", "mV|pA");
    damaged.Load(*ini);
    EXPECT_EQ(damaged.MeasureUnits[0], "mV");
    for (int i = 1; i < MeasureUnitCount; ++i)
        EXPECT_EQ(damaged.MeasureUnits[i], "") << i;
}

TEST(ScreenReader, FilterText) {
    EXPECT_EQ(screen::FilterText(), "AK Screen data files (*.dt,*dat)|*.dat;*.dt");
}

// Sizes that are multiples of 1082 are common: the records must also look
// like Screen records.
TEST(ScreenReader, ARecordWithImplausibleHeaderValuesRefusesTheFile) {
    // One header value is bent for each case; Taken is whether the file must still be accepted.
    struct Case {
        const char* What;
        std::int32_t Interval;
        // Index into Params of the count that is changed.
        int CountIndex; // -1: no count changed
        std::int16_t Count;
        bool Taken;
    } cases[] = {
        {"interval 0", 0, -1, 0, false},
        {"negative interval", -100, -1, 0, false},
        {"interval past a second", screen::MaxInterval + 1, -1, 0, false},
        {"interval read from WinTida samples", 317956825, -1, 0, false},
        {"negative steps (1)", 100, 1, -1, false},
        {"negative steps (2)", 100, 6, -5, false},
        {"negative points (1)", 100, 14, -1, false},
        {"negative points (2)", 100, 16, -1, false},
        {"negative points (3)", 100, 18, -32768, false},
        {"negative accumulation", 100, 19, -2, false},
        {"shortest interval", screen::MinInterval, -1, 0, true},
        {"longest interval", screen::MaxInterval, -1, 0, true},
        {"largest counts", 100, 19, 32767, true},
        {"a negative amplitude is no count", 100, 4, -80, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        ScreenRecord odd;
        odd.Interval = c.Interval;
        // Only the chosen parameter is changed; all other header values keep their good defaults.
        if (c.CountIndex >= 0)
            odd.Params[c.CountIndex] = c.Count;
        // The odd record first, and after a good one: every record counts.
        for (const auto& records :
             {std::vector<ScreenRecord>{odd}, std::vector<ScreenRecord>{ScreenRecord{}, odd}}) {
            // Reading the odd record alone and after a good one shows that every record is
            // checked, not only the first.
            const auto read = Read(WriteScreenRecords(dir, "p.dt", records));
            EXPECT_EQ(read.Taken, c.Taken) << c.What << ", records " << records.size();
            EXPECT_EQ(read.Blocks->Count(), c.Taken ? 1 : 0) << c.What;
        }
    }
    std::uint8_t record[screen::RecordBytes] = {};
    EXPECT_FALSE(screen::RecordIsPlausible(record)); // zeros: interval 0
}

TEST(ScreenReader, AFileWithTheWinTidaSignatureIsLeftToWinTida) {
    TempDir dir;
    // A plausible Screen record that carries the signature in its samples.
    std::vector<std::uint8_t> bytes;
    ScreenRecord{}.AppendTo(bytes);
    ScreenRecord{}.AppendTo(bytes);
    std::memcpy(bytes.data() + 501, "TIDA HD90D", 10);
    // The record itself passes the plausibility test, so it is only the signature that refuses the
    // file.
    ASSERT_TRUE(screen::RecordIsPlausible(bytes.data()));
    WriteFileBytes(dir.File("sig.dat"), bytes);
    EXPECT_FALSE(Read(dir.File("sig.dat")).Taken);
    // Only the whole signature counts.
    bytes[510] = 'X';
    WriteFileBytes(dir.File("sig.dat"), bytes);
    EXPECT_TRUE(Read(dir.File("sig.dat")).Taken);
    // A valid WinTida file exactly one record long.
    const auto tida = OneScreenRecordLongTida().Bytes();
    // The file is exactly one record long, so the size test alone would pass it; the reader must
    // still leave it.
    ASSERT_EQ(tida.size(), std::size_t(screen::RecordBytes));
    WriteFileBytes(dir.File("one.dat"), tida);
    const auto read = Read(dir.File("one.dat"));
    EXPECT_FALSE(read.Taken);
    EXPECT_EQ(read.Blocks->Count(), 0);
}

TEST(ScreenReader, WhatIsNoRegularFileIsRefusedUnopened) {
    TempDir dir;
    for (const std::string& path : NonRegularFiles(dir, "x")) {
        const auto read = Read(path);
        EXPECT_FALSE(read.Taken) << path;
        EXPECT_EQ(read.Blocks->Count(), 0) << path;
    }
}

TEST(ScreenReader, ACommentThatIsNoUtf8IsReadAsLatin1) {
    TempDir dir;
    ScreenRecord latin, utf8;
    latin.Comment = "5 \xB5M";
    utf8.Comment = "5 \xC2\xB5M";
    const auto read = Read(WriteScreenRecords(dir, "t.dt", {latin, utf8}));
    ASSERT_TRUE(read.Taken);
    EXPECT_EQ(read.Blocks->Items(0)->Items(0)->Comment, "5 \xC2\xB5M");
    EXPECT_EQ(read.Blocks->Items(0)->Items(1)->Comment, "5 \xC2\xB5M");
}

// The real plug-ins in the order the program finds them: the Screen
// reader, which knows its files by their size, comes before WinTida's.
TEST(ScreenReader, AWinTidaFileOneRecordLongIsReadAsWinTidaInTheDefaultOrder) {
    const std::vector<std::string> order = {"pulse.dlr", "rdabf.dlr", "rdnative.dlr",
                                            "rdscreen.dlr", "rdtida.dlr"};
    for (const std::string& name : order)
        if (!std::filesystem::exists(BinDir() + "/" + name))
            GTEST_SKIP() << name << " is not built (no Qt)";
    struct TFolder {
        // Points the program folder at the built plug-ins for the scope of this test; the
        // destructor resets it even when an ASSERT leaves the test early.
        TFolder() { SetProgramFolder(BinDir()); }
        ~TFolder() { SetProgramFolder(""); }
    } folder;
    TDataStore store;
    store.DiscoverReaders();
    std::vector<std::string> found;
    for (int i = 0; i < store.Readers().Count(); ++i)
        found.push_back(ExtractFileName(store.Readers().Strings(i)));
    const auto at = [&](const std::string& name) {
        // A name not found gives found.size(), which the checks below catch.
        return std::find(found.begin(), found.end(), name) - found.begin();
    };
    // Screen must be tried before WinTida for this test to show that the Screen reader lets the
    // file pass to WinTida.
    ASSERT_LT(at("rdscreen.dlr"), at("rdtida.dlr")) << "the Screen reader no longer comes first";
    for (const std::string& name : order)
        ASSERT_NE(at(name), std::ptrdiff_t(found.size())) << name;

    TempDir dir;
    const TidaFile tida = OneScreenRecordLongTida();
    WriteFileBytes(dir.File("one.dat"), tida.Bytes());
    MessageRecorder messages;
    // The store offers the file to the readers in their found order; the Screen reader declines it
    // and WinTida reads it, with no messages raised.
    ASSERT_TRUE(store.ReadDataFile(dir.File("one.dat"), false, 0));
    EXPECT_TRUE(messages.Messages.empty());
    ASSERT_EQ(store.Count(), 1);
    const TBlock& block = *store.Items(0);
    EXPECT_EQ(block.Name, "Chan#00");
    EXPECT_EQ(block.YUnits, "pA");
    ASSERT_EQ(block.Count(), 1);
    EXPECT_EQ(block.Items(0)->Count(), 221);
    EXPECT_EQ(block.Items(0)->Segment(0).Interval, 100);
    EXPECT_EQ(block.Items(0)->Get(220), TidaFile::Sample(0, 0, 220));
    // Empties the store while the plug-ins are still loaded.
    store.Clear();
}

// A file that shrinks while it is read (inside its third record): the
// records read stay, the record in hand is dropped, and the file is
// reported truncated with its name; one that no longer holds its first
// record is not known to be a Screen file.
TEST(ScreenReader, AFileThatShrinksWhileItIsReadKeepsTheRecordsRead) {
    std::vector<std::uint8_t> bytes;
    for (int r = 0; r < 3; ++r) {
        ScreenRecord record;
        // Sample 500 of each record holds its record number plus one, so the kept traces can be
        // told apart.
        record.Samples[500] = static_cast<std::int16_t>(r + 1);
        record.AppendTo(bytes);
    }
    constexpr int Record = ScreenRecord::RecordBytes;
    {
        ShrinkingStream stream(bytes, Record, 2 * Record + 500);
        TBlockList blocks;
        MessageRecorder messages;
        ASSERT_TRUE(screen::ReadScreen(stream, "cell.dat", {}, blocks));
        EXPECT_TRUE(stream.Shrunk);
        ASSERT_EQ(blocks.Count(), 1);
        ASSERT_EQ(blocks.Items(0)->Count(), 2);
        // The second trace carries marker 2, so the two records read whole are kept in order.
        EXPECT_EQ(blocks.Items(0)->Items(1)->Get(500), 2);
        // Two whole records give 2 * 501 = 1002 of the 3 * 501 = 1503 samples.
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{
                                        "cell.dat: File is truncated: 1002 of 1503 samples read."});
    }
    // This time the shrink comes before the first record is complete: the file is refused, with no
    // block and no message.
    ShrinkingStream stream(bytes, 0, 500);
    TBlockList blocks;
    MessageRecorder messages;
    EXPECT_FALSE(screen::ReadScreen(stream, "cell.dat", {}, blocks));
    EXPECT_EQ(blocks.Count(), 0);
    EXPECT_TRUE(messages.Messages.empty());
}

// Units are trimmed on both sides: " pA " is the unit pA.
TEST(ScreenReader, UnitsAreTrimmed) {
    TempDir dir;
    screen::TScreenSettings settings;
    // The trimming is done on the unit text the settings hold, not on text read from the file.
    settings.MeasureUnits[0] = " pA ";
    const auto read = Read(WriteScreenRecords(dir, "rec.dt", {ScreenRecord{}}), settings);
    ASSERT_TRUE(read.Taken);
    EXPECT_EQ(read.Blocks->Items(0)->YUnits, "pA");
}
