/*
 * Lets the user drag a panel to another edge of its parent and dock it there. The panel lays out
 * its own children and reads or sets its alignment through the parent's TAlignLayout. A left press
 * on the panel's bare surface arms a drag, and moving 5 pixels starts it. Each move runs DockSide,
 * which picks an edge from the parent's diagonals, and DockRect, which finds where the panel would
 * lie. TDockOutline draws that spot until release. EndDrag then re-aligns the panel, reorders it
 * in the parent layout and calls OnPosChanged.
 */
#include "qelCtrls.h"

#include "qelHooks.h"

#include <QMouseEvent>
#include <QPainter>

#include <cstdlib>

namespace velmora {

namespace {

// True only for the four edges; alNone and every other alignment are never dock targets or drag
// handles.
bool IsSideAlign(TAlign align) {
    return align == alTop || align == alBottom || align == alLeft || align == alRight;
}

// The order in which aligned controls take their space.
int Rank(TAlign align) {
    // Lower ranks claim space first, so a left target lies below every top and bottom control, and
    // a right target below the lefts as well.
    switch (align) {
    case alTop:
        return 0;
    case alBottom:
        return 1;
    case alLeft:
        return 2;
    case alRight:
        return 3;
    default:
        return 4;
    }
}

// The dock outline, drawn over the parent: three nested dotted rectangles,
// each one pixel inside the previous, in an exclusive-or pattern so it shows
// on any background. It takes no mouse input and lives only while a drag is
// under way.
class TDockOutline : public QWidget {
public:
    // The outline covers the whole parent and lets clicks through to the widgets under it;
    // DrawOutline re-fits it to the parent on each redraw.
    explicit TDockOutline(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("DragOutline"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(parent->rect());
    }

    // The outline in the outline widget's own coordinates.
    void SetRect(const QRect& rect) {
        FRect = rect;
        update();
    }
    QRect Rect() const { return FRect; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Under XOR a pixel drawn twice returns to its old colour, which is why the loops below
        // never touch one pixel twice.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.setPen(QPen(Qt::white, 0));
        // The loop stops once an inset rectangle collapses: a 4-pixel-wide outline gets insets 0
        // and 1 only, since inset 2 leaves width 0.
        for (int inset = 0; inset < 3; ++inset) {
            const QRect r = FRect.adjusted(inset, inset, -inset, -inset);
            if (r.width() <= 0 || r.height() <= 0)
                break;
            const int right = r.x() + r.width() - 1, bottom = r.y() + r.height() - 1;
            auto dot = [&](int x, int y) {
                // Only pixels with an even x + y are drawn, which gives the dotted checkerboard
                // line.
                if ((x + y) % 2 == 0)
                    painter.drawPoint(x, y);
            };
            for (int x = r.x(); x <= right; ++x) {
                dot(x, r.y());
                // On a one-row rectangle the bottom row is the top row, and drawing it again would
                // XOR it away.
                if (bottom != r.y())
                    dot(x, bottom);
            }
            // The vertical sides skip the first and last rows, whose corners the horizontal pass
            // already drew.
            for (int y = r.y() + 1; y < bottom; ++y) {
                dot(r.x(), y);
                if (right != r.x())
                    dot(right, y);
            }
        }
    }

private:
    QRect FRect;
};

} // namespace

// ---------------------------------------------------------------------------
// TPanel

TPanel::TPanel(QWidget* parent) : QFrame(parent), FLayout(new TAlignLayout(this)) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
}

void TPanel::SetBorderWidth(int width) {
    // A negative width is clamped to 0. The same margin goes on all four sides before the children
    // are realigned.
    FBorderWidth = width > 0 ? width : 0;
    FLayout->setContentsMargins(FBorderWidth, FBorderWidth, FBorderWidth, FBorderWidth);
    FLayout->Realign();
}

TAlignLayout* TPanel::ParentLayout() const {
    // Null when the panel has no parent or the parent's layout is some other kind.
    return parentWidget() ? dynamic_cast<TAlignLayout*>(parentWidget()->layout()) : nullptr;
}

TAlign TPanel::Align() const {
    const TAlignLayout* layout = ParentLayout();
    return layout ? layout->Align(this) : alNone;
}

void TPanel::SetAlign(TAlign align) {
    if (TAlignLayout* layout = ParentLayout())
        layout->SetAlign(this, align);
}

// ---------------------------------------------------------------------------
// TDragPanel

TDragPanel::TDragPanel(QWidget* parent) : TPanel(parent) {}

TDragPanel::~TDragPanel() {
    // The outline is a child of the parent, not of the panel, so it would outlive the panel
    // without this. The QPointer is null if the outline is already gone.
    delete FOutline.data();
}

QWidget* TDragPanel::Outline() const {
    return FOutline.data();
}

void TDragPanel::DoPosChanged() {
    if (OnPosChanged)
        OnPosChanged(this);
}

int TDragPanel::DockSide(int x, int y, bool& apply) {
    const QWidget* parent = parentWidget();
    // A parent without width makes no target: the side reported is the one matching the current
    // alignment, or 0 when none matches.
    const double w = parent ? parent->width() : 0, h = parent ? parent->height() : 0;
    if (w <= 0) {
        apply = false;
        const TAlign own = Align();
        for (int side = 0; side < 4; ++side)
            if (SideAlign[static_cast<std::size_t>(side)] == own)
                return side;
        return 0;
    }
    // The diagonals are in parent coordinates, so the panel point is mapped there first.
    const QPoint p = mapToParent(QPoint(x, y));
    const double px = p.x(), py = p.y();
    // Above the diagonal from the bottom-left to the top-right corner; then
    // below or above the one from the top-left to the bottom-right.
    const bool aboveRising = py < (1 - px / w) * h;
    int side = 0;
    // Example: in a 200×100 parent, point (10, 50) lies above the rising diagonal (50 < 95) and
    // below the falling one (50 > 5), so the side is 2, left.
    if (py > (h / w) * px)
        side = aboveRising ? 2 : 1;
    else
        side = aboveRising ? 0 : 3;
    // The side is returned even when the handler refuses it; only apply tells the caller.
    if (OnApplyAlign)
        OnApplyAlign(this, SideAlign[static_cast<std::size_t>(side)], apply);
    return side;
}

// Whether an aligned control of the same alignment as the target lies
// nearer to that edge than the panel does now.
bool TDragPanel::NearerToEdge(const QWidget* control, TAlign align) const {
    // The bottom and right cases compare exclusive end edges, position plus size.
    const QRect c = control->geometry(), own = geometry();
    switch (align) {
    case alTop:
        return c.top() < own.top();
    case alBottom:
        return c.y() + c.height() > own.y() + own.height();
    case alLeft:
        return c.left() < own.left();
    case alRight:
        return c.x() + c.width() > own.x() + own.width();
    default:
        return false;
    }
}

QRect TDragPanel::DockRect(int x, int y) {
    bool apply = true;
    const int side = DockSide(x, y, apply);
    const TAlignLayout* layout = ParentLayout();
    // Returning the unchanged DragRect makes UpdateDrag skip the redraw, so a refused edge keeps
    // the last accepted outline.
    if (!apply || !layout)
        return DragRect;
    const TAlign align = SideAlign[static_cast<std::size_t>(side)];
    const QWidget* parent = parentWidget();
    // Below the menu bar, where the controls really go.
    const QRect area = layout->ClientArea();
    // Edges, right and bottom exclusive; the area may turn inside out.
    int left = area.x(), top = area.y(), right = area.x() + area.width(),
        bottom = area.y() + area.height();
    // Each visible side-aligned control that claims space before the target shrinks the free area
    // by its thickness.
    for (int i = 0; i < layout->count(); ++i) {
        const QWidget* control = layout->WidgetAt(i);
        if (!control || control == this || control->isHidden())
            continue;
        const TAlign other = layout->Align(control);
        if (!IsSideAlign(other))
            continue;
        // Example: dragging to left, every top and bottom control counts, and so does a left
        // control lying further left than the panel. Right controls never count.
        if (Rank(other) > Rank(align) || (other == align && !NearerToEdge(control, align)))
            continue;
        switch (other) {
        case alTop:
            top += control->height();
            break;
        case alBottom:
            bottom -= control->height();
            break;
        case alLeft:
            left += control->width();
            break;
        default:
            right -= control->width();
            break;
        }
    }
    TargetAlign = align;
    // Outlines are kept in screen coordinates, so the parent-relative edges are shifted by the
    // parent's screen origin.
    const QPoint origin = parent->mapToGlobal(QPoint(0, 0));
    left += origin.x();
    right += origin.x();
    top += origin.y();
    bottom += origin.y();
    const TAlign now = Align();
    // Thickness follows the current alignment: a left panel 80 wide dragged to the top gets an
    // outline 80 high.
    const int thickness = now == alTop || now == alBottom ? height() : width();
    switch (align) {
    case alTop:
        bottom = top + thickness;
        break;
    case alBottom:
        top = bottom - thickness;
        break;
    case alLeft:
        right = left + thickness;
        break;
    default:
        left = right - thickness;
        break;
    }
    return {left, top, right - left, bottom - top};
}

void TDragPanel::DrawOutline() {
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    // The outline is created on the first draw and raised above the parent's other children.
    if (!FOutline) {
        auto* outline = new TDockOutline(parent);
        FOutline = outline;
        outline->raise();
        outline->show();
    }
    auto* outline = static_cast<TDockOutline*>(FOutline.data());
    // Geometry is refreshed in case the parent resized. The outline's position is converted from
    // screen coordinates to the outline's own.
    outline->setGeometry(parent->rect());
    outline->SetRect(QRect(outline->mapFromGlobal(DragRect.topLeft()), DragRect.size()));
}

// The outline goes at once, not later: the parent shows without it.
void TDragPanel::EraseOutline() {
    // The QPointer clears itself when the widget is deleted, so Outline() then returns null.
    delete FOutline.data();
}

void TDragPanel::RestoreCursor() {
    // If the panel had no cursor of its own, it falls back to inheriting its parent's.
    if (FHadCursor)
        setCursor(FOwnCursor);
    else
        unsetCursor();
}

void TDragPanel::StartDrag() {
    // The first outline is the panel's own rectangle on screen.
    DragRect = QRect(mapToGlobal(QPoint(0, 0)), size());
    TargetAlign = Align();
    DrawOutline();
    // WA_SetCursor records whether a cursor was set on the panel itself rather than inherited.
    FHadCursor = testAttribute(Qt::WA_SetCursor);
    FOwnCursor = cursor();
    setCursor(Qt::DragMoveCursor);
    Dragging = true;
}

void TDragPanel::UpdateDrag(int x, int y) {
    const QRect r = DockRect(x, y);
    // Skips the redraw when the outline is unchanged.
    if (r == DragRect)
        return;
    DragRect = r;
    DrawOutline();
}

int TDragPanel::OrderIndexFor(TAlign align) const {
    const TAlignLayout* layout = ParentLayout();
    // -1 when the panel has no parent layout or is not in it.
    const int self = layout ? layout->IndexOf(this) : -1;
    if (self < 0)
        return -1;
    // Positions in the order without the panel.
    int afterNearer = -1, firstSame = -1;
    // k counts positions with the panel removed. afterNearer is overwritten on each match, so it
    // ends just after the last nearer control of that alignment.
    for (int i = 0, k = 0; i < layout->count(); ++i) {
        const QWidget* control = layout->WidgetAt(i);
        if (i == self)
            continue;
        if (control && !control->isHidden() && layout->Align(control) == align) {
            if (NearerToEdge(control, align))
                afterNearer = k + 1;
            else if (firstSame < 0)
                firstSame = k;
        }
        ++k;
    }
    const int target = afterNearer >= 0 ? afterNearer : firstSame;
    // Example: in [A top, P, B top] with A nearer, afterNearer is 1, P's own index, so P stays.
    // With no control of that alignment the result is -1 as well.
    return target == self ? -1 : target;
}

void TDragPanel::EndDrag(int x, int y) {
    // The drag state is cleared first, so the outline and cursor are gone before any handler runs.
    EraseOutline();
    RestoreCursor();
    Dragging = false;
    // A panel that is no longer side-aligned does not dock, and OnPosChanged is not raised.
    if (!IsSideAlign(Align()))
        return;
    bool apply = true;
    const int side = DockSide(x, y, apply);
    // On a refused edge the panel docks where the last accepted outline was.
    const TAlign align = apply ? SideAlign[static_cast<std::size_t>(side)] : TargetAlign;
    if (TAlignLayout* layout = ParentLayout()) {
        const TAlignGuard guard(layout);
        // Where the controls lie now decides the order, before anything moves.
        const int index = OrderIndexFor(align);
        layout->SetAlign(this, align);
        if (index >= 0) {
            // The layout item is deleted but the widget is kept, then inserted again at its new
            // position.
            delete layout->takeAt(layout->IndexOf(this));
            layout->InsertWidget(index, this, align);
        }
    }
    DoPosChanged();
}

void TDragPanel::mousePressEvent(QMouseEvent* event) {
    TPanel::mousePressEvent(event);
    const QPoint at = event->position().toPoint();
    // A press that a child left unhandled comes here too; only the panel's
    // own surface is a handle.
    if (event->button() != Qt::LeftButton || !parentWidget() || childAt(at) ||
        !IsSideAlign(Align()))
        return;
    // This only arms a drag; StartDrag waits for the move threshold.
    FCaptured = true;
    PressPoint = at;
    event->accept();
}

void TDragPanel::mouseMoveEvent(QMouseEvent* event) {
    TPanel::mouseMoveEvent(event);
    // Moves without the left button, or after a press that did not arm a drag, pass through
    // untouched.
    if (!FCaptured || !(event->buttons() & Qt::LeftButton))
        return;
    event->accept();
    const QPoint at = event->position().toPoint();
    Guarded([&] {
        if (Dragging)
            UpdateDrag(at.x(), at.y());
        else if (std::abs(at.x() - PressPoint.x()) >= 5 || std::abs(at.y() - PressPoint.y()) >= 5)
            StartDrag();
    });
}

void TDragPanel::mouseReleaseEvent(QMouseEvent* event) {
    // Only a left release that ends an armed press counts as handled.
    const bool handled = event->button() == Qt::LeftButton && FCaptured;
    if (handled) {
        const QPoint at = event->position().toPoint();
        Guarded([&] {
            if (Dragging)
                EndDrag(at.x(), at.y());
        });
        FCaptured = false;
        // A handler that failed must not leave a drag behind.
        if (Dragging) {
            EraseOutline();
            RestoreCursor();
            Dragging = false;
        }
    }
    // The base class runs first; accepting afterwards keeps the event marked as handled whatever
    // the base did.
    TPanel::mouseReleaseEvent(event);
    if (handled)
        event->accept();
}

} // namespace velmora
