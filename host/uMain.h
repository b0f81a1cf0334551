// The main window: the block list on the left, the boxer with its block
// panel on the right, the status bar below, and the main menu through which
// files are opened, re-read, appended, stepped through, closed and saved,
// and through which the view of the traces is changed.
#pragma once

#include "qelAlign.h"
#include "qelBoxer.h"
#include "qelData.h"
#include "qelDialogs.h"
#include "qelFormStorage.h"
#include "qelForms.h"
#include "qelGrids.h"
#include "qelMenus.h"
#include "qelRecentFiles.h"

#include <memory>
#include <string>
#include <vector>

class QKeyEvent;
class QLabel;

namespace velmora::host {

// Switches for finding faults, set on the hidden Debug page of the options
// and never stored.
struct TDebugSwitches {
    bool ShowCtrlTab = false;                       // the window class when cycling windows
    bool ShowActiveControlOnCtrlShiftAltF1 = false; // name the focused control
};

class TMainForm : public TPlaceForm {
public:
    // params: the file names of the command line, read when the window
    // first shows.
    explicit TMainForm(std::vector<std::string> params = {});
    ~TMainForm() override;

    // --- Components, by their names -------------------------------------
    TDataStore DataStore;
    TDrawGrid* Grid = nullptr;
    TSplitter* Splitter1 = nullptr;
    QWidget* BoxerPanel = nullptr;
    QLabel* BlockPanel = nullptr;
    TBoxer* Boxer = nullptr;
    QWidget* SB = nullptr;
    QLabel* SBMouse = nullptr;
    QLabel* SBScale = nullptr;
    QLabel* SBShift = nullptr;
    QLabel* SBView = nullptr;
    QLabel* SBSpeedMode = nullptr;
    std::unique_ptr<TMainMenu> MM;
    // The open dialog's files, filter index and folder are the program's
    // current file list.
    TFileDialog DlgOpen{TFileDialog::dkOpen};
    TFileDialog DlgSave{TFileDialog::dkSave};
    TFormStorage Storage{"TMainForm"};
    TRecentFiles RecentManager{"TMainForm.RecentManager"};
    TDebugSwitches Debug;

    // A menu item by its name ("miFileOpen"); raises when there is none.
    TMenuItem* MenuItem(const std::string& name) const;

    // --- Files ------------------------------------------------------------
    // list null: the Close command. The first block read is shown.
    void OpenFiles(const std::vector<std::string>* list, int preferredReader, bool append);
    void ShowBlock(int index);
    // Closes the add-on windows listed after miCtrlTab; false when the user
    // declines or a window stays open.
    bool CloseAdditionalWindows(bool ask);
    void miFileOpenClick();
    void miFileReopenClick();
    void miFileAppendClick();
    void miFileNextClick();
    void miFileCloseClick();
    void RecentManagerClick(const std::string& name);
    // fromMenu: the Save command itself, which turns into Save As for a
    // file that does not exist yet.
    void miSaveClick(bool fromMenu);
    void miSaveAsClick();

    // --- View ---------------------------------------------------------------
    // The viewer of the window in front; null when there is none or, with
    // checkEmpty, when it shows nothing.
    TCustomViewer* GetTargetViewer(bool checkEmpty) const;
    void miViewClick(TMenuItem* item);
    void miScaleClick(TMenuItem* item);
    // fromMenu false: only show the main boxer's flag (the settings restore).
    void miSpeedModeClick(bool fromMenu);
    void miBlock_ShowClick(TMenuItem* item);
    // Sets the view of the viewer in front so its block's traces fill their
    // boxes, keeping the mode; the main boxer's block keeps that view.
    void miFitToDataClick();
    // A block just read whose stored view would draw nothing inside the
    // boxes gets the fitted view instead.
    void FitViewIfEmpty(TBlock* block);
    // The left status panel: what lies under the mouse, or the facts of the
    // block shown.
    void ShowReadout(const TMouseReadout& readout);
    void miWindowsCloseAllClick();
    void miCtrlTabClick();
    void miHelpClick(TMenuItem* item);
    void BoxerChange(TBlockViewerChange what);

    // --- Settings -----------------------------------------------------------
    void miSetOptionsClick();
    // The stored "Compress" choice; true when missing or unreadable.
    bool CompressChoice() const;
    // Restores the stored settings (done once, when the window first shows).
    void RestoreSettings();
    // Writes them (done when the window closes).
    void SaveSettings();

    // The top-level windows in the order they were last active, the most
    // recent first; window cycling brings forward the last of them.
    std::vector<QWidget*> ActivationOrder() const;

    // True once the window has shown and read the files of its command line.
    bool Started() const { return FStarted; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    void BuildControls();
    void BuildStorage();
    void ConnectStore();
    void SetupGrid();
    void FormShow();
    void StorageRestorePlacement();
    void StorageSavePlacement();
    void SetCaptionForFile();
    void NoteActivation(QWidget* window);
    void FormKeyDown(const QKeyEvent& event, QWidget* receiver);

    std::vector<std::string> FParams;
    bool FShownOnce = false;
    bool FClosing = false;
    bool FStarted = false;
    std::vector<QWidget*> FActivation;
};

} // namespace velmora::host
