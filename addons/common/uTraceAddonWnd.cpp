#include "uTraceAddonWnd.h"

#include "qelHooks.h"
#include "qelIni.h"
#include "qelSysUtils.h"
#include "qelTools.h"

#include <QCloseEvent>

namespace velmora {

TTraceAddonWnd::TTraceAddonWnd(const char* className, const TFormDesign& design, const std::string& exportTitle)
    : TPlaceForm(className, design), Storage(className) {
    setAttribute(Qt::WA_DeleteOnClose);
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

void TTraceAddonWnd::ExportTable(const TResultTable& table) {
    if (!DlgExport.Execute(this))
        return;
    DlgExport.InitialDir = ExtractFilePath(DlgExport.FileName);
    try {
        SaveResultsCsv(DlgExport.FileName, table);
    } catch (const std::exception& error) {
        MessageBox(this, error.what(), ApplicationTitle(), MB_OK | MB_ICONERROR);
    }
}

void TTraceAddonWnd::showEvent(QShowEvent* event) {
    TPlaceForm::showEvent(event);
    if (!FRestored) {
        FRestored = true;
        Guarded([this] { Storage.Restore(); });
    }
    Shown();
}

void TTraceAddonWnd::closeEvent(QCloseEvent* event) {
    TPlaceForm::closeEvent(event);
    if (!event->isAccepted())
        return;
    Guarded([this] {
        TIniBatch batch(PlacementIniName());
        Storage.Save();
        batch.Commit();
    });
    FormClose();
}

void TTraceAddonWnd::FormClose() {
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
