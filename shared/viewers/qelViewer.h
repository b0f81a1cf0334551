// TCustomViewer: the base control of every trace viewer. It holds the block
// shown, the current and first shown trace, the view state, the speed
// settings, the five viewer colours, the cell geometry and the mouse-button
// settings, and reports every change through OnChange with a change kind.
// It draws into a backing image through a canvas; paintEvent only copies.
// Also the registry of live viewers with IsViewer and FindViewer.
#pragma once

#include "qelGraphics.h"
#include "qelQtHooks.h"
#include "qelTypes.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

namespace velmora {

enum TBlockViewerChange : std::uint8_t { bvcMarks, bvcViewMode, bvcBlock, bvcView, bvcItemIndex };

class TCustomViewer;
using TOnChangeEvent = std::function<void(TCustomViewer* sender, TBlockViewerChange what)>;
using TViewerNotifyEvent = std::function<void(TCustomViewer* sender)>;

// Where the drawing routines draw a trace: a trace of which block, in a box
// of which size, under which view. Normally the viewer's own block, cell
// and view; a viewer that stacks several channels in one box, or draws a
// trace no block holds (a live mean), points them at one panel while it
// draws, labels or probes there.
struct TDrawTarget {
    const TBlock* Block = nullptr; // whose range, units and (unless Trace) traces
    const TTrace* Trace = nullptr; // drawn instead of the block's trace
    int Width = 0;
    int Height = 0;
    TFPoint Scale{1, 1};
    TFPoint Shift{0, 0};
    std::uint8_t Mode = 0;
};

// The factor a zoom by k may change a scale by: the scale stays within
// 1e-4 .. 1e8, where float keeps a trace's place to a fraction of a pixel;
// 1 for a scale or k that is no positive number.
QEL_EXPORT float ZoomFactor(float scale, float k);
// The view shift after zooming time by kx and values by ky (factors
// ZoomFactor allowed) about the point at the fractions at of a box's width
// and height, so what lies under that point stays there.
QEL_EXPORT TFPoint ZoomedShift(TFPoint at, TFPoint shift, float kx, float ky);

// The view state (TopIndex .. ViewMode) is the block's own record, so it
// travels between viewer and block as one unit.
class QEL_EXPORT TCustomViewer : public QWidget, public IBlockViewer, public TBlockViewState {
    Q_OBJECT

public:
    explicit TCustomViewer(QWidget* parent = nullptr);
    ~TCustomViewer() override;

    // The block shown (not owned; the block keeps this viewer in its list).
    TBlock* Block() const { return FBlock; }
    virtual void SetBlock(TBlock* block);
    virtual bool GetMarked(int index) const;
    virtual void SetMarked(int index, bool value);
    // Changes marks from a text such as "1-3,6", "O5", "I" (see the .cpp).
    virtual void SelectTraces(const std::string& spec);
    virtual void SetItemIndex(int index) = 0;
    virtual void SetViewMode(std::uint8_t mode);
    virtual void SetColorByIndex(int index, TColor color);
    virtual void SetView(float scaleX, float scaleY, float shiftX, float shiftY);
    virtual int CountMarked() const;
    // Computes CellWidth and CellHeight; nothing here.
    virtual void CalcCellSize() {}

    bool IsEmpty() const { return !FBlock || FBlock->Count() == 0; }
    // The panel the drawing routines draw in; the viewer's own block, cell
    // and view without one.
    TDrawTarget DrawTarget() const;
    // While it lives, the drawing routines draw in the panel.
    class TPanelScope {
    public:
        TPanelScope(TCustomViewer& viewer, const TDrawTarget& panel)
            : FViewer(viewer), FSaved(viewer.FPanel) {
            FViewer.FPanel = &panel;
        }
        ~TPanelScope() { FViewer.FPanel = FSaved; }
        TPanelScope(const TPanelScope&) = delete;
        TPanelScope& operator=(const TPanelScope&) = delete;

    private:
        TCustomViewer& FViewer;
        const TDrawTarget* FSaved;
    };
    void Zoom(float fx, float fy);
    // Zooms time by kx and values by ky about the point at the fractions
    // (atX, atY) of a box's width and height, so what lies under that
    // point stays there. A zoom that would take a scale past 1e-4 or 1e8
    // stops there.
    void ZoomAt(float atX, float atY, float kx, float ky);
    void ShiftBy(float dx, float dy);
    void SaveViewState(TBlock* block) const;
    void LoadViewState(const TBlock* block);
    void AssignSettings(const TCustomViewer& source);
    TColor GetColorByIndex(int index) const { return Colors.at(static_cast<std::size_t>(index)); }

    // While updating, setters store and notify but do not paint; Updated
    // repaints the whole control.
    void Updating() { ++FUpdating; }
    void Updated();
    bool IsUpdating() const { return FUpdating > 0; }

    // Redraws the backing image; descendants paint and end with this.
    virtual void Paint();
    TCanvas& Canvas() { return FCanvas; }
    // The area the viewer draws in (the whole control unless a descendant
    // keeps a strip for a scroll bar).
    virtual QSize ClientSize() const { return size(); }
    const QImage& Image() const { return FImage; }

    // IBlockViewer
    bool ViewerDestroying() const override { return FDestroying; }
    void BlockDestroyed(TBlock* block) override;

    // ColorBox, ColorBorder, ColorSelBorder, ColorData, ColorSelData.
    std::array<TColor, 5> Colors{clWindow, clBlack, clLime, clBlue, clRed};
    TOnChangeEvent OnChange;
    TViewerNotifyEvent OnBlockDestroy, OnBaseChange, OnResize, OnPaint;
    int CellGap = 5;
    int CellWidth = 0;
    int CellHeight = 0;
    int SpeedPoints = 300;
    bool SpeedMode = false;
    TShiftState MarkBtns = 0;
    TShiftState ScaleBtns = ssCtrl | ssLeft;
    std::uint8_t MouseMode = 0;

protected:
    void Change(TBlockViewerChange what);
    void PaintUnlessUpdating();
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void DoResize();
    void Destroying() { FDestroying = true; }

private:
    void ResizeImage();
    TBlock* FBlock = nullptr;
    const TDrawTarget* FPanel = nullptr;
    int FUpdating = 0;
    bool FDestroying = false;
    QImage FImage;
    TCanvas FCanvas;
};

// True when the object is a live viewer whose class or an ancestor is named
// "TCustomViewer"; any other value, also a dangling one, is no viewer.
QEL_EXPORT bool IsViewer(const void* object);
// The viewers among the window's descendants (the active window when none
// is given), depth-first in child order: the first one, or with a list every
// one appended and the last returned. nullptr when there is none.
QEL_EXPORT TCustomViewer* FindViewer(QWidget* window, std::vector<TCustomViewer*>* list = nullptr);

} // namespace velmora
