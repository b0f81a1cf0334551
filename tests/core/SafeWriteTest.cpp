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
#include <map>
#include <optional>
#include <string>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

std::string LinkText(const std::string& link) {
    std::error_code error;
    return fs::read_symlink(link, error).string();
}

bool IsRenameCall(std::uint64_t call) {
#ifdef SYS_rename
    if (call == SYS_rename)
        return true;
#endif
    return call == SYS_renameat || call == SYS_renameat2;
}

// A save of `text` to `file` in a child process, held by the test at the
// moment it puts its complete new file in the target's place (the rename),
// where a kill -9 or a slow machine may find a save.
class THeldSave {
public:
    THeldSave(const std::string& file, const std::string& text) {
        FChild = ::fork();
        if (FChild == 0) {
            if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
                ::_exit(NotTraceable);
            ::raise(SIGSTOP);
            try {
                SafeWriteFile(file, text);
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        if (FChild < 0 || ::waitpid(FChild, &status, 0) != FChild || !WIFSTOPPED(status)) {
            FChild = -1; // gone: tracing was refused
            return;
        }
        FTraceable = ::ptrace(PTRACE_SETOPTIONS, FChild, nullptr,
                              PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) == 0;
        while (FTraceable && ::ptrace(PTRACE_SYSCALL, FChild, nullptr, nullptr) == 0 &&
               ::waitpid(FChild, &status, 0) == FChild) {
            if (!WIFSTOPPED(status)) {
                FChild = -1; // the save ended without a rename
                return;
            }
            if (WSTOPSIG(status) != (SIGTRAP | 0x80))
                continue;
            __ptrace_syscall_info call{};
            if (::ptrace(PTRACE_GET_SYSCALL_INFO, FChild, sizeof call, &call) > 0 &&
                call.op == PTRACE_SYSCALL_INFO_ENTRY && IsRenameCall(call.entry.nr)) {
                FHeld = true;
                return;
            }
        }
    }
    ~THeldSave() { Kill(); }
    THeldSave(const THeldSave&) = delete;
    THeldSave& operator=(const THeldSave&) = delete;

    // False where this system does not let a test trace its child.
    bool Traceable() const { return FTraceable; }
    bool Held() const { return FHeld; }
    // kill -9, as if the machine had gone down.
    void Kill() {
        if (FChild <= 0)
            return;
        ::kill(FChild, SIGKILL);
        ::waitpid(FChild, nullptr, 0);
        FChild = -1;
    }
    // Lets the save go on; its exit status.
    int Finish() {
        if (FChild <= 0)
            return -1;
        ::ptrace(PTRACE_DETACH, FChild, nullptr, nullptr);
        int status = 0;
        ::waitpid(FChild, &status, 0);
        FChild = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    static constexpr int NotTraceable = 77;
    pid_t FChild = -1;
    bool FTraceable = false;
    bool FHeld = false;
};

// The names in a folder that are the temporary files of saves.
std::vector<std::string> Temporaries(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& name : FolderEntries(folder))
        if (name.find(".saving-") != std::string::npos)
            found.push_back(name);
    return found;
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

// A chain of links is followed to its last target, which is written, or
// made when the chain dangles; relative links are read from the folder
// that holds them. Every link stays the link it was.
TEST(SafeWrite, AChainOfLinksIsWrittenThroughToItsLastTarget) {
    TempDir dir;
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0755), 0);
    WriteText(dir.File("real.txt"), "old");
    const struct {
        std::vector<std::pair<std::string, std::string>> Links; // name, what it names
        std::string Written;
    } cases[] = {
        {{{"a", dir.File("b")}, {"b", dir.File("real.txt")}}, "real.txt"},
        {{{"c", "d"}, {"d", "e"}, {"e", "made.txt"}}, "made.txt"},        // dangling
        {{{"f", "sub/g"}, {"sub/g", "../made-too.txt"}}, "made-too.txt"}, // relative to sub/
        {{{"h", dir.File("i")}, {"i", "sub/../sub/j"}, {"sub/j", "k.txt"}}, "sub/k.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Written);
        for (const auto& [name, target] : c.Links)
            ASSERT_EQ(::symlink(target.c_str(), dir.File(name).c_str()), 0);
        WriteText(dir.File(c.Links.front().first), "new " + c.Written);
        EXPECT_EQ(ReadFileText(dir.File(c.Written)), "new " + c.Written);
        EXPECT_EQ(FileType(dir.File(c.Written)), mode_t{S_IFREG});
        for (const auto& [name, target] : c.Links) {
            EXPECT_EQ(FileType(dir.File(name)), mode_t{S_IFLNK}) << name;
            EXPECT_EQ(LinkText(dir.File(name)), target) << name;
        }
    }
    EXPECT_TRUE(Temporaries(dir.Path()).empty());
    EXPECT_TRUE(Temporaries(dir.File("sub")).empty());
}

// A chain that loops is refused with the system's words, and its links
// stay as they were.
TEST(SafeWrite, ALoopOfLinksIsRefused) {
    TempDir dir;
    const std::string self = dir.File("self"), one = dir.File("one"), two = dir.File("two");
    ASSERT_EQ(::symlink(self.c_str(), self.c_str()), 0);
    ASSERT_EQ(::symlink(two.c_str(), one.c_str()), 0);
    ASSERT_EQ(::symlink("one", two.c_str()), 0);
    const std::vector<std::string> before = FolderEntries(dir.Path());
    for (const std::string& link : {self, one, two}) {
        SCOPED_TRACE(link);
        EXPECT_EQ(ErrorText<EWriteError>([&] { WriteText(link, "data"); }),
                  "Cannot write " + link + ": Too many levels of symbolic links");
    }
    EXPECT_EQ(FolderEntries(dir.Path()), before);
    EXPECT_EQ(LinkText(self), self);
    EXPECT_EQ(LinkText(one), two);
    EXPECT_EQ(LinkText(two), "one");
}

// A file the user may not write is refused and left as it is, also through
// a link. Root may write anything, so a file that nobody may write counts
// as read-only for root too; as an unprivileged user, a file of another
// user in a folder anybody may write is read-only as well (the rename
// would replace it all the same).
TEST(SafeWrite, AReadOnlyTargetIsRefusedAndLeftAsItIs) {
    TempDir dir;
    const std::string locked = dir.File("locked.vmr"), link = dir.File("link.vmr");
    WriteText(locked, "old");
    ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
    ASSERT_EQ(::symlink(locked.c_str(), link.c_str()), 0);
    for (const std::string& target : {locked, link}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(ErrorText<EWriteError>([&] { WriteText(target, "new"); }),
                  target + " is read-only");
    }
    EXPECT_EQ(ReadFileText(locked), "old");
    EXPECT_EQ(fs::status(locked).permissions(), fs::perms(0444));
    EXPECT_EQ(FileType(link), mode_t{S_IFLNK});

    const std::string open = dir.File("open");
    ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const std::string others = open + "/others.vmr", shared = open + "/shared.vmr";
    WriteText(others, "old");
    WriteText(shared, "old");
    ASSERT_EQ(::chmod(others.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0666), 0);
    Unprivileged unprivileged(dir.Path());
    if (!unprivileged.Active())
        GTEST_SKIP() << "another user's file needs an unprivileged user";
    EXPECT_EQ(ErrorText<EWriteError>([&] { WriteText(others, "new"); }), others + " is read-only");
    EXPECT_EQ(ReadFileText(others), "old");
    WriteText(shared, "new"); // one the user may write is written
    EXPECT_EQ(ReadFileText(shared), "new");
}

// A name may have 255 bytes: the temporary name does not grow from it.
TEST(SafeWrite, ANameOf255BytesIsSaved) {
    TempDir dir;
    std::string accented;
    while (accented.size() + 2 <= 251)
        accented += "\xC3\xA9"; // é
    for (const std::string& name :
         {std::string(251, 'n') + ".vmr", accented + std::string(255 - accented.size(), 'x')}) {
        ASSERT_EQ(name.size(), 255u);
        const std::string file = dir.File(name);
        WriteText(file, "old");
        WriteText(file, "new");
        EXPECT_EQ(ReadFileText(file), "new");
    }
    EXPECT_EQ(FolderEntries(dir.Path()).size(), 2u);
    EXPECT_TRUE(Temporaries(dir.Path()).empty());
}

// A save killed after naming its complete new file and before the rename
// leaves that file behind; the next save to the same target removes it,
// and only it: another target's leftover, a leftover of a long name that
// begins like this one, and a file the user named alike stay.
TEST(SafeWrite, WhatAKilledSaveLeftIsRemovedByTheNextSaveToItsTarget) {
    TempDir dir;
    const std::string longA = std::string(230, 'l') + "-a.vmr",
                      longB = std::string(230, 'l') + "-b.vmr";
    const std::string mine = "kept.vmr.saving-mine0000";
    WriteText(dir.File(mine), "the user's own");
    std::map<std::string, std::string> leftOf; // what the killed save of each target left
    for (const std::string& name :
         {std::string("kept.vmr"), std::string("other.vmr"), longA, longB}) {
        WriteText(dir.File(name), "old");
        const std::vector<std::string> before = Temporaries(dir.Path());
        THeldSave save(dir.File(name), "killed " + name);
        if (!save.Traceable())
            GTEST_SKIP() << "this system does not let a test trace its child";
        ASSERT_TRUE(save.Held());
        save.Kill();
        std::vector<std::string> left = Temporaries(dir.Path());
        ASSERT_EQ(left.size(), before.size() + 1); // the save's complete new file
        for (const std::string& earlier : before)
            left.erase(std::find(left.begin(), left.end(), earlier));
        leftOf[name] = left.front();
        EXPECT_EQ(ReadFileText(dir.File(left.front())), "killed " + name);
        EXPECT_EQ(ReadFileText(dir.File(name)), "old");
    }
    for (const std::string& name : {std::string("kept.vmr"), longA}) {
        WriteText(dir.File(name), "saved again");
        EXPECT_EQ(ReadFileText(dir.File(name)), "saved again");
    }
    std::vector<std::string> expected = {leftOf["other.vmr"], leftOf[longB], mine};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Temporaries(dir.Path()), expected);
    EXPECT_EQ(ReadFileText(dir.File(mine)), "the user's own");
}

// A save still running in another process keeps its new file: the tidying
// of a second save never takes it, and the first save ends as it should.
TEST(SafeWrite, ASaveRunningElsewhereKeepsItsNewFile) {
    TempDir dir;
    const std::string file = dir.File("shared.vmr");
    WriteText(file, "old");
    THeldSave first(file, "first");
    if (!first.Traceable())
        GTEST_SKIP() << "this system does not let a test trace its child";
    ASSERT_TRUE(first.Held());
    ASSERT_EQ(Temporaries(dir.Path()).size(), 1u);
    WriteText(file, "second");
    EXPECT_EQ(ReadFileText(file), "second");
    EXPECT_EQ(Temporaries(dir.Path()).size(), 1u);
    EXPECT_EQ(first.Finish(), 0);
    EXPECT_EQ(ReadFileText(file), "first");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"shared.vmr"});
}

TEST(SafeWrite, FailuresNameTheSystemsReason) {
    TempDir dir;
    const std::string locked = dir.File("locked");
    ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
    const std::string inside = locked + "/a.txt";
    WriteText(inside, "old");
    ASSERT_EQ(::chmod(inside.c_str(), 0666), 0); // only the folder stops the write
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
