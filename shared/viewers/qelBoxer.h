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

class QEL_EXPORT TBoxer : public TScrollViewer {
    Q_OBJECT

public:
    explicit TBoxer(QWidget* parent = nullptr);

    // Boxes at least this large label their axes; a smaller current box
    // still does.
    static constexpr int AxesMinWidth = 200;
    static constexpr int AxesMinHeight = 120;
    bool HasAxes(int index) const override;
    TMouseReadout ReadoutAt(QPoint point) override;
    // The trace of the box under point (origin gets the box's top left), or
    // -1 between boxes and past the last trace.
    int TraceAt(QPoint point, QPoint* origin = nullptr) const;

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
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void DrawCell(int index, int x, int y);
    void RepaintCell(int index);
    std::uint8_t FColCount = 3;
    std::uint8_t FRowCount = 2;
};

} // namespace velmora
