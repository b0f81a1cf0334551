// The boxer for real under the offscreen platform: geometry, keys, the
// scroll bar, the zoom and marking drags, labels, frames and pixels.
#include "BoxerFixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>
#include <QStyle>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

using namespace velmora;
using namespace velmora::test;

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

// A click in a box moves the focus frame there, reported as a new current
// trace; a click between boxes or past the last trace moves nothing.
TEST(Boxer, AClickInABoxMakesItsTraceCurrent) {
    Box box;
    box.boxer.MarkBtns = ssRight;
    auto block = BlockOf(5);
    box.boxer.SetBlock(block.get());
    box.boxer.SetGrid(3, 2);
    ASSERT_EQ(box.boxer.ItemIndex, 0);
    box.Changes.clear();
    const QPoint inside(10, 10);
    box.Mouse(QEvent::MouseButtonPress, box.boxer.CellOrigin(1, 1) + inside, Qt::LeftButton);
    box.Mouse(QEvent::MouseButtonRelease, box.boxer.CellOrigin(1, 1) + inside, Qt::LeftButton);
    EXPECT_EQ(box.boxer.ItemIndex, 4);
    EXPECT_EQ(box.Changes, std::vector<TBlockViewerChange>{bvcItemIndex});
    EXPECT_FALSE(block->Items(4)->Marked) << "a left click does not mark";
    // The lime frame is drawn around the new current box.
    const QPoint corner = box.boxer.CellOrigin(1, 1) - QPoint(1, 1);
    EXPECT_TRUE(box.Pixel(corner.x() + 10, corner.y()) == Rgb(clLime) ||
                box.Pixel(corner.x() + 11, corner.y()) == Rgb(clLime));
    // The right button marks and moves the focus as well.
    box.Mouse(QEvent::MouseButtonPress, box.boxer.CellOrigin(0, 0) + inside, Qt::RightButton);
    box.Mouse(QEvent::MouseButtonRelease, box.boxer.CellOrigin(0, 0) + inside, Qt::RightButton);
    EXPECT_EQ(box.boxer.ItemIndex, 0);
    EXPECT_TRUE(block->Items(0)->Marked);
    // The empty sixth box and the gap between boxes leave it.
    box.Changes.clear();
    box.Mouse(QEvent::MouseButtonPress, box.boxer.CellOrigin(2, 1) + inside, Qt::LeftButton);
    box.Mouse(QEvent::MouseButtonRelease, box.boxer.CellOrigin(2, 1) + inside, Qt::LeftButton);
    const QPoint gap = box.boxer.CellOrigin(1, 0) - QPoint(box.boxer.CellGap / 2 + 1, -10);
    box.Mouse(QEvent::MouseButtonPress, gap, Qt::LeftButton);
    box.Mouse(QEvent::MouseButtonRelease, gap, Qt::LeftButton);
    EXPECT_EQ(box.boxer.ItemIndex, 0);
    EXPECT_TRUE(box.Changes.empty());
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

// One boxer made narrow, then wide: the ticks grow with the cell and
// move to their new places.
TEST(Boxer, TicksGrowWithTheCell) {
    Box box;
    auto block = BlockOf(1);
    box.boxer.SetBlock(block.get());
    const int bar = box.boxer.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (int width : {150, 450, 150}) {
        box.boxer.resize(width * 3 + 20 + bar, 300);
        QCoreApplication::processEvents();
        const int w = box.boxer.CellWidth, h = box.boxer.CellHeight;
        SCOPED_TRACE(testing::Message() << "cell " << w << " x " << h);
        const QPoint o = box.boxer.CellOrigin(1, 0); // no current-cell frame here
        const QRgb ink = Rgb(box.boxer.Colors[1]);
        // The middle tick of the left edge, as long as the cell allows.
        const int y = o.y() + static_cast<int>(std::nearbyint(h * 0.1L * 5));
        int length = 0;
        while (box.Pixel(o.x() + length, y) == ink)
            ++length;
        EXPECT_EQ(length, std::max(w / 100, 3));
        // The middle tick of the bottom edge, at the middle of this width.
        const int x = o.x() + static_cast<int>(std::nearbyint(w * 0.1L * 5));
        EXPECT_EQ(box.Pixel(x, o.y() + h - 1), ink);
        EXPECT_NE(box.Pixel(x - 2, o.y() + h - 1), ink);
        EXPECT_NE(box.Pixel(x + 2, o.y() + h - 1), ink);
    }
    box.boxer.SetBlock(nullptr);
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

// An add-on's cell painter draws over every box of the page, at the box's
// origin and cut to it, also when one box is repainted alone, until it is
// removed.
TEST(Boxer, CellPaintersDrawOverEachBoxUntilRemoved) {
    Box box;
    auto block = BlockOf(8);
    box.boxer.SetBlock(block.get());
    std::vector<std::pair<int, QPoint>> calls;
    int owner = 0;
    box.boxer.AddCellPainter(&owner, [&](TBoxer&, QPainter& painter, int index, QPoint origin) {
        calls.emplace_back(index, origin);
        // Past the box on every side: only the box's own pixels change.
        painter.fillRect(QRect(origin - QPoint(20, 20), QSize(2000, 2000)), Qt::magenta);
    });
    box.boxer.Paint();
    ASSERT_EQ(calls.size(), 6u); // the 3 x 2 boxes of the first page
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(calls[std::size_t(k)].first, k);
        EXPECT_EQ(calls[std::size_t(k)].second, box.boxer.CellOrigin(k % 3, k / 3));
    }
    const QImage image = box.boxer.Image();
    const QPoint o = box.boxer.CellOrigin(1, 0);
    EXPECT_EQ(QColor(image.pixel(o + QPoint(3, 3))), QColor(Qt::magenta));
    EXPECT_NE(QColor(image.pixel(o - QPoint(2, 2))), QColor(Qt::magenta)) << "painted past its box";
    calls.clear();
    box.boxer.SetMarked(4, true);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, 4);
    box.boxer.RemoveCellPainter(&owner);
    calls.clear();
    box.boxer.Paint();
    EXPECT_TRUE(calls.empty());
    EXPECT_NE(QColor(box.boxer.Image().pixel(o + QPoint(3, 3))), QColor(Qt::magenta));
    box.boxer.SetBlock(nullptr);
}

// With plotaux's routine the cells show their traces, a marked one in the
// marked colour; every cell keeps its trace inside.
TEST(Boxer, TracesAreDrawnInTheirCellsInTheirColours) {
    DrawProc() = reinterpret_cast<TDrawProc>(AddrDrawProc(0));
    ASSERT_NE(DrawProc(), nullptr);
    for (int kind = 1; kind <= 3; ++kind)
        EXPECT_NE(AddrDrawProc(kind), nullptr) << "kind " << kind;
    EXPECT_EQ(AddrDrawProc(4), nullptr);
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


// The numbers along both axes are round, carry the block's units and ms,
// and sit where the view puts those values, whatever the zoom and shift.
namespace {

struct TAxisCase {
    const char* Name;
    TFPoint Scale, Shift;
};

// Where a physical value and a time (ms) land in the box at (left, top):
// the view mapping written out independently of the drawing core.
double ExpectedY(const TBoxer& b, int top, const TAxisCase& c, double value) {
    const double stored = value / 0.5;
    return top + b.CellHeight * (0.5 - c.Shift.Y) - b.CellHeight * c.Scale.Y * stored / 2000;
}
double ExpectedX(const TBoxer& b, int left, const TAxisCase& c, double fraction) {
    return left + b.CellWidth * c.Shift.X + b.CellWidth * c.Scale.X * fraction;
}

// True when v is k x (1, 2 or 5) x 10^n for the step between ticks.
bool RoundStep(double step) {
    const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (std::fabs(step - m * power) < 1e-9 * power)
            return true;
    return false;
}

void ExpectRoundTicks(const std::vector<TAxisTick>& ticks, const std::string& unit) {
    ASSERT_GE(ticks.size(), 2u);
    const double step = ticks[1].Value - ticks[0].Value;
    EXPECT_TRUE(RoundStep(step)) << step;
    for (std::size_t k = 0; k < ticks.size(); ++k) {
        // The text is the value, the last with the unit.
        const std::string expected = k + 1 == ticks.size() ? " " + unit : "";
        const std::string& text = ticks[k].Text;
        ASSERT_GE(text.size(), expected.size());
        EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
        EXPECT_NEAR(std::stod(text), ticks[k].Value, 1e-9 + std::fabs(step) * 1e-6);
        const double ratio = ticks[k].Value / step;
        EXPECT_NEAR(ratio, std::round(ratio), 1e-6);
    }
}

} // namespace

TEST(BoxerAxes, NumbersAndUnitsFollowTheView) {
    WithDrawing drawing;
    const TAxisCase cases[] = {{"Plain", {1, 1}, {0, 0}},
                               {"Zoomed", {2, 4}, {-0.5f, 0.25f}},
                               {"ZoomedOut", {0.5f, 0.25f}, {0.2f, -0.1f}},
                               {"DeepZoom", {50, 80}, {-20, 3}}};
    for (const TAxisCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Box box(1000, 600);
        auto block = RampBlock(6);
        box.boxer.SetBlock(block.get());
        box.boxer.SetView(c.Scale.X, c.Scale.Y, c.Shift.X, c.Shift.Y);
        ASSERT_GE(box.boxer.CellWidth, TBoxer::AxesMinWidth);
        for (int t = 0; t < 6; ++t) {
            SCOPED_TRACE(t);
            const TCellAxes* axes = box.boxer.DrawnAxes(t);
            ASSERT_NE(axes, nullptr);
            EXPECT_EQ(axes->ValueUnit, "pA");
            EXPECT_EQ(axes->TimeUnit, "ms");
            int left = 0, top = 0;
            ASSERT_TRUE(box.boxer.IndexToCell(t, left, top));
            ExpectRoundTicks(axes->ValueTicks, "pA");
            ExpectRoundTicks(axes->TimeTicks, "ms");
            for (const TAxisTick& tick : axes->ValueTicks) {
                EXPECT_NEAR(tick.Pixel, ExpectedY(box.boxer, top, c, tick.Value), 1.01);
                EXPECT_GE(tick.Pixel, top);
                EXPECT_LT(tick.Pixel, top + box.boxer.CellHeight);
            }
            for (const TAxisTick& tick : axes->TimeTicks) {
                EXPECT_NEAR(tick.Pixel, ExpectedX(box.boxer, left, c, tick.Value / 100), 1.01);
                EXPECT_GE(tick.Pixel, left);
                EXPECT_LT(tick.Pixel, left + box.boxer.CellWidth);
            }
        }
        box.boxer.SetBlock(nullptr);
    }
}

// The Linearised mode counts samples on the time axis; the normalised
// modes number their value axis as normalised, 0 to 1 (or 0 to -1 turned
// over), not in units that would be false; a long trace is labelled in
// seconds.
TEST(BoxerAxes, ModesAndLongTracesChangeTheUnits) {
    WithDrawing drawing;
    struct TCase {
        const char* Name;
        std::uint8_t Mode;
        std::int32_t IntervalUs;
        const char* ValueUnit;
        const char* TimeUnit;
        bool ValueNumbers;
    };
    for (const TCase& c : {TCase{"Real", 0, 100, "pA", "ms", true},
                           TCase{"Linearised", 1, 100, "pA", "samples", true},
                           TCase{"PositiveNorma", 2, 100, "normalised", "ms", true},
                           TCase{"NegativeNorma", 3, 100, "normalised", "ms", true},
                           TCase{"LongReal", 0, 20000, "pA", "s", true}}) {
        SCOPED_TRACE(c.Name);
        Box box(1000, 600);
        auto block = RampBlock(2, c.IntervalUs);
        box.boxer.SetBlock(block.get());
        box.boxer.SetViewMode(c.Mode);
        const TCellAxes* axes = box.boxer.DrawnAxes(1);
        ASSERT_NE(axes, nullptr);
        EXPECT_EQ(axes->ValueUnit, c.ValueUnit);
        EXPECT_EQ(axes->TimeUnit, c.TimeUnit);
        EXPECT_EQ(!axes->ValueTicks.empty(), c.ValueNumbers);
        if (c.Mode >= 2) {
            // The ramp's lowest value is 0, its highest 1 (or -1 at the
            // bottom, turned over); a higher value sits higher.
            ExpectRoundTicks(axes->ValueTicks, "normalised");
            for (const TAxisTick& tick : axes->ValueTicks) {
                EXPECT_GE(tick.Value, c.Mode == 2 ? 0 : -1);
                EXPECT_LE(tick.Value, c.Mode == 2 ? 1 : 0);
            }
            EXPECT_GT(axes->ValueTicks.front().Pixel, axes->ValueTicks.back().Pixel);
        }
        ExpectRoundTicks(axes->TimeTicks, c.TimeUnit);
        int left = 0, top = 0;
        box.boxer.IndexToCell(1, left, top);
        // 1001 samples span the box: sample i at i / 1000 of its width,
        // 20 s for the long trace.
        const double full = std::string(c.TimeUnit) == "samples" ? 1000
                            : std::string(c.TimeUnit) == "s"     ? 20
                                                                 : 100;
        for (const TAxisTick& tick : axes->TimeTicks)
            EXPECT_NEAR(tick.Pixel, left + box.boxer.CellWidth * tick.Value / full, 1.01);
        box.boxer.SetBlock(nullptr);
    }
}

// A page turned under a mouse that rests on a box tells the trace now
// there, without a move.
TEST(BoxerReadout, ANewPageUnderTheRestingMouseIsTold) {
    WithDrawing drawing;
    Box box(1000, 600);
    auto block = RampBlock(12);
    box.boxer.SetBlock(block.get());
    std::vector<TMouseReadout> told;
    box.boxer.OnMouseReadout = [&](TMyViewer*, const TMouseReadout& r) { told.push_back(r); };
    const QPoint o = box.boxer.CellOrigin(1, 0); // trace 2 of the first page
    box.Mouse(QEvent::MouseMove, o + QPoint(20, 20), Qt::NoButton);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back().Trace, 1);
    box.Key(Qt::Key_PageDown);
    EXPECT_EQ(told.back().Trace, 7); // the same box on the next page
    box.boxer.SetBlock(nullptr);
}

// The numbers are written after the trace on the box's colour: where a
// value's text stands no trace pixel is left, and its text is there.
TEST(BoxerAxes, NumbersAreNotOverdrawnByTheTrace) {
    WithDrawing drawing;
    Box box(1000, 600);
    box.boxer.ShowNumber = box.boxer.ShowTime = box.boxer.ShowComment = false;
    auto block = RampBlock(1);
    // A flat trace through the middle, where the 0 pA value is written.
    for (int i = 0; i <= 1000; ++i)
        block->Items(0)->Put(i, 0);
    box.boxer.SetBlock(block.get());
    const TCellAxes* axes = box.boxer.DrawnAxes(0);
    ASSERT_NE(axes, nullptr);
    int left = 0, top = 0;
    box.boxer.IndexToCell(0, left, top);
    const TAxisTick* zero = nullptr;
    for (const TAxisTick& tick : axes->ValueTicks)
        if (tick.Value == 0)
            zero = &tick;
    ASSERT_NE(zero, nullptr);
    const int lineHeight = box.boxer.Canvas().TextHeight("W");
    const QRect text(left + 6, zero->Pixel - lineHeight / 2 + 1,
                     box.boxer.Canvas().TextWidth(zero->Text), lineHeight - 2);
    int trace = 0, ink = 0;
    for (int y = text.top(); y <= text.bottom(); ++y)
        for (int x = text.left(); x <= text.right(); ++x) {
            trace += box.Pixel(x, y) == Rgb(box.boxer.Colors[3]);
            ink += box.Pixel(x, y) != Rgb(box.boxer.Colors[0]);
        }
    EXPECT_EQ(trace, 0);
    EXPECT_GT(ink, 0);
    // Beside the text the trace is drawn.
    int beside = 0;
    for (int x = text.right() + 20; x < left + box.boxer.CellWidth; ++x)
        for (int y = zero->Pixel - 1; y <= zero->Pixel + 1; ++y)
            beside += box.Pixel(x, y) == Rgb(box.boxer.Colors[3]);
    EXPECT_GT(beside, 0);
    box.boxer.SetBlock(nullptr);
}

// Small boxes leave the axes to the current one, and they move with it;
// without ShowAxes no box has them.
TEST(BoxerAxes, SmallBoxesLabelOnlyTheCurrentOne) {
    WithDrawing drawing;
    Box box(400, 300);
    auto block = RampBlock(6);
    box.boxer.SetBlock(block.get());
    ASSERT_LT(box.boxer.CellWidth, TBoxer::AxesMinWidth);
    box.boxer.SetItemIndex(1);
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(box.boxer.DrawnAxes(t) != nullptr, t == 1) << t;
    EXPECT_FALSE(box.boxer.DrawnAxes(1)->TimeTicks.empty());
    box.boxer.SetItemIndex(4);
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(box.boxer.DrawnAxes(t) != nullptr, t == 4) << t;
    box.boxer.ShowAxes = false;
    box.boxer.Paint();
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(box.boxer.DrawnAxes(t), nullptr) << t;
    box.boxer.SetBlock(nullptr);
}

// A mouse move over a box reports its trace and the sample nearest the
// time under the pointer, with its physical value; off the boxes, none.
TEST(BoxerReadout, TheMouseReportsTheSampleUnderIt) {
    WithDrawing drawing;
    Box box(1000, 600);
    auto block = RampBlock(6);
    box.boxer.SetBlock(block.get());
    box.boxer.SetView(2, 1, -0.5f, 0); // 25 .. 75 ms across the box
    std::vector<TMouseReadout> told;
    box.boxer.OnMouseReadout = [&](TMyViewer*, const TMouseReadout& r) { told.push_back(r); };
    const QPoint o = box.boxer.CellOrigin(2, 1); // trace 6
    struct TCase {
        int Dx;
        std::int32_t Index;
    };
    const int w = box.boxer.CellWidth;
    for (const TCase& c :
         {TCase{0, 250}, TCase{w / 2, 500}, TCase{w - 1, 750 - (500 + w - 1) / w}}) {
        SCOPED_TRACE(c.Dx);
        // x = left + w * (2 * i / 1000 - 0.5): the nearest i to the column.
        const std::int32_t nearest =
            static_cast<std::int32_t>(std::lround((double(c.Dx) / w + 0.5) * 500));
        box.Mouse(QEvent::MouseMove, o + QPoint(c.Dx, 40), Qt::NoButton);
        ASSERT_FALSE(told.empty());
        const TMouseReadout& r = told.back();
        EXPECT_EQ(r.Trace, 5);
        ASSERT_TRUE(r.Probe.Valid);
        EXPECT_EQ(r.Probe.Index, nearest);
        EXPECT_EQ(r.Probe.TimeUnit, "ms");
        EXPECT_DOUBLE_EQ(r.Probe.Time, nearest * 0.1);
        EXPECT_DOUBLE_EQ(r.Probe.Value, (2 * nearest - 1000) * 0.5);
    }
    // Linearised, time counts samples; normalised, the value stays the
    // sample's own, not its height in the box.
    for (const std::uint8_t mode : {1, 2}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // The repaint of the new mode tells again what lies under the mouse.
        told.clear();
        box.boxer.SetViewMode(mode);
        box.Mouse(QEvent::MouseMove, o + QPoint(w / 2, 40 + mode), Qt::NoButton);
        ASSERT_FALSE(told.empty());
        const TMouseReadout& r = told.back();
        ASSERT_TRUE(r.Probe.Valid);
        EXPECT_EQ(r.Probe.Index, 500);
        EXPECT_EQ(r.Probe.TimeUnit, mode == 1 ? "samples" : "ms");
        EXPECT_DOUBLE_EQ(r.Probe.Time, mode == 1 ? 500 : 50);
        EXPECT_DOUBLE_EQ(r.Probe.Value, 0);
    }
    box.boxer.SetViewMode(0);
    // In a gap, and after leaving, no trace.
    box.Mouse(QEvent::MouseMove, o - QPoint(2, 2), Qt::NoButton);
    EXPECT_EQ(told.back().Trace, -1);
    box.Mouse(QEvent::MouseMove, o + QPoint(5, 5), Qt::NoButton);
    EXPECT_EQ(told.back().Trace, 5);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&box.boxer, &leave);
    EXPECT_EQ(told.back().Trace, -1);
    box.boxer.SetBlock(nullptr);
}
