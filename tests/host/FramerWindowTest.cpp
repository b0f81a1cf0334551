// The framer's window among the program's: F8 opens it on the shown block
// and lists the traces marked in the host, the host's view commands reach
// it, closing the file or the block closes it, its panel docks at every edge,
// and a library that is no add-on leaves it loading.
#include "FramerFixture.h"

#include "uCOM.h"

#include "qelModule.h"

#include <QApplication>
#include <QTest>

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
    // As wide as its columns at a side; at the top or the bottom no more
    // than half the window's height.
    const int thickness = panel->width();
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
        EXPECT_EQ(across ? p.height() : p.width(),
                  across ? std::min(thickness, parent->height() / 2) : thickness);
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
// Loading

// A new window shows every column header of the frames whole, side by side
// in the frames panel, and the baseline line beside the viewer.
TEST_F(FramerWindow, ANewWindowShowsEveryColumnHeaderWhole) {
    const std::vector<std::string> headers{"Store", "Result", "Function Type", "Left Bound",
                                           "Right Bound", "Invert"};
    int columns = 0;
    for (int col = 0; col < G->ColCount(); ++col) {
        SCOPED_TRACE(headers[static_cast<std::size_t>(col)]);
        EXPECT_GE(G->ColWidths(col), G->TextWidth(headers[static_cast<std::size_t>(col)]) +
                                         2 * TDrawGrid::CellTextPadding);
        columns += G->ColWidths(col);
    }
    EXPECT_LE(columns, G->viewport()->width());
    EXPECT_GE(W->BasePanel->width(), W->BasePanel->sizeHint().width());
}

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

