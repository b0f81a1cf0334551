// The frames of the framer: creating them, their cells as the grid sees
// them, and the results they compute on the traces of a block.
#include "FramesTestHelpers.h"

#include "uFunction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

// These are the function type numbers used as Params index 0. The cell and text tests show that 3
// and 4 are named Area and Peak.
constexpr std::int32_t Mean = 0;
constexpr std::int32_t Maximum = 1;
constexpr std::int32_t Minimum = 2;
constexpr std::int32_t Area = 3;
constexpr std::int32_t Peak = 4;

// Samples 2, 4, 6, 8, one segment of 1000 us per sample, Scale 0.5; a
// second trace 10, 30, 20, 0 with Scale 2.
class FramesOnABlock : public ::testing::Test {
protected:
    // Trace 0 is 2, 4, 6, 8 with Scale 0.5, and trace 1 is 10, 30, 20, 0 with Scale 2. Both have
    // one sample per millisecond, so a bound in ms is also a sample index.
    FramesOnABlock() {
        Block.Add(SegmentTrace({2, 4, 6, 8}, 1000, 0.5));
        Block.Add(SegmentTrace({10, 30, 20, 0}, 1000, 2));
        Frames.Block = &Block;
    }
    // A frame with the given function, bounds and invert flag; returns its index.
    std::int32_t Frame(std::int32_t type, Extended left, Extended right, bool invert = false) {
        // Every frame made here has extremum width 0 and shift -1, so only the type, the bounds
        // and the invert flag vary.
        AddFrames(Frames, {{Extended(type), left, right, invert ? 1.0L : 0.0L, 0, -1}});
        return Frames.Count() - 1;
    }
    TBlock Block;
    TFrames Frames;
};

// One case for Compute: the block's baseline window, the frame's settings and the expected result.
struct ResultCase {
    const char* Name;
    TDPoint BaseRange;
    std::int32_t Type;
    Extended Left, Right;
    bool Invert;
    // An empty optional means Compute gives no value, which is what the comment on this field
    // calls an empty field.
    std::optional<Extended> Result; // none: the field stays empty
};

TEST_F(FramesOnABlock, ComputeOnTheFirstTrace) {
    const ResultCase cases[] = {
        // Baseline window (0, 0): the first sample, 2.
        {"mean 1..3 ms", {0, 0}, Mean, 1, 3, false, 2},       // (6 - 2) * 0.5
        {"maximum 1..3 ms", {0, 0}, Maximum, 1, 3, false, 3}, // (8 - 2) * 0.5
        {"minimum 1..3 ms", {0, 0}, Minimum, 1, 3, false, 1}, // (4 - 2) * 0.5
        {"inverted mean", {0, 0}, Mean, 1, 3, true, -2},
        {"inverted maximum", {0, 0}, Maximum, 1, 3, true, -3},
        // Bounds in the wrong order are swapped.
        {"mean 3..1 ms", {0, 0}, Mean, 3, 1, false, 2},
        {"maximum 3..1 ms", {0, 0}, Maximum, 3, 1, false, 3},
        {"minimum 3..1 ms", {0, 0}, Minimum, 3, 1, false, 1},
        // Bounds (0, 0) take the first sample only, here against the
        // baseline 6 of the window 1..3 ms.
        {"mean 0..0 ms", {1, 3}, Mean, 0, 0, false, -2}, // (2 - 6) * 0.5
        {"maximum 0..0 ms", {1, 3}, Maximum, 0, 0, false, -2},
        {"minimum 0..0 ms", {1, 3}, Minimum, 0, 0, false, -2},
        // A window reaching out of the trace is clamped to it.
        {"maximum -5..100 ms", {0, 0}, Maximum, -5, 100, false, 3},
        {"minimum -5..100 ms", {0, 0}, Minimum, -5, 100, false, 0},
        {"mean -5..100 ms", {0, 0}, Mean, -5, 100, false, 1.5}, // (5 - 2) * 0.5
        {"maximum 3..9 ms, from the last sample on", {0, 0}, Maximum, 3, 9, false, 3},
        // A window wholly beside the trace selects nothing: no value.
        {"mean 5..9 ms, after the trace", {0, 0}, Mean, 5, 9, false, std::nullopt},
        {"maximum -5..-1 ms, before the trace", {0, 0}, Maximum, -5, -1, false, std::nullopt},
        {"area 9..5 ms, after the trace", {0, 0}, Area, 9, 5, false, std::nullopt},
        {"peak 3.01..4 ms, after the last sample", {0, 0}, Peak, 3.01L, 4, false, std::nullopt},
        // Half-way times round to the nearest sample (ties to even).
        {"maximum 0.4..1.5 ms", {0, 0}, Maximum, 0.4L, 1.5L, false, 2}, // samples 0..2
        // Area: trapezoids of (4, 6, 8) - 2 at 1 ms, times 0.5:
        // ((1 + 2) / 2 + (2 + 3) / 2) = 4.
        {"area 1..3 ms", {0, 0}, Area, 1, 3, false, 4},
        {"area 3..1 ms", {0, 0}, Area, 3, 1, false, 4},
        {"inverted area", {0, 0}, Area, 1, 3, true, -4},
        // Below the baseline 6 of 1..3 ms: (2 - 6 + 4 - 6) / 2 * 0.5 = -1.5.
        {"negative area 0..1 ms", {1, 3}, Area, 0, 1, false, -1.5},
        {"area of one sample", {0, 0}, Area, 2, 2, false, 0},
        {"area -5..100 ms", {0, 0}, Area, -5, 100, false, 4.5}, // (1 + 3 + 5) * 0.5
        // Peak: the largest magnitude with its sign.
        {"peak above the baseline", {0, 0}, Peak, 1, 3, false, 3},  // (8 - 2) * 0.5
        {"peak below the baseline", {3, 3}, Peak, 0, 2, false, -3}, // (2 - 8) * 0.5
        {"inverted peak", {3, 3}, Peak, 0, 2, true, 3},
        // A type without a name computes 0.
        {"type 16", {0, 0}, 16, 1, 3, false, 0},
        {"type -1 inverted", {0, 0}, -1, 1, 3, true, 0},
    };
    // Each case appends a new frame and keeps the earlier ones. It then prepares the baseline of
    // trace 0 under the case's BaseRange and computes only the new frame.
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Block.BaseRange = c.BaseRange;
        const std::int32_t f = Frame(c.Type, c.Left, c.Right, c.Invert);
        Frames.PrepareBaseline(0);
        EXPECT_EQ(Frames.Compute(0, f), c.Result);
    }
}

// PrepareBaseline(i) stores in Baseline the mean of the stored samples of trace i over
// Block.BaseRange. The bounds are swapped if needed and clamped to the trace, and the Scale is not
// applied.
TEST_F(FramesOnABlock, BaselineIsTheMeanOverTheBlocksBaseRange) {
    const struct {
        TDPoint BaseRange;
        Extended Baseline;
    } cases[] = {
        {{0, 0}, 2},  // the first sample
        {{1, 3}, 6},  // 4, 6, 8
        {{3, 1}, 6},  // swapped
        {{0, 50}, 5}, // clamped to the whole trace
        {{2, 2}, 6},  // one sample
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.BaseRange.X << ".." << c.BaseRange.Y);
        Block.BaseRange = c.BaseRange;
        Frames.PrepareBaseline(0);
        EXPECT_EQ(Frames.Baseline, c.Baseline);
    }
}

// With BaseRange left at its default, the expected baseline is the first sample of trace 1, 10.
TEST_F(FramesOnABlock, ComputeUsesTheTraceAskedForAndItsScale) {
    const std::int32_t maximum = Frame(Maximum, 1, 3);
    const std::int32_t mean = Frame(Mean, 0, 3);
    Frames.PrepareBaseline(1);                 // baseline 10
    EXPECT_EQ(Frames.Compute(1, maximum), 40); // (30 - 10) * 2
    // The mean over 0..3 ms is (10 + 30 + 20 + 0) / 4 = 15, and (15 - 10) * 2 gives 10.
    EXPECT_EQ(Frames.Compute(1, mean), 10);    // (15 - 10) * 2
    // The baseline is the one last prepared, whatever trace is computed.
    EXPECT_EQ(Frames.Compute(0, maximum), -1); // (8 - 10) * 0.5
}

// Under a negative scale the physical maximum is the stored minimum: the
// samples 2, 4, 6, 8 at Scale -0.5 are -1, -2, -3, -4.
TEST_F(FramesOnABlock, MaximumAndMinimumAreThePhysicalOnesUnderANegativeScale) {
    // This adds a third trace, index 2, with the same samples as trace 0 but a negative Scale.
    Block.Add(SegmentTrace({2, 4, 6, 8}, 1000, -0.5));
    Block.BaseRange = {0, 0}; // baseline 2, physical -1
    const struct {
        std::int32_t Type;
        Extended Result;
    } cases[] = {
        {Maximum, -1}, // (4 - 2) * -0.5
        {Minimum, -3}, // (8 - 2) * -0.5
        {Peak, -3},
        {Mean, -2},
    };
    Frames.PrepareBaseline(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Type);
        EXPECT_EQ(Frames.Compute(2, Frame(c.Type, 1, 3)), c.Result);
    }
}

TEST_F(FramesOnABlock, ComputeWorksOnPerSampleTimes) {
    auto trace = std::make_unique<TTrace>(0, 0, dtSingle);
    for (Extended v : {1.0L, 5.0L, 3.0L, 7.0L, 2.0L})
        trace->Add(v);
    // A time count of -1 goes with sample times set one by one. The window bounds are then matched
    // against these times instead of a fixed step.
    trace->SetTimeCount(-1);
    const Extended times[] = {0, 0.5L, 1, 4, 4.5L}; // ms, uneven
    for (std::int32_t i = 0; i < 5; ++i)
        trace->SetSampleTime(i, times[i]);
    Block.Add(std::move(trace));
    Block.BaseRange = {0, 0};
    // 0.7 ms is nearest the sample at 0.5 ms (index 1), and 4.2 ms is nearest the one at 4 ms
    // (index 3). That selects 5, 3 and 7.
    const std::int32_t f = Frame(Maximum, 0.7L, 4.2L); // samples 1..3
    Frames.PrepareBaseline(2);
    // The baseline is sample 0, which is 1, so the maximum 7 gives 6.
    EXPECT_EQ(Frames.Compute(2, f), 6); // 7 - 1
}

TEST_F(FramesOnABlock, FrameRangeClampsAndOrdersTheBounds) {
    const struct {
        Extended Left, Right;
        std::int32_t Lo, Hi, Count;
    } cases[] = {
        {1, 3, 1, 3, 3}, {3, 1, 1, 3, 3}, {0, 0, 0, 0, 1}, {-2, 0.9L, 0, 1, 2}, {2.2L, 99, 2, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << static_cast<double>(c.Left) << ".." << static_cast<double>(c.Right));
        const std::int32_t f = Frame(Mean, c.Left, c.Right);
        // lo and hi start at -7 so the test can see that FrameRange writes both of them.
        std::int32_t lo = -7, hi = -7;
        EXPECT_EQ(TFrames::FrameRange(*Block.Items(0), *Frames.Items(f), lo, hi), c.Count);
        EXPECT_EQ(lo, c.Lo);
        EXPECT_EQ(hi, c.Hi);
    }
}

TEST_F(FramesOnABlock, ErrorsOfTheModelReachTheCaller) {
    const std::int32_t f = Frame(Mean, 1, 3);
    // Index 5 names no trace and f + 1 names no frame, and both throw EListError from the lists.
    EXPECT_THROW(Frames.PrepareBaseline(5), EListError);
    EXPECT_THROW(Frames.Compute(5, f), EListError);
    EXPECT_THROW(Frames.Compute(0, f + 1), EListError);
    Block.Add(std::make_unique<TTrace>(0, 1, dtSmallInt)); // no samples
    // A trace with no samples has nothing to average, and it throws EDataIndexOfBounds.
    EXPECT_THROW(Frames.PrepareBaseline(2), EDataIndexOfBounds);
    TFrames unbound;
    // A TFrames with no Block cannot prepare a baseline and throws.
    EXPECT_THROW(unbound.PrepareBaseline(0), Exception);
}

// ---------------------------------------------------------------------------
// Creating frames

TEST(FramesCreate, CommentNamesTheSixSettings) {
    // A new list starts with six setting names in Comment, one per Params entry in order, and with
    // no frames, no Block and a zero Baseline.
    TFrames frames;
    ASSERT_EQ(frames.Comment.Count(), 6);
    const char* names[] = {"Function Type", "Left Bound",     "Right Bound",
                           "Invert",        "Extremum Width", "Shift Bounds by"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(frames.Comment.Strings(i), names[i]);
    EXPECT_EQ(frames.Count(), 0);
    EXPECT_EQ(frames.Block, nullptr);
    EXPECT_EQ(frames.Baseline, 0);
}

TEST(FramesCreate, AddFramePreparesTheFrameAndCyclesTheFunctionType) {
    TFrames frames;
    // The new type is the frame's index modulo 3: Mean, Maximum, Minimum, and then again from
    // Mean.
    const std::int32_t expectedTypes[] = {Mean, Maximum, Minimum, Mean, Maximum};
    for (std::int32_t i = 0; i < 5; ++i) {
        // A trace that already holds samples and settings of another kind.
        auto trace = std::make_unique<TTrace>(3, -1, dtSingle);
        for (std::int32_t k = 0; k < 3; ++k)
            trace->Put(k, 9);
        // The trace arrives with two small-integer settings and nonzero samples. AddFrame must
        // replace the settings with six extended values and set every sample to zero, while
        // keeping the sample count.
        trace->Params.Assign(TData(2, dtSmallInt));
        trace->Params.Put(0, 7);
        EXPECT_EQ(frames.AddFrame(std::move(trace)), i);
        const TTrace& frame = *frames.Items(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(frame.Params.DataType(), dtExtended);
        ASSERT_EQ(frame.Params.Count(), 6);
        EXPECT_EQ(frame.Params.Get(0), expectedTypes[i]);
        for (std::int32_t k = 1; k <= 4; ++k)
            EXPECT_EQ(frame.Params.Get(k), 0);
        // A new frame has zeroed bounds, invert and width, and its shift of the bounds is -1.
        EXPECT_EQ(frame.Params.Get(5), -1);
        EXPECT_TRUE(frame.Marked);
        ASSERT_EQ(frame.Count(), 3);
        for (std::int32_t k = 0; k < 3; ++k)
            EXPECT_EQ(frame.Get(k), 0);
    }
    EXPECT_EQ(frames.GetCellText(0, 2), "Mean");
    EXPECT_EQ(frames.GetCellText(1, 2), "Maximum");
    EXPECT_EQ(frames.GetCellText(2, 2), "Minimum");
    EXPECT_EQ(frames.GetCellText(3, 2), "Mean");
}

TEST(FramesCreate, TheNewTypeDependsOnTheNumberOfFramesOnly) {
    TFrames frames;
    // The list first holds two frames, so the next one is index 2 and gets Minimum.
    AddFrames(frames, {{Minimum}, {Minimum}});
    EXPECT_EQ(frames.Items(frames.AddFrame(NewFrameTrace(1)))->Params.Get(0), Minimum);
    // Deleting twice removes the first two frames and leaves one. The next frame is index 1 and
    // gets Maximum, whatever types the deleted frames had.
    frames.Delete(0);
    frames.Delete(0);
    EXPECT_EQ(frames.Items(frames.AddFrame(NewFrameTrace(1)))->Params.Get(0), Maximum);
}

TEST(FramesCreate, NewFrameTraceHoldsOneZeroSinglePerListedTrace) {
    for (const std::int32_t count : {0, 1, 8}) {
        auto frame = NewFrameTrace(count);
        EXPECT_EQ(frame->Count(), count);
        EXPECT_EQ(frame->DataType(), dtSingle);
        EXPECT_EQ(frame->TimeCount(), -1);
        for (std::int32_t i = 0; i < count; ++i)
            EXPECT_EQ(frame->Get(i), 0);
    }
    // A negative count gives an empty frame instead of failing.
    EXPECT_EQ(NewFrameTrace(-4)->Count(), 0);
    TFrames frames;
    // AddFrame refuses a null trace by throwing.
    EXPECT_THROW(frames.AddFrame(nullptr), Exception);
}

// ---------------------------------------------------------------------------
// Cells

TEST(FramesCells, CheckColumnsAndEditStyles) {
    // Column -1 and the columns past 7 are included to show they have neither a check box nor the
    // ellipsis button.
    for (std::int32_t col = -1; col <= 8; ++col) {
        SCOPED_TRACE(col);
        // Only columns 0 and 5 are check boxes: the Marked flag and the invert flag. Only column
        // 2, the function type, has the list button.
        EXPECT_EQ(TFrames::IsCheckCol(col), col == 0 || col == 5);
        EXPECT_EQ(TFrames::GetEditStyle(col), col == 2);
    }
}

TEST(FramesCells, CheckBoxesAreTheMarkAndTheInvertFlag) {
    TFrames frames;
    AddFrames(frames, {{Mean, 1, 2, 6, 0, -1}});
    EXPECT_TRUE(frames.GetCheck(0, 0));
    // The invert check box reads only the lowest bit of Params index 3. SetCheck changes just that
    // bit, which turns 6 into 7 and back.
    EXPECT_FALSE(frames.GetCheck(0, 5)); // 6: lowest bit clear
    frames.SetCheck(0, 5, true);
    EXPECT_EQ(frames.Items(0)->Params.Get(3), 7);
    EXPECT_TRUE(frames.GetCheck(0, 5));
    frames.SetCheck(0, 5, false);
    EXPECT_EQ(frames.Items(0)->Params.Get(3), 6);
    frames.SetCheck(0, 0, false);
    EXPECT_FALSE(frames.Items(0)->Marked);
    EXPECT_FALSE(frames.GetCheck(0, 0));

    // Other columns have no check box: nothing is read or changed.
    const auto before = StateOf(frames);
    // For every column without a check box, SetCheck changes nothing and GetCheck gives false. The
    // full state is compared afterwards.
    for (std::int32_t col : {1, 2, 3, 4, 6, 7}) {
        SCOPED_TRACE(col);
        frames.SetCheck(0, col, true);
        EXPECT_FALSE(frames.GetCheck(0, col));
    }
    EXPECT_EQ(StateOf(frames), before);
    // Row 1 does not exist in a one-frame list, so reading it throws EListError.
    EXPECT_THROW(frames.GetCheck(1, 0), EListError);
}

TEST(FramesCells, CellTexts) {
    TFrames frames;
    AddFrames(frames, {{Mean, 1.5L, -0.1L, 1, 2, 3},
                       {Maximum, 1.0L / 3, 1e20L, 0, 0, -1},
                       {Minimum, 0, 123456.789L, 0, 0, -1},
                       {16, 0, 0, 0, 0, -1}});
    const struct {
        std::int32_t Row, Col;
        const char* Text;
    } cases[] = {
        {0, 1, "???"},        {0, 2, "Mean"},    {0, 3, "1.5"},
        {0, 4, "-0.1"},       {1, 2, "Maximum"}, {1, 3, "0.333333333333333"},
        {1, 4, "1E20"},       {2, 2, "Minimum"}, {2, 3, "0"},
        {2, 4, "123456.789"}, {3, 2, ""},        {0, 0, "unused"},
        {0, 5, "unused"},     {0, 6, "unused"},  {0, 7, "unused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Row << "," << c.Col);
        EXPECT_EQ(frames.GetCellText(c.Row, c.Col), c.Text);
    }
    DecimalSeparator comma(',');
    // Unlike the frames file, the bound cells use the current decimal separator.
    EXPECT_EQ(frames.GetCellText(0, 3), "1,5");
    EXPECT_THROW(frames.GetCellText(4, 2), EListError);
}

TEST(FramesCells, TypedFunctionTypes) {
    const struct {
        const char* Text;
        std::int32_t Type;
    } cases[] = {
        {"Mean", Mean},       {"mean", Mean},       {"MAXIMUM", Maximum}, {"maximum", Maximum},
        {"mInImUm", Minimum}, {"Minimum", Minimum}, {"0", Mean},          {"1", Maximum},
        {"2", Minimum},       {"3", Area},          {"4", Peak},          {"16", Mean},
        {"AREA", Area},       {"peak", Peak},       {"-1", Mean},         {"Max", Mean},
        {"", Mean},           {"Median", Mean},     {"2.0", Mean},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // Each text is applied to frames that start as Maximum and as Minimum. A result of Mean
        // therefore shows the type was set to Mean, not left unchanged.
        for (const std::int32_t before : {Maximum, Minimum}) {
            TFrames frames;
            AddFrames(frames, {{Extended(before), 1, 2, 0, 0, -1}});
            frames.SetCellText(0, 2, c.Text);
            EXPECT_EQ(frames.Items(0)->Params.Get(0), c.Type);
        }
    }
}

TEST(FramesCells, TypedBounds) {
    const struct {
        const char* Text;
        char Separator;
        // Text that is not accepted keeps the old bound, 7.
        Extended Value; // 7: the old bound stays
    } cases[] = {
        {"2.5", '.', 2.5L}, {"-1", '.', -1},    {"1e-3", '.', 0.001L}, {" 4 ", '.', 4},
        {"0", '.', 0},      {"2,5", ',', 2.5L}, {"abc", '.', 7},       {"", '.', 7},
        {"1.5x", '.', 7},   {"2,5", '.', 7},    {"inf", '.', 7},       {"nan", '.', 7},
        {"1e9999", '.', 7}, {"--1", '.', 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Text << " with '" << c.Separator << "'");
        DecimalSeparator separator(c.Separator);
        for (const std::int32_t col : {3, 4}) {
            TFrames frames;
            AddFrames(frames, {{Mean, 7, 7, 0, 0, -1}});
            frames.SetCellText(0, col, c.Text);
            // Column 3 edits Params index 1, the left bound, and column 4 edits index 2, the right
            // bound. 5 - col is the index of the other bound.
            EXPECT_EQ(frames.Items(0)->Params.Get(col - 2), c.Value);
            EXPECT_EQ(frames.Items(0)->Params.Get(5 - col), 7); // the other bound
        }
    }
}

TEST(FramesCells, TextInOtherColumnsChangesNothing) {
    TFrames frames;
    AddFrames(frames, {{Maximum, 1, 2, 1, 0.5L, 3}});
    const auto before = StateOf(frames);
    // Text typed into the check columns, column 1 or the columns past 4 leaves every setting and
    // the mark as they were.
    for (std::int32_t col : {0, 1, 5, 6, 7, 8}) {
        SCOPED_TRACE(col);
        frames.SetCellText(0, col, "0");
        frames.SetCellText(0, col, "2");
    }
    EXPECT_EQ(StateOf(frames), before);
    // Editing a row that does not exist throws EListError.
    EXPECT_THROW(frames.SetCellText(1, 3, "1"), EListError);
}

// ---------------------------------------------------------------------------
// The ellipsis button, through a stand-in for the list dialog

struct SelectCall {
    void* Parent = nullptr;
    std::string Caption;
    std::vector<std::string> Items;
    // Preselected starts at -99 so the test can see that the index passed to OnSelectItem was set.
    std::int32_t Preselected = -99;
};

TEST(FramesEditButton, PicksTheFunctionTypeThroughTheList) {
    const struct {
        const char* Name;
        bool Confirm;
        std::int32_t Choice;
        std::int32_t Type;
    } cases[] = {
        {"OK on Minimum", true, Minimum, Minimum},
        {"OK on Mean", true, Mean, Mean},
        {"Cancel", false, Minimum, Maximum},
        {"OK without an item", true, -1, Maximum},
    };
    int parentWindow = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFrames frames;
        AddFrames(frames, {{Mean, 0, 0, 0, 0, -1}, {Maximum, 0, 0, 0, 0, -1}});
        std::vector<SelectCall> calls;
        // OnSelectItem receives the parent, the caption, the names and the current type as the
        // index. It writes the chosen index back and returns whether the choice was confirmed.
        frames.OnSelectItem = [&](void* parent, const std::string& caption,
                                  const std::vector<std::string>& items, std::int32_t& index) {
            calls.push_back({parent, caption, items, index});
            index = c.Choice;
            return c.Confirm;
        };
        // Only row 1 is edited. Its current type Maximum must be passed as the preselected index.
        frames.EditButton(1, 2, &parentWindow);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].Parent, &parentWindow);
        EXPECT_EQ(calls[0].Caption, "Select Fuction Type");
        EXPECT_EQ(calls[0].Items,
                  (std::vector<std::string>(FunctionTypeNames.begin(), FunctionTypeNames.end())));
        EXPECT_EQ(calls[0].Preselected, Maximum);
        // A confirmed choice sets the type. Cancel, or OK with index -1, keeps Maximum, and row 0
        // stays Mean in every case.
        EXPECT_EQ(frames.Items(1)->Params.Get(0), c.Type);
        EXPECT_EQ(frames.Items(0)->Params.Get(0), Mean);
    }
}

TEST(FramesEditButton, OtherColumnsShowNoList) {
    TFrames frames;
    AddFrames(frames, {{Maximum, 1, 2, 1, 0, -1}});
    int calls = 0;
    frames.OnSelectItem = [&](void*, const std::string&, const std::vector<std::string>&,
                              std::int32_t& index) {
        ++calls;
        index = 0;
        return true;
    };
    const auto before = StateOf(frames);
    for (std::int32_t col : {0, 1, 3, 4, 5, 6, 7})
        frames.EditButton(0, col, nullptr);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(StateOf(frames), before);

    frames.OnSelectItem = nullptr; // no list to show: nothing happens
    // With no OnSelectItem set, pressing the button in column 2 leaves the frame as it was.
    frames.EditButton(0, 2, nullptr);
    EXPECT_EQ(StateOf(frames), before);
}

} // namespace
