// TSplitter dragged with real mouse events on a shown form: which control it
// resizes, how far, its limits, and a splitter that follows a panel docked
// to another side.
#include "AlignTestForm.h"

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QMouseEvent>

#include <ostream>

using namespace velmora;
using velmora::test::AlignForm;

namespace {

// Presses the left button on the bar at `from` and moves it to `to` in four
// steps, as a hand would, both in the coordinates of the bar's parent. The
// bar moves under the pointer, so each point is mapped into it as it is then.
void Drag(TSplitter* bar, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
    const QWidget* parent = bar->parentWidget();
    QTest::mousePress(bar, button, {}, bar->mapFrom(parent, from));
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(bar, bar->mapFrom(parent, from + (to - from) * step / 4));
    QTest::mouseRelease(bar, button, {}, bar->mapFrom(parent, to));
}

class Splitter : public AlignForm {
protected:
    TSplitter* AddSplitter(TAlign align, int thickness = 3) {
        auto* bar = new TSplitter(Form.get(), thickness);
        Layout->AddWidget(bar, align);
        bar->OnMoved = [this](TSplitter* sender) {
            ++Moves;
            LastSender = sender;
        };
        return bar;
    }
    int Moves = 0;
    TSplitter* LastSender = nullptr;
};

TEST_F(Splitter, DraggingTheMainWindowsSplitterWidensTheGrid) {
    QWidget* grid = Add(alLeft, 137, 10);
    TSplitter* bar = AddSplitter(alLeft);
    QWidget* viewer = Add(alClient, 10, 10);
    ASSERT_NO_FATAL_FAILURE(Show());
    ASSERT_EQ(bar->geometry(), QRect(137, 0, 3, 300));
    EXPECT_EQ(bar->Control(), grid);
    EXPECT_EQ(bar->Align(), alLeft);

    Drag(bar, {138, 150}, {188, 150});
    EXPECT_EQ(grid->geometry(), QRect(0, 0, 187, 300));
    EXPECT_EQ(bar->geometry(), QRect(187, 0, 3, 300));
    EXPECT_EQ(viewer->geometry(), QRect(190, 0, 210, 300));
    EXPECT_EQ(Moves, 4) << "one report per step that changed the width";
    EXPECT_EQ(LastSender, bar);

    Drag(bar, {188, 20}, {168, 280}); // only the horizontal part counts
    EXPECT_EQ(grid->width(), 167);
}

struct TSideCase {
    TAlign Align;
    int Own;      // the control's own width or height
    QPoint Press; // on the bar, in form coordinates
    QPoint Move;  // how far the pointer travels
    int ExpectedSize;
};

void PrintTo(const TSideCase& c, std::ostream* os) {
    const char* names[] = {"None", "Top", "Bottom", "Left", "Right", "Client"};
    *os << names[c.Align];
}

class SplitterSide : public Splitter, public ::testing::WithParamInterface<TSideCase> {};

TEST_P(SplitterSide, ResizesTheControlBesideItAndStaysOnItsInnerEdge) {
    const TSideCase& c = GetParam();
    const bool horizontal = c.Align == alLeft || c.Align == alRight;
    QWidget* control = Add(c.Align, c.Own, c.Own);
    TSplitter* bar = AddSplitter(c.Align);
    QWidget* client = Add(alClient, 10, 10);
    ASSERT_NO_FATAL_FAILURE(Show());

    Drag(bar, c.Press, c.Press + c.Move);
    EXPECT_EQ(horizontal ? control->width() : control->height(), c.ExpectedSize);
    EXPECT_EQ(horizontal ? control->height() : control->width(), horizontal ? 300 : 400);
    const QRect b = bar->geometry(), k = control->geometry();
    switch (c.Align) {
    case alLeft:
        EXPECT_EQ(b.left(), k.right() + 1);
        break;
    case alRight:
        EXPECT_EQ(b.right() + 1, k.left());
        break;
    case alTop:
        EXPECT_EQ(b.top(), k.bottom() + 1);
        break;
    default:
        EXPECT_EQ(b.bottom() + 1, k.top());
        break;
    }
    EXPECT_EQ(client->geometry(), Layout->AreaFor(nullptr, alClient));
    EXPECT_EQ(horizontal ? client->width() : client->height(),
              (horizontal ? 400 : 300) - c.ExpectedSize - 3);
}

INSTANTIATE_TEST_SUITE_P(Sides, SplitterSide,
                         ::testing::Values(TSideCase{alLeft, 137, {138, 100}, {50, 0}, 187},
                                           TSideCase{alRight, 100, {298, 100}, {-30, 0}, 130},
                                           TSideCase{alTop, 21, {200, 22}, {0, 40}, 61},
                                           TSideCase{alBottom, 18, {200, 280}, {0, -40}, 58}));

TEST_F(Splitter, TheControlKeepsMinSizeAndLeavesTheClientMinSize) {
    QWidget* grid = Add(alLeft, 137, 10);
    TSplitter* bar = AddSplitter(alLeft);
    QWidget* viewer = Add(alClient, 10, 10);
    EXPECT_EQ(bar->MinSize(), 30);
    bar->SetMinSize(10);
    ASSERT_NO_FATAL_FAILURE(Show());

    Drag(bar, {138, 150}, {-100, 150});
    EXPECT_EQ(grid->width(), 10);
    Drag(bar, {11, 150}, {1000, 150});
    EXPECT_EQ(viewer->width(), 10);
    EXPECT_EQ(grid->width(), 400 - 3 - 10);
}

TEST_F(Splitter, OnlyTheLeftButtonDragsAndOnlyWhileItIsHeld) {
    QWidget* grid = Add(alLeft, 137, 10);
    TSplitter* bar = AddSplitter(alLeft);
    Add(alClient, 10, 10);
    ASSERT_NO_FATAL_FAILURE(Show());

    Drag(bar, {138, 150}, {200, 150}, Qt::RightButton);
    EXPECT_EQ(grid->width(), 137);
    EXPECT_EQ(Moves, 0);

    Drag(bar, {138, 150}, {148, 150});
    ASSERT_EQ(grid->width(), 147);
    // A move that reaches the bar without the button held after the release.
    QMouseEvent stray(QEvent::MouseMove, QPointF(1, 150), bar->mapToGlobal(QPointF(60, 150)),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &stray);
    EXPECT_EQ(grid->width(), 147);
}

TEST_F(Splitter, ResizesTheNearestVisibleControlOfItsSideBeforeIt) {
    TSplitter* first = AddSplitter(alLeft);
    QWidget* outer = Add(alLeft, 100, 10);
    QWidget* inner = Add(alLeft, 50, 10);
    TSplitter* bar = AddSplitter(alLeft);
    Add(alTop, 10, 20); // another side between them in the order does not count
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_EQ(bar->Control(), inner);
    inner->hide();
    EXPECT_EQ(bar->Control(), outer);

    EXPECT_EQ(first->Control(), nullptr);
    Drag(first, {1, 150}, {61, 150});
    EXPECT_EQ(outer->width(), 100);
    EXPECT_EQ(Moves, 0);
}

TEST_F(Splitter, FollowsAPanelDockedToTheTop) {
    QWidget* panel = Add(alLeft, 185, 10);
    TSplitter* bar = AddSplitter(alLeft, 2);
    QWidget* grid = Add(alClient, 10, 10);
    ASSERT_NO_FATAL_FAILURE(Show());
    {
        TAlignGuard guard(Layout);
        Layout->SetAlign(panel, alTop);
        bar->SetAlign(alTop);
    }
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 400, 185));
    EXPECT_EQ(bar->geometry(), QRect(0, 185, 400, 2));
    EXPECT_EQ(grid->geometry(), QRect(0, 187, 400, 113));
    EXPECT_EQ(bar->cursor().shape(), Qt::SplitVCursor);

    Drag(bar, {200, 186}, {200, 206});
    EXPECT_EQ(panel->height(), 205);
    EXPECT_EQ(grid->geometry(), QRect(0, 207, 400, 93));

    bar->SetAlign(alRight);
    Layout->SetAlign(panel, alRight);
    EXPECT_EQ(bar->cursor().shape(), Qt::SplitHCursor);
    EXPECT_EQ(panel->geometry(), QRect(195, 0, 205, 300));
    EXPECT_EQ(bar->geometry(), QRect(193, 0, 2, 300));
}

TEST_F(Splitter, StatusBarSplittersWithMinimumSizeOneInsideAPanel) {
    // The status bar is a bottom-aligned panel with aligned panels of its own.
    auto* statusBar = new QWidget(Form.get());
    statusBar->resize(10, 18);
    Layout->AddWidget(statusBar, alBottom);
    auto* barLayout = new TAlignLayout(statusBar);
    auto add = [&](TAlign align, int width) {
        auto* panel = new QWidget(statusBar);
        panel->resize(width, 5);
        barLayout->AddWidget(panel, align);
        return panel;
    };
    QWidget* mouse = add(alLeft, 144);
    QWidget* shift = add(alRight, 65);
    auto* bar = new TSplitter(statusBar);
    bar->SetMinSize(1);
    barLayout->AddWidget(bar, alRight);
    QWidget* scale = add(alRight, 97);
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_EQ(statusBar->geometry(), QRect(0, 282, 400, 18));
    EXPECT_EQ(mouse->geometry(), QRect(0, 0, 144, 18));
    EXPECT_EQ(shift->geometry(), QRect(335, 0, 65, 18));
    EXPECT_EQ(scale->geometry(), QRect(235, 0, 97, 18));

    Drag(bar, {333, 9}, {500, 9});
    EXPECT_EQ(shift->width(), 1);
    EXPECT_EQ(scale->geometry(), QRect(299, 0, 97, 18));
}

} // namespace

// A form with a menu bar: the bar's layout places it above the aligned
// controls, and a drag realigns below it, not under it. The bar's pixels are
// the same before and after; the controls keep their place below it.
TEST_F(Splitter, ADragKeepsTheControlsBelowTheMenuBar) {
    auto* menuBar = new QMenuBar(Form.get());
    menuBar->addMenu(QStringLiteral("&File"));
    menuBar->addMenu(QStringLiteral("&View"));
    Layout->setMenuBar(menuBar);
    QWidget* grid = Add(alLeft, 137, 10);
    TSplitter* bar = AddSplitter(alLeft);
    QWidget* viewer = Add(alClient, 10, 10);
    for (QWidget* w : {grid, viewer}) {
        w->setAutoFillBackground(true);
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, Qt::darkGreen);
        w->setPalette(palette);
    }
    ASSERT_NO_FATAL_FAILURE(Show());
    const int barHeight = menuBar->height();
    ASSERT_GT(barHeight, 0);
    ASSERT_EQ(menuBar->geometry().top(), 0);
    ASSERT_EQ(grid->geometry(), QRect(0, barHeight, 137, 300 - barHeight));
    const QImage before = Form->grab(QRect(0, 0, 400, barHeight)).toImage();

    Drag(bar, {138, 150}, {188, 150});
    EXPECT_EQ(grid->geometry(), QRect(0, barHeight, 187, 300 - barHeight));
    EXPECT_EQ(bar->geometry(), QRect(187, barHeight, 3, 300 - barHeight));
    EXPECT_EQ(viewer->geometry(), QRect(190, barHeight, 210, 300 - barHeight));
    EXPECT_EQ(Layout->ClientArea(), QRect(0, barHeight, 400, 300 - barHeight));
    EXPECT_EQ(Form->grab(QRect(0, 0, 400, barHeight)).toImage(), before)
        << "a pixel of the menu bar changed";
}
