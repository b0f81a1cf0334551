// The boxer for real under the offscreen platform: geometry, keys, the
// scroll bar, the zoom and marking drags, labels, frames and pixels.
#include "plotaux.h"
#include "qelBoxer.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>
#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace velmora;

namespace {

std::unique_ptr<TBlock> BlockOf(int traces) {
    auto block = std::make_unique<TBlock>();
    for (int i = 0; i < traces; ++i)
        block->Add(std::make_unique<TTrace>(4, 1, dtSmallInt));
    return block;
}

// A boxer whose drawing area (without the scroll bar) has the given size.
struct Box {
    explicit Box(int clientWidth = 400, int clientHeight = 300) {
        const int bar = boxer.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        boxer.resize(clientWidth + bar, clientHeight);
        boxer.show(); // a hidden widget gets its resize only when shown
        boxer.OnChange = [this](TCustomViewer*, TBlockViewerChange what) {
            Changes.push_back(what);
        };
        boxer.OnPaint = [this](TCustomViewer*) { ++Paints; };
    }
    void Key(int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&boxer, &press);
    }
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QMouseEvent event(type, QPointF(at), QPointF(boxer.mapToGlobal(at)), button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button, modifiers);
        QApplication::sendEvent(&boxer, &event);
    }
    void Drag(QPoint from, QPoint to, Qt::MouseButton button,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        Mouse(QEvent::MouseButtonPress, from, button, modifiers);
        Mouse(QEvent::MouseMove, (from + to) / 2, button, modifiers);
        Mouse(QEvent::MouseMove, to, button, modifiers);
        Mouse(QEvent::MouseButtonRelease, to, button, modifiers);
    }
    QRgb Pixel(int x, int y) const { return boxer.Image().pixel(x, y) & 0xFFFFFF; }

    TBoxer boxer;
    std::vector<TBlockViewerChange> Changes;
    int Paints = 0;
};

QRgb Rgb(TColor color) {
    return ToQColor(color).rgb() & 0xFFFFFF;
}

} // namespace

TEST(Boxer, CellGeometryFollowsTheClientArea) {
    Box box(400, 300);
    EXPECT_EQ(box.boxer.CellWidth, 126);
    EXPECT_EQ(box.boxer.CellHeight, 142);
    EXPECT_EQ(box.boxer.CellOrigin(2, 1), QPoint(267, 152));
    EXPECT_EQ(box.boxer.Image().size(), QSize(400, 300));
    box.boxer.SetGrid(1, 1);
    EXPECT_EQ(box.boxer.CellWidth, 390);
    EXPECT_EQ(box.boxer.PageSize, 1);
}

TEST(Boxer, GridOutsideOneToThirtyIsRefusedAndTheSameGridDoesNothing) {
    Box box;
    const int paints = box.Paints;
    box.boxer.SetGrid(3, 2);
    box.boxer.SetGrid(0, 2);
    box.boxer.SetGrid(3, 0);
    box.boxer.SetGrid(31, 2);
    EXPECT_EQ(box.boxer.ColCount(), 3);
    EXPECT_EQ(box.boxer.RowCount(), 2);
    EXPECT_EQ(box.Paints, paints);
    box.boxer.SetGrid(4, 3);
    EXPECT_EQ(box.boxer.PageSize, 12);
    EXPECT_EQ(box.Paints, paints + 1);
}

TEST(Boxer, CellsShowTracesRowByRowFromTheFirstShown) {
    Box box;
    auto block = BlockOf(10);
    box.boxer.SetBlock(block.get());
    box.boxer.TopIndex = 6;
    std::vector<int> shown;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            shown.push_back(box.boxer.CellToIndex(c, r));
    EXPECT_EQ(shown, (std::vector<int>{6, 7, 8, 9, -1, -1}));
    int x = 0, y = 0;
    EXPECT_TRUE(box.boxer.IndexToCell(9, x, y));
    EXPECT_EQ(QPoint(x, y), box.boxer.CellOrigin(0, 1));
    EXPECT_FALSE(box.boxer.IndexToCell(5, x, y));
    box.boxer.SetBlock(nullptr);
}

TEST(Boxer, KeysMoveTheCurrentTraceAndTurnThePage) {
    Box box;
    auto block = BlockOf(10);
    box.boxer.SetBlock(block.get());
    box.boxer.SetItemIndex(5);
    EXPECT_EQ(box.boxer.TopIndex, 0);
    box.Key(Qt::Key_Down);
    EXPECT_EQ(box.boxer.ItemIndex, 6);
    EXPECT_EQ(box.boxer.TopIndex, 6);
    box.Key(Qt::Key_PageUp);
    EXPECT_EQ(box.boxer.ItemIndex, 0);
    EXPECT_EQ(box.boxer.TopIndex, 0);
    box.Key(Qt::Key_End);
    EXPECT_EQ(box.boxer.ItemIndex, 9);
    box.Key(Qt::Key_PageDown); // clamped at the end: nothing changes
    EXPECT_EQ(box.boxer.ItemIndex, 9);
    box.Key(Qt::Key_Home);
    EXPECT_EQ(box.boxer.ItemIndex, 0);
    box.Key(Qt::Key_Up);
    EXPECT_EQ(box.boxer.ItemIndex, 0);
    EXPECT_EQ(box.boxer.ScrollBar()->value(), 0);
    box.boxer.SetBlock(nullptr);
}

TEST(Boxer, TheScrollBarFollowsAndMovesTheCurrentTrace) {
    Box box;
    auto block = BlockOf(10);
    box.boxer.SetBlock(block.get());
    QScrollBar* bar = box.boxer.ScrollBar();
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 9);
    EXPECT_EQ(bar->pageStep(), 6);
    EXPECT_TRUE(bar->isEnabled());
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(box.boxer.ItemIndex, 6);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(box.boxer.ItemIndex, 5);
    box.boxer.SetItemIndex(3);
    EXPECT_EQ(bar->value(), 3);
    auto single = BlockOf(1);
    box.boxer.SetBlock(single.get());
    EXPECT_FALSE(bar->isEnabled()); // nothing to scroll: disabled, not hidden
    EXPECT_TRUE(bar->isVisibleTo(&box.boxer));
    box.boxer.SetBlock(nullptr);
}

TEST(Boxer, CtrlLeftDragZoomsTheRectangleIntoTheCellAndLeavesNoTrace) {
    Box box(110, 110); // one cell of 100 x 100 with gap 5
    box.boxer.SetGrid(1, 1);
    ASSERT_EQ(box.boxer.CellWidth, 100);
    auto block = BlockOf(1);
    box.boxer.SetBlock(block.get());
    const QImage before = box.boxer.Image().copy();
    box.Mouse(QEvent::MouseButtonPress, {20, 30}, Qt::LeftButton, Qt::ControlModifier);
    box.Mouse(QEvent::MouseMove, {70, 80}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_NE(box.boxer.Image(), before); // the rubber band shows
    box.Changes.clear();
    box.Mouse(QEvent::MouseButtonRelease, {70, 80}, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_FLOAT_EQ(box.boxer.ViewScale.X, 2);
    EXPECT_FLOAT_EQ(box.boxer.ViewScale.Y, 2);
    EXPECT_FLOAT_EQ(box.boxer.ViewShift.X, -0.3f);
    EXPECT_FLOAT_EQ(box.boxer.ViewShift.Y, 0);
    EXPECT_EQ(box.Changes, std::vector<TBlockViewerChange>{bvcView});
    // With Shift held too the press is no zoom press.
    box.boxer.SetView(1, 1, 0, 0);
    box.Drag({20, 30}, {70, 80}, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FLOAT_EQ(box.boxer.ViewScale.X, 1);
    box.boxer.SetBlock(nullptr);
}

TEST(Boxer, RightDragFlipsTheMarksOfTheCellsWithoutNotifying) {
    Box box;
    box.boxer.MarkBtns = ssRight;
    auto block = BlockOf(10);
    box.boxer.SetBlock(block.get());
    block->Items(1)->Marked = true;
    box.Changes.clear();
    const int paints = box.Paints;
    box.Drag(box.boxer.CellOrigin(0, 0) + QPoint(10, 10),
             box.boxer.CellOrigin(2, 0) + QPoint(10, 10), Qt::RightButton);
    EXPECT_TRUE(block->Items(0)->Marked);
    EXPECT_FALSE(block->Items(1)->Marked);
    EXPECT_TRUE(block->Items(2)->Marked);
    EXPECT_FALSE(block->Items(3)->Marked);
    EXPECT_TRUE(box.Changes.empty());
    EXPECT_EQ(box.Paints, paints); // only the cells were drawn again
    // Released beyond the grid: clamped to its last column and row.
    box.Drag(box.boxer.CellOrigin(1, 1) + QPoint(5, 5), {5000, 5000}, Qt::RightButton);
    EXPECT_TRUE(block->Items(4)->Marked);
    EXPECT_TRUE(block->Items(5)->Marked);
    EXPECT_FALSE(block->Items(3)->Marked);
    box.boxer.SetBlock(nullptr);
}

TEST(Boxer, LabelsCarryMarkNumberTimeAndComment) {
    Box box;
    auto block = BlockOf(6);
    box.boxer.SetBlock(block.get());
    TTrace& t = *block->Items(4);
    t.Marked = true;
    t.Time = 0.5; // noon
    const std::string time = LongTimeText(0.5);
    EXPECT_NE(time.find("12"), std::string::npos);
    EXPECT_EQ(box.boxer.TraceLabel(4, true), "*5: " + time + "\rNO comments");
    box.boxer.ShowTime = false;
    t.Comment = "washout";
    EXPECT_EQ(box.boxer.TraceLabel(4, true), "*5: washout");
    box.boxer.MarkChar = '\0';
    box.boxer.ShowNumber = false;
    EXPECT_EQ(box.boxer.TraceLabel(4, true), "washout");
    // Cut to the cell's width with "...".
    t.Comment = std::string(200, 'W');
    const std::string cut = box.boxer.TraceLabel(4, false);
    ASSERT_GE(cut.size(), 3u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "...");
    EXPECT_LE(box.boxer.Canvas().TextWidth(cut.substr(0, cut.size() - 3)),
              box.boxer.CellWidth - box.boxer.Canvas().TextWidth("...") - box.boxer.CellGap);
    box.boxer.CellWidth = 3;
    EXPECT_EQ(box.boxer.TraceLabel(4, false), "...");
    box.boxer.SetBlock(nullptr);
    EXPECT_EQ(box.boxer.TraceLabel(0, false), "");
}

TEST(Boxer, TicksGrowWithTheCell) {
    for (int width : {150, 450}) {
        Box box(width * 3 + 20, 300);
        auto block = BlockOf(1);
        box.boxer.SetBlock(block.get());
        const int expected = std::max(box.boxer.CellWidth / 100, 3);
        const QPoint o = box.boxer.CellOrigin(1, 0); // no current-cell frame here
        const int y = o.y() + static_cast<int>(std::nearbyint(box.boxer.CellHeight * 0.1L * 5));
        int length = 0;
        while (box.Pixel(o.x() + length, y) == Rgb(box.boxer.Colors[1]))
            ++length;
        EXPECT_EQ(length, expected) << "cell width " << box.boxer.CellWidth;
        box.boxer.SetBlock(nullptr);
    }
}

TEST(Boxer, TheCurrentCellIsFramedAndTheFocusMarkComesAndGoes) {
    Box box;
    auto block = BlockOf(6);
    box.boxer.SetBlock(block.get());
    box.boxer.SetItemIndex(1);
    const QPoint o = box.boxer.CellOrigin(1, 0);
    const QPoint corner = o - QPoint(1, 1);
    // Without the focus the lime frame carries the dotted mark: some of its
    // pixels are inverted.
    int plain = 0, inverted = 0;
    for (int x = corner.x(); x < corner.x() + 20; ++x)
        (box.Pixel(x, corner.y()) == Rgb(clLime) ? plain : inverted)++;
    EXPECT_GT(plain, 0);
    EXPECT_GT(inverted, 0);
    // Moving on redraws the old cell's border plain and frames the new one.
    box.boxer.SetItemIndex(2);
    EXPECT_EQ(box.Pixel(corner.x() + 10, corner.y()), Rgb(box.boxer.Colors[1]));
    EXPECT_EQ(box.Pixel(box.boxer.CellOrigin(2, 0).x() + 10, corner.y()) == Rgb(clLime) ||
                  box.Pixel(box.boxer.CellOrigin(2, 0).x() + 11, corner.y()) == Rgb(clLime),
              true);
    box.boxer.SetBlock(nullptr);
}

TEST(Boxer, MarkingOneTraceRepaintsOnlyItsCell) {
    Box box;
    auto block = BlockOf(6);
    box.boxer.SetBlock(block.get());
    const QImage before = box.boxer.Image().copy();
    const int paints = box.Paints;
    box.boxer.SetMarked(4, true);
    EXPECT_EQ(box.Paints, paints);
    EXPECT_TRUE(block->Items(4)->Marked);
    const QPoint o = box.boxer.CellOrigin(1, 1);
    const QRect cell(o, QSize(box.boxer.CellWidth, box.boxer.CellHeight));
    int changedOutside = 0, changedInside = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != box.boxer.Image().pixel(x, y))
                (cell.contains(x, y) ? changedInside : changedOutside)++;
    EXPECT_EQ(changedOutside, 0);
    EXPECT_GT(changedInside, 0); // the label turned to the marked colour
    box.boxer.SetBlock(nullptr);
}

// With plotaux's routine the cells show their traces, a marked one in the
// marked colour; every cell keeps its trace inside.
TEST(Boxer, TracesAreDrawnInTheirCellsInTheirColours) {
    DrawProc() = reinterpret_cast<TDrawProc>(AddrDrawProc(0));
    ASSERT_NE(DrawProc(), nullptr);
    EXPECT_EQ(AddrDrawProc(1), nullptr);
    Box box;
    box.boxer.ShowNumber = box.boxer.ShowTime = box.boxer.ShowComment = false;
    auto block = BlockOf(6);
    block->YMin = -100;
    block->YMax = 100;
    for (int t = 0; t < 6; ++t) {
        TTrace& trace = *block->Items(t);
        trace.SetCount(200);
        trace.SetTimeCount(1);
        trace.SetSegment(0, {100, 200});
        for (int i = 0; i < 200; ++i)
            trace.Put(i, (i % 50) * 4 - 100);
    }
    block->Items(3)->Marked = true;
    box.boxer.SetBlock(block.get());
    auto count = [&](int col, int row, TColor color) {
        const QPoint o = box.boxer.CellOrigin(col, row);
        int n = 0;
        for (int y = o.y(); y < o.y() + box.boxer.CellHeight; ++y)
            for (int x = o.x(); x < o.x() + box.boxer.CellWidth; ++x)
                n += box.Pixel(x, y) == Rgb(color);
        return n;
    };
    EXPECT_GT(count(1, 0, clBlue), box.boxer.CellWidth);
    EXPECT_EQ(count(1, 0, clRed), 0);
    EXPECT_GT(count(0, 1, clRed), box.boxer.CellWidth);
    box.boxer.SetMarked(3, false);
    EXPECT_EQ(count(0, 1, clRed), 0);
    box.boxer.SetBlock(nullptr);
    DrawProc() = nullptr;
}

// A grid change repaints the whole image: no pixel of the old borders,
// ticks or traces stays in the gaps of the new layout.
TEST(Boxer, AGridChangeRepaintsTheGaps) {
    DrawProc() = reinterpret_cast<TDrawProc>(AddrDrawProc(0));
    for (const auto& [from, to] :
         {std::pair{QSize(5, 4), QSize(2, 1)}, std::pair{QSize(1, 1), QSize(3, 2)},
          std::pair{QSize(7, 7), QSize(3, 3)}}) {
        SCOPED_TRACE(std::to_string(from.width()) + "x" + std::to_string(from.height()));
        Box box;
        auto block = BlockOf(60);
        for (int t = 0; t < 60; ++t)
            for (int i = 0; i < 4; ++i)
                block->Items(t)->Put(i, i * 300 - 400);
        box.boxer.SetGrid(static_cast<std::uint8_t>(from.width()),
                          static_cast<std::uint8_t>(from.height()));
        box.boxer.SetBlock(block.get());
        box.boxer.SetGrid(static_cast<std::uint8_t>(to.width()),
                          static_cast<std::uint8_t>(to.height()));
        // Every pixel outside the new cells' borders is the box colour.
        QRegion cells;
        for (int r = 0; r < box.boxer.RowCount(); ++r)
            for (int c = 0; c < box.boxer.ColCount(); ++c)
                cells += QRect(box.boxer.CellOrigin(c, r) - QPoint(1, 1),
                               QSize(box.boxer.CellWidth + 2, box.boxer.CellHeight + 2));
        int stale = 0;
        const QImage& image = box.boxer.Image();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                stale +=
                    !cells.contains(QPoint(x, y)) && box.Pixel(x, y) != Rgb(box.boxer.Colors[0]);
        EXPECT_EQ(stale, 0);
        box.boxer.SetBlock(nullptr);
    }
    DrawProc() = nullptr;
}

// Focus in draws the current cell's frame solid; focus out lays the dotted
// mark over it.
TEST(Boxer, FocusInAndOutRedrawTheCurrentFrame) {
    Box box;
    auto block = BlockOf(6);
    box.boxer.SetBlock(block.get());
    box.boxer.activateWindow();
    box.boxer.setFocus();
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(&box.boxer, &in);
    const QPoint corner = box.boxer.CellOrigin(0, 0) - QPoint(1, 1);
    auto limeRun = [&] {
        int n = 0;
        for (int x = corner.x(); x < corner.x() + 20; ++x)
            n += box.Pixel(x, corner.y()) == Rgb(clLime);
        return n;
    };
    EXPECT_EQ(limeRun(), 20);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&box.boxer, &out);
    EXPECT_GT(limeRun(), 0);
    EXPECT_LT(limeRun(), 20);
    box.boxer.SetBlock(nullptr);
}

// Blocks no recording should hold are drawn without a crash, a hang or a
// division by zero, and nothing lands outside the cells.
TEST(Boxer, DamagedBlocksAreDrawnSafely) {
    DrawProc() = reinterpret_cast<TDrawProc>(AddrDrawProc(0));
    Box box;
    TBlock block;
    block.YMin = block.YMax = 3;                           // an empty value range
    block.Add(std::make_unique<TTrace>(0, 1, dtSmallInt)); // no sample
    block.Add(std::make_unique<TTrace>(1, 1, dtSmallInt)); // one sample
    TTrace* times = block.Add(std::make_unique<TTrace>(50, -1, dtSingle));
    for (int i = 0; i < 50; ++i) {
        times->SetSampleTime(i, (i % 7) * 0.5L); // not increasing
        times->Put(i, i % 3 ? 1.0L : std::numeric_limits<long double>::quiet_NaN());
    }
    TTrace* wild = block.Add(std::make_unique<TTrace>(5000, 1, dtExtended));
    wild->SetSegment(0, {10, 5000});
    for (int i = 0; i < 5000; ++i)
        wild->Put(i, i % 2 ? std::numeric_limits<long double>::infinity() : -1e300L);
    block.ViewScale = {0, 0}; // a stored view state with scale 0
    box.boxer.LoadViewState(&block);
    box.boxer.SetBlock(&block);
    box.boxer.SetViewMode(2);
    box.boxer.SetViewMode(3);
    box.boxer.SetView(1, 1, 0, 0);
    // The gaps between cells keep the background.
    const QPoint o = box.boxer.CellOrigin(1, 0);
    for (int y = 0; y < box.boxer.Image().height(); ++y)
        EXPECT_EQ(box.Pixel(o.x() - 3, y), Rgb(box.boxer.Colors[0])) << y;
    box.boxer.SetBlock(nullptr);
    DrawProc() = nullptr;
}
