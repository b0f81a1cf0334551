// The WinTida reader on files written from the layout by a small builder.
#include "ReaderFixtures.h"
#include "TestSupport.h"

#include "TidaReader.h"
#include "qelReadLimits.h"
#include "qelTools.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace velmora;
using namespace velmora::test;

namespace {

// Reads WinTida files built in memory by TidaFile through tida::ReadTida, and checks the blocks it
// fills: one block per channel and one trace per sweep. Read wraps the bytes in a memory stream
// and records separately whether the reader took the file or raised, so files refused quietly and
// files that raise can be told apart. The blocks are kept after a raise, so a test can check that
// nothing was added. The tests cover header comments, units from settings or the channel header,
// sample interleaving, files shorter than their headers announce, the read budget, damaged
// headers, saved settings and Latin-1 texts.
struct TidaRead {
    bool Taken = false;
    bool Raised = false;
    std::unique_ptr<TBlockList> Blocks = std::make_unique<TBlockList>();
};

// A raised Exception is caught, so Raised is true and Taken stays false.
TidaRead Read(const TidaFile& f, const tida::TTidaSettings& settings = {}) {
    TMemoryStream stream(f.Bytes());
    TidaRead r;
    try {
        r.Taken = tida::ReadTida(stream, "t.tda", settings, *r.Blocks);
    } catch (const Exception&) {
        r.Raised = true;
    }
    return r;
}

} // namespace

TEST(TidaReader, ChannelsBecomeBlocksAndSweepsTraces) {
    // The default file has 2 channels, each with 3 sweeps of 1000 points, and starts at 12:30:05.
    const auto read = Read(TidaFile{});
    ASSERT_TRUE(read.Taken);
    ASSERT_EQ(read.Blocks->Count(), 2);
    const TBlock& b1 = *read.Blocks->Items(1);
    EXPECT_EQ(read.Blocks->Items(0)->Name, "Chan#00");
    EXPECT_EQ(b1.Name, "Chan#01");
    // Samples are 16-bit, so the Y range is the full int16 range.
    EXPECT_EQ(b1.YMin, -32768);
    EXPECT_EQ(b1.YMax, 32767);
    EXPECT_TRUE(b1.Save);
    ASSERT_EQ(b1.Count(), 3);
    for (int k = 0; k < 3; ++k) {
        const TTrace& t = *b1.Items(k);
        EXPECT_EQ(t.Count(), 1000);
        EXPECT_EQ(t.Segment(0).Interval, 100);
        EXPECT_EQ(t.Segment(0).Points, 1000);
        EXPECT_EQ(t.Comment, "cell 3");
        // Time is a fraction of a day. Times 86400000 it gives milliseconds: 12:30:05 is 45005000
        // ms, and each later sweep starts 100 ms after the one before.
        EXPECT_NEAR(t.Time * 86400000.0, (12 * 3600 + 30 * 60 + 5) * 1000.0 + k * 100, 1e-3);
        EXPECT_EQ(t.Get(0), TidaFile::Sample(1, k, 0));
        EXPECT_EQ(t.Get(999), TidaFile::Sample(1, k, 999));
    }
}

TEST(TidaReader, CommentKeepsTheFieldsNotRemoved) {
    // A 1 in Remove drops the field at that position. With {1, 0, 1, 0}, "cal.dat" and "12:30:05"
    // go, and the rest is joined with ", ". Empty fields, as in "a||12:00:00|b", are left out.
    struct Case {
        std::array<std::int32_t, 4> Remove;
        std::string Header, Comment;
    } cases[] = {
        {{1, 1, 1, 1}, "cal.dat|x|12:30:05|00:10:00|cell 3", "cell 3"},
        {{0, 0, 0, 0},
         "cal.dat|x|12:30:05|00:10:00|cell 3",
         "cal.dat, x, 12:30:05, 00:10:00, cell 3"},
        {{1, 0, 1, 0}, "cal.dat|x|12:30:05|00:10:00|cell 3", "x, 00:10:00, cell 3"},
        {{0, 0, 0, 0}, "a||12:00:00|b", "a, 12:00:00, b"},
        // A last field without its "|" is no field to remove: it stays.
        {{1, 1, 1, 1}, "a|b|12:00:00", "12:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tida::HeaderComment(c.Header, c.Remove), c.Comment) << c.Header;
}

TEST(TidaReader, UnitsComeFromTheSettingsOrTheChannelHeader) {
    TidaFile f;
    // Eighteen channels reach past the settings' units list, so channel 17 must fall back to its
    // own header.
    f.Channels = 18;
    f.Points = 2;
    f.Sweeps = 1;
    f.ChannelUnits.assign(18, "");
    f.ChannelUnits[0] = "pA";
    f.ChannelUnits[2] = " V";
    f.ChannelUnits[17] = "uV";
    tida::TTidaSettings settings;
    settings.MeasureUnits[1] = "mV";
    settings.MeasureUnits[3] = " nA ";
    const auto read = Read(f, settings);
    ASSERT_EQ(read.Blocks->Count(), 18);
    EXPECT_EQ(read.Blocks->Items(0)->YUnits, "pA"); // empty setting: the file's
    EXPECT_EQ(read.Blocks->Items(1)->YUnits, "mV");
    EXPECT_EQ(read.Blocks->Items(17)->YUnits, "uV"); // beyond the list
    // Trimmed on both sides, from either source.
    EXPECT_EQ(read.Blocks->Items(2)->YUnits, "V");
    EXPECT_EQ(read.Blocks->Items(3)->YUnits, "nA");
}

TEST(TidaReader, SampleOffsetsFollowTheInterleaving) {
    TidaFile f;
    const auto bytes = f.Bytes();
    // 512 bytes of file header are followed by two channel headers of 128 bytes. Samples are
    // 2-byte values interleaved by channel. Channel 1's first sample of sweep 1 is at index 2 *
    // 1000 + 1, and it is read little-endian.
    const std::size_t at = 512 + 256 + 2 * (2 * 1000 + 1);
    const auto expected = static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8);
    EXPECT_EQ(Read(f).Blocks->Items(1)->Items(1)->Get(0), expected);
}

TEST(TidaReader, EmptyDimensions) {
    TidaFile none;
    none.Channels = 0;
    // No channels still counts as read, with no blocks. No sweeps gives blocks without traces, and
    // no points gives empty traces.
    auto read = Read(none);
    EXPECT_TRUE(read.Taken);
    EXPECT_EQ(read.Blocks->Count(), 0);
    TidaFile noSweeps;
    noSweeps.Sweeps = 0;
    read = Read(noSweeps);
    ASSERT_EQ(read.Blocks->Count(), 2);
    EXPECT_EQ(read.Blocks->Items(0)->Count(), 0);
    TidaFile noPoints;
    noPoints.Points = 0;
    read = Read(noPoints);
    ASSERT_EQ(read.Blocks->Count(), 2);
    ASSERT_EQ(read.Blocks->Items(1)->Count(), 3);
    EXPECT_EQ(read.Blocks->Items(1)->Items(2)->Count(), 0);
}

TEST(TidaReader, DataBeyondTheFileAreNotInvented) {
    MessageRecorder messages; // the files are reported as truncated
    TidaFile f;
    // 3001 samples is sweep 0 whole (2000 samples) plus 1001 of sweep 1. Interleaved, that gives
    // channel 0 501 samples and channel 1 500. No trace is made for the sweeps that follow.
    f.CutSamplesAt = 2 * 1000 + 2 * 500 + 1; // inside the second sweep
    const auto read = Read(f);
    ASSERT_TRUE(read.Taken);
    ASSERT_EQ(read.Blocks->Count(), 2);
    const TBlock& b0 = *read.Blocks->Items(0);
    const TBlock& b1 = *read.Blocks->Items(1);
    ASSERT_EQ(b0.Count(), 2);
    ASSERT_EQ(b1.Count(), 2);
    EXPECT_EQ(b0.Items(1)->Count(), 501);
    EXPECT_EQ(b1.Items(1)->Count(), 500);
    EXPECT_EQ(b0.Items(1)->Segment(0).Points, 501);
    EXPECT_EQ(b1.Items(1)->Get(499), TidaFile::Sample(1, 1, 499));
    // A header that claims far more than the file holds allocates nothing
    // for it.
    TidaFile huge;
    // Only 10 samples follow the header, so each channel gets one trace of 5 samples, however many
    // sweeps are announced.
    huge.Points = 65535;
    huge.Sweeps = 65535;
    huge.CutSamplesAt = 10;
    const auto big = Read(huge);
    ASSERT_TRUE(big.Taken);
    EXPECT_EQ(big.Blocks->Items(0)->Count(), 1);
    EXPECT_EQ(big.Blocks->Items(0)->Items(0)->Count(), 5);
}

// Found by the fuzzer: counts that ask for billions of empty traces in a
// file of a few hundred bytes.
TEST(TidaReader, CountsBeyondTheFileGiveNoMoreTracesThanItHasBytes) {
    TidaFile f;
    f.Channels = 65535;
    f.Points = 0;
    f.Sweeps = 65535;
    f.ChannelUnits.clear();
    auto bytes = f.Bytes();
    // 832 bytes is 512 + 2 * 128 + 64, so only two channels have whole headers and only they
    // become blocks.
    bytes.resize(832); // the headers of two channels and a half
    TMemoryStream stream(bytes);
    TBlockList blocks;
    MessageRecorder messages;
    ASSERT_TRUE(tida::ReadTida(stream, "t.tda", {}, blocks));
    EXPECT_EQ(blocks.Count(), 2);
    int traces = 0;
    for (int b = 0; b < blocks.Count(); ++b)
        traces += blocks.Items(b)->Count();
    EXPECT_LE(traces, 832);
}

// A rate that is no number, or is 0, raises. A wrong signature is refused without raising. A rate
// with surrounding spaces is accepted.
TEST(TidaReader, DamagedHeadersAreRefused) {
    struct Case {
        const char* What;
        std::string Rate, Header, Sig;
        bool Raised, Taken;
    } cases[] = {
        {"rate abc", "abc", "c|x|12:30:05|0", "TIDA HD90D", true, false},
        {"rate 0", "0", "c|x|12:30:05|0", "TIDA HD90D", true, false},
        {"no signature", "10000", "c|x|12:30:05|0", "TIDA HD90X", false, false},
        {"rate with spaces", " 2500.5 ", "c|x|01:02:03|0", "TIDA HD90D", false, true},
    };
    for (const Case& c : cases) {
        TidaFile f;
        f.Rate = c.Rate;
        f.Header = c.Header;
        f.Sig = c.Sig;
        const auto read = Read(f);
        EXPECT_EQ(read.Raised, c.Raised) << c.What;
        EXPECT_EQ(read.Taken, c.Taken) << c.What;
        if (!c.Taken) {
            EXPECT_EQ(read.Blocks->Count(), 0) << c.What;
        }
    }
    // One hundred zero bytes are refused.
    TMemoryStream tiny(std::vector<std::uint8_t>(100, 0));
    TBlockList blocks;
    EXPECT_FALSE(tida::ReadTida(tiny, "t.tda", {}, blocks));
}

// A start time that is no time of day gives the traces no recording time
// (0); the file is read, never refused for it.
TEST(TidaReader, AStartTimeThatIsNoTimeGivesNoRecordingTime) {
    struct Case {
        const char* What;
        std::string Header;
        double Expected;
    } cases[] = {
        {"12:30:05", "c|x|12:30:05|0", (12 * 3600 + 30 * 60 + 5) / 86400.0},
        {"25:61:00", "c|x|25:61:00|0", 0},
        {"blank header", "", 0},
        {"letters", "c|x|ab:cd:ef|0", 0},
    };
    // None of these cases may raise or report anything, and the samples are read as usual.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TidaFile f;
        f.Header = c.Header;
        MessageRecorder messages;
        const auto read = Read(f);
        EXPECT_FALSE(read.Raised);
        ASSERT_TRUE(read.Taken);
        ASSERT_EQ(read.Blocks->Count(), 2);
        ASSERT_EQ(read.Blocks->Items(1)->Count(), 3);
        EXPECT_NEAR(read.Blocks->Items(1)->Items(0)->Time, c.Expected, 1e-9);
        EXPECT_EQ(read.Blocks->Items(1)->Items(2)->Get(999), TidaFile::Sample(1, 2, 999));
        EXPECT_TRUE(messages.Messages.empty());
    }
}

// A file that shrinks between its header read and its sample read: the
// traces get the samples read, no more (no zeros), and the file is
// reported truncated with its name.
TEST(TidaReader, AFileThatShrinksWhileItIsReadKeepsTheSamplesRead) {
    const TidaFile f; // 2 channels, 3 sweeps of 1000 points
    // Data starts after the 512-byte file header and two 128-byte channel headers. The stream
    // shrinks to 3001 two-byte samples past that point, out of 2 * 1000 * 3 = 6000.
    const std::int64_t dataStart = 512 + 2 * 128;
    ShrinkingStream stream(f.Bytes(), dataStart, dataStart + 2 * 3001);
    TBlockList blocks;
    MessageRecorder messages;
    ASSERT_TRUE(tida::ReadTida(stream, "cell.tda", {}, blocks));
    EXPECT_TRUE(stream.Shrunk);
    ASSERT_EQ(blocks.Count(), 2);
    ASSERT_EQ(blocks.Items(0)->Count(), 2);
    ASSERT_EQ(blocks.Items(1)->Count(), 2);
    EXPECT_EQ(blocks.Items(0)->Items(1)->Count(), 501);
    EXPECT_EQ(blocks.Items(1)->Items(1)->Count(), 500);
    EXPECT_EQ(blocks.Items(0)->Items(1)->Get(500), TidaFile::Sample(0, 1, 500));
    EXPECT_EQ(blocks.Items(1)->Items(1)->Get(499), TidaFile::Sample(1, 1, 499));
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{"cell.tda: File is truncated: 3001 of 6000 samples read."});
}

TEST(TidaReader, SettingsAndFilter) {
    tida::TTidaSettings settings;
    // With default settings the filter offers every file.
    EXPECT_EQ(tida::FilterText(settings), "WinTida 264 data files (*.*)|*.*");
    auto ini = OpenPlacementIni();
    ini->EraseSection("WinTida 264");
    settings.FileNameMask = "*.tda";
    settings.RemoveFromComs = {1, 0, 1, 0};
    settings.Save(*ini);
    // Each flag is written followed by a comma, the last one too.
    EXPECT_EQ(ini->ReadString("WinTida 264", "RemoveFromComs", ""), "1,0,1,0,");
    EXPECT_EQ(ini->ReadString("WinTida 264", "Measure Units", ""), "|||||||||mV|pA||||||");
    tida::TTidaSettings loaded;
    loaded.Load(*ini);
    EXPECT_EQ(loaded.FileNameMask, "*.tda");
    EXPECT_EQ(loaded.RemoveFromComs, settings.RemoveFromComs);
    EXPECT_EQ(tida::FilterText(loaded), "WinTida 264 data files (*.tda)|*.tda");
    // An empty stored mask means every file.
    ini->WriteString("WinTida 264", "FileNameMask", "");
    loaded.Load(*ini);
    EXPECT_EQ(loaded.FileNameMask, "*.*");
}

TEST(TidaReader, AFileThatHoldsLessThanItsHeaderAnnouncesIsReportedOnce) {
    struct Case {
        const char* What;
        int Channels, Points, Sweeps;
        std::int64_t Cut;       // samples written, -1 all
        std::int64_t FileBytes; // the file cut to this size, -1 not cut
        std::string Report;     // "" none
    } cases[] = {
        {"whole", 2, 1000, 3, -1, -1, ""},
        {"inside the second sweep", 2, 1000, 3, 3001, -1,
         "File is truncated: 3001 of 6000 samples read."},
        {"no samples", 2, 1000, 3, 0, -1, "File is truncated: 0 of 6000 samples read."},
        {"one sample short", 1, 10, 2, 19, -1, "File is truncated: 19 of 20 samples read."},
        {"the second channel header cut", 2, 10, 1, 0, 512 + 128 + 64,
         "File is truncated: 0 of 20 samples read."},
        {"counts far beyond the file", 2, 65535, 65535, 10, -1,
         "File is truncated: 10 of 8589672450 samples read."},
        {"no points announced", 2, 0, 3, -1, -1, ""},
    };
    for (const Case& c : cases) {
        TidaFile f;
        f.Channels = c.Channels;
        f.Points = c.Points;
        f.Sweeps = c.Sweeps;
        f.CutSamplesAt = c.Cut;
        auto bytes = f.Bytes();
        if (c.FileBytes >= 0)
            bytes.resize(static_cast<std::size_t>(c.FileBytes));
        TMemoryStream stream(bytes);
        TBlockList blocks;
        MessageRecorder messages;
        ASSERT_TRUE(tida::ReadTida(stream, "/data/cell7.tda", {}, blocks)) << c.What;
        if (c.Report.empty()) {
            EXPECT_TRUE(messages.Messages.empty()) << c.What;
            continue;
        }
        // Exactly one report, naming the file both in its text and in its File field.
        ASSERT_EQ(messages.Messages.size(), 1u) << c.What;
        EXPECT_EQ(messages.Messages[0].Text, "/data/cell7.tda: " + c.Report) << c.What;
        EXPECT_EQ(messages.Messages[0].File, "/data/cell7.tda") << c.What;
    }
}

// Counts the file allows but memory would not: many channels of many
// one-point sweeps, each sample its own trace.
TEST(TidaReader, TheReadBudgetEndsAReadOfTooManyTraces) {
    // 16 channels with 65535 one-point sweeps, each sweep its own trace, with 600000 samples
    // written. The message's total is 16 * 65535 = 1048560.
    TidaFile f;
    f.Channels = 16;
    f.Points = 1;
    f.Sweeps = 65535;
    f.ChannelUnits.clear();
    f.CutSamplesAt = 600000;
    const auto bytes = f.Bytes();
    TMemoryStream stream(bytes);
    TBlockList blocks;
    MessageRecorder messages;
    ASSERT_TRUE(tida::ReadTida(stream, "many.tda", {}, blocks));
    std::int64_t traces = 0, samples = 0;
    for (int b = 0; b < blocks.Count(); ++b)
        for (int t = 0; t < blocks.Items(b)->Count(); ++t) {
            ++traces;
            samples += blocks.Items(b)->Items(t)->Count();
        }
    // The cost counted is TraceOverhead per trace plus 2 bytes per sample. It must stay within a
    // budget that grows with the file size.
    const std::int64_t bound = ReadBudgetFactor * std::int64_t(bytes.size()) + ReadBudgetAllowance;
    EXPECT_GT(traces, 0);
    EXPECT_LE(traces * TraceOverhead + 2 * samples, bound);
    ASSERT_EQ(messages.Messages.size(), 1u);
    EXPECT_EQ(messages.Messages[0].Text,
              Format("many.tda: File is truncated: %d of %d samples read.", samples, 16 * 65535));
}

TEST(TidaReader, EmptyFilesAndWhatIsNoRegularFileAreRefused) {
    TempDir dir;
    WriteFileBytes(dir.File("empty.tda"), {});
    std::vector<std::string> paths = NonRegularFiles(dir, "x");
    paths.push_back(dir.File("empty.tda"));
    // Empty files and paths that are no regular file are refused without a raise, and add no
    // blocks.
    for (const std::string& path : paths) {
        TBlockList blocks;
        EXPECT_FALSE(tida::ReadTida(path, {}, blocks)) << path;
        EXPECT_EQ(blocks.Count(), 0) << path;
    }
    TMemoryStream empty;
    TBlockList blocks;
    EXPECT_FALSE(tida::ReadTida(empty, "e.tda", {}, blocks));
    // A missing file raises, naming the file.
    TBlockList none;
    // A missing path raises EFOpenError instead of returning false, and its message names the
    // file.
    try {
        tida::ReadTida(dir.File("missing.tda"), {}, none);
        ADD_FAILURE() << "a missing file was read";
    } catch (const EFOpenError& e) {
        EXPECT_NE(e.Message().find("missing.tda"), std::string::npos) << e.Message();
    }
}

TEST(TidaReader, TextsThatAreNoUtf8AreReadAsLatin1) {
    TidaFile f;
    // Channel 0, whose setting is empty, and channel 16, beyond the settings list, both take units
    // from their own headers. That way both sources go through the conversion.
    f.Channels = 17; // channel 16 takes its units from its header
    f.Points = 2;
    f.Sweeps = 1;
    f.ChannelUnits.assign(17, "");
    f.ChannelUnits[0] = "\xB5V";
    f.ChannelUnits[16] = "\xB5V";
    f.Header = "c|x|12:30:05|0|Zelle 3 \xFC"
               "ber 5 \xB5M";
    const auto read = Read(f);
    ASSERT_EQ(read.Blocks->Count(), 17);
    EXPECT_EQ(read.Blocks->Items(0)->YUnits, "\xC2\xB5V");
    EXPECT_EQ(read.Blocks->Items(16)->YUnits, "\xC2\xB5V");
    EXPECT_EQ(read.Blocks->Items(0)->Items(0)->Comment, "Zelle 3 \xC3\xBC"
                                                        "ber 5 \xC2\xB5M");
    // UTF-8 stays as it is.
    f.Header = "c|x|12:30:05|0|5 \xC2\xB5M";
    // A header that is already valid UTF-8 is not converted a second time.
    EXPECT_EQ(Read(f).Blocks->Items(0)->Items(0)->Comment, "5 \xC2\xB5M");
}
