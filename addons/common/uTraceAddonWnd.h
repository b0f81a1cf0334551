// What the windows of the add-ons that work on one block share: a one-cell
// viewer of the block's traces (TT), the settings kept in the settings
// file's section of the window's class (restored when the window first
// shows, saved when it closes), the CSV export of a result table, the
// host's Windows-menu entry, and leaving the block without painting when
// the window goes (the block may be going too).
#pragma once

#include "Results.h"
#include "qelDialogs.h"
#include "qelFormStorage.h"
#include "qelForms.h"
#include "qelMenus.h"
#include "qelTracer.h"

namespace velmora {

class TTraceAddonWnd : public TPlaceForm {
public:
    // A parentless window of class className that frees itself when it
    // closes; exportTitle names its CSV export dialog.
    TTraceAddonWnd(const char* className, const TFormDesign& design, const std::string& exportTitle);
    ~TTraceAddonWnd() override;

    TBlocker* TT = nullptr;
    TFormStorage Storage;
    TFileDialog DlgExport{TFileDialog::dkSave};
    // The host's Windows-menu entry of this window, or none.
    TMenuItem* WindowItem = nullptr;

protected:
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
