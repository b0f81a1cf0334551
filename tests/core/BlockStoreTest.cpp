// TBlock (copies, attached viewers, marks, value range) and TCustomStore.
#include "CoreTestHelpers.h"
#include "qelTypes.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace velmora;
using velmora::test::ErrorText;
using velmora::test::Fill;
using velmora::test::Values;

namespace {

// A viewer as the block sees it: records each call and may detach itself.
class RecordingViewer : public IBlockViewer {
public:
    // Returning true marks this viewer as already being torn down, and the destruction test
    // expects such a viewer to get no BlockDestroyed call at all.
    bool ViewerDestroying() const override { return Destroying; }
    // Records what the block looks like at the moment it notifies: how many viewers are still
    // attached and how many traces still exist, so the tests can pin down the order of the block's
    // teardown steps.
    void BlockDestroyed(TBlock* block) override {
        Calls.push_back(block);
        ViewersSeen = block->Viewers().size();
        TracesSeen = block->Count();
        if (Detach)
            block->RemoveViewer(this);
    }
    bool Destroying = false;
    bool Detach = true;
    std::vector<TBlock*> Calls;
    // Starting values that no real observation can produce, so an assertion fails visibly if
    // BlockDestroyed never ran.
    std::size_t ViewersSeen = 99;
    int TracesSeen = -1;
};

// A trace that reports its destruction.
class CountedTrace : public TTrace {
public:
    // Keeps a reference to a counter owned by the test, which must outlive the trace.
    explicit CountedTrace(int& destroyed) : FDestroyed(destroyed) {}
    ~CountedTrace() override { ++FDestroyed; }

private:
    int& FDestroyed;
};

// A block that writes its name into a log when it is freed.
class LoggedBlock : public TBlock {
public:
    // Name belongs to TBlock, so it can only be set once the base is built; the log must outlive
    // the block, because the destructor writes into it.
    LoggedBlock(std::string name, std::vector<std::string>& log) : FLog(log) {
        Name = std::move(name);
    }
    ~LoggedBlock() override { FLog.push_back(Name); }

private:
    std::vector<std::string>& FLog;
};

// Builds an empty trace of the given sample type, hands ownership to the block, and then appends
// the values. The returned pointer stays owned by the block.
TTrace* AddTrace(TBlock& block, std::initializer_list<Extended> values,
                 std::uint8_t type = dtSmallInt) {
    TTrace* trace = block.Add(std::make_unique<TTrace>(0, 0, type));
    Fill(*trace, values);
    return trace;
}

} // namespace

// ---- TBlock ------------------------------------------------------------------

TEST(Block, NewBlockHasItsDefaults) {
    TBlock block;
    EXPECT_EQ(block.Name, "NONAME");
    EXPECT_EQ(block.YMin, 0);
    EXPECT_EQ(block.YMax, 1000);
    EXPECT_EQ(block.YUnits, "p-s");
    EXPECT_EQ(block.XUnits, "ms");
    EXPECT_EQ(block.Comment.Count(), 0);
    EXPECT_EQ(block.ViewState(), TBlockViewState{});
    EXPECT_EQ(block.ViewScale, (TFPoint{1, 1}));
    EXPECT_FALSE(block.Save);
    EXPECT_EQ(block.Count(), 0);
    EXPECT_TRUE(block.Viewers().empty());
}

TEST(Block, AssignCopiesContentsButKeepsViewStateAndSave) {
    TBlock source;
    source.Name = "cell 3";
    source.YMin = -5;
    source.YMax = 5;
    source.YUnits = "pA";
    source.XUnits = "s";
    source.Comment.SetText("gain\r\noffset\r\n");
    source.TopIndex = 4;
    source.Save = true;
    AddTrace(source, {1, 2})->Comment = "first";
    AddTrace(source, {0.5}, dtExtended)->Marked = true;

    int destroyed = 0;
    TBlock target;
    // Three counted traces let the check after Assign show that the target's old traces are freed
    // rather than kept or leaked.
    for (int i = 0; i < 3; ++i)
        target.Add(std::make_unique<CountedTrace>(destroyed));
    target.ItemIndex = 2;
    target.ViewMode = 3;
    target.BaseRange = {10, 20};
    target.Save = true;
    RecordingViewer viewer;
    target.AddViewer(&viewer);
    // Snapshot of the view fields set just above, which Assign is expected to leave untouched.
    const TBlockViewState stateBefore = target.ViewState();

    target.Assign(source);

    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(target.Name, "cell 3");
    EXPECT_EQ(target.YMin, -5);
    EXPECT_EQ(target.YMax, 5);
    EXPECT_EQ(target.YUnits, "pA");
    EXPECT_EQ(target.XUnits, "s");
    EXPECT_EQ(target.Comment, source.Comment);
    ASSERT_EQ(target.Count(), 2);
    for (int i = 0; i < 2; ++i) {
        // Different pointers with equal samples show that Assign copies each trace instead of
        // sharing the source's objects.
        EXPECT_NE(target.Items(i), source.Items(i));
        EXPECT_TRUE(target.Items(i)->SameSamples(*source.Items(i)));
        EXPECT_EQ(target.Items(i)->Comment, source.Items(i)->Comment);
        EXPECT_EQ(target.Items(i)->Marked, source.Items(i)->Marked);
    }
    EXPECT_EQ(target.ViewState(), stateBefore);
    EXPECT_TRUE(target.Save);
    EXPECT_EQ(target.Viewers(), std::vector<IBlockViewer*>{&viewer});
    // The viewer was declared after the target, so it is destroyed first. Detaching it here keeps
    // the target's destructor from notifying a viewer that no longer exists.
    target.RemoveViewer(&viewer);

    target.Save = false; // nor is Save taken from the source
    target.Assign(source);
    EXPECT_FALSE(target.Save);
}

// Adding a viewer that is already present changes nothing, and removing one that is absent, as in
// the first call, is no error either.
TEST(Block, AddViewerOnceAndRemoveOnlyWhatIsThere) {
    TBlock block;
    RecordingViewer a, b;
    block.RemoveViewer(&a);
    block.AddViewer(&a);
    block.AddViewer(&b);
    block.AddViewer(&a);
    // The list keeps the order of first addition, and the second AddViewer of a did not append a
    // duplicate.
    EXPECT_EQ(block.Viewers(), (std::vector<IBlockViewer*>{&a, &b}));
    block.RemoveViewer(&a);
    EXPECT_EQ(block.Viewers(), std::vector<IBlockViewer*>{&b});
    // Both viewers die before the block, because they were declared after it, so the last one is
    // detached here.
    block.RemoveViewer(&b);
}

TEST(Block, DestructionNotifiesEachLiveViewerOnce) {
    // Runs once with handlers that detach themselves and once with handlers that don't, so the
    // block cannot depend on handlers changing its list.
    for (bool detach : {true, false}) {
        SCOPED_TRACE(detach ? "handlers detach" : "handlers stay");
        RecordingViewer first, second, dying;
        first.Detach = second.Detach = detach;
        // This viewer reports itself as being destroyed, so the block has to skip it.
        dying.Destroying = true;
        auto block = std::make_unique<TBlock>();
        AddTrace(*block, {1});
        block->AddViewer(&first);
        block->AddViewer(&dying);
        // The skipped viewer sits between the two live ones, so skipping it must not disturb the
        // notification of the viewer after it.
        block->AddViewer(&second);
        TBlock* address = block.get();
        block.reset();

        for (const RecordingViewer* v : {&first, &second}) {
            EXPECT_EQ(v->Calls, std::vector<TBlock*>{address});
            EXPECT_EQ(v->ViewersSeen, 0u); // detached before the handlers run
            EXPECT_EQ(v->TracesSeen, 1);   // the traces go after the handlers
        }
        EXPECT_TRUE(dying.Calls.empty());
    }
}

TEST(Block, ItemsChecksTheIndex) {
    TBlock block;
    AddTrace(block, {1});
    // Indices out of range on either side raise EListError, and the message carries the bad index.
    EXPECT_EQ(ErrorText<EListError>([&] { block.Items(1); }), "List index out of bounds (1)");
    EXPECT_EQ(ErrorText<EListError>([&] { block.Items(-1); }), "List index out of bounds (-1)");
}

TEST(Block, MarkedCountCountsMarkedTraces) {
    TBlock block;
    EXPECT_EQ(MarkedCount(&block), 0);
    // A null block counts as zero marked traces rather than failing.
    EXPECT_EQ(MarkedCount(nullptr), 0);
    for (bool marked : {true, false, true})
        AddTrace(block, {})->Marked = marked;
    EXPECT_EQ(MarkedCount(&block), 2);
}

TEST(Block, FindBlockMinMaxSpansAllTraces) {
    const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
    struct TraceContent {
        std::uint8_t Type;
        std::vector<Extended> Values;
    };
    // When no finite sample exists, the defaults 0 and 1000 stay. When every finite sample is
    // equal, as in the case where all are 5, the range is widened by one each way to 4..6. NaN
    // samples are skipped. Bit 7 (0x80) in the type code does not change how the samples are read,
    // so -2..8 comes out as stored.
    const struct {
        const char* Label;
        std::vector<TraceContent> Traces;
        Extended YMin, YMax;
    } cases[] = {
        {"no traces", {}, 0, 1000},
        {"empty traces", {{dtSmallInt, {}}, {dtSingle, {}}}, 0, 1000},
        {"small integers", {{dtSmallInt, {3, -7, 5}}, {dtSmallInt, {10}}}, -7, 10},
        {"mixed types", {{dtSmallInt, {3}}, {dtSingle, {-0.5, 2.5}}, {dtExtended, {40}}}, -0.5, 40},
        {"NaN skipped", {{dtExtended, {nan, 2, nan, -4}}}, -4, 2},
        {"only NaN", {{dtExtended, {nan}}}, 0, 1000},
        {"one value", {{dtSmallInt, {5, 5}}, {dtReal48, {5}}}, 4, 6},
        {"flagged small integers", {{0x80 | dtSmallInt, {-2, 8}}}, -2, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        TBlock block;
        for (const TraceContent& content : c.Traces) {
            // Each case gets a fresh block, and each trace starts empty and is filled through Add
            // with its own type.
            TTrace* trace = block.Add(std::make_unique<TTrace>(0, 0, content.Type));
            for (Extended v : content.Values)
                trace->Add(v);
        }
        // FindBlockMinMax returns nothing and writes its result into the block's YMin and YMax.
        FindBlockMinMax(block);
        EXPECT_EQ(block.YMin, c.YMin);
        EXPECT_EQ(block.YMax, c.YMax);
    }
}

// ---- TCustomStore --------------------------------------------------------------

TEST(Store, ClearFreesEveryBlockInOrderThenFiresOnChange) {
    // All the blocks share one log, so its order is the order in which they were freed.
    std::vector<std::string> log;
    TCustomStore store;
    int changes = 0;
    // The handler checks, at the moment it is called, that the store is already empty and that
    // every block has been destroyed. This ties OnChange to after the frees.
    store.OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, &store);
        EXPECT_EQ(store.Count(), 0);
        EXPECT_EQ(log.size(), 3u); // every block is gone by then
        ++changes;
    };
    for (const char* name : {"a", "b", "c"})
        store.Blocks.Add(std::make_unique<LoggedBlock>(name, log));
    // IndexOf and Items agree on positions, which follow the order of addition.
    EXPECT_EQ(store.IndexOf(store.Items(1)), 1);
    EXPECT_EQ(store.Items(2)->Name, "c");

    store.Clear();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(store.Count(), 0);
    EXPECT_EQ(changes, 1);
}

TEST(Store, ClearOnAnEmptyStoreStillFiresOnChangeOncePerCall) {
    TCustomStore store;
    int changes = 0;
    store.OnChange = [&](TObject*) { ++changes; };
    // OnChange fires on each Clear even when there is nothing to free.
    store.Clear();
    store.Clear();
    EXPECT_EQ(changes, 2);
    store.OnChange = nullptr;
    store.Clear(); // no handler: nothing to call
}

TEST(Store, DestructionFreesBlocksWithoutFiringOnChange) {
    // The way a store that owns more clears itself while it goes.
    class ClearingStore : public TCustomStore {
    public:
        // Destroying is called before Clear; the test expects no OnChange from this teardown, and
        // none from the plain store either.
        ~ClearingStore() override {
            Destroying();
            Clear();
        }
    };
    std::vector<std::string> log;
    int changes = 0;
    {
        TCustomStore plain;
        ClearingStore clearing;
        for (TCustomStore* store : {&plain, static_cast<TCustomStore*>(&clearing)}) {
            store->OnChange = [&](TObject*) { ++changes; };
            // Each store gets one block, so a log size of 2 means both stores freed their block on
            // destruction.
            store->Blocks.Add(std::make_unique<LoggedBlock>("x", log));
        }
    }
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(changes, 0);
}

TEST(Store, BlockFreedByClearDetachesItsViewer) {
    TCustomStore store;
    RecordingViewer viewer;
    TBlock* block = store.Blocks.Add(std::make_unique<TBlock>());
    block->AddViewer(&viewer);
    store.Clear();
    // A block freed by Clear goes through its normal destructor and notifies its viewer with its
    // own address, which the test compares but does not dereference.
    EXPECT_EQ(viewer.Calls, std::vector<TBlock*>{block});
}

TEST(Store, ItemsChecksTheIndex) {
    TCustomStore store;
    // An empty store refuses index 0, and looking up a null block gives -1 rather than an error.
    EXPECT_EQ(ErrorText<EListError>([&] { store.Items(0); }), "List index out of bounds (0)");
    EXPECT_EQ(store.IndexOf(nullptr), -1);
}
