// The recent-files manager: order, repeats and capacity, the submenu it
// fills, and its section of the settings file, written and damaged.
#include "MenuTestSupport.h"
#include "TestSupport.h"
#include "qelIni.h"
#include "qelMenus.h"
#include "qelRecentFiles.h"
#include "qelTools.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;
using Names = std::vector<std::string>;

namespace {

// The damage cases spell this same section name out literally in their text.
constexpr const char* Section = "TMainForm.RecentManager";

// One list case: a capacity, the names added in order, and the list expected afterwards, most
// recent first.
struct TListCase {
    const char* Title;
    int Capacity;
    Names Added; // in the order they are added
    Names Expected;
};
// Lets gtest print a case by its title rather than as raw bytes.
void PrintTo(const TListCase& c, std::ostream* os) {
    *os << c.Title;
}

class RecentList : public ::testing::TestWithParam<TListCase> {};

// Adds each name in turn and compares the whole list. Capacity() must read back exactly what was
// given, even 0 or -4, although such a list still keeps one name.
TEST_P(RecentList, MostRecentFirstRepeatsMovedUpAtMostTheCapacity) {
    const TListCase c = GetParam();
    TRecentFiles recent(Section, c.Capacity);
    for (const std::string& name : c.Added)
        recent.Add(name);
    EXPECT_EQ(recent.Names(), c.Expected);
    EXPECT_EQ(recent.Capacity(), c.Capacity);
}

// For example, TheOldestFallOff adds /a to /e with capacity 3 and keeps /e, /d, /c. The last case
// refuses empty names and names with CR or LF: a name with a line break could otherwise write an
// extra key such as Item0 into the settings file. Titles become the test names, so they must stay
// valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(
    Lists, RecentList,
    ::testing::Values(
        TListCase{"NewestFirst", 10, {"/a", "/b", "/c"}, {"/c", "/b", "/a"}},
        TListCase{"ARepeatMovesToTheTop", 10, {"/a", "/b", "/c", "/a"}, {"/a", "/c", "/b"}},
        TListCase{"TheTopAgainChangesNothing", 10, {"/a", "/b", "/b"}, {"/b", "/a"}},
        TListCase{"TheOldestFallOff", 3, {"/a", "/b", "/c", "/d", "/e"}, {"/e", "/d", "/c"}},
        TListCase{"CapacityZeroKeepsOne", 0, {"/a", "/b"}, {"/b"}},
        TListCase{"NegativeCapacityKeepsOne", -4, {"/a", "/b"}, {"/b"}},
        TListCase{"CaseMattersOnThisSystem",
                  10,
                  {"/data/A.abf", "/data/a.abf"},
                  {"/data/a.abf", "/data/A.abf"}},
        TListCase{
            "EmptyAndMultiLineNamesAreNotKept", 10, {"/a", "", "/b\nItem0=/x", "/c\r"}, {"/a"}}),
    [](const auto& info) { return std::string(info.param.Title); });

// Lowering the capacity keeps the newest names. SetCapacity(0) still leaves one name while
// Capacity() reports 0, and raising it to 9 restores nothing dropped earlier. Removing the last
// name leaves Count() at 0.
TEST(RecentFiles, LoweringTheCapacityDropsTheOldestAndRaisingItBringsNothingBack) {
    TRecentFiles recent(Section, 5);
    for (const char* name : {"/a", "/b", "/c", "/d", "/e"})
        recent.Add(name);
    recent.SetCapacity(2);
    EXPECT_EQ(recent.Names(), (Names{"/e", "/d"}));
    recent.SetCapacity(0);
    EXPECT_EQ(recent.Names(), Names{"/e"});
    EXPECT_EQ(recent.Capacity(), 0);
    recent.SetCapacity(9);
    EXPECT_EQ(recent.Names(), Names{"/e"});
    recent.Remove("/e");
    EXPECT_EQ(recent.Count(), 0);
}

// Members are initialised in declaration order, so Root exists before File and Recent are added
// under it, and Manager is built after both.
class RecentMenu : public ::testing::Test {
protected:
    TMenuItem Root;
    TMenuItem* File = AddItem(&Root, {"&File"});
    TMenuItem* Recent = AddItem(File, {"Recent &Files"});
    TRecentFiles Manager{Section, 10};
    Names Chosen;

    void SetUp() override {
        Recent->SetEnabled(false); // as designed: nothing to show yet
        Manager.SetRecentMenu(Recent);
        Manager.OnClick = [this](const std::string& name) { Chosen.push_back(name); };
    }
    // SubMenu() may be null, and that is read as no entries.
    std::vector<std::string> Entries() const {
        return Recent->SubMenu() ? Shown(Recent->SubMenu()) : std::vector<std::string>{};
    }
};

// Entries are numbered &1 to &9, then &A for the tenth. An & in a name is doubled so it shows
// literally (R&D becomes R&&D). The nine extra names push the list past its capacity of 10, which
// drops cell 1 and R&D and leaves cell 2 tenth.
TEST_F(RecentMenu, EntriesAreNumberedWithAcceleratorsAndTheMenuIsEnabledWhileItHasAny) {
    EXPECT_FALSE(Recent->Enabled());
    EXPECT_EQ(Recent->Count(), 0);
    for (const char* name : {"/data/cell 1.abf", "/data/R&D.dat", "/data/cell 2.abf"})
        Manager.Add(name);
    EXPECT_TRUE(Recent->Enabled());
    EXPECT_TRUE(Recent->Action()->isEnabled());
    EXPECT_EQ(Entries(),
              (Names{"&1 /data/cell 2.abf", "&2 /data/R&&D.dat", "&3 /data/cell 1.abf"}));

    for (int i = 0; i < 9; ++i)
        Manager.Add("/f" + std::to_string(i));
    EXPECT_EQ(Entries().size(), 10u);
    EXPECT_EQ(Entries()[9], "&A /data/cell 2.abf");

    // Clearing removes every entry and disables the item again.
    Manager.Clear();
    EXPECT_TRUE(Entries().empty());
    EXPECT_FALSE(Recent->Enabled());
}

// Items(1) is /R&D.dat and Items(2) is /a.abf. The handler gets each name as it was added, with a
// single &.
TEST_F(RecentMenu, ChoosingAnEntryHandsOverTheNameAsAdded) {
    for (const char* name : {"/a.abf", "/R&D.dat", "/c.abf"})
        Manager.Add(name);
    Recent->Items(1)->Action()->trigger();
    Recent->Items(2)->Action()->trigger();
    EXPECT_EQ(Chosen, (Names{"/R&D.dat", "/a.abf"}));
}

// After /a, /b, /c the list is /c, /b, /a. Choosing Items(2), which is /a, adds it again inside
// the click, giving /a, /c, /b while that entry's handler is still running. A second trigger on
// Items(2) then hands over /b.
TEST_F(RecentMenu, AHandlerThatAddsTheChosenNameAgainReordersTheEntries) {
    for (const char* name : {"/a", "/b", "/c"})
        Manager.Add(name);
    Manager.OnClick = [this](const std::string& name) {
        Chosen.push_back(name);
        Manager.Add(name); // what reading the file does
    };
    Recent->Items(2)->Action()->trigger();
    EXPECT_EQ(Chosen, Names{"/a"});
    EXPECT_EQ(Entries(), (Names{"&1 /a", "&2 /c", "&3 /b"}));
    Recent->Items(2)->Action()->trigger();
    EXPECT_EQ(Chosen, (Names{"/a", "/b"}));
}

// In the first block the manager dies while the menu lives, and its entries must go with it. In
// the second the menu dies first: the manager must then report no menu and keep its list working.
TEST(RecentFiles, AMenuFreedFirstIsLeftAloneAndAManagerFreedFirstTakesItsEntries) {
    auto menu = std::make_unique<TMenuItem>();
    {
        TRecentFiles recent(Section);
        recent.SetRecentMenu(menu.get());
        recent.Add("/a");
        EXPECT_EQ(menu->Count(), 1);
    }
    EXPECT_EQ(menu->Count(), 0) << "no entry may call a freed manager";

    TRecentFiles recent(Section);
    recent.SetRecentMenu(menu.get());
    menu.reset();
    recent.Add("/b");
    EXPECT_EQ(recent.RecentMenu(), nullptr);
    EXPECT_EQ(recent.Names(), Names{"/b"});
}

// ---------------------------------------------------------------------------
// The settings file

class RecentSettings : public ::testing::Test {
protected:
    TempDir Dir;
    std::string Path = Dir.File("velmora.INI");
    TIniFile Ini{Path};

    // Writes the bytes unchanged (binary) straight over the settings file, bypassing TIniFile, to
    // plant damaged content. The temporary ofstream is flushed and closed at the end of the
    // statement.
    void WriteText(const std::string& text) { std::ofstream(Path, std::ios::binary) << text; }
};

// Capacity is written by hand first, to show that Save keeps keys of the section it does not own.
// The names contain a space, & and = to check that they survive a round trip.
TEST_F(RecentSettings, WhatIsSavedIsLoadedBackAndOtherKeysOfTheSectionStay) {
    Ini.WriteString(Section, "Capacity", "7");
    TRecentFiles saved(Section, 7);
    for (const char* name : {"/data/a.abf", "/data/b c.dat", "/data/R&D=1.vmr", "/data/d.abf"})
        saved.Add(name);
    saved.Save(Ini);

    TRecentFiles loaded(Section, 7);
    loaded.Load(Ini);
    EXPECT_EQ(loaded.Names(), saved.Names());

    // A shorter list leaves no stale names behind.
    saved.Remove("/data/a.abf");
    saved.Remove("/data/d.abf");
    saved.Save(Ini);
    loaded.Load(Ini);
    EXPECT_EQ(loaded.Names(), saved.Names());
    // Two names remain, so only Item0 and Item1 are left, and Item2 and Item3 from the first save
    // are gone.
    EXPECT_EQ(Ini.ReadSection(Section), (Names{"Capacity", "Item0", "Item1"}));
    EXPECT_EQ(Ini.ReadString(Section, "Capacity", ""), "7");
}

// Save() and Load() without an argument use the file that OpenPlacementIni returns. Reading it
// back there checks that the newest name is stored as Item0.
TEST_F(RecentSettings, TheSharedSettingsFileIsUsedByDefault) {
    TRecentFiles saved("TRangerWnd.MRUManager", 9);
    saved.Add("/frames/a.frs");
    saved.Save();
    TRecentFiles loaded("TRangerWnd.MRUManager", 9);
    loaded.Load();
    EXPECT_EQ(loaded.Names(), Names{"/frames/a.frs"});
    EXPECT_EQ(OpenPlacementIni()->ReadString("TRangerWnd.MRUManager", "Item0", ""),
              "/frames/a.frs");
}

// Thirty names are saved with the newest, /f29, at Item0. A manager of capacity 4 loads only the
// first four keys, and it fills and enables the menu.
TEST_F(RecentSettings, LoadingFillsTheMenuAndAFullListLoadsToTheCapacity) {
    TRecentFiles saved(Section, 30);
    for (int i = 0; i < 30; ++i)
        saved.Add("/f" + std::to_string(i));
    saved.Save(Ini);

    TMenuItem menu;
    TRecentFiles loaded(Section, 4);
    loaded.SetRecentMenu(&menu);
    loaded.Load(Ini);
    EXPECT_EQ(loaded.Names(), (Names{"/f29", "/f28", "/f27", "/f26"}));
    EXPECT_EQ(Shown(menu.SubMenu()), (Names{"&1 /f29", "&2 /f28", "&3 /f27", "&4 /f26"}));
    EXPECT_TRUE(menu.Enabled());
}

struct TDamageCase {
    const char* Title;
    std::string Text;
    int Capacity;
    Names Expected;
};
void PrintTo(const TDamageCase& c, std::ostream* os) {
    *os << c.Title;
}

class DamagedSection : public RecentSettings, public ::testing::WithParamInterface<TDamageCase> {};

// /before is added first, and no expected list contains it, so Load replaces the list rather than
// merging into it, even when the file is missing.
TEST_P(DamagedSection, GivesASaneListBoundedByTheKeysPresent) {
    const TDamageCase c = GetParam();
    WriteText(c.Text);
    TRecentFiles recent(Section, c.Capacity);
    recent.Add("/before");
    recent.Load(Ini);
    EXPECT_EQ(recent.Names(), c.Expected);
}

// Builds a section with keys Item0 to Item(count-1) holding /f0 onward, in order.
std::string ManyItems(int count) {
    std::string text = "[TMainForm.RecentManager]\n";
    for (int i = 0; i < count; ++i)
        text += "Item" + std::to_string(i) + "=/f" + std::to_string(i) + "\n";
    return text;
}

// Item keys are read in numeric order whatever their place or gaps, and a Count key is ignored.
// Only keys spelt exactly Item plus a decimal number that fits are counted: Item999999999 is,
// while the twenty-digit one, a sign, a space, a suffix and lower-case item are not. Empty and
// repeated values are dropped. Other sections and unparsable bytes are ignored. With 5000 keys and
// capacity 3, only Item0 to Item2 load.
INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedSection,
    ::testing::Values(
        TDamageCase{"NoFile", "", 10, {}}, TDamageCase{"NoSection", "[Other]\nItem0=/x\n", 10, {}},
        TDamageCase{"Garbage", "\x01\x02 garbage\n[[[\n=\n==x\n\xff\xfe", 10, {}},
        TDamageCase{"HugeCountAndGaps",
                    "[TMainForm.RecentManager]\nCount=1000000000\nItem7=/h\nItem2=/c\n",
                    10,
                    {"/c", "/h"}},
        TDamageCase{"KeysInAnyOrder",
                    "[TMainForm.RecentManager]\nItem2=/c\nItem0=/a\nItem1=/b\n",
                    10,
                    {"/a", "/b", "/c"}},
        TDamageCase{"EmptyAndRepeatedNames",
                    "[TMainForm.RecentManager]\nItem0=\nItem1=/a\nItem2=/a\nItem3=/b\n",
                    10,
                    {"/a", "/b"}},
        TDamageCase{"KeysThatAreNoItems",
                    "[TMainForm.RecentManager]\nItem=/n\nItemX=/x\nItem-1=/m\nItem 1=/s\n"
                    "Item1x=/y\nItem99999999999999999999=/big\nitem0=/lower\nItem999999999=/last\n",
                    10,
                    {"/last"}},
        TDamageCase{"MoreThanTheCapacity", ManyItems(5000), 3, {"/f0", "/f1", "/f2"}},
        TDamageCase{"OtherSectionsAround",
                    "[A]\nItem0=/no\n[TMainForm.RecentManager]\nItem0=/yes\n[B]\nItem1=/no\n",
                    10,
                    {"/yes"}}),
    [](const auto& info) { return std::string(info.param.Title); });

} // namespace
