/*
 * Places the children of a parent widget by their TAlign value. Place walks PlacingOrder, and
 * within each alignment the items in insertion order, cutting each widget's rectangle from a
 * shrinking TEdges. Realign takes the area from LayoutArea and places the widgets, and setGeometry
 * does the same when Qt activates the layout. Each widget's resize, show and hide events go
 * through eventFilter and trigger a realignment. FPlacing keeps the layout's own moves from
 * echoing, and FDisableCount, usually held by a TAlignGuard, suspends all placing. TSplitter
 * resizes the nearest earlier control of its own alignment and then has the layout realign.
 */
#include "qelAlign.h"

#include "qelHooks.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidgetItem>

#include <algorithm>

namespace velmora {

namespace {

// The order in which the alignments take their space.
constexpr TAlign PlacingOrder[] = {alTop, alBottom, alLeft, alRight, alClient};

// The index in PlacingOrder, for example alLeft gives 2. alNone is not in the array and gives 5,
// which ranks after alClient.
int Rank(TAlign align) {
    return static_cast<int>(std::find(std::begin(PlacingOrder), std::end(PlacingOrder), align) -
                            std::begin(PlacingOrder));
}

bool IsVertical(TAlign align) {
    return align == alTop || align == alBottom;
}
bool IsHorizontal(TAlign align) {
    return align == alLeft || align == alRight;
}

// The free area as four edges; it may turn inside out when the controls are
// larger than the parent, and then gives them no room rather than negative
// sizes.
struct TEdges {
    int Left, Top, Right, Bottom;

    explicit TEdges(const QRect& r)
        : Left(r.x()), Top(r.y()), Right(r.x() + r.width()), Bottom(r.y() + r.height()) {}
    // Right and Bottom are exclusive edges. Negative extents are clamped to zero.
    QRect Rect() const { return {Left, Top, std::max(Right - Left, 0), std::max(Bottom - Top, 0)}; }

    // Where a control of that alignment and own size goes; the edges then
    // exclude it.
    QRect Take(TAlign align, QSize own) {
        // Both extents are measured before an edge moves, so a top control spans the whole width
        // that is still free.
        const int width = std::max(Right - Left, 0);
        const int height = std::max(Bottom - Top, 0);
        switch (align) {
        case alTop:
            // Example: with edges 0,0,800,600, a top control 30 high gets (0,0,800,30) and Top
            // becomes 30. A left control 185 wide then gets (0,30,185,570).
            Top += own.height();
            return {Left, Top - own.height(), width, own.height()};
        case alBottom:
            Bottom -= own.height();
            return {Left, Bottom, width, own.height()};
        case alLeft:
            Left += own.width();
            return {Left - own.width(), Top, own.width(), height};
        case alRight:
            Right -= own.width();
            return {Right, Top, own.width(), height};
        default:
            // alClient and alNone receive the whole remaining rectangle without moving any edge,
            // so several client widgets overlap.
            return Rect();
        }
    }
};

} // namespace

// ---------------------------------------------------------------------------
// TAlignLayout

TAlignLayout::TAlignLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    // SetNoConstraint lets the parent shrink below the controls' sizes.
    setSizeConstraint(SetNoConstraint);
}

// The items are deleted, but the widgets stay with their parent. Only the filter installed on them
// is taken off.
TAlignLayout::~TAlignLayout() {
    for (const TAlignedItem& item : FItems) {
        if (QWidget* widget = item.Item->widget())
            widget->removeEventFilter(this);
        delete item.Item;
    }
}

void TAlignLayout::AddWidget(QWidget* widget, TAlign align) {
    InsertWidget(count(), widget, align);
}

void TAlignLayout::InsertWidget(int index, QWidget* widget, TAlign align) {
    // A null widget, or one already in the layout, is ignored, so one widget never has two items.
    if (!widget || IndexOf(widget) >= 0)
        return;
    addChildWidget(widget);
    InsertItem(index, new QWidgetItem(widget), align);
}

void TAlignLayout::addItem(QLayoutItem* item) {
    InsertItem(count(), item, alNone);
}

void TAlignLayout::InsertItem(int index, QLayoutItem* item, TAlign align) {
    index = std::clamp(index, 0, count());
    FItems.insert(FItems.begin() + index, {item, align});
    // With the filter installed, a size change made outside the layout moves the siblings.
    if (QWidget* widget = item->widget())
        widget->installEventFilter(this);
    invalidate();
    Realign();
}

TAlign TAlignLayout::Align(const QWidget* widget) const {
    const int index = IndexOf(widget);
    return index >= 0 ? FItems[index].Align : alNone;
}

void TAlignLayout::SetAlign(QWidget* widget, TAlign align) {
    const int index = IndexOf(widget);
    if (index < 0 || FItems[index].Align == align)
        return;
    const TAlign old = FItems[index].Align;
    FItems[index].Align = align;
    // Example: a panel 185 wide and 400 high on the left becomes 400 wide and 185 high when moved
    // to the top. The layout then replaces the width anyway.
    if ((IsVertical(old) && IsHorizontal(align)) || (IsHorizontal(old) && IsVertical(align))) {
        const bool wasPlacing = FPlacing;
        FPlacing = true; // one realignment below, not one for the swap as well
        widget->resize(widget->height(), widget->width());
        FPlacing = wasPlacing;
    }
    Realign();
}

int TAlignLayout::IndexOf(const QWidget* widget) const {
    if (!widget)
        return -1;
    for (int i = 0; i < count(); ++i)
        if (FItems[i].Item->widget() == widget)
            return i;
    return -1;
}

QWidget* TAlignLayout::WidgetAt(int index) const {
    return index >= 0 && index < count() ? WidgetOf(index) : nullptr;
}

void TAlignLayout::DisableAlign() {
    ++FDisableCount;
}

void TAlignLayout::EnableAlign() {
    // Extra EnableAlign calls at zero do nothing; only the call that brings the count to zero
    // realigns.
    if (FDisableCount > 0 && --FDisableCount == 0)
        Realign();
}

QRect TAlignLayout::LayoutArea() const {
    const QWidget* parent = parentWidget();
    if (!parent)
        return {};
    // What Qt itself hands the top layout of a widget when it activates it:
    // the contents less the menu bar it placed above them. A realignment
    // that forgot the bar would slide the controls up under it until the
    // next resize.
    QRect area = parent->contentsRect();
    const QWidget* bar = menuBar();
    if (bar && !bar->isHidden() && !bar->isWindow()) {
        // A heightForWidth result below zero means the bar's height does not depend on its width,
        // so its size hint is used instead. The result is clamped to the bar's minimum and maximum
        // heights.
        int height = bar->heightForWidth(std::max(area.width(), bar->minimumWidth()));
        if (height < 0)
            height = bar->sizeHint().height();
        height = std::max(std::min(height, bar->maximumHeight()), bar->minimumHeight());
        area.setTop(area.top() + height);
    }
    return area;
}

void TAlignLayout::Realign() {
    if (AlignDisabled() || !parentWidget())
        return;
    // Going through QLayout::setGeometry makes contentsRect apply the margins set on the layout.
    QLayout::setGeometry(LayoutArea());
    Place(contentsRect());
}

void TAlignLayout::setGeometry(const QRect& rect) {
    // The rectangle is stored even while aligning is suspended, so contentsRect stays current for
    // the later Realign.
    QLayout::setGeometry(rect);
    if (!AlignDisabled())
        Place(contentsRect());
}

QRect TAlignLayout::ClientArea() const {
    return parentWidget() ? LayoutArea().marginsRemoved(contentsMargins()) : QRect();
}

QWidget* TAlignLayout::WidgetOf(int index) const {
    return FItems[index].Item->widget();
}

bool TAlignLayout::TakesSpace(int index) const {
    const QWidget* widget = WidgetOf(index);
    // Non-widget items, hidden widgets and alNone widgets are never placed and never reduce the
    // free area.
    return widget && !widget->isHidden() && FItems[index].Align != alNone;
}

void TAlignLayout::Place(const QRect& area) {
    // The earlier flag is restored rather than cleared, so a nested Place leaves an outer one
    // still marked.
    const bool wasPlacing = FPlacing;
    FPlacing = true;
    TEdges free(area);
    for (TAlign align : PlacingOrder)
        for (int i = 0; i < count(); ++i)
            if (FItems[i].Align == align && TakesSpace(i)) {
                QWidget* widget = WidgetOf(i);
                // The widget's current size is passed in; TEdges keeps only the side that matches
                // the alignment.
                widget->setGeometry(free.Take(align, widget->size()));
            }
    FPlacing = wasPlacing;
}

QRect TAlignLayout::AreaFor(const QWidget* widget, TAlign align) const {
    const QRect parentArea = ClientArea();
    TEdges free(parentArea);
    const int self = IndexOf(widget);
    for (TAlign other : PlacingOrder) {
        // PlacingOrder is in ascending rank, so the loop can stop at the first later alignment.
        // With alNone (rank 5), every top, bottom, left and right widget reduces the area.
        if (other == alClient || Rank(other) > Rank(align))
            break;
        for (int i = 0; i < count(); ++i) {
            if (FItems[i].Align != other || i == self || !TakesSpace(i))
                continue;
            // Later items of the widget's own alignment lie nearer the centre and are skipped.
            // With a null widget, self is -1, so every item of that alignment counts.
            if (other == align && self >= 0 && i > self)
                continue;
            free.Take(other, WidgetOf(i)->size());
        }
    }
    return free.Rect();
}

QLayoutItem* TAlignLayout::itemAt(int index) const {
    return index >= 0 && index < count() ? FItems[index].Item : nullptr;
}

QLayoutItem* TAlignLayout::takeAt(int index) {
    // The removed item passes to the caller, who must delete it.
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = FItems[index].Item;
    FItems.erase(FItems.begin() + index);
    if (QWidget* widget = item->widget())
        widget->removeEventFilter(this);
    invalidate();
    Realign();
    return item;
}

int TAlignLayout::count() const {
    return static_cast<int>(FItems.size());
}

// Example: a top bar 30 high, a bottom bar 20 high, a grid 185 wide and a client hint of 400×300
// give 585×350, plus the margins.
QSize TAlignLayout::sizeHint() const {
    // Room for every aligned control at its own size, and the client
    // controls at their hints.
    int width = 0, height = 0, clientWidth = 0, clientHeight = 0;
    for (int i = 0; i < count(); ++i) {
        if (!TakesSpace(i))
            continue;
        const QWidget* widget = WidgetOf(i);
        if (IsVertical(FItems[i].Align))
            height += widget->height();
        else if (IsHorizontal(FItems[i].Align))
            width += widget->width();
        else if (FItems[i].Align == alClient) {
            clientWidth = std::max(clientWidth, widget->sizeHint().width());
            clientHeight = std::max(clientHeight, widget->sizeHint().height());
        }
    }
    const QMargins m = contentsMargins();
    return {width + clientWidth + m.left() + m.right(),
            height + clientHeight + m.top() + m.bottom()};
}

QSize TAlignLayout::minimumSize() const {
    // Zero lets the window be made smaller than its controls.
    return {0, 0};
}

Qt::Orientations TAlignLayout::expandingDirections() const {
    return Qt::Horizontal | Qt::Vertical;
}

bool TAlignLayout::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        // The layout's own placing causes resizes too; only a change made
        // by someone else moves the siblings.
        if (!FPlacing && Align(static_cast<QWidget*>(watched)) != alNone)
            Realign();
        break;
    default:
        break;
    }
    return QLayout::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// TAlignGuard

TAlignGuard::TAlignGuard(TAlignLayout* layout) : FLayout(layout) {
    // FLayout is a QPointer, so a layout destroyed before the guard is skipped in the destructor.
    if (FLayout)
        FLayout->DisableAlign();
}

TAlignGuard::~TAlignGuard() {
    if (FLayout)
        FLayout->EnableAlign();
}

// ---------------------------------------------------------------------------
// TSplitter

TSplitter::TSplitter(QWidget* parent, int thickness) : QWidget(parent) {
    // The bar starts square; the layout then stretches the side along its edge.
    resize(thickness, thickness);
}

TAlignLayout* TSplitter::Layout() const {
    // The result is null when the parent has no layout or has a layout of another kind.
    return parentWidget() ? dynamic_cast<TAlignLayout*>(parentWidget()->layout()) : nullptr;
}

TAlign TSplitter::Align() const {
    const TAlignLayout* layout = Layout();
    return layout ? layout->Align(this) : alNone;
}

void TSplitter::SetAlign(TAlign align) {
    if (TAlignLayout* layout = Layout())
        layout->SetAlign(this, align);
    UpdateCursor();
}

void TSplitter::UpdateCursor() {
    const TAlign align = Align();
    if (IsHorizontal(align))
        setCursor(Qt::SplitHCursor);
    else if (IsVertical(align))
        setCursor(Qt::SplitVCursor);
    else
        unsetCursor();
}

QWidget* TSplitter::Control() const {
    const TAlignLayout* layout = Layout();
    const TAlign align = Align();
    // Only the four edge alignments reach the loop, and those imply the layout exists. Scanning
    // backward from the bar finds the nearest earlier visible control.
    if (!IsVertical(align) && !IsHorizontal(align))
        return nullptr;
    for (int i = layout->IndexOf(this) - 1; i >= 0; --i) {
        QWidget* widget = layout->WidgetAt(i);
        if (widget && !widget->isHidden() && layout->Align(widget) == align)
            return widget;
    }
    return nullptr;
}

bool TSplitter::event(QEvent* event) {
    // The alignment may have been changed through the layout directly.
    if (event->type() == QEvent::Enter)
        UpdateCursor();
    return QWidget::event(event);
}

void TSplitter::mousePressEvent(QMouseEvent* event) {
    QWidget::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    FDragControl = Control();
    if (!FDragControl)
        return;
    const bool horizontal = IsHorizontal(Align());
    FStartPos = event->globalPosition().toPoint();
    FStartSize = horizontal ? FDragControl->width() : FDragControl->height();
    // The control may grow by what the client area has beyond MinSize.
    const QRect client = Layout()->AreaFor(nullptr, alClient);
    // Example: a grid 185 wide, a client area 500 wide and a MinSize of 30 give a maximum of 655.
    FMaxSize = FStartSize + (horizontal ? client.width() : client.height()) - FMinSize;
}

void TSplitter::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    // A press that found no control starts no drag.
    if (!FDragControl || !(event->buttons() & Qt::LeftButton))
        return;
    const TAlign align = Align();
    const QPoint delta = event->globalPosition().toPoint() - FStartPos;
    // The bar follows the pointer: it sits on the control's inner side, so
    // moving it away from the control's edge makes the control larger.
    int size = FStartSize;
    switch (align) {
    case alLeft:
        size += delta.x();
        break;
    case alRight:
        size -= delta.x();
        break;
    case alTop:
        size += delta.y();
        break;
    case alBottom:
        size -= delta.y();
        break;
    default:
        return;
    }
    // The bounds are applied max-first, so when FMaxSize falls below FMinSize the minimum wins.
    size = std::max(std::min(size, FMaxSize), FMinSize);
    QWidget* control = FDragControl;
    const int current = IsHorizontal(align) ? control->width() : control->height();
    // Skipping an unchanged size avoids a needless realignment and OnMoved call.
    if (size == current)
        return;
    if (IsHorizontal(align))
        control->resize(size, control->height());
    else
        control->resize(control->width(), size);
    // The layout places the bar, the siblings and the client area at the control's new size.
    if (TAlignLayout* layout = Layout())
        layout->Realign();
    if (OnMoved)
        Guarded([&] { OnMoved(this); });
}

void TSplitter::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // Releasing the left button ends the drag; later moves are ignored until the next press.
    if (event->button() == Qt::LeftButton)
        FDragControl = nullptr;
}

} // namespace velmora
