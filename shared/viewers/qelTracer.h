// The framer's one-cell viewers. TTracer shows the current trace of a block
// in one cell that fills the control. TBlocker adds a list of trace numbers
// at its right-hand side, each with a colour swatch: the traces selected in
// the list are drawn superimposed in the cell, each in its own colour, and
// moving the list's current line makes that trace current. In a TBlocker
// "marked" means "selected in the list", not the traces' own Marked flags.
#pragma once

#include "qelMyViewer.h"

#include <QRect>

#include <array>
#include <string>
#include <vector>

class QListWidget;
class QPainter;

namespace velmora {

class QEL_EXPORT TTracer : public TMyViewer {
    Q_OBJECT

public:
    explicit TTracer(QWidget* parent = nullptr);

    // The same index again changes nothing; another one is clamped, reported
    // (bvcItemIndex) and, unless updating, painted.
    void SetItemIndex(int index) override;
    // One cell inside a CellGap border.
    void CalcCellSize() override;
    void Paint() override;
    // The current trace's sample under a point of its cell.
    TMouseReadout ReadoutAt(QPoint point) override;

    // Sets the baseline window (BaseRange) and raises OnBaseChange when it
    // changed, so an owner that computes against the baseline recomputes.
    void SetBaseRange(TDPoint range);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The background, the cell's box and its ticks (or, with axes, none).
    void PaintCell();
    // The current trace's axes over what was drawn, and what now lies
    // under the mouse: the end of every picture.
    void FinishPicture();
};

// The colours a TBlocker cycles through, in this order: black, red, blue,
// fuchsia, green, lime, maroon, navy, olive, purple, aqua, silver, teal,
// white, yellow.
QEL_EXPORT const std::array<TColor, 15>& TracePalette();

class TTraceListBox;

class QEL_EXPORT TBlocker : public TTracer {
    Q_OBJECT

public:
    explicit TBlocker(QWidget* parent = nullptr);
    ~TBlocker() override;

    void SetBlock(TBlock* block) override;
    // True when the trace's line is selected, or for the current trace while
    // ShowIndexed is set.
    bool GetMarked(int index) const override;
    // Selects or deselects the trace's line; a trace that is not listed is
    // ignored.
    void SetMarked(int index, bool value) override;
    void SelectTraces(const std::string& text) override;
    void SetColorByIndex(int index, TColor color) override;
    void CalcCellSize() override;
    void Paint() override;
    // The inherited settings, then the palette built against the new
    // colours, so a blocker set up from another viewer never draws a trace
    // in that viewer's box colour.
    void AssignSettings(const TCustomViewer& source);

    // PaletteColors := TracePalette without the colours the traces must not
    // take: ColorBox, ColorData while ShowIndexed, ColorSelData while
    // ExcludeSelDataColor (system colours resolved). PaletteCount stays.
    void BuildPalette();
    // The colour of list position k.
    TColor ListColor(int pos) const;
    // One line per trace of the block ("1", "2", ...), or only the marked
    // traces' lines while ShowOnlySelected.
    void FillTraceList();

    bool ShowIndexed() const { return FShowIndexed; }
    void SetShowIndexed(bool value);
    bool ShowOnlySelected() const { return FShowOnlySelected; }
    void SetShowOnlySelected(bool value);
    bool ExcludeSelDataColor() const { return FExcludeSelDataColor; }
    void SetExcludeSelDataColor(bool value);

    // The list's lines, first to last.
    std::vector<std::string> ListStrings() const;
    int ListCount() const;
    // The line that lists trace `index`, -1 if none.
    int ListPosOf(int index) const;
    // The trace listed at line `pos`; a bad line raises the list index error.
    int ListedTrace(int pos) const;
    bool ListSelected(int pos) const;
    // What a click on line `pos` (-1: none) does after the list has toggled
    // the line: reports bvcMarks; with Ctrl held and ShowIndexed set it makes
    // the trace current, otherwise it draws the line's trace over the picture
    // when the line is now selected and repaints without it when not. The
    // overload without modifiers reads the keyboard's.
    void ListItemClick(int pos);
    void ListItemClick(int pos, Qt::KeyboardModifiers modifiers);
    // Draws the trace of line `pos` in the line's colour.
    void DrawListedTrace(int pos);

    // The list of trace numbers (owned, a child of the viewer): several lines
    // selectable by single clicks, fixed item height, hidden while empty.
    QListWidget* TraceList() const;

    int PaletteCount = 13;
    std::array<TColor, 15> PaletteColors{};

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    friend class TTraceListBox;
    void DrawListItem(QPainter& painter, int pos, QRect rect, bool selected, bool focused) const;
    void ListCurrentChanged(int pos);
    void ListMouseUp(QPoint at, Qt::KeyboardModifiers modifiers);
    void ListKeyUp(int key, Qt::KeyboardModifiers modifiers);

    TTraceListBox* FTraceList = nullptr; // deleted by the destructor
    int FKeptColors = 0;                 // colours the last BuildPalette kept
    bool FShowIndexed = false;
    bool FShowOnlySelected = false;
    bool FExcludeSelDataColor = false;
    bool FFilling = false; // the list is being rebuilt: its signals are noise
};

} // namespace velmora
