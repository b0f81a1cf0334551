#include "uCOM.h"

#include "qelHooks.h"
#include "qelModule.h"
#include "qelReader.h"
#include "qelSysUtils.h"
#include "qelTools.h"
#include "qelViewer.h"
#include "uMain.h"
#include "uSplash.h"

#include <QApplication>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace velmora::host {

namespace {

// The host's records: the add-on libraries in load order, and every item
// an add-on registered with its routine (null when it has none). A static
// that outlives the main window, so freeing a remaining item at the very
// end still finds the records.
struct TAddonRecords {
    TMainForm* Host = nullptr;
    std::vector<TModuleHandle> Libraries;
    std::vector<std::pair<TAddonMenu*, TAddonClickProc>> Items;
};

TAddonRecords& Records() {
    static TAddonRecords records;
    return records;
}

auto FindItem(const TMenuItem* item) {
    auto& items = Records().Items;
    return std::find_if(items.begin(), items.end(),
                        [item](const auto& entry) { return entry.first == item; });
}

// The position of the first item whose group index is above group: the new
// item joins the end of its group.
int PositionAfterGroup(const TMenuItem* menu, int group) {
    int position = 0;
    while (position < menu->Count() && menu->Items(position)->GroupIndex() <= group)
        ++position;
    return position;
}

TMenuItem* WindowsMenu() {
    TMainForm* host = Records().Host;
    return host ? host->MenuItem("miWindows") : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// TAddonMenu

TAddonMenu::~TAddonMenu() {
    const auto entry = FindItem(this);
    if (entry != Records().Items.end())
        Records().Items.erase(entry);
    // Leave the parent first, so the renumbering sees the entries that stay.
    TMenuItem* parent = Parent();
    if (!parent)
        return;
    try {
        parent->Remove(this).release();
        if (parent == WindowsMenu())
            RenumberWindowsMenu();
    } catch (...) {
        // A menu being torn down; nothing is left to renumber.
    }
}

void TAddonMenu::Click() {
    TMenuItem::Click();
    // The item's own handler may have freed it.
    const auto entry = FindItem(this);
    TMainForm* host = Records().Host;
    if (entry == Records().Items.end() || !entry->second || !host)
        return;
    QWidget* front = QApplication::activeWindow();
    TCustomViewer* viewer = front ? FindViewer(front) : nullptr;
    entry->second(this, viewer, &host->DataStore);
}

// ---------------------------------------------------------------------------
// Loading

void LoadAddons(TMainForm& host, const std::string& folder) {
    Records().Host = &host;
    TStringList found;
    FindFiles(folder.empty() ? ProgramFolder() : IncludeTrailingPathDelimiter(folder), "*.so",
              found);
    // In name order whatever the case, so "Framer.so" does not come before
    // "analysis.so" (and their menu items stay in the same order).
    std::vector<std::string> paths;
    for (int i = 0; i < found.Count(); ++i)
        paths.push_back(found.Strings(i));
    SortFileList(paths); // one folder: the paths sort as their names
    for (const std::string& path : paths) {
        SetSplashStatus("Loading extention " + ExtractFileName(path) + "...");
        if (LoadAddon(path))
            ++LoadedAddonCount();
    }
    SetSplashStatus("");
}

bool LoadAddon(const std::string& path) {
    TModuleHandle module = LoadModule(path);
    if (!module)
        return false;
    auto init = reinterpret_cast<TInitAddonProc>(GetProcAddress(module, "InitAddon"));
    if (!init) {
        FreeModule(module);
        return false;
    }
    const std::size_t registeredBefore = Records().Items.size();
    try {
        init(ApplicationHandle(), &RegisterAddonMenu);
    } catch (...) {
        // An add-on that fails to start is skipped, not the program: what it
        // registered goes before its code does.
        const std::exception_ptr error = std::current_exception();
        while (Records().Items.size() > registeredBefore)
            delete Records().Items.back().first;
        FreeModule(module);
        ShowException(error);
        return false;
    }
    Records().Libraries.push_back(module);
    return true;
}

TMenuItem* RegisterAddonMenu(const unsigned char* caption, TAddonClickProc click,
                             const std::int32_t* groups, std::int32_t highIndex) {
    TMainForm* host = Records().Host;
    if (!host || !caption || !groups || highIndex < 0)
        return nullptr;
    // Nothing is thrown back into the add-on: a path that leads nowhere (a
    // level where no item has a group index at or below the one asked for)
    // gives null, as an item that cannot be made does.
    try {
        const std::string text = LoadShortString(caption);
        TMenuItem* parent = host->MM->Items();
        int position = PositionAfterGroup(parent, groups[0]);
        if (highIndex > 0) {
            parent = parent->Items(position - 1);
            for (std::int32_t k = 1; k < highIndex; ++k)
                parent = parent->Items(PositionAfterGroup(parent, groups[k]) - 1);
            position = PositionAfterGroup(parent, groups[highIndex]);
            if (text == "-") {
                // A separator already closing the group is shared.
                for (int i = position - 1;
                     i >= 0 && parent->Items(i)->GroupIndex() == groups[highIndex]; --i)
                    if (parent->Items(i)->Caption() == "-")
                        return parent->Items(i);
            }
        }
        auto item = std::make_unique<TAddonMenu>();
        item->SetGroupIndex(groups[highIndex]);
        item->SetCaption(text);
        // Recorded once it is in the menu: an item that could not be placed
        // is freed and never was a registration.
        TAddonMenu* added = item.get();
        parent->Insert(position, std::move(item));
        Records().Items.emplace_back(added, click);
        if (groups[0] == 9 && highIndex >= 1 && groups[1] == 90)
            RenumberWindowsMenu();
        return added;
    } catch (...) {
        return nullptr;
    }
}

void RenumberWindowsMenu() {
    TMenuItem* windows = WindowsMenu();
    if (!windows)
        return;
    const int ctrlTab = windows->IndexOf(Records().Host->MenuItem("miCtrlTab"));
    for (int i = ctrlTab + 1; i < windows->Count(); ++i) {
        TMenuItem* entry = windows->Items(i);
        std::string caption = entry->Caption();
        if (!caption.empty() && caption.front() == '&')
            caption.erase(0, std::min<std::size_t>(3, caption.size()));
        entry->SetCaption(AccelPrefix(i - ctrlTab) + caption);
    }
}

void UnloadAddons() {
    auto& records = Records();
    while (!records.Items.empty())
        delete records.Items.back().first;
    for (TModuleHandle module : records.Libraries)
        FreeModule(module);
    records.Libraries.clear();
    records.Host = nullptr;
}

void ForgetAddonHost(const TMainForm* host) {
    if (Records().Host == host)
        Records().Host = nullptr;
}

int LoadedAddons() {
    return LoadedAddonCount();
}

} // namespace velmora::host
