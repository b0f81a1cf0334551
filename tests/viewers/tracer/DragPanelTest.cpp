// The docking panel dragged with real mouse events on a shown form: which
// edge a release docks at (the parent's diagonals), the outline shown over
// the parent while the button is held and gone after, a handler that
// refuses an edge, the 5-pixel threshold, and the owner's notification.
#include "qelCtrls.h"

#include <QApplication>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

using namespace velmora;

namespace {

// Drives a TDragPanel with real mouse events on a shown 400x300 form laid out by a TAlignLayout,
// and checks which edge it docks at, the outline it shows and when it notifies its owner. The
// DragPanel fixture builds the form, adds the panel and other aligned widgets, and maps form
// coordinates into the panel, so every press, move and release goes to the panel itself. DragTo
// presses, passes the start threshold and stops before the release, so the outline, TargetAlign
// and the overlay can be checked while the button is held. OnPosChanged counts notifications in
// PosChanges. Tests that loop over cases rebuild the form with SetUp and drop it with Form.reset.
// DockSide and DockRect are also called directly, without events.
const char* AlignName(TAlign align) {
    static const char* names[] = {"None", "Top", "Bottom", "Left", "Right", "Client"};
    // The align value is the array index, so it must lie in 0..5 and the names follow that order.
    return names[align];
}

class DragPanel : public ::testing::Test {
protected:
    // Makes a fresh form each time it is called. Loops that call it again replace Form, which
    // deletes the old form with its layout and children. The 400x300 size also holds for tests
    // that call DockSide without showing the form.
    void SetUp() override {
        Form = std::make_unique<QWidget>();
        Layout = new TAlignLayout(Form.get());
        Form->resize(400, 300);
    }

    // The framer's panel: on the left, 185 wide.
    TDragPanel* AddPanel(TAlign align = alLeft, int width = 185, int height = 10) {
        // The panel is created as a child of Form, so the form deletes it. After Form.reset(),
        // Panel dangles until AddPanel runs again.
        Panel = new TDragPanel(Form.get());
        Panel->resize(width, height);
        Layout->AddWidget(Panel, align);
        // Tests that replace this handler with their own must count PosChanges themselves, as the
        // splitter test does.
        Panel->OnPosChanged = [this](TDragPanel* sender) {
            EXPECT_EQ(sender, Panel);
            ++PosChanges;
        };
        return Panel;
    }
    QWidget* Add(TAlign align, int width, int height) {
        auto* widget = new QWidget(Form.get());
        widget->resize(width, height);
        Layout->AddWidget(widget, align);
        return widget;
    }
    // The size is set again and checked after the window is exposed, because the positions and
    // mappings the tests use are only valid on a shown form. The ASSERTs only leave this helper,
    // so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void Show(QSize size = {400, 300}) {
        Form->resize(size);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        ASSERT_EQ(Form->size(), size);
    }

    // Form coordinates to the panel's (the panel stays put during a drag).
    QPoint InPanel(QPoint formPoint) const { return Panel->mapFrom(Form.get(), formPoint); }
    // DragRect is in screen coordinates. Only its top-left is translated, and the size is kept.
    QRect InForm(const QRect& screen) const {
        return {Form->mapFromGlobal(screen.topLeft()), screen.size()};
    }
    // Looks for the overlay by object name among the form's descendants. A nullptr after a release
    // means the overlay was destroyed, not merely hidden.
    QWidget* FormOutline() const {
        return Form->findChild<QWidget*>(QStringLiteral("DragOutline"));
    }

    // The events go to the panel, so form points are mapped into it first. This only works because
    // the panel does not move until the release.
    void Press(QPoint formPoint, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(Panel, button, {}, InPanel(formPoint));
    }
    void Move(QPoint formPoint) { QTest::mouseMove(Panel, InPanel(formPoint)); }
    void Release(QPoint formPoint, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseRelease(Panel, button, {}, InPanel(formPoint));
    }
    // Presses on the panel's own surface, starts the drag, moves through the
    // points and stops before the release; the outline as it then is.
    QRect DragTo(std::vector<QPoint> points) {
        // Two pixels inside the panel's top-left corner is its own surface (bevel or border), not
        // a child widget, so the panel gets the press itself.
        Press(Panel->geometry().topLeft() + QPoint(2, 2));
        // A move of (28, 28) from the press is past the 5-pixel threshold, so the drag has started
        // before the given points are visited.
        Move(Panel->geometry().topLeft() + QPoint(30, 30));
        for (QPoint p : points)
            Move(p);
        return InForm(Panel->DragRect);
    }

    std::unique_ptr<QWidget> Form;
    TAlignLayout* Layout = nullptr; // owned by Form
    TDragPanel* Panel = nullptr;    // owned by Form
    // Counts OnPosChanged calls. A loop over several cases must reset it for each one.
    int PosChanges = 0;
};

struct TEdgeCase {
    QPoint Release; // form coordinates
    TAlign Align;   // where the panel docks
    QRect Outline;  // the outline while the button is held, form coordinates
};

// Google Test uses this overload to describe the parameter in failure messages, for example "Top
// at (200, 20)".
void PrintTo(const TEdgeCase& c, std::ostream* os) {
    *os << AlignName(c.Align) << " at (" << c.Release.x() << ", " << c.Release.y() << ")";
}

class DragPanelEdge : public DragPanel, public ::testing::WithParamInterface<TEdgeCase> {};

TEST_P(DragPanelEdge, DocksAtTheEdgeOfTheReleaseAndShowsTheOutlineUntilThen) {
    const TEdgeCase& c = GetParam();
    AddPanel();
    QWidget* client = Add(alClient, 10, 10);
    ASSERT_NO_FATAL_FAILURE(Show());
    // With the client taking the rest, a left panel 185 wide fills the whole form height.
    ASSERT_EQ(Panel->geometry(), QRect(0, 0, 185, 300));
    EXPECT_EQ(Panel->Outline(), nullptr);

    const QRect outline = DragTo({c.Release});
    EXPECT_TRUE(Panel->Dragging);
    EXPECT_EQ(outline, c.Outline);
    EXPECT_EQ(Panel->TargetAlign, c.Align);
    QWidget* overlay = Panel->Outline();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(FormOutline(), overlay);
    EXPECT_EQ(overlay->parentWidget(), Form.get());
    EXPECT_TRUE(overlay->isVisible());
    // The overlay covers the whole form and lets mouse events through, so the panel keeps
    // receiving the moves and the release.
    EXPECT_EQ(overlay->geometry(), Form->rect());
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(Panel->Align(), alLeft) << "nothing moves before the release";
    EXPECT_EQ(PosChanges, 0);

    Release(c.Release);
    EXPECT_FALSE(Panel->Dragging);
    EXPECT_EQ(Panel->Outline(), nullptr);
    EXPECT_EQ(FormOutline(), nullptr);
    EXPECT_EQ(Panel->Align(), c.Align);
    EXPECT_EQ(Panel->geometry(), c.Outline) << "it lands where the outline was";
    // After the panel moves, the client fills whatever area the layout now leaves free.
    EXPECT_EQ(client->geometry(), Layout->AreaFor(nullptr, alClient));
    EXPECT_EQ(PosChanges, 1);
}

// The panel's width of 185 becomes its height at the top or bottom. So the bottom outline starts
// at y = 300 - 185 = 115, and the right one at x = 400 - 185 = 215.
INSTANTIATE_TEST_SUITE_P(Edges, DragPanelEdge,
                         ::testing::Values(TEdgeCase{{200, 20}, alTop, {0, 0, 400, 185}},
                                           TEdgeCase{{20, 150}, alLeft, {0, 0, 185, 300}},
                                           TEdgeCase{{200, 290}, alBottom, {0, 115, 400, 185}},
                                           TEdgeCase{{390, 150}, alRight, {215, 0, 185, 300}}));

// The parent's two diagonals cut it into four triangles, one per edge.
TEST_F(DragPanel, TheDiagonalsChooseTheSide) {
    // Sides are numbered 0 top, 1 bottom, 2 left and 3 right, as the asked aligns through
    // SideAlign show. On 400x300 the falling diagonal is y = 0.75x, so (100, 75) lies on it and
    // goes top, while (100, 76) goes left. The rising diagonal is y = 300 - 0.75x, and (300, 75)
    // on it goes right. Points outside the parent are still classified.
    struct Case {
        QSize Parent;
        QPoint At; // form coordinates
        int Side;
    } cases[] = {
        {{400, 300}, {200, 20}, 0},  {{400, 300}, {20, 150}, 2},  {{400, 300}, {200, 290}, 1},
        {{400, 300}, {390, 150}, 3}, {{400, 300}, {100, 75}, 0}, // on the falling diagonal: top
        {{400, 300}, {300, 75}, 3},                              // on the rising diagonal: right
        {{400, 300}, {100, 225}, 1}, {{400, 300}, {300, 225}, 3}, {{400, 300}, {100, 76}, 2},
        {{400, 300}, {0, 0}, 0},     {{400, 300}, {0, 299}, 2},   {{400, 300}, {399, 0}, 0},
        {{400, 300}, {399, 299}, 3}, {{400, 300}, {-50, 150}, 2}, {{400, 300}, {200, 400}, 1},
        {{300, 300}, {150, 150}, 3}, // the centre of a square lies on both: right
        {{300, 300}, {149, 150}, 2}, {{300, 300}, {150, 149}, 0}, {{300, 300}, {151, 150}, 3},
        {{300, 300}, {150, 151}, 1},
    };
    // The form is never shown here. DockSide only needs the form size and the panel's position in
    // it.
    AddPanel();
    std::vector<TAlign> asked;
    // The handler must be asked exactly once per DockSide call, with the side's align and apply
    // still true.
    Panel->OnApplyAlign = [&](TDragPanel* sender, TAlign align, bool& apply) {
        EXPECT_EQ(sender, Panel);
        EXPECT_TRUE(apply);
        asked.push_back(align);
    };
    for (const Case& c : cases) {
        // Only the form is resized. The panel keeps its position, so InPanel stays valid for each
        // case.
        Form->resize(c.Parent);
        ASSERT_EQ(Form->size(), c.Parent);
        const QPoint p = InPanel(c.At);
        bool apply = true;
        asked.clear();
        EXPECT_EQ(Panel->DockSide(p.x(), p.y(), apply), c.Side)
            << c.Parent.width() << "x" << c.Parent.height() << " at " << c.At.x() << ","
            << c.At.y();
        EXPECT_TRUE(apply);
        EXPECT_EQ(asked,
                  std::vector<TAlign>{TDragPanel::SideAlign[static_cast<std::size_t>(c.Side)]});
    }
}

TEST_F(DragPanel, AReleaseAtTheCentreOfASquareParentDocksRight) {
    AddPanel();
    // The square's centre lies on both diagonals and docks right: x = 300 - 185 = 115.
    ASSERT_NO_FATAL_FAILURE(Show({300, 300}));
    DragTo({{150, 150}});
    Release({150, 150});
    EXPECT_EQ(Panel->Align(), alRight);
    EXPECT_EQ(Panel->geometry(), QRect(115, 0, 185, 300));
}

// A host of zero width cannot be split by its diagonals. DockSide clears apply without asking the
// handler, and DockRect returns DragRect unchanged.
TEST_F(DragPanel, AParentWithoutWidthIsNoTarget) {
    auto* host = new QWidget(Form.get());
    host->setGeometry(0, 0, 0, 100);
    Layout->AddWidget(host, alNone);
    Panel = new TDragPanel(host);
    auto* hostLayout = new TAlignLayout(host);
    hostLayout->AddWidget(Panel, alLeft);
    int asked = 0;
    Panel->OnApplyAlign = [&](TDragPanel*, TAlign, bool&) { ++asked; };
    bool apply = true;
    Panel->DockSide(0, 50, apply);
    EXPECT_FALSE(apply);
    EXPECT_EQ(asked, 0);
    Panel->DragRect = QRect(1, 2, 3, 4);
    EXPECT_EQ(Panel->DockRect(0, 50), QRect(1, 2, 3, 4));
}

// Controls that take their space before the panel's edge push the outline
// in; the panel then lands exactly there, also when it came before them in
// the layout's order.
TEST_F(DragPanel, TheOutlineStandsBesideTheAlignedControlsAndThePanelLandsThere) {
    // The top widget is 21 high, the bottom one 18, and the right one 50 wide. The left column is
    // therefore y 21, height 300 - 21 - 18 = 261. The bottom outline sits at y = 300 - 18 - 185 =
    // 97, and the right one at x = 400 - 50 - 185 = 165.
    struct Case {
        QPoint Release;
        TAlign Align;
        QRect Outline;
    } cases[] = {
        {{200, 25}, alTop, {0, 21, 400, 185}},
        {{200, 280}, alBottom, {0, 97, 400, 185}},
        {{345, 150}, alRight, {165, 21, 185, 261}},
        {{20, 150}, alLeft, {0, 21, 185, 261}},
    };
    for (const Case& c : cases) {
        // Rebuilds the form for each case. The panel is added first, so it comes before the other
        // widgets in the layout's order.
        SetUp();
        PosChanges = 0;
        AddPanel();
        QWidget* top = Add(alTop, 10, 21);
        QWidget* bottom = Add(alBottom, 10, 18);
        QWidget* right = Add(alRight, 50, 10);
        QWidget* client = Add(alClient, 10, 10);
        ASSERT_NO_FATAL_FAILURE(Show());
        ASSERT_EQ(Panel->geometry(), QRect(0, 21, 185, 261));
        EXPECT_EQ(DragTo({c.Release}), c.Outline) << AlignName(c.Align);
        Release(c.Release);
        EXPECT_EQ(Panel->Align(), c.Align);
        EXPECT_EQ(Panel->geometry(), c.Outline) << AlignName(c.Align);
        EXPECT_EQ(top->geometry(), QRect(0, 0, 400, 21)) << AlignName(c.Align);
        EXPECT_EQ(bottom->geometry(), QRect(0, 282, 400, 18)) << AlignName(c.Align);
        // Only the right edge is checked: the right-hand widget stays flush with the form while
        // the panel lands beside it.
        EXPECT_EQ(right->geometry().right(), 399) << AlignName(c.Align);
        EXPECT_EQ(client->geometry(), Layout->AreaFor(nullptr, alClient));
        EXPECT_EQ(PosChanges, 1);
        // Deletes the form with every widget in it, so the next case starts from nothing.
        Form.reset();
    }
}

// A refused edge keeps the last accepted outline, and a release there docks
// the panel where that outline was.
TEST_F(DragPanel, ARefusedEdgeKeepsTheLastAcceptedOutline) {
    // The handler refuses only alBottom. The first two paths keep the outline of the last accepted
    // edge (top, then right). The third has accepted nothing but the panel's own left rectangle,
    // so the panel lands where it was.
    struct Case {
        const char* Name;
        std::vector<QPoint> Path;
        QRect Outline;
        TAlign Docked;
    } cases[] = {
        {"over the top, then the bottom", {{200, 20}, {200, 290}}, {0, 0, 400, 185}, alTop},
        {"over the right, then the bottom",
         {{390, 150}, {200, 290}, {210, 280}},
         {215, 0, 185, 300},
         alRight},
        {"straight to the bottom", {{200, 290}}, {0, 0, 185, 300}, alLeft},
    };
    for (const Case& c : cases) {
        SetUp();
        PosChanges = 0;
        AddPanel();
        Add(alClient, 10, 10);
        std::vector<TAlign> asked;
        Panel->OnApplyAlign = [&](TDragPanel*, TAlign align, bool& apply) {
            asked.push_back(align);
            if (align == alBottom)
                apply = false;
        };
        ASSERT_NO_FATAL_FAILURE(Show());
        EXPECT_EQ(DragTo(c.Path), c.Outline) << c.Name;
        EXPECT_EQ(Panel->TargetAlign, c.Docked) << c.Name;
        // The handler is asked on every move, so a refused edge is still asked for even after an
        // accepted one.
        EXPECT_EQ(asked.back(), alBottom) << c.Name;
        Release(c.Path.back());
        EXPECT_EQ(asked.back(), alBottom) << c.Name << ": asked again at the release";
        EXPECT_EQ(Panel->Align(), c.Docked) << c.Name;
        EXPECT_EQ(Panel->geometry(), c.Outline) << c.Name;
        // A release after a drag notifies once even when the panel lands back at its old edge.
        EXPECT_EQ(PosChanges, 1) << c.Name;
        Form.reset();
    }
}

// The drag starts once either axis has moved 5 pixels. (4, 3) stays still even though its distance
// is exactly 5, and (3, 5) drags.
TEST_F(DragPanel, ADragStartsAfterFivePixels) {
    struct Case {
        QPoint Move;
        bool Drags;
    } cases[] = {
        {{4, 0}, false}, {{0, 4}, false}, {{-4, -4}, false}, {{4, 3}, false},
        {{5, 0}, true},  {{0, -5}, true}, {{-5, 4}, true},   {{3, 5}, true},
    };
    AddPanel();
    Add(alClient, 10, 10);
    ASSERT_NO_FATAL_FAILURE(Show());
    const QPoint press(100, 150);
    for (const Case& c : cases) {
        PosChanges = 0;
        // Every case presses at the same point inside the left triangle, so a release there keeps
        // the panel at the left.
        Press(press);
        Move(press + c.Move);
        EXPECT_EQ(Panel->Dragging, c.Drags) << c.Move.x() << "," << c.Move.y();
        EXPECT_EQ(Panel->Outline() != nullptr, c.Drags);
        if (c.Drags) {
            // The first outline is the panel's own rectangle, before any edge is chosen.
            EXPECT_EQ(InForm(Panel->DragRect), QRect(0, 0, 185, 300))
                << "the panel's own rectangle first";
        }
        Release(press + c.Move);
        EXPECT_EQ(Panel->Align(), alLeft);
        EXPECT_EQ(FormOutline(), nullptr);
        EXPECT_EQ(PosChanges, c.Drags ? 1 : 0) << c.Move.x() << "," << c.Move.y();
    }
}

TEST_F(DragPanel, OnlyTheLeftButtonOnThePanelsOwnSurfaceDrags) {
    AddPanel();
    // The grid's geometry below is the panel's 185x300 minus a 1-pixel bevel and a 5-pixel border
    // on each side: 185 - 12 = 173 and 300 - 12 = 288.
    Panel->SetBorderWidth(5);
    auto* grid = new QWidget(Panel);
    Panel->Layout()->AddWidget(grid, alClient);
    Add(alClient, 10, 10);
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_EQ(grid->geometry(), QRect(6, 6, 173, 288)) << "bevel 1 and border 5";

    // The right button.
    Press({2, 150}, Qt::RightButton);
    // A right-button press followed by a long move must not start a drag.
    QTest::mouseMove(Panel, InPanel({200, 20}));
    EXPECT_FALSE(Panel->Dragging);
    Release({200, 20}, Qt::RightButton);
    // A press on the child, which it leaves to its parent.
    QTest::mousePress(grid, Qt::LeftButton, {}, {50, 50});
    // The left button pressed on the child moves far, yet the panel does not drag.
    QTest::mouseMove(grid, grid->mapFrom(Form.get(), QPoint(200, 20)));
    EXPECT_FALSE(Panel->Dragging);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->mapFrom(Form.get(), QPoint(200, 20)));
    EXPECT_EQ(Panel->Align(), alLeft);
    EXPECT_EQ(PosChanges, 0);
    // The border.
    DragTo({{200, 20}});
    Release({200, 20});
    EXPECT_EQ(Panel->Align(), alTop);
    // After docking at the top, the grid fills 400x185 minus the same 6 pixels on each side:
    // 388x173.
    EXPECT_EQ(grid->geometry(), QRect(6, 6, 388, 173));
}

TEST_F(DragPanel, AnUnalignedPanelDoesNotDrag) {
    // An alNone panel 100x100 ignores a drag past the threshold, and nothing is notified.
    AddPanel(alNone, 100, 100);
    ASSERT_NO_FATAL_FAILURE(Show());
    Press({10, 10});
    Move({200, 200});
    EXPECT_FALSE(Panel->Dragging);
    Release({200, 200});
    EXPECT_EQ(PosChanges, 0);
    EXPECT_EQ(Panel->Align(), alNone);
}

TEST_F(DragPanel, TheDragCursorShowsWhileDraggingThenThePanelsOwn) {
    // Runs once with a cursor set on the panel and once without. After the release, WA_SetCursor
    // must show whether the panel has its own cursor.
    for (bool ownCursor : {true, false}) {
        SetUp();
        AddPanel();
        if (ownCursor)
            Panel->setCursor(Qt::PointingHandCursor);
        ASSERT_NO_FATAL_FAILURE(Show());
        DragTo({{200, 20}});
        EXPECT_EQ(Panel->cursor().shape(), Qt::DragMoveCursor);
        Release({200, 20});
        EXPECT_EQ(Panel->testAttribute(Qt::WA_SetCursor), ownCursor);
        if (ownCursor) {
            EXPECT_EQ(Panel->cursor().shape(), Qt::PointingHandCursor);
        }
        Form.reset();
    }
}

// The outline inverts every other pixel of three nested rectangles over
// whatever lies beneath; the rest of the form shows unchanged.
TEST_F(DragPanel, TheOutlineIsThreeNestedDottedRectangles) {
    AddPanel();
    Add(alClient, 10, 10);
    ASSERT_NO_FATAL_FAILURE(Show());
    const QImage before = Form->grab().toImage();
    ASSERT_EQ(DragTo({{200, 20}}), QRect(0, 0, 400, 185));
    const QImage during = Form->grab().toImage();
    auto inverted = [&](int x, int y) {
        // Compares RGB only, because the alpha byte is masked out of both pixels.
        return (during.pixel(x, y) & 0xFFFFFF) == ((before.pixel(x, y) ^ 0xFFFFFF) & 0xFFFFFF);
    };
    auto same = [&](int x, int y) { return during.pixel(x, y) == before.pixel(x, y); };
    struct Point {
        int X, Y;
        bool Dotted;
    } points[] = {
        {0, 0, true},      {1, 0, false},     {2, 0, true},    {1, 1, true},    {2, 1, false},
        {2, 2, true},      {3, 3, false},     {399, 1, true},  {398, 1, false}, {398, 2, true},
        {0, 184, true},    {1, 184, false},   {1, 183, true},  {2, 182, true},  {3, 182, false},
        {200, 100, false}, {200, 186, false}, {0, 250, false},
    };
    for (const Point& p : points)
        EXPECT_TRUE(p.Dotted ? inverted(p.X, p.Y) : same(p.X, p.Y)) << p.X << "," << p.Y;
    Release({200, 20});
    EXPECT_EQ(Panel->Outline(), nullptr);
}

// The framer's use: a splitter beside the panel follows it to its new edge
// when the panel reports its new position.
TEST_F(DragPanel, ASplitterFollowsThePanelOnPosChanged) {
    AddPanel();
    auto* split = new TSplitter(Form.get(), 2);
    // The splitter, 2 wide, is added after the panel, so it starts at the panel's right edge, x
    // 185.
    Layout->AddWidget(split, alLeft);
    QWidget* view = Add(alClient, 10, 10);
    Panel->OnPosChanged = [&](TDragPanel* sender) {
        ++PosChanges;
        const TAlign align = sender->Align();
        if (align == alLeft || align == alRight)
            split->SetAlign(alRight);
        split->SetAlign(align);
    };
    ASSERT_NO_FATAL_FAILURE(Show());
    ASSERT_EQ(split->geometry(), QRect(185, 0, 2, 300));
    // At the top the panel takes y 0..184 and the splitter y 185..186. The view gets the rest: y
    // 187, height 300 - 187 = 113. At the right the panel starts at 215 and the splitter at 213,
    // so the view is 213 wide.
    struct Step {
        QPoint Release;
        QRect Panel, Split, View;
    } steps[] = {
        {{200, 20}, {0, 0, 400, 185}, {0, 185, 400, 2}, {0, 187, 400, 113}},
        {{390, 150}, {215, 0, 185, 300}, {213, 0, 2, 300}, {0, 0, 213, 300}},
        {{200, 290}, {0, 115, 400, 185}, {0, 113, 400, 2}, {0, 0, 400, 113}},
        {{20, 150}, {0, 0, 185, 300}, {185, 0, 2, 300}, {187, 0, 213, 300}},
    };
    for (const Step& s : steps) {
        DragTo({s.Release});
        Release(s.Release);
        EXPECT_EQ(Panel->geometry(), s.Panel) << s.Release.x() << "," << s.Release.y();
        EXPECT_EQ(split->geometry(), s.Split) << s.Release.x() << "," << s.Release.y();
        EXPECT_EQ(view->geometry(), s.View) << s.Release.x() << "," << s.Release.y();
    }
    // Each of the four releases notifies exactly once.
    EXPECT_EQ(PosChanges, 4);
}

} // namespace

namespace {

// The framer's window carries a menu bar: the outline stands below it, where
// the panel then lands, for every edge.
TEST_F(DragPanel, TheOutlineStandsBelowTheMenuBar) {
    // The outline column is left empty because each case's expected rectangle is computed after
    // the menu bar has its height.
    for (const TEdgeCase& c :
         {TEdgeCase{{200, 40}, alTop, {}}, TEdgeCase{{20, 150}, alLeft, {}},
          TEdgeCase{{200, 290}, alBottom, {}}, TEdgeCase{{390, 150}, alRight, {}}}) {
        SetUp();
        PosChanges = 0;
        auto* menuBar = new QMenuBar(Form.get());
        menuBar->addMenu(QStringLiteral("&File"));
        // The layout reserves the top strip for the menu bar, so aligned widgets start below its
        // height.
        Layout->setMenuBar(menuBar);
        AddPanel();
        QWidget* client = Add(alClient, 10, 10);
        ASSERT_NO_FATAL_FAILURE(Show());
        const int top = menuBar->height();
        ASSERT_GT(top, 0);
        ASSERT_EQ(Panel->geometry(), QRect(0, top, 185, 300 - top));
        // Top, left and right start at the menu bar's height. The bottom outline still ends at the
        // form's bottom, at y = 300 - 185 = 115.
        const QRect expected = c.Align == alTop      ? QRect(0, top, 400, 185)
                               : c.Align == alBottom ? QRect(0, 115, 400, 185)
                               : c.Align == alLeft   ? QRect(0, top, 185, 300 - top)
                                                     : QRect(215, top, 185, 300 - top);
        EXPECT_EQ(DragTo({c.Release}), expected) << AlignName(c.Align);
        Release(c.Release);
        EXPECT_EQ(Panel->Align(), c.Align);
        EXPECT_EQ(Panel->geometry(), expected) << AlignName(c.Align);
        EXPECT_EQ(client->geometry(), Layout->AreaFor(nullptr, alClient));
        EXPECT_GE(client->geometry().top(), top) << AlignName(c.Align);
        Form.reset();
    }
}

} // namespace
