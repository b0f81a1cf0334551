// Boxes that show more than one trace: the channels of one recording
// stacked in panels, and the sweeps of a block laid over each other with
// their live mean. Read back as pixels and readouts, driven by the mouse.
#include "BoxerFixture.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace velmora;
using namespace velmora::test;

namespace {

// Flat traces at stored levels base, base + step, ... (Scale 1) over the
// range -1000 .. 1000, 101 samples at 100 µs each.
std::unique_ptr<TBlock> LevelBlock(const std::string& name, const std::string& units, int traces,
                                   int base, int step) {
    auto block = std::make_unique<TBlock>();
    block->Name = name;
    block->YUnits = units;
    block->YMin = -1000;
    block->YMax = 1000;
    for (int t = 0; t < traces; ++t) {
        TTrace* trace = block->Add(std::make_unique<TTrace>(101, 1, dtSmallInt));
        trace->SetSegment(0, {100, 101});
        for (int i = 0; i <= 100; ++i)
            trace->Put(i, base + t * step);
    }
    return block;
}

// The rows of column x between top and bottom that have the colour.
std::vector<int> RowsOf(const Box& box, int x, int top, int bottom, TColor color) {
    std::vector<int> rows;
    for (int y = top; y <= bottom; ++y)
        if (box.Pixel(x, y) == Rgb(color))
            rows.push_back(y);
    return rows;
}

struct Stack : ::testing::Test {
    void SetUp() override {
        box.boxer.SetGrid(2, 1);
        box.boxer.SetBlock(current.get());
        box.boxer.SetChannels({current.get(), voltage.get()});
        box.boxer.SetChannelsTogether(true);
        o = box.boxer.CellOrigin(0, 0);
    }
    void TearDown() override { box.boxer.SetBlock(nullptr); }
    QRect Panel(int c) { return box.boxer.PanelRect(0, c, o.x(), o.y()); }

    WithDrawing drawing;
    Box box{800, 500};
    std::unique_ptr<TBlock> current = LevelBlock("Imemb", "nA", 2, 500, 0);
    std::unique_ptr<TBlock> voltage = LevelBlock("Vm", "mV", 2, -500, 0);
    QPoint o;
};

} // namespace

TEST_F(Stack, EachChannelIsDrawnInItsOwnPanelWithItsOwnAxis) {
    ASSERT_EQ(box.boxer.StackedChannels().size(), 2u);
    const QRect top = Panel(0), bottom = Panel(1);
    EXPECT_LT(top.bottom(), bottom.top());
    // Level 500 of -1000 .. 1000 lies a quarter down each panel, -500 three
    // quarters: every trace pixel of the box's middle column is one of the two.
    const int x = o.x() + box.boxer.CellWidth / 2;
    const std::vector<int> rows = RowsOf(box, x, o.y(), o.y() + box.boxer.CellHeight - 1,
                                         box.boxer.Colors[3]);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[0], top.top() + top.height() / 4, 1);
    EXPECT_NEAR(rows[1], bottom.top() + bottom.height() * 3 / 4, 1);
    // The first panel's value axis and the box's one time axis are kept.
    const TCellAxes* axes = box.boxer.DrawnAxes(0);
    ASSERT_NE(axes, nullptr);
    EXPECT_EQ(axes->ValueUnit, "nA");
    EXPECT_EQ(axes->TimeUnit, "ms");
    EXPECT_FALSE(axes->TimeTicks.empty());
}

TEST_F(Stack, TheReadoutNamesTheChannelUnderTheMouse) {
    const QRect bottom = Panel(1);
    const TMouseReadout r = box.boxer.ReadoutAt({o.x() + 50, bottom.center().y()});
    EXPECT_EQ(r.Trace, 0);
    EXPECT_EQ(r.Channel, voltage.get());
    ASSERT_TRUE(r.Probe.Valid);
    EXPECT_DOUBLE_EQ(r.Probe.Value, -500);
    EXPECT_EQ(ReadoutText(current.get(), r).toStdString(),
              "Trace 1, Vm: " + QString::number(r.Probe.Time, 'g', 6).toStdString() +
                  " ms, -500 mV");
    EXPECT_EQ(box.boxer.ReadoutAt({o.x() + 50, Panel(0).center().y()}).Channel, current.get());
}

TEST_F(Stack, TimeIsSharedAndValuesAreEachChannelsOwn) {
    const QRect bottom = Panel(1);
    const QPoint inBottom(o.x() + 100, bottom.top() + bottom.height() * 3 / 4);
    box.Wheel(inBottom, 1, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(voltage->ViewState().ViewScale.Y, 1.25f);
    EXPECT_FLOAT_EQ(box.boxer.ViewScale.Y, 1);
    // The zoom kept the voltage trace under the pointer.
    const int x = o.x() + box.boxer.CellWidth / 2;
    EXPECT_EQ(RowsOf(box, x, bottom.top(), bottom.bottom(), box.boxer.Colors[3]).size(), 1u);
    EXPECT_NEAR(RowsOf(box, x, bottom.top(), bottom.bottom(), box.boxer.Colors[3]).at(0),
                inBottom.y(), 1);
    // A drag in the top panel pans time for both, values for the current only.
    const float voltageShift = voltage->ViewState().ViewShift.Y;
    box.Drag({o.x() + 100, Panel(0).center().y()}, {o.x() + 130, Panel(0).center().y() + 10},
             Qt::LeftButton);
    EXPECT_FLOAT_EQ(box.boxer.ViewShift.X, 30.0f / float(box.boxer.CellWidth));
    EXPECT_FLOAT_EQ(box.boxer.ViewShift.Y, -10.0f / float(Panel(0).height()));
    EXPECT_FLOAT_EQ(voltage->ViewState().ViewShift.Y, voltageShift);
}

TEST_F(Stack, OnlyChannelsWithAsManySweepsStackAndAFreedOneLeaves) {
    auto other = LevelBlock("Other", "pA", 3, 0, 0);
    box.boxer.SetChannels({current.get(), voltage.get(), other.get()});
    EXPECT_EQ(box.boxer.StackedChannels(), (std::vector<TBlock*>{current.get(), voltage.get()}));
    voltage.reset(); // the store frees a channel
    EXPECT_EQ(box.boxer.Channels(), (std::vector<TBlock*>{current.get(), other.get()}));
    EXPECT_EQ(box.boxer.StackedChannels(), std::vector<TBlock*>{current.get()});
    box.boxer.Paint(); // and nothing is drawn from the freed one
    box.boxer.SetChannelsTogether(false);
    EXPECT_EQ(box.boxer.StackedChannels(), std::vector<TBlock*>{current.get()});
}

namespace {

struct Overlay : ::testing::Test {
    void SetUp() override {
        box.boxer.MeanOf = [this](const TBlock& b, const std::vector<std::int32_t>& traces) {
            ++Means;
            auto mean = std::make_unique<TTrace>(101, 1, dtSmallInt);
            mean->SetSegment(0, {100, 101});
            std::int64_t sum = 0;
            for (const std::int32_t t : traces)
                sum += b.Items(t)->Get(0);
            for (int i = 0; i <= 100; ++i)
                mean->Put(i, static_cast<std::int16_t>(sum / std::int64_t(traces.size())));
            return mean;
        };
        box.boxer.SetBlock(block.get());
    }
    void TearDown() override { box.boxer.SetBlock(nullptr); }
    // The rows of the box's middle column in the colour.
    std::vector<int> Rows(TColor color) {
        const QPoint o = box.boxer.CellOrigin(0, 0);
        return RowsOf(box, o.x() + box.boxer.CellWidth / 2, o.y(), o.y() + box.boxer.CellHeight - 1,
                      color);
    }
    int RowOfLevel(int level) {
        const QRect plot = box.boxer.PanelRect(box.boxer.ItemIndex, 0, box.boxer.CellGap,
                                               box.boxer.CellGap);
        return plot.top() + static_cast<int>(std::lround((1000.0 - level) / 2000 * plot.height()));
    }

    WithDrawing drawing;
    Box box{600, 400};
    // Levels -600, -300, 0, 300, 600: their mean is 0.
    std::unique_ptr<TBlock> block = LevelBlock("Im", "pA", 5, -600, 300);
    int Means = 0;
};

} // namespace

TEST_F(Overlay, TheSweepsLiePaleUnderTheCurrentOneAndTheirMean) {
    box.boxer.SetItemIndex(1);
    box.boxer.SetOverlay(true);
    EXPECT_TRUE(box.boxer.SingleSweep());
    EXPECT_EQ(box.boxer.CellWidth, 600 - 2 * box.boxer.CellGap);
    // Current (level -300) strong, mean (0) in the mean colour, the other
    // three pale: each at its own row.
    ASSERT_EQ(Rows(box.boxer.Colors[3]).size(), 1u);
    EXPECT_NEAR(Rows(box.boxer.Colors[3])[0], RowOfLevel(-300), 1);
    ASSERT_EQ(Rows(box.boxer.Colors[4]).size(), 1u);
    EXPECT_NEAR(Rows(box.boxer.Colors[4])[0], RowOfLevel(0), 1);
    const QPoint o = box.boxer.CellOrigin(0, 0);
    const QRgb paleAtTop = box.Pixel(o.x() + box.boxer.CellWidth / 2, RowOfLevel(600));
    EXPECT_NE(paleAtTop, Rgb(box.boxer.Colors[0]));
    EXPECT_NE(paleAtTop, Rgb(box.boxer.Colors[3]));
    // The keys step the strong sweep through the others.
    box.Key(Qt::Key_Up);
    EXPECT_NEAR(Rows(box.boxer.Colors[3]).at(0), RowOfLevel(-600), 1);
    EXPECT_EQ(Means, 1); // the mean is made once for its traces
}

TEST_F(Overlay, MarkedSweepsAloneAreLaidOverAndAveraged) {
    block->Items(3)->Marked = true;
    block->Items(4)->Marked = true;
    box.boxer.SetItemIndex(3);
    box.boxer.SetOverlay(true);
    // The mean of 300 and 600 is 450; level -600 (unmarked) is not drawn.
    EXPECT_NEAR(Rows(box.boxer.Colors[4]).at(0), RowOfLevel(450), 1);
    const QPoint o = box.boxer.CellOrigin(0, 0);
    EXPECT_EQ(box.Pixel(o.x() + box.boxer.CellWidth / 2, RowOfLevel(-600)), Rgb(box.boxer.Colors[0]));
    // A new mark makes a new mean.
    box.boxer.SetMarked(0, true);
    box.boxer.Paint();
    EXPECT_EQ(Means, 2);
    EXPECT_NEAR(Rows(box.boxer.Colors[4]).at(0), RowOfLevel(100), 1);
}

TEST_F(Overlay, EscOrADoubleClickEndsItAndTheGridComesBack) {
    std::vector<TBlockViewerChange> told;
    box.boxer.OnChange = [&](TCustomViewer*, TBlockViewerChange what) { told.push_back(what); };
    box.boxer.SetOverlay(true);
    EXPECT_EQ(told.back(), bvcViewMode);
    box.Key(Qt::Key_Escape);
    EXPECT_FALSE(box.boxer.Overlay());
    EXPECT_FALSE(box.boxer.SingleSweep());
    EXPECT_EQ(box.boxer.PageSize, 6);
    EXPECT_EQ(told.back(), bvcViewMode);
    box.boxer.SetOverlay(true);
    box.DoubleClick({50, 50});
    EXPECT_FALSE(box.boxer.Overlay());
    // Without a block there is nothing to lay over.
    box.boxer.SetBlock(nullptr);
    box.boxer.SetOverlay(true);
    EXPECT_FALSE(box.boxer.Overlay());
    box.boxer.OnChange = nullptr; // told lives no longer than this test
}

TEST_F(Stack, ARectangleZoomsOnlyTimeOverStackedChannels) {
    box.Drag(o + QPoint(100, 40), o + QPoint(200, 80), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_NEAR(box.boxer.ViewScale.X, float(box.boxer.CellWidth) / 100, 1e-4);
    EXPECT_FLOAT_EQ(box.boxer.ViewScale.Y, 1);
    EXPECT_FLOAT_EQ(box.boxer.ViewShift.Y, 0);
}

// The overlay draws below the label lines: the wheel zooms values about
// the pointer there as well.
TEST_F(Overlay, CtrlWheelKeepsTheSweepUnderThePointer) {
    box.boxer.SetItemIndex(0);
    box.boxer.SetOverlay(true);
    const int row = RowOfLevel(-600);
    const QPoint o = box.boxer.CellOrigin(0, 0);
    box.Wheel({o.x() + 100, row}, 2, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(box.boxer.ViewScale.Y, 1.25f * 1.25f);
    ASSERT_EQ(Rows(box.boxer.Colors[3]).size(), 1u);
    EXPECT_NEAR(Rows(box.boxer.Colors[3])[0], row, 1);
}

// The program names a block's channels when the boxer tells it of the new
// block; a switch of blocks is still one repaint, not one for the block
// and another for its channels.
TEST(StackRepaint, ABlockSwitchThatNamesItsChannelsPaintsOnce) {
    WithDrawing drawing;
    Box box{600, 400};
    auto first = BlockOf(3), second = BlockOf(3);
    box.boxer.SetChannelsTogether(true);
    box.boxer.OnChange = [&](TCustomViewer*, TBlockViewerChange what) {
        if (what == bvcBlock && box.boxer.Block())
            box.boxer.SetChannels({first.get(), second.get()});
    };
    box.Paints = 0;
    box.boxer.SetBlock(first.get());
    EXPECT_EQ(box.Paints, 1);
    EXPECT_EQ(box.boxer.StackedChannels().size(), 2u);
    box.boxer.OnChange = nullptr;
    box.boxer.SetBlock(nullptr);
}
