// TQELProgress: its own display from the hook, or a bar its owner attaches.
#include "qelHooks.h"
#include "qelProgress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora;

namespace {

// Each call is appended to the shared log under this display's name, and so is its destruction, so
// the tests can check both the order of calls and the moment a display is freed.
struct Display : IProgressDisplay {
    Display(std::vector<std::string>& log, std::string name) : Log(log), Name(std::move(name)) {}
    ~Display() override { Log.push_back(Name + " freed"); }
    void SetCaption(const std::string& caption) override { Log.push_back(Name + " caption " + caption); }
    void SetRange(int min, int max) override {
        Log.push_back(Name + " range " + std::to_string(min) + ".." + std::to_string(max));
    }
    void SetPosition(int position) override { Log.push_back(Name + " at " + std::to_string(position)); }
    std::vector<std::string>& Log;
    std::string Name;
};

class Progress : public ::testing::Test {
protected:
    void SetUp() override {
        // The factory records the parent it is handed and makes a display named "window"; the hook
        // logs "events"; the factory in place before is kept so TearDown can put it back.
        Previous = SetProgressDisplayFactory([this](void* parent) {
            Parents.push_back(parent);
            return std::make_unique<Display>(Log, "window");
        });
        SetProcessMessagesHook([this] { Log.push_back("events"); });
    }
    void TearDown() override {
        SetProgressDisplayFactory(std::move(Previous));
        SetProcessMessagesHook(nullptr);
    }
    std::vector<std::string> Log;
    std::vector<void*> Parents;
    TProgressDisplayFactory Previous;
};

} // namespace

// Each step logs "events" before its new position; the third step stays at 4, EndProgress frees
// the window, and the second start makes a new one that the destructor frees.
TEST_F(Progress, OwnWindowShowsTheRangeStepsAfterPendingEventsAndGoesAtTheEnd) {
    int owner = 0;
    {
        TQELProgress progress("Reading", 2, 4, &owner);
        progress.StepProgress();
        progress.StepProgress();
        progress.StepProgress(); // a bar does not run past its maximum
        EXPECT_EQ(progress.Position(), 4);
        progress.EndProgress();
        EXPECT_FALSE(progress.HasOwnDisplay());
        progress.StartProgress("Again", 0, 1, nullptr); // made anew
    }
    const std::vector<std::string> expected = {
        "window caption Reading", "window range 2..4", "window at 2", "events", "window at 3", "events",
        "window at 4", "events", "window at 4", "window freed", "window caption Again", "window range 0..1",
        "window at 0", "window freed"};
    EXPECT_EQ(Log, expected);
    // The factory is called once per start that makes a window, and it receives the parent given
    // to that start.
    EXPECT_EQ(Parents, (std::vector<void*>{&owner, nullptr}));
}

// Attaching the bar frees the own window before the log is cleared; the bar gets no caption, steps
// like a window, and EndProgress moves it back to its minimum, 5.
TEST_F(Progress, AnAttachedBarIsUsedInsteadAndResetAtTheEnd) {
    Display bar(Log, "bar");
    TQELProgress progress;
    progress.StartProgress("first", 0, 10, nullptr); // own window
    progress.SetProgressBar(&bar);                    // ends it first
    EXPECT_FALSE(progress.HasOwnDisplay());
    Log.clear();
    progress.StartProgress("ignored caption", 5, 7, nullptr);
    progress.StepProgress();
    progress.EndProgress();
    EXPECT_EQ(progress.Position(), 5);
    // Detaching logs nothing, and "bar freed" comes only when the test's own bar leaves scope,
    // which is after the check.
    progress.SetProgressBar(nullptr); // its owner frees it
    const std::vector<std::string> expected = {"bar range 5..7", "bar at 5", "events", "bar at 6", "bar at 5"};
    EXPECT_EQ(Log, expected);
    EXPECT_EQ(Parents.size(), 1u); // only the first start made a window
}

TEST(ProgressWithoutDisplay, CountsWithoutAWindow) {
    // With no factory no display is made, yet the position still counts up.
    auto previous = SetProgressDisplayFactory(nullptr);
    TQELProgress progress("quiet", 0, 3, nullptr);
    progress.StepProgress();
    EXPECT_EQ(progress.Position(), 1);
    EXPECT_FALSE(progress.HasOwnDisplay());
    SetProgressDisplayFactory(std::move(previous));
}
