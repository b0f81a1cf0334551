// Shortcuts on real windows: the active window's menu first, then the main
// window's, keys pressed with QTest on the focused control.
#include "MenuTestSupport.h"
#include "TestSupport.h"
#include "qelHooks.h"
#include "qelMenus.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;
using Names = std::vector<std::string>;

namespace {

// A top-level window with a menu and a line edit that has the focus.
struct TTestWindow {
    // Window is declared first, so it exists before the constructor adds children. It is destroyed
    // last, after Menu.
    std::unique_ptr<QWidget> Window = std::make_unique<QWidget>();
    QLineEdit* Edit;
    // Created on Window. One test frees the menu through this pointer while the window stays open.
    std::unique_ptr<TMainMenu> Menu;
    Names Clicks;

    explicit TTestWindow(const char* title) {
        Window->setWindowTitle(title);
        // The layout and the edit are parented to Window, which deletes them.
        auto* layout = new QVBoxLayout(Window.get());
        Edit = new QLineEdit(Window.get());
        layout->addWidget(Edit);
        Menu = std::make_unique<TMainMenu>(Window.get());
        Window->resize(300, 200);
    }
    // Searches only this window's menu by Name, and returns null if no item has it.
    TMenuItem* Item(const std::string& name) { return FindByName(Menu->Items(), name); }
};

// A failed ASSERT in a void helper only returns from Activate, so a caller carries on after a
// failure.
void Activate(QWidget* window) {
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_EQ(QApplication::activeWindow(), window);
}

class ShortCuts : public ::testing::Test {
protected:
    // Two top-level windows: Main with the program's menu, and Framer with a menu of its own.
    TTestWindow Main{"Velmora"};
    TTestWindow Framer{"Velmora Framer"};

    void SetUp() override {
        BuildMainMenu(*Main.Menu, &Main.Clicks);
        // The add-on window's own menu, with Ctrl+D, Ctrl+L and Ctrl+S of its own.
        TMenuItem* function = AddItem(Framer.Menu->Items(), {"&Function", {}, 1});
        for (const TItemDesign& design :
             {TItemDesign{"&New", Qt::CTRL | Qt::Key_N, 0, 0, "miNew"},
              TItemDesign{"&Delete", Qt::CTRL | Qt::Key_D, 0, 0, "miDelete"}, TItemDesign{"-"},
              TItemDesign{"&Load", Qt::CTRL | Qt::Key_L, 0, 0, "miLoad"},
              TItemDesign{"&Save ", Qt::CTRL | Qt::Key_S, 0, 0, "miSave"}}) {
            // Every Framer command records its Name in Framer.Clicks, so a key that reaches the
            // wrong menu shows up in the other vector.
            AddItem(function, design)->OnClick = [this](TObject* sender) {
                Framer.Clicks.push_back(static_cast<TMenuItem*>(sender)->Name);
            };
        }
        // Marks Main as the application window whose menu is tried after the active window's.
        // TearDown clears it, so no later test keeps a pointer to a destroyed window.
        SetApplicationHandle(Main.Window.get());
        // Placed side by side, 300 pixels wide at x 0 and 320, so neither covers the other.
        Main.Window->move(0, 0);
        Framer.Window->move(320, 0);
        Main.Window->show();
        Framer.Window->show();
    }
    void TearDown() override { SetApplicationHandle(nullptr); }

    // Presses the key where the user would: on the active window's focus.
    static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        // The key goes to the focus widget of whichever window is active, as a real key press
        // would, not to a chosen window. A failed ASSERT_NE only leaves Press.
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, modifiers);
    }
};

struct TKeyCase {
    const char* Title;
    bool FramerInFront;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    Names MainClicks;
    Names FramerClicks;
};
void PrintTo(const TKeyCase& c, std::ostream* os) {
    *os << c.Title;
}

class KeyRouting : public ShortCuts, public ::testing::WithParamInterface<TKeyCase> {};

// Each case activates one window, presses one key and checks which menu's handler ran. Both edits
// must stay empty, so a dispatched shortcut is not also typed.
TEST_P(KeyRouting, TheActiveWindowsMenuFirstThenTheMainWindows) {
    const TKeyCase c = GetParam();
    Activate(c.FramerInFront ? Framer.Window.get() : Main.Window.get());
    Press(c.Key, c.Modifiers);
    EXPECT_EQ(Main.Clicks, c.MainClicks);
    EXPECT_EQ(Framer.Clicks, c.FramerClicks);
    EXPECT_EQ(Main.Edit->text(), "");
    EXPECT_EQ(Framer.Edit->text(), "");
}

const Qt::KeyboardModifiers None = Qt::NoModifier;
const Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
const Qt::KeyboardModifiers Alt = Qt::AltModifier;

// With Framer active, its own Ctrl+D and Ctrl+S beat Main's Append and Save, while keys it lacks
// (F10, Ctrl+Up, Alt+Up, Ctrl+`) fall through to Main. F10 is F9 + 1, hence miViewLine. With Main
// active, Framer's Ctrl+N never fires and Ctrl+Shift+O does not match Ctrl+O. Ctrl+Q matches
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Windows, KeyRouting,
    ::testing::Values(
        TKeyCase{"FramersOwnCtrlDWinsInsideIt", true, Qt::Key_D, Ctrl, {}, {"miDelete"}},
        TKeyCase{"FramersOwnCtrlSWinsInsideIt", true, Qt::Key_S, Ctrl, {}, {"miSave"}},
        TKeyCase{"MainViewModeWorksOverTheFramer", true, Qt::Key_F10, None, {"miViewLine"}, {}},
        TKeyCase{"MainZoomWorksOverTheFramer", true, Qt::Key_Up, Ctrl, {"miScaleIncY"}, {}},
        TKeyCase{"MainShiftWorksOverTheFramer", true, Qt::Key_Up, Alt, {"miScaleShiftUp"}, {}},
        TKeyCase{
            "WindowCyclingWorksOverTheFramer", true, Qt::Key_QuoteLeft, Ctrl, {"miCtrlTab"}, {}},
        TKeyCase{"MainCtrlDInTheMainWindow", false, Qt::Key_D, Ctrl, {"miFileAppend"}, {}},
        TKeyCase{"MainCtrlF4InTheMainWindow", false, Qt::Key_F4, Ctrl, {"miWindowsCloseAll"}, {}},
        TKeyCase{"FramersCtrlNIsNotTheMainWindows", false, Qt::Key_N, Ctrl, {}, {}},
        TKeyCase{"ModifiersMustMatchExactly", false, Qt::Key_O, Ctrl | Qt::ShiftModifier, {}, {}},
        TKeyCase{"NoCommandHasCtrlQ", true, Qt::Key_Q, Ctrl, {}, {}}),
    [](const auto& info) { return std::string(info.param.Title); });

// keyClicks sends the letters straight to Framer.Edit. Plain d, l and s match no shortcut without
// Ctrl, so they are typed into the edit.
TEST_F(ShortCuts, OrdinaryTypingStillReachesTheFocusedControl) {
    Activate(Framer.Window.get());
    QTest::keyClicks(Framer.Edit, "dls");
    EXPECT_EQ(Framer.Edit->text(), "dls");
    EXPECT_TRUE(Main.Clicks.empty());
    EXPECT_TRUE(Framer.Clicks.empty());
}

struct TStateCase {
    const char* Title;
    const char* Changed; // the item made unavailable
    bool Hide;           // hidden rather than disabled
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
};
void PrintTo(const TStateCase& c, std::ostream* os) {
    *os << c.Title;
}

class UnavailableCommands : public ShortCuts, public ::testing::WithParamInterface<TStateCase> {};

// The first press proves the key fires. Then the item, or its menu or submenu, is disabled or
// hidden, and the same key must not fire. HiddenSubmenu uses Ctrl+Down (miScaleDecY) instead of
// Ctrl+Up.
TEST_P(UnavailableCommands, DoNotFire) {
    const TStateCase c = GetParam();
    Activate(Main.Window.get());
    Press(c.Key, c.Modifiers);
    ASSERT_EQ(Main.Clicks.size(), 1u) << "the command fires while it is available";
    Main.Clicks.clear();

    TMenuItem* changed = Main.Item(c.Changed);
    ASSERT_NE(changed, nullptr);
    if (c.Hide)
        changed->SetVisible(false);
    else
        changed->SetEnabled(false);
    Press(c.Key, c.Modifiers);
    EXPECT_TRUE(Main.Clicks.empty());
}

INSTANTIATE_TEST_SUITE_P(
    States, UnavailableCommands,
    ::testing::Values(TStateCase{"DisabledCommand", "miFileOpen", false, Qt::Key_O, Ctrl},
                      TStateCase{"HiddenCommand", "miFileOpen", true, Qt::Key_O, Ctrl},
                      TStateCase{"DisabledMenu", "mmFile", false, Qt::Key_O, Ctrl},
                      TStateCase{"HiddenMenu", "mmFile", true, Qt::Key_O, Ctrl},
                      TStateCase{"DisabledSubmenu", "miScale", false, Qt::Key_Up, Ctrl},
                      TStateCase{"HiddenSubmenu", "miScale", true, Qt::Key_Down, Ctrl}),
    [](const auto& info) { return std::string(info.param.Title); });

// While Framer's Ctrl+D is disabled but visible, Framer still claims the key and swallows it, so
// Main's Append does not run. Once it is hidden, the key falls through to Main.
TEST_F(ShortCuts, AWindowsOwnDisabledCommandKeepsItsKeyAHiddenOneDoesNot) {
    Activate(Framer.Window.get());
    Framer.Item("miDelete")->SetEnabled(false);
    Press(Qt::Key_D, Ctrl);
    EXPECT_TRUE(Framer.Clicks.empty());
    EXPECT_TRUE(Main.Clicks.empty()) << "the main window's Append must not run instead";

    Framer.Item("miDelete")->SetVisible(false);
    Press(Qt::Key_D, Ctrl);
    EXPECT_EQ(Main.Clicks, Names{"miFileAppend"});
}

// The OnClick of the top-level menu runs before its shortcut command. Here it disables Reopen, so
// Ctrl+R records only mmFile. Ctrl+O runs mmFile again and then Open, giving three clicks.
TEST_F(ShortCuts, TheMenusClickRunsFirstAndMayDisableTheCommand) {
    Activate(Main.Window.get());
    TMenuItem* file = Main.Item("mmFile");
    file->OnClick = [&](TObject*) {
        Main.Clicks.push_back("mmFile");
        Main.Item("miFileReopen")->SetEnabled(false); // nothing to reopen
    };
    Press(Qt::Key_R, Ctrl);
    EXPECT_EQ(Main.Clicks, Names{"mmFile"});
    Press(Qt::Key_O, Ctrl);
    EXPECT_EQ(Main.Clicks, (Names{"mmFile", "mmFile", "miFileOpen"}));
}

struct TPhysicalCase {
    const char* Title;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    quint32 ScanCode;
    bool Fires;
};
void PrintTo(const TPhysicalCase& c, std::ostream* os) {
    *os << c.Title;
}

class GraveKey : public ShortCuts, public ::testing::WithParamInterface<TPhysicalCase> {};

// The event carries a chosen native scan code and no native key or modifiers, and it is sent
// straight to the edit. Ctrl on the key with scan code 49 fires miCtrlTab whatever key code the
// layout reports. A zero scan code falls back to the Qt key, and scan code 21 is another key.
TEST_P(GraveKey, CtrlGraveIsMatchedByThePhysicalKey) {
    const TPhysicalCase c = GetParam();
    Activate(Main.Window.get());
    // What a keyboard layout with another character on that key delivers.
    QKeyEvent press(QEvent::KeyPress, c.Key, c.Modifiers, c.ScanCode, 0, 0);
    QApplication::sendEvent(Main.Edit, &press);
    EXPECT_EQ(Main.Clicks, c.Fires ? Names{"miCtrlTab"} : Names{});
}

// Shift changes the combination, so Ctrl+Shift on the same physical key does not fire.
INSTANTIATE_TEST_SUITE_P(
    Layouts, GraveKey,
    ::testing::Values(
        TPhysicalCase{"UsLayout", Qt::Key_QuoteLeft, Ctrl, 49, true},
        TPhysicalCase{"GermanCircumflex", Qt::Key_Dead_Circumflex, Ctrl, 49, true},
        TPhysicalCase{"FrenchSquare", Qt::Key_twosuperior, Ctrl, 49, true},
        TPhysicalCase{"SynthesisedWithoutScanCode", Qt::Key_QuoteLeft, Ctrl, 0, true},
        TPhysicalCase{"AnotherKey", Qt::Key_Dead_Circumflex, Ctrl, 21, false},
        TPhysicalCase{"WithoutCtrl", Qt::Key_Dead_Circumflex, Qt::NoModifier, 49, false},
        TPhysicalCase{"WithShift", Qt::Key_AsciiTilde, Ctrl | Qt::ShiftModifier, 49, false}),
    [](const auto& info) { return std::string(info.param.Title); });

// A window with no menu, only an edit to take the focus. Its modality is the only thing that
// varies.
struct TPlainWindow {
    QWidget Window;
    explicit TPlainWindow(Qt::WindowModality modality) {
        Window.setWindowModality(modality);
        (new QVBoxLayout(&Window))->addWidget(new QLineEdit(&Window));
    }
};

// A non-modal window without a menu lets Main's F9 through, while an application-modal one blocks
// Main's commands. The first window lives in its own block, so it is destroyed before the modal
// one opens.
TEST_F(ShortCuts, AModalWindowInFrontBlocksTheMainWindowsCommands) {
    {
        TPlainWindow plain(Qt::NonModal);
        Activate(&plain.Window);
        Press(Qt::Key_F9, None);
        EXPECT_EQ(Main.Clicks, Names{"miViewReal"}) << "a plain window without a menu";
    }
    Main.Clicks.clear();
    TPlainWindow modal(Qt::ApplicationModal);
    Activate(&modal.Window);
    ASSERT_EQ(QApplication::activeModalWidget(), &modal.Window);
    Press(Qt::Key_F9, None);
    EXPECT_TRUE(Main.Clicks.empty());
}

TEST_F(ShortCuts, NothingIsDispatchedWhileAPopupMenuIsOpen) {
    Activate(Main.Window.get());
    // The event is sent to no widget. DispatchShortCut returns whether it handled the key, and
    // without a receiver it uses the active window.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_O, Ctrl);
    EXPECT_TRUE(DispatchShortCut(&press)) << "without a receiver the active window is used";
    EXPECT_EQ(Main.Clicks, Names{"miFileOpen"});

    QMenu* file = Main.Item("mmFile")->SubMenu();
    // While File's submenu is the active popup, the same key is refused. Main.Clicks still holds
    // one entry after the popup is hidden.
    file->popup(QPoint(0, 0));
    ASSERT_EQ(QApplication::activePopupWidget(), file);
    EXPECT_FALSE(DispatchShortCut(&press));
    file->hide();
    EXPECT_EQ(Main.Clicks, Names{"miFileOpen"});
}

// MessageRecorder collects the text of the thrown Exception, so the exception does not escape the
// key press. miDelete frees Framer's menu from inside its own handler. The next Ctrl+D finds no
// Framer menu and reaches Main's Append.
TEST_F(ShortCuts, HandlersThatThrowOrFreeTheirMenuStayInsideTheLayer) {
    MessageRecorder recorder;
    Activate(Framer.Window.get());
    Framer.Item("miNew")->OnClick = [](TObject*) { throw Exception("No block"); };
    Framer.Item("miDelete")->OnClick = [this](TObject*) { Framer.Menu.reset(); };
    Press(Qt::Key_N, Ctrl);
    EXPECT_EQ(recorder.Texts(), Names{"No block"});
    Press(Qt::Key_D, Ctrl);
    EXPECT_EQ(Framer.Menu, nullptr);
    Press(Qt::Key_D, Ctrl); // the window has no menu now: the main window's Append
    EXPECT_EQ(Main.Clicks, Names{"miFileAppend"});
    EXPECT_EQ(Framer.Edit->text(), "");
}

} // namespace
