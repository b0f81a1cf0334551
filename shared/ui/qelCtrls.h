// Panels: TPanel, a raised panel whose children are placed by an align
// layout inside a border, and TDragPanel, a panel the user drags with the
// left mouse button to another edge of its parent. While the button is held
// an outline shows where the panel would dock; on release the panel takes
// that edge's alignment in the parent's TAlignLayout and tells its owner.
#pragma once

#include "qelAlign.h"

#include <QCursor>
#include <QFrame>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <array>
#include <functional>

namespace velmora {

class QEL_EXPORT TPanel : public QFrame {
public:
    explicit TPanel(QWidget* parent = nullptr);

    // Places the panel's own children (a grid that fills it: alClient).
    TAlignLayout* Layout() const { return FLayout; }
    // Pixels between the bevel and the children.
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int width);

    // The alignment the parent's TAlignLayout gives the panel; alNone when
    // the parent has no such layout or the panel is not in it.
    TAlign Align() const;
    // Sets it through the parent's layout.
    void SetAlign(TAlign align);
    TAlignLayout* ParentLayout() const;

private:
    TAlignLayout* FLayout; // owned by the panel
    int FBorderWidth = 0;
};

class TDragPanel;
// Asked for each edge the pointer comes to; setting apply to false refuses it.
using TApplyAlignEvent = std::function<void(TDragPanel* sender, TAlign align, bool& apply)>;
using TPanelNotifyEvent = std::function<void(TDragPanel* sender)>;

// Only the panel's own surface starts a drag (its border around the
// children); the children keep their mouse handling.
class QEL_EXPORT TDragPanel : public TPanel {
public:
    explicit TDragPanel(QWidget* parent = nullptr);
    ~TDragPanel() override;

    // Side 0 top, 1 bottom, 2 left, 3 right.
    static constexpr std::array<TAlign, 4> SideAlign{alTop, alBottom, alLeft, alRight};

    // The side of the parent whose triangle holds the panel point (x, y):
    // the parent's two diagonals divide it into four, one per side. Then
    // OnApplyAlign may refuse that side by clearing apply. A parent without
    // width is no target: apply becomes false and OnApplyAlign is not asked.
    int DockSide(int x, int y, bool& apply);
    // The outline (screen coordinates) for the panel point (x, y): the
    // panel's thickness at that side, beside the aligned controls that take
    // their space before it; DragRect when the side is refused. Sets
    // TargetAlign to an accepted side's alignment.
    QRect DockRect(int x, int y);
    void StartDrag();
    void UpdateDrag(int x, int y);
    // Docks the panel at the side of (x, y), or where the last accepted
    // outline was when that side is refused, and raises OnPosChanged.
    void EndDrag(int x, int y);

    // The outline over the parent while a drag is under way, else null.
    QWidget* Outline() const;

    TApplyAlignEvent OnApplyAlign;
    TPanelNotifyEvent OnPosChanged;

    QRect DragRect;              // the outline last drawn, screen coordinates
    TAlign TargetAlign = alNone; // what the last accepted outline stands for
    bool Dragging = false;
    QPoint PressPoint; // client point of the left-button press

protected:
    virtual void DoPosChanged();
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void DrawOutline();
    void EraseOutline();
    void RestoreCursor();
    // Where the panel goes in the parent layout's order so that it lands
    // where the outline showed it: after the controls of that alignment that
    // lie nearer to the edge. -1 when it stays where it is.
    int OrderIndexFor(TAlign align) const;
    bool NearerToEdge(const QWidget* control, TAlign align) const;

    bool FCaptured = false;
    QPointer<QWidget> FOutline;
    bool FHadCursor = false; // the panel's own cursor, shown again after a drag
    QCursor FOwnCursor;
};

} // namespace velmora
