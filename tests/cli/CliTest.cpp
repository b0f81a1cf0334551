// velmora-cli run as a user runs it: exit status, stdout and stderr.
#include "../abf/AbfFixtures.h"
#include "../native/NativeFixtures.h"
#include "MiniJson.h"
#include "ReaderFixtures.h"
#include "CliSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/wait.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Each test is skipped unless the ABF reader module is built. The recording holds two sweeps of
// four samples on two interleaved channels. The second channel is Im in nA, with InstrumentScale
// 0.5, which shows up in its scale.
class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(BinDir() + "/rdabf.dlr"))
            GTEST_SKIP() << "rdabf.dlr is not built (no Qt)";
        abf::TAbfSpec spec = OneChannelSpec(2, 4, 100);
        spec.Sequence = {0, 1};
        spec.Channels[1].Name = "Im";
        spec.Channels[1].Units = "nA";
        spec.Channels[1].InstrumentScale = 0.5f;
        Recording = WriteAbfFixture(Dir, "two-channels.abf", spec);
    }
    TempDir Dir;
    std::string Recording;
};

} // namespace

TEST_F(Cli, InfoDescribesBlocksAndTraces) {
    const CliRun run = RunCli(Dir, {"info", Recording});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_TRUE(Contains(run.Out, "2 blocks")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "Block 2: Im")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "units nA")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "2 traces")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "4 x 200 us")) << run.Out; // two channels: 200 us each
}

TEST_F(Cli, InfoJsonIsOneDocumentWithEveryTrace) {
    const CliRun run = RunCli(Dir, {"info", "--json", Recording});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    // All of stdout is parsed as a single JSON value, so any text printed around the document
    // would make the parse fail.
    const JsonValue doc = ParseJson(run.Out);
    const JsonValue& file = doc["files"][0];
    EXPECT_TRUE(file["ok"].BoolValue);
    ASSERT_EQ(file["blocks"].Size(), 2u);
    const JsonValue& im = file["blocks"][1];
    EXPECT_EQ(im["name"].StringValue, "Im");
    EXPECT_EQ(im["yunits"].StringValue, "nA");
    // Blocks read from the ABF file come out marked for saving.
    EXPECT_TRUE(im["save"].BoolValue);
    ASSERT_EQ(im["traces"].Size(), 2u);
    EXPECT_EQ(im["traces"][0]["type"].StringValue, "int16");
    EXPECT_EQ(im["traces"][0]["count"].NumberValue, 4);
    EXPECT_EQ(im["traces"][0]["segments"][0]["interval_us"].NumberValue, 200);
    // The expected scale is computed in float and then widened: 10 / 32768 = 0.00030517578125, and
    // divided by 0.5 that is 0.0006103515625, exact in both float and double.
    EXPECT_DOUBLE_EQ(im["traces"][0]["scale"].NumberValue, static_cast<double>(10.0f / 32768 / 0.5f));
}

namespace {

// Whether text is well-formed UTF-8: every sequence complete, no overlong
// form, no surrogate, nothing past U+10FFFF.
bool IsUtf8(const std::string& text) {
    // Walks the text one UTF-8 sequence at a time and returns false at the first invalid byte.
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte sets the length. C0 and C1 are left out because they could only start
        // overlong two-byte forms, and F5 and above would pass U+10FFFF. A continuation byte (80
        // to BF) used as a lead gets length 0.
        const int length = byte < 0x80                   ? 1
                           : byte >= 0xC2 && byte < 0xE0 ? 2
                           : byte >= 0xE0 && byte < 0xF0 ? 3
                           : byte >= 0xF0 && byte < 0xF5 ? 4
                                                         : 0;
        // A sequence that would run past the end of the text is incomplete.
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size())
            return false;
        // 0x7F >> length keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
        // For example, 0xC3 & 0x1F = 3.
        std::uint32_t code = length == 1 ? byte : byte & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            // Every following byte must have the form 10xxxxxx. Each one adds six bits, so C3 A9
            // gives 3 << 6 | 0x29 = 0xE9.
            if ((next & 0xC0) != 0x80)
                return false;
            code = code << 6 | (next & 0x3F);
        }
        // The smallest code point each length may carry. Anything below it is an overlong form.
        // Surrogates and values past U+10FFFF are also rejected.
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

} // namespace

// A file name is bytes: one in Latin-1 is shown as the program shows such
// names (each byte a Latin-1 character), so the document stays UTF-8.
TEST_F(Cli, InfoJsonIsUtf8WhateverTheFileNames) {
    // The byte E9 on its own is not valid UTF-8, because as a lead byte it needs two continuation
    // bytes.
    const std::string latin1 = Dir.File("caf\xE9.abf");
    std::filesystem::copy_file(Recording, latin1);
    const CliRun run = RunCli(Dir, {"info", "--json", latin1, Recording});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_TRUE(IsUtf8(run.Out)) << run.Out;
    const JsonValue doc = ParseJson(run.Out);
    // Each byte of the name is shown as the Latin-1 character of that value, so E9 appears in
    // UTF-8 as C3 A9.
    EXPECT_EQ(doc["files"][0]["file"].StringValue, Dir.File("caf\xC3\xA9.abf"));
    // The block name starts with the renamed base name followed by a dot, as it does for several
    // files.
    EXPECT_EQ(doc["files"][0]["blocks"][0]["name"].StringValue.rfind("caf\xC3\xA9.", 0), 0u);
    // An ASCII name passes through unchanged.
    EXPECT_EQ(doc["files"][1]["file"].StringValue, Recording);
}

TEST_F(Cli, DumpCsvGivesEverySampleAsTimeAndPhysicalValue) {
    const CliRun run = RunCli(Dir, {"dump", Recording, "--csv"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    std::istringstream lines(run.Out);
    std::string line;
    std::getline(lines, line);
    // The header is followed by one row per sample, with block and trace counted from one.
    EXPECT_EQ(line, "block,trace,time_ms,value");
    std::vector<std::string> rows;
    while (std::getline(lines, line))
        rows.push_back(line);
    // 2 blocks × 2 traces × 4 samples = 16 rows.
    ASSERT_EQ(rows.size(), 2u * 2u * 4u);
    // Block 2, trace 2, sample 3: 0.6 ms; the stored value times the scale,
    // printed so that it reads back as the same double.
    const double scale = static_cast<double>(10.0f / 32768 / 0.5f);
    // TaggedSample gives the stored value the fixture wrote for block index 1, trace index 1,
    // sample index 3. At 200 us per sample, index 3 falls at 0.6 ms.
    const double value = TaggedSample(1, 1, 3) * scale;
    char expected[100];
    // %.17g prints enough digits that a double reads back exactly. 0.6, for example, prints as
    // 0.59999999999999998.
    std::snprintf(expected, sizeof expected, "2,2,%.17g,%.17g", 0.6, value);
    EXPECT_EQ(rows.back(), expected);
    double parsed = 0;
    // %*[^,] skips the time field. Reading the value back must give the very same double.
    std::sscanf(rows.back().c_str(), "2,2,%*[^,],%lf", &parsed);
    EXPECT_EQ(parsed, value);
}

TEST_F(Cli, DumpSelectsBlockAndTraceCountingFromOne) {
    // --block 2 --trace 1 counts from one and picks Im's first sweep.
    CliRun run = RunCli(Dir, {"dump", Recording, "--block", "2", "--trace", "1", "--csv"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    // One header line plus the four samples of that single trace.
    EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 1 + 4);
    // The first sample of block 2, trace 1 is at time 0.
    EXPECT_TRUE(Contains(run.Out, "\n2,1,0,")) << run.Out;
    // Without --csv the output is a readable listing whose header carries the block's units. Only
    // block 1 is listed, so Im does not appear.
    run = RunCli(Dir, {"dump", Recording, "--block", "1"});
    EXPECT_EQ(run.Exit, 0);
    EXPECT_TRUE(Contains(run.Out, "value (pA)")) << run.Out;
    EXPECT_FALSE(Contains(run.Out, "\"Im\"")) << run.Out;
}

TEST_F(Cli, FailuresAndUsageErrorsHaveTheirExitStatus) {
    // A separate folder keeps the missing and unreadable inputs out of Dir.
    TempDir other;
    WriteFileBytes(other.File("noise.bin"), {1, 2, 3, 4, 5, 6, 7, 8});
    // Status 1 means a file could not be read; status 2 means a usage error.
    struct Case {
        std::vector<std::string> Args;
        int Exit;
        std::string Message;
    } cases[] = {
        {{"info", other.File("missing.abf")}, 1, "File not found!"},
        {{"info", other.File("noise.bin")}, 1, "Unknown data format or file corrupted!"},
        {{"dump", other.File("missing.abf")}, 1, "File not found!"},
        {{}, 2, "no command given"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"info"}, 2, "at least one file"},
        {{"dump", Recording, "--block", "0"}, 2, "--block needs a number"},
        {{"dump", Recording, "--block", "3"}, 2, "There is no block 3"},
        {{"dump", Recording, "--trace", "9"}, 2, "There is no trace 9"},
        {{"info", Recording, "--csv"}, 2, "unknown option --csv"},
        {{"demo"}, 2, "one output file"},
    };
    for (const Case& c : cases) {
        const CliRun run = RunCli(Dir, c.Args);
        EXPECT_EQ(run.Exit, c.Exit) << run.Err;
        EXPECT_TRUE(Contains(run.Err, c.Message)) << "stderr: " << run.Err;
        // A usage error prints the usage text. The exception is a block or trace that does not
        // exist, which is named instead. --block 0 counts as a usage error because numbers start
        // at one.
        if (c.Exit == 2) {
            EXPECT_TRUE(Contains(run.Err, "Usage:") || Contains(run.Err, "There is no")) << run.Err;
        }
    }
}

TEST_F(Cli, HelpAndVersion) {
    CliRun run = RunCli(Dir, {"--help"});
    EXPECT_EQ(run.Exit, 0);
    EXPECT_TRUE(Contains(run.Out, "info FILE..."));
    run = RunCli(Dir, {"--version"});
    EXPECT_EQ(run.Exit, 0);
    EXPECT_TRUE(Contains(run.Out, "velmora-cli 4.1"));
}

// The demo file must read back through the ABF reader itself: a Vm block in mV with at least ten
// sweeps.
TEST_F(Cli, DemoWritesARecordingTheReaderReads) {
    const std::string demo = Dir.File("demo.abf");
    ASSERT_EQ(RunCli(Dir, {"demo", demo}).Exit, 0);
    const auto read = ReadAbfFile(demo);
    ASSERT_TRUE(read.Taken);
    ASSERT_EQ(read.Blocks->Count(), 2);
    const TBlock& vm = read.Block(0);
    EXPECT_EQ(vm.Name, "Vm");
    EXPECT_EQ(vm.YUnits, "mV");
    EXPECT_GE(vm.Count(), 10);
    // The strongest steps make the cell fire: its membrane crosses 0 mV.
    const TTrace& last = *vm.Items(vm.Count() - 1);
    // The peak starts below any membrane value the demo could produce. Physical values are the
    // stored values times Scale.
    double peak = -1000, rest = 0;
    for (int i = 0; i < last.Count(); ++i)
        peak = std::max(peak, static_cast<double>(last.Get(i) * last.Scale));
    // The first sample of the last sweep is taken as the resting potential, expected within 2 mV
    // of -70.
    rest = static_cast<double>(last.Get(0) * last.Scale);
    EXPECT_GT(peak, 0);
    EXPECT_NEAR(rest, -70, 2);
}

// The Real view draws a block's stored values against its whole range:
// the demo's membrane potential and current use a good part of it, so its
// traces are no flat lines there, and none is clipped.
TEST_F(Cli, DemoFillsItsBoxesInTheRealView) {
    const std::string demo = Dir.File("demo.abf");
    ASSERT_EQ(RunCli(Dir, {"demo", demo}).Exit, 0);
    const auto read = ReadAbfFile(demo);
    ASSERT_TRUE(read.Taken);
    ASSERT_EQ(read.Blocks->Count(), 2);
    for (int b = 0; b < 2; ++b) {
        const TBlock& block = read.Block(b);
        // The range is in stored units, as are the values compared against it, so no scale enters
        // the check.
        const double range = static_cast<double>(block.YMax - block.YMin);
        ASSERT_GT(range, 0) << block.Name;
        double low = 1e30, high = -1e30;
        for (int t = 0; t < block.Count(); ++t) {
            const TTrace& trace = *block.Items(t);
            for (int i = 0; i < trace.Count(); ++i) {
                low = std::min(low, static_cast<double>(trace.Get(i)));
                high = std::max(high, static_cast<double>(trace.Get(i)));
            }
        }
        // The stored samples must span at least 40% of the block's range; with a range of 200,
        // that is a spread of 80 or more.
        EXPECT_GE((high - low) / range, 0.4) << block.Name << " uses too little of its range";
        // Both bounds are strict: a sample equal to YMin or YMax counts as clipped.
        EXPECT_GT(low, static_cast<double>(block.YMin)) << block.Name << " is clipped";
        EXPECT_LT(high, static_cast<double>(block.YMax)) << block.Name << " is clipped";
    }
    // The current steps keep their size in pA: -100 to +450.
    const TBlock& im = read.Block(1);
    EXPECT_EQ(im.YUnits, "pA");
    const TTrace& last = *im.Items(im.Count() - 1);
    // The middle sample of the last current sweep falls inside its step and must be 450 pA within
    // 10.
    EXPECT_NEAR(static_cast<double>(last.Get(last.Count() / 2) * last.Scale), 450, 10);
}

// With several input files, each block's name is prefixed with its file's base name without the
// extension. Block 3 is the second file's first block.
TEST_F(Cli, SeveralFilesAreRenamedAfterTheirFiles) {
    const std::string copy = Dir.File("second.abf");
    std::filesystem::copy_file(Recording, copy);
    const CliRun run = RunCli(Dir, {"info", Recording, copy});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_TRUE(Contains(run.Out, "Block 3: second.Chan")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "Block 2: two-channels.Im")) << run.Out;
}

TEST_F(Cli, ConvertWritesOneNativeFileThatReadsLikeTheOriginals) {
    const std::string copy = Dir.File("second.abf");
    std::filesystem::copy_file(Recording, copy);
    const std::string out = Dir.File("both.vmr");
    CliRun run = RunCli(Dir, {"convert", Recording, copy, "-o", out});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    // Byte 4 follows "RDT2": the default write gives 'C', and --no-compress below gives '1'.
    EXPECT_EQ(ReadFileBytes(out)[4], 'C');
    run = RunCli(Dir, {"info", out});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_TRUE(Contains(run.Out, "4 blocks")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "Block 4: second.Im")) << run.Out;
    // One file converted plain dumps exactly as the original.
    const std::string single = Dir.File("single.vmr");
    ASSERT_EQ(RunCli(Dir, {"convert", Recording, "-o", single, "--no-compress"}).Exit, 0);
    EXPECT_EQ(ReadFileBytes(single)[4], '1');
    // The two dumps are compared as whole texts, so every value and time must match.
    EXPECT_EQ(RunCli(Dir, {"dump", single, "--csv"}).Out, RunCli(Dir, {"dump", Recording, "--csv"}).Out);
}

TEST_F(Cli, ConvertMarkedOnlyKeepsTheReadersMarks) {
    // A native file whose first block is not marked for saving, the second is.
    NativeBytes file;
    // The same hand-built two-block file as in the NWB test; the trailing byte of each block is
    // its save mark.
    file.Raw("RDT2").Byte('1').Int32(2);
    for (std::uint8_t save : {0, 1}) {
        file.BlockHead(save ? "kept" : "left").Int32(1).Trace({1, 2});
        file.Int32(0).Int32(0).Single(0).Single(0).Single(1).Single(1).Single(0).Single(0).Single(0).Single(0);
        file.Byte(0).Byte(save);
    }
    WriteFileBytes(Dir.File("marks.vmr"), file.Bytes);
    const std::string marked = Dir.File("marked.vmr");
    ASSERT_EQ(RunCli(Dir, {"convert", Dir.File("marks.vmr"), "-o", marked, "--marked-only"}).Exit, 0);
    CliRun run = RunCli(Dir, {"info", marked});
    EXPECT_TRUE(Contains(run.Out, "1 block\n")) << run.Out;
    EXPECT_TRUE(Contains(run.Out, "Block 1: kept")) << run.Out;
    // Without the option every block is marked and written.
    const std::string all = Dir.File("all.vmr");
    ASSERT_EQ(RunCli(Dir, {"convert", Dir.File("marks.vmr"), "-o", all}).Exit, 0);
    run = RunCli(Dir, {"info", all});
    EXPECT_TRUE(Contains(run.Out, "2 blocks")) << run.Out;
    // Without --marked-only, every block is written and marked for saving, including the one read
    // unmarked.
    EXPECT_FALSE(Contains(run.Out, "marked for saving: no")) << run.Out;
}

TEST_F(Cli, ConvertRefusesToDropAFileOrGuessTheOutput) {
    const std::string out = Dir.File("never.vmr");
    // One missing input fails the whole conversion, and the output is never created.
    CliRun run = RunCli(Dir, {"convert", Recording, Dir.File("missing.abf"), "-o", out});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(Contains(run.Err, "File not found!")) << run.Err;
    EXPECT_FALSE(std::filesystem::exists(out));
    // Without -o the output is not guessed: this is a usage error that shows the expected form.
    run = RunCli(Dir, {"convert", Recording});
    EXPECT_EQ(run.Exit, 2);
    EXPECT_TRUE(Contains(run.Err, "-o OUT.vmr")) << run.Err;
    run = RunCli(Dir, {"convert", Recording, "-o", Dir.File("no-folder/x.vmr")});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(Contains(run.Err, "Couldn't save to")) << run.Err;
}

// The .vmr extension selects the native writer, compressed by default.
TEST_F(Cli, DemoByExtensionWritesANativeFile) {
    const std::string demo = Dir.File("demo.vmr");
    ASSERT_EQ(RunCli(Dir, {"demo", demo}).Exit, 0);
    const auto bytes = ReadFileBytes(demo);
    ASSERT_GE(bytes.size(), 5u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "RDT2C");
    const CliRun run = RunCli(Dir, {"info", demo});
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_TRUE(Contains(run.Out, "Block 1: Vm")) << run.Out;
    // Exactly four entries remain in the folder, so no temporary file from the save is left over.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()), std::filesystem::directory_iterator()),
              4); // two-channels.abf, demo.vmr, out.txt, err.txt: no leftover
}

// The configurable readers answer through the store like the others: each
// file goes to the reader whose format it is, whatever its name.
TEST_F(Cli, InfoAndDumpReadPulseScreenAndWinTidaFiles) {
    // The test is skipped when any one of the three reader modules is missing.
    for (const char* module : {"pulse.dlr", "rdscreen.dlr", "rdtida.dlr"})
        if (!std::filesystem::exists(BinDir() + "/" + module))
            GTEST_SKIP() << module << " is not built";
    // Each fixture is written under a name whose extension does not decide the reader, so the
    // store has to recognise each format by its content.
    WriteFileBytes(Dir.File("cell.pul"), OneSeries({SweepFields(6, 0), SweepFields(4, 12)}).Bytes);
    WriteFileBytes(Dir.File("cell.dat"), DataFile(5));
    ScreenRecord record;
    // The first stored sample, 42, comes back as the first dump line "1,1,0,42".
    record.Samples[0] = 42;
    record.Params[22] = 9;
    WriteScreenRecords(Dir, "screen.dt", {record, record});
    WriteFileBytes(Dir.File("sweeps.tda"), TidaFile{}.Bytes());
    struct Case {
        std::string File, FirstBlock, YUnits;
        std::size_t Blocks, Traces, FirstCount;
        std::string FirstValue; // the first line of the dump's samples
    } cases[] = {
        {"cell.pul", "E1 [3].Cell", "pA", 1, 2, 3, "1,1,0,-9.99"},
        {"screen.dt", "DT", "mV", 1, 2, 501, "1,1,0,42"},
        {"sweeps.tda", "Chan#00", "pA", 2, 3, 1000, "1,1,0,0"},
    };
    // For each format, the JSON shape of the first block is checked, then the dump's first sample
    // line. The leading "\n" anchors that line at a line start.
    for (const Case& c : cases) {
        const CliRun info = RunCli(Dir, {"info", "--json", Dir.File(c.File)});
        ASSERT_EQ(info.Exit, 0) << c.File << info.Err;
        const JsonValue doc = ParseJson(info.Out);
        const JsonValue& file = doc["files"][0];
        ASSERT_EQ(file["blocks"].Size(), c.Blocks) << c.File;
        const JsonValue& block = file["blocks"][0];
        EXPECT_EQ(block["name"].StringValue, c.FirstBlock) << c.File << info.Out.substr(0, 300);
        EXPECT_EQ(block["yunits"].StringValue, c.YUnits) << c.File;
        ASSERT_EQ(block["traces"].Size(), c.Traces) << c.File;
        EXPECT_EQ(block["traces"][0]["count"].NumberValue, static_cast<double>(c.FirstCount)) << c.File;
        const CliRun dump = RunCli(Dir, {"dump", Dir.File(c.File), "--csv"});
        ASSERT_EQ(dump.Exit, 0) << c.File << dump.Err;
        EXPECT_TRUE(Contains(dump.Out, "\n" + c.FirstValue)) << c.File << "\n" << dump.Out.substr(0, 200);
    }
}

// Every message about a file names it first, in one form: "velmora-cli:
// NAME: message", whoever says it (the store, a reader, its truncation
// report).
TEST_F(Cli, EveryMessageAboutAFileNamesItFirst) {
    // stderr must be exactly one line per case, "velmora-cli: FILE: message", with nothing more.
    TempDir other;
    WriteFileBytes(other.File("noise.bin"), {1, 2, 3, 4, 5, 6, 7, 8});
    // A channel count of 0 in the header gives "No recorded channels!". WrittenSamples = 3 writes
    // 3 of the announced 2 × 4 = 8 samples.
    abf::TAbfSpec noChannels = OneChannelSpec(1, 4);
    noChannels.ChannelCountField = 0;
    abf::TAbfSpec cut = OneChannelSpec(2, 4);
    cut.WrittenSamples = 3;
    struct Case {
        std::string File, Message;
    } cases[] = {
        {other.File("missing.abf"), "File not found!"},
        {other.File("noise.bin"), "Unknown data format or file corrupted!"},
        {other.Path(), "Is a directory"},
        {WriteAbfFixture(other, "no-channels.abf", noChannels), "No recorded channels!"},
        {WriteAbfFixture(other, "cut.abf", cut), "File is truncated: 3 of 8 samples read."},
    };
    for (const Case& c : cases) {
        const CliRun run = RunCli(Dir, {"info", c.File});
        EXPECT_EQ(run.Exit, 1) << c.File;
        EXPECT_EQ(run.Err, "velmora-cli: " + c.File + ": " + c.Message + "\n");
    }
}

// A file that holds less than it announces is shown, dumped and converted
// as far as it goes, and every command's status says it was not all there.
TEST_F(Cli, ATruncatedFileIsReadAsFarAsItGoesAndTheStatusIsOne) {
    // Three sweeps of four announce 12 samples, and only 6 are written. Reading keeps one full
    // sweep and two samples of the second, so two traces and six dump rows.
    abf::TAbfSpec spec = OneChannelSpec(3, 4);
    spec.WrittenSamples = 6;
    const std::string cut = WriteAbfFixture(Dir, "cut.abf", spec);
    const std::string report =
        "velmora-cli: " + cut + ": File is truncated: 6 of 12 samples read.\n";

    CliRun run = RunCli(Dir, {"info", cut});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Err, report);
    EXPECT_TRUE(Contains(run.Out, "2 traces")) << run.Out;

    run = RunCli(Dir, {"info", "--json", cut});
    EXPECT_EQ(run.Exit, 1);
    const JsonValue doc = ParseJson(run.Out);
    // The file both reads (ok) and is flagged as truncated.
    EXPECT_TRUE(doc["files"][0]["ok"].BoolValue);
    EXPECT_TRUE(doc["files"][0]["truncated"].BoolValue);
    EXPECT_EQ(doc["files"][0]["blocks"][0]["traces"].Size(), 2u);

    run = RunCli(Dir, {"dump", cut, "--csv"});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Err, report);
    // One header line plus the six samples that were read.
    EXPECT_EQ(std::count(run.Out.begin(), run.Out.end(), '\n'), 1 + 6);

    const std::string out = Dir.File("cut.vmr");
    run = RunCli(Dir, {"convert", cut, "-o", out});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Err, report);
    run = RunCli(Dir, {"info", out});
    EXPECT_EQ(run.Exit, 0) << run.Err; // what was saved is whole
    EXPECT_TRUE(Contains(run.Out, "2 traces")) << run.Out;
}

// A native file cut inside its last block's own fields, before its traces:
// no block stands for it, the cut is reported and the status is 1.
TEST_F(Cli, ANativeFileCutInABlocksFieldsIsReportedWithoutThatBlock) {
    NativeBytes file;
    // Two blocks are announced. The second stops after its name, one extended value and two stray
    // bytes, so it ends before its traces.
    file.Raw("RDT2").Byte('1').Int32(2);
    file.BlockHead("first").Int32(1).Trace({1, 2}).BlockTail();
    file.String("second").Ext(-5).Raw("12");
    const std::string path = Dir.File("cut.vmr");
    WriteFileBytes(path, file.Bytes);
    const CliRun run = RunCli(Dir, {"info", path});
    EXPECT_EQ(run.Exit, 1);
    // The cut block is dropped entirely, and the report counts whole blocks: 1 of 2.
    EXPECT_EQ(run.Err, "velmora-cli: " + path + ": File is truncated: 1 of 2 blocks read.\n");
    EXPECT_TRUE(Contains(run.Out, "1 block\n")) << run.Out;
    EXPECT_FALSE(Contains(run.Out, "second")) << run.Out;
    // Converting such a file also ends with status 1.
    EXPECT_EQ(RunCli(Dir, {"convert", path, "-o", Dir.File("copy.vmr")}).Exit, 1);
}
