// velmora-cli with bad input: nothing the user has is replaced by mistake,
// a failure is never reported as success, and every message names its
// cause.
#include "../abf/AbfFixtures.h"
#include "CliSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <utime.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::test;

namespace {

mode_t FileType(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

class CliSafety : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(BinDir() + "/rdabf.dlr"))
            GTEST_SKIP() << "rdabf.dlr is not built (no Qt)";
        Recording = WriteAbfFixture(Dir, "cell.abf", OneChannelSpec(4, 20000));
    }
    TempDir Dir;
    std::string Recording;
};

} // namespace

TEST_F(CliSafety, ConvertNeverReplacesWhatIsNotARegularFile) {
    const std::string fifo = Dir.File("fifo.vmr"), device = Dir.File("null.vmr");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::vector<std::pair<std::string, mode_t>> targets = {{fifo, S_IFIFO}, {Dir.Path(), S_IFDIR}};
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        targets.emplace_back(device, S_IFCHR);
    for (const auto& [target, type] : targets) {
        const CliRun run = RunCli(Dir, {"convert", Recording, "-o", target});
        EXPECT_EQ(run.Exit, 1) << target;
        EXPECT_TRUE(Contains(run.Err, target + " is not a regular file")) << run.Err;
        EXPECT_EQ(FileType(target), type) << target;
    }
}

// A conversion that cannot read every input writes nothing: the good file
// already there stays byte for byte.
TEST_F(CliSafety, AFailedConversionLeavesTheExistingFileAlone) {
    const std::string out = Dir.File("good.vmr");
    ASSERT_EQ(RunCli(Dir, {"convert", Recording, "-o", out}).Exit, 0);
    const std::vector<std::uint8_t> good = ReadFileBytes(out);
    WriteFileBytes(Dir.File("noise.bin"), {1, 2, 3, 4, 5, 6, 7, 8});
    WriteFileBytes(Dir.File("empty.abf"), {});
    const std::string fifo = Dir.File("fifo.abf"), folder = Dir.File("folder.abf");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const struct {
        std::string Input, Message;
    } cases[] = {
        {Dir.File("noise.bin"), "Unknown data format or file corrupted!"},
        {Dir.File("empty.abf"), "Empty file"},
        {"/proc/self/status", "Empty file"}, // its size says 0
        {fifo, "Not a regular file"},        // would block
        {folder, "Is a directory"},
    };
    for (const auto& c : cases) {
        const CliRun run = RunCli(Dir, {"convert", Recording, c.Input, "-o", out});
        EXPECT_EQ(run.Exit, 1) << c.Input;
        EXPECT_TRUE(Contains(run.Err, "velmora-cli: " + c.Input + ": " + c.Message)) << run.Err;
        EXPECT_EQ(ReadFileBytes(out), good) << c.Input;
        const CliRun info = RunCli(Dir, {"info", c.Input});
        EXPECT_EQ(info.Exit, 1) << c.Input;
        EXPECT_FALSE(Contains(info.Out, "1 block")) << info.Out;
    }
    EXPECT_FALSE(std::filesystem::exists(Dir.File("out.vmr")));
}

// A save stopped by a file-size limit says why, and leaves nothing behind.
TEST_F(CliSafety, ASaveThatFailsSaysWhyAndLeavesNoTemporaryFile) {
    const std::string out = Dir.File("big.vmr");
    const CliRun run =
        RunShell(Dir, "ulimit -f 8 && " + CliCommand({"convert", Recording, "-o", out, "--no-compress"}));
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(Contains(run.Err, "Couldn't save to " + out + ": Cannot write " + out + ": File too large"))
        << run.Err;
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".saving-"), std::string::npos) << entry.path();
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Reading commands never write the settings file, whatever it holds; one
// that is no regular file is not waited on.
TEST_F(CliSafety, ReadingCommandsLeaveTheSettingsFileAlone) {
    const std::string text = Dir.File("notes.txt");
    WriteFileBytes(text, {'m', 'y', ' ', 'n', 'o', 't', 'e', 's', '\n'});
    ASSERT_EQ(::utime(text.c_str(), nullptr), 0);
    struct stat before {};
    ASSERT_EQ(::stat(text.c_str(), &before), 0);
    const std::string out = Dir.File("copy.vmr");
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"info", Recording}, {"dump", Recording, "--block", "1", "--trace", "1"}, {"convert", Recording, "-o", out}}) {
        const CliRun run = RunShell(Dir, "VELMORA_INI=" + Quote(text) + " " + CliCommand(args));
        EXPECT_EQ(run.Exit, 0) << args[0] << run.Err;
    }
    struct stat after {};
    ASSERT_EQ(::stat(text.c_str(), &after), 0);
    EXPECT_EQ(ReadFileText(text), "my notes\n");
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    const std::string fifo = Dir.File("fifo.INI");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const CliRun run = RunShell(Dir, "VELMORA_INI=" + Quote(fifo) + " " + CliCommand({"info", Recording}));
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_TRUE(Contains(run.Out, "1 block")) << run.Out;
    EXPECT_EQ(run.Err, "velmora-cli: The settings file " + fifo +
                           " is not a regular file. It is ignored and the defaults are used.\n");
    EXPECT_EQ(FileType(fifo), mode_t{S_IFIFO});
}

TEST_F(CliSafety, OutputThatCannotBeWrittenIsAnError) {
    CliRun run = RunShell(Dir, CliCommand({"info", Recording}) + " >/dev/full", false);
    EXPECT_EQ(run.Exit, 1);
    EXPECT_EQ(run.Err, "velmora-cli: Cannot write the output: No space left on device\n");
    run = RunShell(Dir, CliCommand({"dump", Recording, "--csv"}) + " >/dev/full", false);
    EXPECT_EQ(run.Exit, 1);
    EXPECT_TRUE(Contains(run.Err, "No space left on device")) << run.Err;
    // A reader that stops early ends the command quietly, as Unix tools end.
    run = RunShell(Dir, CliCommand({"dump", Recording, "--csv"}) + " | head -c 100 >/dev/null", false);
    EXPECT_EQ(run.Exit, 0);
    EXPECT_EQ(run.Err, "");
}

TEST_F(CliSafety, DoubleDashEndsTheOptions) {
    const std::string dashed = Dir.File("-cell.abf");
    std::filesystem::copy_file(Recording, dashed);
    const CliRun run = RunShell(Dir, "cd " + Quote(Dir.Path()) + " && " + CliCommand({"info", "--", "-cell.abf"}));
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_TRUE(Contains(run.Out, "1 block")) << run.Out;
    EXPECT_EQ(RunShell(Dir, "cd " + Quote(Dir.Path()) + " && " + CliCommand({"info", "-cell.abf"})).Exit, 2);
}
