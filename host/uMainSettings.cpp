// The main window's settings: what its form-settings storage keeps in the
// settings file, what the window restores and writes around it, and the
// options dialog.
#include "uMain.h"

#include "qelHooks.h"
#include "qelTools.h"
#include "uTools.h"

#include <QLabel>

namespace velmora::host {

namespace {

std::vector<std::string> ListOf(const TStringList& list) {
    std::vector<std::string> items;
    for (int i = 0; i < list.Count(); ++i)
        items.push_back(list.Strings(i));
    return items;
}

} // namespace

void TMainForm::BuildStorage() {
    Storage.SetVersion(1);
    Storage.AddString(
        "DlgOpen.InitialDir", [this] { return DlgOpen.InitialDir; },
        [this](const std::string& v) { DlgOpen.InitialDir = v; });
    Storage.AddInteger(
        "DlgOpen.FilterIndex", [this] { return DlgOpen.FilterIndex; },
        [this](std::int32_t v) { DlgOpen.FilterIndex = v; });
    Storage.AddString(
        "DlgSave.InitialDir", [this] { return DlgSave.InitialDir; },
        [this](const std::string& v) { DlgSave.InitialDir = v; });
    // Widths of the block list and of three status panels: a sane range
    // only, so a damaged file cannot hide a control or push others away.
    for (auto [entry, widget] : {std::pair{"Grid.Width", static_cast<QWidget*>(Grid)},
                                 {"SBMouse.Width", SBMouse},
                                 {"SBShift.Width", SBShift},
                                 {"SBScale.Width", SBScale}}) {
        Storage.AddInteger(
            entry, [widget] { return widget->width(); },
            [widget](std::int32_t v) {
                if (v > 0 && v <= 4000)
                    widget->resize(v, widget->height());
            });
    }
    Storage.AddBool(
        "DataStore.SaveMemory", [this] { return DataStore.SaveMemory(); },
        [this](bool v) { DataStore.SetSaveMemory(v); });
    Storage.AddStrings(
        "DataStore.Readers", [this] { return ListOf(DataStore.Readers()); },
        [this](const std::vector<std::string>& paths) {
            TStringList list;
            for (const std::string& path : paths)
                list.Add(path);
            DataStore.RestoreReaders(list);
        });
    Storage.AddInteger(
        "RecentManager.Capacity", [this] { return RecentManager.Capacity(); },
        [this](std::int32_t v) { RecentManager.SetCapacity(std::clamp(v, 0, 30)); });
    Storage.AddBool(
        "RecentFilesMenu.Visible", [this] { return MenuItem("RecentFilesMenu")->Visible(); },
        [this](bool v) { MenuItem("RecentFilesMenu")->SetVisible(v); });
    Storage.AddInteger(
        "Boxer.ColCount", [this] { return Boxer->ColCount(); },
        [this](std::int32_t v) {
            if (v >= 1 && v <= 30)
                Boxer->SetGrid(static_cast<std::uint8_t>(v), Boxer->RowCount());
        });
    Storage.AddInteger(
        "Boxer.RowCount", [this] { return Boxer->RowCount(); },
        [this](std::int32_t v) {
            if (v >= 1 && v <= 30)
                Boxer->SetGrid(Boxer->ColCount(), static_cast<std::uint8_t>(v));
        });
    // Speed mode and its point limit are kept too: users expect their
    // choice to stay.
    Storage.AddBool(
        "Boxer.SpeedMode", [this] { return Boxer->SpeedMode; },
        [this](bool v) { Boxer->SpeedMode = v; });
    Storage.AddInteger(
        "Boxer.SpeedPoints", [this] { return Boxer->SpeedPoints; },
        [this](std::int32_t v) {
            if (v >= 10 && v <= 10000)
                Boxer->SpeedPoints = v;
        });
    Storage.AddBool(
        "Boxer.ShowTime", [this] { return Boxer->ShowTime; },
        [this](bool v) { Boxer->ShowTime = v; });
    Storage.AddBool(
        "Boxer.ShowComment", [this] { return Boxer->ShowComment; },
        [this](bool v) { Boxer->ShowComment = v; });
    Storage.AddColWidths("Grid.ColWidths", Grid);
    Storage.DefineValue("Compress");
    Storage.OnRestorePlacement = [this] { StorageRestorePlacement(); };
    Storage.OnSavePlacement = [this] { StorageSavePlacement(); };
}

bool TMainForm::CompressChoice() const {
    return Storage.StoredBool("Compress", true);
}

void TMainForm::RestoreSettings() {
    // The capacity first: the list is read up to it, and a list kept with a
    // capacity above the default would otherwise come back cut short.
    Storage.Restore();
    RecentManager.Load();
}

void TMainForm::SaveSettings() {
    // Every key in one rewrite of the settings file.
    TIniBatch batch(PlacementIniName());
    Storage.Save();
    RecentManager.Save();
    batch.Commit();
}

void TMainForm::StorageRestorePlacement() {
    TMenuItem* recent = MenuItem("RecentFilesMenu");
    MenuItem("RecentSep")->SetVisible(recent->Visible());
    const std::string mark = OpenPlacementIni()->ReadString("TMainForm", "Boxer_MarkChar", "*");
    Boxer->MarkChar = mark.empty() ? '\0' : mark.front();
    miSpeedModeClick(false);
    MenuItem("miBlock_Comment")->SetChecked(Boxer->ShowComment);
    MenuItem("miBlock_Time")->SetChecked(Boxer->ShowTime);
    if (DataStore.Readers().Count() == 0)
        DataStore.DiscoverReaders();
    DataStore.BuildFilter();
    DlgOpen.Filter = DataStore.DialogFilter();
}

void TMainForm::StorageSavePlacement() {
    OpenPlacementIni()->WriteString("TMainForm", "Boxer_MarkChar",
                                    std::string(1, Boxer->MarkChar ? Boxer->MarkChar : ' '));
}

void TMainForm::miSetOptionsClick() {
    TToolsDlg dialog(*this);
    dialog.ShowModal();
}

} // namespace velmora::host
