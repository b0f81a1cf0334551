// TScrollViewer adds a vertical scroll bar and its keys to the block viewer;
// TBoxer shows a block as a grid of RowCount x ColCount trace boxes, the
// current trace framed, and marks traces by a dragged rectangle of cells.
#pragma once

#include "qelMyViewer.h"

#include <functional>
#include <map>

class QScrollBar;

namespace velmora {

class QEL_EXPORT TScrollViewer : public TMyViewer {
    Q_OBJECT

public:
    explicit TScrollViewer(QWidget* parent = nullptr);

    void SetBlock(TBlock* block) override;
    void SetItemIndex(int index) override;
    // Range 0 .. trace count - 1, page PageSize, position 0; disabled
    // rather than hidden when there is nothing to scroll.
    virtual void UpdateScrollBar();
    QSize ClientSize() const override;
    QScrollBar* ScrollBar() const { return FScrollBar; }

    int PageSize = 1;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ScrollAction(int action);
    void MoveTo(std::int64_t target);
    QScrollBar* FScrollBar;
};

// What lies under the mouse: the trace of the box (-1 over none) and its
// sample nearest the time under the pointer. The same sample read in
// another unit (after a change of view mode) is news too.
struct TMouseReadout {
    int Trace = -1;
    TSampleProbe Probe;
    bool operator==(const TMouseReadout& other) const {
        return Trace == other.Trace && Probe.Valid == other.Probe.Valid &&
               Probe.Index == other.Probe.Index && Probe.TimeUnit == other.Probe.TimeUnit;
    }
};

class QEL_EXPORT TBoxer : public TScrollViewer {
    Q_OBJECT

public:
    explicit TBoxer(QWidget* parent = nullptr);

    // Boxes at least this large label their axes; a smaller current box
    // still does.
    static constexpr int AxesMinWidth = 200;
    static constexpr int AxesMinHeight = 120;
    // Axes with round values and units (needs the module's AxesProc).
    bool ShowAxes = true;
    bool HasAxes(int index) const;
    // The axis values the last paint wrote into the box of the trace, as
    // drawn (ticks left out for lack of room are not listed); null when
    // the box shows no axes.
    const TCellAxes* DrawnAxes(int index) const;
    // The trace and its sample under a point of the control.
    TMouseReadout ReadoutAt(QPoint point);
    // Told whenever what lies under the mouse changes, and with Trace -1
    // when the mouse leaves the boxes.
    std::function<void(TBoxer* sender, const TMouseReadout& readout)> OnMouseReadout;

    std::uint8_t ColCount() const { return FColCount; }
    std::uint8_t RowCount() const { return FRowCount; }
    // Columns and rows from 1 to 30; other values are refused (nothing
    // changes).
    void SetGrid(std::uint8_t cols, std::uint8_t rows);
    void CalcCellSize() override;
    void SetItemIndex(int index) override;
    void SetMarked(int index, bool value) override;
    void Paint() override;

    QPoint CellOrigin(int col, int row) const;
    int CellToIndex(int col, int row) const;
    bool IndexToCell(int index, int& x, int& y) const;
    void HideFocusFrame();
    void ShowFocusFrame();
    void DrawLabel(int index, int x, int y);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void DrawCell(int index, int x, int y);
    void DrawAxes(int index, int x, int y);
    void RepaintCell(int index);
    void Report(const TMouseReadout& readout);
    std::map<int, TCellAxes> FDrawnAxes;
    TMouseReadout FLastReadout;
    std::uint8_t FColCount = 3;
    std::uint8_t FRowCount = 2;
};

} // namespace velmora
