// A failed or interrupted NWB write leaves the old file as it was, nothing
// beside it, and says why.
#include "NwbFixtures.h"
#include "NwbReadBack.h"

#include "qelSafeWrite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace velmora;
using namespace velmora::test;
namespace fs = std::filesystem;

namespace {

// One long int16 trace: the file takes a while to write and much more
// than a small file-size limit.
std::vector<std::unique_ptr<TBlock>> LongRecording(int samples) {
    std::vector<std::unique_ptr<TBlock>> blocks;
    blocks.push_back(MakeBlock("long", "mV"));
    auto trace = SegmentTrace(samples, dtSmallInt, {{50, samples}}, SweepTime(0));
    auto* values = static_cast<std::int16_t*>(trace->Data());
    for (int i = 0; i < samples; ++i)
        values[i] = static_cast<std::int16_t>((std::int64_t{i} * 37) % 20000 - 10000);
    blocks.back()->Add(std::move(trace));
    return blocks;
}

} // namespace

TEST(NwbSafety, AFileSizeLimitFailsWithTheReasonAndKeepsTheOldFile) {
    TempDir dir;
    const std::string file = dir.File("kept.nwb");
    WriteFileText(file, "the old contents");
    const auto blocks = LongRecording(200000);
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string why;
    const bool written = nwb::SaveNwbFile(file, Pointers(blocks), false, &why);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(written);
    EXPECT_EQ(why, "Cannot write " + file + ": File too large");
    EXPECT_EQ(ReadFileText(file), "the old contents");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"kept.nwb"});
    // The writer is fine afterwards: the next save succeeds.
    ASSERT_TRUE(nwb::SaveNwbFile(file, Pointers(blocks), true, &why)) << why;
    ExpectFileHoldsBlocks(file, Pointers(blocks));
}

TEST(NwbSafety, AReadOnlyFolderFailsWithTheReasonAndKeepsTheOldFile) {
    TempDir dir;
    const std::string locked = dir.File("locked");
    ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
    const std::string file = locked + "/kept.nwb";
    WriteFileText(file, "the old contents");
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0); // only the folder stops the write
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    const auto blocks = MixedRecording();
    std::string why;
    bool written = true;
    {
        Unprivileged unprivileged(dir.Path());
        if (!unprivileged.Active())
            GTEST_SKIP() << "a read-only folder needs an unprivileged user";
        written = nwb::SaveNwbFile(file, Pointers(blocks), true, &why);
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(why, "Cannot write " + file + ": Permission denied");
    EXPECT_EQ(ReadFileText(file), "the old contents");
    EXPECT_EQ(FolderEntries(locked), std::vector<std::string>{"kept.nwb"});
}

TEST(NwbSafety, WhatIsNoRegularFileIsLeftAlone) {
    TempDir dir;
    const std::string folder = dir.File("folder.nwb");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const auto blocks = MixedRecording();
    std::string why;
    EXPECT_FALSE(nwb::SaveNwbFile(folder, Pointers(blocks), true, &why));
    EXPECT_EQ(why, folder + " is not a regular file");
    EXPECT_TRUE(fs::is_directory(folder));
}

// A write killed half way (kill -9) leaves the old file and nothing else:
// the child is killed once its unnamed new file has grown.
TEST(NwbSafety, AWriteKilledHalfWayLeavesNothingBehind) {
    TempDir dir;
    const std::string file = dir.File("kept.nwb");
    WriteFileText(file, "the old contents");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto blocks = LongRecording(30'000'000); // 60 MB, written plain
        nwb::SaveNwbFile(file, Pointers(blocks), false);
        ::_exit(0);
    }
    // The child's open files: the new file shows as "(deleted)" in the folder.
    const std::string fds = "/proc/" + std::to_string(child) + "/fd";
    // Watched until it is killed or ends: filling the samples takes long
    // in a sanitizer build, so no fixed number of looks is enough.
    bool killed = false, ended = false;
    int status = 0;
    while (!killed && !ended) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(fds, error)) {
            std::error_code linkError;
            const std::string target = fs::read_symlink(entry.path(), linkError).string();
            struct stat st {};
            if (target.rfind(dir.Path() + "/", 0) == 0 && ::stat(entry.path().c_str(), &st) == 0 &&
                st.st_size > 4 * 1024 * 1024) {
                ::kill(child, SIGKILL);
                killed = true;
                break;
            }
        }
        if (!killed) {
            ended = ::waitpid(child, &status, WNOHANG) == child;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    if (killed) {
        ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
    ASSERT_TRUE(killed) << "the write was never seen under way";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadFileText(file), "the old contents");
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"kept.nwb"});
}
