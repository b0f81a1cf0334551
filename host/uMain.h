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
#include "uOverviewStrip.h"

#include <QSize>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QKeyEvent;
class QLabel;
class QToolBar;

namespace velmora::host {

// Switches for finding faults, set on the hidden Debug page of the options
// and never stored.
struct TDebugSwitches {
    bool ShowCtrlTab = false;                       // the window class when cycling windows
    bool ShowActiveControlOnCtrlShiftAltF1 = false; // name the focused control
};

// The main window's size without a stored placement, for a screen whose
// work area is `available`.
QSize DefaultMainFormSize(QSize available);

// The width a status panel needs to show text whole, in its own font.
int PanelWidthFor(const QLabel* panel, const QString& text);

// The channels of the recording the block belongs to, in the store's
// order: the blocks read from the same file with as many traces as it,
// started at the same times. The block alone when it has no file or no
// other channel; none when the store does not hold it.
std::vector<TBlock*> RecordingChannels(const TCustomStore& store, const TBlock* block);

// Where the block comes from, as the block list and the block panel say
// it: "rec.abf" for a recording of one channel, "rec.abf, channel 2 of 3"
// for one of several; nothing for a block made here.
std::string RecordingText(const TCustomStore& store, const TBlock* block);

// Ascending and case-blind, names that differ only in case in a fixed
// order: as the open dialog's files are read and the add-ons loaded.
void SortFileList(std::vector<std::string>& files);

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
    TOverviewStrip* Overview = nullptr;
    QToolBar* ToolBar = nullptr;
    QWidget* SB = nullptr;
    QLabel* SBMouse = nullptr;
    QLabel* SBScale = nullptr;
    QLabel* SBShift = nullptr;
    QLabel* SBView = nullptr;
    QLabel* SBSpeedMode = nullptr;
    QLabel* SBMessage = nullptr; // what the last command did ("Saved X")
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
    // Save, Save As and Close need a block; Reopen a list of files.
    void UpdateFileCommands();
    // Puts the keyboard on the boxer when there are traces to page through.
    void FocusTraces();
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
    // Export Figure: the current box, the block's overlay or the page of
    // boxes, drawn with the boxer's view, as PNG, SVG or PDF.
    void miExportFigureClick();
    // Whether anything a native save keeps and the user changed since the
    // blocks were read or saved: names, Save marks, trace marks, baseline
    // windows, or a block made here (by an add-on) that no file holds.
    bool Modified() const;
    void BlocksRead(int first);
    // Before the blocks go: asks Save / Discard / Cancel when they were
    // changed. False when the user cancels or the save did not happen.
    bool QuerySaveChanges();

    // --- View ---------------------------------------------------------------
    // The viewer of the window in front; null when there is none or, with
    // checkEmpty, when it shows nothing.
    TCustomViewer* GetTargetViewer(bool checkEmpty) const;
    void miViewClick(TMenuItem* item);
    void miScaleClick(TMenuItem* item);
    // fromMenu false: only show the main boxer's flag (the settings restore).
    void miSpeedModeClick(bool fromMenu);
    void miBlock_ShowClick(TMenuItem* item);
    // Each box stacks its sweep of every channel of the recording shown.
    void miChannelsTogetherClick();
    // Every (or every marked) sweep of the block laid over each other.
    void miOverlayClick();
    // Sets the view of the viewer in front so its block's traces fill their
    // boxes, keeping the mode; the main boxer's block keeps that view.
    void miFitToDataClick();
    // A block just read whose stored view would draw nothing inside the
    // boxes gets the fitted view instead.
    void FitViewIfEmpty(TBlock* block);
    // The left status panel: what lies under the mouse, or the facts of the
    // block shown.
    void ShowReadout(const TMouseReadout& readout);
    // A status panel's text; a panel too narrow for it grows to fit.
    void ShowInPanel(QLabel* panel, const QString& text);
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

    // The width of a column header's text as the block list draws it.
    int HeaderTextWidth(int col) const;

    // True once the window has shown and read the files of its command line.
    bool Started() const { return FStarted; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenu();
    void BuildToolBar();
    void BuildControls();
    void BuildStorage();
    void ConnectStore();
    void SetupGrid();
    void FitGridToHeaders();
    // Reads the command line's files (FormShow) once the window is exposed
    // and painted, so that a long read happens in a drawn window rather
    // than a black one behind the splash.
    void StartWhenPainted(int tries);
    void FormShow();
    // Says once for each file whose samples were read where they lie
    // that it shrank on disk while open (the samples past its new end
    // read as zeros); the window asks every half second.
    void TellChangedFiles();
    void StorageRestorePlacement();
    void StorageSavePlacement();
    void SetCaptionForFile();
    void NoteActivation(QWidget* window);
    void FormKeyDown(const QKeyEvent& event, QWidget* receiver);

    // What the user may change in a block and a native save keeps, as it
    // was last read or saved. The view (zoom, shift, mode, the trace shown)
    // is kept too, but looking is no change to ask about.
    struct TBlockEdits {
        std::string Name;
        bool Save = false;
        std::vector<bool> Marks;
        TDPoint BaseRange;
        bool operator==(const TBlockEdits&) const = default;
    };
    static TBlockEdits EditsOf(const TBlock& block);
    // Takes the blocks as they are now as unchanged; with fromIndex, only
    // the blocks from there on (appended ones).
    void NoteUnchanged(int fromIndex = 0);

    // A block an add-on made is saved with the others: when other blocks
    // carry the Save mark it gets it too, once, when the window first sees
    // it (the user may clear it).
    void MarkNewBlocksForSaving();

    std::vector<std::pair<const TBlock*, TBlockEdits>> FUnchanged;
    std::vector<const TBlock*> FMarkedNew; // blocks made here that got the mark
    std::vector<std::string> FParams;
    bool FShownOnce = false;
    bool FClosing = false;
    bool FStarted = false;
    bool FTellingChange = false; // a message about a changed file is up
    std::vector<QWidget*> FActivation;
};

} // namespace velmora::host
