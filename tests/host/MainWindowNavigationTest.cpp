// Moving through a long recording in the main window with the mouse: the
// overview strip over a gap-free trace, and the single-sweep view left with
// Esc through the window's own keys.
#include "MainWindowFixture.h"

#include <QImage>
#include <QScrollBar>
#include <QToolBar>
#include <QAction>
#include <QTest>
#include <QWheelEvent>

using namespace velmora;
using namespace velmora::test;

namespace {

void SendWheel(QWidget* widget, QPoint at, int eighths) {
    QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, eighths),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

} // namespace

TEST_F(MainWindow, ALongTraceGetsAnOverviewWhoseFrameFollowsAndMovesTheView) {
    const int samples = host::TOverviewStrip::LongTraceSamples + 20000;
    Start({WriteRecording(Dir, "gapfree.abf", "Vm", 1, samples)});
    host::TOverviewStrip* strip = Form->Overview;
    TBoxer* boxer = Form->Boxer;
    ASSERT_TRUE(strip->isVisible());
    EXPECT_LT(strip->geometry().bottom(), boxer->geometry().top());
    // The whole trace shows: the frame spans the strip.
    EXPECT_LE(strip->VisibleFrame().left(), 1);
    EXPECT_GE(strip->VisibleFrame().right(), strip->width() - 2);

    // Zoomed in about the middle of the box, the frame narrows about the
    // strip's middle.
    const QPoint middle = boxer->CellOrigin(0, 0) + QPoint(boxer->CellWidth / 2, 20);
    SendWheel(boxer, middle, 120 * 8);
    const QRect narrow = strip->VisibleFrame();
    EXPECT_LT(narrow.width(), strip->width() / 4);
    EXPECT_NEAR(narrow.center().x(), strip->width() / 2, 3);
    // The strip's pixels show the frame where it is.
    const QImage shot = strip->grab().toImage();
    EXPECT_NE(shot.pixel(narrow.center().x(), 2), shot.pixel(5, 2));

    // A click at three quarters moves the frame's middle there; the zoom stays.
    const float scale = boxer->ViewScale.X;
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() * 3 / 4, 10));
    EXPECT_FLOAT_EQ(boxer->ViewScale.X, scale);
    EXPECT_NEAR(strip->VisibleFrame().center().x(), strip->width() * 3 / 4, 3);
    EXPECT_TRUE(boxer->TimeBar()->isEnabled());
    // A drag carries it along.
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(strip->width() * 3 / 4, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(strip->width() / 4, 10),
                     QPointF(strip->mapToGlobal(QPoint(strip->width() / 4, 10))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &move);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(strip->width() / 4, 10));
    EXPECT_NEAR(strip->VisibleFrame().center().x(), strip->width() / 4, 3);
}

TEST_F(MainWindow, ShortSweepsGetNoOverviewAndEscEndsTheSingleSweep) {
    Start({WriteRecording(Dir, "episodes.abf", "Im", 8, 400)});
    TBoxer* boxer = Form->Boxer;
    EXPECT_FALSE(Form->Overview->isVisible());
    FocusOn(boxer);
    const QPoint second = boxer->CellOrigin(1, 0) + QPoint(10, 10);
    QTest::mouseDClick(boxer, Qt::LeftButton, {}, second);
    ASSERT_TRUE(boxer->SingleSweep());
    EXPECT_EQ(boxer->ItemIndex, 1);
    QTest::keyClick(boxer, Qt::Key_Escape);
    EXPECT_FALSE(boxer->SingleSweep());
    EXPECT_EQ(boxer->ItemIndex, 1);
    EXPECT_EQ(boxer->PageSize, 6);
}

TEST_F(MainWindow, TheChannelsOfARecordingAreListedTogetherAndStackWithF5) {
    Start({WriteSineRecording(Dir, "pair.abf"), WriteRecording(Dir, "single.abf", "Vm", 6, 400)});
    ASSERT_EQ(Form->DataStore.Count(), 3);
    TBlock* first = Form->DataStore.Items(0);
    TBlock* second = Form->DataStore.Items(1);
    TBlock* other = Form->DataStore.Items(2);
    // Same file, sweeps and start times: channels; another file is not.
    EXPECT_EQ(host::RecordingChannels(Form->DataStore, second), (std::vector<TBlock*>{first, second}));
    EXPECT_EQ(host::RecordingChannels(Form->DataStore, other), std::vector<TBlock*>{other});
    EXPECT_EQ(CellText(Form->Grid, 3, 2), "pair.abf, channel 2 of 2");
    EXPECT_EQ(CellText(Form->Grid, 3, 3), "single.abf");
    EXPECT_EQ(Text(Form->BlockPanel), "Channel: " + first->Name + " (pair.abf, channel 1 of 2)");

    TBoxer* boxer = Form->Boxer;
    EXPECT_EQ(boxer->StackedChannels().size(), 1u);
    Key(Qt::Key_F5);
    EXPECT_TRUE(Form->MenuItem("miChannelsTogether")->Checked());
    ASSERT_EQ(boxer->StackedChannels(), (std::vector<TBlock*>{first, second}));
    // The status bar names the channel under the mouse, in its own units.
    const QPoint o = boxer->CellOrigin(0, 0);
    const QRect lower = boxer->PanelRect(0, 1, o.x(), o.y());
    SendMouseMove(boxer, QPoint(o.x() + 40, lower.center().y()));
    EXPECT_EQ(Text(Form->SBMouse).rfind("Trace 1, " + second->Name + ": ", 0), 0u) << Text(Form->SBMouse);
    EXPECT_NE(Text(Form->SBMouse).find(" nA"), std::string::npos);

    // The overlay with channels together: one box, every channel in it.
    Key(Qt::Key_F6);
    EXPECT_TRUE(Form->MenuItem("miOverlay")->Checked());
    EXPECT_TRUE(boxer->SingleSweep());
    EXPECT_NE(boxer->OverlayMean(*second), nullptr);
    FocusOn(boxer);
    QTest::keyClick(boxer, Qt::Key_Escape);
    EXPECT_FALSE(Form->MenuItem("miOverlay")->Checked());
    // The toolbar's button is the menu's command: checked, and it turns the
    // view off again.
    QWidget* button = Form->ToolBar->widgetForAction(Form->MenuItem("miChannelsTogether")->Action());
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(Form->MenuItem("miChannelsTogether")->Action()->isChecked());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(boxer->ChannelsTogether());
    EXPECT_EQ(boxer->StackedChannels().size(), 1u);
    QTest::mouseClick(button, Qt::LeftButton);
    // A block of another recording stacks nothing.
    ClickCell(1, 3);
    EXPECT_EQ(boxer->Block(), other);
    EXPECT_EQ(boxer->StackedChannels(), std::vector<TBlock*>{other});
    EXPECT_EQ(Text(Form->BlockPanel), "Block: " + other->Name);
}
