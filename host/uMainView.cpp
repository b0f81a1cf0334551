// The view commands of the main window (mode, scale and shift, speed mode,
// time and comment), the status bar that reflects its boxer, its own keys,
// and switching between the program's windows.
#include "uMain.h"

#include "TraceDrawing.h"
#include "plotaux.h"
#include "qelHooks.h"
#include "qelModule.h"
#include "qelMyViewer.h"
#include "qelSysUtils.h"
#include "uSplash.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace velmora::host {

namespace {
// An address inside the program, to find its own module by.
void HostModuleMarker() {}

// The view of a block as the boxer would draw its first box.
TDrawParams BoxParams(const TBlock& block, const TBoxer& boxer) {
    TDrawParams params;
    params.CellWidth = boxer.CellWidth;
    params.CellHeight = boxer.CellHeight;
    params.ViewScale = block.ViewState().ViewScale;
    params.ViewShift = block.ViewState().ViewShift;
    params.ViewMode = block.ViewState().ViewMode;
    params.YMin = block.YMin;
    params.YMax = block.YMax;
    return params;
}

// What a viewer's texts take of its boxes' height (the label lines, the
// time axis's numbers), and a margin: Fit to Data keeps the traces clear
// of them.
TFitRoom FitRoomOf(TCustomViewer& viewer) {
    TFitRoom room;
    auto* boxes = dynamic_cast<TMyViewer*>(&viewer);
    if (!boxes || viewer.CellHeight <= 0)
        return room;
    const QRect free = boxes->PlotArea(viewer.ItemIndex, 0, 0);
    const double height = viewer.CellHeight, margin = 0.03;
    room.Top = free.top() / height + margin;
    room.Bottom = (height - 1 - free.bottom()) / height + margin;
    return room;
}

} // namespace

std::vector<TBlock*> RecordingChannels(const TCustomStore& store, const TBlock* block) {
    if (!block)
        return {};
    const auto sameStarts = [](const TBlock& a, const TBlock& b) {
        if (a.Count() != b.Count())
            return false;
        for (int t = 0; t < a.Count(); ++t)
            if (a.Items(t)->Time != b.Items(t)->Time)
                return false;
        return true;
    };
    std::vector<TBlock*> channels;
    for (int i = 0; i < store.Count(); ++i) {
        TBlock* other = store.Items(i);
        if (other == block || (!block->SourceFile.empty() &&
                               other->SourceFile == block->SourceFile && sameStarts(*other, *block)))
            channels.push_back(other);
    }
    return channels;
}

std::string RecordingText(const TCustomStore& store, const TBlock* block) {
    if (!block || block->SourceFile.empty())
        return {};
    const std::vector<TBlock*> channels = RecordingChannels(store, block);
    std::string text = ExtractFileName(block->SourceFile);
    if (channels.size() > 1) {
        const auto at = std::find(channels.begin(), channels.end(), block) - channels.begin();
        text += Format(", channel %d of %d", int(at) + 1, int(channels.size()));
    }
    return text;
}

void TMainForm::miChannelsTogetherClick() {
    Boxer->SetChannelsTogether(!Boxer->ChannelsTogether());
}

void TMainForm::miOverlayClick() {
    Boxer->SetOverlay(!Boxer->Overlay());
}

void TMainForm::ShowReadout(const TMouseReadout& readout) {
    SBMouse->setText(ReadoutText(Boxer->Block(), readout));
}

void TMainForm::miFitToDataClick() {
    TCustomViewer* viewer = GetTargetViewer(true);
    if (!viewer)
        return;
    TFPoint scale, shift;
    if (viewer == Boxer && Boxer->UsesPanels()) {
        // Each channel fills its own panel, which has no texts of its own
        // but its name in a corner.
        const std::vector<TBlock*> channels = Boxer->StackedChannels();
        Boxer->Updating();
        for (std::size_t c = 0; c < channels.size(); ++c) {
            FitView(*channels[c], Boxer->ViewMode, scale, shift);
            if (channels[c] == Boxer->Block()) {
                Boxer->SetView(scale.X, scale.Y, shift.X, shift.Y);
            } else {
                channels[c]->ViewState().ViewScale.Y = scale.Y;
                channels[c]->ViewState().ViewShift.Y = shift.Y;
            }
        }
        Boxer->Updated();
        Boxer->SaveViewState(Boxer->Block());
        return;
    }
    FitView(*viewer->Block(), viewer->ViewMode, scale, shift, FitRoomOf(*viewer));
    viewer->SetView(scale.X, scale.Y, shift.X, shift.Y);
    if (viewer == Boxer)
        Boxer->SaveViewState(Boxer->Block());
}

void TMainForm::FitViewIfEmpty(TBlock* block) {
    if (!block || block->Count() == 0 || Boxer->CellWidth <= 0 || Boxer->CellHeight <= 0 ||
        DrawsInside(*block, BoxParams(*block, *Boxer)))
        return;
    TFPoint scale, shift;
    FitView(*block, block->ViewState().ViewMode, scale, shift, FitRoomOf(*Boxer));
    block->ViewState().ViewScale = scale;
    block->ViewState().ViewShift = shift;
    // The boxer may show the block already, with the view it had.
    if (Boxer->Block() == block)
        Boxer->SetView(scale.X, scale.Y, shift.X, shift.Y);
}

TCustomViewer* TMainForm::GetTargetViewer(bool checkEmpty) const {
    QWidget* front = QApplication::activeWindow();
    TCustomViewer* viewer = FindViewer(front ? front : const_cast<TMainForm*>(this));
    if (!viewer || (checkEmpty && viewer->IsEmpty()))
        return nullptr;
    return viewer;
}

void TMainForm::miViewClick(TMenuItem* item) {
    // The radio mark of the menu stays where it is: the mode belongs to the
    // viewer in front, which need not be the main boxer.
    if (TCustomViewer* viewer = GetTargetViewer(false))
        viewer->SetViewMode(static_cast<std::uint8_t>(item->Tag - 11));
}

void TMainForm::miScaleClick(TMenuItem* item) {
    TCustomViewer* viewer = GetTargetViewer(true);
    if (!viewer)
        return;
    const float step = 0.1f;
    switch (item->Tag) {
    case 0:
        viewer->Zoom(1, 2);
        break;
    case 1:
        viewer->Zoom(1, 0.5f);
        break;
    case 2:
        viewer->Zoom(2, 1);
        break;
    case 3:
        viewer->Zoom(0.5f, 1);
        break;
    case 4:
        viewer->ShiftBy(0, step);
        break;
    case 5:
        viewer->ShiftBy(0, -step);
        break;
    case 6:
        viewer->ShiftBy(-step, 0);
        break;
    case 7:
        viewer->ShiftBy(step, 0);
        break;
    case 8:
        viewer->SetView(1, 1, 0, 0);
        break;
    default:
        break;
    }
}

void TMainForm::miSpeedModeClick(bool fromMenu) {
    TCustomViewer* viewer = fromMenu ? GetTargetViewer(true) : Boxer;
    if (!viewer)
        return;
    if (fromMenu) {
        viewer->SpeedMode = !viewer->SpeedMode;
        viewer->Paint();
    }
    if (viewer == Boxer) {
        MenuItem("miSpeedMode")->SetChecked(Boxer->SpeedMode);
        SBSpeedMode->setText(Boxer->SpeedMode ? QStringLiteral("Speed mode") : QString());
    }
}

void TMainForm::miBlock_ShowClick(TMenuItem* item) {
    if (item->Tag == 1)
        Boxer->ShowTime = !Boxer->ShowTime;
    else if (item->Tag == 2)
        Boxer->ShowComment = !Boxer->ShowComment;
    else
        return;
    item->SetChecked(!item->Checked());
    Boxer->Paint();
}

void TMainForm::ShowInPanel(QLabel* panel, const QString& text) {
    panel->setText(text);
    const int needed = PanelWidthFor(panel, text);
    if (panel->width() >= needed)
        return;
    panel->resize(needed, panel->height());
    if (auto* bar = dynamic_cast<TAlignLayout*>(SB->layout()))
        bar->Realign();
}

void TMainForm::BoxerChange(TBlockViewerChange what) {
    switch (what) {
    case bvcMarks:
        if (Boxer->Block())
            Grid->InvalidateCell(2, DataStore.IndexOf(Boxer->Block()) + 1);
        break;
    case bvcViewMode: {
        static const char* const names[] = {"Real", "Linearised", "Normalised +", "Normalised -"};
        SBView->setText(Boxer->ViewMode < 4 ? QString::fromLatin1(names[Boxer->ViewMode])
                                            : QString());
        MenuItem("miChannelsTogether")->SetChecked(Boxer->ChannelsTogether());
        MenuItem("miOverlay")->SetChecked(Boxer->Overlay());
        break;
    }
    case bvcBlock:
        Boxer->SetChannels(RecordingChannels(DataStore, Boxer->Block()));
        if (!Boxer->Block()) {
            BlockPanel->setText(QStringLiteral("No Blocks"));
        } else {
            // A channel of a recording of several says so, and of which.
            const bool channel = Boxer->Channels().size() > 1;
            std::string text = (channel ? "Channel: " : "Block: ") + Boxer->Block()->Name;
            if (channel)
                text += " (" + RecordingText(DataStore, Boxer->Block()) + ")";
            BlockPanel->setText(QString::fromStdString(text));
        }
        // A block comes with the view mode it was last shown in.
        BoxerChange(bvcViewMode);
        ShowReadout({});
        [[fallthrough]];
    case bvcView:
        if (Boxer->Block()) {
            // Zoom as factors, shift in box widths and heights.
            ShowInPanel(SBScale, QString::fromStdString(Format("Zoom: time \u00d7%f, value \u00d7%f",
                                                               Boxer->ViewScale.X,
                                                               Boxer->ViewScale.Y)));
            ShowInPanel(SBShift, QString::fromStdString(Format(
                                     "Shift: time %f, value %f", Boxer->ViewShift.X,
                                     Boxer->ViewShift.Y)));
        } else {
            SBScale->clear();
            SBShift->clear();
        }
        Overview->Sync();
        break;
    case bvcItemIndex:
        Overview->Sync();
        break;
    default:
        break;
    }
}

void TMainForm::FormKeyDown(const QKeyEvent& event, QWidget* receiver) {
    if (event.key() == Qt::Key_Space && event.modifiers() == Qt::NoModifier && receiver == Boxer &&
        Boxer->ItemIndex >= 0) {
        Boxer->SetMarked(Boxer->ItemIndex, !Boxer->GetMarked(Boxer->ItemIndex));
        // The boxer reports no change of marks; the count in the list follows.
        BoxerChange(bvcMarks);
    }
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
    if (event.key() == Qt::Key_F1 && (event.modifiers() & ~Qt::KeypadModifier) == all &&
        QApplication::mouseButtons() == Qt::NoButton && Debug.ShowActiveControlOnCtrlShiftAltF1) {
        const QWidget* focused = QApplication::focusWidget();
        MessageBox(this, focused ? focused->objectName().toStdString() : std::string(),
                   ApplicationTitle(), MB_OK);
    }
}

void TMainForm::miWindowsCloseAllClick() {
    CloseAdditionalWindows(false);
}

void TMainForm::NoteActivation(QWidget* window) {
    // Windows freed since are dropped, so the record never outgrows the
    // windows that exist.
    const QWidgetList live = QApplication::topLevelWidgets();
    FActivation.erase(
        std::remove_if(FActivation.begin(), FActivation.end(),
                       [&](QWidget* known) { return known == window || !live.contains(known); }),
        FActivation.end());
    FActivation.insert(FActivation.begin(), window);
}

std::vector<QWidget*> TMainForm::ActivationOrder() const {
    // Only windows that still exist and are shown; hidden host forms and
    // progress windows are never activated, so they are not listed.
    const QWidgetList live = QApplication::topLevelWidgets();
    std::vector<QWidget*> order;
    for (QWidget* window : FActivation)
        if (live.contains(window) && window->isVisible())
            order.push_back(window);
    return order;
}

void TMainForm::miCtrlTabClick() {
    // The window furthest back comes to the front, so repeated presses walk
    // through every window of the program.
    const std::vector<QWidget*> order = ActivationOrder();
    QWidget* front = QApplication::activeWindow();
    QWidget* target = nullptr;
    for (auto it = order.rbegin(); it != order.rend() && !target; ++it)
        if (*it != front)
            target = *it;
    if (Debug.ShowCtrlTab && target) {
        const std::string className = target->metaObject()->className();
        setWindowTitle(QString::fromStdString(className + " [" +
                                              target->windowTitle().left(300).toStdString() + "]"));
    }
    if (!target)
        target = this;
    target->show();
    target->raise();
    target->activateWindow();
    NoteActivation(target);
}

void TMainForm::miHelpClick(TMenuItem* item) {
    if (item->Tag == 1)
        (new TSplash())->show();
    else
        ShowAbout(ApplicationHandle(),
                  ModuleOfAddress(reinterpret_cast<const void*>(&HostModuleMarker)));
}

} // namespace velmora::host
