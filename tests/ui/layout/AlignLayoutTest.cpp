// TAlignLayout on a real form under the offscreen platform: where aligned
// controls land, how they follow the form, their own sizes and alignment
// changes, and realignment held back while several controls change.
#include "AlignTestForm.h"

#include <QApplication>

#include <ostream>
#include <vector>

using namespace velmora;
using velmora::test::AlignForm;

namespace {

struct TControl {
    TAlign Align;
    // This is the size given through Add; for a side control, the thickness it keeps comes from
    // here.
    QSize Own;      // the size the control is given before the layout has it
    QRect Expected; // where it is on the 400 x 300 form
};

// Each row names its controls in insertion order, so the index into widgets matches the index into
// Controls.
struct TAlignCase {
    const char* Name; // a short name for the test list
    const char* What;
    std::vector<TControl> Controls; // in the order they are added
    bool ClientGrows = true;        // false when the sides already fill the form
};

// Traced for OneOfEach on 400x300: top 0..21, bottom from 300-18 = 282, sides from 21 with height
// 282-21 = 261, right at 400-60 = 340, client 50..340, 290 wide. In Overfull, the right control
// lands at 400-300 = 100, over the left one, and the client starts at 300 with width 0.
const TAlignCase AlignCases[] = {
    {"MainWindow",
     "grid, splitter and viewer of the main window",
     {{alLeft, {137, 50}, {0, 0, 137, 300}},
      {alLeft, {3, 3}, {137, 0, 3, 300}},
      {alClient, {10, 10}, {140, 0, 260, 300}}}},
    {"OneOfEach",
     "one of each: top and bottom span the width, the sides fill between",
     {{alTop, {50, 21}, {0, 0, 400, 21}},
      {alBottom, {50, 18}, {0, 282, 400, 18}},
      {alLeft, {50, 99}, {0, 21, 50, 261}},
      {alRight, {60, 99}, {340, 21, 60, 261}},
      {alClient, {5, 5}, {50, 21, 290, 261}}}},
    {"AlignBeforeOrder",
     "the alignment decides before the order: a left control added first",
     {{alLeft, {80, 10}, {0, 30, 80, 250}},
      {alClient, {5, 5}, {80, 30, 320, 250}},
      {alBottom, {10, 20}, {0, 280, 400, 20}},
      {alTop, {10, 30}, {0, 0, 400, 30}}}},
    {"SameSideStacks",
     "same alignment stacks in order, the first nearest to its edge",
     {{alTop, {1, 10}, {0, 0, 400, 10}},
      {alTop, {1, 20}, {0, 10, 400, 20}},
      {alBottom, {1, 30}, {0, 270, 400, 30}},
      {alBottom, {1, 5}, {0, 265, 400, 5}},
      {alRight, {40, 1}, {360, 30, 40, 235}},
      {alRight, {15, 1}, {345, 30, 15, 235}}}},
    {"Overfull",
     "controls wider than the form overlap and leave the client nothing",
     {{alLeft, {300, 1}, {0, 0, 300, 300}},
      {alRight, {300, 1}, {100, 0, 300, 300}},
      {alClient, {50, 50}, {300, 0, 0, 300}}},
     false},
    {"NoneKeepsGeometry",
     "alNone keeps its geometry among aligned controls",
     {{alNone, {70, 80}, {7, 9, 70, 80}},
      {alTop, {1, 40}, {0, 0, 400, 40}},
      {alClient, {1, 1}, {0, 40, 400, 260}}}},
};

// GoogleTest prints a parameter through this, so failure messages show the case's Name instead of
// raw bytes.
void PrintTo(const TAlignCase& c, std::ostream* os) {
    *os << c.Name;
}

class AlignCombination : public AlignForm, public ::testing::WithParamInterface<TAlignCase> {};

TEST_P(AlignCombination, PlacesEveryControlAndFollowsTheForm) {
    const TAlignCase& c = GetParam();
    SCOPED_TRACE(c.What);
    std::vector<QWidget*> widgets;
    for (const TControl& control : c.Controls)
        widgets.push_back(Add(control.Align, control.Own.width(), control.Own.height()));
    // A fatal failure inside Show would otherwise not stop this test, so it is passed up here.
    ASSERT_NO_FATAL_FAILURE(Show());
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        EXPECT_EQ(widgets[i]->geometry(), c.Controls[i].Expected) << "control " << i;
        EXPECT_EQ(Layout->Align(widgets[i]), c.Controls[i].Align);
    }

    // Growing the form by 100 x 50 moves what is aligned right and bottom and
    // stretches what spans, never the sides' own sizes.
    Form->resize(500, 350);
    // The resize is delivered as an event, so it is processed before geometries are read.
    QApplication::processEvents();
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        QRect expected = c.Controls[i].Expected;
        switch (c.Controls[i].Align) {
        case alTop:
            expected.setWidth(expected.width() + 100);
            break;
        case alBottom:
            expected.translate(0, 50);
            expected.setWidth(expected.width() + 100);
            break;
        case alLeft:
            expected.setHeight(expected.height() + 50);
            break;
        case alRight:
            expected.translate(100, 0);
            expected.setHeight(expected.height() + 50);
            break;
        case alClient:
            // Overfull after growing: left 0..300 and right 200..500 still overlap, so the client
            // keeps width 0 and gains only height.
            expected.adjust(0, 0, c.ClientGrows ? 100 : 0, 50);
            break;
        case alNone:
            break;
        }
        EXPECT_EQ(widgets[i]->geometry(), expected) << "control " << i << " after growing";
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, AlignCombination, ::testing::ValuesIn(AlignCases));

TEST_F(AlignForm, ResizingAControlMovesItsSiblingsAtOnce) {
    QWidget* top = Add(alTop, 10, 21);
    QWidget* grid = Add(alLeft, 137, 10);
    QWidget* client = Add(alClient, 10, 10);
    ASSERT_NO_FATAL_FAILURE(Show());

    // No events are processed, yet the client moves, so a control's resize realigns its siblings
    // synchronously.
    grid->resize(200, grid->height());
    EXPECT_EQ(grid->geometry(), QRect(0, 21, 200, 279));
    EXPECT_EQ(client->geometry(), QRect(200, 21, 200, 279));

    // The side a control does not own is the layout's: a taller grid stays
    // as high as the space beside the top bar.
    grid->resize(grid->width(), 500);
    EXPECT_EQ(grid->geometry(), QRect(0, 21, 200, 279));

    // A minimum height counts as the top control's new thickness: client y 21 → 40, height 300-40
    // = 260.
    top->setMinimumHeight(40);
    EXPECT_EQ(top->geometry(), QRect(0, 0, 400, 40));
    EXPECT_EQ(client->geometry(), QRect(200, 40, 200, 260));
}

TEST_F(AlignForm, HiddenControlsTakeNoSpace) {
    QWidget* blockPanel = Add(alTop, 10, 21);
    QWidget* status = Add(alBottom, 10, 18);
    QWidget* client = Add(alClient, 10, 10);
    status->hide();
    ASSERT_NO_FATAL_FAILURE(Show());
    // With the bottom bar hidden, the client reaches the form's bottom: 300-21 = 279.
    EXPECT_EQ(client->geometry(), QRect(0, 21, 400, 279));

    status->show();
    EXPECT_EQ(status->geometry(), QRect(0, 282, 400, 18));
    EXPECT_EQ(client->geometry(), QRect(0, 21, 400, 261));
    blockPanel->hide();
    // Hiding the top panel lets the client start at 0: 300-18 = 282.
    EXPECT_EQ(client->geometry(), QRect(0, 0, 400, 282));
}

TEST_F(AlignForm, ChangingTheSideKeepsTheThickness) {
    QWidget* panel = Add(alLeft, 185, 10);
    QWidget* client = Add(alClient, 10, 10);
    ASSERT_NO_FATAL_FAILURE(Show());
    ASSERT_EQ(panel->geometry(), QRect(0, 0, 185, 300));

    struct Step {
        TAlign Align;
        QRect Panel, Client;
    };
    // Thickness 185 on each side: top gives client 185..300 (115 high); bottom puts the panel at
    // 300-185 = 115; right puts it at 400-185 = 215.
    const Step steps[] = {
        {alTop, {0, 0, 400, 185}, {0, 185, 400, 115}},
        {alBottom, {0, 115, 400, 185}, {0, 0, 400, 115}},
        {alRight, {215, 0, 185, 300}, {0, 0, 215, 300}},
        {alLeft, {0, 0, 185, 300}, {185, 0, 215, 300}},
    };
    for (const Step& step : steps) {
        Layout->SetAlign(panel, step.Align);
        EXPECT_EQ(Layout->Align(panel), step.Align);
        EXPECT_EQ(panel->geometry(), step.Panel) << "align " << step.Align;
        EXPECT_EQ(client->geometry(), step.Client) << "align " << step.Align;
    }

    // Leaving the aligned sides keeps the size the control had.
    Layout->SetAlign(panel, alNone);
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 185, 300));
    EXPECT_EQ(client->geometry(), QRect(0, 0, 400, 300));
}

TEST_F(AlignForm, SuspendedRealignmentPlacesSeveralChangesOnce) {
    QWidget* panel = Add(alLeft, 185, 10);
    QWidget* bar = Add(alLeft, 2, 10);
    QWidget* client = Add(alClient, 10, 10);
    ASSERT_NO_FATAL_FAILURE(Show());

    int clientMoves = 0;
    // Counts Move and Resize events on the client; returning false lets every event through
    // unchanged.
    struct Counter : QObject {
        int* Count;
        explicit Counter(int* count) : Count(count) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
                ++*Count;
            return false;
        }
    } counter(&clientMoves);
    client->installEventFilter(&counter);
    {
        // Guards nest; alignment resumes only when the outermost guard is destroyed.
        TAlignGuard guard(Layout);
        {
            TAlignGuard nested(Layout);
            Layout->SetAlign(panel, alTop);
            Layout->SetAlign(bar, alTop);
        }
        EXPECT_TRUE(Layout->AlignDisabled()) << "the outer guard still holds";
        // 187 = the panel's 185 + the bar's 2, both still laid out on the left.
        EXPECT_EQ(client->geometry(), QRect(187, 0, 213, 300)) << "nothing moved yet";
        Form->resize(450, 300);
        QApplication::processEvents();
        EXPECT_EQ(client->geometry(), QRect(187, 0, 213, 300)) << "nor on resizing the form";
        EXPECT_EQ(clientMoves, 0);
    }
    EXPECT_FALSE(Layout->AlignDisabled());
    // Realigned once at the new 450 width: panel 0..185, bar 185..187, client 187 with 300-187 =
    // 113.
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 450, 185));
    EXPECT_EQ(bar->geometry(), QRect(0, 185, 450, 2));
    EXPECT_EQ(client->geometry(), QRect(0, 187, 450, 113));
    // The single realignment gives the client exactly one Move and one Resize, though two aligns
    // and a form resize were made.
    EXPECT_EQ(clientMoves, 2) << "one move and one resize";
    client->removeEventFilter(&counter);
}

TEST_F(AlignForm, AreaForTellsWhereAControlWouldDock) {
    QWidget* toolbar = Add(alTop, 10, 21);
    QWidget* panel = Add(alLeft, 185, 10);
    QWidget* lowerBar = Add(alTop, 10, 15);
    Add(alBottom, 10, 18);
    Add(alRight, 30, 10);
    ASSERT_NO_FATAL_FAILURE(Show());

    // The toolbar comes before the panel and stays above it; the lower bar
    // comes after it and would lie below it.
    EXPECT_EQ(Layout->AreaFor(panel, alTop), QRect(0, 21, 400, 279));
    // Top controls precede bottom ones, so as a bottom control the panel gets everything below
    // both tops: 300-36 = 264. It is also the first bottom control, so the status bar does not
    // reduce the area.
    EXPECT_EQ(Layout->AreaFor(panel, alBottom), QRect(0, 36, 400, 264));
    // The tops and bottoms come first: 36..282 gives 246, and the panel is the first left control,
    // so the width is the full 400.
    EXPECT_EQ(Layout->AreaFor(panel, alLeft), QRect(0, 36, 400, 246));
    EXPECT_EQ(Layout->AreaFor(panel, alRight), QRect(0, 36, 400, 246));
    EXPECT_EQ(Layout->AreaFor(lowerBar, alTop), QRect(0, 21, 400, 279));
    // The space all controls leave: from the panel's edge at 185 to the right bar at 370, 185
    // wide, and 36..282 high.
    EXPECT_EQ(Layout->AreaFor(nullptr, alClient), QRect(185, 36, 185, 246));
    // Only the lower bar's 15 lies above it and the 18-high bottom bar below it: 300-15-18 = 267.
    EXPECT_EQ(Layout->AreaFor(toolbar, alLeft), QRect(0, 15, 400, 267))
        << "as a left control the toolbar would come before the panel";
}

TEST_F(AlignForm, RemovedAndDeletedControlsGiveTheirSpaceBack) {
    QWidget* top = Add(alTop, 10, 21);
    QWidget* left = Add(alLeft, 50, 10);
    QWidget* client = Add(alClient, 10, 10);
    ASSERT_NO_FATAL_FAILURE(Show());

    Layout->removeWidget(top);
    // A removed control reports no index and falls back to alNone.
    EXPECT_EQ(Layout->IndexOf(top), -1);
    EXPECT_EQ(Layout->Align(top), alNone);
    EXPECT_EQ(client->geometry(), QRect(50, 0, 350, 300));
    top->resize(10, 99); // no longer watched
    EXPECT_EQ(client->geometry(), QRect(50, 0, 350, 300));

    delete left;
    // Deleting a child removes it from the layout too, leaving only the client.
    EXPECT_EQ(Layout->count(), 1);
    EXPECT_EQ(client->geometry(), QRect(0, 0, 400, 300));

    // Inserted at the front, a top control comes before the others.
    QWidget* first = new QWidget(Form.get());
    first->resize(10, 30);
    Layout->InsertWidget(0, first, alTop);
    first->show(); // a child made after the form was shown is hidden until shown
    EXPECT_EQ(Layout->IndexOf(first), 0);
    // Inserting at 0 shifts the others up one index.
    EXPECT_EQ(Layout->WidgetAt(1), client);
    EXPECT_EQ(first->geometry(), QRect(0, 0, 400, 30));
    EXPECT_EQ(client->geometry(), QRect(0, 30, 400, 270));
}

TEST_F(AlignForm, MarginsActAsABorderInsideTheForm) {
    Layout->setContentsMargins(5, 5, 5, 5);
    QWidget* top = Add(alTop, 10, 21);
    QWidget* client = Add(alClient, 10, 10);
    ASSERT_NO_FATAL_FAILURE(Show());
    EXPECT_EQ(top->geometry(), QRect(5, 5, 390, 21));
    // The margins shrink the area to 5..395 and 5..295; the client starts below the top at 26,
    // giving 295-26 = 269.
    EXPECT_EQ(client->geometry(), QRect(5, 26, 390, 269));
    EXPECT_EQ(Layout->AreaFor(nullptr, alClient), client->geometry());
}

TEST_F(AlignForm, AFormSmallerThanItsControlsIsAllowed) {
    Add(alLeft, 137, 10);
    Add(alTop, 10, 50);
    ASSERT_NO_FATAL_FAILURE(Show());
    Form->resize(60, 40);
    QApplication::processEvents();
    // The controls would need at least 137x50, yet the form takes 60x40 as asked.
    EXPECT_EQ(Form->size(), QSize(60, 40)) << "the layout puts no minimum on the form";
}

} // namespace
