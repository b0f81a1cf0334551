// TScrollViewer adds a vertical scroll bar and its keys to the block viewer;
// TBoxer shows a block as a grid of RowCount x ColCount trace boxes, the
// current trace framed, and marks traces by a dragged rectangle of cells.
// The mouse moves through the traces as on any plot: the wheel zooms and
// scrolls, a drag pans, a double click shows one sweep alone.
#pragma once

#include "qelMyViewer.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QScrollBar;

namespace velmora {

class QEL_EXPORT TScrollViewer : public TMyViewer {
    Q_OBJECT

public:
    explicit TScrollViewer(QWidget* parent = nullptr);

    void SetBlock(TBlock* block) override;
    void SetItemIndex(int index) override;
    // Range 0 .. trace count - 1, page PageSize, at the current trace; disabled
    // rather than hidden when there is nothing to scroll.
    virtual void UpdateScrollBar();
    QSize ClientSize() const override;
    QScrollBar* ScrollBar() const { return FScrollBar; }
    // The horizontal bar under the boxes: the whole trace from its first to
    // its last sample is its range, the part the boxes show its page, and
    // moving it moves the view in time. Disabled while the whole trace
    // shows.
    QScrollBar* TimeBar() const { return FTimeBar; }
    void UpdateTimeBar();
    // Units of the time bar across a whole trace.
    static constexpr int TimeBarUnits = 1000000;
    void SetView(float scaleX, float scaleY, float shiftX, float shiftY) override;

    int PageSize = 1;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ScrollAction(int action);
    void MoveTo(std::int64_t target);
    void TimeBarMoved(int value);
    QScrollBar* FScrollBar;
    QScrollBar* FTimeBar;
};

class QEL_EXPORT TBoxer : public TScrollViewer {
    Q_OBJECT

public:
    explicit TBoxer(QWidget* parent = nullptr);
    ~TBoxer() override;

    // Boxes at least this large label their axes; a smaller current box
    // still does.
    static constexpr int AxesMinWidth = 200;
    static constexpr int AxesMinHeight = 120;
    // MouseMode while a drag pans the view (4 while one marks).
    static constexpr std::uint8_t PanMode = 5;
    bool HasAxes(int index) const override;
    TMouseReadout ReadoutAt(QPoint point) override;
    // The trace of the box under point (origin gets the box's top left), or
    // -1 between boxes and past the last trace.
    int TraceAt(QPoint point, QPoint* origin = nullptr) const;

    // The grid the user chose, also while one sweep fills the view.
    std::uint8_t ColCount() const { return FSingle ? FSingle->first : FColCount; }
    std::uint8_t RowCount() const { return FSingle ? FSingle->second : FRowCount; }
    // Columns and rows from 1 to 30; other values are refused (nothing
    // changes). Ends a single-sweep view.
    void SetGrid(std::uint8_t cols, std::uint8_t rows);

    // The single-sweep view: the trace alone in the whole area, until it
    // ends and the grid comes back (a double click toggles it, Esc ends it).
    bool SingleSweep() const { return FSingle.has_value(); }
    void ShowSingleSweep(int trace);
    void EndSingleSweep();
    // The button whose drag pans the view: the left one unless marking
    // takes it, then the middle one.
    Qt::MouseButton PanButton() const;

    // Channels together: the blocks that are the channels of one recording
    // with the block shown (it among them, in their order). While the view
    // is on and there are two or more, each box stacks its sweep of every
    // channel in panels, each with its own value scale, axis and units, all
    // on the box's one time axis. Otherwise the boxes show the block alone.
    void SetChannels(std::vector<TBlock*> channels);
    const std::vector<TBlock*>& Channels() const { return FChannels; }
    bool ChannelsTogether() const { return FChannelsTogether; }
    void SetChannelsTogether(bool on);
    // The channels each box stacks now: the block alone, or the channels.
    std::vector<TBlock*> StackedChannels() const;
    // Whether the boxes draw in panels (stacked channels, or the overlay's
    // one panel below the label lines): values then map to a panel's
    // height, and the mouse zooms and pans them there.
    bool UsesPanels() const { return FOverlay || StackedChannels().size() > 1; }
    // Where channel c's panel lies in the box of the trace at (x, y), and
    // what the drawing routines draw there: the channel's own value view
    // (the block shown keeps the viewer's), the viewer's time view.
    QRect PanelRect(int index, int channel, int x, int y);
    TDrawTarget PanelTarget(int channel, const QRect& panel) const;
    // The channel whose panel holds point in the box at origin; -1 when none.
    int ChannelAt(int index, QPoint point, QPoint origin);
    // Zooms the values of channel c by k about the fraction atY of its
    // panel's height; shifts them by dy panel heights.
    void ZoomChannel(int channel, float atY, float k);
    void ShiftChannel(int channel, float from, float dy);
    void BlockDestroyed(TBlock* block) override;

    // Overlay: the marked traces of the block (every trace when none is
    // marked) pale in one box that fills the whole area, the current trace
    // and the live mean of those traces strongly over them; with channels
    // together, in each channel's panel. It ends as the single-sweep view
    // does (a double click, Esc, a new grid).
    bool Overlay() const { return FOverlay; }
    void SetOverlay(bool on);
    // The traces the overlay lays over each other in the block.
    static std::vector<std::int32_t> OverlayTraces(const TBlock& block);
    // The live mean of traces of a block, supplied by the program (the
    // viewers compute no statistics); null when there is none. Without it
    // the overlay draws no mean.
    std::function<std::unique_ptr<TTrace>(const TBlock& block,
                                          const std::vector<std::int32_t>& traces)>
        MeanOf;
    // The mean the overlay draws over the block's traces, made once for
    // each set of traces; null when there is none.
    const TTrace* OverlayMean(const TBlock& block);
    void SetBlock(TBlock* block) override;
    void CalcCellSize() override;
    void SetItemIndex(int index) override;
    void SetMarked(int index, bool value) override;
    void Paint() override;

    // What an add-on draws over a box after its trace (the boxes that show
    // the block alone, not stacked channels or the overlay): marks of what
    // it found on that trace, through the painter the box is drawn with.
    // One painter per owner; the owner removes it before it goes.
    using TCellPainter = std::function<void(TBoxer& boxer, QPainter& painter, int index, QPoint origin)>;
    void AddCellPainter(const void* owner, TCellPainter painter);
    void RemoveCellPainter(const void* owner);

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
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ApplyGrid(std::uint8_t cols, std::uint8_t rows);
    void DrawCell(int index, int x, int y);
    void DrawPanels(int index, int x, int y);
    void SetChannelY(int channel, float scale, float shift);
    void StartPan(QPoint point);
    TColor PaleColor() const;
    void RepaintCell(int index);
    // Where point lies across the box under it (or, between boxes, the
    // current one), as fractions of its width and height.
    QPointF BoxFraction(QPoint point) const;
    std::vector<std::pair<const void*, TCellPainter>> FCellPainters;
    std::optional<std::pair<std::uint8_t, std::uint8_t>> FSingle; // the grid to return to
    QPoint FPanFrom;
    TFPoint FPanShift;
    int FPanChannel = -1; // the channel whose values a drag pans
    int FPanHeight = 0;   // the height a drag's values move by one shift
    std::vector<TBlock*> FChannels;
    bool FChannelsTogether = false;
    bool FOverlay = false;
    struct TMean {
        const TBlock* Block = nullptr;
        std::vector<std::int32_t> Traces;
        std::unique_ptr<TTrace> Mean;
    };
    std::vector<TMean> FMeans;
    std::uint8_t FColCount = 3;
    std::uint8_t FRowCount = 2;
};

} // namespace velmora
