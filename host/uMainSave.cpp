// Save and Save As: the blocks go to a native data file through the saver
// module, or to an NWB file through the NWB writer, either loaded for each
// save and freed right after.
#include "uMain.h"

#include "qelHooks.h"
#include "qelSaver.h"
#include "qelSysUtils.h"

#include <QLabel>

#include <algorithm>

namespace velmora::host {

namespace {

constexpr const char* NoName = "%NONAME";
// The save dialog's filter of NWB files (1-based).
constexpr int NwbFilter = 2;

// The save target with nothing opened is the save dialog's folder followed
// by a placeholder; the placeholder becomes "NONAME" in that folder. Only
// the placeholder is turned into a separator: a "%" in a real folder or file
// name is kept, or the file would go somewhere else.
std::string ResolveNoName(const std::string& name) {
    const std::string placeholder = NoName;
    if (name.size() < placeholder.size() ||
        name.compare(name.size() - placeholder.size(), std::string::npos, placeholder) != 0)
        return name;
    std::string folder = name.substr(0, name.size() - placeholder.size());
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + "NONAME";
}

// A file saved as NWB stays one; anything else gets the native extension.
std::string SaveExtension(const std::string& name, const std::string& defaultExt) {
    return IsNwbFileName(name) ? ".nwb" : "." + defaultExt;
}

} // namespace

void TMainForm::miSaveClick(bool fromMenu) {
    if (DataStore.Count() == 0)
        return; // a file of no block is never written
    std::string name = DataStore.FileName;
    if (name.empty())
        name = DlgSave.InitialDir + NoName;
    DataStore.FileName =
        ChangeFileExt(ResolveNoName(name), SaveExtension(name, DlgSave.DefaultExt));
    // The menu's Save asks for a name when the file is new; an existing
    // file is replaced without a question.
    if (fromMenu && !FileExists(DataStore.FileName)) {
        miSaveAsClick();
        return;
    }
    const TSaveOutcome outcome =
        SaveThroughSaver(DataStore, DataStore.FileName, CompressChoice(), [this] {
            if (Boxer->Block())
                Boxer->SaveViewState(Boxer->Block());
        });
    if (outcome == TSaveOutcome::Written || outcome == TSaveOutcome::NotWritten)
        RecentManager.Add(DataStore.FileName);
    if (outcome == TSaveOutcome::Written) {
        NoteUnchanged();
        // A save shows no window of its own; the status bar says it happened.
        SBMessage->setText(QString::fromStdString("Saved " + ExtractFileName(DataStore.FileName)));
    } else {
        SBMessage->setText(QStringLiteral("Not saved"));
    }
}

TMainForm::TBlockEdits TMainForm::EditsOf(const TBlock& block) {
    TBlockEdits edits{block.Name, block.Save, {}, block.BaseRange};
    for (int i = 0; i < block.Count(); ++i)
        edits.Marks.push_back(block.Items(i)->Marked);
    return edits;
}

void TMainForm::NoteUnchanged(int fromIndex) {
    if (fromIndex <= 0) {
        FUnchanged.clear();
        FMarkedNew.clear();
    }
    for (int i = std::max(fromIndex, 0); i < DataStore.Count(); ++i)
        FUnchanged.emplace_back(DataStore.Items(i), EditsOf(*DataStore.Items(i)));
}

bool TMainForm::Modified() const {
    // A block with no record was made here, by an add-on, and is in no file.
    for (int i = 0; i < DataStore.Count(); ++i) {
        const TBlock* block = DataStore.Items(i);
        const auto kept = std::find_if(FUnchanged.begin(), FUnchanged.end(),
                                       [block](const auto& record) { return record.first == block; });
        if (kept == FUnchanged.end() || !(EditsOf(*block) == kept->second))
            return true;
    }
    return false;
}

void TMainForm::MarkNewBlocksForSaving() {
    if (DataStore.Count() == 0)
        FMarkedNew.clear(); // the blocks are gone; their addresses may come again
    // A save writes the marked blocks, or all when none is marked: with no
    // mark anywhere the new block is saved as it is, and marking it alone
    // would leave the others out.
    bool anyMarked = false;
    for (int i = 0; i < DataStore.Count(); ++i)
        anyMarked = anyMarked || DataStore.Items(i)->Save;
    for (int i = 0; i < DataStore.Count() && anyMarked; ++i) {
        TBlock* block = DataStore.Items(i);
        const auto read = std::find_if(FUnchanged.begin(), FUnchanged.end(),
                                       [block](const auto& record) { return record.first == block; });
        if (read != FUnchanged.end() ||
            std::find(FMarkedNew.begin(), FMarkedNew.end(), block) != FMarkedNew.end())
            continue;
        block->Save = true;
        FMarkedNew.push_back(block);
    }
}

bool TMainForm::QuerySaveChanges() {
    if (!Modified())
        return true;
    const std::string name =
        DataStore.FileName.empty() ? std::string("NONAME") : ExtractFileName(DataStore.FileName);
    switch (MessageBox(this, "Save changes to " + name + "?", ApplicationTitle(),
                       MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDYES:
        // A save that was cancelled or failed keeps the blocks.
        miSaveClick(true);
        return !Modified();
    case IDNO:
        return true;
    default:
        return false;
    }
}

void TMainForm::miSaveAsClick() {
    if (DataStore.Count() == 0)
        return;
    if (!DataStore.FileName.empty()) {
        std::string folder = DlgSave.InitialDir;
        if (!folder.empty() && folder.back() != '/')
            folder += '/';
        DlgSave.FileName = ChangeFileExt(folder + ExtractFileName(DataStore.FileName),
                                         SaveExtension(DataStore.FileName, DlgSave.DefaultExt));
    }
    DlgSave.Title.clear();
    if (!DlgSave.Execute(this))
        return;
    std::string folder = ExtractFilePath(DlgSave.FileName);
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    DlgSave.InitialDir = folder;
    DataStore.FileName =
        ChangeFileExt(DlgSave.FileName, DlgSave.FilterIndex == NwbFilter
                                            ? ".nwb"
                                            : SaveExtension(DlgSave.FileName, DlgSave.DefaultExt));
    SetCaptionForFile();
    miSaveClick(false);
}

} // namespace velmora::host
