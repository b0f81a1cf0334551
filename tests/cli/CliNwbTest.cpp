// velmora-cli convert to NWB: the output's name chooses the writer, and
// every option works as for a native file.
#include "../abf/AbfFixtures.h"
#include "../native/NativeFixtures.h"
#include "../nwb/NwbReadBack.h"
#include "CliSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace velmora;
using namespace velmora::test;

namespace {

// Each test is skipped unless the NWB writer module sits beside the binaries. Otherwise it writes
// a recording of two interleaved channels, the second named Im in nA, with three sweeps each.
class CliNwb : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(BinDir() + "/nwb.so"))
            GTEST_SKIP() << "nwb.so is not built";
        abf::TAbfSpec layout = OneChannelSpec(3, 5000, 100);
        layout.Sequence = {0, 1};
        layout.Channels[1].Name = "Im";
        layout.Channels[1].Units = "nA";
        Recording = WriteAbfFixture(Dir, "two-channels.abf", layout);
    }
    TempDir Dir;
    std::string Recording;
};

// Compares the first eight bytes with the HDF5 format signature. A file of eight bytes or fewer is
// not taken as HDF5.
bool IsHdf5(const std::string& path) {
    const auto bytes = ReadFileBytes(path);
    return bytes.size() > 8 && std::string(bytes.begin(), bytes.begin() + 8) == "\x89HDF\r\n\x1a\n";
}

} // namespace

// The output ends in ".NWB" in capitals and still selects the NWB writer, so the extension is
// matched whatever its case.
TEST_F(CliNwb, ConvertWritesNwbWhenTheOutputEndsInNwb) {
    const std::string copy = Dir.File("second.abf");
    std::filesystem::copy_file(Recording, copy);
    const std::string out = Dir.File("both.NWB");
    const CliRun run = RunCli(Dir, {"convert", Recording, copy, "-o", out});
    ASSERT_EQ(run.Exit, 0) << run.Err;
    ASSERT_TRUE(IsHdf5(out));
    NwbFile file(out);
    // Two files of two channels of three sweeps: four blocks, twelve series.
    EXPECT_EQ(file.Children("/acquisition").size(), 12u);
    // Series names count blocks and traces from one, so b4_t3 is the last sweep of the second
    // file's Im block.
    EXPECT_TRUE(file.Exists("/acquisition/b4_t3"));
    // Each block's device description carries the block name, prefixed with the base name of the
    // file it came from.
    EXPECT_EQ(file.TextAttr("/general/devices/device_b4", "description"), "second.Im");
    // rfind(..., 0) == 0 is a starts-with test: the session description begins with the input file
    // names in the order given.
    EXPECT_EQ(file.Text("/session_description")
                  .rfind("Converted by Velmora from two-channels.abf, second.abf", 0),
              0u);
    // Compression is on by default; the next test turns it off with --no-compress.
    EXPECT_TRUE(file.DataType("/acquisition/b1_t1/data").Compressed);
    // The validator runs only when NwbValidator finds one. Otherwise this check is skipped and the
    // test still passes.
    if (!NwbValidator().empty()) {
        const auto [status, output] = ValidateNwb(Dir, {out});
        EXPECT_EQ(status, 0) << output;
    }
}

TEST_F(CliNwb, TheOptionsWorkAsForNativeFiles) {
    const std::string plain = Dir.File("plain.nwb");
    ASSERT_EQ(RunCli(Dir, {"convert", Recording, "-o", plain, "--no-compress"}).Exit, 0);
    EXPECT_FALSE(NwbFile(plain).DataType("/acquisition/b1_t1/data").Compressed);

    // A native file whose first block is not marked for saving, the second is.
    NativeBytes bytes;
    // A hand-built native file whose header announces two blocks.
    bytes.Raw("RDT2").Byte('1').Int32(2);
    // The save loop value names each block, "left" for 0 and "kept" for 1, and ends the block as
    // its last byte.
    for (std::uint8_t save : {0, 1}) {
        bytes.BlockHead(save ? "kept" : "left").Int32(1).Trace({1, 2});
        bytes.Int32(0)
            .Int32(0)
            .Single(0)
            .Single(0)
            .Single(1)
            .Single(1)
            .Single(0)
            .Single(0)
            .Single(0)
            .Single(0);
        // This last byte is the block's mark for saving, which --marked-only reads.
        bytes.Byte(0).Byte(save);
    }
    WriteFileBytes(Dir.File("marks.vmr"), bytes.Bytes);
    const std::string marked = Dir.File("marked.nwb");
    ASSERT_EQ(RunCli(Dir, {"convert", Dir.File("marks.vmr"), "-o", marked, "--marked-only"}).Exit,
              0);
    NwbFile file(marked);
    // Only the marked block is written, and it is numbered again from one as device_b1.
    EXPECT_EQ(file.Children("/general/devices"), std::vector<std::string>{"device_b1"});
    EXPECT_EQ(file.TextAttr("/general/devices/device_b1", "description"), "kept");
}

TEST_F(CliNwb, AFailedWriteSaysWhyAndLeavesTheOldFile) {
    // The folder does not exist, so the message carries the system's reason.
    const std::string out = Dir.File("no-folder/x.nwb");
    CliRun run = RunCli(Dir, {"convert", Recording, "-o", out});
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(Contains(run.Err, "Couldn't save to " + out)) << run.Err;
    EXPECT_TRUE(Contains(run.Err, "No such file or directory")) << run.Err;

    const std::string kept = Dir.File("kept.nwb");
    WriteFileBytes(kept, {'o', 'l', 'd'});
    // ulimit -f caps the size of files the shell's commands may write, so an uncompressed write
    // cannot finish. The old three-byte file must stay unchanged, which shows the new data never
    // overwrote it in place.
    run = RunShell(Dir, "ulimit -f 8; " +
                            CliCommand({"convert", Recording, "-o", kept, "--no-compress"}));
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(Contains(run.Err, "Cannot write " + kept + ": File too large")) << run.Err;
    EXPECT_EQ(ReadFileText(kept), "old");
}
