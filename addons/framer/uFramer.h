// The framer window: the traces of one block listed in a one-cell viewer,
// and beside it a grid of frames, each a function over a time window of a
// trace, with its result for the current trace.
#pragma once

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

#include <memory>
#include <string>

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
    void FramePanelPosChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void BuildMenu();
    void BuildStorage();
    void SetupGrid();
    void StorageRestorePlacement();
    void FormClose();
    // The frame of a grid row, or null for the header and rows past them.
    TTrace* FrameOfRow(int row) const;
    void ToggleCheck(int col, int row);
    void EndEditing();

    bool FRestored = false;
    bool FClosed = false;
};

} // namespace velmora::framer
