// velmora-cli measure as a user runs it: the framer's frames on every trace
// of a two-block native recording, compared with values worked out by hand.
#include "../native/NativeFixtures.h"
#include "CliSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

const char* const Header = "file,block,trace,frame,function,left_ms,right_ms,inverted,value\n";

// One trace: the recording time, its mark, Scale, samples at 1 ms.
void AddTrace(NativeBytes& file, bool marked, float scale,
              const std::vector<std::int16_t>& samples) {
    file.Double(0).String("").Byte(marked ? 1 : 0).Single(scale).SmallInts(samples);
    file.Int32(1).Int32(1000).Int32(static_cast<std::int32_t>(samples.size())).EmptyParams();
}

void AddBlockTail(NativeBytes& file, float baseFrom, float baseTo) {
    file.Int32(0).Int32(0).Single(0).Single(0).Single(1).Single(1);
    file.Single(baseFrom).Single(baseTo).Single(0).Single(0).Byte(0).Byte(0);
}

class Measure : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(BinDir() + "/rdnative.dlr"))
            GTEST_SKIP() << "rdnative.dlr is not built";
        // Block 1 "cell", baseline window (0, 0), the first sample: trace 1
        // 2, 4, 6, 8 (Scale 0.5), trace 2 twice that, marked. Block 2
        // "second", baseline window 0..1 ms (mean 20): 10, 30, 20, 0 at
        // Scale 2, then an empty trace.
        NativeBytes file;
        file.Raw("RDT2").Byte('1').Int32(2);
        file.String("cell").Ext(-100).Ext(100).String("mV").String("ms").String("");
        file.Int32(2);
        AddTrace(file, false, 0.5f, {2, 4, 6, 8});
        AddTrace(file, true, 0.5f, {4, 8, 12, 16});
        AddBlockTail(file, 0, 0);
        file.String("second").Ext(-100).Ext(100).String("pA").String("ms").String("");
        file.Int32(2);
        AddTrace(file, false, 2, {10, 30, 20, 0});
        AddTrace(file, false, 1, {});
        AddBlockTail(file, 0, 1);
        Recording = Dir.File("two,\"blocks\".vmr");
        WriteFileBytes(Recording, file.Bytes);
        Frames = Dir.File("three.frs");
        WriteFileText(Frames, "Velmora Frames 1\n"
                              "frame Mean 0 3 0 0 -1 1\n"
                              "frame Area 1 3 1 0 -1 1\n"
                              "frame Peak 0 3 0 0 -1 0\n"
                              "end 3\n");
        Field = "\"" + Dir.File("two,\"\"blocks\"\".vmr") + "\"";
    }

    std::string Row(const std::string& rest) const { return Field + "," + rest + "\n"; }

    TempDir Dir;
    std::string Recording, Frames, Field;
};

TEST_F(Measure, EveryTraceAndFrameAgainstHandComputation) {
    const CliRun run = RunCli(Dir, {"measure", Recording, "--frames", Frames});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(
        run.Out,
        std::string(Header) +
            // Baseline 2: mean 5 - 2; trapezoids of 2, 4, 6 (4) inverted;
            // peak 8 - 2; all times 0.5.
            Row("1,1,1,Mean,0,3,0,1.5") + Row("1,1,2,Area,1,3,1,-4") + Row("1,1,3,Peak,0,3,0,3") +
            // Baseline 4: twice the first trace.
            Row("1,2,1,Mean,0,3,0,3") + Row("1,2,2,Area,1,3,1,-8") + Row("1,2,3,Peak,0,3,0,6") +
            // Baseline 20, Scale 2: mean 15; trapezoids of 10, 0, -20
            // (-5) inverted; the peak is the negative -20.
            Row("2,1,1,Mean,0,3,0,-10") + Row("2,1,2,Area,1,3,1,10") + Row("2,1,3,Peak,0,3,0,-40") +
            // The empty trace has no value.
            Row("2,2,1,Mean,0,3,0,") + Row("2,2,2,Area,1,3,1,") + Row("2,2,3,Peak,0,3,0,"));
}

TEST_F(Measure, BaselineOptionAndMarkedTraces) {
    CliRun run = RunCli(
        Dir, {"measure", Recording, "--frames", Frames, "--baseline", "2,3", "--marked-traces"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    // Only trace 2 of block 1 is marked; baseline 12, 16 -> 14.
    EXPECT_EQ(run.Out, std::string(Header) + Row("1,2,1,Mean,0,3,0,-2") +
                           Row("1,2,2,Area,1,3,1,2") + Row("1,2,3,Peak,0,3,0,-5"));
    // The option stands for every block's own window: 20 and 4 here.
    run = RunCli(Dir, {"measure", Recording, "--frames", Frames, "--baseline", "0,2"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_TRUE(Contains(run.Out, Row("2,1,1,Mean,0,3,0,-10"))) << run.Out;
    EXPECT_TRUE(Contains(run.Out, Row("1,1,1,Mean,0,3,0,0.5"))) << run.Out;
}

// A window wholly after a trace's last sample (3 ms) measures nothing there:
// an empty field, as for an empty trace, not the last sample's value.
TEST_F(Measure, AWindowBesideTheTraceGivesAnEmptyField) {
    WriteFileText(Dir.File("late.frs"), "Velmora Frames 1\nframe Maximum 3.5 9 0 0 -1 1\nend 1\n");
    const CliRun run = RunCli(Dir, {"measure", Recording, "--frames", Dir.File("late.frs"),
                                    "--marked-traces"});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(run.Out, std::string(Header) + Row("1,2,1,Maximum,3.5,9,0,"));
}

TEST_F(Measure, BadFramesOrBaselineStopBeforeAnyRow) {
    WriteFileText(Dir.File("cut.frs"), "Velmora Frames 1\nframe Mean 0 3 0 0 -1 1\n");
    // A frame line that names no function, an invert flag that is no flag,
    // a bound no double holds: each said with its line.
    const std::string good = "Velmora Frames 1\nframe Mean 0 3 0 0 -1 1\n";
    WriteFileText(Dir.File("type16.frs"), good + "frame 16 0 3 0 0 -1 1\nend 2\n");
    WriteFileText(Dir.File("type-1.frs"), good + "frame -1 0 3 0 0 -1 1\nend 2\n");
    WriteFileText(Dir.File("invert2.frs"), good + "frame Peak 0 3 2 0 -1 1\nend 2\n");
    WriteFileText(Dir.File("huge.frs"), good + "frame Mean 0 1e4000 0 0 -1 1\nend 2\n");
    const struct {
        std::vector<std::string> Args;
        std::string Message;
    } cases[] = {
        {{"--frames", Dir.File("missing.frs")}, "missing.frs"},
        {{"--frames", Dir.File("cut.frs")}, "truncated"},
        {{"--frames", Recording}, "is not a Velmora Frames file"},
        {{"--frames", Dir.File("type16.frs")},
         "type16.frs\" is damaged: line 3: the function type 16 names no function"},
        {{"--frames", Dir.File("type-1.frs")}, "line 3: the function type -1 names no function"},
        {{"--frames", Dir.File("invert2.frs")}, "line 3: the invert flag 2 is neither 0 nor 1"},
        {{"--frames", Dir.File("huge.frs")}, "line 3: the right bound \"1e4000\" is out of range"},
        {{"--frames", Frames, "--baseline", "1"}, "--baseline needs two times"},
        {{"--frames", Frames, "--baseline", "1,nan"}, "--baseline needs two times"},
        {{"--frames", Frames, "--baseline", "a,2"}, "--baseline needs two times"},
        {{"--frames", Frames, "--baseline", "1e4000,2"}, "--baseline needs two times"},
        {{"--frames", Frames, "--baseline", "0,1e309"}, "--baseline needs two times"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"measure", Recording};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        SCOPED_TRACE(c.Message);
        const CliRun run = RunCli(Dir, args);
        EXPECT_EQ(run.Exit, 2);
        EXPECT_EQ(run.Out, "");
        EXPECT_TRUE(Contains(run.Err, c.Message)) << run.Err;
    }
    const CliRun run = RunCli(Dir, {"measure", Recording});
    EXPECT_EQ(run.Exit, 2);
    EXPECT_TRUE(Contains(run.Err, "--frames")) << run.Err;
}

TEST_F(Measure, AnUnreadableRecordingIsReportedAndTheOthersMeasured) {
    WriteFileText(Dir.File("junk.vmr"), "no recording");
    const CliRun run = RunCli(Dir, {"measure", Dir.File("junk.vmr"), Dir.File("gone.abf"),
                                    Recording, "--frames", Frames, "--marked-traces"});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(Contains(run.Err, "junk.vmr")) << run.Err;
    EXPECT_TRUE(Contains(run.Err, "gone.abf was not measured")) << run.Err;
    EXPECT_EQ(run.Out, std::string(Header) + Row("1,2,1,Mean,0,3,0,3") +
                           Row("1,2,2,Area,1,3,1,-8") + Row("1,2,3,Peak,0,3,0,6"));
}

// A recording that holds fewer blocks than it announces is measured as far
// as it goes: its rows are printed, the truncation is reported with its
// name, and the status is 1.
TEST_F(Measure, ATruncatedRecordingIsMeasuredAsFarAsItGoes) {
    std::vector<std::uint8_t> bytes = ReadFileBytes(Recording);
    bytes[5] = 3; // BlockCount: three announced, two held
    const std::string cut = Dir.File("cut.vmr");
    WriteFileBytes(cut, bytes);
    const CliRun whole = RunCli(Dir, {"measure", Recording, "--frames", Frames});
    const CliRun run = RunCli(Dir, {"measure", cut, "--frames", Frames});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Err, "velmora-cli: " + cut + ": File is truncated: 2 of 3 blocks read.\n");
    std::string expected = whole.Out;
    for (std::size_t at = 0; (at = expected.find(Field, at)) != std::string::npos;)
        expected.replace(at, Field.size(), cut), at += cut.size();
    EXPECT_EQ(run.Out, expected);
}

TEST_F(Measure, AFullDiskIsAnError) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // A hundred frames: each trace's rows are more than the output's
    // buffer holds, so they fail as they are written, not at the end.
    std::string many = "Velmora Frames 1\n";
    for (int i = 0; i < 100; ++i)
        many += "frame Mean 0 3 0 0 -1 1\n";
    WriteFileText(Dir.File("many.frs"), many + "end 100\n");
    const CliRun run = RunShell(
        Dir, CliCommand({"measure", Recording, "--frames", Dir.File("many.frs")}) + " >/dev/full",
        false);
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Err, "velmora-cli: Cannot write the output: No space left on device\n");
}

} // namespace
