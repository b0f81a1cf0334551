/*
 * The Options dialog builds tabbed pages for the grid, the trace-selecting mouse buttons,
 * speed-mode points, the recent-file count, compression, the mark symbol, the reader library list,
 * and a debug page that starts hidden. FormCreate loads the controls from the main form, its data
 * store, its storage and the boxer, and BtnApplyClick writes them back. Handlers are connected
 * only after that load, so each user change enables Apply. Grid, points and mark edits also put
 * the boxer into its updating state, at most once per session. FormClose, run on a non-spontaneous
 * hide or on destruction, ends that state so the boxer paints once. The reader list in RR is
 * edited locally and reaches the data store only on Apply.
 */
#include "uTools.h"

#include "uMain.h"

#include "plotaux.h"
#include "qelGraphics.h"
#include "qelHooks.h"
#include "qelModule.h"
#include "qelSysUtils.h"
#include "qelTools.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora::host {

namespace {

// Shown by RRPropsClick when a reader fails its test.
const char* const IncompatibleReader =
    "Possibly versions of Velmora and Reader are not compatible!";

// The state of the last input event, so that a test's synthesised Ctrl
// counts as much as a real one.
bool CtrlHeld() {
    // Reads the modifier state Qt keeps from the last input event, not the physical keyboard.
    return QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
}

QSpinBox* NewSpin(const char* name, int min, int max, int value, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    // The range is set before the value: QSpinBox's default range is 0..99, so setting 300 first
    // would clamp it to 99.
    spin->setRange(min, max);
    spin->setValue(value);
    return spin;
}

QCheckBox* NewCheck(const char* name, const char* caption, QWidget* parent) {
    auto* box = new QCheckBox(QString::fromLatin1(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

QPushButton* NewButton(const char* name, const char* caption, QWidget* parent) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// A label whose accelerator focuses control.
QLabel* NewLabel(const char* caption, QWidget* control, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    label->setBuddy(control);
    return label;
}

void* HandleOf(QWidget* widget) {
    // Message boxes and the about box receive the widget pointer itself as their owner handle.
    return static_cast<void*>(widget);
}

} // namespace

TToolsDlg::TToolsDlg(TMainForm& main)
    : TPlaceForm("TToolsDlg", {QRect(0, 0, 395, 323), poScreenCenter, false}, &main), FMain(main),
      FBoxer(main.Boxer) {
    // Dialog border: a system menu, no minimise or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Options"));

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->addTab(BuildGeneralPage(), QStringLiteral("General"));
    PageControl->addTab(BuildColorsPage(), QStringLiteral("Colors"));
    PageControl->addTab(BuildReadersPage(), QStringLiteral("Readers"));
    PageControl->addTab(BuildDebugPage(), QStringLiteral("Debug"));
    // The debug tab stays hidden until a Ctrl double-click on the dialog reveals it.
    PageControl->setTabVisible(PageControl->indexOf(DebugPage), false);
    BuildButtons();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BtnOk);
    buttons->addWidget(BtnCancel);
    buttons->addWidget(BtnApply);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl, 1);
    layout->addLayout(buttons);

    // Used by AddReaderFromFile; its starting folder is the program folder and later follows the
    // last chosen file.
    RRGetOne.Title = "Select Reader";
    RRGetOne.Filter = "Velmora Readers (*.dlr)|*.dlr|All Files (*.*)|*.*";
    RRGetOne.InitialDir = ProgramFolder();

    // The designed size may be smaller than what the platform's fonts need:
    // the dialog grows to its controls, so no caption is cut, and centres
    // again at that size.
    const QSize needed = size().expandedTo(layout->totalSizeHint());
    if (needed != size()) {
        SetSizeable(true);
        resize(needed);
        SetSizeable(false);
        CenterWindowClamped(nullptr, this);
    }

    // Must run before ConnectHandlers, or filling the controls would enable Apply and start the
    // boxer's updating state.
    Guarded([this] { FormCreate(); });
    // Connected only now: filling the controls is no change of the user's.
    ConnectHandlers();
}

TToolsDlg::~TToolsDlg() {
    // A dialog destroyed while shown never saw its hide.
    FormClose();
}

QWidget* TToolsDlg::BuildGeneralPage() {
    GgPage = new QWidget;
    GgPage->setObjectName(QStringLiteral("GgPage"));

    auto* cells = new QGroupBox(QStringLiteral("&Cells"), GgPage);
    cells->setObjectName(QStringLiteral("BxCells"));
    // The designed defaults of 3 columns and 2 rows remain only when there is no boxer.
    BxCols = NewSpin("BxCols", 1, 30, 3, cells);
    BxRows = NewSpin("BxRows", 1, 30, 2, cells);
    auto* cellsLayout = new QGridLayout(cells);
    cellsLayout->addWidget(NewLabel("Columns:", BxCols, cells), 0, 0);
    cellsLayout->addWidget(BxCols, 0, 1);
    cellsLayout->addWidget(NewLabel("Rows:", BxRows, cells), 1, 0);
    cellsLayout->addWidget(BxRows, 1, 1);

    auto* mouse = new QGroupBox(QStringLiteral("Select Traces by"), GgPage);
    mouse->setObjectName(QStringLiteral("BxMouse"));
    BxLeft = NewCheck("BxLeft", "&Left mouse button", mouse);
    BxRight = NewCheck("BxRight", "&Right mouse button", mouse);
    auto* mouseLayout = new QVBoxLayout(mouse);
    mouseLayout->addWidget(BxLeft);
    mouseLayout->addWidget(BxRight);

    auto* speed = new QGroupBox(QStringLiteral("&Speed Mode"), GgPage);
    speed->setObjectName(QStringLiteral("GgSM"));
    GgSMPoints = NewSpin("GgSMPoints", 10, 10000, 300, speed);
    auto* speedLayout = new QHBoxLayout(speed);
    speedLayout->addWidget(NewLabel("Maximal points count per trace:", GgSMPoints, speed));
    speedLayout->addWidget(GgSMPoints);

    // 0 hides the recent-files menu and its separator when applied.
    RecentFilesCount = NewSpin("RecentFilesCount", 0, 30, 0, GgPage);
    Compress = NewCheck("Compress", "Compress files", GgPage);
    // The designed tick, which FormCreate keeps when storage has no stored value.
    Compress->setChecked(true);

    auto* layout = new QGridLayout(GgPage);
    layout->addWidget(cells, 0, 0);
    layout->addWidget(mouse, 0, 1);
    layout->addWidget(speed, 1, 0, 1, 2);
    auto* recent = new QHBoxLayout;
    recent->addWidget(NewLabel("&Recent Files Count:", RecentFilesCount, GgPage));
    recent->addWidget(RecentFilesCount);
    recent->addStretch();
    layout->addLayout(recent, 2, 0, 1, 2);
    layout->addWidget(Compress, 3, 0, 1, 2);
    layout->setRowStretch(4, 1);
    return GgPage;
}

QWidget* TToolsDlg::BuildColorsPage() {
    CcPage = new QWidget;
    CcPage->setObjectName(QStringLiteral("CcPage"));
    BxMark = new QLineEdit(QStringLiteral("*"), CcPage);
    BxMark->setObjectName(QStringLiteral("BxMark"));
    // The validator's trailing ? also allows an empty field, which BtnApplyClick stores as a
    // space.
    BxMark->setMaxLength(1);
    // The boxer keeps the symbol as one byte of its labels' text, so only
    // a printable ASCII character can stand for itself.
    BxMark->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[\\x20-\\x7E]?")), BxMark));
    auto* markButton = new QToolButton(CcPage);
    markButton->setObjectName(QStringLiteral("BxMarkButton"));
    markButton->setText(QStringLiteral("..."));

    // Designed for colours that were never made editable; kept hidden.
    auto* colorItems = new QListWidget(CcPage);
    colorItems->setObjectName(QStringLiteral("CcItems"));
    colorItems->addItems({QStringLiteral("Viewers Background"), QStringLiteral("Box Field"),
                          QStringLiteral("Box Borders"), QStringLiteral("Current Box Borders"),
                          QStringLiteral("Trace"), QStringLiteral("Selected Trace")});
    colorItems->hide();
    auto* colorText = new QLineEdit(QStringLiteral("FF56D5"), CcPage);
    colorText->setObjectName(QStringLiteral("CcColor"));
    colorText->hide();

    auto* layout = new QGridLayout(CcPage);
    layout->addWidget(NewLabel("&Mark selected by symbol", BxMark, CcPage), 0, 0);
    auto* mark = new QHBoxLayout;
    mark->setSpacing(0);
    mark->addWidget(BxMark);
    mark->addWidget(markButton);
    layout->addLayout(mark, 0, 1);
    layout->setColumnStretch(2, 1);
    layout->setRowStretch(1, 1);
    return CcPage;
}

QWidget* TToolsDlg::BuildReadersPage() {
    RRPage = new QWidget;
    RRPage->setObjectName(QStringLiteral("RRPage"));
    auto* group = new QGroupBox(QStringLiteral("A&vailable Readers"), RRPage);
    group->setObjectName(QStringLiteral("RRGroupBox1"));
    RR = new QListWidget(group);
    RR->setObjectName(QStringLiteral("RR"));
    RRUp = new QToolButton(group);
    RRUp->setObjectName(QStringLiteral("RRUp"));
    RRUp->setArrowType(Qt::UpArrow);
    RRDown = new QToolButton(group);
    RRDown->setObjectName(QStringLiteral("RRDown"));
    RRDown->setArrowType(Qt::DownArrow);
    RRAdd = NewButton("RRAdd", "&Add...", group);
    RRProps = NewButton("RRProps", "&Properties", group);
    RRRemove = NewButton("RRRemove", "&Remove", group);
    RRSaveMemory =
        NewCheck("RRSaveMemory", "&Unload Reader from memory after using (Save Memory)", RRPage);

    auto* arrows = new QVBoxLayout;
    arrows->addStretch();
    arrows->addWidget(RRUp);
    arrows->addWidget(RRDown);
    arrows->addStretch();
    auto* commands = new QHBoxLayout;
    commands->addWidget(RRAdd);
    commands->addWidget(RRProps);
    commands->addWidget(RRRemove);
    auto* groupLayout = new QGridLayout(group);
    groupLayout->addWidget(RR, 0, 0);
    groupLayout->addLayout(arrows, 0, 1);
    // The command buttons span both columns, under the list and the arrows.
    groupLayout->addLayout(commands, 1, 0, 1, 2);
    auto* layout = new QVBoxLayout(RRPage);
    layout->addWidget(group, 1);
    layout->addWidget(RRSaveMemory);
    return RRPage;
}

QWidget* TToolsDlg::BuildDebugPage() {
    DebugPage = new QWidget;
    DebugPage->setObjectName(QStringLiteral("DebugPage"));
    // These checks write straight into the main form's debug flags when clicked, without Apply.
    zzzShowCtrlTab = NewCheck("zzzShowCtrlTab", "zzzShowCtrlTab", DebugPage);
    zzzShowActiveControlOnCtrlShiftAltF1 = NewCheck(
        "zzzShowActiveControlOnCtrlShiftAltF1", "zzzShowActiveControlOnCtrlShiftAltF1", DebugPage);
    auto* layout = new QVBoxLayout(DebugPage);
    layout->addWidget(zzzShowCtrlTab);
    layout->addWidget(zzzShowActiveControlOnCtrlShiftAltF1);
    layout->addStretch();
    return DebugPage;
}

void TToolsDlg::BuildButtons() {
    BtnOk = NewButton("BtnOk", "Ok", this);
    BtnCancel = NewButton("BtnCancel", "Cancel", this);
    BtnApply = NewButton("BtnApply", "&Apply", this);
    // Ok is the default button, so Enter triggers it.
    BtnOk->setDefault(true);
    SetDefaultButton(BtnOk);
    SetCancelButton(BtnCancel);
}

void TToolsDlg::ConnectHandlers() {
    // Wraps a handler in a lambda that runs it through Guarded, so each connection below goes
    // through the same wrapper.
    const auto guard = [](auto handler) { return [handler] { Guarded(handler); }; };
    const auto noRepaint = guard([this] { NoRepaintBox(); });
    const auto applyTrue = guard([this] { ApplyTrue(); });
    // Grid, points and mark edits use noRepaint, which holds the boxer's painting until the dialog
    // closes; the other controls only enable Apply.
    for (QSpinBox* spin : {BxCols, BxRows, GgSMPoints})
        connect(spin, &QSpinBox::valueChanged, this, noRepaint);
    connect(BxMark, &QLineEdit::textChanged, this, noRepaint);
    connect(RecentFilesCount, &QSpinBox::valueChanged, this, applyTrue);
    for (QCheckBox* box : {BxLeft, BxRight, Compress, RRSaveMemory})
        connect(box, &QCheckBox::clicked, this, applyTrue);

    // A double-click on a reader acts like the Properties button.
    connect(RR, &QListWidget::itemDoubleClicked, this, guard([this] { RRPropsClick(); }));
    connect(RRUp, &QToolButton::clicked, this, guard([this] { RRMoveItem(-1); }));
    connect(RRDown, &QToolButton::clicked, this, guard([this] { RRMoveItem(+1); }));
    connect(RRAdd, &QPushButton::clicked, this, guard([this] { RRAddClick(); }));
    connect(RRProps, &QPushButton::clicked, this, guard([this] { RRPropsClick(); }));
    connect(RRRemove, &QPushButton::clicked, this, guard([this] { RRRemoveClick(); }));

    connect(zzzShowCtrlTab, &QCheckBox::clicked, this,
            [this](bool checked) { FMain.Debug.ShowCtrlTab = checked; });
    connect(zzzShowActiveControlOnCtrlShiftAltF1, &QCheckBox::clicked, this,
            [this](bool checked) { FMain.Debug.ShowActiveControlOnCtrlShiftAltF1 = checked; });

    // Ok applies before the dialog ends; the modal result is set after the
    // handler ran, and also when it failed.
    connect(BtnOk, &QPushButton::clicked, this, guard([this] { BtnApplyClick(); }));
    connect(BtnApply, &QPushButton::clicked, this, guard([this] { BtnApplyClick(); }));
    SetButtonResult(BtnOk, mrOk);
    SetButtonResult(BtnCancel, mrCancel);
}

// ---------------------------------------------------------------------------
// Handlers

void TToolsDlg::FormCreate() {
    PageControl->setCurrentWidget(GgPage);
    const TStringList& readers = FMain.DataStore.Readers();
    for (int i = 0; i < readers.Count(); ++i)
        RR->addItem(QString::fromStdString(readers.Strings(i)));
    RRSaveMemory->setChecked(FMain.DataStore.SaveMemory());
    RecentFilesCount->setValue(
        FMain.MenuItem("RecentFilesMenu")->Visible() ? FMain.RecentManager.Capacity() : 0);
    if (FBoxer) {
        BxCols->setValue(FBoxer->ColCount());
        BxRows->setValue(FBoxer->RowCount());
        BxRight->setChecked((FBoxer->MarkBtns & ssRight) != 0);
        BxLeft->setChecked((FBoxer->MarkBtns & ssLeft) != 0);
        // A NUL mark shows as an empty field rather than as a control character.
        BxMark->setText(FBoxer->MarkChar == '\0' ? QString()
                                                 : QString(QChar::fromLatin1(FBoxer->MarkChar)));
        GgSMPoints->setValue(FBoxer->SpeedPoints);
    }
    // Missing or unreadable, the box keeps its designed tick.
    Compress->setChecked(FMain.Storage.StoredBool("Compress", Compress->isChecked()));
    // Selects the first reader; on an empty list no row is selected.
    RR->setCurrentRow(0);
    RRRemove->setEnabled(RR->count() > 0);
    BtnApply->setEnabled(false);
}

void TToolsDlg::NoRepaintBox() {
    // FBoxerUpdating makes Updating run only once per dialog session, to match the single Updated
    // in FormClose.
    if (FBoxer && !FBoxerUpdating) {
        FBoxer->Updating();
        FBoxerUpdating = true;
    }
    BtnApply->setEnabled(true);
}

void TToolsDlg::ApplyTrue() {
    BtnApply->setEnabled(true);
}

void TToolsDlg::BtnApplyClick() {
    const int recentCount = RecentFilesCount->value();
    FMain.RecentManager.SetCapacity(recentCount);
    TMenuItem* recentMenu = FMain.MenuItem("RecentFilesMenu");
    // A count of 0 hides the menu, and the separator follows the menu's visibility.
    recentMenu->SetVisible(recentCount != 0);
    FMain.MenuItem("RecentSep")->SetVisible(recentMenu->Visible());

    FMain.DataStore.SetSaveMemory(RRSaveMemory->isChecked());
    TStringList readers;
    // Readers are saved in the order shown, which the up and down arrows change.
    for (int i = 0; i < RR->count(); ++i)
        readers.Add(ReaderAt(i));
    FMain.DataStore.SetReaders(readers);

    if (FBoxer) {
        FBoxer->MarkBtns = static_cast<TShiftState>((BxRight->isChecked() ? ssRight : 0) |
                                                    (BxLeft->isChecked() ? ssLeft : 0));
        const QString mark = BxMark->text();
        // An empty field stores a space; the validator limits the field to printable ASCII, so
        // toLatin1 returns that character unchanged.
        FBoxer->MarkChar = mark.isEmpty() ? ' ' : mark.at(0).toLatin1();
        FBoxer->SpeedPoints = GgSMPoints->value();
        // The spin ranges of 1..30 fit the byte the casts produce.
        FBoxer->SetGrid(static_cast<std::uint8_t>(BxCols->value()),
                        static_cast<std::uint8_t>(BxRows->value()));
    }
    FMain.Storage.SetStoredBool("Compress", Compress->isChecked());
    BtnApply->setEnabled(false);
}

void TToolsDlg::FormClose() {
    // The boxer paints once, with everything that was applied meanwhile.
    if (FBoxerUpdating && FBoxer && FBoxer->IsUpdating())
        FBoxer->Updated();
    // Reset so a second call, such as the destructor's after a hide, does nothing.
    FBoxerUpdating = false;
}

void TToolsDlg::RRRemoveClick() {
    // takeItem returns null for row -1, and deleting null does nothing.
    delete RR->takeItem(RR->currentRow());
    RR->setCurrentRow(0);
    RRRemove->setEnabled(RR->count() > 0);
    BtnApply->setEnabled(true);
}

void TToolsDlg::RRMoveItem(int tag) {
    const int from = RR->currentRow();
    const int to = from + tag;
    // Moving the first row up or the last row down is ignored: from 0 with tag -1 gives to -1.
    if (from < 0 || to < 0 || to >= RR->count())
        return;
    RR->insertItem(to, RR->takeItem(from));
    RR->setCurrentRow(to);
    BtnApply->setEnabled(true);
}

void TToolsDlg::RRPropsClick() {
    const int row = RR->currentRow();
    if (row < 0)
        return;
    if (CtrlHeld()) {
        // The about box names the library the store itself uses at this
        // position; one loaded only to be named is let go again.
        TDataStore& store = FMain.DataStore;
        // A row added in the dialog but not yet applied has no library in the store, so nothing is
        // shown.
        if (row >= store.Readers().Count())
            return;
        bool justLoaded = false;
        const TModuleHandle module = store.ReaderLibrary(row, justLoaded);
        // The destructor unloads the library on every way out of this block, including an
        // exception from ShowAbout.
        struct TUnload {
            TDataStore& Store;
            int Row;
            bool Loaded;
            ~TUnload() {
                if (Loaded)
                    Store.UnloadReader(Row);
            }
        } unload{store, row, justLoaded};
        ShowAbout(HandleOf(this), module);
        return;
    }
    if (!FMain.DataStore.TestReader(ReaderAt(row), true))
        MessageBox(HandleOf(this), IncompatibleReader, ApplicationTitle(),
                   MB_OK | MB_ICONINFORMATION);
}

void TToolsDlg::RRAddClick() {
    // Ctrl scans a folder; otherwise a single file is picked. A cancelled choice leaves Apply and
    // Remove as they were.
    if (!(CtrlHeld() ? ScanFolderForReaders() : AddReaderFromFile()))
        return;
    BtnApply->setEnabled(true);
    RRRemove->setEnabled(RR->count() > 0);
}

void TToolsDlg::FormDblClick() {
    // The checks are refreshed from the main form's debug flags on every double-click, with or
    // without Ctrl.
    if (CtrlHeld())
        PageControl->setTabVisible(PageControl->indexOf(DebugPage), true);
    zzzShowCtrlTab->setChecked(FMain.Debug.ShowCtrlTab);
    zzzShowActiveControlOnCtrlShiftAltF1->setChecked(FMain.Debug.ShowActiveControlOnCtrlShiftAltF1);
}

// ---------------------------------------------------------------------------
// Adding readers

bool TToolsDlg::ScanFolderForReaders() {
    std::string folder = ProgramFolder();
    // SelectDirectory starts at the program folder and replaces folder with the choice.
    if (!SelectDirectory(this, "Select Folder with Readers", folder))
        return false;
    TStringList found;
    if (!FindFiles(folder, "*.dlr", found))
        return false;
    // The found files are appended after this index, so later passes can tell new rows from old
    // ones.
    const int first = RR->count();
    for (int i = 0; i < found.Count(); ++i)
        RR->addItem(QString::fromStdString(found.Strings(i)));
    // Walks backwards so deletions never shift rows still to be visited. A new row whose path
    // already appears earlier, as IndexOfReader finds it, is removed: with [a, b] listed and [b,
    // c] found, row 2 (b) matches row 1 and goes.
    for (int i = RR->count() - 1; i >= first; --i)
        if (IndexOfReader(ReaderAt(i)) < i)
            delete RR->takeItem(i);
    // Old entries too: a listed library that no longer loads is dropped.
    for (int i = RR->count() - 1; i >= 0; --i)
        if (!FMain.DataStore.TestReader(ReaderAt(i), false))
            delete RR->takeItem(i);
    RR->setCurrentRow(0);
    return true;
}

bool TToolsDlg::AddReaderFromFile() {
    if (!RRGetOne.Execute(this))
        return false;
    const std::string path = RRGetOne.FileName;
    // The next file dialog opens in the folder of the chosen file.
    RRGetOne.InitialDir = ExtractFilePath(path);
    const int index = IndexOfReader(path);
    // A path already listed moves to the end rather than appearing twice.
    if (index < 0)
        RR->addItem(QString::fromStdString(path));
    else
        RR->addItem(RR->takeItem(index));
    RR->setCurrentRow(RR->count() - 1);
    // The new last row is selected first, so the properties action acts on the added reader.
    RRPropsClick();
    return true;
}

int TToolsDlg::IndexOfReader(const std::string& path) const {
    // Returns the first match, or -1 when none matches.
    for (int i = 0; i < RR->count(); ++i)
        if (SameText(ReaderAt(i), path))
            return i;
    return -1;
}

std::string TToolsDlg::ReaderAt(int row) const {
    // row must lie within 0..count-1, since item returns null outside that range.
    return RR->item(row)->text().toStdString();
}

// ---------------------------------------------------------------------------
// Events

void TToolsDlg::hideEvent(QHideEvent* event) {
    TPlaceForm::hideEvent(event);
    // ShowModal hides the dialog whichever way it ended; a minimised window
    // (a spontaneous hide) has not closed.
    if (!event->spontaneous())
        Guarded([this] { FormClose(); });
}

void TToolsDlg::mouseDoubleClickEvent(QMouseEvent* event) {
    TPlaceForm::mouseDoubleClickEvent(event);
    // The base handler runs first, then FormDblClick through Guarded.
    Guarded([this] { FormDblClick(); });
}

} // namespace velmora::host
