// The reader list: assigning it, the open dialog's filter built from the
// readers' own descriptions, and keeping it in the settings file.
#include "StoreTestSupport.h"

#include "qelData.h"
#include "qelModule.h"
#include "qelTools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

const char* const AllFiles = "All files (*)|*";

class ReaderList : public StoreTest {};

TEST_F(ReaderList, AssigningWhileEmptyReplacesTheListAndReloadsThroughTheFilter) {
    TDataStore store;
    store.SetReaders(Readers({AcceptReader, RefuseReader}));
    ASSERT_TRUE(IsModuleLoaded(ReaderPath(AcceptReader)));
    std::vector<TReaderEntries> seen;
    std::vector<std::string> filters;
    store.OnChangeReaders = [&](TObject* sender) {
        EXPECT_EQ(sender, &store);
        seen.push_back(Entries(store));
        filters.push_back(store.Filter);
    };

    store.SetReaders(Readers({RefuseReader, ThrowReader}));

    // Fired once, with the new list in place and its filter built.
    ASSERT_EQ(seen.size(), 1u);
    ASSERT_EQ(seen[0].size(), 2u);
    EXPECT_EQ(seen[0][0].first, ReaderPath(RefuseReader));
    EXPECT_EQ(seen[0][1].first, ReaderPath(ThrowReader));
    EXPECT_EQ(filters[0], ReaderPair("ref") + "|" + ReaderPair("thr"));
    // Every old library was unloaded, also the one the new list keeps;
    // building the filter loaded the new list again.
    EXPECT_FALSE(IsModuleLoaded(ReaderPath(AcceptReader)));
    EXPECT_EQ(EventCount("tr_refuse.dlr", "unload"), 1);
    EXPECT_EQ(EventCount("tr_refuse.dlr", "load"), 2);
    EXPECT_TRUE(IsModuleLoaded(ReaderPath(RefuseReader)));
    EXPECT_TRUE(IsModuleLoaded(ReaderPath(ThrowReader)));
}

// While blocks are loaded a reordered list keeps every handle with its
// path. A path the new list no longer names leaves the list at once (it is
// neither offered a file, nor in the filter, nor written back); its library
// stays loaded only while blocks it made are in the store.
TEST_F(ReaderList, AssigningWhileBlocksAreLoadedKeepsTheHandlesWithTheirEntries) {
    TDataStore store;
    store.SetReaders(Readers({AcceptReader, RefuseReader, ThrowReader}));
    ASSERT_TRUE(store.ReadDataFile(WriteDataFile("a.dat", "ACCEPT\nSweep 1\n"), false, 0));
    void* accept = store.Readers().Objects(0);
    void* refuse = store.Readers().Objects(1);
    void* thrower = store.Readers().Objects(2);
    ASSERT_TRUE(accept && refuse && thrower);

    store.SetReaders(Readers({ThrowReader, AcceptReader}));

    EXPECT_EQ(Entries(store), (TReaderEntries{{ReaderPath(ThrowReader), thrower},
                                              {ReaderPath(AcceptReader), accept}}));
    // The refusing reader made no block: its library goes at once.
    EXPECT_THAT(LibrariesThat("unload"), ElementsAre("tr_refuse.dlr"));
    EXPECT_EQ(store.Filter, ReaderPair("thr") + "|" + ReaderPair("acc"));

    // The accepting reader made the loaded block: its entry goes, its
    // library stays until the block does.
    store.SetReaders(Readers({NoFilterReader, RefuseReader}));
    EXPECT_EQ(store.Readers().Count(), 2);
    EXPECT_EQ(store.Readers().Strings(0), ReaderPath(NoFilterReader));
    EXPECT_EQ(store.Readers().Strings(1), ReaderPath(RefuseReader));
    EXPECT_EQ(store.Filter, ReaderPair("ref"));
    EXPECT_TRUE(IsModuleLoaded(ReaderPath(AcceptReader)));
    EXPECT_FALSE(IsModuleLoaded(ReaderPath(ThrowReader)));
    ASSERT_EQ(store.Count(), 1);
    EXPECT_EQ(store.Items(0)->Count(), 1);

    // Nobody takes the next file: the removed reader is not asked.
    store.SetReaders(Readers({RefuseReader}));
    EXPECT_FALSE(store.ReadDataFile(WriteDataFile("b.dat", "ACCEPT\nSweep 1\n"), false, 0));
    EXPECT_THAT(LibrariesThat("ReadData"), ElementsAre("tr_accept.dlr", "tr_refuse.dlr"));

    store.Clear();
    EXPECT_FALSE(IsModuleLoaded(ReaderPath(AcceptReader)));
    EXPECT_EQ(store.Readers().Count(), 1);
}

// Assigning the store its own list keeps the paths (and reloads them).
TEST_F(ReaderList, AssigningTheStoresOwnListKeepsIt) {
    TDataStore store;
    store.SetReaders(Readers({AcceptReader, RefuseReader}));
    store.SetReaders(store.Readers());
    EXPECT_EQ(store.Readers().Count(), 2);
    EXPECT_EQ(store.Filter, ReaderPair("acc") + "|" + ReaderPair("ref"));
    EXPECT_NE(store.Readers().Objects(0), nullptr);
}

struct TFilterCase {
    const char* Title;
    std::vector<std::string> Readers;
    std::string Filter;
    std::string Patterns; // of "All supported files"
};

TEST_F(ReaderList, FilterJoinsTheReadersPairsAndDialogFilterAddsAllFiles) {
    const std::string acc = ReaderPair("acc");
    const std::string ref = ReaderPair("ref");
    const std::vector<TFilterCase> cases = {
        {"no readers", {}, "", ""},
        {"one reader", {AcceptReader}, acc, "*.acc"},
        {"in list order", {RefuseReader, AcceptReader}, ref + "|" + acc, "*.ref;*.acc"},
        {"first reader without a pair", {NoFilterReader, AcceptReader}, acc, "*.acc"},
        {"only readers without a pair", {NoFilterReader, NoPropsReader}, "", ""},
        {"libraries that are no readers add nothing",
         {NoPropsReader, AcceptReader, OtherBuildReader, "missing", NoFilterReader, RefuseReader},
         acc + "|" + ref,
         "*.acc;*.ref"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Title);
        TStringList list;
        for (const auto& name : c.Readers)
            list.Add(ReaderPath(name));
        TDataStore store;
        store.SetReaders(list);
        EXPECT_EQ(store.Filter, c.Filter);
        EXPECT_EQ(store.DialogFilter(), c.Filter.empty() ? std::string(AllFiles)
                                                         : "All supported files|" + c.Patterns +
                                                               "|" + c.Filter + "|" + AllFiles);
        EXPECT_EQ(store.Readers().Count(), static_cast<int>(c.Readers.size()));
    }
}

// The piece of one reader is "|" and its text, 255 characters at most.
TEST_F(ReaderList, AReadersPieceIsLimitedTo255Characters) {
    ::setenv("VELMORA_TEST_READER_FILTER", std::string(300, 'x').c_str(), 1);
    TDataStore store;
    store.RestoreReaders(Readers({AcceptReader}));
    EXPECT_EQ(store.ReaderFilter(0), "|" + std::string(254, 'x'));
    store.BuildFilter();
    EXPECT_EQ(store.Filter, std::string(254, 'x'));
}

// A reader without a pair at position 1 shifts the dialog's pairs: the
// second pair describes position 2, yet choosing it passes preferred reader
// 2, which is position 1. The fall-back order still reaches position 2.
TEST_F(ReaderList, AReaderWithoutAPairShiftsTheDialogsPairs) {
    TDataStore store;
    store.SetReaders(Readers({RefuseReader, NoFilterReader, AcceptReader}));
    EXPECT_EQ(store.DialogFilter(), "All supported files|*.ref;*.acc|" + ReaderPair("ref") + "|" +
                                        ReaderPair("acc") + "|" + AllFiles);

    EXPECT_TRUE(store.ReadDataFile(WriteDataFile("a.acc", "ACCEPT\nSweep 1\n"), false, 2));

    EXPECT_THAT(LibrariesThat("ReadData"),
                ElementsAre("tr_nofilter.dlr", "tr_refuse.dlr", "tr_accept.dlr"));
    EXPECT_EQ(store.Count(), 1);
}

// The open dialog's filter index picks the preferred reader: 1 is "All
// supported files" (none first), then the readers' own pairs, which skip
// the readers without one, and last "All files" (none first).
TEST_F(ReaderList, TheDialogsFilterIndexPicksTheReaderOfItsPair) {
    TDataStore store;
    store.SetReaders(Readers({RefuseReader, NoFilterReader, AcceptReader}));
    const struct {
        int FilterIndex;
        int Reader;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 3}, {4, 0}, {5, 0}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(store.ReaderOfFilterIndex(c.FilterIndex), c.Reader) << c.FilterIndex;

    // Through the store: the accepting reader's pair asks it first.
    EXPECT_TRUE(store.ReadDataFile(WriteDataFile("a.acc", "ACCEPT\nSweep 1\n"), false,
                                   store.ReaderOfFilterIndex(3)));
    EXPECT_THAT(LibrariesThat("ReadData"), ElementsAre("tr_accept.dlr"));

    TDataStore none;
    EXPECT_EQ(none.DialogFilter(), AllFiles);
    EXPECT_EQ(none.ReaderOfFilterIndex(1), 0);
}

class ReaderSettings : public StoreTest {
protected:
    const char* const Section = "TMainForm";
    const char* const ReadersSection = "TMainForm.DataStore_Readers";
    ReaderSettings() : Ini(OpenPlacementIni()) {
        Ini->EraseSection(Section);
        Ini->EraseSection(ReadersSection);
    }
    std::unique_ptr<TIniFile> Ini;
};

TEST_F(ReaderSettings, SavingWritesTheListAndSaveMemory) {
    TDataStore store;
    store.RestoreReaders(Readers({AcceptReader, RefuseReader, ThrowReader}));
    store.SetSaveMemory(true);
    store.SaveReaderSettings(*Ini);

    EXPECT_EQ(Ini->ReadString(Section, "DataStore_SaveMemory", ""), "True");
    EXPECT_EQ(Ini->ReadInteger(ReadersSection, "Count", -1), 3);
    EXPECT_EQ(Ini->ReadString(ReadersSection, "Item0", ""), ReaderPath(AcceptReader));
    EXPECT_EQ(Ini->ReadString(ReadersSection, "Item2", ""), ReaderPath(ThrowReader));

    // A shorter list leaves no stale items behind.
    store.RestoreReaders(Readers({RefuseReader}));
    store.SetSaveMemory(false);
    store.SaveReaderSettings(*Ini);
    EXPECT_THAT(Ini->ReadSection(ReadersSection), ElementsAre("Count", "Item0"));
    EXPECT_EQ(Ini->ReadString(ReadersSection, "Item0", ""), ReaderPath(RefuseReader));
    EXPECT_EQ(Ini->ReadString(Section, "DataStore_SaveMemory", ""), "False");
}

TEST_F(ReaderSettings, AnEmptyListWritesNoReaderSection) {
    TDataStore store;
    store.SaveReaderSettings(*Ini);
    EXPECT_FALSE(Ini->SectionExists(ReadersSection));
    EXPECT_TRUE(Ini->ValueExists(Section, "DataStore_SaveMemory"));
}

// Restoring copies the paths as they are: the list rules do not run and no
// library is loaded.
TEST_F(ReaderSettings, LoadingRestoresThePathsWithoutLoadingThem) {
    Ini->WriteInteger(ReadersSection, "Count", 2);
    Ini->WriteString(ReadersSection, "Item0", ReaderPath(RefuseReader));
    Ini->WriteString(ReadersSection, "Item1", ReaderPath(AcceptReader));
    Ini->WriteBool(Section, "DataStore_SaveMemory", true);
    TDataStore store;
    int changes = 0;
    store.OnChangeReaders = [&](TObject*) { ++changes; };

    store.LoadReaderSettings(*Ini);

    EXPECT_EQ(Entries(store), (TReaderEntries{{ReaderPath(RefuseReader), nullptr},
                                              {ReaderPath(AcceptReader), nullptr}}));
    EXPECT_TRUE(store.SaveMemory());
    EXPECT_EQ(changes, 0);
    EXPECT_THAT(ReaderLog(), IsEmpty());
}

// A damaged count is bounded by the items the section holds; a missing
// item is skipped.
TEST_F(ReaderSettings, ADamagedCountReadsOnlyTheItemsThatExist) {
    Ini->WriteInteger(ReadersSection, "Count", 999999999);
    Ini->WriteString(ReadersSection, "Item0", ReaderPath(RefuseReader));
    Ini->WriteString(ReadersSection, "Item2", ReaderPath(AcceptReader));
    TDataStore store;
    store.LoadReaderSettings(*Ini);
    EXPECT_EQ(Entries(store), (TReaderEntries{{ReaderPath(RefuseReader), nullptr},
                                              {ReaderPath(AcceptReader), nullptr}}));
}

TEST_F(ReaderSettings, SavedSettingsLoadAgain) {
    TDataStore saved;
    saved.RestoreReaders(Readers({ThrowReader, AcceptReader}));
    saved.SetSaveMemory(true);
    saved.SaveReaderSettings(*Ini);

    TDataStore loaded;
    loaded.LoadReaderSettings(*Ini);
    EXPECT_EQ(Entries(loaded), Entries(saved));
    EXPECT_TRUE(loaded.SaveMemory());
}

// A listed reader that does not exist would refuse every file: it is left
// out and said once, naming every such reader; the others keep their
// places, and when none is left the program folder's readers are used.
TEST_F(ReaderSettings, ReadersThatDoNotExistAreLeftOutAndSaidOnce) {
    TempDir programDir;
    CopyReader(AcceptReader, programDir.Path(), "native.dlr");
    ProgramFolderGuard folder(programDir.Path());
    const std::string gone = programDir.File("gone.dlr"), moved = "/nowhere/rdabf.dlr";
    const struct {
        std::vector<std::string> Listed;
        TReaderEntries Kept;
        std::string Message;
    } cases[] = {
        {{"gone.dlr", ReaderPath(AcceptReader)},
         {{ReaderPath(AcceptReader), nullptr}},
         "The reader " + gone + " named in the settings does not exist and is left out."},
        {{moved, "gone.dlr"},
         {{programDir.File("native.dlr"), nullptr}},
         "The readers " + moved + ", " + gone +
             " named in the settings do not exist and are left out."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        Ini->EraseSection(ReadersSection);
        Ini->WriteInteger(ReadersSection, "Count", static_cast<int>(c.Listed.size()));
        for (std::size_t i = 0; i < c.Listed.size(); ++i)
            Ini->WriteString(ReadersSection, "Item" + std::to_string(i), c.Listed[i]);
        MessageRecorder messages;
        TDataStore store;
        store.LoadReaderSettings(*Ini);
        EXPECT_EQ(Entries(store), c.Kept);
        EXPECT_THAT(messages.Texts(), ElementsAre(c.Message));
        EXPECT_THAT(ReaderLog(), IsEmpty());
    }
}

// An empty stored list is filled with the program folder's readers.
TEST_F(ReaderSettings, LoadingNoReadersDiscoversTheProgramFolders) {
    TempDir programDir;
    CopyReader(AcceptReader, programDir.Path(), "native.dlr");
    ProgramFolderGuard folder(programDir.Path());
    Ini->WriteInteger(ReadersSection, "Count", 0);
    TDataStore store;

    store.LoadReaderSettings(*Ini);

    EXPECT_EQ(Entries(store), (TReaderEntries{{programDir.Path() + "/native.dlr", nullptr}}));
    EXPECT_FALSE(store.SaveMemory());
    EXPECT_THAT(ReaderLog(), IsEmpty());
}

} // namespace
