// The one safe way the program writes files, and the settings file's care
// with what it cannot read: nothing the user has is ever replaced by
// mistake, and a failed write says why and leaves everything as it was.
#include "CoreTestHelpers.h"
#include "TestSupport.h"
#include "qelIni.h"
#include "qelSafeWrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace velmora;
using velmora::test::ErrorText;
using velmora::test::FolderEntries;
using velmora::test::MessageRecorder;
using velmora::test::ReadFileText;
using velmora::test::TempDir;
using velmora::test::Unprivileged;

namespace fs = std::filesystem;

namespace {

void WriteText(const std::string& path, const std::string& text) { SafeWriteFile(path, text); }

mode_t FileType(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

} // namespace

TEST(SafeWrite, ReplacesARegularFileAndKeepsItsPermissions) {
    TempDir dir;
    const std::string file = dir.File("a.txt");
    WriteText(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    WriteText(file, "new text");
    EXPECT_EQ(ReadFileText(file), "new text");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640));
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"a.txt"});
}

// A device, a FIFO, a socket or a folder is never replaced by a file, and
// a symbolic link to one is refused as well.
TEST(SafeWrite, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    const std::string fifo = dir.File("fifo"), folder = dir.File("folder"), socket = dir.File("socket");
    const std::string device = dir.File("null"), link = dir.File("link-to-fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socket.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::vector<std::pair<std::string, mode_t>> targets = {
        {fifo, S_IFIFO}, {folder, S_IFDIR}, {socket, S_IFSOCK}, {link, S_IFLNK}};
    // A device node of our own (the null device's numbers), where allowed.
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        targets.emplace_back(device, S_IFCHR);
    const std::vector<std::string> before = FolderEntries(dir.Path());
    for (const auto& [target, type] : targets) {
        SCOPED_TRACE(target);
        EXPECT_EQ(ErrorText<EWriteError>([&] { WriteText(target, "data"); }), target + " is not a regular file");
        EXPECT_EQ(FileType(target), type);
    }
    EXPECT_EQ(FolderEntries(dir.Path()), before);
    ::close(listener);
}

// Past a file-size limit the system sends SIGXFSZ, which would end the
// program: the write fails with the reason instead, and the old file stays.
TEST(SafeWrite, AFileSizeLimitIsAnOrdinaryErrorThatKeepsTheOldFile) {
    TempDir dir;
    const std::string file = dir.File("kept.vmr");
    WriteText(file, "the old contents");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string big(100000, 'x');
    const std::string message = ErrorText<EWriteError>([&] { WriteText(file, big); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(message, "Cannot write " + file + ": File too large");
    EXPECT_EQ(ReadFileText(file), "the old contents");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"kept.vmr"});
}

// A save killed half way (kill -9) leaves the old file and nothing else.
TEST(SafeWrite, ASaveKilledHalfWayLeavesNothingBehind) {
    TempDir dir;
    const std::string file = dir.File("kept.vmr");
    WriteText(file, "the old contents");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TSafeWrite save(file);
        const std::string chunk(1 << 20, 'y');
        save.Stream().WriteBuffer(chunk.data(), static_cast<std::int64_t>(chunk.size()));
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadFileText(file), "the old contents");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"kept.vmr"});
}

TEST(SafeWrite, FailuresNameTheSystemsReason) {
    TempDir dir;
    const std::string locked = dir.File("locked");
    ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
    const std::string inside = locked + "/a.txt";
    WriteText(inside, "old");
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    Unprivileged unprivileged(dir.Path());
    if (!unprivileged.Active())
        GTEST_SKIP() << "a read-only folder needs an unprivileged user";
    EXPECT_EQ(ErrorText<EWriteError>([&] { WriteText(inside, "new"); }),
              "Cannot write " + inside + ": Permission denied");
    EXPECT_EQ(ErrorText<EWriteError>([&] { WriteText(dir.File("absent/a.txt"), "new"); }),
              "Cannot write " + dir.File("absent/a.txt") + ": No such file or directory");
    EXPECT_EQ(ReadFileText(inside), "old");
}

// The new file is reachable by name while it is written, for libraries
// that open files only by name, and appears only with Commit.
TEST(SafeWrite, TheOpenFileHasANameOnlyUntilCommit) {
    TempDir dir;
    const std::string file = dir.File("out.nwb");
    {
        TSafeWrite save(file);
        FILE* byName = std::fopen(save.OpenPath().c_str(), "wb");
        ASSERT_NE(byName, nullptr);
        std::fputs("written by name", byName);
        std::fclose(byName);
        EXPECT_FALSE(fs::exists(file));
        save.Commit();
    }
    EXPECT_EQ(ReadFileText(file), "written by name");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"out.nwb"});
}

// ---- The settings file -------------------------------------------------------

// A FIFO named as the settings file is never opened for a blocking read,
// never replaced, and said once.
TEST(SettingsSafety, APathThatIsNoRegularFileIsIgnoredWithOneMessage) {
    TempDir dir;
    const std::string fifo = dir.File("velmora.INI");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    MessageRecorder messages;
    TIniFile ini(fifo);
    EXPECT_EQ(ini.ReadString("S", "K", "default"), "default"); // would block here
    EXPECT_EQ(ini.ReadInteger("S", "N", 7), 7);
    ini.WriteString("S", "K", "value");
    EXPECT_EQ(FileType(fifo), mode_t{S_IFIFO});
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"velmora.INI"});
    ASSERT_EQ(messages.Texts().size(), 1u);
    EXPECT_EQ(messages.Texts()[0],
              "The settings file " + fifo + " is not a regular file. It is ignored and the defaults are used.");
}

// A settings file that exists but cannot be read is not taken for an empty
// one: what it holds (recent files, placements) must survive.
TEST(SettingsSafety, AnUnreadableFileGivesDefaultsAndIsNeverOverwritten) {
    TempDir dir;
    const std::string file = dir.File("velmora.INI");
    WriteText(file, "[TMainForm]\nRecent=a.abf\n");
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    std::vector<std::string> texts;
    {
        Unprivileged unprivileged(dir.Path());
        if (!unprivileged.Active())
            GTEST_SKIP() << "an unreadable file needs an unprivileged user";
        MessageRecorder messages;
        TIniFile ini(file);
        EXPECT_EQ(ini.ReadString("TMainForm", "Recent", "none"), "none");
        ini.WriteString("HEKA Pulse 7", "ReadParams", "1,2");
        EXPECT_EQ(ini.ReadString("TMainForm", "Recent", "none"), "none");
        texts = messages.Texts();
    }
    EXPECT_EQ(ReadFileText(file), "[TMainForm]\nRecent=a.abf\n");
    ASSERT_EQ(texts.size(), 1u); // said once, however often it is read
    EXPECT_EQ(texts[0], "The settings file " + file +
                            " cannot be read: Permission denied. The defaults are used and the file is left as it is.");
}

// With writes turned off (the command line), no write reaches the file.
TEST(SettingsSafety, WritesTurnedOffLeaveTheFileAsItIs) {
    TempDir dir;
    const std::string file = dir.File("velmora.INI");
    WriteText(file, "[S]\nK=old\n");
    SetSettingsWritable(false);
    TIniFile ini(file);
    ini.WriteString("S", "K", "new");
    ini.EraseSection("S");
    {
        TIniBatch batch(file);
        ini.WriteString("T", "K", "v");
    }
    SetSettingsWritable(true);
    EXPECT_EQ(ReadFileText(file), "[S]\nK=old\n");
    ini.WriteString("S", "K", "new");
    EXPECT_EQ(ini.ReadString("S", "K", ""), "new");
}
