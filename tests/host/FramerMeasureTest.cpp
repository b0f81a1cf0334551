// Measuring in the framer: the baseline window typed or dragged and kept in
// the block, the frames and the baseline shaded on the traces, the result
// table copied, and the window's designed area with results that keep their
// sign.
#include "FramerFixture.h"

#include "qelTools.h"

#include <QApplication>
#include <QLabel>
#include <QClipboard>
#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::host;
using namespace velmora::test;
using velmora::framer::TRangerWnd;

// ---------------------------------------------------------------------------
// Measuring: the baseline window, the shaded windows, the result table

namespace {

// The framer's baseline field typed into and left with Enter.
void TypeBaseline(QLineEdit* edit, const std::string& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromStdString(text));
    QTest::keyClick(edit, Qt::Key_Return);
}

// The x of a time on the recording's traces (0 to 3 ms across the cell at
// the viewer's first zoom), as the viewer draws them.
int TimeX(const TRangerWnd* window, Extended ms) {
    const TBlocker* tt = window->TT;
    return static_cast<int>(
        std::lround(tt->CellGap + tt->CellWidth * (tt->ViewShift.X + tt->ViewScale.X * ms / 3)));
}

QPoint TracePoint(const TRangerWnd* window, Extended ms) {
    return {TimeX(window, ms), window->TT->CellGap + window->TT->CellHeight / 2};
}

// A pixel of the framer's viewer near the bottom of its cell, below the
// traces (their values lie in the middle of the block's range).
QColor LowPixel(const TRangerWnd* window, Extended ms) {
    const QImage& image = window->TT->Image();
    return image.pixelColor(TimeX(window, ms), window->TT->CellGap + window->TT->CellHeight - 4);
}

} // namespace

TEST_F(FramerWindow, TheBaselineWindowIsTypedAndKeptInTheBlock) {
    AddFrames(1);
    TypeWindow(1, "1", "3");
    EXPECT_EQ(Results(), (Names{"2"})); // (6 - 2) * 0.5 against the first sample
    EXPECT_EQ(W->BaseFromEdit->text().toStdString(), "0");

    EXPECT_FALSE(Form->Modified());
    TypeBaseline(W->BaseFromEdit, "1");
    TypeBaseline(W->BaseToEdit, "3");
    TBlock* block = Form->DataStore.Items(0);
    EXPECT_EQ(block->BaseRange, (TDPoint{1, 3}));
    EXPECT_TRUE(Form->Modified()) << "the native file keeps the window";
    EXPECT_EQ(Results(), (Names{"0"})); // (6 - 6) * 0.5
    // The host's viewer holds it too: it writes its state back on a save.
    EXPECT_EQ(Form->Boxer->BaseRange, (TDPoint{1, 3}));
    // The field shows the stored value as typed, in double precision.
    TypeBaseline(W->BaseToEdit, "2.7");
    EXPECT_EQ(W->BaseToEdit->text().toStdString(), "2.7");
    EXPECT_EQ(block->BaseRange, (TDPoint{1, 2.7}));
    TypeBaseline(W->BaseToEdit, "3");
    // Text that is no number leaves the window as it was.
    for (const char* text : {"abc", "", "inf"}) {
        SCOPED_TRACE(text);
        TypeBaseline(W->BaseFromEdit, text);
        EXPECT_EQ(W->BaseFromEdit->text().toStdString(), "1");
        EXPECT_EQ(block->BaseRange, (TDPoint{1, 3}));
    }

    // A native save keeps it: the saved file read back gives the window.
    ActivateMain();
    Form->miSaveClick(true);
    ASSERT_TRUE(MessageTexts().empty()) << MessageTexts().front();
    EXPECT_FALSE(Form->Modified());
    const std::vector<std::string> saved{Dir.File("cell.vmr")};
    Form->OpenFiles(&saved, 0, true);
    ASSERT_EQ(Form->DataStore.Count(), 2);
    EXPECT_EQ(Form->DataStore.Items(1)->BaseRange, (TDPoint{1, 3}));
}

// The framer's viewer is read as the main boxes are: numbered axes in the
// block's units and ms, the sample under the mouse below it; beside the
// baseline fields it says which samples the baseline takes and its value.
TEST_F(FramerWindow, TheViewerHasAxesAReadoutAndTheBaselineInUse) {
    W->resize(700, 400);
    QCoreApplication::processEvents();
    TBlocker* tt = W->TT;
    const TCellAxes* axes = tt->DrawnAxes(tt->ItemIndex);
    ASSERT_NE(axes, nullptr);
    EXPECT_EQ(axes->ValueUnit, "mV");
    EXPECT_EQ(axes->TimeUnit, "ms");
    EXPECT_FALSE(axes->ValueTicks.empty());
    EXPECT_FALSE(axes->TimeTicks.empty());

    // A move without a button, as the pointer passes over the viewer.
    const QPoint at = TracePoint(W, 2);
    QMouseEvent move(QEvent::MouseMove, at, tt->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(tt, &move);
    EXPECT_EQ(W->Readout->text().toStdString(), "Trace 1: 2 ms, 3 mV"); // 6 at Scale 0.5
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tt, &leave);
    EXPECT_EQ(W->Readout->text().toStdString(), "4 traces \u00d7 4 samples, 1 kHz, mV");

    // The default window 0-0 is the first sample alone.
    EXPECT_EQ(W->BaseInUse->text().toStdString(), "= sample 1: 1 mV");
    TypeBaseline(W->BaseFromEdit, "1");
    TypeBaseline(W->BaseToEdit, "3");
    EXPECT_EQ(W->BaseInUse->text().toStdString(), "= samples 2\u20134, mean 3 mV");
}

// A changed baseline window is not dropped silently: quitting asks, and
// Cancel keeps the program open.
TEST_F(FramerWindow, QuittingAsksBeforeAChangedBaselineWindowIsLost) {
    TypeBaseline(W->BaseToEdit, "2");
    ActivateMain();
    Messages->Answer = IDCANCEL;
    Form->close();
    EXPECT_EQ(MessageTexts(), Names{"Save changes to cell.vmr?"});
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->DataStore.Items(0)->BaseRange, (TDPoint{0, 2}));
    Messages->Answer = IDNO;
}

TEST_F(FramerWindow, TheBaselineWindowIsDraggedWithShiftAndTheLeftButton) {
    AddFrames(1);
    TypeWindow(1, "1", "3");
    W->resize(700, 400);
    QCoreApplication::processEvents();
    TBlocker* tt = W->TT;
    ASSERT_GT(TimeX(W, 3) - TimeX(W, 0), 60) << "the viewer is too narrow to drag on";
    // Without Shift the press is the viewer's: the window stays.
    QTest::mousePress(tt, Qt::LeftButton, {}, TracePoint(W, 1));
    QTest::mouseMove(tt, TracePoint(W, 3));
    QTest::mouseRelease(tt, Qt::LeftButton, {}, TracePoint(W, 3));
    EXPECT_EQ(Form->DataStore.Items(0)->BaseRange, (TDPoint{0, 0}));

    // Dragged from right to left, it is stored in order, in ms, from the
    // nearest samples' times.
    QTest::mousePress(tt, Qt::LeftButton, Qt::ShiftModifier, TracePoint(W, 3.1L));
    QTest::mouseMove(tt, TracePoint(W, 2));
    QTest::mouseRelease(tt, Qt::LeftButton, Qt::ShiftModifier, TracePoint(W, 0.9L));
    const TDPoint range = Form->DataStore.Items(0)->BaseRange;
    EXPECT_EQ(range, (TDPoint{1, 3}));
    EXPECT_EQ(Results(), (Names{"0"}));
    EXPECT_EQ(W->BaseFromEdit->text().toStdString(), "1");
    EXPECT_EQ(W->BaseToEdit->text().toStdString(), "3");
    EXPECT_EQ(Form->Boxer->BaseRange, range);
    // A later move without a press drags nothing.
    QTest::mouseMove(tt, TracePoint(W, 0));
    EXPECT_EQ(Form->DataStore.Items(0)->BaseRange, range);
}

TEST_F(FramerWindow, TheFramesAndTheBaselineAreShadedAndFollowEdits) {
    AddFrames(1);
    TypeWindow(1, "2", "3");
    W->resize(700, 400);
    QCoreApplication::processEvents();
    const QColor clear = LowPixel(W, 0.5L);
    const QColor framed = LowPixel(W, 2.5L);
    // The frame's shade tints the background but lets it show.
    EXPECT_LT(framed.blue(), clear.blue() - 20);
    EXPECT_GT(framed.red(), 200);
    // The baseline window typed as 0..1 ms is shaded in its own colour.
    TypeBaseline(W->BaseFromEdit, "0");
    TypeBaseline(W->BaseToEdit, "1");
    const QColor based = LowPixel(W, 0.5L);
    EXPECT_LT(based.red(), clear.red() - 20);
    EXPECT_GT(based.blue(), based.red());
    // The frame moved to 0..1 ms leaves 2.5 ms clear.
    TypeWindow(1, "0", "1");
    EXPECT_EQ(LowPixel(W, 2.5L), clear);
    EXPECT_NE(LowPixel(W, 0.5L), based);
}

TEST_F(FramerWindow, TheResultTableListsEveryTraceAndFrameAndCopies) {
    AddFrames(2);
    TypeWindow(1, "2", "3");
    TypeWindow(2, "1", "3");
    Key(Qt::Key_T, Qt::ControlModifier);
    ASSERT_NE(W->ResultsWnd, nullptr);
    EXPECT_TRUE(W->ResultsWnd->isVisible());
    QTableWidget* table = W->ResultsGrid;
    ASSERT_EQ(table->rowCount(), 4);
    ASSERT_EQ(table->columnCount(), 4);
    // Trace k: Mean of 6 and 8 times k + 1 less 2 (k + 1), times 0.5.
    EXPECT_EQ(table->item(3, 2)->text().toStdString(), "10");
    // The baseline, a new frame and a bound: the table follows each.
    TypeBaseline(W->BaseFromEdit, "1");
    TypeBaseline(W->BaseToEdit, "3");
    Key(Qt::Key_N, Qt::ControlModifier); // Minimum 0..0 ms
    ASSERT_EQ(table->columnCount(), 5);
    const std::string all = "Trace\tTime\tF1 Mean 2-3 ms (mV)\tF2 Maximum 1-3 ms (mV)\tF3 Minimum 0-0 ms (mV)\n"
                            "1\t00:00:00.000\t0.5\t1\t-2\n"
                            "2\t00:00:00.000\t1\t2\t-4\n"
                            "3\t00:00:00.000\t1.5\t3\t-6\n"
                            "4\t00:00:00.000\t2\t4\t-8\n";
    QApplication::clipboard()->clear();
    table->clearSelection();
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), all);
    // A selection copies its rows and columns with their headers.
    table->setRangeSelected(QTableWidgetSelectionRange(1, 2, 2, 3), true);
    QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "F1 Mean 2-3 ms (mV)\tF2 Maximum 1-3 ms (mV)\n1\t2\n1.5\t3\n");
    // The values are those the frames hold for the current trace.
    EXPECT_EQ(Results(), (Names{"0.5", "1", "-2"}));

    // Export writes the same table as CSV.
    const std::string csv = Dir.File("results.csv");
    Answers.push_back({Names{csv}});
    Key(Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].Title, "Export Results");
    std::string expected = all;
    ReplaceAll("\t", ",", expected);
    ReplaceAll("\n", "\r\n", expected);
    EXPECT_EQ(ReadFileText(csv), expected);
    // A target that is no regular file is refused and said so.
    Answers.push_back({Names{Dir.Path()}});
    Key(Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(MessageTexts().size(), 1u);
    EXPECT_NE(MessageTexts().front().find("not a regular file"), std::string::npos)
        << MessageTexts().front();
}

// The designed working area lies below the menu bar, at opening and at the
// smallest the window can be made; a result too wide for its column starts
// at the left, inside the cell's padding, so its minus sign shows.
TEST_F(FramerWindow, TheWindowKeepsItsDesignedAreaAndWideResultsShowTheirSign) {
    const QMenuBar* bar = W->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_GE(W->width(), 379);
    EXPECT_GE(W->height() - bar->height(), 272);
    W->resize(100, 100);
    EXPECT_GE(W->width(), 379);
    EXPECT_GE(W->height() - bar->height(), 272);

    AddFrames(1);
    TypeWindow(1, "1", "3");
    ClickCell(5, 1); // inverted: the result is -2
    ASSERT_EQ(Results(), Names{"-2"});
    // The ink of the result cell, as x offsets from the cell's left edge:
    // the columns inside its grid lines that hold another colour than the
    // cell's own, the commonest one there.
    const auto ink = [&] {
        const QImage image = G->viewport()->grab().toImage();
        const int width = G->ColWidths(ResultCol);
        const QPoint centre = CellCentre(ResultCol, 1);
        const int left = centre.x() - width / 2;
        std::map<QRgb, int> counts;
        for (int x = left + 1; x < left + width - 1; ++x)
            for (int y = centre.y() - 4; y <= centre.y() + 4; ++y)
                ++counts[image.pixel(x, y)];
        const QRgb background =
            std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            })->first;
        std::vector<int> xs;
        for (int x = left + 1; x < left + width - 1; ++x)
            for (int y = centre.y() - 4; y <= centre.y() + 4; ++y)
                if (image.pixel(x, y) != background) {
                    xs.push_back(x - left);
                    break;
                }
        return xs;
    };
    const int textWidth = G->TextWidth("-2");
    const int pad = TDrawGrid::CellTextPadding;
    // Wide enough: the number keeps to the right.
    G->SetColWidths(ResultCol, textWidth + 2 * pad + 20);
    std::vector<int> xs = ink();
    ASSERT_FALSE(xs.empty());
    EXPECT_GT(xs.front(), 20);
    // Narrower than the number: it starts at the left, the minus sign in
    // view, however much of the rest is cut.
    const int narrow = textWidth - 4;
    G->SetColWidths(ResultCol, narrow);
    const std::vector<int> leftAligned = ink();
    ASSERT_FALSE(leftAligned.empty());
    EXPECT_LE(leftAligned.front(), pad + 2);
    // One pixel short once the padding counts: it is drawn from the left
    // too, pixel for pixel, not shifted under the cell's edge by right
    // alignment.
    G->SetColWidths(ResultCol, textWidth + 2 * pad - 1);
    xs = ink();
    xs.erase(std::remove_if(xs.begin(), xs.end(), [&](int x) { return x >= narrow - pad; }),
             xs.end());
    EXPECT_EQ(xs, leftAligned);
}
