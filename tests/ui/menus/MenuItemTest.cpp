// The menu tree and the Qt menus it keeps: order after insertions anywhere,
// removal and freeing, check and radio marks that only the tree changes,
// and commands that stay silent while they cannot be chosen.
#include "MenuTestSupport.h"
#include "TestSupport.h"
#include "qelMenus.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;
using Captions = std::vector<std::string>;

namespace {

// Every container of the tree shows exactly the children's actions, in order.
void ExpectQtMirrorsTree(TMenuItem* item, const QWidget* container) {
    // Builds the expected list from the children's actions in tree order and compares it with the
    // container's actions. Leaves must have no menu on their action, and parents must have their
    // SubMenu as that menu; the check then recurses into it.
    std::vector<const QAction*> expected;
    for (int i = 0; i < item->Count(); ++i)
        expected.push_back(item->Items(i)->Action());
    const QList<QAction*> shown = container->actions();
    EXPECT_EQ(std::vector<const QAction*>(shown.begin(), shown.end()), expected)
        << "under " << item->Caption();
    for (int i = 0; i < item->Count(); ++i) {
        TMenuItem* child = item->Items(i);
        if (child->Count() == 0) {
            EXPECT_EQ(child->Action()->menu(), nullptr) << child->Caption();
            continue;
        }
        ASSERT_NE(child->SubMenu(), nullptr) << child->Caption();
        EXPECT_EQ(child->Action()->menu(), child->SubMenu()) << child->Caption();
        ExpectQtMirrorsTree(child, child->SubMenu());
    }
}

// Window is declared before Menu, so the menu is destroyed first. BuildMainMenu fills the tree and
// records clicks in Clicks.
class MenuTree : public ::testing::Test {
protected:
    QWidget Window;
    TMainMenu Menu{&Window};
    std::vector<std::string> Clicks;
    void SetUp() override { BuildMainMenu(Menu, &Clicks); }
    // Looks an item up by Name from the top item. Nested names such as miSave are found as well.
    TMenuItem* Item(const std::string& name) { return FindByName(Menu.Items(), name); }
    QMenu* SubMenuOf(const std::string& name) { return Item(name)->SubMenu(); }
};

// Shown lists each action's caption, with separators as "-". An item's shortcut text follows its
// caption after a tab, but Qt's own shortcut stays empty. miEdit has no children, so its action
// carries no submenu.
TEST_F(MenuTree, TheBarAndMenusShowTheTreeWithShortcutTextsInTheirColumn) {
    EXPECT_EQ(Shown(Menu.MenuBar()),
              (Captions{"&File", "&Edit", "&View", "&Tools", "&Windows", "&Help"}));
    EXPECT_EQ(Shown(SubMenuOf("mmFile")),
              (Captions{"&Open", "&Reopen", "Appen&d", "&Next in List", "&Close", "-",
                        "Recent &Files", "-", "&Save", "Save &As"}));
    ExpectQtMirrorsTree(Menu.Items(), Menu.MenuBar());

    EXPECT_EQ(Item("miFileOpen")->Action()->text().toStdString(), "&Open\tCtrl+O");
    EXPECT_EQ(Item("miScaleShiftUp")->Action()->text().toStdString(), "Shift &Up\tAlt+Up");
    EXPECT_EQ(Item("miFileClose")->Action()->text().toStdString(), "&Close");
    // Qt is never told a shortcut: the layer dispatches keys itself.
    EXPECT_TRUE(Item("miFileOpen")->Action()->shortcut().isEmpty());
    EXPECT_TRUE(Item("miCtrlTab")->Action()->isSeparator());
    EXPECT_FALSE(Item("miWindowsCascade")->Action()->isVisible());
    EXPECT_FALSE(Item("RecentFilesMenu")->Action()->isEnabled());
    EXPECT_EQ(Item("miEdit")->SubMenu(), nullptr) << "an empty menu is a command";
    EXPECT_EQ(TMenuItem::ItemOfAction(Item("miSave")->Action()), Item("miSave"));
}

// Each registration is a group path and a caption for InsertByGroups. Container names the item
// whose menu is read, or is empty for the bar.
struct TPlacement {
    const char* Title;
    std::vector<std::pair<std::vector<int>, std::string>> Registrations;
    const char* Container; // the item whose menu is read, or "" for the bar
    Captions Expected;
};
void PrintTo(const TPlacement& c, std::ostream* os) {
    *os << c.Title;
}

class Placement : public MenuTree, public ::testing::WithParamInterface<TPlacement> {};

// Registrations are inserted in order. The whole tree is then checked against Qt, not just the
// container that was read.
TEST_P(Placement, ItemsPlacedByGroupIndexShowWhereTheirGroupEnds) {
    for (const auto& [groups, caption] : GetParam().Registrations)
        InsertByGroups(Menu, groups, caption);
    const std::string container = GetParam().Container;
    const QWidget* shown =
        container.empty() ? static_cast<QWidget*>(Menu.MenuBar()) : SubMenuOf(container);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(Shown(shown), GetParam().Expected);
    ExpectQtMirrorsTree(Menu.Items(), Menu.MenuBar());
}

// The cases show the rule: the last number of a path places the item after the last sibling whose
// group is at or below it, or first if there is none. A second add-on in group 7,10 therefore
// follows the first, and group 0 goes before File.
INSTANTIATE_TEST_SUITE_P(
    AddOns, Placement,
    ::testing::Values(
        TPlacement{"SeparatorAndCommandEndTheToolsMenu",
                   {{{7, 10}, "-"}, {{7, 10}, "&Functions"}},
                   "miTools",
                   {"&Settings", "-", "&Functions"}},
        TPlacement{"ASecondAddOnFollowsTheFirst",
                   {{{7, 10}, "-"}, {{7, 10}, "&Functions"}, {{7, 10}, "&Histogram"}},
                   "miTools",
                   {"&Settings", "-", "&Functions", "&Histogram"}},
        TPlacement{"ANewTopLevelMenuBetweenEditAndView",
                   {{{4}, "&Analysis"}},
                   "",
                   {"&File", "&Edit", "&Analysis", "&View", "&Tools", "&Windows", "&Help"}},
        TPlacement{"GroupZeroGoesBeforeFile",
                   {{{0}, "&Quick"}},
                   "",
                   {"&Quick", "&File", "&Edit", "&View", "&Tools", "&Windows", "&Help"}},
        TPlacement{"WindowEntriesFollowTheHostsItems",
                   {{{9, 90}, "&1 Framer"}, {{9, 90}, "&2 Framer"}},
                   "miWindows",
                   {"&Cascade", "Cl&ose All", "-", "&1 Framer", "&2 Framer"}},
        TPlacement{"AGroupInTheMiddleOfTheViewMenu",
                   {{{5, 2}, "&Zoom"}},
                   "miView",
                   {"&Real", "&Linearised", "&Positive Norma", "&Negative Norma", "-", "&Scale",
                    "Speed &Mode", "&Zoom", "-", "&Time", "&Comment"}},
        TPlacement{"BetweenTwoGroupsOfTheHelpMenu",
                   {{{11, 0}, "&Tutorial"}},
                   "miHelp",
                   {"&Splash Screen", "&Tutorial", "&About..."}},
        TPlacement{"IntoTheEmptyEditMenu",
                   {{{3, 1}, "&Undo"}, {{3, 1}, "&Redo"}},
                   "miEdit",
                   {"&Undo", "&Redo"}}),
    [](const auto& info) { return std::string(info.param.Title); });

// The first number of a path picks the last top-level item whose group is at or below it. With
// none at or below 0 the index is -1, which appears in the message, and the tree is left as it
// was.
TEST_F(MenuTree, APathWithNoGroupAtOrBelowItFailsWithTheListIndexError) {
    try {
        InsertByGroups(Menu, {0, 1}, "&Nowhere");
        FAIL() << "no top-level item has a group index <= 0";
    } catch (const EListError& error) {
        EXPECT_EQ(error.Message(), "List index out of bounds (-1)");
    }
    ExpectQtMirrorsTree(Menu.Items(), Menu.MenuBar());
}

TEST_F(MenuTree, FreeingRemovingAndReinsertingKeepTheQtMenusInStep) {
    TMenuItem* windows = Item("miWindows");
    TMenuItem* first = InsertByGroups(Menu, {9, 90}, "&1 First");
    InsertByGroups(Menu, {9, 90}, "&2 Second");

    // Deleting an item takes it out of its parent and out of the Qt menu.
    delete first; // an add-on frees its window's entry
    EXPECT_EQ(Shown(windows->SubMenu()), (Captions{"&Cascade", "Cl&ose All", "-", "&2 Second"}));

    // Remove hands ownership back to the caller with no parent, and its action is no longer
    // attached to any menu, so it can be inserted elsewhere.
    std::unique_ptr<TMenuItem> save = Item("mmFile")->Remove(Item("miSave"));
    EXPECT_EQ(save->Parent(), nullptr);
    EXPECT_TRUE(save->Action()->associatedObjects().isEmpty());
    Item("miTools")->Insert(0, std::move(save));
    EXPECT_EQ(Shown(SubMenuOf("miTools")), (Captions{"&Save", "&Settings"}));

    Item("miView")->Delete(0);
    EXPECT_EQ(Shown(SubMenuOf("miView")).front(), "&Linearised");
    ExpectQtMirrorsTree(Menu.Items(), Menu.MenuBar());
}

// Clearing removes the submenu from the action, so the item acts as a command. Adding children
// creates a submenu again.
TEST_F(MenuTree, AMenuEmptiedBecomesACommandAndRefilledAMenuAgain) {
    TMenuItem* help = Item("miHelp");
    help->Clear();
    EXPECT_EQ(help->Count(), 0);
    EXPECT_EQ(help->Action()->menu(), nullptr);
    AddItem(help, {"&Index"});
    AddItem(help, {"&About..."});
    ASSERT_NE(help->SubMenu(), nullptr);
    EXPECT_EQ(Shown(help->SubMenu()), (Captions{"&Index", "&About..."}));
    ExpectQtMirrorsTree(Menu.Items(), Menu.MenuBar());
}

// Out-of-range indexes throw EListError. Valid indexes run from 0 to Count() for Insert and from 0
// to Count()-1 for Items and Delete.
TEST_F(MenuTree, BadInsertionsAreRefusedAndChangeNothing) {
    TMenuItem* file = Item("mmFile");
    EXPECT_THROW(file->Insert(file->Count() + 1, NewItem({"&Late"})), EListError);
    EXPECT_THROW(file->Insert(-1, NewItem({"&Early"})), EListError);
    EXPECT_THROW(file->Items(file->Count()), EListError);
    EXPECT_THROW(file->Delete(-1), EListError);

    // An item already in a menu, and a menu put inside itself.
    auto loose = NewItem({"&Loose"});
    TMenuItem* inner = AddItem(loose.get(), {"&Inner"});
    // The unique_ptr borrows an item that file still owns. Insert must refuse it because it has a
    // parent, and release then stops the pointer freeing it a second time.
    std::unique_ptr<TMenuItem> borrowed(Item("miSave"));
    EXPECT_THROW(Item("miTools")->Insert(0, std::move(borrowed)), EMenuError);
    static_cast<void>(borrowed.release()); // still file's own
    // Inserting loose into its own child would make a cycle, so it is refused and loose keeps the
    // item.
    EXPECT_THROW(inner->Insert(0, std::move(loose)), EMenuError);
    ASSERT_NE(loose, nullptr) << "a refused item stays the caller's";
    EXPECT_THROW(file->Remove(Item("miSetOptions")), EMenuError);

    // Ten is the File menu's size as built, so none of the refused calls changed it.
    EXPECT_EQ(file->Count(), 10);
    ExpectQtMirrorsTree(Menu.Items(), Menu.MenuBar());
}

// Find drops "&" and ignores case. An unknown or empty caption finds nothing.
TEST_F(MenuTree, FindComparesCaptionsWithoutAcceleratorsOrCase) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"&Open", "miFileOpen"},
        {"open", "miFileOpen"},
        {"OPEN", "miFileOpen"},
        {"Append", "miFileAppend"},
        {"appen&d", "miFileAppend"},
        {"Save As", "miSaveAs"},
        {"Recent Files", "RecentFilesMenu"},
        {"Nothing", ""},
        {"", ""}};
    for (const auto& [caption, name] : cases) {
        TMenuItem* found = Item("mmFile")->Find(caption);
        EXPECT_EQ(found ? found->Name : "", name) << caption;
    }
}

// "&&" stands for a literal "&" and a single "&" marks the hotkey. AccelPrefix gives digits for 1
// to 9, letters A to Z for 10 to 35, and nothing outside 1 to 35. Shortcut texts survive a round
// trip.
TEST(MenuTexts, HotkeysPrefixesAndShortcutTexts) {
    EXPECT_EQ(StripHotkey("Appen&d"), "Append");
    EXPECT_EQ(StripHotkey("R&&D &Data"), "R&D Data");
    EXPECT_EQ(StripHotkey("&"), "");
    EXPECT_EQ(EscapeHotkeys("R&D/a&&b"), "R&&D/a&&&&b");
    const std::vector<std::pair<int, std::string>> prefixes = {
        {0, ""}, {1, "&1 "}, {9, "&9 "}, {10, "&A "}, {35, "&Z "}, {36, ""}, {-1, ""}};
    for (const auto& [n, prefix] : prefixes)
        EXPECT_EQ(AccelPrefix(n), prefix) << n;
    for (const std::string text : {"Ctrl+O", "F8", "Alt+Up", "Ctrl+F4", "Ctrl+`", "Ctrl+Left"})
        EXPECT_EQ(ShortCutToText(TextToShortCut(text)), text);
    EXPECT_EQ(TextToShortCut("Ctrl+`"), Qt::CTRL | Qt::Key_QuoteLeft);
    EXPECT_FALSE(HasShortCut(TextToShortCut("")));
    EXPECT_EQ(ShortCutToText({}), "");
}

// ---------------------------------------------------------------------------
// Check marks

struct TCheckCase {
    bool Radio;
    bool Checked;
    bool HandlerInverts;
};
void PrintTo(const TCheckCase& c, std::ostream* os) {
    *os << (c.Radio ? "radio" : "check") << (c.Checked ? ", checked" : ", unchecked")
        << (c.HandlerInverts ? ", the handler inverts it" : "");
}

class CheckOnTrigger : public ::testing::TestWithParam<TCheckCase> {};

// Qt must not flip the mark on trigger; the handler sees the old mark. Only SetChecked changes it.
// When the handler inverts the mark, a second round checks that it flips back.
TEST_P(CheckOnTrigger, OnlyTheHandlerChangesTheMark) {
    const TCheckCase c = GetParam();
    TMenuItem menu;
    TMenuItem* item = AddItem(&menu, {"&Mode"});
    item->SetRadioItem(c.Radio);
    item->SetChecked(c.Checked);
    int clicks = 0;
    bool before = false;
    item->OnClick = [&](TObject*) {
        ++clicks;
        EXPECT_EQ(item->Action()->isChecked(), before) << "the handler sees the mark unchanged";
        if (c.HandlerInverts)
            item->SetChecked(!item->Checked());
    };
    for (int round = 1; round <= 2; ++round) {
        before = item->Checked();
        item->Action()->trigger();
        const bool expected = c.HandlerInverts ? !before : before;
        EXPECT_EQ(item->Checked(), expected) << "round " << round;
        EXPECT_EQ(item->Action()->isChecked(), expected) << "round " << round;
        if (!c.HandlerInverts)
            break;
    }
    EXPECT_EQ(clicks, c.HandlerInverts ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, CheckOnTrigger,
    ::testing::Values(TCheckCase{false, false, false}, TCheckCase{false, true, false},
                      TCheckCase{true, false, false}, TCheckCase{true, true, false},
                      TCheckCase{false, true, true}, TCheckCase{true, false, true}));

// Radio items exclude each other only with the same parent and the same GroupIndex. A plain check
// item or a radio item in another group or menu keeps its mark.
TEST(RadioItems, CheckingOneClearsTheOthersOfItsGroupUnderTheSameParentOnly) {
    TMenuItem root;
    TMenuItem* view = AddItem(&root, {"&View"});
    TMenuItem* real = AddItem(view, {"&Real", {}, 1});
    TMenuItem* line = AddItem(view, {"&Linearised", {}, 1});
    TMenuItem* other = AddItem(view, {"&Other group", {}, 2});
    TMenuItem* check = AddItem(view, {"&Plain check", {}, 1});
    TMenuItem* scale = AddItem(view, {"&Scale"});
    TMenuItem* nested = AddItem(scale, {"&Nested", {}, 1});
    for (TMenuItem* radio : {real, line, other, nested})
        radio->SetRadioItem(true);
    for (TMenuItem* item : {real, other, check, nested})
        item->SetChecked(true);

    line->SetChecked(true);
    auto marks = [&] {
        std::vector<bool> marks;
        for (TMenuItem* item : {real, line, other, check, nested}) {
            EXPECT_EQ(item->Action()->isChecked(), item->Checked()) << item->Caption();
            marks.push_back(item->Checked());
        }
        return marks;
    };
    // Checking line cleared real. other is in group 2, check is not a radio item, and nested has
    // another parent, so all three keep their marks.
    EXPECT_EQ(marks(), (std::vector<bool>{false, true, true, true, true}));

    // Joining the group or becoming a radio item while checked count too.
    other->SetGroupIndex(1);
    // other joined group 1 while checked, so it cleared line.
    EXPECT_EQ(marks(), (std::vector<bool>{false, false, true, true, true}));
    real->SetRadioItem(false);
    real->SetChecked(true);
    // real becomes a radio item while checked, so it clears other, the checked item left in group
    // 1.
    real->SetRadioItem(true);
    EXPECT_EQ(marks(), (std::vector<bool>{true, false, false, true, true}));

    // Radio marks are drawn as bullets, check marks as ticks.
    ASSERT_NE(real->Action()->actionGroup(), nullptr);
    EXPECT_TRUE(real->Action()->actionGroup()->isExclusive());
    EXPECT_EQ(check->Action()->actionGroup(), nullptr);
}

// ---------------------------------------------------------------------------
// Choosing commands

struct TSilentCase {
    const char* Title;
    bool ItemEnabled, ItemVisible, ParentEnabled, ParentVisible;
    bool Fires;
};
void PrintTo(const TSilentCase& c, std::ostream* os) {
    *os << c.Title;
}

class TriggerState : public ::testing::TestWithParam<TSilentCase> {};

// The handler runs only when the item and its parent are both enabled and visible, as the cases
// show.
TEST_P(TriggerState, OnlyAChoosableItemRunsItsHandler) {
    const TSilentCase c = GetParam();
    TMenuItem root;
    TMenuItem* parent = AddItem(&root, {"&File"});
    TMenuItem* item = AddItem(parent, {"&Open"});
    int clicks = 0;
    item->OnClick = [&](TObject*) { ++clicks; };
    item->SetEnabled(c.ItemEnabled);
    item->SetVisible(c.ItemVisible);
    parent->SetEnabled(c.ParentEnabled);
    parent->SetVisible(c.ParentVisible);
    item->Action()->trigger();
    EXPECT_EQ(clicks, c.Fires ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    States, TriggerState,
    ::testing::Values(TSilentCase{"Choosable", true, true, true, true, true},
                      TSilentCase{"Disabled", false, true, true, true, false},
                      TSilentCase{"Hidden", true, false, true, true, false},
                      TSilentCase{"UnderADisabledMenu", true, true, false, true, false},
                      TSilentCase{"UnderAHiddenMenu", true, true, true, false, false}),
    [](const auto& info) { return std::string(info.param.Title); });

// The handler's exception is caught and shown as exactly one message, so trigger does not throw.
TEST(MenuClicks, AnExceptionFromAHandlerIsShownAndGoesNoFurther) {
    MessageRecorder recorder;
    TMenuItem root;
    TMenuItem* item = AddItem(&root, {"&Fail"});
    item->OnClick = [](TObject*) { throw Exception("Cannot do that"); };
    item->Action()->trigger();
    ASSERT_EQ(recorder.Messages.size(), 1u);
    EXPECT_EQ(recorder.Messages[0].Text, "Cannot do that");
}

// The handler deletes its own item through sender. The menu then shows only the remaining entry,
// with nothing left behind.
TEST(MenuClicks, AHandlerMayFreeItsOwnItem) {
    TMenuItem root;
    TMenuItem* parent = AddItem(&root, {"&Windows"});
    TMenuItem* entry = AddItem(parent, {"&1 Framer"});
    AddItem(parent, {"&2 Framer"});
    entry->OnClick = [](TObject* sender) { delete static_cast<TMenuItem*>(sender); };
    entry->Action()->trigger();
    EXPECT_EQ(Shown(parent->SubMenu()), Captions{"&2 Framer"});
}

// Opening Recent Files' submenu runs Recent Files' handler only, not that of File above it.
TEST(MenuClicks, OpeningASubmenuClicksItsItem) {
    TMenuItem root;
    TMenuItem* file = AddItem(&root, {"&File"});
    TMenuItem* recent = AddItem(file, {"Recent &Files"});
    AddItem(recent, {"&1 a.abf"});
    std::vector<std::string> clicks;
    for (TMenuItem* item : {file, recent})
        item->OnClick = [&clicks](TObject* sender) {
            clicks.push_back(static_cast<TMenuItem*>(sender)->Caption());
        };
    recent->SubMenu()->popup(QPoint(10, 10));
    recent->SubMenu()->hide();
    EXPECT_EQ(clicks, Captions{"Recent &Files"});
}

// The bar is set as the layout's menu bar, and MenuOfWindow finds the menu from the window. After
// the window is gone, MenuBar is null, yet the tree still takes items.
TEST(MainMenus, TheBarGoesIntoTheWindowsLayoutAndTheMenuMayOutliveTheWindow) {
    auto window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    auto menu = std::make_unique<TMainMenu>(window.get());
    EXPECT_EQ(layout->menuBar(), menu->MenuBar());
    EXPECT_EQ(TMainMenu::MenuOfWindow(window.get()), menu.get());
    TMenuItem* file = AddItem(menu->Items(), {"&File"});
    AddItem(file, {"&Open"});

    window.reset();
    EXPECT_EQ(menu->MenuBar(), nullptr);
    AddItem(menu->Items(), {"&Late"}); // nowhere to show it, and no harm
    EXPECT_EQ(menu->Items()->Count(), 2);
    menu.reset();
}

} // namespace

namespace {

// A separator is a line and nothing else: Qt draws a separator that has a
// text as a heading showing it, so "-" must not reach the action, also when
// an item turns into a line or back.
TEST_F(MenuTree, SeparatorsCarryNoText) {
    // Visits the whole tree and checks that every line item has a separator action with empty
    // text. The built menu is expected to have at least three lines.
    int lines = 0;
    std::function<void(TMenuItem*)> visit = [&](TMenuItem* item) {
        for (int i = 0; i < item->Count(); ++i) {
            TMenuItem* child = item->Items(i);
            if (child->IsLine()) {
                ++lines;
                EXPECT_TRUE(child->Action()->isSeparator()) << child->Name;
                EXPECT_TRUE(child->Action()->text().isEmpty()) << child->Name;
            }
            visit(child);
        }
    };
    visit(Menu.Items());
    EXPECT_GE(lines, 3);

    TMenuItem* item = Item("miFileClose");
    // Changing the caption to "-" turns the action into a separator with no text. Changing it back
    // restores the action as a normal item with its caption.
    item->SetCaption("-");
    EXPECT_TRUE(item->Action()->isSeparator());
    EXPECT_EQ(item->Action()->text().toStdString(), "");
    item->SetCaption("&Close");
    EXPECT_FALSE(item->Action()->isSeparator());
    EXPECT_EQ(item->Action()->text().toStdString(), "&Close");
    // A line with a shortcut (the window-cycling item) shows none either.
    EXPECT_EQ(Item("miCtrlTab")->Action()->text().toStdString(), "");
}

} // namespace
