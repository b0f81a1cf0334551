// The framer as a user works with it: the real framer.so loaded by the add-on
// host into a main window that shows a recording, opened with F8, frames
// added and typed into through its grid, the traces stepped through in its
// list, its panel dragged to every edge, frames files saved and loaded
// through its own menu, and its windows closed by the host's commands.
#include "../native/NativeFixtures.h"
#include "HostTestSupport.h"
#include "TestSupport.h"

#include "../../addons/framer/uFramer.h"
#include "uCOM.h"
#include "uMain.h"
#include "uSplash.h"

#include "qelDialogs.h"
#include "qelIni.h"
#include "qelMenus.h"
#include "qelModule.h"
#include "qelQtHooks.h"
#include "qelSysUtils.h"
#include "qelTools.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QListWidget>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::host;
using namespace velmora::test;
using velmora::framer::TRangerWnd;
namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

const char* const SettingsSections[] = {
    "TMainForm",  "TMainForm.DataStore_Readers", "TMainForm.RecentManager", "Windows Placement",
    "TRangerWnd", "TRangerWnd.MRUManager"};

// A native recording of one block, "cell": trace k (0-based) holds the
// samples 2, 4, 6, 8 times k + 1, one every 1000 µs, Scale 0.5, and the
// block's baseline window is (0, 0). Over 1..3 ms trace k thus gives Mean
// 2 (k + 1), Maximum 3 (k + 1), Minimum k + 1.
std::string WriteScaledRecording(const TempDir& dir, const std::string& file, int traces = 4) {
    NativeBytes bytes;
    bytes.Raw("RDT2").Byte('1').Int32(1);
    bytes.String("cell").Ext(-100).Ext(100).String("mV").String("ms").String("");
    bytes.Int32(traces);
    for (int k = 0; k < traces; ++k) {
        const auto f = static_cast<std::int16_t>(k + 1);
        bytes.Double(0).String("").Byte(0).Single(0.5f);
        bytes.SmallInts({static_cast<std::int16_t>(2 * f), static_cast<std::int16_t>(4 * f),
                         static_cast<std::int16_t>(6 * f), static_cast<std::int16_t>(8 * f)});
        bytes.Int32(1).Int32(1000).Int32(4).EmptyParams();
    }
    bytes.Int32(0).Int32(0);   // top and current trace
    bytes.Single(0).Single(0); // shift
    bytes.Single(1).Single(1); // scale
    bytes.Single(0).Single(0); // baseline window
    bytes.Single(0).Single(0); // reserved
    bytes.Byte(0).Byte(0);     // view mode, save mark
    WriteFileBytes(dir.File(file), bytes.Bytes);
    return dir.File(file);
}

// The framer windows on the screen.
std::vector<TRangerWnd*> Framers() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<TRangerWnd*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("RangerWnd") && widget->isVisible())
            found.push_back(static_cast<TRangerWnd*>(widget));
    return found;
}

// A frame's "Invert" and "Store" check boxes, as the grid draws them.
bool Inverted(const TRangerWnd* window, int frame) {
    return window->Frames->Items(frame)->Params.GetFlag(fsInvert);
}
bool Stored(const TRangerWnd* window, int frame) {
    return window->Frames->Items(frame)->Marked;
}

// An item of the framer's own menu by its name.
TMenuItem* FindName(TMenuItem* menu, const std::string& name) {
    if (menu->Name == name)
        return menu;
    for (int i = 0; i < menu->Count(); ++i)
        if (TMenuItem* found = FindName(menu->Items(i), name))
            return found;
    return nullptr;
}
TMenuItem* RecentMenu(const TRangerWnd* window) {
    return FindName(window->Menu->Items(), "miRecent");
}

TMenuItem* FindCaption(TMenuItem* menu, const std::string& caption) {
    for (int i = 0; i < menu->Count(); ++i)
        if (menu->Items(i)->Caption() == caption)
            return menu->Items(i);
    return nullptr;
}

class Framer : public ::testing::Test {
protected:
    void SetUp() override {
        SetProgramFolder(BinDir());
        if (!fs::exists(BinDir() + "/framer.so") || !fs::exists(BinDir() + "/rdnative.dlr"))
            GTEST_SKIP() << "the framer or the native reader is not built";
        EraseSettings();
        SetApplicationTitle("Velmora");
        InstallShortCutDispatch();
        LoadedAddonCount() = 0;
    }

    void TearDown() override {
        Close();
        EraseSettings();
        SetProgramFolder("");
    }

    static void EraseSettings() {
        auto ini = OpenPlacementIni();
        for (const char* section : SettingsSections)
            ini->EraseSection(section);
    }

    // The program as it starts: the main window, the add-ons of folder, the
    // window shown and the command line's files read. Without a folder the
    // framer is the only add-on, whatever else the program folder holds.
    void Start(Names params = {}, const std::string& folder = {}) {
        Form = std::make_unique<TMainForm>(std::move(params));
        InstallQtHooks(Form.get());
        Messages = std::make_unique<MessageRecorder>();
        LoadAddons(*Form, folder.empty() ? AddonFolder({"framer.so"}) : folder);
        Form->show();
        ActivateMain();
        ASSERT_TRUE(QTest::qWaitFor([this] { return Form->Started(); }));
    }

    // The end of the program: the main window closes (and with it the
    // add-on windows), then the add-ons go, then the window is freed.
    void Close() {
        if (!Form)
            return;
        Form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (TRangerWnd* left : Framers()) {
            ADD_FAILURE() << "a framer window outlived the main window";
            delete left;
        }
        UnloadAddons();
        Form.reset();
        Messages.reset();
        ClearHostHooks();
    }

    void ActivateMain() {
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }

    // F8 with the main window in front; the framer window it opened.
    TRangerWnd* OpenFramer() {
        ActivateMain();
        const std::vector<TRangerWnd*> before = Framers();
        QTest::keyClick(Form.get(), Qt::Key_F8);
        std::vector<TRangerWnd*> opened;
        for (TRangerWnd* window : Framers())
            if (std::find(before.begin(), before.end(), window) == before.end())
                opened.push_back(window);
        if (opened.size() != 1) {
            ADD_FAILURE() << "F8 opened " << opened.size() << " framer windows";
            return nullptr;
        }
        TRangerWnd* window = opened.front();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }

    // The Windows menu's entries after miCtrlTab.
    Names WindowEntries() const {
        const TMenuItem* windows = Form->MenuItem("miWindows");
        Names entries;
        for (int i = windows->IndexOf(Form->MenuItem("miCtrlTab")) + 1; i < windows->Count(); ++i)
            entries.push_back(windows->Items(i)->Caption());
        return entries;
    }
    std::vector<QWidget*> WindowEntryTags() const {
        const TMenuItem* windows = Form->MenuItem("miWindows");
        std::vector<QWidget*> tags;
        for (int i = windows->IndexOf(Form->MenuItem("miCtrlTab")) + 1; i < windows->Count(); ++i)
            tags.push_back(reinterpret_cast<QWidget*>(windows->Items(i)->Tag));
        return tags;
    }

    Names MessageTexts() const { return Messages->Texts(); }

    // A folder holding copies of the named add-ons of the program folder.
    std::string AddonFolder(const Names& addons) {
        for (const std::string& name : addons)
            if (!fs::exists(Addons.File(name)))
                fs::copy_file(BinDir() + "/" + name, Addons.File(name));
        return Addons.Path();
    }

    TempDir Dir;
    TempDir Addons;
    std::unique_ptr<TMainForm> Form;
    std::unique_ptr<MessageRecorder> Messages;
    TDialogAnswers Dialogs;
    std::vector<TDialogAnswers::TAnswer>& Answers = Dialogs.Answers;
    std::vector<TDialogAnswers::TAsked>& Asked = Dialogs.Asked;
};

// A framer window opened on the four-trace recording, with its own keys.
class FramerWindow : public Framer {
protected:
    void SetUp() override {
        Framer::SetUp();
        if (IsSkipped())
            return;
        Start({WriteScaledRecording(Dir, "cell.vmr")});
        ASSERT_EQ(Form->DataStore.Count(), 1);
        W = OpenFramer();
        ASSERT_NE(W, nullptr);
        G = W->Grid;
    }

    // A key pressed in the framer's grid, where the user works.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(G, key, modifiers);
    }
    QPoint CellCentre(int col, int row) const {
        // Grid coordinates start above the header; the viewport's below it.
        return G->CellRect(col, row).center() - QPoint(0, G->CellRect(0, 0).height());
    }
    void ClickCell(int col, int row) {
        QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, CellCentre(col, row));
    }
    // Click a cell, Enter, type, Enter.
    void TypeInto(int col, int row, const std::string& text) {
        ClickCell(col, row);
        ASSERT_EQ(G->Col(), col);
        ASSERT_EQ(G->Row(), row);
        Key(Qt::Key_Return);
        QLineEdit* editor = G->InplaceEditor();
        ASSERT_NE(editor, nullptr) << "no editor on cell " << col << ", " << row;
        editor->selectAll();
        QTest::keyClicks(editor, QString::fromStdString(text));
        QTest::keyClick(editor, Qt::Key_Return);
        // The item view closes its editor from the event loop.
        QCoreApplication::processEvents();
        EXPECT_FALSE(G->EditorMode());
    }
    void AddFrames(int count) {
        for (int i = 0; i < count; ++i)
            Key(Qt::Key_N, Qt::ControlModifier);
    }
    // The current trace moved in the framer's list, as the arrow keys do.
    // A list with no current line yet takes Home to the first (the trace
    // already current) before Down moves on.
    void ListDown() {
        QListWidget* list = W->TT->TraceList();
        if (list->currentRow() < 0)
            QTest::keyClick(list, Qt::Key_Home);
        QTest::keyClick(list, Qt::Key_Down);
    }

    Names Column(int col) {
        Names texts;
        for (int row = 1; row < G->RowCount(); ++row)
            texts.push_back(CellText(G, col, row));
        return texts;
    }
    Names Results() { return Column(ResultCol); }
    std::string Title() const { return W->windowTitle().toStdString(); }

    TRangerWnd* W = nullptr;
    TDrawGrid* G = nullptr;
};

// Runs act on the modal dialog once it is up; whatever act leaves open is
// closed, so a failing check cannot hang the test.
void WhenModal(std::function<void(QWidget* dialog)> act, int tries = 50) {
    QTimer::singleShot(0, [act = std::move(act), tries] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog) {
            if (tries > 0)
                WhenModal(act, tries - 1);
            else
                ADD_FAILURE() << "no modal dialog";
            return;
        }
        act(dialog);
        if (dialog->isVisible())
            dialog->close();
    });
}

QPushButton* ButtonOf(QWidget* dialog, const QString& text) {
    for (QPushButton* button : dialog->findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Opening

TEST_F(Framer, TheCommandSitsUnderToolsWithF8AndNeedsABlock) {
    Start();
    TMenuItem* tools = Form->MenuItem("miTools");
    TMenuItem* command = FindCaption(tools, "&Functions");
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(tools->IndexOf(command), 2);
    EXPECT_EQ(tools->Items(1)->Caption(), "-");
    EXPECT_EQ(command->ShortCut(), QKeyCombination(Qt::Key_F8));
    EXPECT_EQ(LoadedAddons(), 1);
    // No block in the boxer: nothing opens, nothing is listed.
    QTest::keyClick(Form.get(), Qt::Key_F8);
    EXPECT_TRUE(Framers().empty());
    EXPECT_TRUE(WindowEntries().empty());
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(FramerWindow, F8OpensAWindowOnTheShownBlock) {
    EXPECT_EQ(Framers().size(), 1u);
    EXPECT_EQ(Title(), "Velmora Framer");
    EXPECT_EQ(WindowEntries(), Names{"&1 Velmora Framer"});
    EXPECT_EQ(WindowEntryTags(), std::vector<QWidget*>{W});
    EXPECT_EQ(W->TT->Block(), Form->DataStore.Items(0));
    EXPECT_EQ(W->TT->ListStrings(), (Names{"1", "2", "3", "4"}));
    EXPECT_TRUE(W->TT->ListSelected(0));
    EXPECT_FALSE(W->TT->ListSelected(1));
    // An empty grid: the header and one blank row.
    EXPECT_EQ(G->RowCount(), 2);
    EXPECT_EQ(G->ColCount(), 6);
    EXPECT_EQ(Column(0), Names{""});
    const Names headers{"Store", "Result", "Function Type", "Left Bound", "Right Bound", "Invert"};
    for (int col = 0; col < 6; ++col)
        EXPECT_EQ(CellText(G, col, 0), headers[static_cast<std::size_t>(col)]);

    // The caption names the block and trace once the current trace changes;
    // the Windows entry keeps the caption it was registered with.
    ListDown();
    EXPECT_EQ(W->TT->ItemIndex, 1);
    EXPECT_EQ(Title(), "Functions, Block \"" + Form->DataStore.Items(0)->Name + "\" Trace #2");
    EXPECT_EQ(WindowEntries(), Names{"&1 Velmora Framer"});

    // The entry brings the window forward.
    ActivateMain();
    Form->MenuItem("miWindows")->Items(Form->MenuItem("miWindows")->Count() - 1)->Click();
    EXPECT_TRUE(QTest::qWaitForWindowActive(W));
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(Framer, OnlyTheTracesMarkedInTheHostAreListed) {
    Start({WriteScaledRecording(Dir, "cell.vmr")});
    TBoxer* boxer = Form->Boxer;
    ASSERT_EQ(boxer->MarkBtns, ssRight);
    ASSERT_GE(boxer->ColCount() * boxer->RowCount(), 4);
    // Traces 2 and 4 marked with the right button, as the user marks them.
    for (const int trace : {1, 3}) {
        const int col = trace % boxer->ColCount(), row = trace / boxer->ColCount();
        QTest::mouseClick(boxer, Qt::RightButton, {}, boxer->CellOrigin(col, row) + QPoint(5, 5));
    }
    TBlock* block = Form->DataStore.Items(0);
    ASSERT_TRUE(block->Items(1)->Marked && block->Items(3)->Marked);
    ASSERT_FALSE(block->Items(0)->Marked || block->Items(2)->Marked);

    TRangerWnd* marked = OpenFramer();
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->TT->ListStrings(), (Names{"2", "4"}));
    EXPECT_TRUE(marked->TT->ListSelected(0));
    // A frame keeps one result per listed trace.
    QTest::keyClick(marked->Grid, Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(marked->Frames->Count(), 1);
    EXPECT_EQ(marked->Frames->Items(0)->Count(), 2);
    // The current trace (the first) is not listed: the Result cell is blank.
    ASSERT_EQ(marked->TT->ListPosOf(marked->TT->ItemIndex), -1);
    EXPECT_EQ(CellText(marked->Grid, ResultCol, 1), "");
    EXPECT_TRUE(MessageTexts().empty());

    // With none marked, every trace is listed.
    for (int i = 0; i < block->Count(); ++i)
        boxer->SetMarked(i, false);
    TRangerWnd* all = OpenFramer();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->TT->ListStrings(), (Names{"1", "2", "3", "4"}));
    EXPECT_EQ(WindowEntries(), (Names{"&1 Velmora Framer", "&2 Velmora Framer"}));
}

// ---------------------------------------------------------------------------
// Frames in the grid

// The main window's view commands act on the viewer of the window in front:
// with the framer in front they change its viewer, not the main boxer, and
// the main window's status bar and menu marks stay as they were.
TEST_F(FramerWindow, ViewCommandsReachTheViewerOfTheFramerInFront) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(W));
    const std::string mainScale = Form->SBScale->text().toStdString();
    const bool mainSpeedMark = Form->MenuItem("miSpeedMode")->Checked();
    const bool framerSpeed = W->TT->SpeedMode;
    QTest::keyClick(G, Qt::Key_Up, Qt::ControlModifier); // Increase Y
    QTest::keyClick(G, Qt::Key_F10);                     // Linearised
    QTest::keyClick(G, Qt::Key_M, Qt::ControlModifier);  // Speed Mode
    EXPECT_FLOAT_EQ(W->TT->ViewScale.Y, 2.0f);
    EXPECT_EQ(W->TT->ViewMode, 1);
    EXPECT_EQ(W->TT->SpeedMode, !framerSpeed);
    EXPECT_FLOAT_EQ(Form->Boxer->ViewScale.Y, 1.0f);
    EXPECT_EQ(Form->Boxer->ViewMode, 0);
    EXPECT_EQ(Form->SBScale->text().toStdString(), mainScale);
    EXPECT_EQ(Form->MenuItem("miSpeedMode")->Checked(), mainSpeedMark);
    // Back in the main window the same keys act on the boxer.
    ActivateMain();
    QTest::keyClick(Form->Boxer, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(Form->Boxer->ViewScale.Y, 2.0f);
    EXPECT_EQ(Form->SBScale->text().toStdString(), "Zoom: time ×1.00, value ×2.00");
}

TEST_F(FramerWindow, NewFramesTakeTheTypesInTurnAndDeleteRemovesTheCurrentRow) {
    AddFrames(4);
    EXPECT_EQ(G->RowCount(), 5);
    EXPECT_EQ(Column(2), (Names{"Mean", "Maximum", "Minimum", "Mean"}));
    EXPECT_EQ(Column(3), (Names{"0", "0", "0", "0"}));
    ASSERT_EQ(W->Frames->Count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(W->Frames->Items(i)->Marked) << i; // "Store" is checked
        EXPECT_EQ(W->Frames->Items(i)->Count(), 4) << i;
    }
    // Ctrl+D is the framer's Delete here, not the host's Append.
    ClickCell(3, 2);
    Key(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(Column(2), (Names{"Mean", "Minimum", "Mean"}));
    EXPECT_TRUE(Asked.empty());
    EXPECT_EQ(Form->DataStore.Count(), 1);
    // A fifth frame added when three exist gets type 3 mod 3: Mean.
    AddFrames(1);
    EXPECT_EQ(Column(2), (Names{"Mean", "Minimum", "Mean", "Mean"}));
    // Deleting every frame leaves the blank row.
    for (int i = 0; i < 4; ++i) {
        ClickCell(2, 1);
        Key(Qt::Key_D, Qt::ControlModifier);
    }
    EXPECT_EQ(W->Frames->Count(), 0);
    EXPECT_EQ(G->RowCount(), 2);
    EXPECT_EQ(Column(2), Names{""});
    Key(Qt::Key_D, Qt::ControlModifier); // nothing left to delete
    EXPECT_TRUE(MessageTexts().empty());
}

// Samples 2, 4, 6, 8 every 1000 µs, Scale 0.5, baseline window (0, 0), bounds
// 1..3 ms: Mean 2, Maximum 3, Minimum 1, Mean inverted -2; every result of
// trace k is k + 1 times that of the first.
TEST_F(FramerWindow, TheResultsOfTheWorkedExampleFollowTheCurrentTrace) {
    AddFrames(4);
    for (int row = 1; row <= 4; ++row) {
        TypeInto(3, row, "1");
        TypeInto(4, row, "3");
    }
    EXPECT_EQ(Column(3), (Names{"1", "1", "1", "1"}));
    EXPECT_EQ(Column(4), (Names{"3", "3", "3", "3"}));
    // Invert on the last frame with Space.
    ClickCell(4, 4);
    ClickCell(5, 4); // the click toggles it on
    ClickCell(5, 4); // and off again
    EXPECT_FALSE(Inverted(W, 3));
    Key(Qt::Key_Space);
    EXPECT_TRUE(Inverted(W, 3));
    EXPECT_EQ(Results(), (Names{"2", "3", "1", "-2"}));

    struct TStep {
        int Trace;
        Names Expected;
    };
    const TStep steps[] = {
        {1, {"4", "6", "2", "-4"}}, {2, {"6", "9", "3", "-6"}}, {3, {"8", "12", "4", "-8"}}};
    for (const TStep& step : steps) {
        SCOPED_TRACE("trace " + std::to_string(step.Trace + 1));
        ListDown();
        ASSERT_EQ(W->TT->ItemIndex, step.Trace);
        EXPECT_EQ(Results(), step.Expected);
    }
    // Each frame kept the result of every trace in its sample at the
    // trace's list position.
    const float kept[4][4] = {{2, 4, 6, 8}, {3, 6, 9, 12}, {1, 2, 3, 4}, {-2, -4, -6, -8}};
    for (int f = 0; f < 4; ++f)
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(W->Frames->Items(f)->Get(W->TT->ListPosOf(t)), kept[f][t]) << f << " " << t;

    // Invert with a click on the first frame; the result turns at once.
    ClickCell(5, 1);
    EXPECT_EQ(Results(), (Names{"-8", "12", "4", "-8"}));
    // Bounds in the wrong order give the same results.
    TypeInto(3, 2, "3");
    TypeInto(4, 2, "1");
    EXPECT_EQ(Results(), (Names{"-8", "12", "4", "-8"}));
    // Bounds (0, 0) take the first sample only: (8 - 8) * 0.5.
    TypeInto(4, 3, "0");
    TypeInto(3, 3, "0");
    EXPECT_EQ(CellText(G, ResultCol, 3), "0");
    // Space and clicks on other columns change no check.
    ClickCell(3, 1);
    Key(Qt::Key_Space);
    ClickCell(1, 1);
    EXPECT_TRUE(Inverted(W, 0));
    EXPECT_TRUE(Stored(W, 0));
    // The Store check box toggles on the first column.
    ClickCell(0, 2);
    EXPECT_FALSE(Stored(W, 1));
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(FramerWindow, TextThatIsNoNumberLeavesTheBound) {
    AddFrames(1);
    TypeInto(3, 1, "1");
    TypeInto(4, 1, "3");
    // The bound follows the text with every key, so none of these texts
    // begins with a number.
    for (const char* text : {"abc", "x1", "nan", "-", "e5"}) {
        SCOPED_TRACE(text);
        TypeInto(3, 1, text);
        TypeInto(4, 1, text);
        EXPECT_EQ(CellText(G, 3, 1), "1");
        EXPECT_EQ(CellText(G, 4, 1), "3");
        EXPECT_EQ(Results(), Names{"2"});
    }
    // Escape gives the bound back the text the edit started with.
    ClickCell(3, 1);
    Key(Qt::Key_Return);
    ASSERT_NE(G->InplaceEditor(), nullptr);
    G->InplaceEditor()->selectAll();
    QTest::keyClicks(G->InplaceEditor(), "2");
    EXPECT_EQ(Results(), Names{"2.5"}); // the bound follows the key at once: mean of 6, 8
    QTest::keyClick(G->InplaceEditor(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_FALSE(G->EditorMode());
    EXPECT_EQ(CellText(G, 3, 1), "1");
    EXPECT_EQ(Results(), Names{"2"});
    // The result column's editor shows "???" and drops what is typed.
    ClickCell(ResultCol, 1);
    Key(Qt::Key_Return);
    QLineEdit* editor = G->InplaceEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "???");
    QTest::keyClicks(editor, "77");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(Results(), Names{"2"});
    // Check-box columns open no editor.
    ClickCell(5, 1);
    Key(Qt::Key_Return);
    EXPECT_FALSE(G->EditorMode());
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(FramerWindow, TheFunctionTypeIsTypedByNameOrNumber) {
    AddFrames(1);
    TypeInto(3, 1, "1");
    TypeInto(4, 1, "3");
    struct TCase {
        const char* Typed;
        const char* Shown;
        const char* Result;
    };
    const TCase cases[] = {{"maximum", "Maximum", "3"}, {"MINIMUM", "Minimum", "1"},
                           {"1", "Maximum", "3"},       {"2", "Minimum", "1"},
                           {"zzz", "Mean", "2"},        {"Maximum", "Maximum", "3"},
                           {"7", "Mean", "2"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        TypeInto(2, 1, c.Typed);
        EXPECT_EQ(CellText(G, 2, 1), c.Shown);
        EXPECT_EQ(Results(), Names{c.Result});
    }
}

TEST_F(FramerWindow, TheEllipsisPicksTheFunctionTypeFromAList) {
    AddFrames(1);
    TypeInto(3, 1, "1");
    TypeInto(4, 1, "3");
    const auto pick = [this](const QString& item, const QString& button, int& preselected,
                             Names& items, std::string& caption) {
        ClickCell(2, 1);
        Key(Qt::Key_Return);
        ASSERT_TRUE(G->EditorMode());
        auto* ellipsis = G->findChild<QToolButton*>(QStringLiteral("EditButton"));
        ASSERT_NE(ellipsis, nullptr);
        WhenModal([&](QWidget* dialog) {
            caption = dialog->windowTitle().toStdString();
            auto* list = dialog->findChild<QListWidget*>();
            ASSERT_NE(list, nullptr);
            preselected = list->currentRow();
            for (int i = 0; i < list->count(); ++i)
                items.push_back(list->item(i)->text().toStdString());
            const QList<QListWidgetItem*> found = list->findItems(item, Qt::MatchExactly);
            ASSERT_EQ(found.size(), 1);
            list->setCurrentItem(found.front());
            QPushButton* end = ButtonOf(dialog, button);
            ASSERT_NE(end, nullptr);
            QTest::mouseClick(end, Qt::LeftButton);
        });
        QTest::mouseClick(ellipsis, Qt::LeftButton);
        EXPECT_FALSE(G->EditorMode());
    };
    int preselected = -1;
    Names items;
    std::string caption;
    pick("Minimum", "Ok", preselected, items, caption);
    EXPECT_EQ(caption, "Select Fuction Type");
    EXPECT_EQ(items, (Names{"Mean", "Maximum", "Minimum", "Area", "Peak"}));
    EXPECT_EQ(preselected, 0);
    EXPECT_EQ(CellText(G, 2, 1), "Minimum");
    EXPECT_EQ(Results(), Names{"1"});

    // Cancel keeps the type; the list opens on the type the frame has.
    items.clear();
    pick("Maximum", "Cancel", preselected, items, caption);
    EXPECT_EQ(preselected, 2);
    EXPECT_EQ(CellText(G, 2, 1), "Minimum");
    EXPECT_EQ(Results(), Names{"1"});

    pick("Maximum", "Ok", preselected, items, caption);
    EXPECT_EQ(CellText(G, 2, 1), "Maximum");
    EXPECT_EQ(Results(), Names{"3"});
    EXPECT_TRUE(MessageTexts().empty());
}

// ---------------------------------------------------------------------------
// Closing

TEST_F(FramerWindow, ClosingTheFileClosesTheWindowAndItsEntry) {
    Form->MenuItem("miFileClose")->Click();
    EXPECT_TRUE(Framers().empty());
    EXPECT_TRUE(WindowEntries().empty());
    EXPECT_EQ(Form->DataStore.Count(), 0);
    // With no block left F8 opens nothing.
    ActivateMain();
    QTest::keyClick(Form.get(), Qt::Key_F8);
    EXPECT_TRUE(Framers().empty());
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(FramerWindow, EntriesAreRenumberedAndCloseAllClosesEveryFramer) {
    TRangerWnd* second = OpenFramer();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(WindowEntries(), (Names{"&1 Velmora Framer", "&2 Velmora Framer"}));
    EXPECT_EQ(WindowEntryTags(), (std::vector<QWidget*>{W, second}));
    // Closing the first gives the second the number 1.
    W->close();
    EXPECT_EQ(Framers(), std::vector<TRangerWnd*>{second});
    EXPECT_EQ(WindowEntries(), Names{"&1 Velmora Framer"});
    EXPECT_EQ(WindowEntryTags(), std::vector<QWidget*>{second});
    TRangerWnd* third = OpenFramer();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(WindowEntries(), (Names{"&1 Velmora Framer", "&2 Velmora Framer"}));
    // "Cl&ose All" from the main window.
    ActivateMain();
    QTest::keyClick(Form.get(), Qt::Key_F4, Qt::ControlModifier);
    EXPECT_TRUE(Framers().empty());
    EXPECT_TRUE(WindowEntries().empty());
    EXPECT_EQ(Form->DataStore.Count(), 1); // the recording stays open
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(FramerWindow, ADestroyedBlockTakesItsWindowWithIt) {
    AddFrames(2);
    TypeInto(4, 1, "3");
    ListDown();
    // The block goes without the host closing the window first.
    Form->DataStore.Clear();
    EXPECT_TRUE(Framers().empty());
    EXPECT_TRUE(WindowEntries().empty());
    EXPECT_EQ(Form->Boxer->Block(), nullptr);
    EXPECT_TRUE(MessageTexts().empty());
    // The host goes on: the recording opens again and F8 works.
    Answers.push_back({Names{Dir.File("cell.vmr")}});
    ActivateMain();
    QTest::keyClick(Form.get(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(Form->DataStore.Count(), 1);
    EXPECT_NE(OpenFramer(), nullptr);
}

// ---------------------------------------------------------------------------
// The docking panel

TEST_F(FramerWindow, ThePanelDocksAtTheEdgeItIsDraggedToAndTheSplitterFollows) {
    TDragPanel* panel = W->FramePanel;
    TSplitter* split = W->Split;
    QWidget* parent = panel->parentWidget();
    ASSERT_EQ(parent, static_cast<QWidget*>(W));
    ASSERT_EQ(panel->Align(), alLeft);
    ASSERT_EQ(split->Align(), alLeft);
    struct TCase {
        const char* Edge;
        double FX, FY; // the release point, as a fraction of the parent's size
        TAlign Align;
        Qt::CursorShape Cursor;
    };
    const TCase cases[] = {{"top", 0.5, 0.05, alTop, Qt::SplitVCursor},
                           {"right", 0.95, 0.5, alRight, Qt::SplitHCursor},
                           {"bottom", 0.5, 0.95, alBottom, Qt::SplitVCursor},
                           {"left", 0.05, 0.5, alLeft, Qt::SplitHCursor}};
    int changes = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Edge);
        // The press lands on the panel's border, not on the grid inside it.
        const QPoint press(2, panel->height() / 2);
        ASSERT_EQ(panel->childAt(press), nullptr);
        const QPoint target(static_cast<int>(parent->width() * c.FX),
                            static_cast<int>(parent->height() * c.FY));
        const QPoint release = target - panel->pos();
        QTest::mousePress(panel, Qt::LeftButton, {}, press);
        QTest::mouseMove(panel, press + QPoint(10, 10));
        EXPECT_TRUE(panel->Dragging);
        QTest::mouseMove(panel, release);
        EXPECT_EQ(panel->TargetAlign, c.Align);
        QTest::mouseRelease(panel, Qt::LeftButton, {}, release);
        ++changes;
        EXPECT_FALSE(panel->Dragging);
        EXPECT_EQ(panel->Align(), c.Align);
        EXPECT_EQ(split->Align(), c.Align);
        EXPECT_EQ(split->cursor().shape(), c.Cursor);
        QCoreApplication::processEvents();
        // The splitter lies on the panel's inner edge, the trace view beyond.
        const QRect p = panel->geometry(), s = split->geometry(), t = W->TTPanel->geometry();
        const auto text = [](const QRect& r) {
            return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " +
                   std::to_string(r.width()) + "x" + std::to_string(r.height());
        };
        SCOPED_TRACE("panel " + text(p) + ", splitter " + text(s) + ", traces " + text(t));
        // The splitter stays a 2-pixel bar and the traces keep the rest.
        const bool across = c.Align == alTop || c.Align == alBottom;
        EXPECT_EQ(across ? s.height() : s.width(), 2);
        EXPECT_EQ(across ? p.height() : p.width(), 185);
        EXPECT_GT(t.width() * t.height(), 0);
        switch (c.Align) {
        case alTop:
            EXPECT_EQ(s.top(), p.bottom() + 1);
            EXPECT_EQ(t.top(), s.bottom() + 1);
            EXPECT_EQ(p.width(), parent->width());
            break;
        case alBottom:
            EXPECT_EQ(s.bottom() + 1, p.top());
            EXPECT_EQ(t.bottom() + 1, s.top());
            break;
        case alLeft:
            EXPECT_EQ(s.left(), p.right() + 1);
            EXPECT_EQ(t.left(), s.right() + 1);
            break;
        default:
            EXPECT_EQ(s.right() + 1, p.left());
            EXPECT_EQ(t.right() + 1, s.left());
            break;
        }
    }
    // A press and a short move start no drag and change nothing.
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(2, 40));
    QTest::mouseMove(panel, QPoint(5, 40));
    EXPECT_FALSE(panel->Dragging);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(5, 40));
    EXPECT_EQ(panel->Align(), alLeft);
    EXPECT_EQ(changes, 4);

    // The next window opens with the panel where the user left it.
    TAlign last = alNone;
    {
        QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(2, 40));
        const QPoint bottom = QPoint(parent->width() / 2, parent->height() - 5) - panel->pos();
        QTest::mouseMove(panel, QPoint(20, 60));
        QTest::mouseMove(panel, bottom);
        QTest::mouseRelease(panel, Qt::LeftButton, {}, bottom);
        last = panel->Align();
        ASSERT_EQ(last, alBottom);
    }
    W->close();
    TRangerWnd* next = OpenFramer();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->FramePanel->Align(), alBottom);
    EXPECT_EQ(next->Split->Align(), alBottom);
    EXPECT_TRUE(MessageTexts().empty());
}

// ---------------------------------------------------------------------------
// The frames file

TEST_F(FramerWindow, FramesAreSavedAndLoadedThroughTheFramersOwnMenu) {
    AddFrames(3);
    TypeInto(3, 1, "1");
    TypeInto(4, 1, "3");
    TypeInto(3, 3, "2");
    TypeInto(4, 3, "3");
    ClickCell(5, 1);
    const std::string file = Dir.File("frames.frs");

    // Ctrl+S here is the framer's "&Save ", not the host's Save.
    Answers.push_back({Names{file}});
    Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Title, "Save Frames");
    EXPECT_EQ(Asked[0].Kind, TFileDialog::dkSave);
    EXPECT_EQ(Asked[0].Filter, "Velmora Frames file (*.frs)|*.frs|All files (*.*)|*.*");
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(ReadFileText(file).rfind("Velmora Frames 1\n", 0), 0u) << ReadFileText(file);
    EXPECT_EQ(W->MRUManager.Names(), Names{file});
    EXPECT_TRUE(RecentMenu(W)->Enabled());

    // The frames change, then come back from the file with Ctrl+L.
    Key(Qt::Key_D, Qt::ControlModifier);
    AddFrames(2);
    ASSERT_EQ(Column(2), (Names{"Maximum", "Minimum", "Minimum", "Mean"}));
    Answers.push_back({Names{file}});
    Key(Qt::Key_L, Qt::ControlModifier);
    ASSERT_EQ(Asked.size(), 2u);
    EXPECT_EQ(Asked[1].Kind, TFileDialog::dkOpen);
    EXPECT_EQ(Asked[1].Filter, "Velmora Frames file (*.frs)|*.frs|All files (*.*)|*.*");
    EXPECT_EQ(Column(2), (Names{"Mean", "Maximum", "Minimum"}));
    EXPECT_EQ(Column(3), (Names{"1", "0", "2"}));
    EXPECT_EQ(Column(4), (Names{"3", "0", "3"}));
    EXPECT_EQ(Results(), (Names{"-2", "0", "2"}));
    EXPECT_TRUE(Inverted(W, 0));
    EXPECT_FALSE(Inverted(W, 1));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(W->Frames->Items(i)->Count(), 4);
    // The host's commands were not run.
    EXPECT_EQ(Form->DataStore.Count(), 1);
    EXPECT_EQ(Form->DataStore.FileName, Dir.File("cell.vmr"));

    // A cancelled Load changes nothing.
    Answers.push_back({std::nullopt});
    Key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(Column(2), (Names{"Mean", "Maximum", "Minimum"}));

    // The recent list reads the file too.
    Key(Qt::Key_D, Qt::ControlModifier);
    ASSERT_EQ(W->Frames->Count(), 2);
    TMenuItem* recent = RecentMenu(W);
    ASSERT_EQ(recent->Count(), 1);
    recent->Items(0)->Click();
    EXPECT_EQ(W->Frames->Count(), 3);

    // The next window starts with the last file of the list.
    W->close();
    TRangerWnd* next = OpenFramer();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->MRUManager.Names(), Names{file});
    ASSERT_EQ(next->Frames->Count(), 3);
    EXPECT_EQ(CellText(next->Grid, 2, 3), "Minimum");
    EXPECT_EQ(CellText(next->Grid, 3, 3), "2");
    EXPECT_EQ(Asked.size(), 3u);
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(FramerWindow, FilesThatAreNoFramesFileAreRefusedAndTheFramesStay) {
    AddFrames(2);
    TypeInto(3, 2, "1");
    const std::string good = Dir.File("good.frs");
    Answers.push_back({Names{good}});
    Key(Qt::Key_S, Qt::ControlModifier);
    const std::string text = ReadFileText(good);
    ASSERT_NE(text.find("end 2"), std::string::npos) << text;

    const std::pair<const char*, std::string> cases[] = {
        {"empty.frs", ""},
        {"truncated-before-end.frs", text.substr(0, text.find("end 2"))},
        {"cut-in-a-frame-line.frs", text.substr(0, text.find("frame") + 12)},
        {"foreign.frs", "RDT2\x01 not frames at all\n"},
        {"other-version.frs", "Velmora Frames 9\nend 0\n"},
    };
    std::size_t messages = 0;
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        WriteFileBytes(Dir.File(name), std::vector<std::uint8_t>(content.begin(), content.end()));
        Answers.push_back({Names{Dir.File(name)}});
        Key(Qt::Key_L, Qt::ControlModifier);
        const Names texts = MessageTexts();
        ASSERT_EQ(texts.size(), ++messages);
        EXPECT_NE(texts.back().find(name), std::string::npos) << texts.back();
        EXPECT_EQ(Column(2), (Names{"Mean", "Maximum"}));
        EXPECT_EQ(Column(3), (Names{"0", "1"}));
        EXPECT_EQ(W->Frames->Count(), 2);
    }
    // A file that is gone when chosen is said so too.
    Answers.push_back({Names{Dir.File("gone.frs")}});
    Key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(MessageTexts().size(), messages + 1);
    EXPECT_EQ(W->Frames->Count(), 2);
}

// ---------------------------------------------------------------------------
// Loading

TEST_F(Framer, ALibraryThatIsNoAddOnIsSkippedAndTheFramerStillLoads) {
    TempDir folder;
    fs::copy_file(BinDir() + "/framer.so", folder.File("framer.so"));
    WriteFileBytes(folder.File("aaa-not-a-library.so"), {'n', 'o', 't', ' ', 'E', 'L', 'F'});
    // A real library without InitAddon.
    fs::copy_file(BinDir() + "/rdnative.dlr", folder.File("reader.so"));
    Start({WriteScaledRecording(Dir, "cell.vmr")}, folder.Path());
    EXPECT_EQ(LoadedAddons(), 1);
    EXPECT_TRUE(IsModuleLoaded(folder.File("framer.so")));
    EXPECT_FALSE(IsModuleLoaded(folder.File("reader.so")));
    TRangerWnd* window = OpenFramer();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->TT->ListCount(), 4);
    EXPECT_TRUE(MessageTexts().empty());
}

// ---------------------------------------------------------------------------
// Measuring: the baseline window, the shaded windows, the result table

namespace {

// The framer's baseline field typed into and left with Enter.
void TypeBaseline(QLineEdit* edit, const std::string& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromStdString(text));
    QTest::keyClick(edit, Qt::Key_Return);
}

// The x of a time on the recording's traces (0 to 3 ms across the cell at
// the viewer's first zoom), as the viewer draws them.
int TimeX(const TRangerWnd* window, Extended ms) {
    const TBlocker* tt = window->TT;
    return static_cast<int>(
        std::lround(tt->CellGap + tt->CellWidth * (tt->ViewShift.X + tt->ViewScale.X * ms / 3)));
}

QPoint TracePoint(const TRangerWnd* window, Extended ms) {
    return {TimeX(window, ms), window->TT->CellGap + window->TT->CellHeight / 2};
}

// A pixel of the framer's viewer near the bottom of its cell, below the
// traces (their values lie in the middle of the block's range).
QColor LowPixel(const TRangerWnd* window, Extended ms) {
    const QImage& image = window->TT->Image();
    return image.pixelColor(TimeX(window, ms), window->TT->CellGap + window->TT->CellHeight - 4);
}

} // namespace

TEST_F(FramerWindow, TheBaselineWindowIsTypedAndKeptInTheBlock) {
    AddFrames(1);
    TypeInto(3, 1, "1");
    TypeInto(4, 1, "3");
    EXPECT_EQ(Results(), (Names{"2"})); // (6 - 2) * 0.5 against the first sample
    EXPECT_EQ(W->BaseFromEdit->text().toStdString(), "0");

    TypeBaseline(W->BaseFromEdit, "1");
    TypeBaseline(W->BaseToEdit, "3");
    TBlock* block = Form->DataStore.Items(0);
    EXPECT_EQ(block->BaseRange, (TFPoint{1, 3}));
    EXPECT_EQ(Results(), (Names{"0"})); // (6 - 6) * 0.5
    // The host's viewer holds it too: it writes its state back on a save.
    EXPECT_EQ(Form->Boxer->BaseRange, (TFPoint{1, 3}));
    // The field shows the stored single-precision value's digits.
    TypeBaseline(W->BaseToEdit, "2.7");
    EXPECT_EQ(W->BaseToEdit->text().toStdString(), "2.7");
    EXPECT_EQ(block->BaseRange, (TFPoint{1, 2.7f}));
    TypeBaseline(W->BaseToEdit, "3");
    // Text that is no number leaves the window as it was.
    for (const char* text : {"abc", "", "inf"}) {
        SCOPED_TRACE(text);
        TypeBaseline(W->BaseFromEdit, text);
        EXPECT_EQ(W->BaseFromEdit->text().toStdString(), "1");
        EXPECT_EQ(block->BaseRange, (TFPoint{1, 3}));
    }

    // A native save keeps it: the saved file read back gives the window.
    ActivateMain();
    Form->miSaveClick(true);
    ASSERT_TRUE(MessageTexts().empty()) << MessageTexts().front();
    const std::vector<std::string> saved{Dir.File("cell.vmr")};
    Form->OpenFiles(&saved, 0, true);
    ASSERT_EQ(Form->DataStore.Count(), 2);
    EXPECT_EQ(Form->DataStore.Items(1)->BaseRange, (TFPoint{1, 3}));
}

TEST_F(FramerWindow, TheBaselineWindowIsDraggedWithShiftAndTheLeftButton) {
    AddFrames(1);
    TypeInto(3, 1, "1");
    TypeInto(4, 1, "3");
    W->resize(700, 400);
    QCoreApplication::processEvents();
    TBlocker* tt = W->TT;
    ASSERT_GT(TimeX(W, 3) - TimeX(W, 0), 60) << "the viewer is too narrow to drag on";
    // Without Shift the press is the viewer's: the window stays.
    QTest::mousePress(tt, Qt::LeftButton, {}, TracePoint(W, 1));
    QTest::mouseMove(tt, TracePoint(W, 3));
    QTest::mouseRelease(tt, Qt::LeftButton, {}, TracePoint(W, 3));
    EXPECT_EQ(Form->DataStore.Items(0)->BaseRange, (TFPoint{0, 0}));

    // Dragged from right to left, it is stored in order, in ms, from the
    // nearest samples' times.
    QTest::mousePress(tt, Qt::LeftButton, Qt::ShiftModifier, TracePoint(W, 3.1L));
    QTest::mouseMove(tt, TracePoint(W, 2));
    QTest::mouseRelease(tt, Qt::LeftButton, Qt::ShiftModifier, TracePoint(W, 0.9L));
    const TFPoint range = Form->DataStore.Items(0)->BaseRange;
    EXPECT_EQ(range, (TFPoint{1, 3}));
    EXPECT_EQ(Results(), (Names{"0"}));
    EXPECT_EQ(W->BaseFromEdit->text().toStdString(), "1");
    EXPECT_EQ(W->BaseToEdit->text().toStdString(), "3");
    EXPECT_EQ(Form->Boxer->BaseRange, range);
    // A later move without a press drags nothing.
    QTest::mouseMove(tt, TracePoint(W, 0));
    EXPECT_EQ(Form->DataStore.Items(0)->BaseRange, range);
}

TEST_F(FramerWindow, TheFramesAndTheBaselineAreShadedAndFollowEdits) {
    AddFrames(1);
    TypeInto(3, 1, "2");
    TypeInto(4, 1, "3");
    W->resize(700, 400);
    QCoreApplication::processEvents();
    const QColor clear = LowPixel(W, 0.5L);
    const QColor framed = LowPixel(W, 2.5L);
    // The frame's shade tints the background but lets it show.
    EXPECT_LT(framed.blue(), clear.blue() - 20);
    EXPECT_GT(framed.red(), 200);
    // The baseline window typed as 0..1 ms is shaded in its own colour.
    TypeBaseline(W->BaseFromEdit, "0");
    TypeBaseline(W->BaseToEdit, "1");
    const QColor based = LowPixel(W, 0.5L);
    EXPECT_LT(based.red(), clear.red() - 20);
    EXPECT_GT(based.blue(), based.red());
    // The frame moved to 0..1 ms leaves 2.5 ms clear.
    TypeInto(3, 1, "0");
    TypeInto(4, 1, "1");
    EXPECT_EQ(LowPixel(W, 2.5L), clear);
    EXPECT_NE(LowPixel(W, 0.5L), based);
}

TEST_F(FramerWindow, TheResultTableListsEveryTraceAndFrameAndCopies) {
    AddFrames(2);
    TypeInto(3, 1, "2");
    TypeInto(4, 1, "3");
    TypeInto(3, 2, "1");
    TypeInto(4, 2, "3");
    Key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_NE(W->ResultsWnd, nullptr);
    EXPECT_TRUE(W->ResultsWnd->isVisible());
    QTableWidget* table = W->ResultsGrid;
    ASSERT_EQ(table->rowCount(), 4);
    ASSERT_EQ(table->columnCount(), 4);
    // Trace k: Mean of 6 and 8 times k + 1 less 2 (k + 1), times 0.5.
    EXPECT_EQ(table->item(3, 2)->text().toStdString(), "10");
    // The baseline, a new frame and a bound: the table follows each.
    TypeBaseline(W->BaseFromEdit, "1");
    TypeBaseline(W->BaseToEdit, "3");
    Key(Qt::Key_N, Qt::ControlModifier); // Minimum 0..0 ms
    ASSERT_EQ(table->columnCount(), 5);
    const std::string all = "Trace\tTime\tF1 Mean 2-3 ms\tF2 Maximum 1-3 ms\tF3 Minimum 0-0 ms\n"
                            "1\t00:00:00.000\t0.5\t1\t-2\n"
                            "2\t00:00:00.000\t1\t2\t-4\n"
                            "3\t00:00:00.000\t1.5\t3\t-6\n"
                            "4\t00:00:00.000\t2\t4\t-8\n";
    QApplication::clipboard()->clear();
    table->clearSelection();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), all);
    // A selection copies its rows and columns with their headers.
    table->setRangeSelected(QTableWidgetSelectionRange(1, 2, 2, 3), true);
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "F1 Mean 2-3 ms\tF2 Maximum 1-3 ms\n1\t2\n1.5\t3\n");
    // The values are those the frames hold for the current trace.
    EXPECT_EQ(Results(), (Names{"0.5", "1", "-2"}));

    // Export writes the same table as CSV.
    const std::string csv = Dir.File("results.csv");
    Answers.push_back({Names{csv}});
    Key(Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Title, "Export Results");
    std::string expected = all;
    ReplaceAll("\t", ",", expected);
    ReplaceAll("\n", "\r\n", expected);
    EXPECT_EQ(ReadFileText(csv), expected);
    // A target that is no regular file is refused and said so.
    Answers.push_back({Names{Dir.Path()}});
    Key(Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_NE(MessageTexts().front().find("not a regular file"), std::string::npos)
        << MessageTexts().front();
}

// ---------------------------------------------------------------------------
// The averaging add-on, loaded by the host as the program loads it

namespace {

// A native recording whose second trace is one sample shorter.
std::string WriteUnevenRecording(const TempDir& dir, const std::string& file) {
    NativeBytes bytes;
    bytes.Raw("RDT2").Byte('1').Int32(1);
    bytes.String("uneven").Ext(-100).Ext(100).String("mV").String("ms").String("");
    bytes.Int32(2);
    for (const std::vector<std::int16_t>& samples :
         {std::vector<std::int16_t>{1, 2, 3, 4}, std::vector<std::int16_t>{1, 2, 3}}) {
        bytes.Double(0).String("").Byte(0).Single(1).SmallInts(samples);
        bytes.Int32(1).Int32(1000).Int32(static_cast<std::int32_t>(samples.size())).EmptyParams();
    }
    bytes.Int32(0).Int32(0).Single(0).Single(0).Single(1).Single(1);
    bytes.Single(0).Single(0).Single(0).Single(0).Byte(0).Byte(0);
    WriteFileBytes(dir.File(file), bytes.Bytes);
    return dir.File(file);
}

} // namespace

class Averager : public Framer {
protected:
    void SetUp() override {
        Framer::SetUp();
        if (!IsSkipped() && !fs::exists(BinDir() + "/averager.so"))
            GTEST_SKIP() << "the averager is not built";
    }
    void StartWith(const std::string& recording) {
        Start({recording}, AddonFolder({"averager.so"}));
    }
    // The command as the user chooses it, with the main window in front.
    void Average() {
        ActivateMain();
        TMenuItem* command = FindCaption(Form->MenuItem("miTools"), "&Average Marked Traces");
        ASSERT_NE(command, nullptr);
        command->Click();
    }
    std::vector<float> Samples(const TBlock* block) const {
        std::vector<float> samples;
        for (std::int32_t i = 0; i < block->Items(0)->Count(); ++i)
            samples.push_back(static_cast<float>(block->Items(0)->Get(i)));
        return samples;
    }
};

TEST_F(Averager, TheMarkedTracesBecomeANewBlockThatIsShownAndSaved) {
    StartWith(WriteScaledRecording(Dir, "cell.vmr"));
    ASSERT_EQ(LoadedAddons(), 1);
    // None marked: all four, (1 + 2 + 3 + 4) / 4 times 2, 4, 6, 8 at 0.5.
    Average();
    ASSERT_EQ(Form->DataStore.Count(), 2);
    TBlock* all = Form->DataStore.Items(1);
    EXPECT_EQ(all->Name, "Average of cell (4 traces)");
    EXPECT_EQ(all->YUnits, "mV");
    EXPECT_EQ(Form->Boxer->Block(), all);
    EXPECT_EQ(Samples(all), (std::vector<float>{2.5f, 5, 7.5f, 10}));
    EXPECT_EQ(all->Items(0)->Scale, 1);
    // The new block is in no file: closing the list asks first.
    Messages->Answer = IDCANCEL;
    Form->MenuItem("miFileClose")->Click();
    EXPECT_EQ(MessageTexts(), Names{"Save changes to cell.vmr?"});
    EXPECT_EQ(Form->DataStore.Count(), 2);
    Messages->Messages.clear();

    // Traces 2 and 4 marked in the source block: (2 + 4) / 2.
    TBlock* source = Form->DataStore.Items(0);
    source->Items(1)->Marked = true;
    source->Items(3)->Marked = true;
    Form->Boxer->SetBlock(source);
    Average();
    ASSERT_EQ(Form->DataStore.Count(), 3);
    TBlock* marked = Form->DataStore.Items(2);
    EXPECT_EQ(marked->Name, "Average of cell (2 traces)");
    EXPECT_EQ(Samples(marked), (std::vector<float>{3, 6, 9, 12}));
    EXPECT_TRUE(MessageTexts().empty());

    // Saved like any other block and read back the same.
    Form->miSaveClick(true);
    ASSERT_TRUE(MessageTexts().empty()) << MessageTexts().front();
    const std::vector<std::string> saved{Dir.File("cell.vmr")};
    Form->OpenFiles(&saved, 0, true);
    ASSERT_EQ(Form->DataStore.Count(), 6);
    // Appended blocks are named after their file.
    EXPECT_EQ(Form->DataStore.Items(5)->Name, "cell.Average of cell (2 traces)");
    EXPECT_EQ(Samples(Form->DataStore.Items(5)), (std::vector<float>{3, 6, 9, 12}));
}

TEST_F(Averager, TracesOfDifferentLengthsAreRefusedWithAMessage) {
    StartWith(WriteUnevenRecording(Dir, "uneven.vmr"));
    Average();
    EXPECT_EQ(Form->DataStore.Count(), 1);
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_NE(MessageTexts().front().find("Trace 2 has 3 samples and trace 1 has 4"),
              std::string::npos)
        << MessageTexts().front();
}


// The designed working area lies below the menu bar, at opening and at the
// smallest the window can be made; a result too wide for its column starts
// at the left, inside the cell's padding, so its minus sign shows.
TEST_F(FramerWindow, TheWindowKeepsItsDesignedAreaAndWideResultsShowTheirSign) {
    const QMenuBar* bar = W->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_GE(W->width(), 379);
    EXPECT_GE(W->height() - bar->height(), 272);
    W->resize(100, 100);
    EXPECT_GE(W->width(), 379);
    EXPECT_GE(W->height() - bar->height(), 272);

    AddFrames(1);
    TypeInto(3, 1, "1");
    TypeInto(4, 1, "3");
    ClickCell(5, 1); // inverted: the result is -2
    ASSERT_EQ(Results(), Names{"-2"});
    // The ink of the result cell, as x offsets from the cell's left edge:
    // the columns inside its grid lines that hold another colour than the
    // cell's own, the commonest one there.
    const auto ink = [&] {
        const QImage image = G->viewport()->grab().toImage();
        const int width = G->ColWidths(ResultCol);
        const QPoint centre = CellCentre(ResultCol, 1);
        const int left = centre.x() - width / 2;
        std::map<QRgb, int> counts;
        for (int x = left + 1; x < left + width - 1; ++x)
            for (int y = centre.y() - 4; y <= centre.y() + 4; ++y)
                ++counts[image.pixel(x, y)];
        const QRgb background =
            std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            })->first;
        std::vector<int> xs;
        for (int x = left + 1; x < left + width - 1; ++x)
            for (int y = centre.y() - 4; y <= centre.y() + 4; ++y)
                if (image.pixel(x, y) != background) {
                    xs.push_back(x - left);
                    break;
                }
        return xs;
    };
    const int textWidth = G->TextWidth("-2");
    const int pad = TDrawGrid::CellTextPadding;
    // Wide enough: the number keeps to the right.
    G->SetColWidths(ResultCol, textWidth + 2 * pad + 20);
    std::vector<int> xs = ink();
    ASSERT_FALSE(xs.empty());
    EXPECT_GT(xs.front(), 20);
    // Narrower than the number: it starts at the left, the minus sign in
    // view, however much of the rest is cut.
    const int narrow = textWidth - 4;
    G->SetColWidths(ResultCol, narrow);
    const std::vector<int> leftAligned = ink();
    ASSERT_FALSE(leftAligned.empty());
    EXPECT_LE(leftAligned.front(), pad + 2);
    // One pixel short once the padding counts: it is drawn from the left
    // too, pixel for pixel, not shifted under the cell's edge by right
    // alignment.
    G->SetColWidths(ResultCol, textWidth + 2 * pad - 1);
    xs = ink();
    xs.erase(std::remove_if(xs.begin(), xs.end(), [&](int x) { return x >= narrow - pad; }),
             xs.end());
    EXPECT_EQ(xs, leftAligned);
}
