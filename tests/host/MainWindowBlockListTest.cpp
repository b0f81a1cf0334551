// The main window's block list: renaming in place, Save marks, the view
// each block keeps, and the count of marked traces.
#include "MainWindowFixture.h"

#include "qelTypes.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::host;
using namespace velmora::test;

namespace {

// Remembers the areas of a widget that were painted.
class PaintSpy : public QObject {
public:
    // The spy filters the widget's events from construction, and the destructor removes the
    // filter, so the widget must outlive the spy.
    explicit PaintSpy(QWidget* widget) : FWidget(widget) { widget->installEventFilter(this); }
    ~PaintSpy() override { FWidget->removeEventFilter(this); }
    QRegion Painted;

protected:
    // Adds each paint event's region to Painted and returns false, so the widget still paints as
    // usual; a test starts a fresh check by assigning an empty QRegion.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == FWidget && event->type() == QEvent::Paint)
            Painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    QWidget* FWidget;
};

class BlockList : public MainWindow {
protected:
    // Every test here starts with one.abf (12 sweeps) and two.abf (4 sweeps) loaded, and checks
    // that the list holds their blocks in that order.
    void SetUp() override {
        MainWindow::SetUp();
        // A skip in the base SetUp only returns from that call, so this check keeps Start from
        // running without the plug-ins.
        if (IsSkipped())
            return;
        Start(
            {WriteRecording(Dir, "one.abf", "One", 12), WriteRecording(Dir, "two.abf", "Two", 4)});
        ASSERT_EQ(Blocks(), (Names{"one.One", "two.Two"}));
    }
};

TEST_F(BlockList, TypingRenamesTheBlockWithEveryKey) {
    FocusOn(Form->Grid);
    // Return opens the in-place editor on the current row's name; each key typed then writes
    // straight to the block's name, and the cell shows it at once.
    QTest::keyClick(Form->Grid, Qt::Key_Return);
    QLineEdit* editor = Form->Grid->InplaceEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "one.One");
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, "X");
    EXPECT_EQ(Form->DataStore.Items(0)->Name, "one.OneX");
    // Column 1 is the name column and row 1 is the first block, since row 0 is the header.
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
    // The panel is only refreshed when the shown block changes, so moving to row 2 and back to row
    // 1 is what brings up the new name.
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

TEST_F(BlockList, DoubleClickOpensTheEditorOnTheNameAndEscapeGivesItBack) {
    QTest::mouseDClick(Form->Grid->viewport(), Qt::LeftButton, {}, CellCentre(1, 2));
    QLineEdit* editor = Form->Grid->InplaceEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "two.Two");
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "cell");
    EXPECT_EQ(Form->DataStore.Items(1)->Name, "cell");
    // Escape gives back the name the editor opened with, although every key before it had already
    // written to the block.
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(Form->DataStore.Items(1)->Name, "two.Two");
    EXPECT_FALSE(Form->Grid->EditorMode());
}

TEST_F(BlockList, SaveMarksToggleByClickInTheFirstColumnAndBySpace) {
    TBlock* one = Form->DataStore.Items(0);
    TBlock* two = Form->DataStore.Items(1);
    // The starting marks are recorded and only their flips are checked, so the test does not
    // depend on the mark a new block starts with.
    const bool oneSave = one->Save, twoSave = two->Save;
    // Row 2 is the second block; a click in column 0 toggles its mark while the first block stays
    // current.
    ClickCell(0, 2);
    EXPECT_EQ(two->Save, !twoSave);
    EXPECT_EQ(one->Save, oneSave);
    // The click neither moves the current row nor changes the block shown.
    EXPECT_EQ(Form->Boxer->Block(), one);
    EXPECT_EQ(Form->Grid->Row(), 1);
    ClickCell(0, 2);
    EXPECT_EQ(two->Save, twoSave);

    FocusOn(Form->Grid);
    // With the grid focused, Space toggles the mark of the current row, which is still the first
    // block.
    QTest::keyClick(Form->Grid, Qt::Key_Space);
    EXPECT_EQ(one->Save, !oneSave);
    EXPECT_EQ(two->Save, twoSave);
    // Space in the block list marks no trace.
    EXPECT_EQ(MarkedCount(one), 0);
    QTest::keyClick(Form->Grid, Qt::Key_Space);
    EXPECT_EQ(one->Save, oneSave);
}

TEST_F(BlockList, SelectingABlockRestoresItsView) {
    // Ctrl+Up doubles the first block's value zoom; the second block shows its own zoom of 1, and
    // F10 switches its view mode from 0 to 1, so each block comes back with the zoom and mode it
    // had when it was left.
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
    // The third column reads marked traces, then the block's trace count.
    EXPECT_EQ(CellText(Form->Grid, 2, 1), "0 : 12");
    EXPECT_EQ(CellText(Form->Grid, 2, 2), "0 : 4");
    ASSERT_EQ(Form->Boxer->MarkBtns, ssRight);
    FocusOn(Form->Boxer);
    QCoreApplication::processEvents();
    // A one-pixel rectangle at the count cell's centre; the spy only checks that a repaint covered
    // that point.
    const QRect countCell(CellCentre(2, 1), QSize(1, 1));

    PaintSpy spy(Form->Grid->viewport());
    // Dragging over the boxer's cells 0 to 2 of the first row marks three traces of the shown
    // block.
    MarkDrag({0, 0}, {2, 0});
    EXPECT_EQ(MarkedCount(Form->DataStore.Items(0)), 3);
    EXPECT_EQ(CellText(Form->Grid, 2, 1), "3 : 12");
    // The count on the screen follows.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(spy.Painted.contains(countCell)) << "the Traces Count cell was not repainted";

    // Space with the boxer focused flips the current trace.
    spy.Painted = QRegion();
    // The boxer's current trace is the first, so Space unmarks it and the count drops to 2; the
    // second Space marks it again, and the other block's count stays at 0.
    ASSERT_EQ(Form->Boxer->ItemIndex, 0);
    QTest::keyClick(Form->Boxer, Qt::Key_Space);
    EXPECT_FALSE(Form->DataStore.Items(0)->Items(0)->Marked);
    EXPECT_EQ(CellText(Form->Grid, 2, 1), "2 : 12");
    QCoreApplication::processEvents();
    EXPECT_TRUE(spy.Painted.contains(countCell)) << "the Traces Count cell was not repainted";
    QTest::keyClick(Form->Boxer, Qt::Key_Space);
    EXPECT_EQ(CellText(Form->Grid, 2, 1), "3 : 12");
    EXPECT_EQ(CellText(Form->Grid, 2, 2), "0 : 4");
}

} // namespace
