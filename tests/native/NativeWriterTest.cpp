// The writer: what a save puts into the file, and that a failed save never
// damages what was there.
#include "NativeFixtures.h"
#include "NativeReader.h"
#include "NativeWriter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// A block with every kind of field filled: two time-table kinds, a
// parameter vector, all five sample types.
std::unique_ptr<TBlock> RichBlock(const std::string& name, bool save) {
    // Builds a block that sets every field; its name and Save flag come from the caller.
    auto block = std::make_unique<TBlock>();
    block->Name = name;
    block->YMin = -12.5;
    block->YMax = 1e4000L; // beyond a double: only the extended holds it
    block->YUnits = "pA";
    block->XUnits = "s";
    block->Comment.SetText("line one\r\nline two\r\n");
    block->TopIndex = 2;
    block->ItemIndex = 3;
    block->ViewScale = {1.5f, 4};
    block->ViewShift = {0.5f, -2};
    block->BaseRange = {2.525, 20.1}; // no singles: the trailer keeps them
    block->ViewReserved = {7, 8};
    block->ViewMode = 3;
    block->Save = save;
    const std::uint8_t types[] = {dtSmallInt, dtSingle, dtExtended, dtByte, dtReal48};
    for (std::uint8_t type : types) {
        // Single-type traces get per-sample times (count -1); every other type gets two segments.
        // The segments (100, 20) and (250, 30) cover 20 + 30 = 50 samples, the trace's length.
        TTrace* t = block->Add(std::make_unique<TTrace>(50, type == dtSingle ? -1 : 2, type));
        for (int i = 0; i < 50; ++i) {
            // The values vary as (i * 37 % 101) - 50, so i = 0 gives -50 and i = 1 gives -13. The
            // small-int and byte types get whole numbers, the others a further 0.25.
            t->Put(i, (i * 37 % 101) - 50 + (type == dtSmallInt || type == dtByte ? 0 : 0.25L));
            if (t->TimeCount() == -1)
                t->SetSampleTime(i, i * 0.125L);
        }
        if (t->TimeCount() == 2) {
            t->SetSegment(0, {100, 20});
            t->SetSegment(1, {250, 30});
        }
        // The times and comments differ per type, so a mix-up between traces would show on
        // read-back.
        t->Time = 45000.25 + type;
        t->Comment = "trace of type " + std::to_string(type);
        t->Marked = type % 2 == 0;
        t->Scale = type == dtSmallInt ? 0.12207030670197155L : 0.1L; // no singles either
        t->Params.Add(1.5);
        t->Params.Add(-3);
    }
    return block;
}

// Reads a saved file through the path overload of ReadNative. Because the check is an EXPECT, a
// failed read still returns the list for further checks.
std::unique_ptr<TBlockList> ReadBack(const std::string& path) {
    auto blocks = std::make_unique<TBlockList>();
    EXPECT_TRUE(native::ReadNative(path, *blocks));
    return blocks;
}

} // namespace

// Only the blocks marked Save are chosen, in store order. When none is marked, all are chosen. An
// empty store gives an empty selection.
TEST(NativeWriter, WritesTheMarkedBlocksInOrderOrAllWhenNoneIsMarked) {
    TCustomStore store;
    store.Blocks.Add(RichBlock("a", false));
    store.Blocks.Add(RichBlock("b", true));
    store.Blocks.Add(RichBlock("c", false));
    store.Blocks.Add(RichBlock("d", true));
    auto names = [](const std::vector<const TBlock*>& blocks) {
        std::string s;
        for (const TBlock* b : blocks)
            s += b->Name;
        return s;
    };
    EXPECT_EQ(names(native::BlocksToSave(store)), "bd");
    store.Items(1)->Save = store.Items(3)->Save = false;
    EXPECT_EQ(names(native::BlocksToSave(store)), "abcd");
    TCustomStore empty;
    EXPECT_TRUE(native::BlocksToSave(empty).empty());
}

// The file starts "RDT21" when plain and "RDT2C" when compressed, the same header that the reader
// tests' Compressed helper builds. Both forms must read back equal to the saved blocks.
TEST(NativeWriter, EveryFieldReadsBackPlainAndCompressed) {
    TCustomStore store;
    store.Blocks.Add(RichBlock("first", true));
    store.Blocks.Add(RichBlock("second", true));
    TempDir dir;
    for (bool compress : {false, true}) {
        const std::string path = dir.File(compress ? "rich-compressed.vmr" : "rich-plain.vmr");
        ASSERT_TRUE(native::SaveNativeFile(path, native::BlocksToSave(store), compress));
        const auto bytes = ReadFileBytes(path);
        ASSERT_GE(bytes.size(), 5u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), compress ? "RDT2C" : "RDT21");
        const auto blocks = ReadBack(path);
        ASSERT_EQ(blocks->Count(), 2);
        for (int b = 0; b < 2; ++b)
            ExpectSameBlock(*store.Items(b), *blocks->Items(b));
    }
}

TEST(NativeWriter, ThePlainFileIsExactlyTheLayout) {
    TBlock block;
    block.Name = "b";
    // A block left at its defaults, holding one small-int trace of two zero samples and a single
    // segment (100, 2).
    block.Add(std::make_unique<TTrace>(2, 1, dtSmallInt))->SetSegment(0, {100, 2});
    TMemoryStream out;
    native::WriteNative(out, {&block}, false);
    NativeBytes expected;
    // The expected bytes, in order: the header; the block head, whose defaults are a 0 to 1000
    // range, "p-s", "ms" and an empty comment; one trace; empty parameters; the default view
    // state, with the view scale at 1 and Save 0; and an exact trailer giving a window of 0 to 0
    // and a scale of 1.
    expected.Raw("RDT2").Byte('1').Int32(1).String("b").Ext(0).Ext(1000).String("p-s").String("ms").String("");
    expected.Int32(1).Double(0).String("").Byte(0).Single(1).SmallInts({0, 0}).Int32(1).Int32(100).Int32(2);
    expected.EmptyParams().Int32(0).Int32(0).Single(0).Single(0).Single(1).Single(1);
    expected.Single(0).Single(0).Single(0).Single(0).Byte(0).Byte(0);
    expected.ExactTrailer({{0, 0, {1}}});
    EXPECT_EQ(out.Bytes(), expected.Bytes);
}

// A write that fails half way (the file-size limit stands in for a full
// disk; it stops root too) leaves the existing file byte for byte and no
// temporary file behind.
TEST(NativeWriter, AFailedSaveLeavesTheExistingFileUntouched) {
    TempDir dir;
    const std::string path = dir.File("kept.vmr");
    const std::vector<std::uint8_t> original(1000, 0x5A);
    WriteFileBytes(path, original);
    TCustomStore store;
    auto big = std::make_unique<TBlock>();
    // 200000 small ints need about 400 KB, far past the 64 KiB file-size limit set below.
    big->Add(std::make_unique<TTrace>(200000, 0, dtSmallInt));
    store.Blocks.Add(std::move(big));

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so that hitting the limit makes the write fail instead of ending the test
    // process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved1 = native::SaveNativeFile(path, native::BlocksToSave(store), false);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved1);
    EXPECT_EQ(ReadFileBytes(path), original);
    // Only the original file may be left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);
}

// The save must fail in three cases: the folder is missing, a path component is a regular file, or
// the folder is read-only. The last case is checked only when not running as root.
TEST(NativeWriter, ASaveIntoAFolderThatCannotTakeItFails) {
    TempDir dir;
    TCustomStore store;
    store.Blocks.Add(RichBlock("b", false));
    EXPECT_FALSE(native::SaveNativeFile(dir.File("missing-folder/out.vmr"), native::BlocksToSave(store), true));
    WriteFileBytes(dir.File("a-file"), {1});
    EXPECT_FALSE(native::SaveNativeFile(dir.File("a-file/out.vmr"), native::BlocksToSave(store), true));
    if (::geteuid() != 0) { // root writes into read-only folders anyway
        std::filesystem::create_directory(dir.File("locked"));
        std::filesystem::permissions(dir.File("locked"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        EXPECT_FALSE(native::SaveNativeFile(dir.File("locked/out.vmr"), native::BlocksToSave(store), true));
    }
}

// Saving through a symbolic link must keep the link and must write into its target. The target's
// 0640 mode survives the save, and reading through the link returns the new block.
TEST(NativeWriter, ALinkIsWrittenThroughAndTheFileKeepsItsPermissions) {
    TempDir dir;
    const std::string target = dir.File("real.vmr");
    const std::string link = dir.File("link.vmr");
    WriteFileBytes(target, {1, 2, 3});
    ::chmod(target.c_str(), 0640);
    std::filesystem::create_symlink(target, link);
    TCustomStore store;
    store.Blocks.Add(RichBlock("b", false));
    ASSERT_TRUE(native::SaveNativeFile(link, native::BlocksToSave(store), false));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    const auto blocks = ReadBack(link);
    ASSERT_EQ(blocks->Count(), 1);
    EXPECT_EQ(blocks->Items(0)->Name, "b");
}

TEST(NativeWriter, ANewFileGetsTheUsualPermissions) {
    TempDir dir;
    TCustomStore store;
    store.Blocks.Add(RichBlock("b", false));
    // With umask 022 a new file gets 0666 & ~022 = 0644. The old mask is restored right after the
    // save.
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(native::SaveNativeFile(dir.File("new.vmr"), native::BlocksToSave(store), false));
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("new.vmr").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}
