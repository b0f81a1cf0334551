// The framer window: the traces of one block listed in a one-cell viewer,
// and beside it a grid of frames, each a function over a time window of a
// trace, with its result for the current trace. The viewer shades every
// frame's window and the baseline window, which is typed above it or
// dragged on it with Shift and the left button. A results window lists
// every listed trace against every frame, for the clipboard and CSV.
#pragma once

#include "Results.h"
#include "qelAlign.h"
#include "qelCtrls.h"
#include "qelDialogs.h"
#include "qelFormStorage.h"
#include "qelForms.h"
#include "qelGrids.h"
#include "qelMenus.h"
#include "qelRecentFiles.h"
#include "qelTracer.h"
#include "uFunction.h"
#include "uResultsWnd.h"
#include "uTraceWindows.h"

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;

namespace velmora::framer {

class TRangerWnd : public TPlaceForm {
public:
    // A parentless window that frees itself when it closes.
    TRangerWnd();
    ~TRangerWnd() override;

    TDragPanel* FramePanel = nullptr;
    TDrawGrid* Grid = nullptr;
    TSplitter* Split = nullptr;
    QWidget* TTPanel = nullptr;
    TBlocker* TT = nullptr;
    std::unique_ptr<TMainMenu> Menu;
    TFormStorage Storage{"TRangerWnd"};
    TRecentFiles MRUManager{"TRangerWnd.MRUManager", 9};
    TFileDialog DlgOpen{TFileDialog::dkOpen};
    TFileDialog DlgSave{TFileDialog::dkSave};
    // The host's Windows-menu entry of this window, or none.
    TMenuItem* WindowItem = nullptr;
    std::unique_ptr<TFrames> Frames;
    // The baseline window's bounds in ms, above the viewer.
    QWidget* BasePanel = nullptr;
    QLineEdit* BaseFromEdit = nullptr;
    QLineEdit* BaseToEdit = nullptr;
    // What the window takes on the current trace: "sample 1: 2 mV".
    QLabel* BaseInUse = nullptr;
    // What lies under the mouse in the viewer, below it.
    QLabel* Readout = nullptr;
    // The results window (a child window, made on first use) and its grid.
    TResultsWnd* ResultsWnd = nullptr;
    TResultsGrid* ResultsGrid = nullptr;
    TFileDialog DlgExport{TFileDialog::dkSave};

    TMenuItem* MenuItem(const std::string& name) const;

    void miNewClick();
    void miDeleteClick();
    void miLoadClick();
    void miSaveClick();
    // Loads a frames file; a file that cannot be read keeps the frames and
    // says why, unless quiet (the last file of a former session is gone).
    void OpenFramesFile(const std::string& name, bool quiet = false);
    void RefreshGrid();
    void Recalc();
    void ComputeCurrent();

    // The baseline window of the analysed block (ms).
    TDPoint BaseRange() const;
    // Stores range as the analysed block's baseline window, in the block's
    // view state and in every viewer showing the block (so a viewer that
    // saves its state back to the block keeps it), and recomputes.
    void SetBaseRange(TDPoint range);

    // Every listed trace against every frame, against the block's baseline.
    TResultTable ResultTable() const;
    void miResultsClick();
    void RefreshResults();
    void miExportClick();
    void FramePanelPosChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void BuildMenu();
    void BuildStorage();
    void SetupGrid();
    // Widens a new window and its frames panel to what their texts need.
    void FitDesignToTexts();
    void StorageRestorePlacement();
    void FormClose();
    // The frame of a grid row, or null for the header and rows past them.
    TTrace* FrameOfRow(int row) const;
    void ToggleCheck(int col, int row);
    void EndEditing();
    void BuildBasePanel(QWidget* parent);
    void ShowBaseRange();
    void ShowBaselineInUse();
    void BaseEdited();
    // Shades the frames' windows and the baseline window over the traces.
    void PaintWindows();

    bool FRestored = false;
    bool FClosed = false;
    int FSideWidth = 0; // the frames panel's width when it was last at a side
    TWindowDrag FBaseDrag;
};

} // namespace velmora::framer
