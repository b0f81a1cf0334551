// The block store: Clear frees every block once, in order, and tells its
// listeners, but never while the store is being destroyed.
#include "StoreTestSupport.h"

#include "qelData.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;
using ::testing::ElementsAre;

namespace {

// Appends probe blocks that write their names into `freed` when freed.
void AddProbes(TCustomStore& store, std::initializer_list<const char*> names,
               std::vector<std::string>& freed) {
    // The lambda keeps a reference to freed, so the vector must outlive the store's blocks; each
    // probe records its name at the moment it is freed.
    for (const char* name : names)
        store.Blocks.Add(std::make_unique<TProbeBlock>(
            name, [&freed](const std::string& n) { freed.push_back(n); }));
}

} // namespace

TEST(CustomStore, ClearFreesEveryBlockOnceInOrderThenFiresOnChange) {
    TCustomStore store;
    std::vector<std::string> freed;
    AddProbes(store, {"a", "b", "c"}, freed);
    std::vector<int> countsSeen;
    store.OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, &store);
        // Recording Count inside the handler shows when it fires: a 0 here means every block was
        // already freed before listeners were told.
        countsSeen.push_back(store.Count());
    };

    store.Clear();

    EXPECT_THAT(freed, ElementsAre("a", "b", "c"));
    EXPECT_EQ(store.Count(), 0);
    EXPECT_THAT(countsSeen, ElementsAre(0)); // once, after the blocks are gone
}

TEST(CustomStore, ClearOnAnEmptyStoreStillFiresOnChange) {
    TCustomStore store;
    int changes = 0;
    store.OnChange = [&](TObject*) { ++changes; };
    store.Clear();
    // The second Clear finds nothing to free and still fires, so OnChange does not depend on
    // whether any block went.
    store.Clear();
    EXPECT_EQ(changes, 2);
}

TEST(CustomStore, FindsItsBlocksByPosition) {
    TCustomStore store;
    TBlock* first = store.Blocks.Add(std::make_unique<TBlock>());
    TBlock* second = store.Blocks.Add(std::make_unique<TBlock>());
    TBlock stranger;

    EXPECT_EQ(store.Count(), 2);
    EXPECT_EQ(store.Items(1), second);
    EXPECT_EQ(store.IndexOf(first), 0);
    EXPECT_EQ(store.IndexOf(second), 1);
    // A block that is not in the store gives -1 instead of throwing, while Items throws EListError
    // on both sides of the range: 2 and -1 for two blocks.
    EXPECT_EQ(store.IndexOf(&stranger), -1);
    EXPECT_THROW(store.Items(2), EListError);
    EXPECT_THROW(store.Items(-1), EListError);
}

TEST(CustomStore, DestroyingTheDataStoreFreesBlocksOnceWithoutOnChange) {
    std::vector<std::string> freed;
    int changes = 0;
    {
        TDataStore store;
        store.OnChange = [&](TObject*) { ++changes; };
        AddProbes(store, {"x", "y"}, freed);
    }
    EXPECT_THAT(freed, ElementsAre("x", "y"));
    EXPECT_EQ(changes, 0);
}
