#include "uFramer.h"

#include "FramesFile.h"
#include "qelHooks.h"
#include "qelSysUtils.h"
#include "qelTools.h"
#include "uSelect.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPainter>

namespace velmora::framer {

namespace {

constexpr const char* FramesFilter = "Velmora Frames file (*.frs)|*.frs|All files (*.*)|*.*";

// Texts that fit their column inside the cell's padding are placed as
// asked, wider ones start at the left so their beginning (a minus sign)
// shows.
Qt::Alignment FitAlignment(const TDrawGrid* grid, const std::string& text, const QRect& rect,
                           Qt::Alignment narrow) {
    return grid->TextWidth(text) <= rect.width() - 2 * TDrawGrid::CellTextPadding ? narrow
                                                                                  : Qt::AlignLeft;
}

} // namespace

TRangerWnd::TRangerWnd()
    : TPlaceForm("TRangerWnd", {QRect(0, 0, 379, 272), poDesigned, true, CenterWindowClamped}) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("RangerWnd"));
    setWindowTitle(QStringLiteral("Velmora Framer"));
    setMinimumSize(379, 272);
    BuildControls();
    BuildMenu();
    SetupGrid();
    BuildStorage();
    // FormCreate: the save dialog takes the open dialog's filter.
    DlgOpen.DefaultExt = "frs";
    DlgOpen.Filter = FramesFilter;
    DlgSave.Filter = FramesFilter;
    DlgSave.DefaultExt = "frs";
    DlgSave.Title = "Save Frames";
    DlgSave.OverwritePrompt = true;
    Frames = std::make_unique<TFrames>();
    InstallSelectForm(*Frames);
}

TRangerWnd::~TRangerWnd() {
    FormClose();
}

void TRangerWnd::BuildControls() {
    auto* layout = new TAlignLayout(this);
    FramePanel = new TDragPanel(this);
    FramePanel->setObjectName(QStringLiteral("FramePanel"));
    FramePanel->resize(185, FramePanel->height());
    FramePanel->SetBorderWidth(5);
    FramePanel->OnPosChanged = [this](TDragPanel*) { FramePanelPosChanged(); };
    Grid = new TDrawGrid(FramePanel);
    Grid->setObjectName(QStringLiteral("Grid"));
    FramePanel->Layout()->AddWidget(Grid, alClient);
    Split = new TSplitter(this, 2);
    Split->setObjectName(QStringLiteral("Split"));
    TTPanel = new QWidget(this);
    TTPanel->setObjectName(QStringLiteral("TTPanel"));
    auto* ttLayout = new TAlignLayout(TTPanel);
    TT = new TBlocker(TTPanel);
    TT->setObjectName(QStringLiteral("TT"));
    TT->Colors = {clWindow, clBlack, clLime, clBlue, clRed};
    TT->ScaleBtns = ssCtrl | ssLeft;
    TT->MarkBtns = 0;
    TT->SetShowIndexed(false);
    TT->SetShowOnlySelected(true);
    TT->SetExcludeSelDataColor(false);
    TT->OnChange = [this](TCustomViewer*, TBlockViewerChange what) {
        if (what != bvcItemIndex || !TT->Block())
            return;
        setWindowTitle(QString::fromStdString(
            Format("Functions, Block \"%s\" Trace #%d", TT->Block()->Name, TT->ItemIndex + 1)));
        Recalc();
    };
    TT->OnBaseChange = [this](TCustomViewer*) { Recalc(); };
    // The analysed block is going: so is the window.
    TT->OnBlockDestroy = [this](TCustomViewer*) { close(); };
    ttLayout->AddWidget(TT, alClient);
    layout->AddWidget(FramePanel, alLeft);
    layout->AddWidget(Split, alLeft);
    layout->AddWidget(TTPanel, alClient);
}

void TRangerWnd::BuildMenu() {
    Menu = std::make_unique<TMainMenu>(this);
    TMenuItem* parent = AddMenuItem(Menu->Items(), "miFunction", "&Function");
    const auto add = [parent](const char* name, const char* caption, TShortCut shortCut,
                              std::function<void()> click) {
        return AddMenuItem(parent, name, caption, shortCut,
                           click ? [click](TMenuItem*) { click(); }
                                 : std::function<void(TMenuItem*)>());
    };
    add("miNew", "&New", Qt::CTRL | Qt::Key_N, [this] { miNewClick(); });
    add("miDelete", "&Delete", Qt::CTRL | Qt::Key_D, [this] { miDeleteClick(); });
    add("N1", "-", {}, nullptr);
    add("miLoad", "&Load", Qt::CTRL | Qt::Key_L, [this] { miLoadClick(); });
    add("miSave", "&Save ", Qt::CTRL | Qt::Key_S, [this] { miSaveClick(); });
    add("miRecent", "&Recent", {}, nullptr)->SetEnabled(false);
    MRUManager.SetRecentMenu(MenuItem("miRecent"));
    MRUManager.OnClick = [this](const std::string& name) { OpenFramesFile(name); };
}

TMenuItem* TRangerWnd::MenuItem(const std::string& name) const {
    return Menu->ItemByName(name);
}

void TRangerWnd::BuildStorage() {
    Storage.AddString(
        "DlgOpen.InitialDir", [this] { return DlgOpen.InitialDir; },
        [this](const std::string& v) { DlgOpen.InitialDir = v; });
    Storage.AddInteger(
        "FramePanel.Align", [this] { return static_cast<std::int32_t>(FramePanel->Align()); },
        [this](std::int32_t v) {
            if (v >= alTop && v <= alRight)
                FramePanel->SetAlign(static_cast<TAlign>(v));
        });
    Storage.AddInteger(
        "FramePanel.Height", [this] { return FramePanel->height(); },
        [this](std::int32_t v) {
            if (v > 0 && v <= 4000)
                FramePanel->resize(FramePanel->width(), v);
        });
    Storage.AddInteger(
        "FramePanel.Width", [this] { return FramePanel->width(); },
        [this](std::int32_t v) {
            if (v > 0 && v <= 4000)
                FramePanel->resize(v, FramePanel->height());
        });
    Storage.AddColWidths("Grid.ColWidths", Grid);
    Storage.OnRestorePlacement = [this] { StorageRestorePlacement(); };
}

// ---------------------------------------------------------------------------
// The grid of frames: row 0 the header, row r the frame r - 1.

TTrace* TRangerWnd::FrameOfRow(int row) const {
    return row >= 1 && row <= Frames->Count() ? Frames->Items(row - 1) : nullptr;
}

void TRangerWnd::ToggleCheck(int col, int row) {
    if (!FrameOfRow(row) || !TFrames::IsCheckCol(col))
        return;
    Frames->SetCheck(row - 1, col, !Frames->GetCheck(row - 1, col));
    for (int r = 1; r < Grid->RowCount(); ++r)
        Grid->InvalidateCell(col, r);
    Recalc();
}

void TRangerWnd::EndEditing() {
    if (Grid->EditorMode())
        Grid->SetEditorMode(false);
}

void TRangerWnd::SetupGrid() {
    Grid->SetFixedRows(1);
    Grid->SetColCount(6);
    Grid->SetRowCount(2);
    Grid->SetDefaultColWidth(65);
    Grid->SetColWidths(0, 19);
    Grid->SetColWidths(1, 41);
    Grid->SetDefaultRowHeight(18);
    Grid->SetOptions(goVertLine | goHorzLine | goDrawFocusSelected | goColSizing | goEditing);
    Grid->OnDrawCell = [this](int col, int row, QPainter& painter, const QRect& rect,
                              TGridDrawState) {
        if (row == 0) {
            const std::string text =
                col == StoreCol ? "Store"
                : col == ResultCol
                    ? "Result"
                    : std::string(
                          FrameSettingNames[static_cast<std::size_t>(col - FirstSettingCol)]);
            TDrawGrid::DrawCellText(painter, rect, text,
                                    FitAlignment(Grid, text, rect, Qt::AlignHCenter));
            return;
        }
        TTrace* frame = FrameOfRow(row);
        if (!frame)
            return;
        if (TFrames::IsCheckCol(col)) {
            Grid->DrawCheckGlyph(painter, rect, Frames->GetCheck(row - 1, col));
            return;
        }
        std::string text;
        if (col == ResultCol) {
            // A current trace that the list does not hold has no result.
            const int pos = TT->ListPosOf(TT->ItemIndex);
            if (pos < 0 || pos >= frame->Count())
                return;
            text = Format("%.5g", static_cast<double>(frame->Get(pos)));
        } else {
            text = Frames->GetCellText(row - 1, col);
        }
        TDrawGrid::DrawCellText(painter, rect, text,
                                FitAlignment(Grid, text, rect, Qt::AlignRight));
    };
    Grid->OnShowEditor = [this](int col, int row, bool& allow) {
        allow = FrameOfRow(row) && !TFrames::IsCheckCol(col) &&
                Frames->GetCellText(row - 1, col) != UnusedCellText;
    };
    Grid->OnGetEditStyle = [](int col, int) {
        return TFrames::GetEditStyle(col) ? TEditStyle::esEllipsis : TEditStyle::esSimple;
    };
    Grid->OnEditButtonClick = [this] {
        const int row = Grid->Row(), col = Grid->Col();
        if (!FrameOfRow(row))
            return;
        Frames->EditButton(row - 1, col, this);
        if (QLineEdit* editor = Grid->InplaceEditor())
            editor->setText(QString::fromStdString(Frames->GetCellText(row - 1, col)));
        EndEditing();
        Recalc();
    };
    Grid->OnDblClick = [this] {
        const int row = Grid->Row();
        if (Frames->Count() == 0 || Grid->Col() != FirstSettingCol || !FrameOfRow(row))
            return;
        Frames->EditButton(row - 1, FirstSettingCol, this);
        EndEditing();
        Recalc();
    };
    Grid->OnGetEditText = [this](int col, int row, std::string& text) {
        if (FrameOfRow(row))
            text = Frames->GetCellText(row - 1, col);
    };
    Grid->OnSetEditText = [this](int col, int row, const std::string& text) {
        if (!FrameOfRow(row))
            return;
        Frames->SetCellText(row - 1, col, text);
        Recalc();
    };
    Grid->OnMouseDown = [this](Qt::MouseButton, TShiftState, int x, int y) {
        int col = -1, row = -1;
        Grid->MouseToCell(x, y, col, row);
        if (Frames->Count() > 0)
            ToggleCheck(col, row);
    };
    Grid->OnKeyDown = [this](int& key, TShiftState) {
        if (key != Qt::Key_Space || Frames->Count() == 0 || Grid->EditorMode())
            return;
        ToggleCheck(Grid->Col(), Grid->Row());
        key = 0;
    };
}

void TRangerWnd::RefreshGrid() {
    Grid->SetRowCount(Frames->Count() + 1 < 2 ? 2 : Frames->Count() + 1);
    Grid->Invalidate();
    Recalc();
}

void TRangerWnd::Recalc() {
    if (Frames->Count() == 0 || !TT->Block() || TT->IsEmpty())
        return;
    const int index = TT->ItemIndex;
    Frames->PrepareBaseline(index);
    const int pos = TT->ListPosOf(index);
    for (int i = 0; i < Frames->Count(); ++i) {
        const Extended value = Frames->Compute(index, i);
        // The result is kept for a listed trace only: one the list does not
        // hold has no sample to keep it in.
        TTrace* frame = Frames->Items(i);
        if (pos >= 0 && pos < frame->Count())
            frame->Put(pos, value);
    }
    if (Grid->Col() == FirstSettingCol)
        for (int col = 0; col < Grid->ColCount(); ++col)
            Grid->InvalidateCell(col, Grid->Row());
    for (int row = 1; row < Grid->RowCount(); ++row)
        Grid->InvalidateCell(ResultCol, row);
}

// ---------------------------------------------------------------------------
// Commands

void TRangerWnd::miNewClick() {
    Frames->AddFrame(NewFrameTrace(TT->ListCount()));
    RefreshGrid();
}

void TRangerWnd::miDeleteClick() {
    const int row = Grid->Row();
    if (Frames->Count() == 0 || !FrameOfRow(row))
        return;
    EndEditing();
    Frames->Delete(row - 1);
    RefreshGrid();
}

void TRangerWnd::OpenFramesFile(const std::string& name, bool quiet) {
    if (quiet && !FileExists(name)) {
        RefreshGrid();
        return;
    }
    EndEditing();
    try {
        LoadFramesFile(name, *Frames, TT->ListCount());
    } catch (const std::exception& error) {
        MessageBox(this, error.what(), ApplicationTitle(), MB_OK | MB_ICONERROR);
    }
    RefreshGrid();
}

void TRangerWnd::miLoadClick() {
    if (!DlgOpen.Execute(this))
        return;
    OpenFramesFile(DlgOpen.FileName);
    DlgOpen.InitialDir = ExtractFilePath(DlgOpen.FileName);
    MRUManager.Add(DlgOpen.FileName);
}

void TRangerWnd::miSaveClick() {
    DlgSave.InitialDir = DlgOpen.InitialDir;
    if (!DlgSave.Execute(this))
        return;
    DlgOpen.InitialDir = ExtractFilePath(DlgSave.FileName);
    try {
        SaveFramesFile(DlgSave.FileName, *Frames);
    } catch (const std::exception& error) {
        MessageBox(this, error.what(), ApplicationTitle(), MB_OK | MB_ICONERROR);
        return;
    }
    MRUManager.Add(DlgSave.FileName);
}

// ---------------------------------------------------------------------------
// The docking panel and the window's life

void TRangerWnd::FramePanelPosChanged() {
    TAlignLayout* layout = FramePanel->ParentLayout();
    if (!layout)
        return;
    // The splitter lies on the panel's inner edge: right after it in the
    // layout's order, with its alignment (and the cursor for that side).
    // It goes back with its old alignment and then takes the new one, so
    // that turning from a side to the top or bottom swaps its width and
    // height and it stays a thin bar.
    TAlignGuard guard(layout);
    const TAlign before = Split->Align();
    layout->removeWidget(Split);
    layout->InsertWidget(layout->IndexOf(FramePanel) + 1, Split, before);
    Split->SetAlign(FramePanel->Align());
}

void TRangerWnd::showEvent(QShowEvent* event) {
    TPlaceForm::showEvent(event);
    if (FRestored)
        return;
    FRestored = true;
    Guarded([this] {
        MRUManager.Load();
        Storage.Restore();
    });
}

void TRangerWnd::StorageRestorePlacement() {
    if (MRUManager.Names().empty())
        RefreshGrid();
    else
        OpenFramesFile(MRUManager.Names().front(), true);
    FramePanelPosChanged();
}

void TRangerWnd::closeEvent(QCloseEvent* event) {
    TPlaceForm::closeEvent(event);
    if (!event->isAccepted())
        return;
    Guarded([this] {
        TIniBatch batch(PlacementIniName());
        Storage.Save();
        MRUManager.Save();
        batch.Commit();
    });
    FormClose();
}

void TRangerWnd::FormClose() {
    if (FClosed)
        return;
    FClosed = true;
    // The host's entry goes first: it renumbers its Windows menu and no
    // longer closes this window.
    delete WindowItem;
    WindowItem = nullptr;
    // Off the block without painting: the block may be going.
    TT->Updating();
    TT->SetBlock(nullptr);
}

} // namespace velmora::framer
