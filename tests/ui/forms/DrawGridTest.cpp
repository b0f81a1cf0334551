// The owner-drawn grid, clicked, typed into and read back as a user would.
#include "qelGrids.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

using namespace velmora;

namespace {

// A three-column grid with one header row over a text table, shown.
struct GridForm {
    TDrawGrid grid;
    // Indexing with operator[] creates an empty entry for every cell drawn or read.
    std::map<std::pair<int, int>, std::string> cells;
    // One (col,row) pair per press, as MouseToCell reports it; the header press gives row 0.
    std::vector<std::pair<int, int>> mouseDowns;
    int cancels = 0, buttonClicks = 0, doubleClicks = 0;

    GridForm() {
        // One fixed row, so rows 1 to 39 hold data and draw from cells.
        grid.SetFixedRows(1);
        grid.SetColCount(3);
        grid.SetRowCount(40);
        grid.SetDefaultRowHeight(18);
        grid.SetOptions(goVertLine | goHorzLine | goEditing | goColSizing);
        grid.OnDrawCell = [this](int col, int row, QPainter& painter, const QRect& rect,
                                 TGridDrawState state) {
            // Column 0 draws check glyphs, ticked on even rows; the last test compares them.
            if (col == 0 && row > 0)
                grid.DrawCheckGlyph(painter, rect, row % 2 == 0);
            else
                TDrawGrid::DrawCellText(painter, rect,
                                        (state & gdFixed) ? "head" : cells[{col, row}]);
        };
        // Column 0 can never become the current cell, but its presses still reach OnMouseDown.
        grid.OnSelectCell = [](int col, int, bool& canSelect) { canSelect = col != 0; };
        grid.OnGetEditText = [this](int col, int row, std::string& text) {
            text = cells[{col, row}];
        };
        // The typing test expects this to run at every key, not only when editing ends.
        grid.OnSetEditText = [this](int col, int row, const std::string& text) {
            cells[{col, row}] = text;
        };
        // Only column 2 gets the ellipsis button that the third test clicks.
        grid.OnGetEditStyle = [](int col, int) {
            return col == 2 ? TEditStyle::esEllipsis : TEditStyle::esSimple;
        };
        grid.OnEditButtonClick = [this] { ++buttonClicks; };
        grid.OnCancelEdit = [this] { ++cancels; };
        grid.OnDblClick = [this] { ++doubleClicks; };
        grid.OnMouseDown = [this](Qt::MouseButton, TShiftState, int x, int y) {
            int col = -1, row = -1;
            grid.MouseToCell(x, y, col, row);
            mouseDowns.emplace_back(col, row);
        };
        grid.resize(300, 200);
        grid.show();
        // Clicks and the grab need a window that is shown and painted.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }

    // CellRect counts from the header's top; subtracting the header row's height gives viewport
    // coordinates.
    QPoint CellCentre(int col, int row) const {
        // Grid coordinates start above the header; the view's below it.
        return grid.CellRect(col, row).center() - QPoint(0, grid.CellRect(0, 0).height());
    }
    void Click(int col, int row) {
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(col, row));
    }
};

TEST(DrawGrid, HeaderRowAndCellsMapBothWays) {
    GridForm f;
    EXPECT_EQ(f.grid.RowCount(), 40);
    // The header row is fixed, so the grid starts on row 1.
    EXPECT_EQ(f.grid.Row(), 1); // the first row below the header
    f.Click(1, 3);
    // The header press maps to row 0, so the mapping covers both parts.
    QTest::mouseClick(f.grid.horizontalHeader()->viewport(), Qt::LeftButton, {},
                      f.grid.CellRect(2, 0).center());
    const std::vector<std::pair<int, int>> expected{{1, 3}, {2, 0}};
    EXPECT_EQ(f.mouseDowns, expected);
    EXPECT_EQ(f.grid.Col(), 1);
    EXPECT_EQ(f.grid.Row(), 3);
    // The refused column keeps the current cell, the press is still reported.
    f.Click(0, 5);
    EXPECT_EQ(f.grid.Row(), 3);
    EXPECT_EQ(f.mouseDowns.back(), std::make_pair(0, 5));
}

TEST(DrawGrid, TypingEditsInPlaceWithEveryKeyAndEscapeGivesTheTextBack) {
    GridForm f;
    f.cells[std::make_pair(1, 2)] = "old";
    f.Click(1, 2);
    // The first key opens the editor and replaces "old" with "n".
    QTest::keyClick(&f.grid, 'n');
    ASSERT_NE(f.grid.InplaceEditor(), nullptr);
    EXPECT_EQ(f.cells[std::make_pair(1, 2)], "n"); // the key replaced the text
    QTest::keyClicks(f.grid.InplaceEditor(), "ew");
    EXPECT_EQ(f.cells[std::make_pair(1, 2)], "new");
    // Escape restores the text the editor opened with and counts one cancel.
    QTest::keyClick(f.grid.InplaceEditor(), Qt::Key_Escape);
    EXPECT_EQ(f.cells[std::make_pair(1, 2)], "old");
    EXPECT_EQ(f.cancels, 1);
    EXPECT_FALSE(f.grid.EditorMode());
    // Enter opens the editor with the cell's text; Enter again keeps it.
    QTest::keyClick(&f.grid, Qt::Key_Return);
    ASSERT_NE(f.grid.InplaceEditor(), nullptr);
    EXPECT_EQ(f.grid.InplaceEditor()->text(), "old");
    QTest::keyClick(f.grid.InplaceEditor(), Qt::Key_End);
    QTest::keyClicks(f.grid.InplaceEditor(), "er");
    QTest::keyClick(f.grid.InplaceEditor(), Qt::Key_Return);
    QCoreApplication::processEvents(); // the view closes the editor queued
    EXPECT_FALSE(f.grid.EditorMode());
    EXPECT_EQ(f.cells[std::make_pair(1, 2)], "older");
    // Ending the edit with Return is no cancel, so the count stays at 1.
    EXPECT_EQ(f.cancels, 1);
}

TEST(DrawGrid, EllipsisEditorAndRefusalsAndDoubleClick) {
    GridForm f;
    bool allowed = false;
    // OnShowEditor can refuse; F2 is refused first, and then editing is allowed.
    f.grid.OnShowEditor = [&](int, int, bool& allow) { allow = allowed; };
    f.Click(2, 4);
    QTest::keyClick(&f.grid, Qt::Key_F2);
    EXPECT_FALSE(f.grid.EditorMode()); // refused
    allowed = true;
    QTest::mouseDClick(f.grid.viewport(), Qt::LeftButton, {}, f.CellCentre(2, 4));
    EXPECT_EQ(f.doubleClicks, 1);
    // The editor is opened directly on the current cell (2,4), whose column gets the button.
    f.grid.SetEditorMode(true);
    ASSERT_TRUE(f.grid.EditorMode());
    auto* button = f.grid.viewport()->findChild<QToolButton*>("EditButton");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(f.buttonClicks, 1);
    // Without the editing option no key opens an editor.
    f.grid.SetEditorMode(false);
    // Dropping goEditing closes every way of opening an editor by key.
    f.grid.SetOptions(goVertLine | goHorzLine);
    QTest::keyClick(&f.grid, 'x');
    EXPECT_FALSE(f.grid.EditorMode());
}

TEST(DrawGrid, CheckGlyphsDrawTheMarkAndWidthsFollowTheSettings) {
    GridForm f;
    f.grid.SetColWidths(0, 40);
    EXPECT_EQ(f.grid.ColWidths(0), 40);
    // A new default width resets column 0 as well, dropping the 40 set just before; column 1 then
    // starts at 50.
    f.grid.SetDefaultColWidth(50);
    EXPECT_EQ(f.grid.ColWidths(0), 50);
    EXPECT_EQ(f.grid.CellRect(1, 1).left(), 50);
    // The current cell's highlight would make compared glyph cells differ.
    f.Click(1, 8); // the current cell away from the glyphs compared
    const QImage image = f.grid.grab().toImage();
    // The grab includes the frame, so cell rectangles are shifted by its width.
    const int top = f.grid.frameWidth();
    auto cellImage = [&](int row) {
        const QRect cell = f.grid.CellRect(0, row).translated(f.grid.frameWidth(), top);
        return image.copy(cell);
    };
    // Rows 2 and 4 ticked, 1 and 3 empty: like with like, never across.
    EXPECT_EQ(cellImage(2), cellImage(4));
    EXPECT_EQ(cellImage(1), cellImage(3));
    EXPECT_NE(cellImage(1), cellImage(2));
}

} // namespace
