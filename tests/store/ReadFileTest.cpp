// Reading a file: the order in which the readers are asked, what the store
// reports afterwards, the renaming of new blocks, and when reader libraries
// are loaded and unloaded again.
#include "StoreTestSupport.h"

#include "qelData.h"
#include "qelHooks.h"
#include "qelModule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const char* const TwoSweeps = "ACCEPT\nSweep 1\nSweep 2\n";

std::vector<std::string> BlockNames(const TCustomStore& store) {
    std::vector<std::string> names;
    for (int i = 0; i < store.Count(); ++i)
        names.push_back(store.Items(i)->Name);
    return names;
}

struct TAfterRead {
    TObject* Sender;
    std::string FileName;
    int BlocksReaded;
};

class ReadFile : public StoreTest {
protected:
    ReadFile() {
        Store.OnAfterRead = [this](TObject* sender, const std::string& fileName, int blocks) {
            AfterReads.push_back({sender, fileName, blocks});
        };
    }
    TDataStore Store;
    std::vector<TAfterRead> AfterReads;
};

// Three readers r0, r1, r2 (copies of the accepting or the refusing
// plug-in), offered a file that only the accepting ones take.
struct TOrderCase {
    const char* Title;
    std::array<bool, 3> Accepts;
    int Preferred; // 1-based, as the open dialog's filter index
    std::vector<std::string> Tried;
    bool Handled;
};

TEST_F(ReadFile, ThePreferredReaderGoesFirstThenTheOthersInListOrder) {
    const std::vector<TOrderCase> cases = {
        {"preferred 2 fails", {false, false, true}, 2, {"r1", "r0", "r2"}, true},
        {"preferred 1 fails, 0 not twice", {false, false, true}, 1, {"r0", "r1", "r2"}, true},
        {"no preferred reader", {false, false, true}, 0, {"r0", "r1", "r2"}, true},
        {"the All files pair", {false, false, true}, 4, {"r0", "r1", "r2"}, true},
        {"far beyond the readers", {false, false, true}, 99, {"r0", "r1", "r2"}, true},
        {"preferred takes it", {true, false, true}, 3, {"r2"}, true},
        {"the first that takes it ends", {false, true, true}, 0, {"r0", "r1"}, true},
        {"nobody takes it", {false, false, false}, 2, {"r1", "r0", "r2"}, false},
    };
    const std::string file = WriteDataFile("cell.dat", "ACCEPT\nSweep 1\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Title);
        TempDir folder;
        TStringList list;
        for (int i = 0; i < 3; ++i)
            list.Add(CopyReader(c.Accepts[i] ? AcceptReader : RefuseReader, folder.Path(),
                                "r" + std::to_string(i) + ".dlr"));
        TDataStore store;
        store.SetReaders(list);
        const std::size_t logged = ReaderLog().size();

        EXPECT_EQ(store.ReadDataFile(file, false, c.Preferred), c.Handled);

        const std::vector<TReaderEvent> log = ReaderLog();
        std::vector<std::string> tried;
        for (std::size_t i = logged; i < log.size(); ++i)
            if (log[i].Event == "ReadData")
                tried.push_back(log[i].Library.substr(0, 2));
        EXPECT_EQ(tried, c.Tried);
        EXPECT_EQ(store.Count(), c.Handled ? 1 : 0);
    }
}

TEST_F(ReadFile, AfterReadReportsTheNewBlocksOrMinusOne) {
    struct TCase {
        const char* Content;
        bool Handled;
        int BlocksReaded;
    };
    const std::vector<TCase> cases = {
        {TwoSweeps, true, 2},
        {"ACCEPT\n", false, -1}, // taken, but no block in it: not read
        {"NOT A RECORDING\n", false, -1},
    };
    Store.SetReaders(Readers({RefuseReader, AcceptReader}));
    Store.Blocks.Add(std::make_unique<TBlock>()); // blocks already there do not count
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Content);
        AfterReads.clear();
        const int before = Store.Count();
        const std::string file = WriteDataFile("cell.dat", c.Content);

        EXPECT_EQ(Store.ReadDataFile(file, false, 0), c.Handled);

        ASSERT_EQ(AfterReads.size(), 1u);
        EXPECT_EQ(AfterReads[0].Sender, &Store);
        EXPECT_EQ(AfterReads[0].FileName, file);
        EXPECT_EQ(AfterReads[0].BlocksReaded, c.BlocksReaded);
        EXPECT_EQ(Store.Count(), before + (c.Handled ? c.BlocksReaded : 0));
    }
}

TEST_F(ReadFile, TheReaderGetsTheApplicationWindowAndTheWindowComesToFront) {
    int raised = 0;
    SetBringToFrontHook([&] { ++raised; });
    Store.SetReaders(Readers({AcceptReader}));

    EXPECT_TRUE(Store.ReadDataFile(WriteDataFile("a.dat", TwoSweeps), false, 1));
    EXPECT_FALSE(Store.ReadDataFile(WriteDataFile("b.dat", "?"), false, 1));

    EXPECT_EQ(raised, 2);
    EXPECT_THAT(ArgumentsOf("ReadData"), ElementsAre(AppHandleText(), AppHandleText()));
}

// A path that no reader could read is reported here, with its cause, and
// never offered to the readers; no read is reported.
TEST_F(ReadFile, APathThatCannotBeReadIsReportedWithItsCause) {
    int raised = 0;
    SetBringToFrontHook([&] { ++raised; });
    Store.SetReaders(Readers({AcceptReader}));
    const std::string fifo = Dir.File("fifo.dat"), loop = Dir.File("loop.dat");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
    const std::string empty = WriteDataFile("empty.dat", "");
    const std::string locked = WriteDataFile("locked.dat", TwoSweeps);
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    struct TCase {
        std::string Path, Message;
        bool Unprivileged = false;
    };
    // Every message names the file first, in the one form of all reader
    // messages.
    const std::vector<TCase> cases = {
        {Dir.File("missing.dat"), "File not found!"},
        {Dir.File("missing.dat/inside.dat"), "File not found!"},
        {Dir.Path(), "Is a directory"},
        {fifo, "Not a regular file"},
        {loop, "Cannot open the file: Too many levels of symbolic links"},
        {empty, "Empty file"},
        {locked, "Cannot open the file: Permission denied", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        std::optional<Unprivileged> unprivileged;
        if (c.Unprivileged && !unprivileged.emplace(Dir.Path()).Active())
            GTEST_SKIP() << "the permission case needs an unprivileged user";
        MessageRecorder messages;

        EXPECT_FALSE(Store.ReadDataFile(c.Path, true, 1)); // a FIFO would block here

        ASSERT_EQ(messages.Messages.size(), 1u);
        EXPECT_EQ(messages.Messages[0].Text, c.Path + ": " + c.Message);
        EXPECT_EQ(messages.Messages[0].File, c.Path);
        EXPECT_EQ(messages.Messages[0].Caption, ApplicationTitle());
        EXPECT_EQ(messages.Messages[0].Owner, ApplicationHandle());
        EXPECT_EQ(messages.Messages[0].Flags & 0xF0u, unsigned(MB_ICONERROR));
    }
    EXPECT_THAT(AfterReads, IsEmpty());
    EXPECT_THAT(LibrariesThat("ReadData"), IsEmpty());
    EXPECT_EQ(raised, 0);
}

// Handled means read: a file the readers leave without a block has failed.
// The reader's own words are shown, and the general message only when
// nobody said why.
TEST_F(ReadFile, AFileThatGivesNoBlockFailsWithTheReadersOwnWords) {
    struct TCase {
        const char* Title;
        std::vector<std::string> Readers;
        std::string Content;
        std::vector<std::string> Messages;
        int Blocks;
    };
    const std::string file = Dir.File("cell.dat");
    const std::string unknown = file + ": Unknown data format or file corrupted!";
    // The store names the file before what it says or what a reader raised;
    // a reader's own message box is the reader's.
    const std::vector<TCase> cases = {
        {"nobody takes it", {RefuseReader}, "NOT A RECORDING\n", {unknown}, 0},
        {"taken without a block", {AcceptReader}, "ACCEPT\n", {unknown}, 0},
        {"the reader said why",
         {AcceptReader, RefuseReader},
         "COMPLAIN\n",
         {file + ": Too many channels (17)!"},
         0},
        {"raised before reading",
         {AcceptReader, RefuseReader},
         "RAISE\n",
         {file + ": damaged header"},
         0},
        {"out of memory",
         {AcceptReader},
         "NOMEMORY\n",
         {file + ": Not enough memory to read the file"},
         0},
        {"the reader raised", {ThrowReader}, "?", {file + ": damaged file"}, 1},
        {"raised, then refused by the rest",
         {ThrowReader, RefuseReader},
         "?",
         {file + ": damaged file"},
         1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        Store.Clear();
        Store.SetReaders(Readers(c.Readers));
        WriteDataFile("cell.dat", c.Content);
        MessageRecorder messages;

        const bool read = Store.ReadDataFile(file, false, 0);

        EXPECT_EQ(read, c.Blocks > 0);
        EXPECT_EQ(messages.Texts(), c.Messages);
        EXPECT_EQ(Store.Count(), c.Blocks);
    }
}

TEST_F(ReadFile, RenamingPrefixesOnlyTheNewBlocksWithTheFilesBaseName) {
    struct TCase {
        const char* File;
        bool Rename;
        std::vector<std::string> Names;
    };
    const std::vector<TCase> cases = {
        {"cell07.dat", false, {"Sweep 1", "Sweep 2"}},
        {"cell07.dat", true, {"cell07.Sweep 1", "cell07.Sweep 2"}},
        {"run.2/cell07.dat", true, {"cell07.Sweep 1", "cell07.Sweep 2"}},
        {"cell07.v2.dat", true, {"cell07.v2.Sweep 1", "cell07.v2.Sweep 2"}},
        {"cell07", true, {"cell07.Sweep 1", "cell07.Sweep 2"}},
    };
    Store.SetReaders(Readers({AcceptReader}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        Store.Clear();
        Store.Blocks.Add(std::make_unique<TBlock>())->Name = "Earlier";

        ASSERT_TRUE(Store.ReadDataFile(WriteDataFile(c.File, TwoSweeps), c.Rename, 0));

        std::vector<std::string> expected = {"Earlier"};
        expected.insert(expected.end(), c.Names.begin(), c.Names.end());
        EXPECT_EQ(BlockNames(Store), expected);
    }
}

// A reader that throws after appending has taken the file: the block it
// left behind stays, and so does its library; what it raised is shown.
TEST_F(ReadFile, AReaderThatThrowsAfterAppendingKeepsWhatItRead) {
    Store.SetReaders(Readers({ThrowReader, AcceptReader}));
    MessageRecorder messages;

    const std::string file = WriteDataFile("cell07.dat", TwoSweeps);
    EXPECT_TRUE(Store.ReadDataFile(file, true, 0));

    EXPECT_THAT(messages.Texts(), ElementsAre(file + ": damaged file"));
    // What it read is kept, and recorded as not read whole.
    EXPECT_TRUE(Store.Truncated(file));
    EXPECT_THAT(LibrariesThat("ReadData"), ElementsAre("tr_throw.dlr"));
    EXPECT_THAT(BlockNames(Store), ElementsAre("cell07.Partial"));
    ASSERT_EQ(AfterReads.size(), 1u);
    EXPECT_EQ(AfterReads[0].BlocksReaded, 1);
}

// Entries that cannot be loaded are skipped without a word and stay listed.
TEST_F(ReadFile, LibrariesThatAreNoReadersAreSkippedSilently) {
    MessageRecorder messages;
    Store.SetReaders(Readers({"missing", OtherBuildReader, NoPropsReader, AcceptReader}));

    EXPECT_TRUE(Store.ReadDataFile(WriteDataFile("a.dat", TwoSweeps), false, 2));

    EXPECT_THAT(LibrariesThat("ReadData"), ElementsAre("tr_accept.dlr"));
    EXPECT_THAT(messages.Texts(), IsEmpty());
    EXPECT_EQ(Store.Readers().Count(), 4);
    EXPECT_EQ(Store.Count(), 2);
}

// When reader libraries are loaded and unloaded, with and without SaveMemory.
class ReaderLifetime : public StoreTest {
protected:
    static bool Loaded(const std::string& reader) { return IsModuleLoaded(ReaderPath(reader)); }
};

TEST_F(ReaderLifetime, WithSaveMemoryTheFilterLoadsEachReaderOnceAndUnloadsIt) {
    TDataStore store;
    store.SetSaveMemory(true);
    store.SetReaders(Readers({AcceptReader, RefuseReader}));

    EXPECT_EQ(store.Filter, ReaderPair("acc") + "|" + ReaderPair("ref"));
    EXPECT_EQ(Entries(store), (TReaderEntries{{ReaderPath(AcceptReader), nullptr},
                                              {ReaderPath(RefuseReader), nullptr}}));
    EXPECT_FALSE(Loaded(AcceptReader));
    EXPECT_FALSE(Loaded(RefuseReader));
    EXPECT_THAT(LibrariesThat("load"), ElementsAre("tr_accept.dlr", "tr_refuse.dlr"));
    EXPECT_THAT(LibrariesThat("unload"), ElementsAre("tr_accept.dlr", "tr_refuse.dlr"));
}

TEST_F(ReaderLifetime, WithoutSaveMemoryReadersStayLoadedAlsoAfterClear) {
    TDataStore store;
    store.SetReaders(Readers({AcceptReader, RefuseReader}));
    EXPECT_TRUE(Loaded(AcceptReader));
    EXPECT_TRUE(Loaded(RefuseReader));
    ASSERT_FALSE(store.ReadDataFile(WriteDataFile("a.dat", "?"), false, 0));
    store.Clear();
    EXPECT_TRUE(Loaded(AcceptReader));
    EXPECT_TRUE(Loaded(RefuseReader));
}

// With SaveMemory, after a read the accepting reader stays (its blocks are in
// the store) and the ones loaded for a failed attempt go; Clear unloads the
// rest, after it has told its listeners.
TEST_F(ReaderLifetime, ASuccessfulReadKeepsOnlyTheAcceptingReader) {
    TDataStore store;
    store.SetSaveMemory(true);
    store.SetReaders(Readers({RefuseReader, NoFilterReader, AcceptReader}));

    ASSERT_TRUE(store.ReadDataFile(WriteDataFile("a.dat", TwoSweeps), false, 0));

    EXPECT_FALSE(Loaded(RefuseReader));
    EXPECT_FALSE(Loaded(NoFilterReader));
    EXPECT_TRUE(Loaded(AcceptReader));
    EXPECT_EQ(store.Readers().Objects(0), nullptr);
    EXPECT_NE(store.Readers().Objects(2), nullptr);

    std::vector<bool> loadedOnChange;
    store.OnChange = [&](TObject*) { loadedOnChange.push_back(Loaded(AcceptReader)); };
    store.Clear();
    EXPECT_THAT(loadedOnChange, ElementsAre(true));
    EXPECT_FALSE(Loaded(AcceptReader));
    EXPECT_EQ(store.Readers().Objects(2), nullptr);
}

// With SaveMemory too, the blocks of a reader that failed after appending
// keep its library loaded.
TEST_F(ReaderLifetime, AReaderThatLeftBlocksBehindStaysLoaded) {
    TDataStore store;
    store.SetSaveMemory(true);
    store.SetReaders(Readers({ThrowReader}));

    EXPECT_TRUE(store.ReadDataFile(WriteDataFile("a.dat", TwoSweeps), false, 0));

    EXPECT_EQ(store.Count(), 1);
    EXPECT_TRUE(Loaded(ThrowReader));
    store.Clear(); // frees the block with the library's own code, then unloads
    EXPECT_FALSE(Loaded(ThrowReader));
}

// With SaveMemory, only a failed attempt that loaded the library unloads it.
TEST_F(ReaderLifetime, AFailedAttemptOfAnAlreadyLoadedReaderKeepsIt) {
    TDataStore store;
    store.SetSaveMemory(true);
    store.SetReaders(Readers({AcceptReader}));
    ASSERT_FALSE(store.ReadDataFile(WriteDataFile("empty.dat", "ACCEPT\n"), false, 0));
    ASSERT_EQ(store.Count(), 0);
    ASSERT_TRUE(Loaded(AcceptReader)); // a reader that took the file stays

    EXPECT_FALSE(store.ReadDataFile(WriteDataFile("b.dat", "?"), false, 0));
    EXPECT_TRUE(Loaded(AcceptReader));
}

TEST_F(ReaderLifetime, SwitchingSaveMemoryOnUnloadsTheReadersOnlyWhileTheStoreIsEmpty) {
    TDataStore store;
    store.SetReaders(Readers({AcceptReader, RefuseReader}));
    ASSERT_TRUE(store.ReadDataFile(WriteDataFile("a.dat", TwoSweeps), false, 0));

    store.SetSaveMemory(true);
    EXPECT_TRUE(Loaded(AcceptReader));
    EXPECT_TRUE(Loaded(RefuseReader));

    store.SetSaveMemory(false);
    store.Blocks.Clear();
    store.SetSaveMemory(true);
    EXPECT_FALSE(Loaded(AcceptReader));
    EXPECT_FALSE(Loaded(RefuseReader));
    EXPECT_EQ(Entries(store), (TReaderEntries{{ReaderPath(AcceptReader), nullptr},
                                              {ReaderPath(RefuseReader), nullptr}}));
}

// Setting SaveMemory to the value it has changes nothing.
TEST_F(ReaderLifetime, SettingSaveMemoryToItsValueDoesNothing) {
    TDataStore store;
    store.SetSaveMemory(true);
    store.SetReaders(Readers({AcceptReader}));
    ASSERT_FALSE(store.ReadDataFile(WriteDataFile("empty.dat", "ACCEPT\n"), false, 0));
    ASSERT_TRUE(Loaded(AcceptReader)); // loaded with an empty store

    store.SetSaveMemory(true);
    EXPECT_TRUE(Loaded(AcceptReader));
    EXPECT_TRUE(store.SaveMemory());
}

// Blocks go before the libraries whose code frees them.
TEST_F(ReaderLifetime, DestroyingTheStoreFreesTheBlocksBeforeUnloading) {
    std::vector<bool> loadedWhileFreed;
    {
        TDataStore store;
        store.SetReaders(Readers({AcceptReader}));
        ASSERT_TRUE(store.ReadDataFile(WriteDataFile("a.dat", TwoSweeps), false, 0));
        store.Blocks.Add(std::make_unique<TProbeBlock>("probe", [&](const std::string&) {
            loadedWhileFreed.push_back(Loaded(AcceptReader));
        }));
    }
    EXPECT_THAT(loadedWhileFreed, ElementsAre(true));
    EXPECT_FALSE(Loaded(AcceptReader));
}

} // namespace
