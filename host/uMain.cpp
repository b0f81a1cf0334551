// The main window's construction: its controls, its menu, the wiring of the
// data store and the block list, and its life from first show to close.
#include "uMain.h"

#include "TraceMean.h"

#include "plotaux.h"
#include "qelHooks.h"
#include "qelMyViewer.h"
#include "qelSysUtils.h"
#include "uCOM.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace velmora::host {

namespace {

// A panel as wide as its widest usual text (sample), at least `width`.
QLabel* NewPanel(QWidget* parent, const char* name, int width, const QString& sample = {}) {
    auto* panel = new QLabel(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A bar too narrow for every panel lays the right ones over the
    // readout's end; each covers what lies under it instead of mixing
    // their texts.
    panel->setAutoFillBackground(true);
    panel->resize(std::max(width, PanelWidthFor(panel, sample)), panel->height());
    return panel;
}

// The block list's column headers, also measured for the column widths.
const char* const GridHeaders[] = {"Save Block", "Block Name", "Traces Count", "Recording"};

QSize PrimaryAvailableSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize(1280, 800);
}

} // namespace

QSize DefaultMainFormSize(QSize available) {
    // Three quarters of the screen shows a page of traces that can be read,
    // but never less than 1000 x 650; a screen too small for that gets
    // nine tenths of itself, so the frame stays on it.
    const auto side = [](int screen, int least) {
        return std::min(std::max(screen * 3 / 4, least), screen * 9 / 10);
    };
    return {side(available.width(), 1000), side(available.height(), 650)};
}

namespace {

// A file named on the command line is kept by its absolute path: the recent
// files and the dialogs' folders outlive the working directory.
std::vector<std::string> AbsolutePaths(std::vector<std::string> files) {
    for (std::string& file : files) {
        std::error_code error;
        const std::filesystem::path path = std::filesystem::absolute(file, error);
        if (!error)
            file = path.lexically_normal().string();
    }
    return files;
}

} // namespace

int PanelWidthFor(const QLabel* panel, const QString& text) {
    if (text.isEmpty())
        return 0;
    // A framed label without an indent of its own indents by half an "x".
    const int indent =
        panel->indent() >= 0 ? panel->indent() : panel->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    return panel->fontMetrics().horizontalAdvance(text) + 2 * (panel->frameWidth() + panel->margin() + indent) +
           2;
}

TMainForm::TMainForm(std::vector<std::string> params)
    : TPlaceForm("TMainForm", {QRect(QPoint(0, 0), DefaultMainFormSize(PrimaryAvailableSize())),
                               poDesigned, true, CenterWindowClamped}),
      FParams(AbsolutePaths(std::move(params))) {
    setObjectName(QStringLiteral("MainForm"));
    BuildControls();
    BuildMenu();
    BuildToolBar();
    SetupGrid();
    ConnectStore();
    BuildStorage();

    // FormCreate: the auxiliary library draws every trace of the boxer.
    UseDrawingRoutines(&AddrDrawProc);
    Boxer->OnMouseReadout = [this](TMyViewer*, const TMouseReadout& r) { ShowReadout(r); };
    Boxer->MeanOf = [](const TBlock& block, const std::vector<std::int32_t>& traces) {
        return LiveMeanTrace(block, traces);
    };
    setWindowTitle(QString::fromStdString(" " + ApplicationTitle() + " 4.1"));
    Grid->SetDefaultRowHeight(Grid->TextHeight() + 2);
    FitGridToHeaders();

    DlgOpen.MultiSelect = true;
    DlgSave.DefaultExt = "vmr";
    DlgSave.Filter = "Velmora data files (*.vmr)|*.vmr|NWB files (*.nwb)|*.nwb|All files (*.*)|*.*";
    DlgSave.OverwritePrompt = true;
    qApp->installEventFilter(this);
}

TMainForm::~TMainForm() {
    ForgetAddonHost(this);
    qApp->removeEventFilter(this);
    // The boxer goes with the window; it must not be told of blocks freed
    // after it.
    Boxer->SetBlock(nullptr);
}

void TMainForm::BuildControls() {
    auto* layout = new TAlignLayout(this);
    SB = new QWidget(this);
    SB->setObjectName(QStringLiteral("SB"));
    SB->resize(SB->width(), 18);
    auto* bar = new TAlignLayout(SB);
    SBMouse = NewPanel(SB, "SBMouse", 330);
    bar->AddWidget(SBMouse, alLeft);
    // Right-aligned panels go from the right edge inwards, each with the
    // splitter that resizes it on its left.
    for (auto [panel, name, width, sample] :
         {std::tuple{&SBSpeedMode, "SBSpeedMode", 80, QStringLiteral("Speed mode")},
          {&SBView, "SBView", 90, QStringLiteral("Normalised +")},
          {&SBShift, "SBShift", 170, QStringLiteral("Shift: time -0.60, value -0.25")},
          {&SBScale, "SBScale", 215, QStringLiteral("Zoom: time \u00d71.00, value \u00d71000.00")}}) {
        *panel = NewPanel(SB, name, width, sample);
        bar->AddWidget(*panel, alRight);
        auto* splitter = new TSplitter(SB);
        splitter->SetMinSize(1);
        bar->AddWidget(splitter, alRight);
    }

    SBMessage = NewPanel(SB, "SBMessage", 100);
    bar->AddWidget(SBMessage, alClient);

    Grid = new TDrawGrid(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->resize(137, Grid->height());
    Splitter1 = new TSplitter(this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));

    BoxerPanel = new QWidget(this);
    BoxerPanel->setObjectName(QStringLiteral("BoxerPanel"));
    auto* panelLayout = new TAlignLayout(BoxerPanel);
    BlockPanel = new QLabel(BoxerPanel);
    BlockPanel->setObjectName(QStringLiteral("BlockPanel"));
    BlockPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    BlockPanel->setMargin(5);
    BlockPanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    BlockPanel->resize(BlockPanel->width(), 21);
    panelLayout->AddWidget(BlockPanel, alTop);
    Boxer = new TBoxer(BoxerPanel);
    Boxer->setObjectName(QStringLiteral("Boxer"));
    Boxer->Colors = {clWindow, clInactiveCaption, clLime, clBlue, clRed};
    Boxer->ScaleBtns = ssCtrl | ssLeft;
    Boxer->MarkBtns = ssRight;
    Boxer->SetGrid(3, 2);
    Boxer->setFocusPolicy(Qt::StrongFocus);
    Overview = new TOverviewStrip(Boxer, BoxerPanel);
    panelLayout->AddWidget(Overview, alTop);
    panelLayout->AddWidget(Boxer, alClient);
    Boxer->OnChange = [this](TCustomViewer*, TBlockViewerChange what) { BoxerChange(what); };
    Boxer->OnBlockDestroy = [this](TCustomViewer*) { Boxer->SetBlock(nullptr); };

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar->setFocusPolicy(Qt::NoFocus);
    layout->AddWidget(ToolBar, alTop);
    layout->AddWidget(SB, alBottom);
    layout->AddWidget(Grid, alLeft);
    layout->AddWidget(Splitter1, alLeft);
    layout->AddWidget(BoxerPanel, alClient);
}

namespace {

// A button says what the item says, without its key (the tooltip tells it),
// its accelerator mark or the dots of a dialog to come.
QAction* ButtonAction(QAction* action) {
    QString text = action->text().section(QLatin1Char('\t'), 0, 0);
    text.remove(QLatin1Char('&'));
    if (text.endsWith(QLatin1String("...")))
        text.chop(3);
    action->setIconText(text);
    return action;
}

} // namespace

// The commands a user reaches for while looking at traces, one click
// away: the menu's own items, so the buttons check, enable and act as the
// menu does.
void TMainForm::BuildToolBar() {
    for (const char* name : {"miFileOpen", "miExportFigure", "-", "miChannelsTogether",
                             "miOverlay", "miFitToData"}) {
        if (std::string_view(name) == "-")
            ToolBar->addSeparator();
        else
            ToolBar->addAction(ButtonAction(MenuItem(name)->Action()));
    }
    ToolBar->resize(ToolBar->width(), ToolBar->sizeHint().height());
}

void TMainForm::BuildMenu() {
    MM = std::make_unique<TMainMenu>(this);
    TMenuItem* root = MM->Items();
    struct TItemSpec {
        const char* Name;
        const char* Caption;
        TShortCut ShortCut;
        std::intptr_t Tag;
        int Group;
        std::function<void(TMenuItem*)> OnClick;
    };
    const auto add = [](TMenuItem* parent, const TItemSpec& spec) {
        return AddMenuItem(parent, spec.Name, spec.Caption, spec.ShortCut, spec.OnClick, spec.Tag,
                           spec.Group);
    };
    const TShortCut none{};
    const auto menu = [&](const char* name, const char* caption, int group) {
        return add(root, {name, caption, none, 0, group, nullptr});
    };

    TMenuItem* file = menu("mmFile", "&File", 1);
    add(file, {"miFileOpen", "&Open", Qt::CTRL | Qt::Key_O, 0, 1,
               [this](TMenuItem*) { miFileOpenClick(); }});
    add(file, {"miFileReopen", "&Reopen", Qt::CTRL | Qt::Key_R, 0, 1,
               [this](TMenuItem*) { miFileReopenClick(); }});
    add(file, {"miFileAppend", "Appen&d", Qt::CTRL | Qt::Key_D, 0, 1,
               [this](TMenuItem*) { miFileAppendClick(); }});
    add(file, {"miFileNext", "&Next in List", Qt::CTRL | Qt::Key_L, 0, 1,
               [this](TMenuItem*) { miFileNextClick(); }});
    add(file, {"miFileClose", "&Close", none, 0, 1, [this](TMenuItem*) { miFileCloseClick(); }});
    add(file, {"RecentSep", "-", none, 0, 1, nullptr});
    add(file, {"RecentFilesMenu", "Recent &Files", none, 0, 1, nullptr})->SetEnabled(false);
    add(file, {"N1", "-", none, 0, 1, nullptr});
    add(file,
        {"miSave", "&Save", Qt::CTRL | Qt::Key_S, 0, 1, [this](TMenuItem*) { miSaveClick(true); }});
    add(file, {"miSaveAs", "Save &As", none, 0, 1, [this](TMenuItem*) { miSaveAsClick(); }});
    add(file, {"miExportFigure", "Export &Figure...", none, 0, 1,
               [this](TMenuItem*) { miExportFigureClick(); }});

    menu("miEdit", "&Edit", 3);

    TMenuItem* view = menu("miView", "&View", 5);
    const auto viewClick = [this](TMenuItem* item) { miViewClick(item); };
    const std::tuple<const char*, const char*, Qt::Key, int> modes[] = {
        {"miViewReal", "&Real", Qt::Key_F9, 11},
        {"miViewLine", "&Linearised", Qt::Key_F10, 12},
        {"miViewNorP", "&Positive Norma", Qt::Key_F11, 13},
        {"miViewNorN", "&Negative Norma", Qt::Key_F12, 14}};
    for (const auto& [name, caption, key, tag] : modes) {
        TMenuItem* item = add(view, {name, caption, QKeyCombination(key), tag, 1, viewClick});
        item->SetRadioItem(true);
    }
    MenuItem("miViewReal")->SetChecked(true);
    add(view, {"N3", "-", none, 0, 2, nullptr});
    add(view, {"miChannelsTogether", "&Channels Together", QKeyCombination(Qt::Key_F5), 0, 2,
               [this](TMenuItem*) { miChannelsTogetherClick(); }});
    add(view, {"miOverlay", "&Overlay Sweeps", QKeyCombination(Qt::Key_F6), 0, 2,
               [this](TMenuItem*) { miOverlayClick(); }});
    add(view, {"N4", "-", none, 0, 2, nullptr});
    TMenuItem* scale = add(view, {"miScale", "&Scale", none, 0, 2, nullptr});
    add(view, {"miFitToData", "&Fit to Data", Qt::CTRL | Qt::Key_F, 0, 2,
               [this](TMenuItem*) { miFitToDataClick(); }});
    add(view, {"miSpeedMode", "Speed &Mode", Qt::CTRL | Qt::Key_M, 10, 2,
               [this](TMenuItem*) { miSpeedModeClick(true); }})
        ->SetChecked(true);
    add(view, {"N5", "-", none, 0, 3, nullptr});
    const auto showClick = [this](TMenuItem* item) { miBlock_ShowClick(item); };
    add(view, {"miBlock_Time", "&Time", none, 1, 3, showClick});
    add(view, {"miBlock_Comment", "&Comment", Qt::CTRL | Qt::Key_E, 2, 3, showClick});

    const auto scaleClick = [this](TMenuItem* item) { miScaleClick(item); };
    const TItemSpec scaleItems[] = {
        {"miScaleIncY", "I&ncrease Y", Qt::CTRL | Qt::Key_Up, 0, 1, scaleClick},
        {"miScaleDecY", "D&ecrease Y", Qt::CTRL | Qt::Key_Down, 1, 1, scaleClick},
        {"miScaleIncX", "Incre&ase X", Qt::CTRL | Qt::Key_Right, 2, 1, scaleClick},
        {"miScaleDecX", "Decrea&se X", Qt::CTRL | Qt::Key_Left, 3, 1, scaleClick},
        {"N7", "-", none, 0, 1, nullptr},
        {"miScaleShiftUp", "Shift &Up", Qt::ALT | Qt::Key_Up, 4, 1, scaleClick},
        {"miScaleShiftDown", "Shift &Down", Qt::ALT | Qt::Key_Down, 5, 1, scaleClick},
        {"miScaleShiftLeft", "Shift &Left", Qt::ALT | Qt::Key_Left, 6, 1, scaleClick},
        {"miScaleShiftRight", "Shift &Right", Qt::ALT | Qt::Key_Right, 7, 1, scaleClick},
        {"N8", "-", none, 0, 1, nullptr},
        {"miScaleNon", "&No Scaling", Qt::ALT | Qt::Key_X, 8, 1, scaleClick},
    };
    for (const TItemSpec& spec : scaleItems)
        add(scale, spec);

    TMenuItem* tools = menu("miTools", "&Tools", 7);
    add(tools, {"miSetOptions", "&Settings", QKeyCombination(Qt::Key_F2), 99, 0,
                [this](TMenuItem*) { miSetOptionsClick(); }});

    TMenuItem* windows = menu("miWindows", "&Windows", 9);
    for (const auto& [name, caption] : {std::pair{"miWindowsCascade", "&Cascade"},
                                        {"miWindowsTileHorizontally", "Tile &Horizontally"},
                                        {"miWindowsTileVertically", "Tile &Vertically"}})
        add(windows, {name, caption, none, 0, 1, nullptr})->SetVisible(false);
    add(windows, {"miWindowsCloseAll", "Cl&ose All", Qt::CTRL | Qt::Key_F4, 0, 1,
                  [this](TMenuItem*) { miWindowsCloseAllClick(); }});
    add(windows, {"miCtrlTab", "-", Qt::CTRL | Qt::Key_QuoteLeft, 0, 1,
                  [this](TMenuItem*) { miCtrlTabClick(); }});

    TMenuItem* help = menu("miHelp", "&Help", 11);
    const auto helpClick = [this](TMenuItem* item) { miHelpClick(item); };
    add(help, {"SplashScreen1", "&Splash Screen", none, 1, 0, helpClick});
    add(help, {"miHelpAbout", "&About...", QKeyCombination(Qt::Key_F1), 0, 1, helpClick});

    RecentManager.SetRecentMenu(MenuItem("RecentFilesMenu"));
    RecentManager.OnClick = [this](const std::string& name) { RecentManagerClick(name); };
}

TMenuItem* TMainForm::MenuItem(const std::string& name) const {
    return MM->ItemByName(name);
}

void TMainForm::ConnectStore() {
    DataStore.OnChange = [this](TObject*) {
        MarkNewBlocksForSaving();
        ShowBlock(DataStore.Count() - 1);
    };
    DataStore.OnChangeReaders = [this](TObject*) { DlgOpen.Filter = DataStore.DialogFilter(); };
    DataStore.OnAfterRead = [this](TObject*, const std::string& fileName, int) {
        RecentManager.Add(fileName);
    };
}

// ---------------------------------------------------------------------------
// The block list: a row per block (its save mark, name and marked traces),
// drawn from the store, the name edited in place.

void TMainForm::SetupGrid() {
    Grid->SetFixedRows(1);
    Grid->SetColCount(4);
    Grid->SetRowCount(2);
    Grid->SetOptions(goDrawFocusSelected | goColSizing);
    const auto blockOfRow = [this](int row) -> TBlock* {
        return row >= 1 && row <= DataStore.Count() ? DataStore.Items(row - 1) : nullptr;
    };
    const auto toggleSave = [this, blockOfRow](int row) {
        if (TBlock* block = blockOfRow(row)) {
            block->Save = !block->Save;
            Grid->InvalidateCell(0, row);
        }
    };
    const auto setEditing = [this](bool on) {
        Grid->SetOptions(on ? Grid->Options() | goEditing : Grid->Options() & ~goEditing);
    };
    Grid->OnDrawCell = [this, blockOfRow](int col, int row, QPainter& painter, const QRect& rect,
                                          TGridDrawState) {
        if (row == 0) {
            TDrawGrid::DrawCellText(painter, rect, GridHeaders[col]);
            return;
        }
        const TBlock* block = blockOfRow(row);
        if (!block)
            return;
        if (col == 0)
            Grid->DrawCheckGlyph(painter, rect, block->Save);
        else if (col == 1)
            TDrawGrid::DrawCellText(painter, rect, block->Name);
        else if (col == 2)
            TDrawGrid::DrawCellText(painter, rect,
                                    Format("%d : %d", MarkedCount(block), block->Count()));
        else
            TDrawGrid::DrawCellText(painter, rect, RecordingText(DataStore, block));
    };
    Grid->OnSelectCell = [this, setEditing, blockOfRow](int col, int row, bool& canSelect) {
        setEditing(false);
        canSelect = col == 1 && DataStore.Count() > 0;
        TBlock* block = blockOfRow(row);
        if (!canSelect || !block || block == Boxer->Block())
            return;
        if (Boxer->Block())
            Boxer->SaveViewState(Boxer->Block());
        Boxer->LoadViewState(block);
        Boxer->SetBlock(block);
    };
    Grid->OnMouseDown = [this, toggleSave](Qt::MouseButton, TShiftState, int x, int y) {
        int col = -1, row = -1;
        Grid->MouseToCell(x, y, col, row);
        if (col == 0)
            toggleSave(row);
    };
    Grid->OnKeyDown = [this, setEditing, toggleSave](int& key, TShiftState) {
        if (DataStore.Count() == 0 || Grid->EditorMode())
            return;
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            setEditing(true);
        } else if (key == Qt::Key_Space) {
            toggleSave(Grid->Row());
            key = 0;
        }
    };
    Grid->OnDblClick = [this, setEditing] {
        setEditing(true);
        Grid->SetEditorMode(true);
    };
    Grid->OnShowEditor = [this](int col, int, bool& allow) {
        allow = col == 1 && DataStore.Count() > 0;
    };
    Grid->OnGetEditText = [blockOfRow](int, int row, std::string& text) {
        if (const TBlock* block = blockOfRow(row))
            text = block->Name;
    };
    Grid->OnSetEditText = [this, setEditing, blockOfRow](int col, int row,
                                                         const std::string& text) {
        TBlock* block = blockOfRow(row);
        if (!block || col != 1)
            return;
        block->Name = text;
        setEditing(false);
        Grid->InvalidateCell(1, row);
    };
    Grid->OnCancelEdit = [setEditing] { setEditing(false); };
}

int TMainForm::HeaderTextWidth(int col) const {
    // The header row is drawn in the header's font, the cells in the grid's.
    const QString text = QString::fromLatin1(GridHeaders[col]);
    return std::max(QFontMetrics(Grid->font()).horizontalAdvance(text),
                    QFontMetrics(Grid->horizontalHeader()->font()).horizontalAdvance(text));
}

void TMainForm::FitGridToHeaders() {
    // Each column as wide as its header and the cell padding of the text
    // (two pixels a side) with a little air; the list as wide as its
    // columns, its frame and a vertical scroll bar, so no header is cut
    // when the list fills up.
    int total = 0;
    for (int col = 0; col < Grid->ColCount(); ++col) {
        Grid->SetColWidths(col, HeaderTextWidth(col) + 10);
        total += Grid->ColWidths(col);
    }
    Grid->resize(total + 2 * Grid->frameWidth() + Grid->verticalScrollBar()->sizeHint().width(),
                 Grid->height());
}

// ---------------------------------------------------------------------------
// Life of the window

void TMainForm::showEvent(QShowEvent* event) {
    TPlaceForm::showEvent(event);
    if (FShownOnce)
        return;
    FShownOnce = true;
    Guarded([this] { RestoreSettings(); });
    auto* changes = new QTimer(this);
    connect(changes, &QTimer::timeout, this, [this] { Guarded([this] { TellChangedFiles(); }); });
    changes->start(500);
    // Reading the command line's files waits until the window is on the
    // screen, as a user who started the program sees it.
    QTimer::singleShot(0, this, [this] { Guarded([this] { StartWhenPainted(0); }); });
}

void TMainForm::StartWhenPainted(int tries) {
    // A window system that never says the window is exposed gets the files
    // read after about two seconds all the same.
    constexpr int TryEveryMs = 20, MaxTries = 100;
    if (windowHandle() && !windowHandle()->isExposed() && tries < MaxTries) {
        QTimer::singleShot(TryEveryMs, this,
                           [this, tries] { Guarded([this, tries] { StartWhenPainted(tries + 1); }); });
        return;
    }
    repaint(); // now, not when the event loop next runs: the read comes first
    FormShow();
}

void TMainForm::FormShow() {
    if (!FParams.empty()) {
        DlgOpen.Files = FParams;
        OpenFiles(&DlgOpen.Files, DlgOpen.FilterIndex, false);
    } else {
        ShowBlock(0);
    }
    BoxerChange(bvcViewMode);
    FStarted = true;
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!FClosing && !QuerySaveChanges()) {
        event->ignore();
        return;
    }
    if (!FClosing) {
        FClosing = true;
        // Add-on windows work on the blocks: they close first.
        Guarded([this] { CloseAdditionalWindows(false); });
        Guarded([this] { DataStore.Clear(); });
        Guarded([this] { SaveSettings(); });
    }
    TPlaceForm::closeEvent(event);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow())
            NoteActivation(widget);
    }
    // A marking drag of the boxer ends with this release and reports no
    // change; the marked-traces count in the block list is repainted (after
    // the boxer has flipped the marks, as painting comes later).
    if (event->type() == QEvent::MouseButtonRelease && watched == Boxer && Boxer->MouseMode == 4)
        BoxerChange(bvcMarks);
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // A key travels up from the focused control; the form looks at it once.
    const QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : this;
    if (widget != first || widget->window() != this)
        return false;
    // The form sees every key of its controls first.
    auto* key = static_cast<QKeyEvent*>(event);
    Guarded([&] { FormKeyDown(*key, widget); });
    return false;
}

} // namespace velmora::host
