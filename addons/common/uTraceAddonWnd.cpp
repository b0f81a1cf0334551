/*
 * Sets up the shared parts of a one-block add-on window: the tracer and its readout line, settings
 * that load on the first showing and save on closing, the CSV export, and leaving the block.
 * FormClose runs once, from closeEvent or from the destructor, whichever comes first.
 */
#include "uTraceAddonWnd.h"

#include "qelHooks.h"
#include "qelIni.h"
#include "qelSysUtils.h"
#include "qelTools.h"

#include <QCloseEvent>
#include <QLabel>

namespace velmora {

TTraceAddonWnd::TTraceAddonWnd(const char* className, const TFormDesign& design, const std::string& exportTitle)
    : TPlaceForm(className, design), Storage(className) {
    setAttribute(Qt::WA_DeleteOnClose);
    // The export dialog's folder is a kept setting, so the next export starts where the last one
    // was saved.
    Storage.AddString(
        "DlgExport.InitialDir", [this] { return DlgExport.InitialDir; },
        [this](const std::string& v) { DlgExport.InitialDir = v; });
    DlgExport.Filter = "CSV file (*.csv)|*.csv|All files (*.*)|*.*";
    DlgExport.DefaultExt = "csv";
    DlgExport.Title = exportTitle;
    DlgExport.OverwritePrompt = true;
}

TTraceAddonWnd::~TTraceAddonWnd() {
    FormClose();
}

void TTraceAddonWnd::BuildTraceView(QWidget* parent, TAlignLayout* layout) {
    TT = new TBlocker(parent);
    TT->setObjectName(QStringLiteral("TT"));
    TT->Colors = {clWindow, clBlack, clLime, clBlue, clRed};
    TT->ScaleBtns = ssCtrl | ssLeft;
    TT->MarkBtns = 0;
    TT->SetShowIndexed(false);
    TT->SetExcludeSelDataColor(false);
    TT->OnBlockDestroy = [this](TCustomViewer*) { close(); };
    TT->installEventFilter(this);
    Readout = new QLabel(parent);
    Readout->setObjectName(QStringLiteral("Readout"));
    Readout->setContentsMargins(4, 0, 4, 2);
    Readout->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    TT->OnMouseReadout = [this](TMyViewer*, const TMouseReadout& readout) {
        Readout->setText(ReadoutText(TT->Block(), readout));
    };
    layout->AddWidget(Readout, alBottom);
    layout->AddWidget(TT, alClient);
}

void TTraceAddonWnd::ShowBlock(TBlock* block, bool onlyMarked) {
    TT->SetShowOnlySelected(onlyMarked);
    TT->SetBlock(block);
    TT->LoadViewState(block);
    if (TT->ListCount() > 0)
        TT->SetMarked(TT->ListedTrace(0), true);
}

void TTraceAddonWnd::ExportTable(const TResultTable& table) {
    if (!DlgExport.Execute(this))
        return;
    // The folder is remembered as soon as a file is chosen, even when writing then fails.
    DlgExport.InitialDir = ExtractFilePath(DlgExport.FileName);
    try {
        SaveResultsCsv(DlgExport.FileName, table);
    } catch (const std::exception& error) {
        MessageBox(this, error.what(), ApplicationTitle(), MB_OK | MB_ICONERROR);
    }
}

void TTraceAddonWnd::showEvent(QShowEvent* event) {
    TPlaceForm::showEvent(event);
    // Settings are restored once, on the first showing, so later showings keep what the user has
    // changed since.
    if (!FRestored) {
        FRestored = true;
        Guarded([this] { Storage.Restore(); });
    }
    Shown();
}

void TTraceAddonWnd::closeEvent(QCloseEvent* event) {
    TPlaceForm::closeEvent(event);
    // A close that the base form refused saves nothing and keeps the block.
    if (!event->isAccepted())
        return;
    Guarded([this] {
        // The saves go into one batch that Commit writes; a throw from Save skips Commit.
        TIniBatch batch(PlacementIniName());
        Storage.Save();
        batch.Commit();
    });
    FormClose();
}

void TTraceAddonWnd::FormClose() {
    // The destructor calls this again after closeEvent did; the flag makes the second call do
    // nothing, so WindowItem is deleted once.
    if (FClosed)
        return;
    FClosed = true;
    delete WindowItem;
    WindowItem = nullptr;
    // Off the block without painting: the block may be going.
    if (TT) {
        TT->Updating();
        TT->SetBlock(nullptr);
    }
}

} // namespace velmora
