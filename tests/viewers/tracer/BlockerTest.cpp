// The framer's one-cell viewers for real under the offscreen platform: the
// tracer's cell, the blocker's palette, its list of trace numbers driven by
// clicks and keys, selection drawing read back from the backing image, and
// the list's own drawing read back from the screen.
#include "plotaux.h"
#include "qelTracer.h"

#include <QApplication>
#include <QFocusEvent>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace velmora;

namespace {

QRgb Rgb(TColor color) {
    // QImage::pixel and QColor::rgb carry alpha in the top eight bits; masking with 0xFFFFFF keeps
    // only red, green and blue, so a colour and a pixel compare equal whatever their alpha.
    return ToQColor(color).rgb() & 0xFFFFFF;
}

// Each trace a flat line at its own level, so each lands on its own rows
// of the cell (range -100 .. 100: level 50 a quarter down, -50 three
// quarters).
std::unique_ptr<TBlock> BlockOf(int traces, const std::vector<int>& marked = {}) {
    auto block = std::make_unique<TBlock>();
    block->YMin = -100;
    block->YMax = 100;
    for (int t = 0; t < traces; ++t) {
        auto trace = std::make_unique<TTrace>(50, 1, dtSmallInt);
        trace->SetSegment(0, {100, 50});
        // Level 80 - 10 * (t % 16) puts trace 0 at 80, trace 2 at 60, trace 15 at -70 and trace 16
        // back at 80, so traces 0 and 16 share rows. In a cell 110 high starting at row 5, level
        // 80 lands on row 5 + 110 * (100 - 80) / 200 = 16.
        for (int i = 0; i < 50; ++i)
            trace->Put(i, 80 - 10 * (t % 16));
        block->Add(std::move(trace));
    }
    // Marks go on the traces' own flags; the list tests show these flags choose what is listed
    // under ShowOnlySelected but select no line.
    for (int t : marked)
        block->Items(t)->Marked = true;
    return block;
}

// Draws with plotaux's routine for the life of a test.
struct WithDrawProc {
    // The destructor empties the shared DrawProc slot again, so a routine set by one test never
    // stays in place for the next.
    WithDrawProc() { DrawProc() = reinterpret_cast<TDrawProc>(AddrDrawProc(0)); }
    ~WithDrawProc() { DrawProc() = nullptr; }
};

struct Blocker {
    // Shows the viewer and waits until it is exposed, so it has a real window before a test reads
    // its geometry, draws or clicks.
    explicit Blocker(int width = 400, int height = 300) {
        blocker.resize(width, height);
        blocker.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&blocker));
        // Every report is checked to come from this viewer and recorded in order; tests clear
        // Changes and compare it with the exact sequence they expect.
        blocker.OnChange = [this](TCustomViewer* sender, TBlockViewerChange what) {
            EXPECT_EQ(sender, &blocker);
            Changes.push_back(what);
        };
        // Paints counts OnPaint calls, which the tests read as the number of whole pictures
        // painted.
        blocker.OnPaint = [this](TCustomViewer*) { ++Paints; };
        // A block that goes before the viewer takes it off the viewer.
        blocker.OnBlockDestroy = [](TCustomViewer* sender) { sender->SetBlock(nullptr); };
    }
    // Detaches any block still shown before the viewer goes; in the tests the block usually goes
    // first, since each declares the Blocker before its block.
    ~Blocker() { blocker.SetBlock(nullptr); }

    QListWidget* List() const { return blocker.TraceList(); }
    // The centre of a list line's rectangle in viewport coordinates; pos is a list position, not a
    // trace number.
    QPoint LineCentre(int pos) const { return List()->visualItemRect(List()->item(pos)).center(); }
    void Click(int pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Mouse presses go to the viewport, where QListWidget takes its clicks.
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, modifiers, LineCentre(pos));
    }
    // Keys go to the list widget itself, which turns arrows and Space into current-row and
    // selection changes.
    void Key(Qt::Key key) { QTest::keyClick(List(), key); }
    // "x" for a selected line, "." for another, first to last.
    std::string Selection() const {
        std::string s;
        for (int k = 0; k < List()->count(); ++k)
            s += List()->item(k)->isSelected() ? 'x' : '.';
        return s;
    }
    // Pixels of a colour inside the cell, clear of the ticks along its left
    // and bottom edges.
    int CountRgb(QRgb rgb) const {
        int n = 0;
        const QImage& image = blocker.Image();
        // Rows run from gap to gap + CellHeight - 8 and columns from gap + 8 to gap + CellWidth;
        // with a gap of 5 and a cell 290 high that is rows 5 to 286.
        const int gap = blocker.CellGap, ticks = 8;
        for (int y = gap; y < gap + blocker.CellHeight - ticks; ++y)
            for (int x = gap + ticks; x < gap + blocker.CellWidth; ++x)
                n += (image.pixel(x, y) & 0xFFFFFF) == rgb;
        return n;
    }
    int Count(TColor color) const { return CountRgb(Rgb(color)); }

    TBlocker blocker;
    std::vector<TBlockViewerChange> Changes;
    int Paints = 0;
};

// The colours of positions 0 .. PaletteCount - 1 as ListColor gives them, the cycle that list
// lines take in order.
std::vector<TColor> Cycle(const TBlocker& b) {
    std::vector<TColor> colours;
    for (int k = 0; k < b.PaletteCount; ++k)
        colours.push_back(b.ListColor(k));
    return colours;
}

// TColor holds blue in the high byte and red in the low one, so Red is 0x0000FF and Blue 0xFF0000.
constexpr TColor Black = 0x000000, Red = 0x0000FF, Blue = 0xFF0000, Fuchsia = 0xFF00FF,
                 Green = 0x008000, Lime = 0x00FF00, Maroon = 0x000080, Navy = 0x800000,
                 Olive = 0x008080, Purple = 0x800080, Aqua = 0xFFFF00, Silver = 0xC0C0C0,
                 Teal = 0x808000, White = 0xFFFFFF, Yellow = 0x00FFFF;

} // namespace

// ---- TTracer ---------------------------------------------------------------

TEST(Tracer, OneCellInsideTheGapShowsTheCurrentTraceInTheDataColour) {
    WithDrawProc drawing;
    TTracer tracer;
    tracer.resize(200, 120);
    tracer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tracer));
    // A 200 by 120 viewer leaves a 190 by 110 cell: a gap of 5 on every side.
    EXPECT_EQ(tracer.CellWidth, 190);
    EXPECT_EQ(tracer.CellHeight, 110);
    auto block = BlockOf(3);
    tracer.SetBlock(block.get());
    std::vector<TBlockViewerChange> changes;
    int paints = 0;
    tracer.OnChange = [&](TCustomViewer*, TBlockViewerChange what) { changes.push_back(what); };
    tracer.OnPaint = [&](TCustomViewer*) { ++paints; };
    // Trace 0 (level 80) lies on row 5 + 110 * 0.1 = 16, trace 2 (level 60) on 27.
    auto rowIsData = [&](int y) {
        // Column 100 lies inside the cell; a row counts as data only where it is drawn in clBlue,
        // the colour the current trace takes here.
        return (tracer.Image().pixel(100, y) & 0xFFFFFF) == Rgb(clBlue);
    };
    // Trace 0 is current once the block is set, so row 16 is drawn and row 27 is not.
    EXPECT_TRUE(rowIsData(16));
    EXPECT_FALSE(rowIsData(27));
    tracer.SetItemIndex(2);
    EXPECT_FALSE(rowIsData(16));
    EXPECT_TRUE(rowIsData(27));
    // One change of trace gives exactly one report and one paint.
    EXPECT_EQ(changes, std::vector<TBlockViewerChange>{bvcItemIndex});
    EXPECT_EQ(paints, 1);
    tracer.SetItemIndex(2); // the same trace: nothing at all
    // The request 7 still differs from the current 2, so it is reported and painted once more,
    // though ItemIndex stays at 2.
    tracer.SetItemIndex(7); // clamped to the last trace, which is current
    EXPECT_EQ(changes, (std::vector<TBlockViewerChange>{bvcItemIndex, bvcItemIndex}));
    EXPECT_EQ(tracer.ItemIndex, 2);
    EXPECT_EQ(paints, 2);
    // Between Updating and Updated the new index is kept but the picture is held back, so row 27
    // still shows trace 2.
    tracer.Updating();
    tracer.SetItemIndex(0);
    EXPECT_EQ(paints, 2); // updating: stored and reported, not painted
    EXPECT_TRUE(rowIsData(27));
    // Updated paints the held-back picture, now with trace 0 on row 16.
    tracer.Updated();
    EXPECT_TRUE(rowIsData(16));
    // The cell's box: border one pixel outside the inner corner, box colour inside.
    EXPECT_EQ(tracer.Image().pixel(4, 60) & 0xFFFFFF, Rgb(clBlack));
    EXPECT_EQ(tracer.Image().pixel(195, 60) & 0xFFFFFF, Rgb(clBlack));
    EXPECT_EQ(tracer.Image().pixel(150, 60) & 0xFFFFFF, Rgb(clWindow));
    // The block was declared after the tracer and is destroyed first, and this tracer has no
    // OnBlockDestroy hook, so it is detached here.
    tracer.SetBlock(nullptr);
}

TEST(Tracer, FocusFramesTheCellAndTabStopFramesItWhenPainted) {
    TTracer tracer;
    tracer.resize(200, 120);
    tracer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tracer));
    // (4, 4) is the frame's corner, one pixel outside the cell's inner corner at (5, 5).
    auto frame = [&] { return tracer.Image().pixel(4, 4) & 0xFFFFFF; };
    EXPECT_EQ(frame(), Rgb(clBlack)); // no tab stop: a plain border
    QFocusEvent in(QEvent::FocusIn);
    // sendEvent hands the focus events straight to the viewer, without asking the window system
    // for focus.
    QApplication::sendEvent(&tracer, &in);
    EXPECT_EQ(frame(), Rgb(clLime));
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&tracer, &out);
    // The dotted mark over the frame: (4, 4) is a dot, (5, 4) is not.
    EXPECT_EQ(frame(), Rgb(clLime) ^ 0xFFFFFF);
    EXPECT_EQ(tracer.Image().pixel(5, 4) & 0xFFFFFF, Rgb(clLime));
    // With a tab stop and no focus, a fresh Paint is expected to draw the lime frame with the
    // dotted mark.
    tracer.setFocusPolicy(Qt::StrongFocus);
    tracer.Paint();
    EXPECT_EQ(frame(), Rgb(clLime) ^ 0xFFFFFF); // current frame with the mark: no focus
}

TEST(Tracer, SetBaseRangeReportsAChangedBaseline) {
    TTracer tracer;
    int calls = 0;
    tracer.OnBaseChange = [&](TCustomViewer* sender) {
        EXPECT_EQ(sender, &tracer);
        ++calls;
    };
    // {0, 0} matches the starting BaseRange, so nothing is reported.
    tracer.SetBaseRange({0, 0});
    EXPECT_EQ(calls, 0);
    tracer.SetBaseRange({1.5, 20});
    // Setting the same range again reports nothing; only a change counts.
    tracer.SetBaseRange({1.5, 20});
    EXPECT_EQ(calls, 1);
    EXPECT_FLOAT_EQ(tracer.BaseRange.Y, 20);
    tracer.SetBaseRange({1.5, 25});
    EXPECT_EQ(calls, 2);
}

// ---- TBlocker: palette -----------------------------------------------------

TEST(BlockerPalette, IsBlackUntilFirstBuiltAndCyclesThirteen) {
    TBlocker blocker;
    // The cycle is 13 long before any colour is set.
    EXPECT_EQ(blocker.PaletteCount, 13);
    // PaletteColors stays all black until a palette is first built.
    for (TColor c : blocker.PaletteColors)
        EXPECT_EQ(c, Black);
    // The cases below bear out the order: Black, Red, Blue, Fuchsia, Green, Lime, Maroon, Navy,
    // Olive, Purple, Aqua, Silver, Teal, White, Yellow.
    EXPECT_EQ(TracePalette().size(), 15u);
    EXPECT_EQ(TracePalette()[0], Black);
    EXPECT_EQ(TracePalette()[14], Yellow);
}

TEST(BlockerPalette, LeavesOutTheColoursTheTracesAreDrawnAgainst) {
    // Each case sets the box, data and selected-data colours and the two flags, then gives the
    // cycle expected.
    struct Case {
        const char* Name;
        TColor Box, Data, SelData;
        bool ShowIndexed, ExcludeSelData;
        std::vector<TColor> Cycle;
        TColor Wrapped; // the colour of position PaletteCount
    } cases[] = {
        {"white box",
         White,
         Blue,
         Red,
         false,
         false,
         {Black, Red, Blue, Fuchsia, Green, Lime, Maroon, Navy, Olive, Purple, Aqua, Silver, Teal},
         Black},
        {"white box, indexed in blue",
         White,
         Blue,
         Red,
         true,
         false,
         {Black, Red, Fuchsia, Green, Lime, Maroon, Navy, Olive, Purple, Aqua, Silver, Teal,
          Yellow},
         Black},
        {"white box, red selected data kept out",
         White,
         Blue,
         Red,
         false,
         true,
         {Black, Blue, Fuchsia, Green, Lime, Maroon, Navy, Olive, Purple, Aqua, Silver, Teal},
         Black},
        {"all three out",
         White,
         Navy,
         Olive,
         true,
         true,
         {Black, Red, Blue, Fuchsia, Green, Lime, Maroon, Purple, Aqua, Silver, Teal, Yellow},
         Black},
        {"black box",
         Black,
         Blue,
         Red,
         false,
         false,
         {Red, Blue, Fuchsia, Green, Lime, Maroon, Navy, Olive, Purple, Aqua, Silver, Teal, White},
         Red},
        {"a box colour not in the palette",
         0x123456,
         Blue,
         Red,
         false,
         false,
         {Black, Red, Blue, Fuchsia, Green, Lime, Maroon, Navy, Olive, Purple, Aqua, Silver, Teal},
         Black},
    };
    // The cases show a colour leaving the cycle when it equals the box colour, the data colour
    // while ShowIndexed is on, or the selected-data colour while ExcludeSelData is on; the first
    // 13 that remain, 12 with ExcludeSelData, form the cycle. A white box drops White, leaving 14,
    // so Yellow falls outside.
    for (const Case& c : cases) {
        TBlocker blocker;
        // Indices 0, 3 and 4 carry the box, data and selected-data colours, by the Case fields
        // they take.
        blocker.SetColorByIndex(0, c.Box);
        blocker.SetColorByIndex(3, c.Data);
        blocker.SetColorByIndex(4, c.SelData);
        blocker.SetShowIndexed(c.ShowIndexed);
        blocker.SetExcludeSelDataColor(c.ExcludeSelData);
        EXPECT_EQ(blocker.PaletteCount, c.ExcludeSelData ? 12 : 13) << c.Name;
        EXPECT_EQ(Cycle(blocker), c.Cycle) << c.Name;
        // ListColor wraps modulo PaletteCount: position 13 of a 13-colour cycle gives position 0,
        // and 2 * 13 + 1 = 27 gives position 1.
        EXPECT_EQ(blocker.ListColor(blocker.PaletteCount), c.Wrapped) << c.Name;
        EXPECT_EQ(blocker.ListColor(2 * blocker.PaletteCount + 1), c.Cycle[1]) << c.Name;
    }
}

TEST(BlockerPalette, WhiteBoxKeepsFourteenButUsesThirteenAndClearingTheFlagsRestores) {
    TBlocker blocker;
    blocker.SetColorByIndex(0, White);
    // Without White 14 colours remain; Yellow stays stored at index 13 but outside the 13-long
    // cycle, so ListColor(13) wraps to Black.
    EXPECT_EQ(blocker.PaletteColors[13], Yellow); // kept, beyond the cycle
    EXPECT_EQ(blocker.ListColor(13), Black);
    blocker.SetExcludeSelDataColor(true);
    // Turning the flag on and off again brings back the 13-long cycle with Red at position 1.
    blocker.SetExcludeSelDataColor(false);
    EXPECT_EQ(blocker.PaletteCount, 13);
    EXPECT_EQ(Cycle(blocker)[1], Red);
}

TEST(BlockerPalette, SystemColoursAreResolvedBeforeComparing) {
    TBlocker blocker;
    // clWindow is a system colour; its resolved RGB is what is compared, so any palette entry with
    // that RGB drops out and the rest keep their order.
    blocker.SetColorByIndex(0, clWindow);
    blocker.BuildPalette();
    std::vector<TColor> expected;
    for (TColor c : TracePalette())
        if (Rgb(c) != Rgb(clWindow))
            expected.push_back(c);
    ASSERT_LE(expected.size(), 15u);
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(blocker.PaletteColors[k], expected[k]) << k;
}

TEST(BlockerPalette, AssignSettingsCopiesTheSettingsAndBuildsThePaletteAgainstThem) {
    TBlocker source;
    // Index 0 Black is the box, 3 Blue the data colour and 4 Red the selected-data colour.
    source.Colors = {Black, clInactiveCaption, Lime, Blue, Red};
    source.CellGap = 7;
    source.SpeedMode = true;
    source.SpeedPoints = 1234;
    source.MarkBtns = ssRight;
    source.ScaleBtns = ssShift | ssLeft;
    TBlocker blocker;
    blocker.AssignSettings(source);
    EXPECT_EQ(blocker.Colors, source.Colors);
    EXPECT_EQ(blocker.CellGap, 7);
    EXPECT_TRUE(blocker.SpeedMode);
    EXPECT_EQ(blocker.SpeedPoints, 1234);
    EXPECT_EQ(blocker.MarkBtns, ssRight);
    EXPECT_EQ(blocker.ScaleBtns, ssShift | ssLeft);
    // A black box takes Black out, so the cycle runs Red .. White as in the "black box" case
    // above.
    EXPECT_EQ(blocker.ListColor(0), Red); // a black box keeps black out
    EXPECT_EQ(blocker.ListColor(12), White);
}

// ---- TBlocker: the list ----------------------------------------------------

TEST(BlockerList, ListsEveryTraceOrOnlyTheMarkedOnes) {
    struct Case {
        int Traces;
        std::vector<int> Marked;
        bool OnlySelected;
        // Lines holds the list's text: trace numbers counted from 1.
        std::vector<std::string> Lines;
    } cases[] = {
        {8, {1, 4}, true, {"2", "5"}},
        {8, {1, 4}, false, {"1", "2", "3", "4", "5", "6", "7", "8"}},
        {8, {}, true, {}},
        {3, {0, 1, 2}, true, {"1", "2", "3"}},
        {12, {9, 11}, true, {"10", "12"}},
        {0, {}, false, {}},
    };
    for (const Case& c : cases) {
        Blocker b;
        // Set before the block, so the first list already follows it.
        b.blocker.SetShowOnlySelected(c.OnlySelected);
        auto block = BlockOf(c.Traces, c.Marked);
        b.blocker.SetBlock(block.get());
        EXPECT_EQ(b.blocker.ListStrings(), c.Lines)
            << c.Traces << (c.OnlySelected ? " only selected" : "");
        // The list is shown only when it has lines.
        EXPECT_EQ(b.List()->isVisible(), !c.Lines.empty());
        EXPECT_EQ(b.Selection(), std::string(c.Lines.size(), '.'))
            << "the traces' marks select nothing";
        for (std::size_t k = 0; k < c.Lines.size(); ++k) {
            // A line's text is 1-based and the trace index 0-based: "10" is trace 9.
            const int trace = std::stoi(c.Lines[k]) - 1;
            // ListPosOf and ListedTrace map both ways between list position and trace.
            EXPECT_EQ(b.blocker.ListPosOf(trace), static_cast<int>(k));
            EXPECT_EQ(b.blocker.ListedTrace(static_cast<int>(k)), trace);
        }
    }
}

TEST(BlockerList, MarkedMeansSelectedInTheList) {
    Blocker b;
    b.blocker.SetShowOnlySelected(true);
    auto block = BlockOf(8, {1, 4});
    b.blocker.SetBlock(block.get());
    // A trace with no line gives -1.
    EXPECT_EQ(b.blocker.ListPosOf(0), -1);
    EXPECT_EQ(b.blocker.ListPosOf(1), 0);
    EXPECT_EQ(b.blocker.ListPosOf(4), 1);
    EXPECT_EQ(b.blocker.ListPosOf(7), -1);
    // Only positions 0 and 1 exist, so position 2 throws EListError.
    EXPECT_THROW(b.blocker.ListedTrace(2), EListError);
    // GetMarked reads the line's selection in the list, not the trace's Marked flag.
    EXPECT_FALSE(b.blocker.GetMarked(1)); // the trace's own flag does not count
    EXPECT_EQ(b.blocker.CountMarked(), 0);

    b.blocker.SetMarked(1, true);
    EXPECT_TRUE(b.blocker.GetMarked(1));
    EXPECT_EQ(b.Selection(), "x.");
    // Trace 0 has no line under ShowOnlySelected, so this changes neither the list nor the trace.
    b.blocker.SetMarked(0, true); // not listed: ignored
    EXPECT_FALSE(b.blocker.GetMarked(0));
    EXPECT_FALSE(block->Items(0)->Marked);
    EXPECT_EQ(b.Selection(), "x.");
    EXPECT_EQ(b.blocker.CountMarked(), 1);
    b.blocker.SetMarked(4, true);
    b.blocker.SetMarked(1, false);
    EXPECT_EQ(b.Selection(), ".x");
    EXPECT_TRUE(block->Items(1)->Marked); // the traces' flags stay as they were
    EXPECT_TRUE(block->Items(4)->Marked);
    EXPECT_FALSE(block->Items(0)->Marked);
    // Only the bvcBlock from SetBlock is recorded: SetMarked reports no change.
    EXPECT_EQ(b.Changes, std::vector<TBlockViewerChange>{bvcBlock}); // marking reports nothing

    // The current trace counts as marked while it is shown indexed.
    b.blocker.ItemIndex = 6;
    // ItemIndex was written directly, so unlisted trace 6 is current without any report.
    EXPECT_FALSE(b.blocker.GetMarked(6));
    b.blocker.SetShowIndexed(true);
    EXPECT_TRUE(b.blocker.GetMarked(6));
    // Trace 4's selected line plus current trace 6 make two.
    EXPECT_EQ(b.blocker.CountMarked(), 2);

    // A new list forgets its selection.
    b.blocker.SetShowOnlySelected(false);
    // Turning ShowOnlySelected off lists all eight traces afresh.
    EXPECT_EQ(b.blocker.ListCount(), 8);
    EXPECT_EQ(b.Selection(), "........");
}

TEST(BlockerList, SelectTracesWorksOnTheListAndPaintsOnce) {
    Blocker b;
    auto block = BlockOf(8);
    b.blocker.SetBlock(block.get());
    // Clears what SetBlock recorded, so the counts below reflect SelectTraces alone.
    b.Changes.clear();
    b.Paints = 0;
    // "2-4,7" names traces from 1, so positions 1, 2, 3 and 6 become selected; the whole call
    // gives one bvcMarks and a single paint.
    b.blocker.SelectTraces("2-4,7");
    EXPECT_EQ(b.Selection(), ".xxx..x.");
    EXPECT_EQ(b.Changes, std::vector<TBlockViewerChange>{bvcMarks});
    EXPECT_EQ(b.Paints, 1);
    // "I" inverts the selection: ".xxx..x." becomes "x...xx.x".
    b.blocker.SelectTraces("I");
    EXPECT_EQ(b.Selection(), "x...xx.x");
    // SelectTraces leaves every trace's own Marked flag false.
    for (int t = 0; t < 8; ++t)
        EXPECT_FALSE(block->Items(t)->Marked);
}

TEST(BlockerList, SetBlockFillsTheListOnceAndRepaintsOnce) {
    Blocker b;
    auto block = BlockOf(5);
    b.blocker.SetBlock(block.get());
    // Setting the block reports bvcBlock once, paints once and makes trace 0 current.
    EXPECT_EQ(b.Changes, std::vector<TBlockViewerChange>{bvcBlock});
    EXPECT_EQ(b.Paints, 1);
    EXPECT_EQ(b.blocker.ItemIndex, 0);
    // Already updating: the owner's Updated paints.
    b.blocker.Updating();
    // While updating, detaching the block empties and hides the list but paints nothing.
    b.blocker.SetBlock(nullptr);
    EXPECT_EQ(b.Paints, 1);
    EXPECT_EQ(b.blocker.ListCount(), 0);
    EXPECT_FALSE(b.List()->isVisible());
    // Updated paints once; with the list hidden the cell takes the width less both gaps, 400 - 10
    // = 390.
    b.blocker.Updated();
    EXPECT_EQ(b.Paints, 2);
    EXPECT_EQ(b.blocker.CellWidth, 390);
}

// The list sits at the right, as wide as its longest number plus a square
// swatch; the cell takes the rest.
TEST(BlockerList, GeometryFollowsTheLongestNumber) {
    // 0 hides the list; 8 and 12 give one- and two-digit numbers; 120 gives three digits and more
    // lines than fit.
    for (int traces : {0, 8, 12, 120}) {
        Blocker b(400, 300);
        auto block = BlockOf(traces);
        b.blocker.SetBlock(block.get());
        // Lets pending layout and paint events run before the geometry is read.
        QApplication::processEvents();
        const QFontMetrics metrics(b.List()->font());
        // 300 less a gap of 5 above and below.
        EXPECT_EQ(b.blocker.CellHeight, 290) << traces;
        if (traces == 0) {
            EXPECT_FALSE(b.List()->isVisible());
            EXPECT_EQ(b.blocker.CellWidth, 390);
            continue;
        }
        ASSERT_TRUE(b.List()->isVisible()) << traces;
        const QRect list = b.List()->geometry();
        // The viewport is as wide as the longest number's advance plus the font height, the side
        // of the square swatch.
        EXPECT_EQ(b.List()->viewport()->width(),
                  metrics.horizontalAdvance(QString::number(traces)) + metrics.height())
            << traces;
        // The list spans rows 4 to 295, one pixel outside the cell's top and bottom like the
        // border, and its right edge sits 5 pixels in from the viewer's.
        EXPECT_EQ(list.top(), 4);
        EXPECT_EQ(list.height(), 291);
        EXPECT_EQ(list.x() + list.width(), 395);
        // The cell starts at 5 and ends 5 short of the list, hence list.x() - 10.
        EXPECT_EQ(b.blocker.CellWidth, list.x() - 10);
        // Each line is the font height plus 2.
        EXPECT_EQ(b.List()->visualItemRect(b.List()->item(0)).height(), metrics.height() + 2);
        // Of these counts, 120 alone is expected to need a scroll bar.
        EXPECT_EQ(b.List()->verticalScrollBar()->isVisible(), traces == 120);
    }
}

// ---- TBlocker: clicks and keys ----------------------------------------------

TEST(BlockerList, ClicksToggleLinesAndMakeTheirTracesCurrent) {
    Blocker b;
    b.blocker.SetShowOnlySelected(true);
    auto block = BlockOf(8, {1, 3, 4, 6});
    b.blocker.SetBlock(block.get());
    ASSERT_EQ(b.blocker.ListStrings(), (std::vector<std::string>{"2", "4", "5", "7"}));
    b.Changes.clear();
    struct Step {
        int Line;
        int ItemIndex;
        const char* Selection;
        std::vector<TBlockViewerChange> Changes;
    } steps[] = {
        {2, 4, "..x.", {bvcItemIndex, bvcMarks}},
        {2, 4, "....", {bvcMarks}}, // the current line again: only the marks
        {0, 1, "x...", {bvcItemIndex, bvcMarks}},
        {3, 6, "x..x", {bvcItemIndex, bvcMarks}},
        {1, 3, "xx.x", {bvcItemIndex, bvcMarks}},
    };
    // Each click toggles the clicked line and makes its trace current, reporting bvcItemIndex then
    // bvcMarks; on the line already current only bvcMarks is reported.
    for (const Step& s : steps) {
        b.Changes.clear();
        b.Click(s.Line);
        EXPECT_EQ(b.blocker.ItemIndex, s.ItemIndex) << "line " << s.Line;
        EXPECT_EQ(b.Selection(), s.Selection) << "line " << s.Line;
        EXPECT_EQ(b.Changes, s.Changes) << "line " << s.Line;
        // The list's current row follows the clicked line.
        EXPECT_EQ(b.List()->currentRow(), s.Line);
    }
    // A click below the last line hits no line: nothing happens.
    b.Changes.clear();
    // Two pixels above the viewport's bottom lies below the four lines, so no line is hit.
    QTest::mouseClick(b.List()->viewport(), Qt::LeftButton, {},
                      {5, b.List()->viewport()->height() - 2});
    EXPECT_TRUE(b.Changes.empty());
    EXPECT_EQ(b.Selection(), "xx.x");
}

TEST(BlockerList, ArrowsMoveTheCurrentTraceAndSpaceTogglesItsLine) {
    Blocker b;
    auto block = BlockOf(5);
    b.blocker.SetBlock(block.get());
    b.Click(1); // line 1 current and selected
    struct Step {
        Qt::Key Key;
        int ItemIndex;
        const char* Selection;
        std::vector<TBlockViewerChange> Changes;
    } steps[] = {
        {Qt::Key_Down, 2, ".x...", {bvcItemIndex}},
        {Qt::Key_Space, 2, ".xx..", {bvcMarks}},
        {Qt::Key_End, 4, ".xx..", {bvcItemIndex}},
        {Qt::Key_Down, 4, ".xx..", {}},
        {Qt::Key_Space, 4, ".xx.x", {bvcMarks}},
        {Qt::Key_Home, 0, ".xx.x", {bvcItemIndex}},
        {Qt::Key_Up, 0, ".xx.x", {}},
        {Qt::Key_Space, 0, "xxx.x", {bvcMarks}},
        {Qt::Key_Down, 1, "xxx.x", {bvcItemIndex}},
        {Qt::Key_Space, 1, "x.x.x", {bvcMarks}},
        {Qt::Key_A, 1, "x.x.x", {}},
    };
    // Arrows, Home and End move the current row and report bvcItemIndex without touching the
    // selection; a move past either end and a letter key do nothing; Space toggles the current
    // line and reports bvcMarks.
    for (const Step& s : steps) {
        b.Changes.clear();
        b.Key(s.Key);
        // The key's name labels a failing step.
        const std::string key = QKeySequence(s.Key).toString().toStdString();
        EXPECT_EQ(b.blocker.ItemIndex, s.ItemIndex) << key;
        EXPECT_EQ(b.Selection(), s.Selection) << key;
        EXPECT_EQ(b.Changes, s.Changes) << key;
    }
    // No selecting every line at once.
    b.Changes.clear();
    // Ctrl+A changes neither the selection nor the reports.
    QTest::keyClick(b.List(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(b.Selection(), "x.x.x");
    EXPECT_TRUE(b.Changes.empty());
}

// Ctrl with ShowIndexed makes the clicked trace current and leaves the
// picture of the other lines alone; without either the click draws the
// line's trace over the picture or repaints without it.
TEST(BlockerList, CtrlClickRule) {
    // Drawn for real, so the cell holds pixels of each line's colour.
    WithDrawProc drawing;
    struct Case {
        const char* Name;
        bool Ctrl, ShowIndexed;
        bool StartSelected; // the clicked line before the click
        int Paints;         // whole pictures painted by the click
        bool LineColourShown;
        std::vector<TBlockViewerChange> Changes;
    } cases[] = {
        {"plain click selects: drawn over", false, false, false, 1, true, {bvcItemIndex, bvcMarks}},
        {"plain click deselects: repainted",
         false,
         false,
         true,
         2,
         false,
         {bvcItemIndex, bvcMarks}},
        {"ctrl without indexed: as plain", true, false, false, 1, true, {bvcItemIndex, bvcMarks}},
        {"ctrl without indexed deselects", true, false, true, 2, false, {bvcItemIndex, bvcMarks}},
        {"plain with indexed", false, true, false, 1, true, {bvcItemIndex, bvcMarks}},
        {"ctrl with indexed: current only", true, true, false, 1, true, {bvcItemIndex, bvcMarks}},
        {"ctrl with indexed deselecting", true, true, true, 1, false, {bvcItemIndex, bvcMarks}},
    };
    for (const Case& c : cases) {
        Blocker b;
        // A white box makes Black the first colour of the cycle.
        b.blocker.SetColorByIndex(0, White);
        b.blocker.SetShowIndexed(c.ShowIndexed);
        auto block = BlockOf(6);
        b.blocker.SetBlock(block.get());
        b.blocker.SetMarked(0, true);
        b.blocker.SetMarked(5, true);
        if (c.StartSelected)
            b.blocker.SetMarked(3, true);
        const std::string before = b.Selection();
        b.Changes.clear();
        b.Paints = 0;
        b.Click(3, c.Ctrl ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_EQ(b.blocker.ItemIndex, 3) << c.Name;
        std::string expected = before;
        // Only position 3 of the selection string may change.
        expected[3] = c.StartSelected ? '.' : 'x';
        EXPECT_EQ(b.Selection(), expected) << c.Name << ": only the clicked line toggles";
        EXPECT_EQ(b.Paints, c.Paints) << c.Name;
        EXPECT_EQ(b.Changes, c.Changes) << c.Name;
        EXPECT_EQ(b.Count(b.blocker.ListColor(3)) > 0, c.LineColourShown) << c.Name;
        // The other selected lines stay drawn in their colours.
        EXPECT_GT(b.Count(b.blocker.ListColor(0)), 0) << c.Name;
        EXPECT_GT(b.Count(b.blocker.ListColor(5)), 0) << c.Name;
    }
}

// The current line clicked again with Ctrl while indexed: the trace is
// current already, so nothing is drawn and only the marks are reported.
TEST(BlockerList, CtrlClickOnTheCurrentIndexedLineDrawsNothing) {
    WithDrawProc drawing;
    Blocker b;
    b.blocker.SetShowIndexed(true);
    auto block = BlockOf(4);
    b.blocker.SetBlock(block.get());
    // The first click makes trace 2 current and selects its line.
    b.Click(2);
    // copy() makes a deep copy, so later drawing into the viewer's image cannot alter the saved
    // picture.
    const QImage before = b.blocker.Image().copy();
    b.Changes.clear();
    b.Paints = 0;
    // Ctrl on the current line while indexed deselects it and reports only bvcMarks, with no paint
    // and no pixel changed.
    b.Click(2, Qt::ControlModifier);
    EXPECT_EQ(b.Changes, std::vector<TBlockViewerChange>{bvcMarks});
    EXPECT_EQ(b.Paints, 0);
    EXPECT_EQ(b.blocker.Image(), before);
    // ListItemClick on its own: the same rule with the modifiers given.
    b.blocker.ListItemClick(-1, Qt::NoModifier);
    EXPECT_EQ(b.Changes, std::vector<TBlockViewerChange>{bvcMarks});
    b.blocker.ListItemClick(2, Qt::NoModifier);
    EXPECT_EQ(b.Paints, 1);
}

// ---- TBlocker: drawing -----------------------------------------------------

TEST(BlockerDrawing, SelectedLinesInTheirColoursTheFirstOnTop) {
    WithDrawProc drawing;
    Blocker b;
    b.blocker.SetColorByIndex(0, White);
    // Traces 0 and 16 share level 80, but 16 takes cycle position 16 mod 13 = 3, a different
    // colour from position 0.
    auto block = BlockOf(18); // traces 0 and 16 lie on the same level
    b.blocker.SetBlock(block.get());
    // None of the 13 cycle colours is in the cell before any line is selected.
    for (int k = 0; k < 13; ++k)
        EXPECT_EQ(b.Count(b.blocker.ListColor(k)), 0) << "nothing selected yet";
    b.blocker.SetMarked(16, true);
    const int alone = b.Count(b.blocker.ListColor(16));
    EXPECT_GT(alone, 100);
    b.blocker.SetMarked(2, true);
    EXPECT_GT(b.Count(b.blocker.ListColor(2)), 100);
    b.blocker.SetMarked(0, true); // drawn over trace 16 at once
    EXPECT_EQ(b.Count(b.blocker.ListColor(16)), 0);
    EXPECT_EQ(b.Count(Black), alone);
    b.blocker.Paint(); // and after a whole repaint too: line 0 is drawn last
    EXPECT_EQ(b.Count(b.blocker.ListColor(16)), 0);
    EXPECT_EQ(b.Count(Black), alone);
    b.blocker.SetMarked(0, false);
    EXPECT_EQ(b.Count(b.blocker.ListColor(16)), alone);
    EXPECT_EQ(b.Count(Black), 0);
    // Line 13 takes the first colour again: position 13 mod 13.
    EXPECT_EQ(b.blocker.ListColor(13), Black);
}

TEST(BlockerDrawing, ShowIndexedDrawsTheCurrentTraceInTheDataColourBelowTheLines) {
    WithDrawProc drawing;
    Blocker b;
    b.blocker.SetColorByIndex(0, White);
    auto block = BlockOf(4);
    b.blocker.SetBlock(block.get());
    // Without ShowIndexed the current trace is not drawn in the data colour Blue.
    b.blocker.SetItemIndex(2);
    EXPECT_EQ(b.Count(Blue), 0);
    b.Paints = 0;
    // Turning ShowIndexed on repaints once and draws trace 2 in Blue.
    b.blocker.SetShowIndexed(true);
    EXPECT_EQ(b.Paints, 1);
    const int indexed = b.Count(Blue);
    EXPECT_GT(indexed, 100);
    EXPECT_NE(b.blocker.ListColor(1), Blue); // blue left the cycle
    b.blocker.SetMarked(2, true);            // the same trace, selected: its colour on top
    EXPECT_EQ(b.Count(Blue), 0);
    // The selected line's colour takes exactly the pixels the blue trace had.
    EXPECT_EQ(b.Count(b.blocker.ListColor(2)), indexed);
    // Turned off while updating, nothing is painted until Updated.
    b.blocker.Updating();
    b.blocker.SetShowIndexed(false);
    EXPECT_EQ(b.Paints, 1);
    b.blocker.Updated();
    EXPECT_EQ(b.Paints, 2);
}

TEST(BlockerDrawing, ListLinesShowTheirSwatchesAndSelection) {
    Blocker b;
    b.blocker.SetColorByIndex(0, White);
    // 15 traces give two-digit numbers, "15" the longest.
    auto block = BlockOf(15);
    b.blocker.SetBlock(block.get());
    b.blocker.SetMarked(3, true);
    // Runs pending paints before the viewport is grabbed.
    QApplication::processEvents();
    const QImage shot = b.List()->viewport()->grab().toImage();
    const QFontMetrics metrics(b.List()->font());
    for (int k = 0; k < 15; ++k) {
        const QRect line = b.List()->visualItemRect(b.List()->item(k));
        // Stops at the first line that reaches past the visible viewport.
        if (line.bottom() >= shot.height())
            break;
        // Numbers are expected right-aligned 3 pixels in from the line's right edge; numberLeft is
        // where "15" would start.
        const int numberLeft = line.x() + line.width() - 3 - metrics.horizontalAdvance("15");
        // The swatch is sampled 3 pixels in from the left at mid-height; the assertion keeps that
        // point clear of the number.
        const QPoint swatch(line.x() + 3, line.center().y());
        ASSERT_LT(swatch.x(), numberLeft - 2);
        EXPECT_EQ(shot.pixel(swatch) & 0xFFFFFF, Rgb(b.blocker.ListColor(k))) << "line " << k;
        const QRgb background = shot.pixel(line.x(), line.y()) & 0xFFFFFF;
        const QPalette& p = b.List()->palette();
        EXPECT_EQ(background, (k == 3 ? p.color(QPalette::Active, QPalette::Highlight)
                                      : p.color(QPalette::Base))
                                      .rgb() &
                                  0xFFFFFF)
            << "line " << k;
    }
}

// Unlike the tracer, a blocker's own focus leaves the picture untouched.
TEST(BlockerList, TheBlockersOwnFocusDrawsNoFrame) {
    Blocker b;
    b.blocker.setFocusPolicy(Qt::StrongFocus);
    b.blocker.Paint();
    const QImage before = b.blocker.Image().copy();
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(&b.blocker, &in);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&b.blocker, &out);
    EXPECT_EQ(b.blocker.Image(), before);
    // The corner stays the plain black border.
    EXPECT_EQ(b.blocker.Image().pixel(4, 4) & 0xFFFFFF, Rgb(clBlack));
}
