// Moving through the traces with the mouse, as a user would: the wheel
// zooms about the pointer and scrolls, a drag pans, a double click shows
// one sweep alone, and the time bar shows and moves the visible part.
#include "BoxerFixture.h"

#include <QScrollBar>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace velmora;
using namespace velmora::test;

namespace {

// The topmost row of column x inside the box at origin that has the data
// colour; none when the trace does not cross the column.
std::optional<int> TraceRow(const Box& box, QPoint origin, int x) {
    for (int y = origin.y(); y < origin.y() + box.boxer.CellHeight; ++y)
        if (box.Pixel(x, y) == Rgb(box.boxer.Colors[3]))
            return y;
    return std::nullopt;
}

struct Navigation : ::testing::Test {
    void SetUp() override {
        box.boxer.SetBlock(block.get());
        w = box.boxer.CellWidth;
        h = box.boxer.CellHeight;
        o = box.boxer.CellOrigin(1, 1); // trace 5
    }
    void TearDown() override { box.boxer.SetBlock(nullptr); }

    WithDrawing drawing;
    Box box{900, 600};
    std::unique_ptr<TBlock> block = RampBlock(6);
    int w = 0, h = 0;
    QPoint o;
};

} // namespace

TEST_F(Navigation, TheWheelZoomsTimeAboutThePointerAndLeavesValuesAlone) {
    const QPoint at = o + QPoint(w / 4, h / 2);
    const std::int32_t before = box.boxer.ReadoutAt(at).Probe.Index;
    const std::optional<int> row = TraceRow(box, o, at.x());
    ASSERT_TRUE(row);
    box.Wheel(at, 2);
    EXPECT_FLOAT_EQ(box.boxer.ViewScale.X, 1.25f * 1.25f);
    EXPECT_FLOAT_EQ(box.boxer.ViewScale.Y, 1);
    EXPECT_EQ(box.boxer.ItemIndex, 0); // the wheel moves no focus
    // The sample under the pointer stays there, and so does its pixel.
    EXPECT_NEAR(box.boxer.ReadoutAt(at).Probe.Index, before, 1);
    EXPECT_NEAR(TraceRow(box, o, at.x()).value_or(-100), *row, 1);
    // Elsewhere the ramp got steeper: further from the pointer, a later
    // sample now lies further right.
    EXPECT_LT(box.boxer.ReadoutAt(o + QPoint(w - 2, h / 2)).Probe.Index, 1000);
    box.Wheel(at, -2);
    EXPECT_NEAR(box.boxer.ViewScale.X, 1, 1e-6);
    EXPECT_NEAR(box.boxer.ViewShift.X, 0, 1e-6);
}

TEST_F(Navigation, CtrlWheelZoomsValuesAboutThePointer) {
    const int x = o.x() + w / 4;
    const std::optional<int> row = TraceRow(box, o, x);
    const std::optional<int> farRow = TraceRow(box, o, o.x() + w - 3);
    ASSERT_TRUE(row && farRow);
    box.Wheel({x, *row}, 1, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(box.boxer.ViewScale.Y, 1.25f);
    EXPECT_FLOAT_EQ(box.boxer.ViewScale.X, 1);
    EXPECT_NEAR(TraceRow(box, o, x).value_or(-100), *row, 1);
    EXPECT_LT(TraceRow(box, o, o.x() + w - 3).value_or(h), *farRow - 5);
}

TEST_F(Navigation, ShiftWheelAndASidewaysWheelScrollInTime) {
    struct TCase {
        Qt::KeyboardModifiers Mods;
        bool Sideways;
        double Notches;
        float Shift;
    };
    for (const TCase& c : {TCase{Qt::ShiftModifier, false, -1, -0.1f},
                           TCase{Qt::ShiftModifier, false, 3, 0.3f},
                           TCase{Qt::NoModifier, true, -2, -0.2f}}) {
        SCOPED_TRACE(c.Notches);
        box.boxer.SetView(1, 1, 0, 0);
        box.Wheel(o + QPoint(10, 10), c.Notches, c.Mods, c.Sideways);
        EXPECT_NEAR(box.boxer.ViewShift.X, c.Shift, 1e-6);
        EXPECT_FLOAT_EQ(box.boxer.ViewScale.X, 1);
        EXPECT_FLOAT_EQ(box.boxer.ViewShift.Y, 0);
    }
}

TEST_F(Navigation, ALeftDragPansTimeAndValueAndTheTraceFollows) {
    const int x = o.x() + w / 3;
    const std::optional<int> row = TraceRow(box, o, x);
    ASSERT_TRUE(row);
    box.Drag({x, *row}, {x + 40, *row + 20}, Qt::LeftButton);
    EXPECT_FLOAT_EQ(box.boxer.ViewShift.X, 40.0f / float(w));
    EXPECT_FLOAT_EQ(box.boxer.ViewShift.Y, -20.0f / float(h));
    EXPECT_EQ(box.boxer.ItemIndex, 4); // the press made its box current
    EXPECT_EQ(box.boxer.MouseMode, 0);
    EXPECT_NEAR(TraceRow(box, o, x + 40).value_or(-100), *row + 20, 1);
    // Ctrl with the left button still zooms a rectangle instead.
    box.boxer.SetView(1, 1, 0, 0);
    box.Drag(o + QPoint(10, 10), o + QPoint(w / 2, h / 2), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_GT(box.boxer.ViewScale.X, 1.5f);
}

TEST_F(Navigation, WithMarkingOnTheLeftButtonTheMiddleOnePans) {
    box.boxer.MarkBtns = ssLeft;
    EXPECT_EQ(box.boxer.PanButton(), Qt::MiddleButton);
    box.Drag(o + QPoint(10, 10), o + QPoint(30, 10), Qt::LeftButton);
    EXPECT_FLOAT_EQ(box.boxer.ViewShift.X, 0);
    EXPECT_TRUE(box.boxer.GetMarked(4));
    box.Drag(o + QPoint(10, 10), o + QPoint(30, 10), Qt::MiddleButton);
    EXPECT_FLOAT_EQ(box.boxer.ViewShift.X, 20.0f / float(w));
    box.boxer.MarkBtns = ssRight;
    box.Drag(o + QPoint(10, 10), o + QPoint(30, 10), Qt::MiddleButton);
    EXPECT_FLOAT_EQ(box.boxer.ViewShift.X, 20.0f / float(w)); // the middle no longer pans
}

TEST_F(Navigation, ADoubleClickShowsTheSweepAloneAndAnotherOrEscReturns) {
    box.DoubleClick(o + QPoint(20, 20));
    EXPECT_TRUE(box.boxer.SingleSweep());
    EXPECT_EQ(box.boxer.ItemIndex, 4);
    EXPECT_EQ(box.boxer.TopIndex, 4);
    EXPECT_EQ(box.boxer.CellWidth, 900 - 2 * box.boxer.CellGap);
    EXPECT_EQ(box.boxer.PageSize, 1);
    // The chosen grid is still the one told to the settings.
    EXPECT_EQ(box.boxer.ColCount(), 3);
    EXPECT_EQ(box.boxer.RowCount(), 2);
    // Trace 5's ramp now crosses the whole area.
    EXPECT_TRUE(TraceRow(box, box.boxer.CellOrigin(0, 0), 880));
    // The keys step through the sweeps one by one.
    box.Key(Qt::Key_Down);
    EXPECT_EQ(box.boxer.TopIndex, 5);
    box.DoubleClick({100, 100});
    EXPECT_FALSE(box.boxer.SingleSweep());
    EXPECT_EQ(box.boxer.CellWidth, w);
    EXPECT_EQ(box.boxer.ItemIndex, 5);
    EXPECT_EQ(box.boxer.TopIndex, 0); // the page that holds it

    box.DoubleClick(box.boxer.CellOrigin(0, 0) + QPoint(5, 5));
    ASSERT_TRUE(box.boxer.SingleSweep());
    EXPECT_EQ(box.boxer.ItemIndex, 0);
    box.Key(Qt::Key_Escape);
    EXPECT_FALSE(box.boxer.SingleSweep());
    EXPECT_EQ(box.boxer.CellWidth, w);
    // A grid chosen while one sweep shows ends that view.
    box.DoubleClick(o + QPoint(5, 5));
    box.boxer.SetGrid(2, 2);
    EXPECT_FALSE(box.boxer.SingleSweep());
    EXPECT_EQ(box.boxer.ColCount(), 2);
    EXPECT_EQ(box.boxer.PageSize, 4);
}

TEST_F(Navigation, TheTimeBarShowsAndMovesTheVisiblePart) {
    QScrollBar& bar = *box.boxer.TimeBar();
    EXPECT_FALSE(bar.isEnabled()); // the whole trace shows
    EXPECT_EQ(bar.geometry().top(), 600);
    box.boxer.SetView(4, 1, -1, 0); // from a quarter to a half of each trace
    EXPECT_TRUE(bar.isEnabled());
    EXPECT_EQ(bar.value(), TScrollViewer::TimeBarUnits / 4);
    EXPECT_EQ(bar.pageStep(), TScrollViewer::TimeBarUnits / 4);
    EXPECT_EQ(bar.maximum(), TScrollViewer::TimeBarUnits * 3 / 4);
    bar.setValue(TScrollViewer::TimeBarUnits / 2);
    EXPECT_FLOAT_EQ(box.boxer.ViewShift.X, -2);
    EXPECT_FLOAT_EQ(box.boxer.ViewScale.X, 4);
    EXPECT_EQ(box.Changes.back(), bvcView);
    // What the mouse does shows on the bar.
    box.Wheel(o + QPoint(0, 10), -1, Qt::ShiftModifier); // a tenth of a box later
    EXPECT_EQ(bar.value(), TScrollViewer::TimeBarUnits / 2 + TScrollViewer::TimeBarUnits / 40);
}
