// TQELProgress shown by the Qt progress window, or driving a QProgressBar
// through TProgressBarLink.
#include "qelForms.h"
#include "qelHooks.h"
#include "qelProgress.h"

#include <QApplication>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>

using namespace velmora;

namespace {

// The progress windows alive now.
std::vector<TProgressWindow*> ProgressWindows() {
    // Progress windows have no parent, so they are top-level widgets. The cast filters out the
    // other top-level widgets, such as the test's parent.
    std::vector<TProgressWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = dynamic_cast<TProgressWindow*>(widget))
            windows.push_back(window);
    return windows;
}

class ProgressWindow : public ::testing::Test {
protected:
    // Installing returns the factory that was in place, and TearDown puts it back, so later tests
    // see their own factory again.
    void SetUp() override { FPrevious = InstallQtProgressWindows(); }
    void TearDown() override { SetProgressDisplayFactory(std::move(FPrevious)); }

private:
    TProgressDisplayFactory FPrevious;
};

TEST_F(ProgressWindow, ShowsACaptionedToolWindowCentredOverItsParent) {
    QWidget parent;
    parent.setGeometry(100, 100, 400, 300);
    // Constructing with a caption and a range starts the progress at once, which shows the window.
    TQELProgress progress("Reading data", 0, 10, &parent);
    ASSERT_TRUE(progress.HasOwnDisplay());
    const auto windows = ProgressWindows();
    ASSERT_EQ(windows.size(), 1u);
    TProgressWindow* window = windows.front();

    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Reading data");
    // 299-16 = 283: the bar is inset 8 pixels at each side and 12 from the top, in a 40-pixel-high
    // window.
    EXPECT_EQ(window->size(), QSize(299, 40));
    EXPECT_EQ(window->Bar()->geometry(), QRect(8, 12, 283, 16));
    // (100 + 500 - 299) div 2, (100 + 400 - 40) div 2
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(150, 230));

    const Qt::WindowFlags flags = window->windowFlags();
    // Masking with WindowType_Mask isolates the window type from the hint flags before comparing.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint));
    EXPECT_EQ(window->parentWidget(), nullptr) << "the progress owns it, not the parent";
}

TEST_F(ProgressWindow, WithoutAParentIsCentredOnTheScreen) {
    TQELProgress progress("Saving", 0, 3, nullptr);
    const auto windows = ProgressWindows();
    ASSERT_EQ(windows.size(), 1u);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // This uses the full screen geometry, not the available geometry, so the plain centring is
    // expected here.
    EXPECT_EQ(windows.front()->frameGeometry().topLeft(),
              QPoint((screen.width() - 299) / 2, (screen.height() - 40) / 2));
}

TEST_F(ProgressWindow, FollowsRangeAndStepsAndIsFreedByEndProgress) {
    TQELProgress progress("First", 0, 10, nullptr);
    // The bar pointer is kept to prove that the next start reuses the same window.
    QProgressBar* bar = ProgressWindows().at(0)->Bar();
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 10);
    EXPECT_EQ(bar->value(), 0);
    for (int i = 0; i < 3; ++i)
        progress.StepProgress();
    EXPECT_EQ(bar->value(), 3);

    // A running window is reused for the next piece of work.
    progress.StartProgress("Second", 20, 40, nullptr);
    ASSERT_EQ(ProgressWindows().size(), 1u);
    EXPECT_EQ(ProgressWindows().at(0)->Bar(), bar);
    EXPECT_EQ(ProgressWindows().at(0)->windowTitle(), "Second");
    EXPECT_EQ(bar->minimum(), 20);
    EXPECT_EQ(bar->maximum(), 40);
    // A restart sets the value back to the new minimum, 20, not the old value, 3.
    EXPECT_EQ(bar->value(), 20);

    progress.EndProgress();
    EXPECT_FALSE(progress.HasOwnDisplay());
    // EndProgress frees the window rather than hiding it.
    EXPECT_TRUE(ProgressWindows().empty());

    progress.StartProgress("Third", 0, 1, nullptr);
    // The window is made again by the next start.
    EXPECT_EQ(ProgressWindows().size(), 1u) << "made again by the next start";
}

TEST(QtHooks, InstallTheProgressWindow) {
    // Clearing the factory first shows that the progress window below comes from InstallQtHooks.
    auto previousFactory = SetProgressDisplayFactory(nullptr);
    // The handle is saved because the test resets it afterwards, alongside the other global hooks.
    void* previousHandle = ApplicationHandle();
    QWidget mainWindow;
    InstallQtHooks(&mainWindow);
    {
        TQELProgress progress("Hooked", 0, 1, nullptr);
        EXPECT_TRUE(progress.HasOwnDisplay());
        EXPECT_EQ(ProgressWindows().size(), 1u);
    }
    // Leaving the scope destroys the progress, which is expected to free its window.
    EXPECT_TRUE(ProgressWindows().empty()) << "freed with the progress";
    // Each global hook is reset, so later tests run without this test's hooks.
    SetProgressDisplayFactory(std::move(previousFactory));
    SetApplicationHandle(previousHandle);
    SetMessageBoxHook(nullptr);
    SetProcessMessagesHook(nullptr);
    SetBringToFrontHook(nullptr);
}

TEST_F(ProgressWindow, AnAttachedBarIsDrivenInsteadOfAWindow) {
    TQELProgress progress;
    auto bar = std::make_unique<QProgressBar>();
    // The link attaches itself to the progress in its constructor, and the progress reports the
    // link as its bar.
    TProgressBarLink link(bar.get(), progress);
    EXPECT_EQ(progress.ProgressBar(), &link);

    // With a bar attached, the caption has nowhere to show and no window is made.
    progress.StartProgress("unused", 5, 50, nullptr);
    EXPECT_FALSE(progress.HasOwnDisplay());
    EXPECT_TRUE(ProgressWindows().empty());
    EXPECT_EQ(bar->minimum(), 5);
    EXPECT_EQ(bar->maximum(), 50);
    EXPECT_EQ(bar->value(), 5);
    progress.StepProgress();
    progress.StepProgress();
    // 5 + 2 steps = 7.
    EXPECT_EQ(bar->value(), 7);
    progress.EndProgress();
    EXPECT_EQ(bar->value(), 5) << "an attached bar goes back to its minimum";
}

TEST_F(ProgressWindow, ABarThatIsDestroyedIsForgotten) {
    TQELProgress progress;
    auto bar = std::make_unique<QProgressBar>();
    TProgressBarLink link(bar.get(), progress);
    // Destroying the bar is expected to clear the link and the progress's reference to it.
    bar.reset();
    EXPECT_EQ(progress.ProgressBar(), nullptr);
    EXPECT_EQ(link.Bar(), nullptr);
    // Work goes on with a window of its own.
    progress.StartProgress("After the bar", 0, 4, nullptr);
    progress.StepProgress();
    EXPECT_TRUE(progress.HasOwnDisplay());
    EXPECT_EQ(ProgressWindows().size(), 1u);
}

TEST_F(ProgressWindow, AttachingABarFreesTheRunningWindow) {
    TQELProgress progress("Window first", 0, 10, nullptr);
    ASSERT_EQ(ProgressWindows().size(), 1u);
    QProgressBar bar;
    // Attaching while a window runs frees that window.
    TProgressBarLink link(&bar, progress);
    EXPECT_FALSE(progress.HasOwnDisplay());
    EXPECT_TRUE(ProgressWindows().empty());
}

TEST_F(ProgressWindow, ALinkDetachesOnlyItselfAndOnlyOnce) {
    TQELProgress progress;
    QProgressBar first;
    auto second = std::make_unique<QProgressBar>();
    auto firstLink = std::make_unique<TProgressBarLink>(&first, progress);
    {
        TProgressBarLink secondLink(second.get(), progress);
        EXPECT_EQ(progress.ProgressBar(), &secondLink);
        // The first link is no longer the attached one, so its destructor must leave the second
        // attached.
        firstLink.reset(); // not attached any more: leaves the second alone
        EXPECT_EQ(progress.ProgressBar(), &secondLink);
    }
    // The second link is destroyed at the end of the scope and is expected to detach itself.
    EXPECT_EQ(progress.ProgressBar(), nullptr) << "a link going first detaches itself";
    // The bar outliving its link must not reach the link that is gone.
    second.reset();
    EXPECT_EQ(progress.ProgressBar(), nullptr);
}

} // namespace
