// What the windows of the add-ons that work on one block share: a one-cell
// viewer of the block's traces (TT), the settings kept in the settings
// file's section of the window's class (restored when the window first
// shows, saved when it closes), the CSV export of a result table, the
// host's Windows-menu entry, and leaving the block without painting when
// the window goes (the block may be going too).
#pragma once

#include "Results.h"
#include "qelAlign.h"
#include "qelDialogs.h"
#include "qelFormStorage.h"
#include "qelForms.h"
#include "qelMenus.h"
#include "qelTracer.h"

class QLabel;

namespace velmora {

class TTraceAddonWnd : public TPlaceForm {
public:
    // A parentless window of class className that frees itself when it
    // closes; exportTitle names its CSV export dialog.
    TTraceAddonWnd(const char* className, const TFormDesign& design, const std::string& exportTitle);
    ~TTraceAddonWnd() override;

    TBlocker* TT = nullptr;
    QLabel* Readout = nullptr; // what lies under the mouse in TT
    TFormStorage Storage;
    TFileDialog DlgExport{TFileDialog::dkSave};
    // The host's Windows-menu entry of this window, or none.
    TMenuItem* WindowItem = nullptr;

protected:
    // TT in layout's client area, with the readout line under it: the
    // block's listed traces, Ctrl and the left button zooming, no marking
    // by mouse; the window closes when the block goes, and filters TT's
    // events (eventFilter).
    void BuildTraceView(QWidget* parent, TAlignLayout* layout);
    // Shows block in TT, only the traces marked in the main window when
    // onlyMarked, the first listed one selected.
    void ShowBlock(TBlock* block, bool onlyMarked);
    // Every showing, after the settings were restored on the first.
    virtual void Shown() {}
    // Asks for a file and writes table there as CSV; a failure is said in
    // a message box and leaves an existing file as it was.
    void ExportTable(const TResultTable& table);
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormClose();
    bool FRestored = false;
    bool FClosed = false;
};

} // namespace velmora
