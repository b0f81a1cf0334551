// The viewer base: block, marks and their text language, view state,
// change notifications, and the live-viewer registry.
#include "TestSupport.h"

#include "qelViewer.h"

#include <QApplication>
#include <QVBoxLayout>
#include <gmock/gmock.h>

#include <cstdlib>
#include <memory>

using namespace velmora;
using namespace velmora::test;

namespace {

// A minimal concrete viewer for the tests. SetItemIndex stores the index as given and sends
// bvcItemIndex, with no clamping or scrolling. Paint counts each call before delegating, so a test
// can tell whether a step repainted.
class TestViewer : public TCustomViewer {
public:
    using TCustomViewer::TCustomViewer;
    void SetItemIndex(int index) override {
        ItemIndex = index;
        Change(bvcItemIndex);
    }
    void Paint() override {
        ++Paints;
        TCustomViewer::Paint();
    }
    // Counts every Paint call, including those the base class makes from SetBlock or Updated.
    // Tests compare it with a value read just before the step.
    int Paints = 0;
};

// The returned pointer owns the block. Destroying it while a viewer is attached runs that viewer's
// OnBlockDestroy, as a later test shows, so the tests detach with SetBlock(nullptr) first.
std::unique_ptr<TBlock> BlockOf(int traces) {
    auto block = std::make_unique<TBlock>();
    for (int i = 0; i < traces; ++i)
        block->Add(std::make_unique<TTrace>(4, 1, dtSmallInt));
    return block;
}

// One character per trace of the attached block: 'x' for marked, '.' for not. For example, "xx.x"
// means traces 0, 1 and 3 are marked. Block() is dereferenced, so a block must be attached.
std::string Marks(const TCustomViewer& v) {
    std::string s;
    for (int i = 0; i < v.Block()->Count(); ++i)
        s += v.GetMarked(i) ? 'x' : '.';
    return s;
}

// Collects every OnChange notification in arrival order. Attach replaces any earlier handler and
// captures this, so the Recorded object must outlive the viewer's use of it.
struct Recorded {
    std::vector<TBlockViewerChange> Changes;
    void Attach(TCustomViewer& v) {
        v.OnChange = [this](TCustomViewer*, TBlockViewerChange what) { Changes.push_back(what); };
    }
};

} // namespace

// Start is the marks before the call, and Spec is the text. Numbers in Spec are 1-based: "-2-4" on
// all-marked clears traces 2 to 4, giving "x...xxxx". Specs past the 8 traces ("12") or reversed
// ranges ("5-3") change nothing. In "3,x,5" and "2,0,4", only the item before the unusable token
// takes effect.
TEST(ViewerBase, SelectTracesFollowsItsTextLanguage) {
    struct Case {
        std::string Start, Spec, Expected;
    } cases[] = {
        {"........", "1-3,6", "xxx..x.."},  {"xxxxxxxx", "-2-4", "x...xxxx"}, {"xx.x.xxx", "O5", "....x..."},
        {"xx.x....", "I", "..x.xxxx"},     {"xxxxxxxx", "n", "........"},    {"........", "5-3", "........"},
        {"........", "3,x,5", "..x....."}, {"........", "12", "........"},   {"xxxxxxxx", "05", "xxxx.xxx"},
        {"........", "+", "xxxxxxxx"},     {"x.......", "", "........"},     {"........", "a", "xxxxxxxx"},
        {"xxxxxxxx", "-", "........"},     {"x.x.....", "i2-3", "x.x....."} /* the letter stays: no number */, {"........", "+2,7-8", ".x....xx"},
        {"........", "2,0,4", ".x......"},
    };
    for (const Case& c : cases) {
        TestViewer viewer;
        auto block = BlockOf(8);
        for (int i = 0; i < 8; ++i)
            block->Items(i)->Marked = c.Start[static_cast<std::size_t>(i)] == 'x';
        viewer.SetBlock(block.get());
        Recorded recorded;
        recorded.Attach(viewer);
        viewer.SelectTraces(c.Spec);
        EXPECT_EQ(Marks(viewer), c.Expected) << "\"" << c.Spec << "\"";
        // Every spec yields exactly one bvcMarks, even a spec that leaves every mark as it was.
        EXPECT_EQ(recorded.Changes, std::vector<TBlockViewerChange>{bvcMarks}) << c.Spec;
        viewer.SetBlock(nullptr);
    }
    // With no block attached, SelectTraces marks nothing and sends nothing.
    TestViewer empty;
    Recorded recorded;
    recorded.Attach(empty);
    empty.SelectTraces("1-3");
    EXPECT_TRUE(recorded.Changes.empty());
    EXPECT_EQ(empty.CountMarked(), 0);
}

TEST(ViewerBase, SetBlockAttachesResetsTheCurrentTraceAndNotifies) {
    TestViewer viewer;
    auto a = BlockOf(3), b = BlockOf(2);
    Recorded recorded;
    recorded.Attach(viewer);
    viewer.TopIndex = 2;
    viewer.SetBlock(a.get());
    viewer.ItemIndex = 2;
    const int paints = viewer.Paints;
    viewer.SetBlock(a.get()); // the same block again still resets and repaints
    EXPECT_EQ(viewer.ItemIndex, 0);
    EXPECT_EQ(viewer.TopIndex, 2); // owners load it from the view state
    EXPECT_EQ(viewer.Paints, paints + 1);
    viewer.SetBlock(b.get());
    // Attaching b removes the viewer from a's list and adds it to b's, so the viewer is listed
    // under one block at a time.
    EXPECT_TRUE(a->Viewers().empty());
    EXPECT_EQ(b->Viewers(), std::vector<IBlockViewer*>{&viewer});
    // One bvcBlock per SetBlock call, counting the repeated attach of a.
    EXPECT_EQ(recorded.Changes, (std::vector<TBlockViewerChange>{bvcBlock, bvcBlock, bvcBlock}));
    viewer.SetBlock(nullptr);
    EXPECT_TRUE(viewer.IsEmpty());
}

TEST(ViewerBase, DestroyingTheBlockCallsTheHandlerWhichDetaches) {
    TestViewer viewer;
    auto block = BlockOf(1);
    int calls = 0;
    // The handler runs once when the block dies. Detaching inside it leaves Block() null
    // afterwards.
    viewer.OnBlockDestroy = [&](TCustomViewer* sender) {
        ++calls;
        sender->SetBlock(nullptr);
    };
    viewer.SetBlock(block.get());
    block.reset();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(viewer.Block(), nullptr);
}

TEST(ViewerBase, SetViewZoomAndShiftFollowTheMapping) {
    TestViewer viewer;
    Recorded recorded;
    recorded.Attach(viewer);
    viewer.SetView(1, 1, 0, 0); // unchanged: no notification
    EXPECT_TRUE(recorded.Changes.empty());
    // The first SetView changed nothing and sent nothing. Five bvcView follow: this SetView, Zoom,
    // SetView, Zoom and ShiftBy. ShiftBy adds to the shift: 0.3 + 0.1 on X, 0 - 0.1 on Y.
    viewer.SetView(1, 1, -0.2f, 0.1f);
    viewer.Zoom(2, 1);
    EXPECT_FLOAT_EQ(viewer.ViewShift.X, -0.4f);
    EXPECT_FLOAT_EQ(viewer.ViewShift.Y, 0.1f);
    EXPECT_FLOAT_EQ(viewer.ViewScale.X, 2);
    viewer.SetView(1, 1, 0.3f, 0);
    viewer.Zoom(2, 0.5f);
    EXPECT_FLOAT_EQ(viewer.ViewShift.X, 0.3f);
    EXPECT_FLOAT_EQ(viewer.ViewScale.Y, 0.5f);
    viewer.ShiftBy(0.1f, -0.1f);
    EXPECT_FLOAT_EQ(viewer.ViewShift.X, 0.3f + 0.1f);
    EXPECT_FLOAT_EQ(viewer.ViewShift.Y, -0.1f);
    EXPECT_EQ(recorded.Changes, std::vector<TBlockViewerChange>(5, bvcView));
}

TEST(ViewerBase, WhileUpdatingSettersNotifyWithoutPaintingUntilUpdated) {
    TestViewer viewer;
    Recorded recorded;
    recorded.Attach(viewer);
    const int paints = viewer.Paints;
    // Between Updating and Updated, setters still notify at once, but painting waits for one Paint
    // at Updated. SetColorByIndex sends nothing, which is why only two changes are recorded.
    viewer.Updating();
    viewer.SetViewMode(2);
    viewer.SetView(2, 2, 0, 0);
    viewer.SetColorByIndex(3, clRed);
    EXPECT_EQ(viewer.ViewMode, 2);
    EXPECT_EQ(viewer.GetColorByIndex(3), clRed);
    EXPECT_EQ(viewer.Paints, paints);
    viewer.Updated();
    EXPECT_EQ(viewer.Paints, paints + 1);
    EXPECT_EQ(recorded.Changes, (std::vector<TBlockViewerChange>{bvcViewMode, bvcView}));
    viewer.SetViewMode(2); // the same mode: nothing
    EXPECT_EQ(recorded.Changes.size(), 2u);
}

TEST(ViewerBase, ViewStateTravelsWithTheBlockAsOneUnit) {
    TestViewer viewer;
    TBlock block;
    viewer.TopIndex = 6;
    viewer.ItemIndex = 7;
    viewer.ViewScale = {2, 3};
    viewer.ViewShift = {-0.5f, 0.25f};
    viewer.BaseRange = {1, 9};
    viewer.ViewReserved = {4, 5};
    viewer.ViewMode = 3;
    // All seven fields are written as one TBlockViewState. Loading them into another viewer and
    // saving again reproduces the state exactly.
    viewer.SaveViewState(&block);
    EXPECT_EQ(block.ViewState(), (TBlockViewState{6, 7, {2, 3}, {-0.5f, 0.25f}, {1, 9}, {4, 5}, 3}));
    TestViewer other;
    other.LoadViewState(&block);
    other.SaveViewState(nullptr); // nothing to do
    TBlock copy;
    other.SaveViewState(&copy);
    EXPECT_EQ(copy.ViewState(), block.ViewState());
}

TEST(ViewerBase, AssignSettingsCopiesTheSettingsNotTheView) {
    TestViewer source, target;
    source.MarkBtns = ssRight;
    source.ScaleBtns = ssShift | ssLeft;
    source.SpeedMode = true;
    source.SpeedPoints = 42;
    source.CellGap = 9;
    source.Colors[2] = clBlue;
    source.ViewMode = 2;
    // Buttons, speed settings, gap and colours are copied. ViewMode stays at the target's default
    // of 0.
    target.AssignSettings(source);
    EXPECT_EQ(target.MarkBtns, ssRight);
    EXPECT_EQ(target.ScaleBtns, ssShift | ssLeft);
    EXPECT_TRUE(target.SpeedMode);
    EXPECT_EQ(target.SpeedPoints, 42);
    EXPECT_EQ(target.CellGap, 9);
    EXPECT_EQ(target.Colors, source.Colors);
    EXPECT_EQ(target.ViewMode, 0);
}

TEST(ViewerBase, MarksOfAMissingTraceRaiseTheListError) {
    TestViewer viewer;
    auto block = BlockOf(2);
    viewer.SetBlock(block.get());
    // Indexes outside 0 to Count-1 throw EListError for both setting and reading a mark.
    EXPECT_THROW(viewer.SetMarked(2, true), EListError);
    EXPECT_THROW(viewer.GetMarked(-1), EListError);
    viewer.SetMarked(1, true);
    EXPECT_EQ(viewer.CountMarked(), 1);
    viewer.SetBlock(nullptr);
}

TEST(ViewerRegistry, FindViewerWalksTheWindowTreeAndSkipsEverythingElse) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* plain = new QWidget(&window);
    layout->addWidget(plain);
    auto* nested = new QWidget(plain);
    auto* first = new TestViewer(nested);
    auto* second = new TestViewer(&window);
    // Without a vector, the search returns the first viewer met. With a vector, it fills it with
    // every viewer in that order and returns the last one, here second.
    EXPECT_EQ(FindViewer(&window), first); // depth first, in child order
    std::vector<TCustomViewer*> all;
    EXPECT_EQ(FindViewer(&window, &all), second);
    EXPECT_EQ(all, (std::vector<TCustomViewer*>{first, second}));
    QWidget lonely;
    EXPECT_EQ(FindViewer(&lonely), nullptr);
    EXPECT_TRUE(IsViewer(first));
    EXPECT_FALSE(IsViewer(plain));
    EXPECT_FALSE(IsViewer(reinterpret_cast<const void*>(0x1234))); // some unrelated value
    const void* gone = second;
    delete second;
    // IsViewer checks against the live viewers, so a deleted viewer's address no longer counts.
    EXPECT_FALSE(IsViewer(gone));
}

// The offscreen platform is set only when QT_QPA_PLATFORM is unset, since the overwrite flag is 0.
// The QApplication must exist before any widget is built. VELMORA_INI is always pointed at a file
// in a temporary directory, which stays alive until RUN_ALL_TESTS returns.
int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    TempDir settings;
    ::setenv("VELMORA_INI", settings.File("velmora.INI").c_str(), 1);
    return RUN_ALL_TESTS();
}
