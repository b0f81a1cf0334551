// Loading reader libraries: which libraries count as readers, where a
// relative entry is looked for, how a candidate is tested without touching
// the configured readers, and how the program folder is searched.
#include "StoreTestSupport.h"

#include "qelData.h"
#include "qelModule.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// It adds nothing to StoreTest, so each test gets the base's own folder, plug-in log and
// application handle.
class ReaderLoading : public StoreTest {};

// The identifier is read from the file: not even the library's static
// constructors run.
TEST_F(ReaderLoading, ALibraryFromAnotherBuildNeverRuns) {
    const std::string path = ReaderPath(OtherBuildReader);
    EXPECT_EQ(ReadModuleAbi(path), "other-build");
    // The accept reader reports BuildAbi(), so the check tells builds apart instead of giving one
    // fixed answer.
    EXPECT_EQ(ReadModuleAbi(ReaderPath(AcceptReader)), BuildAbi());
    EXPECT_EQ(LoadModule(path), nullptr);
    EXPECT_THAT(LastModuleError(), HasSubstr(path));
    EXPECT_THAT(LastModuleError(), HasSubstr("other-build"));
    EXPECT_FALSE(IsModuleLoaded(path));
    // An empty log means the plug-in logged nothing at all, not even its load event.
    EXPECT_THAT(ReaderLog(), IsEmpty());
}

TEST_F(ReaderLoading, FilesThatAreNoModulesOfThisProgramAreNeverLoaded) {
    TempDir dir;
    // These bytes are plain text, not a library. With the empty file, a missing path and a system
    // executable, the loop covers four kinds of path that are no module of this program.
    WriteFileBytes(dir.File("text.dlr"), {'n', 'o', 't', ' ', 'E', 'L', 'F'});
    WriteFileBytes(dir.File("empty.dlr"), {});
    for (const std::string& path : {dir.File("text.dlr"), dir.File("empty.dlr"), dir.File("missing.dlr"),
                                    std::string("/bin/sh")}) {
        // An empty identifier is the answer when none can be read, and each refusal must name the
        // path in the error text.
        EXPECT_EQ(ReadModuleAbi(path), "") << path;
        EXPECT_EQ(LoadModule(path), nullptr) << path;
        EXPECT_THAT(LastModuleError(), HasSubstr(path));
    }
}

TEST_F(ReaderLoading, ALibraryOfThisBuildLoadsUntilItIsFreed) {
    const std::string path = ReaderPath(AcceptReader);
    TModuleHandle module = LoadModule(path);
    ASSERT_NE(module, nullptr) << LastModuleError();
    EXPECT_TRUE(IsModuleLoaded(path));
    // An exported name gives an address and an unknown name gives null.
    EXPECT_NE(GetProcAddress(module, "ReadData"), nullptr);
    EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
    // Once freed, the library counts as unloaded, so this load held its only reference.
    FreeModule(module);
    EXPECT_FALSE(IsModuleLoaded(path));
}

TEST_F(ReaderLoading, ReaderLibraryLoadsOnceAndKeepsTheHandleWithItsEntry) {
    TDataStore store;
    // Entry 1 is the accept reader and entry 0 the refuse reader.
    store.RestoreReaders(Readers({RefuseReader, AcceptReader}));
    bool justLoaded = false;

    // The first call loads the library, sets justLoaded and stores the handle as entry 1's object.
    // Entry 0 stays null because loading happens per entry.
    TModuleHandle module = store.ReaderLibrary(1, justLoaded);
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(justLoaded);
    EXPECT_EQ(store.Readers().Objects(1), module);
    EXPECT_EQ(store.Readers().Objects(0), nullptr);

    // A second call returns the stored handle and clears justLoaded. The single load event shows
    // the library was not opened again.
    EXPECT_EQ(store.ReaderLibrary(1, justLoaded), module);
    EXPECT_FALSE(justLoaded);
    EXPECT_EQ(EventCount("tr_accept.dlr", "load"), 1);

    // Unloading frees the library and nulls the entry's object but keeps the entry. Repeating it,
    // or unloading an entry never loaded, must do nothing.
    store.UnloadReader(1);
    EXPECT_EQ(store.Readers().Objects(1), nullptr);
    EXPECT_FALSE(IsModuleLoaded(ReaderPath(AcceptReader)));
    store.UnloadReader(1); // a second time: nothing to free
    store.UnloadReader(0); // never loaded
    EXPECT_EQ(store.Readers().Count(), 2);
}

// Libraries that are no readers give no handle and stay unloaded; their
// entries stay in the list. (A library that does not exist is left out of
// the list when it is restored: ReaderSettings covers it.)
TEST_F(ReaderLoading, ReaderLibraryRefusesLibrariesThatAreNoReaders) {
    // A text file with the reader extension joins a library without ReaderProps and one from
    // another build as three kinds of non-reader.
    const std::string notALibrary = WriteDataFile("text.dlr", "just text");
    const std::vector<std::string> paths = {ReaderPath(NoPropsReader), ReaderPath(OtherBuildReader),
                                            notALibrary};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        // A fresh store for each path keeps one case's entries out of the next.
        TDataStore store;
        TStringList list;
        list.Add(path);
        store.RestoreReaders(list);
        bool justLoaded = false;
        EXPECT_EQ(store.ReaderLibrary(0, justLoaded), nullptr);
        // justLoaded is set although no handle results, because a load was attempted.
        EXPECT_TRUE(justLoaded);
        EXPECT_EQ(store.Readers().Objects(0), nullptr);
        EXPECT_FALSE(IsModuleLoaded(path));
        // The refused entry stays in the list with a null object.
        EXPECT_EQ(store.Readers().Count(), 1);
    }
}

TEST_F(ReaderLoading, TestReaderLoadsAndFreesOnceAndLeavesTheListAsItWas) {
    TDataStore store;
    store.SetReaders(Readers({RefuseReader}));
    // The entries, the filter and a change counter are taken before the call, so any change
    // TestReader makes to the list, its handles, the filter or its notifications would show.
    const TReaderEntries before = Entries(store);
    const std::string filter = store.Filter;
    int changes = 0;
    store.OnChangeReaders = [&](TObject*) { ++changes; };

    // With false, no properties are shown, so no ReaderProps event may appear.
    EXPECT_TRUE(store.TestReader(ReaderPath(AcceptReader), false));

    EXPECT_EQ(Entries(store), before);
    EXPECT_EQ(store.Filter, filter);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(IsModuleLoaded(ReaderPath(AcceptReader)));
    // One load and one unload event show the candidate was opened and freed exactly once.
    EXPECT_EQ(EventCount("tr_accept.dlr", "load"), 1);
    EXPECT_EQ(EventCount("tr_accept.dlr", "unload"), 1);
    EXPECT_THAT(LibrariesThat("ReaderProps"), IsEmpty());
    EXPECT_THAT(LibrariesThat("FilterStr"), ElementsAre("tr_refuse.dlr")); // the SetReaders only
}

TEST_F(ReaderLoading, TestReaderShowsThePropertiesOwnedByTheApplicationWhenAsked) {
    TDataStore store;
    // With true, the plug-in's ReaderProps gets the application handle, logged as its pointer
    // text.
    EXPECT_TRUE(store.TestReader(ReaderPath(AcceptReader), true));
    EXPECT_THAT(LibrariesThat("ReaderProps"), ElementsAre("tr_accept.dlr"));
    EXPECT_THAT(ArgumentsOf("ReaderProps"), ElementsAre(AppHandleText()));
    EXPECT_FALSE(IsModuleLoaded(ReaderPath(AcceptReader)));
    // Testing never adds the candidate to the list.
    EXPECT_THAT(Entries(store), IsEmpty());
}

// The configured copy stays loaded: the test's load and free only count.
TEST_F(ReaderLoading, TestReaderOfAConfiguredLoadedReaderKeepsItLoaded) {
    TDataStore store;
    store.SetReaders(Readers({AcceptReader}));
    const TReaderEntries before = Entries(store);
    // SetReaders loaded the configured reader, so its entry already holds a handle.
    ASSERT_NE(before[0].second, nullptr);

    EXPECT_TRUE(store.TestReader(ReaderPath(AcceptReader), true));

    EXPECT_EQ(Entries(store), before);
    EXPECT_TRUE(IsModuleLoaded(ReaderPath(AcceptReader)));
    EXPECT_EQ(EventCount("tr_accept.dlr", "unload"), 0);
    // Reading an ACCEPT file shows the configured handle still works after the test.
    EXPECT_TRUE(store.ReadDataFile(WriteDataFile("a.dat", "ACCEPT\nSweep 1\n"), false, 0));
}

TEST_F(ReaderLoading, TestReaderRejectsLibrariesThatAreNoReaders) {
    const std::string notALibrary = WriteDataFile("text.dlr", "just text");
    TDataStore store;
    store.SetReaders(Readers({RefuseReader}));
    const TReaderEntries before = Entries(store);
    for (const std::string& path : {ReaderPath(NoPropsReader), ReaderPath(OtherBuildReader),
                                    Dir.File("missing.dlr"), notALibrary}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(store.TestReader(path, true));
        EXPECT_EQ(Entries(store), before);
        EXPECT_FALSE(IsModuleLoaded(path));
    }
    // None got as far as its properties, even though properties were asked for.
    EXPECT_THAT(LibrariesThat("ReaderProps"), IsEmpty());
}

TEST_F(ReaderLoading, TestReaderCleansUpWhenThePropertiesFail) {
    TDataStore store;
    store.SetReaders(Readers({RefuseReader}));
    const TReaderEntries before = Entries(store);

    // The exception reaches the caller, yet the test library is freed and the list left as it was.
    EXPECT_THROW(store.TestReader(ReaderPath(ThrowReader), true), std::runtime_error);

    EXPECT_EQ(Entries(store), before);
    EXPECT_FALSE(IsModuleLoaded(ReaderPath(ThrowReader)));
    // Without properties the same library passes, so the failure came from the properties step
    // alone.
    EXPECT_TRUE(store.TestReader(ReaderPath(ThrowReader), false)); // a reader all the same
}

// A relative entry names a library of the program folder; a library of the
// same name in the working directory is never taken.
TEST_F(ReaderLoading, ARelativeEntryResolvesAgainstTheProgramFolder) {
    TempDir programDir;
    TempDir workDir;
    // Both copies have the same name, but only the program folder's copy accepts files. The
    // module's path and the filter each show which copy was taken.
    const std::string wanted = CopyReader(AcceptReader, programDir.Path(), "reader.dlr");
    const std::string decoy = CopyReader(RefuseReader, workDir.Path(), "reader.dlr");
    // The guards are declared after the folders, so they are destroyed first, restoring the
    // program folder and working directory before the folders go.
    ProgramFolderGuard folder(programDir.Path());
    WorkingDirGuard cwd(workDir.Path());

    TDataStore store;
    TStringList list;
    list.Add("reader.dlr");
    store.SetReaders(list);

    ASSERT_NE(store.Readers().Objects(0), nullptr);
    EXPECT_EQ(ModuleFileName(store.Readers().Objects(0)), wanted);
    EXPECT_TRUE(IsModuleLoaded(wanted));
    EXPECT_FALSE(IsModuleLoaded(decoy));
    // Its only entry is the accept reader, so the filter is that reader's pair alone.
    EXPECT_EQ(store.Filter, ReaderPair("acc"));
    EXPECT_TRUE(store.ReadDataFile(WriteDataFile("a.dat", "ACCEPT\nSweep 1\n"), false, 0));
    EXPECT_EQ(store.Count(), 1);
}

TEST_F(ReaderLoading, DiscoveryListsTheProgramFoldersReadersInNameOrderWithoutLoading) {
    TempDir programDir;
    // The copies are named out of order to check the sorting. "c.dlr.old" and "d.so" check that
    // only names ending in ".dlr" are taken.
    CopyReader(AcceptReader, programDir.Path(), "b.dlr");
    CopyReader(RefuseReader, programDir.Path(), "a.dlr");
    CopyReader(AcceptReader, programDir.Path(), "c.dlr.old");
    CopyReader(AcceptReader, programDir.Path(), "d.so");
    ProgramFolderGuard folder(programDir.Path());

    TDataStore store;
    store.DiscoverReaders();

    const std::string dir = programDir.Path() + "/";
    // Entries carry full program-folder paths and null handles, and the empty log confirms no
    // plug-in code ran.
    EXPECT_EQ(Entries(store),
              (TReaderEntries{{dir + "a.dlr", nullptr}, {dir + "b.dlr", nullptr}}));
    EXPECT_FALSE(IsModuleLoaded(dir + "a.dlr"));
    EXPECT_FALSE(IsModuleLoaded(dir + "b.dlr"));
    EXPECT_THAT(ReaderLog(), IsEmpty());
}

} // namespace
