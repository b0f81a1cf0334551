#include "uFramer.h"

#include "FramerMath.h"
#include "FramesFile.h"
#include "qelHooks.h"
#include "qelSysUtils.h"
#include "qelTools.h"
#include "uSelect.h"
#include "uTraceWindows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::framer {

namespace {

constexpr const char* FramesFilter = "Velmora Frames file (*.frs)|*.frs|All files (*.*)|*.*";
constexpr const char* ResultsFilter = "CSV file (*.csv)|*.csv|All files (*.*)|*.*";

// Translucent, so the traces show through the shading: the frames in
// amber, the baseline window in blue.
const QColor FrameShade(255, 170, 0, 48);
const QColor FrameEdge(200, 120, 0);
const QColor BaseShade(0, 110, 255, 48);
const QColor BaseEdge(0, 80, 220);

std::string HeaderText(int col) {
    return col == StoreCol    ? "Store"
           : col == ResultCol ? "Result"
                              : std::string(FrameSettingNames[static_cast<std::size_t>(col - FirstSettingCol)]);
}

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
    BuildControls();
    BuildMenu();
    // The designed 379 x 272 is the working area below the menu bar, and
    // the window never becomes smaller than that.
    setMinimumSize(379, 272 + Menu->MenuBar()->sizeHint().height());
    SetupGrid();
    FitDesignToTexts();
    BuildStorage();
    // FormCreate: the save dialog takes the open dialog's filter.
    DlgOpen.DefaultExt = "frs";
    DlgOpen.Filter = FramesFilter;
    DlgSave.Filter = FramesFilter;
    DlgSave.DefaultExt = "frs";
    DlgSave.Title = "Save Frames";
    DlgSave.OverwritePrompt = true;
    DlgExport.Filter = ResultsFilter;
    DlgExport.DefaultExt = "csv";
    DlgExport.Title = "Export Results";
    DlgExport.OverwritePrompt = true;
    Frames = std::make_unique<TFrames>();
    InstallSelectForm(*Frames);
}

void TRangerWnd::FitDesignToTexts() {
    // The frames panel shows every column whole, beside a viewer as wide as
    // the baseline line with its longest usual text.
    int columns = 0;
    for (int col = 0; col < Grid->ColCount(); ++col)
        columns += Grid->ColWidths(col);
    const int panel = columns + 2 * Grid->frameWidth() +
                      Grid->verticalScrollBar()->sizeHint().width() + 2 * 5 + 2;
    FramePanel->resize(std::max(FramePanel->width(), panel), FramePanel->height());
    BaseInUse->setMinimumWidth(
        BaseInUse->fontMetrics().horizontalAdvance(QStringLiteral("= samples 10000\u201320000, mean -100.00 mV")));
    const int viewer = std::max(BasePanel->sizeHint().width(), 300);
    const QSize designed(std::max(FramePanel->width() + Split->width() + viewer, 379), 320);
    // A window placed before keeps its place; a new one opens at the size
    // that fits, centred as designed.
    if (OpenPlacementIni()->ReadString(PlacementSection, "TRangerWnd", "").empty() &&
        width() < designed.width()) {
        resize(designed.width(), designed.height() + Menu->MenuBar()->sizeHint().height());
        CenterWindowClamped(nullptr, this);
    }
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
        if (what == bvcView)
            return;
        // Another list of traces, or another block: the table follows.
        if (what != bvcItemIndex || !TT->Block()) {
            if (TT->Block())
                RefreshResults();
            return;
        }
        setWindowTitle(QString::fromStdString(
            Format("Functions, Block \"%s\" Trace #%d", TT->Block()->Name, TT->ItemIndex + 1)));
        // The table holds every trace and the tracer paints the new one
        // itself: only the current trace's results are new.
        ComputeCurrent();
    };
    TT->OnBaseChange = [this](TCustomViewer*) { Recalc(); };
    TT->OnPaint = [this](TCustomViewer*) { PaintWindows(); };
    TT->installEventFilter(this);
    FBaseDrag.OnChange = [this](TDPoint range) { SetBaseRange(range); };
    BuildBasePanel(TTPanel);
    ttLayout->AddWidget(BasePanel, alTop);
    Readout = new QLabel(TTPanel);
    Readout->setObjectName(QStringLiteral("Readout"));
    Readout->setContentsMargins(4, 0, 4, 2);
    Readout->setMinimumWidth(0);
    Readout->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    ttLayout->AddWidget(Readout, alBottom);
    TT->OnMouseReadout = [this](TMyViewer*, const TMouseReadout& readout) {
        Readout->setText(ReadoutText(TT->Block(), readout));
    };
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
    add("N2", "-", {}, nullptr);
    add("miResults", "Results &Table", Qt::CTRL | Qt::Key_T, [this] { miResultsClick(); });
    add("miExport", "&Export Results...", Qt::CTRL | Qt::Key_E, [this] { miExportClick(); });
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
    Grid->SetDefaultRowHeight(18);
    // Every column as wide as its header, its text padding and a little air
    // at least, so a new window's headers read whole.
    for (int col = 0; col < Grid->ColCount(); ++col)
        Grid->SetColWidths(col, std::max(col == StoreCol ? 19 : col == ResultCol ? 41 : 65,
                                         Grid->TextWidth(HeaderText(col)) +
                                             2 * TDrawGrid::CellTextPadding + 6));
    Grid->SetOptions(goVertLine | goHorzLine | goDrawFocusSelected | goColSizing | goEditing);
    Grid->OnDrawCell = [this](int col, int row, QPainter& painter, const QRect& rect,
                              TGridDrawState) {
        if (row == 0) {
            const std::string text = HeaderText(col);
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
            const double value = static_cast<double>(frame->Get(pos));
            if (std::isnan(value))
                return; // the window lies beside the trace: no value
            text = Format("%.5g", value);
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

// The frames or the baseline changed: the table, the shading and the
// current trace's results follow.
void TRangerWnd::Recalc() {
    RefreshResults();
    if (TT->Block() && !TT->IsUpdating())
        TT->Paint();
    ComputeCurrent();
}

void TRangerWnd::ComputeCurrent() {
    ShowBaselineInUse();
    if (Frames->Count() == 0 || !TT->Block() || TT->IsEmpty())
        return;
    const int index = TT->ItemIndex;
    Frames->PrepareBaseline(index);
    const int pos = TT->ListPosOf(index);
    for (int i = 0; i < Frames->Count(); ++i) {
        const std::optional<Extended> value = Frames->Compute(index, i);
        // The result is kept for a listed trace only: one the list does not
        // hold has no sample to keep it in. No value is kept as NaN.
        TTrace* frame = Frames->Items(i);
        if (pos >= 0 && pos < frame->Count())
            frame->Put(pos, value ? *value : std::numeric_limits<Extended>::quiet_NaN());
    }
    if (Grid->Col() == FirstSettingCol)
        for (int col = 0; col < Grid->ColCount(); ++col)
            Grid->InvalidateCell(col, Grid->Row());
    for (int row = 1; row < Grid->RowCount(); ++row)
        Grid->InvalidateCell(ResultCol, row);
}

// ---------------------------------------------------------------------------
// The baseline window and the shaded windows

void TRangerWnd::BuildBasePanel(QWidget* parent) {
    BasePanel = new QWidget(parent);
    BasePanel->setObjectName(QStringLiteral("BasePanel"));
    auto* row = new QHBoxLayout(BasePanel);
    row->setContentsMargins(4, 2, 4, 0);
    row->setSpacing(4);
    const auto edit = [this, row](const char* name) {
        auto* box = new QLineEdit(BasePanel);
        box->setObjectName(QString::fromLatin1(name));
        box->setMaximumWidth(70);
        connect(box, &QLineEdit::editingFinished, this, [this] { BaseEdited(); });
        row->addWidget(box);
        return box;
    };
    row->addWidget(new QLabel(QStringLiteral("Baseline"), BasePanel));
    BaseFromEdit = edit("BaseFromEdit");
    row->addWidget(new QLabel(QStringLiteral("to"), BasePanel));
    BaseToEdit = edit("BaseToEdit");
    row->addWidget(new QLabel(QStringLiteral("ms"), BasePanel));
    BaseInUse = new QLabel(BasePanel);
    BaseInUse->setObjectName(QStringLiteral("BaseInUse"));
    BaseInUse->setToolTip(QStringLiteral("The samples the baseline window takes on the current "
                                         "trace, and their mean: every result is measured from it"));
    row->addWidget(BaseInUse);
    row->addStretch(1);
    BaseFromEdit->setToolTip(QStringLiteral("Start of the baseline window in ms; or drag on the "
                                            "traces with Shift and the left button"));
    BaseToEdit->setToolTip(BaseFromEdit->toolTip());
}

TDPoint TRangerWnd::BaseRange() const {
    return Frames->Block ? Frames->Block->BaseRange : TDPoint{};
}

// A bound of the baseline window as the field shows it: the shortest text
// that reads back to the same double, in the locale's format, and read from
// its start.
static void ShowBound(QLineEdit* edit, double value) {
    std::string text = BoundText(value);
    ReplaceAll(".", std::string(1, FormatSettings().DecimalSeparator), text);
    edit->setText(QString::fromStdString(text));
    edit->setCursorPosition(0);
}

void TRangerWnd::ShowBaseRange() {
    const TDPoint range = BaseRange();
    ShowBound(BaseFromEdit, range.X);
    ShowBound(BaseToEdit, range.Y);
}

// The default window 0-0 takes a single sample: the user sees which samples
// the baseline takes and what it is, on the current trace.
void TRangerWnd::ShowBaselineInUse() {
    if (!TT->Block() || TT->IsEmpty() || TT->Block()->Items(TT->ItemIndex)->Count() == 0) {
        BaseInUse->clear();
        return;
    }
    const TTrace& trace = *TT->Block()->Items(TT->ItemIndex);
    const TDPoint range = BaseRange();
    std::int32_t lo = 0, hi = 0;
    WindowRange(trace, range.X, range.Y, lo, hi);
    const double value = static_cast<double>(TraceBaseline(trace, range) * trace.Scale);
    QString text = lo == hi ? QStringLiteral("= sample %1: ").arg(lo + 1)
                            : QStringLiteral("= samples %1\u2013%2, mean ").arg(lo + 1).arg(hi + 1);
    text += QString::number(value, 'g', 5);
    if (!TT->Block()->YUnits.empty())
        text += QStringLiteral(" ") + QString::fromStdString(TT->Block()->YUnits);
    BaseInUse->setText(text);
}

void TRangerWnd::BaseEdited() {
    Extended from = 0, to = 0;
    if (TryStrToFloat(BaseFromEdit->text().toStdString(), from) &&
        TryStrToFloat(BaseToEdit->text().toStdString(), to) && std::isfinite(static_cast<double>(from)) &&
        std::isfinite(static_cast<double>(to)))
        SetBaseRange({static_cast<double>(from), static_cast<double>(to)});
    else
        ShowBaseRange(); // no number: the window stays as it was
}

void TRangerWnd::SetBaseRange(TDPoint range) {
    TBlock* block = Frames->Block;
    if (!block)
        return;
    block->BaseRange = range;
    // The host's viewer writes its view state back to the block when it
    // moves to another block or saves: it must hold the new window too.
    for (IBlockViewer* viewer : block->Viewers())
        if (auto* other = dynamic_cast<TCustomViewer*>(viewer); other && other != TT)
            other->BaseRange = range;
    ShowBaseRange();
    // A new window reaches Recalc through the tracer's OnBaseChange.
    const bool same = TT->BaseRange.X == range.X && TT->BaseRange.Y == range.Y;
    TT->SetBaseRange(range);
    if (same)
        Recalc();
}

void TRangerWnd::PaintWindows() {
    if (!TT->Block() || TT->IsEmpty() || TT->CellWidth <= 0 || TT->CellHeight <= 0)
        return;
    QImage* image = TT->Canvas().Image();
    if (!image)
        return;
    const TTrace& trace = *TT->Block()->Items(TT->ItemIndex);
    if (trace.Count() == 0)
        return;
    QPainter painter(image);
    painter.setClipRect(TracerCell(*TT));
    std::int32_t lo = 0, hi = 0;
    const TDPoint base = BaseRange();
    WindowRange(trace, base.X, base.Y, lo, hi);
    ShadeSamples(painter, *TT, lo, hi, BaseShade, BaseEdge, QStringLiteral("B"));
    for (std::int32_t f = 0; f < Frames->Count(); ++f) {
        const TTrace& frame = *Frames->Items(f);
        // A window beside the trace measures nothing there: no shade.
        if (WindowOutside(trace, frame.Params.Get(fsLeftBound), frame.Params.Get(fsRightBound)))
            continue;
        TFrames::FrameRange(trace, frame, lo, hi);
        ShadeSamples(painter, *TT, lo, hi, FrameShade, FrameEdge, QString::number(f + 1));
    }
}

bool TRangerWnd::eventFilter(QObject* watched, QEvent* event) {
    // Shift and the left button drag the baseline window.
    if (watched == TT && Frames->Block && FBaseDrag.Filter(*TT, event))
        return true;
    return TPlaceForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// The result table

TResultTable TRangerWnd::ResultTable() const {
    std::vector<std::int32_t> traces;
    if (TT->Block())
        for (int pos = 0; pos < TT->ListCount(); ++pos)
            traces.push_back(TT->ListedTrace(pos));
    if (!TT->Block())
        return {};
    return MeasureTable(*TT->Block(), *Frames, traces, BaseRange());
}

void TRangerWnd::miResultsClick() {
    if (!ResultsWnd) {
        ResultsWnd = new TResultsWnd(this, QStringLiteral("ResultsWnd"));
        ResultsGrid = ResultsWnd->Grid;
    }
    ResultsWnd->show();
    RefreshResults();
    ResultsWnd->raise();
    ResultsWnd->activateWindow();
}

// Only a table in view is rebuilt; showing the window rebuilds it.
void TRangerWnd::RefreshResults() {
    if (!ResultsWnd || !ResultsWnd->isVisible())
        return;
    ResultsWnd->ShowTable(ResultTable(), QString::fromStdString(Format(
                                             "Results, Block \"%s\"", TT->Block() ? TT->Block()->Name : std::string())));
}

void TRangerWnd::miExportClick() {
    DlgExport.InitialDir = DlgOpen.InitialDir;
    if (!DlgExport.Execute(this))
        return;
    try {
        SaveResultsCsv(DlgExport.FileName, ResultTable());
    } catch (const std::exception& error) {
        MessageBox(this, error.what(), ApplicationTitle(), MB_OK | MB_ICONERROR);
    }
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
    const TAlign before = Split->Align();
    const bool wasAtSide = before == alLeft || before == alRight;
    const bool across = FramePanel->Align() == alTop || FramePanel->Align() == alBottom;
    {
        TAlignGuard guard(layout);
        layout->removeWidget(Split);
        layout->InsertWidget(layout->IndexOf(FramePanel) + 1, Split, before);
        Split->SetAlign(FramePanel->Align());
        // A panel as wide as its columns would fill the window docked at
        // the top or the bottom: there it takes half the height at most,
        // and back at a side it is as wide as it was there.
        if (across && wasAtSide)
            FSideWidth = FramePanel->height(); // the turn made the width a height
        if (across) {
            const int most = std::max(FramePanel->parentWidget()->height() / 2, 1);
            if (FramePanel->height() > most)
                FramePanel->resize(FramePanel->width(), most);
        } else if (!wasAtSide && FSideWidth > 0) {
            FramePanel->resize(FSideWidth, FramePanel->height());
        }
    }
}

void TRangerWnd::showEvent(QShowEvent* event) {
    TPlaceForm::showEvent(event);
    ShowBaseRange();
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
