// velmora-cli with bad input: nothing the user has is replaced by mistake,
// a failure is never reported as success, and every message names its
// cause.
#include "../abf/AbfFixtures.h"
#include "CliSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utime.h>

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

// Output that cannot be written all is an error with the system's reason,
// from every command that prints: a full disk, and a file-size limit,
// which would otherwise end the program by a signal.
namespace {

// A shell's default for SIGXFSZ, which ends a program that writes past a
// file-size limit, while it lives: this test process may ignore the signal
// (its own safe writes do), and its children would inherit that.
class DefaultFileSizeSignal {
public:
    DefaultFileSizeSignal() {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGXFSZ, &action, &FSaved);
    }
    ~DefaultFileSizeSignal() { ::sigaction(SIGXFSZ, &FSaved, nullptr); }
    DefaultFileSizeSignal(const DefaultFileSizeSignal&) = delete;
    DefaultFileSizeSignal& operator=(const DefaultFileSizeSignal&) = delete;

private:
    struct sigaction FSaved {};
};

} // namespace

TEST_F(CliSafety, OutputThatCannotBeWrittenIsAnError) {
    const DefaultFileSizeSignal asFromAShell;
    const std::string frames = Dir.File("mean.frs");
    WriteFileText(frames, "Velmora Frames 1\nframe Mean 0 1 0 0 -1 1\nend 1\n");
    // Enough files for several kilobytes of output.
    const std::vector<std::string> files(20, Recording);
    std::vector<std::vector<std::string>> commands = {{"info"},
                                                      {"info", "--json"},
                                                      {"dump", Recording, "--csv"},
                                                      {"measure", "--frames", frames}};
    for (auto& args : commands)
        if (args[0] != "dump")
            args.insert(args.end(), files.begin(), files.end());
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        CliRun run = RunShell(Dir, CliCommand(args) + " >/dev/full", false);
        EXPECT_EQ(run.Exit, 1);
        EXPECT_EQ(run.Err, "velmora-cli: Cannot write the output: No space left on device\n");
        const std::string limited = Dir.File("limited.txt");
        run = RunShell(Dir, "ulimit -f 1 && " + CliCommand(args) + " >" + Quote(limited), false);
        EXPECT_EQ(run.Exit, 1);
        EXPECT_EQ(run.Err, "velmora-cli: Cannot write the output: File too large\n");
        EXPECT_GT(std::filesystem::file_size(limited), 0u);
    }
    // A reader that stops early ends the command quietly, as Unix tools end.
    const CliRun run = RunShell(
        Dir, CliCommand({"dump", Recording, "--csv"}) + " | head -c 100 >/dev/null", false);
    EXPECT_EQ(run.Exit, 0);
    EXPECT_EQ(run.Err, "");
}

// A settings file that names a reader that does not exist: it is said
// once, and the readers beside the program read every file.
TEST_F(CliSafety, AReaderTheSettingsNameThatDoesNotExistIsSaidOnce) {
    const std::string settings = Dir.File("velmora.INI");
    WriteFileText(settings, "[TMainForm.DataStore_Readers]\nCount=1\nItem0=/nowhere/rdabf.dlr\n");
    const CliRun run = RunShell(Dir, "VELMORA_INI=" + Quote(settings) + " " +
                                         CliCommand({"info", Recording, Recording}));
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_EQ(
        run.Err,
        "velmora-cli: The reader /nowhere/rdabf.dlr named in the settings does not exist and is "
        "left out.\n");
    std::size_t read = 0;
    for (std::size_t at = run.Out.find(": 1 block\n"); at != std::string::npos;
         at = run.Out.find(": 1 block\n", at + 1))
        ++read;
    EXPECT_EQ(read, 2u) << run.Out;
}

TEST_F(CliSafety, DoubleDashEndsTheOptions) {
    const std::string dashed = Dir.File("-cell.abf");
    std::filesystem::copy_file(Recording, dashed);
    const CliRun run = RunShell(Dir, "cd " + Quote(Dir.Path()) + " && " + CliCommand({"info", "--", "-cell.abf"}));
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_TRUE(Contains(run.Out, "1 block")) << run.Out;
    EXPECT_EQ(RunShell(Dir, "cd " + Quote(Dir.Path()) + " && " + CliCommand({"info", "-cell.abf"})).Exit, 2);
}
