// The framer's frames: added, typed into and deleted in its grid, their
// results following the current trace, function types picked by name,
// number or list, and frames files saved and loaded through its own menu.
#include "FramerFixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::host;
using namespace velmora::test;
using velmora::framer::TRangerWnd;
namespace fs = std::filesystem;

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
        TypeWindow(row, "1", "3");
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
    TypeWindow(2, "3", "1");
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
    TypeWindow(1, "1", "3");
    // The bound follows the text with every key, so none of these texts
    // begins with a number.
    for (const char* text : {"abc", "x1", "nan", "-", "e5"}) {
        SCOPED_TRACE(text);
        TypeWindow(1, text, text);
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
    TypeWindow(1, "1", "3");
    struct TCase {
        const char* Typed;
        const char* Shown;
        const char* Result;
    };
    const TCase cases[] = {{"maximum", "Maximum", "3"}, {"MINIMUM", "Minimum", "1"},
                           {"1", "Maximum", "3"},       {"2", "Minimum", "1"},
                           {"zzz", "Mean", "2"},        {"Maximum", "Maximum", "3"},
                           {"timetopeak", "TimeToPeak", "2"}, // the last sample, 3 ms
                           {"16", "Mean", "2"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Typed);
        TypeInto(2, 1, c.Typed);
        EXPECT_EQ(CellText(G, 2, 1), c.Shown);
        EXPECT_EQ(Results(), Names{c.Result});
    }
}

TEST_F(FramerWindow, TheEllipsisPicksTheFunctionTypeFromAList) {
    AddFrames(1);
    TypeWindow(1, "1", "3");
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
    EXPECT_EQ(items, (Names{"Mean", "Maximum", "Minimum", "Area", "Peak", "TimeToPeak", "RiseTime",
                            "RiseTime2080", "HalfWidth", "MaxRiseSlope", "MaxDecaySlope", "Latency",
                            "DecayTau", "BaselineSD", "MaxRiseSlopeTime", "MaxDecaySlopeTime"}));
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
// The frames file

TEST_F(FramerWindow, FramesAreSavedAndLoadedThroughTheFramersOwnMenu) {
    AddFrames(3);
    TypeWindow(1, "1", "3");
    TypeWindow(3, "2", "3");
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

