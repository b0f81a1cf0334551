// Aligned controls: a layout that places the children of a widget by an
// Align value, the way the system's forms are designed (a grid on the left,
// a status bar at the bottom, the viewer filling the rest), and the splitter
// that resizes the control it sits beside.
#pragma once

#include "qelQtHooks.h"

#include <QLayout>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <vector>

namespace velmora {

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Places the widgets of its parent in this order: top-aligned ones stack
// down from the top edge, bottom-aligned ones up from the bottom, then left-
// and right-aligned ones fill the height that remains from the sides, and
// client-aligned ones take what is left. Within one alignment the widgets
// go in the order they were added, the first nearest to the edge.
//
// A top or bottom widget keeps its own height and a left or right one its own
// width: the layout never changes that side, so the widget's geometry is
// where it lives, and resizing the widget (or changing its minimum or maximum
// size) realigns its siblings at once. alNone widgets keep their geometry.
// Hidden widgets take no space. The layout has no margins or spacing of its
// own; margins set on it act as a border inside the parent. It puts no size
// constraint on its parent: a window may be made smaller than its controls,
// which then overlap or shrink to nothing, as the system's forms do.
//
// It must be the top layout of its parent widget.
class QEL_EXPORT TAlignLayout : public QLayout {
public:
    explicit TAlignLayout(QWidget* parent = nullptr);
    ~TAlignLayout() override;
    TAlignLayout(const TAlignLayout&) = delete;
    TAlignLayout& operator=(const TAlignLayout&) = delete;

    // Adds a widget (made a child of the parent if it is not) after the ones
    // already placed, or before the one at index, and realigns.
    void AddWidget(QWidget* widget, TAlign align);
    void InsertWidget(int index, QWidget* widget, TAlign align);

    // alNone for a widget that is not in the layout.
    TAlign Align(const QWidget* widget) const;
    // Changes the alignment of a widget of the layout and realigns. A widget
    // that turns between top/bottom and left/right swaps its width and height,
    // so that it keeps its thickness: a panel 185 wide on the left is 185 high
    // at the top. A widget that is not in the layout is left alone.
    void SetAlign(QWidget* widget, TAlign align);
    // The position in the placing order, -1 when absent.
    int IndexOf(const QWidget* widget) const;
    QWidget* WidgetAt(int index) const;

    // Suspends realignment until as many EnableAlign calls as DisableAlign
    // calls were made; the last EnableAlign realigns. Lets a caller change
    // several alignments and sizes and have them placed once.
    void DisableAlign();
    void EnableAlign();
    bool AlignDisabled() const { return FDisableCount > 0; }

    // Places every widget now, unless realignment is suspended.
    void Realign();

    // The rectangle left to `widget` if it had `align`: the parent's area
    // reduced by every other visible top, bottom, left or right widget that
    // the layout places before it (all of an earlier alignment, and those of
    // the same alignment that come before it in the order). With a null
    // widget and alClient, the area the client-aligned widgets get. Lets a
    // docking control show where it would land before it moves.
    QRect AreaFor(const QWidget* widget, TAlign align) const;

    // The parent's area that the aligned controls share, in its
    // coordinates: its contents below the menu bar, less the margins.
    QRect ClientArea() const;

    // QLayout. addItem appends an alNone item (what QLayout::addWidget does).
    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override;
    void setGeometry(const QRect& rect) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TAlignedItem {
        QLayoutItem* Item;
        TAlign Align;
    };
    void InsertItem(int index, QLayoutItem* item, TAlign align);
    QWidget* WidgetOf(int index) const;
    bool TakesSpace(int index) const;
    QRect LayoutArea() const;
    void Place(const QRect& area);

    std::vector<TAlignedItem> FItems; // in placing order; the layout owns the items
    int FDisableCount = 0;
    bool FPlacing = false; // resize events caused by Place itself are not echoed
};

// Suspends the realignment of a layout for its own lifetime.
class QEL_EXPORT TAlignGuard {
public:
    explicit TAlignGuard(TAlignLayout* layout);
    ~TAlignGuard();
    TAlignGuard(const TAlignGuard&) = delete;
    TAlignGuard& operator=(const TAlignGuard&) = delete;

private:
    QPointer<TAlignLayout> FLayout;
};

// A bar between aligned controls that the user drags to resize one of them.
// It is placed by its parent's TAlignLayout with the alignment of the
// control it resizes, after that control: the control it resizes is the
// nearest visible one of the same alignment before it in the layout's order
// (so a left-aligned splitter added after a left-aligned grid resizes the
// grid). Dragging changes that control's width (left, right) or height (top,
// bottom) as the bar follows the pointer, never below MinSize and never so
// far that the area left for the client controls gets smaller than MinSize.
class QEL_EXPORT TSplitter : public QWidget {
public:
    // A bar of the given thickness; its alignment is set where it is added to
    // the layout.
    explicit TSplitter(QWidget* parent, int thickness = 3);

    // The alignment the parent's layout gives the bar, alNone without one.
    TAlign Align() const;
    // Sets it through the parent's layout (and the cursor to match).
    void SetAlign(TAlign align);

    int MinSize() const { return FMinSize; }
    void SetMinSize(int minSize) { FMinSize = minSize > 0 ? minSize : 1; }

    // The control a drag would resize now, or null.
    QWidget* Control() const;

    // After each change of the control's size by a drag.
    std::function<void(TSplitter* sender)> OnMoved;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TAlignLayout* Layout() const;
    void UpdateCursor();

    int FMinSize = 30;
    // While the left button is held: the control being resized, its size and
    // the pointer's global position at the press, and the largest size the
    // free area allows.
    QPointer<QWidget> FDragControl;
    int FStartSize = 0;
    int FMaxSize = 0;
    QPoint FStartPos;
};

} // namespace velmora
