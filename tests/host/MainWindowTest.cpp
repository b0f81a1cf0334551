// The main window driven as a user drives it: started with files on its
// command line, shown on the offscreen platform, commands chosen by their
// shortcuts, the block list clicked and typed into, traces marked with the
// mouse. File dialogs are answered through the dialog hook, so the real
// command handlers run around them; the real reader plug-ins and the saver
// are loaded from the program folder.
#include "../abf/AbfFixtures.h"
#include "HostTestSupport.h"
#include "ReaderFixtures.h"
#include "TestSupport.h"

#include "uMain.h"

#include "TraceDrawing.h"

#include "qelDialogs.h"
#include "qelIni.h"
#include "qelMenus.h"
#include "qelModule.h"
#include "qelQtHooks.h"
#include "qelSaver.h"
#include "qelSysUtils.h"
#include "qelTools.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace velmora;
using namespace velmora::host;
using namespace velmora::test;

namespace {

using Names = std::vector<std::string>;

// The four settings sections the window keeps. SetUp erases them, and the damaged-settings test
// overwrites every key in them.
const char* const SettingsSections[] = {"TMainForm", "TMainForm.DataStore_Readers",
                                        "TMainForm.RecentManager", "Windows Placement"};

// One channel named `channel`; the samples tell episode and index apart.
std::string WriteRecording(const TempDir& dir, const std::string& file, const std::string& channel,
                           int episodes = 3, int samples = 200) {
    // Defaults of three episodes of 200 samples; the path of the written file is returned.
    abf::TAbfSpec layout = OneChannelSpec(episodes, samples);
    layout.Channels[0].Name = channel;
    return WriteAbfFixture(dir, file, layout);
}

// A recording that looks like the demo: two channels of sine sweeps.
std::string WriteSineRecording(const TempDir& dir, const std::string& file) {
    abf::TAbfSpec layout = OneChannelSpec(6, 400);
    layout.Sequence = {0, 1};
    layout.Channels[1].Name = "Im";
    layout.Channels[1].Units = "nA";
    return WriteAbfFixture(dir, file, layout, [](int episode, int position, std::int64_t index) {
        // Sweeps 0 and 3 hold one period across the sweep, 1 and 4 two, and 2 and 5 three; the
        // position shifts the phase between channels.
        const double phase =
            static_cast<double>(index) / 400.0 * 2 * 3.14159265358979 * (1 + episode % 3);
        // Amplitude grows by a fifth per sweep: sweep 5 reaches 8000 × 2 = 16000. Values are
        // rounded to whole samples.
        return std::round(8000 * std::sin(phase + position) * (1 + 0.2 * episode));
    });
}

// Writes the text as raw bytes and returns the file's full path.
std::string WriteText(const TempDir& dir, const std::string& file, const std::string& text) {
    WriteFileBytes(dir.File(file), std::vector<std::uint8_t>(text.begin(), text.end()));
    return dir.File(file);
}

// Block names in store order, which is the order the list shows.
Names BlockNames(const TDataStore& store) {
    Names names;
    for (int i = 0; i < store.Count(); ++i)
        names.push_back(store.Items(i)->Name);
    return names;
}

// Copies a string list into a vector, so lists can be compared with EXPECT_EQ.
Names Paths(const TStringList& list) {
    Names items;
    for (int i = 0; i < list.Count(); ++i)
        items.push_back(list.Strings(i));
    return items;
}

std::string Text(const QLabel* label) {
    return label->text().toStdString();
}

// Remembers the areas of a widget that were painted.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget* widget) : FWidget(widget) { widget->installEventFilter(this); }
    ~PaintSpy() override { FWidget->removeEventFilter(this); }
    QRegion Painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only paint events of the watched widget are collected.
        if (watched == FWidget && event->type() == QEvent::Paint)
            Painted += static_cast<QPaintEvent*>(event)->region();
        // Returning false lets the widget still paint.
        return false;
    }

private:
    QWidget* FWidget;
};

// The samples of every trace of every block, for comparing a saved file
// with what was saved.
struct TBlockCopy {
    std::string Name, YUnits;
    std::vector<std::vector<long double>> Traces;
};

// Deep-copies every block's name, units and samples, so the copy stays valid after the store is
// closed or replaced.
std::vector<TBlockCopy> CopyBlocks(const TDataStore& store) {
    std::vector<TBlockCopy> copies;
    for (int b = 0; b < store.Count(); ++b) {
        const TBlock& block = *store.Items(b);
        TBlockCopy copy{block.Name, block.YUnits, {}};
        for (int t = 0; t < block.Count(); ++t) {
            const TTrace& trace = *block.Items(t);
            std::vector<long double> samples;
            for (std::int32_t i = 0; i < trace.Count(); ++i)
                samples.push_back(trace.Get(i));
            copy.Traces.push_back(std::move(samples));
        }
        copies.push_back(std::move(copy));
    }
    return copies;
}

// Drives a real main window. SetUp points the program at the build folder and starts from erased
// settings; Start shows a window and waits until it has started; Close writes the settings and
// removes the hooks. File dialogs take their answers from Answers in order and record each request
// in Asked.
class MainWindow : public ::testing::Test {
protected:
    // Without the reader plug-ins or the saver the window could not read or save, so the test is
    // skipped.
    void SetUp() override {
        SetProgramFolder(BinDir());
        if (!std::filesystem::exists(BinDir() + "/rdabf.dlr") ||
            !std::filesystem::exists(BinDir() + "/" + SaverFileName()))
            GTEST_SKIP() << "the reader plug-ins or the saver are not built";
        // Each test starts from the defaults, never from what an earlier test left behind.
        EraseSettings();
        SetApplicationTitle("Velmora");
        // Makes key clicks on the window run the menu commands bound to those shortcuts.
        InstallShortCutDispatch();
    }

    void TearDown() override {
        // Closing here writes the settings and clears the hooks even when the test ended early.
        // Close does nothing when no window is open.
        Close();
        // Clears the program folder again, after the window is gone.
        SetProgramFolder("");
    }

    static void EraseSettings() {
        auto ini = OpenPlacementIni();
        for (const char* section : SettingsSections)
            ini->EraseSection(section);
    }

    // A new main window, shown and started as the program starts it.
    void Start(Names params = {}) {
        // Params are the command-line files. The hooks and the message recorder are in place
        // before show, so no dialog or message of the start-up is missed.
        Form = std::make_unique<TMainForm>(std::move(params));
        InstallQtHooks(Form.get());
        Messages = std::make_unique<MessageRecorder>();
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        // Started() turning true means start-up, including reading the command-line files, is over
        // before the test looks.
        ASSERT_TRUE(QTest::qWaitFor([this] { return Form->Started(); }));
    }

    // Closes the window (which writes the settings) and frees it.
    void Close() {
        // Lets TearDown call Close after a test that already closed the window.
        if (!Form)
            return;
        // close() is what writes the settings; the window is freed only after it.
        Form->close();
        Form.reset();
        Messages.reset();
        // The message-box, process-messages, bring-to-front and application-handle hooks are
        // cleared after the form is gone, so the next window starts clean.
        SetMessageBoxHook(nullptr);
        SetProcessMessagesHook(nullptr);
        SetBringToFrontHook(nullptr);
        SetApplicationHandle(nullptr);
    }

    // A shortcut pressed with the main window in front.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Sent to the form itself, so the shortcut dispatch sees the key whichever child has the
        // focus.
        QTest::keyClick(Form.get(), key, modifiers);
    }

    QPoint CellCentre(int col, int row) const {
        // Grid coordinates start above the header; the viewport's below it.
        return Form->Grid->CellRect(col, row).center() -
               QPoint(0, Form->Grid->CellRect(0, 0).height());
    }
    void ClickCell(int col, int row) {
        // Clicks into the viewport, whose coordinates CellCentre gives.
        QTest::mouseClick(Form->Grid->viewport(), Qt::LeftButton, {}, CellCentre(col, row));
    }
    void FocusOn(QWidget* widget) {
        widget->setFocus(Qt::OtherFocusReason);
        // A focus change can land later than setFocus returns, so the test waits for it.
        ASSERT_TRUE(QTest::qWaitFor([widget] { return widget->hasFocus(); }));
    }
    // A right-button drag over the boxer's cells, from one to another.
    void MarkDrag(QPoint fromCell, QPoint toCell) {
        TBoxer* boxer = Form->Boxer;
        // Five pixels in from the cell's corner, away from its border.
        const QPoint from = boxer->CellOrigin(fromCell.x(), fromCell.y()) + QPoint(5, 5);
        const QPoint to = boxer->CellOrigin(toCell.x(), toCell.y()) + QPoint(5, 5);
        // The right button is the boxer's marking button (MarkBtns is ssRight).
        QTest::mousePress(boxer, Qt::RightButton, {}, from);
        QTest::mouseMove(boxer, to);
        QTest::mouseRelease(boxer, Qt::RightButton, {}, to);
    }

    Names Blocks() const { return BlockNames(Form->DataStore); }
    std::string Caption() const { return Form->windowTitle().toStdString(); }
    Names MessageTexts() const { return Messages->Texts(); }

    TempDir Dir;
    std::unique_ptr<TMainForm> Form;
    std::unique_ptr<MessageRecorder> Messages;
    // Answers are used in order, one for each file dialog; nullopt cancels, and an optional
    // callback runs when the dialog comes. Asked records each dialog's title, kind, file name and
    // filter.
    TDialogAnswers Dialogs;
    // Bound to members of Dialogs, which is declared above, so Dialogs is built before these
    // references.
    std::vector<TDialogAnswers::TAnswer>& Answers = Dialogs.Answers;
    std::vector<TDialogAnswers::TAsked>& Asked = Dialogs.Asked;
};

// ---------------------------------------------------------------------------
// Start-up and opening

TEST_F(MainWindow, StartsEmptyWithTheProgramCaption) {
    Start();
    EXPECT_EQ(Caption(), " Velmora 4.1");
    EXPECT_EQ(Form->DataStore.Count(), 0);
    EXPECT_EQ(Text(Form->BlockPanel), "No Blocks");
    EXPECT_EQ(Text(Form->SBView), "Real");
    EXPECT_EQ(Text(Form->SBScale), "");
    EXPECT_EQ(Text(Form->SBShift), "");
    EXPECT_EQ(Form->Grid->RowCount(), 2);
    // CellText takes the column first and the row second.
    EXPECT_EQ(CellText(Form->Grid, 1, 0), "Block Name");
    EXPECT_EQ(CellText(Form->Grid, 2, 0), "Traces Count");
    EXPECT_EQ(CellText(Form->Grid, 2, 1), "");
    // The readers of the program folder were found, and the open dialog
    // offers their files.
    EXPECT_GE(Form->DataStore.Readers().Count(), 5);
    EXPECT_NE(Form->DlgOpen.Filter.find("*.abf"), std::string::npos) << Form->DlgOpen.Filter;

    // Clicks and keys on the blank row of an empty list do nothing.
    ClickCell(0, 1);
    FocusOn(Form->Grid);
    QTest::keyClick(Form->Grid, Qt::Key_Space);
    QTest::keyClick(Form->Grid, Qt::Key_Return);
    EXPECT_FALSE(Form->Grid->EditorMode());
    EXPECT_EQ(Form->DataStore.Count(), 0);
    EXPECT_TRUE(MessageTexts().empty());
}

struct TCommandLineCase {
    const char* Title;
    Names Files;          // file names in the test folder, in command-line order
    Names Expected;       // block names
    const char* FileName; // the store's file name, inside the test folder
};
void PrintTo(const TCommandLineCase& c, std::ostream* os) {
    *os << c.Title;
}

class CommandLine : public MainWindow, public ::testing::WithParamInterface<TCommandLineCase> {};

// Writes each file of the case, starts with them on the command line, and checks blocks, caption,
// list rows, the count cell and the dialog's file list.
TEST_P(CommandLine, ReadsTheFilesInTheOrderGiven) {
    const TCommandLineCase& c = GetParam();
    Names paths;
    for (const std::string& file : c.Files)
        paths.push_back(WriteRecording(Dir, file, ChangeFileExt(file, "") == "zeta" ? "Z" : "A"));
    Start(paths);
    EXPECT_EQ(Blocks(), c.Expected);
    EXPECT_EQ(Form->DataStore.FileName, Dir.File(c.FileName));
    EXPECT_EQ(Caption(), "Velmora - " + Dir.File(c.FileName));
    EXPECT_EQ(Text(Form->BlockPanel), "Block: " + c.Expected.front());
    EXPECT_EQ(Form->Boxer->Block(), Form->DataStore.Items(0));
    // One row per block, plus the header row.
    EXPECT_EQ(Form->Grid->RowCount(), static_cast<int>(c.Expected.size()) + 1);
    EXPECT_EQ(Form->Grid->Row(), 1);
    EXPECT_EQ(Form->Grid->Col(), 1);
    EXPECT_EQ(CellText(Form->Grid, 1, 1), c.Expected.front());
    // Three traces, none marked: WriteRecording's default of three episodes.
    EXPECT_EQ(CellText(Form->Grid, 2, 1), "0 : 3");
    EXPECT_EQ(Form->DlgOpen.Files, paths);
    EXPECT_TRUE(MessageTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(Files, CommandLine,
                         ::testing::Values(TCommandLineCase{"OneFileKeepsTheReadersNames",
                                                            {"zeta.abf"},
                                                            {"Z"},
                                                            "zeta.abf"},
                                           TCommandLineCase{"TwoFilesUnsortedWithTheirPrefixes",
                                                            {"zeta.abf", "alpha.abf"},
                                                            {"zeta.Z", "alpha.A"},
                                                            "COLLECTION"}),
                         [](const auto& info) { return std::string(info.param.Title); });

// Chooses three files out of order and mixed in case. Open must sort them without regard to case
// (a, B, c) and name each block file stem, dot, channel. It also names the store COLLECTION and
// keeps the sorted paths as the dialog's files.
TEST_F(MainWindow, OpenSortsCaseBlindAndNamesTheCollection) {
    const Names chosen{WriteRecording(Dir, "c.abf", "C"), WriteRecording(Dir, "B.abf", "B"),
                       WriteRecording(Dir, "a.abf", "A")};
    Start();
    Answers.push_back({chosen});
    Key(Qt::Key_O, Qt::ControlModifier);
    // Exactly one dialog: Open asked once and read every chosen file.
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Title, "Open");
    EXPECT_EQ(Blocks(), (Names{"a.A", "B.B", "c.C"}));
    EXPECT_EQ(Form->DataStore.FileName, Dir.File("COLLECTION"));
    EXPECT_EQ(Caption(), "Velmora - " + Dir.File("COLLECTION"));
    EXPECT_EQ(Form->DlgOpen.Files,
              (Names{Dir.File("a.abf"), Dir.File("B.abf"), Dir.File("c.abf")}));
    // The open dialog remembers the folder the files came from.
    EXPECT_EQ(Form->DlgOpen.InitialDir, Dir.Path() + "/");
    EXPECT_EQ(Text(Form->BlockPanel), "Block: a.A");

    // A cancelled Open changes nothing.
    Answers.push_back({std::nullopt});
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Blocks(), (Names{"a.A", "B.B", "c.C"}));
    // Close empties the window and gives the caption back.
    Form->MenuItem("miFileClose")->Click();
    EXPECT_EQ(Form->DataStore.Count(), 0);
    // With nothing open the caption is the bare title.
    EXPECT_EQ(Caption(), "Velmora");
    EXPECT_EQ(Text(Form->BlockPanel), "No Blocks");
    EXPECT_EQ(Form->Grid->RowCount(), 2);
}

// Ctrl+L reads the chosen files one at a time in name order (1, 2, 3), asking for files only
// before the first and after the last. The Tag of miFileNext is 2 after the first file and 4 after
// the third. A cancelled dialog sets it back to 0.
TEST_F(MainWindow, NextInListReadsOneFileAfterAnotherThenAsksAgain) {
    const Names chosen{WriteRecording(Dir, "3.abf", "Three"), WriteRecording(Dir, "1.abf", "One"),
                       WriteRecording(Dir, "2.abf", "Two")};
    Start();
    Answers.push_back({chosen});
    const auto next = [this] { Key(Qt::Key_L, Qt::ControlModifier); };
    const auto position = [this] { return Form->MenuItem("miFileNext")->Tag; };

    next();
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Title, "Open Files in order");
    EXPECT_EQ(Blocks(), Names{"One"}); // one file at a time: no prefix
    EXPECT_EQ(Form->DataStore.FileName, Dir.File("1.abf"));
    EXPECT_EQ(Caption(), "Velmora - " + Dir.File("1.abf"));
    EXPECT_EQ(position(), 2);
    next();
    EXPECT_EQ(Blocks(), Names{"Two"});
    // Reopen reads the file the sequence read last, and the sequence goes on.
    Key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(Blocks(), Names{"Two"});
    EXPECT_EQ(Form->DataStore.FileName, Dir.File("2.abf"));
    next();
    EXPECT_EQ(Blocks(), Names{"Three"});
    EXPECT_EQ(Text(Form->BlockPanel), "Block: Three");
    // Three files read, and the Tag now points past them.
    EXPECT_EQ(position(), 4);
    // The sequence went through all three files on the one answer.
    EXPECT_EQ(Asked.size(), 1u);

    // Past the end the dialog comes again; cancelling it ends the sequence
    // and leaves the last file's blocks.
    Answers.push_back({std::nullopt});
    next();
    EXPECT_EQ(Asked.size(), 2u);
    // Tag 0 marks the sequence as ended.
    EXPECT_EQ(position(), 0);
    EXPECT_EQ(Blocks(), Names{"Three"});
    EXPECT_TRUE(MessageTexts().empty());
}

// Ctrl+D appends a second file to one opened from the command line. Afterwards Ctrl+R re-reads
// only the earlier file, because the store name and the dialog's file list stay those of the first
// open.
TEST_F(MainWindow, AppendPrefixesAndReopenReadsTheEarlierFiles) {
    const std::string base = WriteRecording(Dir, "base.abf", "Base");
    const std::string extra = WriteRecording(Dir, "extra.abf", "Extra");
    Start({base});
    ASSERT_EQ(Blocks(), Names{"Base"});

    Answers.push_back({Names{extra}});
    Key(Qt::Key_D, Qt::ControlModifier);
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Title, "Append");
    // One appended file still gets its prefix; the first appended block is shown.
    EXPECT_EQ(Blocks(), (Names{"Base", "extra.Extra"}));
    EXPECT_EQ(Form->Boxer->Block(), Form->DataStore.Items(1));
    EXPECT_EQ(Text(Form->BlockPanel), "Block: extra.Extra");
    // The list's current row follows the shown block: row 2 holds the second block.
    EXPECT_EQ(Form->Grid->Row(), 2);
    EXPECT_EQ(Form->DataStore.FileName, base);
    EXPECT_EQ(Caption(), "Velmora - " + base);
    EXPECT_EQ(Form->DlgOpen.Files, Names{base});

    Key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(Blocks(), Names{"Base"});
    EXPECT_TRUE(MessageTexts().empty());
}

// Append with an empty store acts as Open: no prefix, and the file names the store.
TEST_F(MainWindow, AppendWithNothingOpenedOpens) {
    const std::string extra = WriteRecording(Dir, "extra.abf", "Extra");
    Start();
    Answers.push_back({Names{extra}});
    Key(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(Blocks(), Names{"Extra"});
    EXPECT_EQ(Form->DataStore.FileName, extra);
    EXPECT_EQ(Form->DlgOpen.Files, Names{extra});
}

// With Ctrl held, a recent-files entry appends with a prefix; without it, the file opens alone and
// becomes the dialog's file list. Recent files open without a dialog, so Asked stays at the one
// Open.
TEST_F(MainWindow, RecentFileWithCtrlHeldAppends) {
    const std::string first = WriteRecording(Dir, "first.abf", "First");
    const std::string second = WriteRecording(Dir, "second.abf", "Second");
    Start({first});
    Answers.push_back({Names{second}});
    Key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(Blocks(), Names{"Second"});
    // The recent list is newest first, so entry 1 is the first file.
    ASSERT_EQ(Form->RecentManager.Names(), (Names{second, first}));
    TMenuItem* recent = Form->MenuItem("RecentFilesMenu");
    ASSERT_TRUE(recent->Enabled());
    ASSERT_EQ(recent->Count(), 2);

    // Ctrl held while the entry is chosen: appended, with the prefix.
    QTest::keyPress(Form.get(), Qt::Key_Control, Qt::ControlModifier);
    recent->Items(1)->Action()->trigger();
    QTest::keyRelease(Form.get(), Qt::Key_Control, Qt::NoModifier);
    EXPECT_EQ(Blocks(), (Names{"Second", "first.First"}));
    EXPECT_EQ(Text(Form->BlockPanel), "Block: first.First");

    // Without Ctrl: the file alone, and it becomes the current file list.
    recent->Items(0)->Action()->trigger();
    EXPECT_EQ(Blocks(), Names{"First"});
    EXPECT_EQ(Form->DlgOpen.Files, Names{first});
    EXPECT_EQ(Form->DataStore.FileName, first);
    EXPECT_EQ(Asked.size(), 1u);
}

// ---------------------------------------------------------------------------
// The block list

class BlockList : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        if (IsSkipped())
            return;
        Start(
            {WriteRecording(Dir, "one.abf", "One", 12), WriteRecording(Dir, "two.abf", "Two", 4)});
        ASSERT_EQ(Blocks(), (Names{"one.One", "two.Two"}));
    }
};

// Return opens the name editor. Each key renames the block at once, the list cell follows, and
// Return closes the editor keeping the last name. The block panel only picks up the new name when
// the shown block changes.
TEST_F(BlockList, TypingRenamesTheBlockWithEveryKey) {
    FocusOn(Form->Grid);
    QTest::keyClick(Form->Grid, Qt::Key_Return);
    // The editor exists only while editing, so it is looked up after Return.
    QLineEdit* editor = Form->Grid->InplaceEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "one.One");
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, "X");
    EXPECT_EQ(Form->DataStore.Items(0)->Name, "one.OneX");
    EXPECT_EQ(CellText(Form->Grid, 1, 1), "one.OneX");
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(Form->DataStore.Items(0)->Name, "one.On");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the view closes the editor queued
    EXPECT_FALSE(Form->Grid->EditorMode());
    EXPECT_EQ(Form->DataStore.Items(0)->Name, "one.On");
    // The panel above the boxer shows the new name at the next block change.
    EXPECT_EQ(Text(Form->BlockPanel), "Block: one.One");
    // Row 2 is the second block; clicking the name column shows it.
    ClickCell(1, 2);
    EXPECT_EQ(Form->Boxer->Block(), Form->DataStore.Items(1));
    EXPECT_EQ(Text(Form->BlockPanel), "Block: two.Two");
    ClickCell(1, 1);
    EXPECT_EQ(Text(Form->BlockPanel), "Block: one.On");
    // Editing is off again: typing does not open the editor.
    QTest::keyClick(Form->Grid, Qt::Key_Q);
    EXPECT_EQ(Form->Grid->InplaceEditor(), nullptr);
    EXPECT_EQ(Form->DataStore.Items(0)->Name, "one.On");
}

// A double click on a name opens the editor with that name. Ctrl+A then typing replaces it, and
// the block takes the new name on every key. Escape gives back the name the block had before
// editing and closes the editor.
TEST_F(BlockList, DoubleClickOpensTheEditorOnTheNameAndEscapeGivesItBack) {
    QTest::mouseDClick(Form->Grid->viewport(), Qt::LeftButton, {}, CellCentre(1, 2));
    QLineEdit* editor = Form->Grid->InplaceEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "two.Two");
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "cell");
    EXPECT_EQ(Form->DataStore.Items(1)->Name, "cell");
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(Form->DataStore.Items(1)->Name, "two.Two");
    EXPECT_FALSE(Form->Grid->EditorMode());
}

// A click in column 0 flips that row's save mark and nothing else. Space flips the save mark of
// the current row, row 1, the first block. Each action is done twice to show it toggles back.
TEST_F(BlockList, SaveMarksToggleByClickInTheFirstColumnAndBySpace) {
    TBlock* one = Form->DataStore.Items(0);
    TBlock* two = Form->DataStore.Items(1);
    // The marks are read first, so the test holds whatever the reader set.
    const bool oneSave = one->Save, twoSave = two->Save;
    ClickCell(0, 2);
    EXPECT_EQ(two->Save, !twoSave);
    EXPECT_EQ(one->Save, oneSave);
    // The click neither moves the current row nor changes the block shown.
    EXPECT_EQ(Form->Boxer->Block(), one);
    EXPECT_EQ(Form->Grid->Row(), 1);
    ClickCell(0, 2);
    EXPECT_EQ(two->Save, twoSave);

    FocusOn(Form->Grid);
    QTest::keyClick(Form->Grid, Qt::Key_Space);
    EXPECT_EQ(one->Save, !oneSave);
    EXPECT_EQ(two->Save, twoSave);
    // Space in the block list marks no trace.
    EXPECT_EQ(MarkedCount(one), 0);
    QTest::keyClick(Form->Grid, Qt::Key_Space);
    EXPECT_EQ(one->Save, oneSave);
}

// Ctrl+Up doubles the first block's value zoom. The second block shows its own ×1, and F10 gives
// it mode 1. Back on the first block the zoom is ×2 again and the mode 0, so each block keeps its
// own zoom and mode.
TEST_F(BlockList, SelectingABlockRestoresItsView) {
    Key(Qt::Key_Up, Qt::ControlModifier);
    ASSERT_EQ(Text(Form->SBScale), "Zoom: time ×1.00, value ×2.00");
    ClickCell(1, 2);
    EXPECT_EQ(Text(Form->SBScale), "Zoom: time ×1.00, value ×1.00");
    Key(Qt::Key_F10);
    ClickCell(1, 1);
    EXPECT_EQ(Text(Form->SBScale), "Zoom: time ×1.00, value ×2.00");
    EXPECT_EQ(Form->Boxer->ViewMode, 0);
    ClickCell(1, 2);
    EXPECT_EQ(Form->Boxer->ViewMode, 1);
    EXPECT_EQ(Text(Form->SBScale), "Zoom: time ×1.00, value ×1.00");
}

TEST_F(BlockList, MarkedTracesAreCountedInTheThirdColumn) {
    // Marked over total: 12 and 4 traces, none marked.
    EXPECT_EQ(CellText(Form->Grid, 2, 1), "0 : 12");
    EXPECT_EQ(CellText(Form->Grid, 2, 2), "0 : 4");
    // MarkDrag uses the right button, so the boxer must mark with it.
    ASSERT_EQ(Form->Boxer->MarkBtns, ssRight);
    FocusOn(Form->Boxer);
    QCoreApplication::processEvents();
    // A one-pixel rectangle at the centre of row 1's count cell, in viewport coordinates; the spy
    // must see that point repainted.
    const QRect countCell(CellCentre(2, 1), QSize(1, 1));

    PaintSpy spy(Form->Grid->viewport());
    // The drag covers cells 0 to 2 of the top row, marking three traces.
    MarkDrag({0, 0}, {2, 0});
    EXPECT_EQ(MarkedCount(Form->DataStore.Items(0)), 3);
    EXPECT_EQ(CellText(Form->Grid, 2, 1), "3 : 12");
    // The count on the screen follows.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(spy.Painted.contains(countCell)) << "the Traces Count cell was not repainted";

    // Space with the boxer focused flips the current trace.
    spy.Painted = QRegion();
    ASSERT_EQ(Form->Boxer->ItemIndex, 0);
    // Trace 0 was marked by the drag, so Space unmarks it: 3 becomes 2.
    QTest::keyClick(Form->Boxer, Qt::Key_Space);
    EXPECT_FALSE(Form->DataStore.Items(0)->Items(0)->Marked);
    EXPECT_EQ(CellText(Form->Grid, 2, 1), "2 : 12");
    QCoreApplication::processEvents();
    EXPECT_TRUE(spy.Painted.contains(countCell)) << "the Traces Count cell was not repainted";
    QTest::keyClick(Form->Boxer, Qt::Key_Space);
    EXPECT_EQ(CellText(Form->Grid, 2, 1), "3 : 12");
    // Marks in the first block leave the second block's count alone.
    EXPECT_EQ(CellText(Form->Grid, 2, 2), "0 : 4");
}

// ---------------------------------------------------------------------------
// View commands and the status bar

struct TModeCase {
    Qt::Key Key;
    int Mode;
    const char* Letter;
};

// Each key sets its mode and status name, first in a window with no block and then with one. Close
// ends each round, so the next Start builds a new window. The cases end with F9, so the view is
// back at Real when the menu is checked.
TEST_F(MainWindow, FunctionKeysChangeTheViewModeWithOrWithoutABlock) {
    const TModeCase cases[] = {{Qt::Key_F10, 1, "Linearised"},
                               {Qt::Key_F11, 2, "Normalised +"},
                               {Qt::Key_F12, 3, "Normalised -"},
                               {Qt::Key_F9, 0, "Real"}};
    for (bool withBlock : {false, true}) {
        SCOPED_TRACE(withBlock ? "with a block" : "without a block");
        // Without a block no file is written; the second round writes mode.abf.
        Start(withBlock ? Names{WriteRecording(Dir, "mode.abf", "Mode")} : Names{});
        ASSERT_EQ(Form->DataStore.Count(), withBlock ? 1 : 0);
        for (const TModeCase& c : cases) {
            Key(c.Key);
            EXPECT_EQ(Form->Boxer->ViewMode, c.Mode);
            EXPECT_EQ(Text(Form->SBView), c.Letter);
        }
        // The radio mark of the menu stays where it was.
        EXPECT_TRUE(Form->MenuItem("miViewReal")->Checked());
        Close();
    }
}

// A key with modifiers and the zoom and shift texts expected after it.
struct TScaleCase {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    const char* Scale;
    const char* Shift;
};

// Ctrl with Up or Down doubles or halves the value zoom, and with Right or Left the time zoom. Alt
// with the arrows shifts value or time by 0.10. Alt+X resets both. Each step builds on the one
// before it; for example, two Alt+Left presses from a time shift of 0.10 give 0.00 and then -0.10.
TEST_F(MainWindow, ScaleAndShiftKeysShowTheirPairs) {
    Start({WriteRecording(Dir, "scale.abf", "Scale")});
    EXPECT_EQ(Text(Form->SBScale), "Zoom: time ×1.00, value ×1.00");
    EXPECT_EQ(Text(Form->SBShift), "Shift: time 0.00, value 0.00");
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    const TScaleCase steps[] = {
        {Qt::Key_Up, ctrl, "Zoom: time ×1.00, value ×2.00", "Shift: time 0.00, value 0.00"},
        {Qt::Key_Right, ctrl, "Zoom: time ×2.00, value ×2.00", "Shift: time 0.00, value 0.00"},
        {Qt::Key_Up, ctrl, "Zoom: time ×2.00, value ×4.00", "Shift: time 0.00, value 0.00"},
        {Qt::Key_Down, ctrl, "Zoom: time ×2.00, value ×2.00", "Shift: time 0.00, value 0.00"},
        {Qt::Key_Left, ctrl, "Zoom: time ×1.00, value ×2.00", "Shift: time 0.00, value 0.00"},
        {Qt::Key_Left, ctrl, "Zoom: time ×0.50, value ×2.00", "Shift: time 0.00, value 0.00"},
        {Qt::Key_Up, alt, "Zoom: time ×0.50, value ×2.00", "Shift: time 0.00, value 0.10"},
        {Qt::Key_Right, alt, "Zoom: time ×0.50, value ×2.00", "Shift: time 0.10, value 0.10"},
        {Qt::Key_Down, alt, "Zoom: time ×0.50, value ×2.00", "Shift: time 0.10, value 0.00"},
        {Qt::Key_Left, alt, "Zoom: time ×0.50, value ×2.00", "Shift: time 0.00, value 0.00"},
        {Qt::Key_Left, alt, "Zoom: time ×0.50, value ×2.00", "Shift: time -0.10, value 0.00"},
        {Qt::Key_X, alt, "Zoom: time ×1.00, value ×1.00", "Shift: time 0.00, value 0.00"},
    };
    for (const TScaleCase& s : steps) {
        // Names the key combination in a failure.
        SCOPED_TRACE(QKeySequence(s.Key | s.Modifiers).toString().toStdString());
        Key(s.Key, s.Modifiers);
        EXPECT_EQ(Text(Form->SBScale), s.Scale);
        EXPECT_EQ(Text(Form->SBShift), s.Shift);
    }
    // The reset reaches the boxer's view itself, not only the status texts.
    EXPECT_FLOAT_EQ(Form->Boxer->ViewScale.X, 1);
    EXPECT_FLOAT_EQ(Form->Boxer->ViewShift.X, 0);
}

// With no block, the zoom and shift keys leave the boxer's view as it was and the zoom text empty.
// Ctrl+M changes neither speed mode, its text nor its menu check.
TEST_F(MainWindow, WithoutABlockScaleAndSpeedModeDoNothing) {
    Start();
    const bool speed = Form->Boxer->SpeedMode;
    const std::string speedText = Text(Form->SBSpeedMode);
    Key(Qt::Key_Up, Qt::ControlModifier);
    Key(Qt::Key_Up, Qt::AltModifier);
    EXPECT_FLOAT_EQ(Form->Boxer->ViewScale.Y, 1);
    EXPECT_FLOAT_EQ(Form->Boxer->ViewShift.Y, 0);
    EXPECT_EQ(Text(Form->SBScale), "");
    Key(Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(Form->Boxer->SpeedMode, speed);
    EXPECT_EQ(Text(Form->SBSpeedMode), speedText);
    EXPECT_EQ(Form->MenuItem("miSpeedMode")->Checked(), speed);
}

// Two Ctrl+M presses return speed mode to its start: odd presses flip it, even presses restore it,
// with text and menu check following. Ctrl+E flips the comment display the same way, and still
// works after File Close empties the window.
TEST_F(MainWindow, SpeedModeAndCommentToggle) {
    Start({WriteRecording(Dir, "speed.abf", "Speed")});
    const bool speed = Form->Boxer->SpeedMode;
    EXPECT_EQ(Text(Form->SBSpeedMode), speed ? "Speed mode" : "");
    for (int press = 1; press <= 2; ++press) {
        Key(Qt::Key_M, Qt::ControlModifier);
        const bool on = press % 2 == 1 ? !speed : speed;
        EXPECT_EQ(Form->Boxer->SpeedMode, on);
        EXPECT_EQ(Text(Form->SBSpeedMode), on ? "Speed mode" : "");
        EXPECT_EQ(Form->MenuItem("miSpeedMode")->Checked(), on);
    }
    const bool comment = Form->Boxer->ShowComment;
    EXPECT_EQ(Form->MenuItem("miBlock_Comment")->Checked(), comment);
    Key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(Form->Boxer->ShowComment, !comment);
    EXPECT_EQ(Form->MenuItem("miBlock_Comment")->Checked(), !comment);
    Key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(Form->Boxer->ShowComment, comment);
    // Comment display works without a block too: it is the boxer's own switch.
    Form->MenuItem("miFileClose")->Click();
    Key(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(Form->Boxer->ShowComment, !comment);
}

// Space marks a trace only when the boxer has the focus; in the list it touches no trace. Space
// twice on trace 1 marks and then unmarks it.
TEST_F(MainWindow, SpaceMarksTheCurrentTraceOnlyInTheBoxer) {
    Start({WriteRecording(Dir, "space.abf", "Space", 6)});
    TBlock* block = Form->DataStore.Items(0);
    FocusOn(Form->Grid);
    QTest::keyClick(Form->Grid, Qt::Key_Space);
    EXPECT_EQ(MarkedCount(block), 0);

    FocusOn(Form->Boxer);
    // Down moves the boxer to trace 1, so the mark checks show which trace Space used.
    QTest::keyClick(Form->Boxer, Qt::Key_Down); // the boxer's own key: next trace
    ASSERT_EQ(Form->Boxer->ItemIndex, 1);
    QTest::keyClick(Form->Boxer, Qt::Key_Space);
    EXPECT_TRUE(block->Items(1)->Marked);
    EXPECT_EQ(MarkedCount(block), 1);
    QTest::keyClick(Form->Boxer, Qt::Key_Space);
    EXPECT_EQ(MarkedCount(block), 0);
}

// ---------------------------------------------------------------------------
// Settings

TEST_F(MainWindow, SettingsComeBackInTheNextWindow) {
    // Sets each kept setting to a value that differs from its default, closes the window, and
    // checks everything in a second window started with no files.
    const std::string recording = WriteRecording(Dir, "kept.abf", "Kept");
    Start({recording});
    Form->Boxer->SetGrid(4, 3);
    // The height stays unchanged; only the width is under test.
    Form->Grid->resize(181, Form->Grid->height());
    Form->Grid->SetColWidths(1, 91);
    Form->Grid->SetColWidths(2, 47);
    // Lets the resize and the widths take effect before the width is read back.
    QCoreApplication::processEvents();
    ASSERT_EQ(Form->Grid->width(), 181);
    Names readers = Paths(Form->DataStore.Readers());
    // Two readers at least, or swapping first and last would change nothing.
    ASSERT_GE(readers.size(), 2u);
    // A reader order that differs from the one found, so its return shows the order is stored.
    std::swap(readers.front(), readers.back());
    TStringList list;
    for (const std::string& path : readers)
        list.Add(path);
    Form->DataStore.SetReaders(list);
    // Read before the flips, so the next window is compared with their inverses.
    const bool time = Form->Boxer->ShowTime;
    const bool comment = Form->Boxer->ShowComment;
    const bool speed = Form->Boxer->SpeedMode;
    Form->MenuItem("miBlock_Time")->Click();
    Key(Qt::Key_E, Qt::ControlModifier);
    // Speed mode only changes with a block, hence the recording given to Start.
    Key(Qt::Key_M, Qt::ControlModifier);
    Form->RecentManager.SetCapacity(4);
    Close();

    // No files, so the recent list can only come from the stored settings.
    Start();
    EXPECT_EQ(Form->Boxer->ColCount(), 4);
    EXPECT_EQ(Form->Boxer->RowCount(), 3);
    EXPECT_EQ(Form->Grid->width(), 181);
    EXPECT_EQ(Form->Grid->ColWidths(1), 91);
    EXPECT_EQ(Form->Grid->ColWidths(2), 47);
    EXPECT_EQ(Form->RecentManager.Names(), Names{recording});
    EXPECT_EQ(Form->RecentManager.Capacity(), 4);
    EXPECT_TRUE(Form->MenuItem("RecentFilesMenu")->Enabled());
    EXPECT_EQ(Paths(Form->DataStore.Readers()), readers);
    EXPECT_EQ(Form->Boxer->ShowTime, !time);
    EXPECT_EQ(Form->MenuItem("miBlock_Time")->Checked(), !time);
    EXPECT_EQ(Form->Boxer->ShowComment, !comment);
    EXPECT_EQ(Form->MenuItem("miBlock_Comment")->Checked(), !comment);
    EXPECT_EQ(Form->Boxer->SpeedMode, !speed);
    EXPECT_EQ(Form->MenuItem("miSpeedMode")->Checked(), !speed);
    EXPECT_EQ(Text(Form->SBSpeedMode), !speed ? "Speed mode" : "");
}

// Twelve files under a capacity of fifteen: all twelve, the capacity, and twelve menu entries must
// come back in the next window.
TEST_F(MainWindow, AllRecentFilesComeBackWhenMoreThanTenAreKept) {
    Start();
    Form->RecentManager.SetCapacity(15);
    Names chosen;
    for (int i = 0; i < 12; ++i)
        chosen.push_back(WriteRecording(
            Dir, "cell" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".abf", "C"));
    Answers.push_back({chosen});
    Key(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(Form->DataStore.Count(), 12);
    const Names recent = Form->RecentManager.Names();
    ASSERT_EQ(recent.size(), 12u);
    Close();

    Start();
    EXPECT_EQ(Form->RecentManager.Capacity(), 15);
    EXPECT_EQ(Form->RecentManager.Names(), recent);
    EXPECT_EQ(Form->MenuItem("RecentFilesMenu")->Count(), 12);
}

// What a fresh window shows, to compare a damaged settings file with.
struct TDefaults {
    // One field for each setting a damaged key could upset.
    int Cols = 0, Rows = 0, GridWidth = 0, SpeedPoints = 0, Capacity = 0, FilterIndex = 0;
    std::array<int, 3> ColWidths{};
    std::array<int, 3> PanelWidths{};
    bool ShowTime = false, ShowComment = false, SpeedMode = false, SaveMemory = false,
         RecentVisible = false;
    bool Compress = false;
    Names Readers;

    static TDefaults Of(const TMainForm& form) {
        TDefaults d;
        d.Cols = form.Boxer->ColCount();
        d.Rows = form.Boxer->RowCount();
        d.GridWidth = form.Grid->width();
        d.SpeedPoints = form.Boxer->SpeedPoints;
        d.Capacity = form.RecentManager.Capacity();
        d.FilterIndex = form.DlgOpen.FilterIndex;
        d.ColWidths = {form.Grid->ColWidths(0), form.Grid->ColWidths(1), form.Grid->ColWidths(2)};
        d.PanelWidths = {form.SBMouse->width(), form.SBShift->width(), form.SBScale->width()};
        d.ShowTime = form.Boxer->ShowTime;
        d.ShowComment = form.Boxer->ShowComment;
        d.SpeedMode = form.Boxer->SpeedMode;
        d.SaveMemory = form.DataStore.SaveMemory();
        d.RecentVisible = form.MenuItem("RecentFilesMenu")->Visible();
        d.Compress = form.CompressChoice();
        d.Readers = Paths(form.DataStore.Readers());
        return d;
    }
};

// Compares field by field, so a failure names the setting.
void ExpectSame(const TDefaults& expected, const TDefaults& actual) {
    EXPECT_EQ(actual.Cols, expected.Cols);
    EXPECT_EQ(actual.Rows, expected.Rows);
    EXPECT_EQ(actual.GridWidth, expected.GridWidth);
    EXPECT_EQ(actual.SpeedPoints, expected.SpeedPoints);
    EXPECT_EQ(actual.Capacity, expected.Capacity);
    EXPECT_EQ(actual.FilterIndex, expected.FilterIndex);
    EXPECT_EQ(actual.ColWidths, expected.ColWidths);
    EXPECT_EQ(actual.PanelWidths, expected.PanelWidths);
    EXPECT_EQ(actual.ShowTime, expected.ShowTime);
    EXPECT_EQ(actual.ShowComment, expected.ShowComment);
    EXPECT_EQ(actual.SpeedMode, expected.SpeedMode);
    EXPECT_EQ(actual.SaveMemory, expected.SaveMemory);
    EXPECT_EQ(actual.RecentVisible, expected.RecentVisible);
    EXPECT_EQ(actual.Compress, expected.Compress);
    EXPECT_EQ(actual.Readers, expected.Readers);
}

class DamagedSettings : public MainWindow, public ::testing::WithParamInterface<const char*> {};

TEST_P(DamagedSettings, EveryKeyDamagedGivesTheDefaults) {
    // A first window writes every key it keeps; each is then damaged.
    Start({WriteRecording(Dir, "any.abf", "Any")});
    // Settings were erased in SetUp, so this window shows the defaults.
    const TDefaults defaults = TDefaults::Of(*Form);
    Close();
    {
        // The block limits the ini object to these writes, before the next window reads the file.
        auto ini = OpenPlacementIni();
        int damaged = 0;
        for (const char* section : SettingsSections)
            for (const std::string& key : ini->ReadSection(section)) {
                ini->WriteString(section, key, GetParam());
                ++damaged;
            }
        // Twenty or more keys shows the first window wrote its settings, so the damage reached
        // them.
        ASSERT_GE(damaged, 20);
        // Compress is damaged too, whether or not the first window wrote it.
        ini->WriteString("TMainForm", "Compress", GetParam());
    }

    Start();
    SCOPED_TRACE(std::string("every key \"") + GetParam() + "\"");
    ExpectSame(defaults, TDefaults::Of(*Form));
    // Bad values fall back to the defaults without a message box.
    EXPECT_TRUE(MessageTexts().empty());
    // The window works as it should.
    const std::string recording = WriteRecording(Dir, "after.abf", "After");
    Answers.push_back({Names{recording}});
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Blocks(), Names{"After"});
}

// Text, empty, and a number too large for an int. The cases are named by index because two of the
// values are no valid test names.
INSTANTIATE_TEST_SUITE_P(Garbage, DamagedSettings,
                         ::testing::Values("not a value", "", "99999999999999999999"),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// ---------------------------------------------------------------------------
// Saving

TEST_F(MainWindow, SaveOfANewNameAsksAndTheFileReadsBackTheSame) {
    // Two channels give two blocks. Their samples are copied before saving and compared exactly
    // with the file read back afterwards.
    const std::string recording = WriteSineRecording(Dir, "sine.abf");
    Start({recording});
    ASSERT_EQ(Form->DataStore.Count(), 2);
    const std::vector<TBlockCopy> before = CopyBlocks(Form->DataStore);
    const std::string target = Dir.File("saved.vmr");

    // sine.vmr does not exist: Save turns into Save As, which suggests it.
    Answers.push_back({Names{target}});
    // sine.vmr does not exist, so Save turns into a save dialog that suggests the recording's name
    // with the native extension. The answer saves to saved.vmr.
    Key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Kind, TFileDialog::dkSave);
    EXPECT_EQ(ExtractFileName(Asked[0].FileName), "sine.vmr");
    EXPECT_EQ(Form->DataStore.FileName, target);
    EXPECT_EQ(Caption(), "Velmora - " + target);
    // The save dialog's folder has no trailing separator, unlike the open dialog's.
    EXPECT_EQ(Form->DlgSave.InitialDir, Dir.Path());
    ASSERT_TRUE(std::filesystem::exists(target));
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(Form->RecentManager.Names().front(), target);

    // The file exists now: Save writes it without asking.
    std::filesystem::remove(target);
    // The saved file is replaced by three bytes, so a size above 3 proves the next Save wrote it
    // again.
    std::ofstream(target) << "old";
    Key(Qt::Key_S, Qt::ControlModifier);
    // Still one dialog: the second Save wrote without asking.
    EXPECT_EQ(Asked.size(), 1u);
    EXPECT_GT(std::filesystem::file_size(target), 3u);

    Answers.push_back({Names{target}});
    // Opens the saved file in place of the recording, so the blocks now come from the file.
    Key(Qt::Key_O, Qt::ControlModifier);
    const std::vector<TBlockCopy> after = CopyBlocks(Form->DataStore);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t b = 0; b < before.size(); ++b) {
        SCOPED_TRACE(before[b].Name);
        EXPECT_EQ(after[b].Name, before[b].Name);
        EXPECT_EQ(after[b].YUnits, before[b].YUnits);
        EXPECT_EQ(after[b].Traces, before[b].Traces);
    }
}

// A name typed with another extension gets the native one: typed-by-user.txt is saved as
// typed-by-user.vmr, and no .txt file appears. The dialog suggests the current file's name in its
// folder. A cancelled Save As keeps the store's name and writes nothing.
TEST_F(MainWindow, SaveAsWithAnotherExtensionSavesTheNativeOne) {
    Start({WriteRecording(Dir, "typed.abf", "Typed")});
    // The dialog suggests the name in its own folder once it has one.
    Form->DlgSave.InitialDir = Dir.Path();
    Answers.push_back({Names{Dir.File("typed-by-user.txt")}});
    Form->MenuItem("miSaveAs")->Click();
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].FileName, Dir.File("typed.vmr"));
    EXPECT_TRUE(std::filesystem::exists(Dir.File("typed-by-user.vmr")));
    EXPECT_FALSE(std::filesystem::exists(Dir.File("typed-by-user.txt")));
    EXPECT_EQ(Form->DataStore.FileName, Dir.File("typed-by-user.vmr"));
    // A cancelled Save As writes nothing and keeps the name.
    Answers.push_back({std::nullopt});
    Form->MenuItem("miSaveAs")->Click();
    EXPECT_EQ(Form->DataStore.FileName, Dir.File("typed-by-user.vmr"));
    EXPECT_TRUE(MessageTexts().empty());
}

// Save As offers NWB beside the native type: the NWB filter or a ".nwb"
// name writes an NWB file through nwb.so, and Save then writes NWB again.
TEST_F(MainWindow, SaveAsNwbWritesAnNwbFile) {
    // Skipped when the NWB writer is not built.
    if (!std::filesystem::exists(BinDir() + "/" + NwbWriterFileName()))
        GTEST_SKIP() << "nwb.so is not built";
    Start({WriteRecording(Dir, "typed.abf", "Typed")});
    Form->DlgSave.InitialDir = Dir.Path();
    // The callback runs when the dialog comes and picks filter 2 as a user would. "chosen" has no
    // extension, so it gets ".nwb".
    Answers.push_back({Names{Dir.File("chosen")}, [this] { Form->DlgSave.FilterIndex = 2; }});
    Form->MenuItem("miSaveAs")->Click();
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_NE(Asked[0].Filter.find("NWB files (*.nwb)|*.nwb"), std::string::npos)
        << Asked[0].Filter;
    const auto isHdf5 = [](const std::string& path) {
        const auto bytes = ReadFileBytes(path);
        // More than eight bytes are required before the first four are compared with the signature
        // an HDF5 file starts with.
        return bytes.size() > 8 && std::string(bytes.begin(), bytes.begin() + 4) == "\x89HDF";
    };
    EXPECT_TRUE(isHdf5(Dir.File("chosen.nwb")));
    EXPECT_EQ(Form->DataStore.FileName, Dir.File("chosen.nwb"));
    // A ".nwb" name under the native filter is an NWB file too.
    Answers.push_back({Names{Dir.File("named.nwb")}, [this] { Form->DlgSave.FilterIndex = 1; }});
    Form->MenuItem("miSaveAs")->Click();
    ASSERT_EQ(Asked.size(), 2u);
    // The second dialog suggests the current name, the NWB file saved before.
    EXPECT_EQ(Asked[1].FileName, Dir.File("chosen.nwb"));
    EXPECT_TRUE(isHdf5(Dir.File("named.nwb")));
    // Save writes the NWB file again, without a question.
    std::filesystem::remove(Dir.File("named.nwb"));
    // Replaced by three bytes, so Save must write a full NWB file again, with no .vmr beside it.
    std::ofstream(Dir.File("named.nwb")) << "old";
    Form->MenuItem("miSave")->Click();
    EXPECT_TRUE(isHdf5(Dir.File("named.nwb")));
    EXPECT_FALSE(std::filesystem::exists(Dir.File("named.vmr")));
    EXPECT_TRUE(MessageTexts().empty());
}

// One target that cannot be written: a folder without write permission, or one that does not
// exist.
struct TUnwritableCase {
    const char* Title;
    bool ReadOnly; // an existing folder without write permission, or no folder at all
};
// Prints the case by its title.
void PrintTo(const TUnwritableCase& c, std::ostream* os) {
    *os << c.Title;
}

class UnwritableTarget : public MainWindow,
                         public ::testing::WithParamInterface<TUnwritableCase> {};

// Saving into a folder that cannot be written gives one error message, with the saver's reason on
// its second line, and no file. The blocks stay as they were, and the target is still added to the
// recent list.
TEST_P(UnwritableTarget, SaveSaysSoAndKeepsTheBlocks) {
    const TUnwritableCase& c = GetParam();
    if (c.ReadOnly && ::geteuid() == 0)
        GTEST_SKIP() << "running as root: every folder is writable";
    Start({WriteRecording(Dir, "kept.abf", "Kept")});
    const std::string folder = Dir.File(c.ReadOnly ? "read-only" : "no-such-folder");
    if (c.ReadOnly) {
        std::filesystem::create_directory(folder);
        // 0555 gives read and search but no write.
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    }
    const std::string target = folder + "/out.vmr";
    Answers.push_back({Names{target}});
    Form->MenuItem("miSaveAs")->Click();
    ASSERT_EQ(Messages->Messages.size(), 1u);
    // The saver's reason follows on the next line.
    EXPECT_EQ(Messages->Messages[0].Text,
              "Couldn't save to " + target + "\nCannot write " + target + ": " +
                  (c.ReadOnly ? "Permission denied" : "No such file or directory"));
    EXPECT_EQ(Messages->Messages[0].Caption, "Velmora");
    EXPECT_TRUE(Messages->Messages[0].Flags & MB_ICONERROR);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(Blocks(), Names{"Kept"});
    EXPECT_EQ(Form->Boxer->Block(), Form->DataStore.Items(0));
    // The name is still listed among the recent files.
    EXPECT_EQ(Form->RecentManager.Names().front(), target);
}

INSTANTIATE_TEST_SUITE_P(Folders, UnwritableTarget,
                         ::testing::Values(TUnwritableCase{"ReadOnlyFolder", true},
                                           TUnwritableCase{"MissingFolder", false}),
                         [](const auto& info) { return std::string(info.param.Title); });

// ---------------------------------------------------------------------------
// Bad input

TEST_F(MainWindow, AFileNoReaderTakesIsNamedAndTheOthersOpen) {
    const std::string unknown =
        WriteText(Dir, "m-unknown-format.dat", "this is no recording at all\n");
    WriteFileBytes(Dir.File("t-tida.dat"), TidaFile{}.Bytes());
    // Unsorted and mixed in format, so the sort and the prefixes cover every reader.
    const Names chosen{WriteRecording(Dir, "z.abf", "Z"), unknown,
                       WriteRecording(Dir, "a.abf", "A"),
                       WriteScreenRecords(Dir, "s-screen.dt", {ScreenRecord{}, ScreenRecord{}}),
                       Dir.File("t-tida.dat")};
    Start();
    Answers.push_back({chosen});
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Blocks(), (Names{"a.A", "s-screen.DT", "t-tida.Chan#00", "t-tida.Chan#01", "z.Z"}));
    ASSERT_EQ(Messages->Messages.size(), 1u);
    const TMessageBoxRequest& message = Messages->Messages[0];
    EXPECT_EQ(message.Text, "File \"" + unknown + "\"\nUnknown data format or file corrupted!");
    EXPECT_EQ(message.Caption, "Velmora");
    EXPECT_TRUE(message.Flags & MB_ICONERROR);
    EXPECT_EQ(message.Owner, static_cast<void*>(Form.get()));
    EXPECT_EQ(Text(Form->BlockPanel), "Block: a.A");

    // Next in List says the same in a plain message.
    Messages->Messages.clear();
    Answers.push_back({Names{unknown}});
    Key(Qt::Key_L, Qt::ControlModifier);
    ASSERT_EQ(Messages->Messages.size(), 1u);
    EXPECT_EQ(Messages->Messages[0].Text,
              "File \"" + unknown + "\"\nUnknown data format or file corrupted!");
    EXPECT_FALSE(Messages->Messages[0].Flags & MB_ICONERROR);
    EXPECT_EQ(Form->DataStore.Count(), 0);
    EXPECT_EQ(Text(Form->BlockPanel), "No Blocks");
}

// The answer's callback deletes the second file once the dialog is answered, before it is read.
// Open then says "File not found!", keeps the first file's block and lists only that file among
// the recent ones.
TEST_F(MainWindow, AFileGoneBeforeItIsReadIsNotFound) {
    const std::string kept = WriteRecording(Dir, "a.abf", "A");
    const std::string gone = WriteRecording(Dir, "b-gone.abf", "B");
    Start();
    Answers.push_back({Names{kept, gone}, [gone] { std::filesystem::remove(gone); }});
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(MessageTexts(), Names{"File not found!"});
    EXPECT_EQ(Blocks(), Names{"a.A"});
    EXPECT_EQ(Form->RecentManager.Names(), Names{kept});
}

// Whether the stored reader list ends with the real ABF reader.
struct TReaderListCase {
    const char* Title;
    bool WithAbfReader;
};
void PrintTo(const TReaderListCase& c, std::ostream* os) {
    *os << c.Title;
}

class BrokenReaders : public MainWindow, public ::testing::WithParamInterface<TReaderListCase> {};

// Writes a reader list before the window starts: a missing file, a text file, the saver, and
// optionally the ABF reader. The window keeps the list as written but skips the entries that are
// no readers, so only the good entry, if present, reads the recording and adds its patterns to the
// open filter.
TEST_P(BrokenReaders, EntriesThatAreNoReadersAreSkipped) {
    const TReaderListCase& c = GetParam();
    const std::string recording = WriteRecording(Dir, "cell.abf", "Cell");
    Names readers{Dir.File("missing.dlr"), WriteText(Dir, "text.dlr", "no library"),
                  BinDir() + "/" + SaverFileName()};
    if (c.WithAbfReader)
        readers.push_back(BinDir() + "/rdabf.dlr");
    {
        auto ini = OpenPlacementIni();
        // The list is stored as a Count key plus Item0, Item1 and so on, counted from zero.
        ini->WriteInteger("TMainForm.DataStore_Readers", "Count", static_cast<int>(readers.size()));
        for (std::size_t i = 0; i < readers.size(); ++i)
            ini->WriteString("TMainForm.DataStore_Readers", Format("Item%d", static_cast<int>(i)),
                             readers[i]);
    }
    Start({recording});
    EXPECT_EQ(Paths(Form->DataStore.Readers()), readers);
    if (c.WithAbfReader) {
        EXPECT_EQ(Blocks(), Names{"Cell"});
        EXPECT_TRUE(MessageTexts().empty());
        EXPECT_NE(Form->DlgOpen.Filter.find("*.abf"), std::string::npos);
    } else {
        EXPECT_EQ(Form->DataStore.Count(), 0);
        // With no working reader the recording is unknown, and the filter offers all files only.
        EXPECT_EQ(MessageTexts(),
                  Names{"File \"" + recording + "\"\nUnknown data format or file corrupted!"});
        EXPECT_EQ(Form->DlgOpen.Filter, "All files (*)|*");
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, BrokenReaders,
                         ::testing::Values(TReaderListCase{"OnlyBrokenEntries", false},
                                           TReaderListCase{"BrokenEntriesBeforeAGoodOne", true}),
                         [](const auto& info) { return std::string(info.param.Title); });

// Opens every file in the abf1 and abf2 test-data folders plus one text file named .abf. Each real
// file must give at least one block prefixed by its stem and a dot, and only the text file gets a
// message.
TEST_F(MainWindow, RecordingsOfOtherProgramsOpenAndTheUnreadableAreNamed) {
    // Skipped when the test data is absent.
    VELMORA_REQUIRE_TESTDATA();
    Names readable;
    for (const char* folder : {"abf1", "abf2"})
        for (const auto& entry : std::filesystem::directory_iterator(TestDataDir() + "/" + folder))
            readable.push_back(entry.path().string());
    ASSERT_FALSE(readable.empty());
    const std::string unreadable = WriteText(Dir, "noise.abf", "this is no recording at all\n");
    Names chosen = readable;
    chosen.push_back(unreadable);
    Start();
    Answers.push_back({chosen});
    Key(Qt::Key_O, Qt::ControlModifier);

    // Every ABF1 and ABF2 file gave blocks named after it; the one file no
    // reader takes was named in its own message.
    for (const std::string& file : readable) {
        const std::string prefix = ChangeFileExt(ExtractFileName(file), "") + ".";
        int blocks = 0;
        for (const std::string& name : Blocks())
            blocks += name.rfind(prefix, 0) == 0 ? 1 : 0;
        EXPECT_GE(blocks, 1) << file;
    }
    EXPECT_EQ(MessageTexts(), Names{"File \"" + unreadable + "\"\nUnknown data format or file corrupted!"});
    // The boxer shows the first block of the sorted store.
    EXPECT_EQ(Form->Boxer->Block(), Form->DataStore.Items(0));
}

// ---------------------------------------------------------------------------
// What the window looks like

int DistinctColours(const QImage& image, const QRect& area) {
    // The alpha byte is masked off, so pixels that differ only in alpha count once; both edges of
    // the area are included.
    std::set<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            colours.insert(image.pixel(x, y) & 0xffffff);
    return static_cast<int>(colours.size());
}

int PixelsOf(const QImage& image, const QRect& area, QRgb colour) {
    // Counts the area's pixels whose colour, alpha ignored, equals the one given.
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff) ? 1 : 0;
    return n;
}

TEST_F(MainWindow, TheWindowShowsTheTraces) {
    Start({WriteSineRecording(Dir, "demo.abf")});
    ASSERT_EQ(Form->Boxer->Block()->Count(), 6);
    const QImage shot = Form->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // Mapped into form coordinates, because grab() renders the whole form.
    const QRect boxer(Form->Boxer->mapTo(Form.get(), QPoint(0, 0)), Form->Boxer->size());
    ASSERT_TRUE(shot.rect().contains(boxer));
    EXPECT_GE(DistinctColours(shot, boxer), 4);
    // Unmarked traces are blue, and there are many such pixels: six sines.
    EXPECT_GT(PixelsOf(shot, boxer, qRgb(0, 0, 255)), 300);
    EXPECT_EQ(PixelsOf(shot, boxer, qRgb(255, 0, 0)), 0);

    // A marked trace turns red.
    MarkDrag({0, 0}, {0, 0});
    const QImage marked = Form->grab().toImage();
    EXPECT_GT(PixelsOf(marked, boxer, qRgb(255, 0, 0)), 50);
}

TEST_F(MainWindow, TheProgramWritesAScreenshot) {
    const std::string program = BinDir() + "/velmora";
    if (!std::filesystem::exists(program))
        GTEST_SKIP() << "the program is not built";
    const std::string recording = WriteSineRecording(Dir, "demo.abf");
    const std::string picture = Dir.File("shot.png");
    // Offscreen platform and a settings file inside the test folder; every path is single-quoted
    // for the shell. Output is redirected to files and stdin to /dev/null.
    const std::string command = "QT_QPA_PLATFORM=offscreen VELMORA_INI='" +
                                Dir.File("velmora.INI") + "' '" + program + "' '" + recording +
                                "' --screenshot '" + picture + "' >'" + Dir.File("out.txt") +
                                "' 2>'" + Dir.File("err.txt") + "' </dev/null";
    const int status = std::system(command.c_str());
    // A child killed by a signal has no exit status to check.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFileText(Dir.File("err.txt"));
    // The program prints the picture's path and a newline.
    EXPECT_EQ(ReadFileText(Dir.File("out.txt")), picture + "\n");
    QImage shot;
    ASSERT_TRUE(shot.load(QString::fromStdString(picture)));
    EXPECT_GE(shot.width(), 300);
    EXPECT_GE(shot.height(), 200);
    EXPECT_GE(DistinctColours(shot, shot.rect()), 6);
    EXPECT_GT(PixelsOf(shot, shot.rect(), qRgb(0, 0, 255)), 300);
    // The program kept its settings where it was told to.
    EXPECT_TRUE(std::filesystem::exists(Dir.File("velmora.INI")));
}

} // namespace

namespace {

// ---------------------------------------------------------------------------
// The first window a new user sees

TEST(MainWindowSize, AtLeast1000By650OrMostOfASmallerScreen) {
    // Three quarters of the screen, raised to at least 1000×650 and held within nine tenths of it.
    // For 800×600: three quarters is 600×450; raising would give 1000×650, more than nine tenths;
    // so it becomes 720×540.
    const struct {
        QSize Screen, Expected;
    } cases[] = {{{1600, 1000}, {1200, 750}}, {{1920, 1200}, {1440, 900}},
                 {{1280, 800}, {1000, 650}},  {{1024, 768}, {921, 650}},
                 {{800, 600}, {720, 540}},    {{3840, 2160}, {2880, 1620}}};
    for (const auto& c : cases)
        EXPECT_EQ(DefaultMainFormSize(c.Screen), c.Expected) << c.Screen.width();
}

TEST_F(MainWindow, OpensAtTheDefaultSizeWithHeadersThatFit) {
    Start();
    EXPECT_EQ(Form->size(),
              DefaultMainFormSize(QGuiApplication::primaryScreen()->availableGeometry().size()));
    int columns = 0;
    for (int col = 0; col < 3; ++col) {
        const std::string header = CellText(Form->Grid, col, 0);
        // Measured in the grid's and the header's fonts, and the wider one is used.
        const int text = std::max(
            QFontMetrics(Form->Grid->font()).horizontalAdvance(QString::fromStdString(header)),
            QFontMetrics(Form->Grid->horizontalHeader()->font())
                .horizontalAdvance(QString::fromStdString(header)));
        // Padding on both sides of the text.
        EXPECT_LE(text + 2 * TDrawGrid::CellTextPadding, Form->Grid->ColWidths(col)) << header;
        columns += Form->Grid->ColWidths(col);
    }
    EXPECT_LE(columns, Form->Grid->viewport()->width()) << "the last header is cut by the list";
}

TEST_F(MainWindow, AnOpenedFileHasTheKeyboardOnTheBoxerAndLabelsThatFit) {
    const std::string recording = WriteRecording(Dir, "cell.abf", "Cell", 12, 200);
    Start({recording});
    // Focus reaches the boxer after the read, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Form->Boxer->hasFocus(); }));
    const int top = Form->Boxer->TopIndex;
    // Keys go where the keyboard is, as the window system sends them.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    EXPECT_GT(Form->Boxer->TopIndex, top) << "Page Down went elsewhere";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    // End goes to the last of twelve traces.
    EXPECT_EQ(Form->Boxer->ItemIndex, 11);
    // Every label line of a page shows whole: no "..." where there is room.
    const QFontMetrics metrics(Form->Boxer->Canvas().Font.Font);
    // Lines are split at '\r'; start may reach the size, so a line after a trailing '\r' is
    // checked too.
    for (const std::string& line : {Form->Boxer->TraceLabel(0, true)}) {
        std::size_t start = 0;
        while (start <= line.size()) {
            const auto end = std::min(line.find('\r', start), line.size());
            const QString piece = QString::fromStdString(line.substr(start, end - start));
            EXPECT_LE(metrics.horizontalAdvance(piece), Form->Boxer->CellWidth) << line;
            start = end + 1;
        }
    }
    EXPECT_EQ(Form->Boxer->TraceLabel(0, false), Form->Boxer->TraceLabel(0, true));

    Answers.push_back({Names{recording}});
    FocusOn(Form->Grid);
    // Opened again with the list focused; the focus must return to the boxer.
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([this] { return Form->Boxer->hasFocus(); }));
}

// The open filter starts with an entry holding every reader's patterns and ends with all files.
// Its index maps to a reader: ABF's own entry picks the ABF reader, while the first and last
// entries pick none. The recording opens under each of the three.
TEST_F(MainWindow, TheOpenDialogOffersAllSupportedFilesFirst) {
    const std::string recording = WriteRecording(Dir, "cell.abf", "Cell");
    Start();
    // QtFilters splits the filter into one string per entry.
    const std::vector<std::string> filters = QtFilters(Form->DlgOpen.Filter);
    ASSERT_GE(filters.size(), 3u);
    EXPECT_EQ(filters.front().rfind("All supported files (", 0), 0u) << filters.front();
    EXPECT_EQ(filters.back(), "All files (*)");
    // Every reader's patterns are in the first entry.
    for (std::size_t i = 1; i + 1 < filters.size(); ++i) {
        const std::string& f = filters[i];
        // The patterns lie between the last '(' and the closing ')'. For "Axon files (*.abf)" the
        // '(' is at 11, and the length 18 - 11 - 2 = 5 gives "*.abf".
        const std::string patterns = f.substr(f.rfind('(') + 1, f.size() - f.rfind('(') - 2);
        std::size_t start = 0;
        while (start < patterns.size()) {
            // Patterns are separated by spaces; min() turns npos into the end.
            const auto space = std::min(patterns.find(' ', start), patterns.size());
            EXPECT_NE(filters.front().find(patterns.substr(start, space - start)),
                      std::string::npos)
                << f;
            start = space + 1;
        }
    }
    // The dialog starts on the first entry, all supported files.
    EXPECT_EQ(Form->DlgOpen.FilterIndex, 1);
    // The ABF pair's index prefers the ABF reader; the first and last
    // entries prefer none. Each way the recording opens.
    int abfIndex = 0;
    // Filter indexes count from 1, hence i + 1; the last matching entry wins.
    for (std::size_t i = 0; i < filters.size(); ++i)
        if (filters[i].find("Axon") != std::string::npos)
            abfIndex = static_cast<int>(i) + 1;
    ASSERT_GT(abfIndex, 1);
    // Returns a reader number counted from 1, so its string is at abfReader - 1; 0 means no reader
    // is preferred.
    const int abfReader = Form->DataStore.ReaderOfFilterIndex(abfIndex);
    ASSERT_GT(abfReader, 0);
    EXPECT_NE(Form->DataStore.Readers().Strings(abfReader - 1).find("rdabf"), std::string::npos);
    EXPECT_EQ(Form->DataStore.ReaderOfFilterIndex(1), 0);
    EXPECT_EQ(Form->DataStore.ReaderOfFilterIndex(static_cast<int>(filters.size())), 0);
    for (int index : {1, abfIndex, static_cast<int>(filters.size())}) {
        // The callback sets the index as if the user had picked that entry.
        Answers.push_back({Names{recording}, [this, index] { Form->DlgOpen.FilterIndex = index; }});
        Key(Qt::Key_O, Qt::ControlModifier);
        EXPECT_EQ(Blocks(), Names{"Cell"}) << index;
    }
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(MainWindow, AFileNamedRelativeOnTheCommandLineIsKeptByItsAbsolutePath) {
    const std::string recording = WriteRecording(Dir, "cell.abf", "Cell");
    const std::filesystem::path before = std::filesystem::current_path();
    // The relative path is resolved against the current folder, which is put back right after
    // Start.
    std::filesystem::current_path(Dir.Path());
    Start({"./cell.abf"});
    std::filesystem::current_path(before);
    EXPECT_EQ(Blocks(), Names{"Cell"});
    EXPECT_EQ(Form->DataStore.FileName, recording);
    EXPECT_EQ(Form->DlgOpen.Files, Names{recording});
    EXPECT_EQ(Form->DlgOpen.InitialDir, Dir.Path() + "/");
}

TEST_F(MainWindow, AFreshSettingsFileMarksWithAStar) {
    Start();
    EXPECT_EQ(Form->Boxer->MarkChar, '*');
}

// ---------------------------------------------------------------------------
// Unsaved changes

struct TUnsavedCase {
    const char* Title;
    int Answer;     // to "Save changes to ...?"
    bool Proceeds;  // the command goes on
    bool SaveAsked; // a save dialog came
};
// Prints the case by its title.
void PrintTo(const TUnsavedCase& c, std::ostream* os) {
    *os << c.Title;
}

// Each test renames the first block, so the window has a change, then runs a command that must ask
// "Save changes to cell.abf?". The case's answer decides the outcome: Yes saves through a save
// dialog and goes on, No goes on without saving, Cancel stops the command.
class UnsavedChanges : public MainWindow, public ::testing::WithParamInterface<TUnsavedCase> {
protected:
    // A recording whose first block was renamed in the list.
    void StartRenamed() {
        Start({WriteRecording(Dir, "cell.abf", "Cell")});
        // Calls the list's edit handler directly, as typing a name would.
        Form->Grid->OnSetEditText(1, 1, "Renamed");
        ASSERT_TRUE(Form->Modified());
        // The message recorder gives this answer to the save question.
        Messages->Answer = GetParam().Answer;
        if (GetParam().SaveAsked)
            Answers.push_back({Names{Dir.File("saved.vmr")}});
    }
    void ExpectAsked() {
        ASSERT_EQ(MessageTexts(), Names{"Save changes to cell.abf?"});
        // The low four bits of the flags hold the button set.
        EXPECT_EQ(Messages->Messages[0].Flags & 0xf, static_cast<unsigned>(MB_YESNOCANCEL));
        // saved.vmr exists only when the answer led to a save.
        EXPECT_EQ(std::filesystem::exists(Dir.File("saved.vmr")), GetParam().SaveAsked);
    }
};

TEST_P(UnsavedChanges, OpeningAnotherFileAsks) {
    StartRenamed();
    const std::string other = WriteRecording(Dir, "other.abf", "Other");
    // Put first because Open's own dialog is answered before the save dialog the question may
    // bring.
    Answers.insert(Answers.begin(), TDialogAnswers::TAnswer{Names{other}});
    Key(Qt::Key_O, Qt::ControlModifier);
    ExpectAsked();
    // On Cancel the renamed block stays; otherwise the other file replaces it.
    EXPECT_EQ(Blocks(), GetParam().Proceeds ? Names{"Other"} : Names{"Renamed"});
}

TEST_P(UnsavedChanges, ClosingTheBlockListAsks) {
    StartRenamed();
    Form->MenuItem("miFileClose")->Click();
    ExpectAsked();
    EXPECT_EQ(Form->DataStore.Count(), GetParam().Proceeds ? 0 : 1);
}

TEST_P(UnsavedChanges, QuittingAsks) {
    StartRenamed();
    Form->close();
    ExpectAsked();
    // Cancel keeps the window on screen; Yes and No let it close.
    EXPECT_EQ(Form->isVisible(), !GetParam().Proceeds);
    // TearDown's Close asks again while the window is open, so No lets it close without saving.
    Messages->Answer = IDNO;
}

INSTANTIATE_TEST_SUITE_P(Answers, UnsavedChanges,
                         ::testing::Values(TUnsavedCase{"Save", IDYES, true, true},
                                           TUnsavedCase{"Discard", IDNO, true, false},
                                           TUnsavedCase{"Cancel", IDCANCEL, false, false}),
                         [](const auto& info) { return std::string(info.param.Title); });

// A trace mark makes the window modified, and unmarking it returns the window to unmodified. A
// save-mark click is a change too. A save clears the change and reports on the status bar, and
// File Close then has nothing to ask and clears that report.
TEST_F(MainWindow, MarksAndSaveMarksCountAsChangesAndASaveClearsThem) {
    Start({WriteRecording(Dir, "cell.abf", "Cell")});
    EXPECT_FALSE(Form->Modified());
    FocusOn(Form->Boxer);
    QTest::keyClick(Form->Boxer, Qt::Key_Space);
    EXPECT_TRUE(Form->Modified());
    QTest::keyClick(Form->Boxer, Qt::Key_Space);
    EXPECT_FALSE(Form->Modified()) << "a mark taken back is no change";
    ClickCell(0, 1);
    EXPECT_TRUE(Form->Modified());

    // cell.vmr does not exist, so Save asks for a name first.
    Answers.push_back({Names{Dir.File("cell.vmr")}});
    Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(Form->Modified());
    EXPECT_EQ(Text(Form->SBMessage), "Saved cell.vmr");
    EXPECT_TRUE(MessageTexts().empty());
    // Nothing to ask now.
    Form->MenuItem("miFileClose")->Click();
    EXPECT_TRUE(MessageTexts().empty());
    EXPECT_EQ(Text(Form->SBMessage), "");
}

} // namespace

// ---------------------------------------------------------------------------
// Reading values: the readout under the mouse, fitting the view

namespace {

// Three sweeps of 200 samples at 100 µs, a ramp with a different slope
// each, so every sample has its own value.
std::string WriteRampRecording(const TempDir& dir, const std::string& file,
                               float displayAmplification = 1, float displayOffset = 0) {
    // Three sweeps of 200 samples with a sample interval of 100; the display amplification and
    // offset are set per call.
    abf::TAbfSpec layout = OneChannelSpec(3, 200, 100);
    layout.Channels[0].DisplayAmplification = displayAmplification;
    layout.Channels[0].DisplayOffset = displayOffset;
    return WriteAbfFixture(dir, file, layout, [](int episode, int, std::int64_t index) {
        // Sweep 0 runs from -2000 to 1980 in steps of 20, and sweep 2 from -2000 to 9940 in steps
        // of 60.
        return static_cast<double>((index % 200) * (episode + 1) * 20 - 2000);
    });
}

// A move with no button held, sent straight to the widget, so the boxer sees the pointer without a
// click.
void SendMouseMove(QWidget* widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// The boxer's cell size, view and block range, placed at a cell's origin, so a TTraceMapping built
// from them gives the points the boxer draws.
TDrawParams BoxerParams(const TBoxer& boxer, QPoint origin) {
    TDrawParams params;
    params.Left = origin.x();
    params.Top = origin.y();
    params.CellWidth = boxer.CellWidth;
    params.CellHeight = boxer.CellHeight;
    params.ViewScale = boxer.ViewScale;
    params.ViewShift = boxer.ViewShift;
    params.ViewMode = boxer.ViewMode;
    params.YMin = boxer.Block()->YMin;
    params.YMax = boxer.Block()->YMax;
    return params;
}

} // namespace

// Over a box the status bar names the trace, and the time and value of its
// sample nearest the pointer, with units; elsewhere the block's facts.
TEST_F(MainWindow, TheStatusBarReadsTheSampleUnderTheMouse) {
    // Three cases put the pointer at 0, 0.5 and 0.9 of the width of boxes 0, 1 and 2, halfway
    // down. The status text must name the trace, and give the time and value of the nearest
    // sample. Leaving the boxer brings back the block's summary: 200 samples at 100 µs make 10
    // kHz.
    Start({WriteRampRecording(Dir, "ramp.abf")});
    TBoxer* boxer = Form->Boxer;
    ASSERT_NE(boxer->Block(), nullptr);
    const TBlock& block = *boxer->Block();
    EXPECT_EQ(Text(Form->SBMouse), "3 traces \u00d7 200 samples, 10 kHz, pA");
    ASSERT_EQ(boxer->ViewScale.X, 1);
    ASSERT_EQ(boxer->ViewShift.X, 0);
    struct TCase {
        int Col, Row;
        double Fraction; // of the box's width
    };
    for (const TCase& c : {TCase{0, 0, 0.0}, TCase{1, 0, 0.5}, TCase{2, 0, 0.9}}) {
        SCOPED_TRACE(c.Col);
        const QPoint o = boxer->CellOrigin(c.Col, c.Row);
        const int dx = static_cast<int>(c.Fraction * (boxer->CellWidth - 1));
        SendMouseMove(boxer, o + QPoint(dx, boxer->CellHeight / 2));
        // Traces fill the boxes row by row.
        const int trace = c.Row * boxer->ColCount() + c.Col;
        const TTrace& t = *block.Items(trace);
        // 200 samples across the box: sample i at i / 199 of its width.
        const std::int32_t i =
            static_cast<std::int32_t>(std::lround(double(dx) / boxer->CellWidth * (t.Count() - 1)));
        // The stored sample times the trace's scale is the value shown, with five significant
        // figures.
        const double value = static_cast<double>(t.Get(i) * t.Scale);
        EXPECT_EQ(Text(Form->SBMouse), QStringLiteral("Trace %1: %2 ms, %3 pA")
                                           .arg(trace + 1)
                                           .arg(QString::number(i * 0.1, 'g', 6))
                                           .arg(QString::number(value, 'g', 5))
                                           .toStdString());
    }
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(boxer, &leave);
    EXPECT_EQ(Text(Form->SBMouse), "3 traces \u00d7 200 samples, 10 kHz, pA");
}

// Fit to Data (Ctrl+F) brings every trace of the block wholly into its box
// and fills the height, in every mode, and the block keeps that view.
TEST_F(MainWindow, FitToDataPutsTheTracesInsideTheirBoxes) {
    // For each view mode the view is set far off, Ctrl+F fits it, and every sample of every trace
    // is mapped as the boxer draws it. Each point must lie in its box, the traces together must
    // span at least eight tenths of the box height, and the block must keep the fitted view.
    Start({WriteRampRecording(Dir, "fit.abf")});
    TBoxer* boxer = Form->Boxer;
    ASSERT_NE(boxer->Block(), nullptr);
    for (Qt::Key mode : {Qt::Key_F9, Qt::Key_F10, Qt::Key_F11, Qt::Key_F12}) {
        SCOPED_TRACE(QKeySequence(mode).toString().toStdString());
        Key(mode);
        boxer->SetView(0.2f, 40, 0.7f, 6); // far off
        Key(Qt::Key_F, Qt::ControlModifier);
        const TBlock& block = *boxer->Block();
        // Lowest and highest y within a box, over all traces, to measure how much of the height is
        // used.
        double lowest = 1e9, highest = -1e9;
        for (int t = 0; t < block.Count(); ++t) {
            int x = 0, y = 0;
            ASSERT_TRUE(boxer->IndexToCell(t, x, y));
            const TTraceMapping map(*block.Items(t), BoxerParams(*boxer, QPoint(x, y)));
            ASSERT_TRUE(map.Valid());
            for (std::int32_t i = 0; i < block.Items(t)->Count(); ++i) {
                const QPoint p = map.Point(i);
                EXPECT_GE(p.y(), y);
                // The bottom edge is excluded, but the right edge is allowed.
                EXPECT_LT(p.y(), y + boxer->CellHeight);
                EXPECT_GE(p.x(), x);
                EXPECT_LE(p.x(), x + boxer->CellWidth);
                lowest = std::min<double>(lowest, p.y() - y);
                highest = std::max<double>(highest, p.y() - y);
            }
        }
        EXPECT_GE(highest - lowest, 0.8 * boxer->CellHeight);
        EXPECT_EQ(block.ViewState().ViewScale, boxer->ViewScale);
        EXPECT_EQ(block.ViewState().ViewShift, boxer->ViewShift);
    }
    EXPECT_EQ(Form->MenuItem("miFitToData")->ShortCut(), QKeyCombination(Qt::CTRL | Qt::Key_F));
}

// A recording opens with the view it carries when that view shows any part
// of its traces; a view that would leave the boxes empty is fitted.
TEST_F(MainWindow, ARecordingNeverOpensAsEmptyBoxes) {
    struct TCase {
        const char* Name;
        float Amplification, Offset;
        bool Kept;
    };
    // Plain and amplified views keep the recording's own amplification. Offsets that would leave
    // the boxes empty are replaced by the view FitView gives. In every case the traces are drawn
    // inside the boxes, and the block keeps the view the boxer shows.
    for (const TCase& c :
         {TCase{"Plain", 1, 0, true}, TCase{"Amplified", 4, 0, true},
          TCase{"FarOffset", 200, 30000, false}, TCase{"FarBelow", 200, -30000, false}}) {
        SCOPED_TRACE(c.Name);
        Start({WriteRampRecording(Dir, std::string(c.Name) + ".abf", c.Amplification, c.Offset)});
        TBoxer* boxer = Form->Boxer;
        ASSERT_NE(boxer->Block(), nullptr);
        const TBlock& block = *boxer->Block();
        TDrawParams params = BoxerParams(*boxer, QPoint(0, 0));
        EXPECT_TRUE(DrawsInside(block, params));
        if (c.Kept) {
            EXPECT_FLOAT_EQ(boxer->ViewScale.Y, c.Amplification);
        } else {
            TFPoint scale, shift;
            FitView(block, boxer->ViewMode, scale, shift);
            EXPECT_EQ(boxer->ViewScale, scale);
            EXPECT_EQ(boxer->ViewShift, shift);
        }
        EXPECT_EQ(block.ViewState().ViewScale, boxer->ViewScale);
        // Each case gets its own window and recording.
        Close();
    }
}
