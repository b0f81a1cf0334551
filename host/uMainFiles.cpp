// The file commands of the main window: open, reopen, append, step through
// a list, close and recent files, and how what was read is shown.
#include "uMain.h"

#include "qelHooks.h"
#include "qelMapping.h"
#include "qelSysUtils.h"

#include <QApplication>
#include <QLabel>

#include <algorithm>

namespace velmora::host {

void SortFileList(std::vector<std::string>& files) {
    std::stable_sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        const QString left = QString::fromStdString(a), right = QString::fromStdString(b);
        const int blind = left.compare(right, Qt::CaseInsensitive);
        return blind != 0 ? blind < 0 : left < right;
    });
}

namespace {

bool CtrlHeld() {
    return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
}

} // namespace

void TMainForm::SetCaptionForFile() {
    setWindowTitle(QString::fromStdString(ApplicationTitle() + " - " + DataStore.FileName));
}

void TMainForm::OpenFiles(const std::vector<std::string>* list, int filterIndex, bool append) {
    SBMessage->clear();
    if (!list) {
        DataStore.FileName.clear();
        setWindowTitle(QString::fromStdString(ApplicationTitle()));
        Boxer->SetBlock(nullptr);
        DataStore.Clear();
        NoteUnchanged();
        return;
    }
    const int preferredReader = DataStore.ReaderOfFilterIndex(filterIndex);
    const std::vector<std::string> files = *list; // the list may be the dialog's own
    if (!append) {
        DataStore.FileName = files.size() == 1 ? files.front()
                             : files.empty()   ? std::string()
                                               : ExtractFilePath(files.front()) + "COLLECTION";
        DlgOpen.InitialDir = ExtractFilePath(DataStore.FileName);
        Boxer->SetBlock(nullptr);
        DataStore.Clear();
        ProcessMessages();
    }
    const int first = DataStore.Count();
    const TBlock* shown = Boxer->Block();
    SetCaptionForFile();
    const bool rename = append || files.size() >= 2;
    // A reader that fails on one file costs that file, not the others; the
    // store says why.
    for (const std::string& file : files)
        Guarded([&] { DataStore.ReadDataFile(file, rename, preferredReader); });
    BlocksRead(append ? first : 0);
    // An append that read nothing leaves the view on the block it showed.
    if (append && DataStore.Count() == first && shown)
        ShowBlock(DataStore.IndexOf(shown));
    else
        ShowBlock(std::min(first, DataStore.Count() - 1));
    FocusTraces();
}

// The blocks from first on were just read: a stored view that shows nothing
// is fitted, and they are as their files hold them.
void TMainForm::BlocksRead(int first) {
    for (int i = first; i < DataStore.Count(); ++i)
        FitViewIfEmpty(DataStore.Items(i));
    NoteUnchanged(first);
}

void TMainForm::FocusTraces() {
    // Who opened a file wants to page through it: Page Down and End go to
    // the boxer at once.
    if (DataStore.Count() > 0 && isVisible())
        Boxer->setFocus(Qt::OtherFocusReason);
}

void TMainForm::ShowBlock(int index) {
    if (Boxer->Block())
        Boxer->SaveViewState(Boxer->Block());
    if (DataStore.Count() == 0) {
        Boxer->SetBlock(nullptr);
    } else {
        TBlock* block = DataStore.Items(std::clamp(index, 0, DataStore.Count() - 1));
        Boxer->LoadViewState(block);
        Boxer->SetBlock(block);
    }
    Grid->SetRowCount(DataStore.Count() == 0 ? 2 : DataStore.Count() + 1);
    Grid->FocusCell(1, index < 0 ? 1 : index + 1);
    Grid->Invalidate();
    UpdateFileCommands();
}

void TMainForm::UpdateFileCommands() {
    // Nothing loaded is nothing to save or close; the file list is what
    // Reopen reads again.
    const bool loaded = DataStore.Count() > 0;
    for (const char* name : {"miSave", "miSaveAs", "miFileClose", "miExportFigure"})
        MenuItem(name)->SetEnabled(loaded);
    MenuItem("miFileReopen")->SetEnabled(!DlgOpen.Files.empty());
}

bool TMainForm::CloseAdditionalWindows(bool ask) {
    TMenuItem* windows = MenuItem("miWindows");
    const int ctrlTab = windows->IndexOf(MenuItem("miCtrlTab"));
    if (windows->Count() <= ctrlTab + 1)
        return true;
    if (ask && MessageBox(this, "All additional windows will be closed! Continue?",
                          ApplicationTitle(), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return false;
    QWidget* previous = nullptr;
    while (windows->Count() > ctrlTab + 1) {
        TMenuItem* entry = windows->Items(windows->Count() - 1);
        auto* window = reinterpret_cast<QWidget*>(entry->Tag);
        // An entry whose window is gone already is dropped, not closed.
        if (!QApplication::topLevelWidgets().contains(window)) {
            windows->Delete(windows->Count() - 1);
            continue;
        }
        if (window == previous)
            return false;
        previous = window;
        window->close();
    }
    return true;
}

void TMainForm::miFileOpenClick() {
    MenuItem("miFileNext")->Tag = 0;
    DlgOpen.Title = "Open";
    if (!DlgOpen.Execute(this) || !QuerySaveChanges() || !CloseAdditionalWindows(true))
        return;
    SortFileList(DlgOpen.Files);
    OpenFiles(&DlgOpen.Files, DlgOpen.FilterIndex, false);
}

void TMainForm::miFileReopenClick() {
    if (DlgOpen.Files.empty() || !QuerySaveChanges() || !CloseAdditionalWindows(true))
        return;
    TMenuItem* next = MenuItem("miFileNext");
    if (next->Tag != 0) {
        if (next->Tag > 1)
            --next->Tag;
        miFileNextClick();
        return;
    }
    OpenFiles(&DlgOpen.Files, DlgOpen.FilterIndex, false);
}

void TMainForm::miFileAppendClick() {
    MenuItem("miFileNext")->Tag = 0;
    const std::vector<std::string> remembered = DlgOpen.Files;
    const int rememberedIndex = DlgOpen.FilterIndex;
    DlgOpen.Title = "Append";
    if (DlgOpen.Execute(this)) {
        SortFileList(DlgOpen.Files);
        OpenFiles(&DlgOpen.Files, DlgOpen.FilterIndex, !remembered.empty());
    }
    // Reopen still reads the files of the last open command.
    if (!remembered.empty()) {
        DlgOpen.Files = remembered;
        DlgOpen.FilterIndex = rememberedIndex;
    }
}

void TMainForm::miFileNextClick() {
    if (!QuerySaveChanges() || !CloseAdditionalWindows(true))
        return;
    TMenuItem* next = MenuItem("miFileNext");
    const auto count = static_cast<std::intptr_t>(DlgOpen.Files.size());
    if (next->Tag == count + 1 || next->Tag > count || next->Tag < 0)
        next->Tag = 0;
    DlgOpen.Title = "Open Files in order";
    if (next->Tag == 0 || DlgOpen.Files.empty()) {
        if (!DlgOpen.Execute(this) || DlgOpen.Files.empty()) {
            next->Tag = 0;
            return;
        }
        SortFileList(DlgOpen.Files);
        next->Tag = 1;
    }
    Boxer->SetBlock(nullptr);
    DataStore.Clear();
    DataStore.FileName = DlgOpen.Files[static_cast<std::size_t>(next->Tag - 1)];
    SetCaptionForFile();
    // Stepping through a list, a file that fails is said in a plain box.
    Guarded([&] {
        DataStore.ReadDataFile(DataStore.FileName, false,
                               DataStore.ReaderOfFilterIndex(DlgOpen.FilterIndex), false);
    });
    BlocksRead(0);
    SBMessage->clear();
    ShowBlock(0);
    FocusTraces();
    ++next->Tag;
}

void TMainForm::miFileCloseClick() {
    if (!QuerySaveChanges())
        return;
    CloseAdditionalWindows(false);
    OpenFiles(nullptr, 0, false);
}

void TMainForm::RecentManagerClick(const std::string& name) {
    const bool append = CtrlHeld();
    if ((!append && !QuerySaveChanges()) || !CloseAdditionalWindows(true))
        return;
    DlgOpen.Files = {name};
    OpenFiles(&DlgOpen.Files, DlgOpen.FilterIndex, append);
}

void TMainForm::TellChangedFiles() {
    if (FTellingChange)
        return;
    // The message waits for the user while the timer goes on ticking.
    FTellingChange = true;
    try {
        for (std::string path = TakeChangedFile(); !path.empty(); path = TakeChangedFile())
            MessageBox(this,
                       Format("%s changed on disk while it was open: it is shorter now, and its samples "
                              "past the new end read as zeros. Open it again to see what it holds.",
                              path),
                       ApplicationTitle(), MB_OK | MB_ICONWARNING);
    } catch (...) {
        FTellingChange = false;
        throw;
    }
    FTellingChange = false;
}

} // namespace velmora::host
