#include "qelRecentFiles.h"

#include "qelIni.h"
#include "qelTools.h"

#include <QAction>

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>

namespace velmora {

namespace {

constexpr const char* KeyPrefix = "Item";

std::string KeyOf(int index) {
    return KeyPrefix + std::to_string(index);
}

// N of a key "ItemN" (decimal digits only), or none. Longer numbers than any
// list could reach are refused rather than overflowed.
std::optional<int> IndexOfKey(const std::string& key) {
    const std::size_t prefix = std::char_traits<char>::length(KeyPrefix);
    if (key.size() <= prefix || key.size() > prefix + 9 || key.compare(0, prefix, KeyPrefix) != 0)
        return std::nullopt;
    int index = 0;
    for (std::size_t i = prefix; i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9')
            return std::nullopt;
        index = index * 10 + (key[i] - '0');
    }
    return index;
}

bool Storable(const std::string& name) {
    return !name.empty() && name.find_first_of("\r\n") == std::string::npos;
}

} // namespace

TRecentFiles::TRecentFiles(std::string section, int capacity)
    : FSection(std::move(section)), FCapacity(capacity) {}

TRecentFiles::~TRecentFiles() {
    // The entries call back into this manager.
    if (TMenuItem* menu = RecentMenu())
        menu->Clear();
}

TMenuItem* TRecentFiles::RecentMenu() const {
    // The item frees its action when it is freed.
    return FMenuAlive ? FMenu : nullptr;
}

void TRecentFiles::SetRecentMenu(TMenuItem* menu) {
    if (TMenuItem* old = RecentMenu(); old && old != menu)
        old->Clear();
    FMenu = menu;
    FMenuAlive = menu ? menu->Action() : nullptr;
    UpdateMenu();
}

void TRecentFiles::SetCapacity(int capacity) {
    FCapacity = capacity;
    Trim();
    UpdateMenu();
}

void TRecentFiles::Add(const std::string& name) {
    if (!Storable(name))
        return;
    std::erase(FNames, name);
    FNames.insert(FNames.begin(), name);
    Trim();
    UpdateMenu();
}

void TRecentFiles::Remove(const std::string& name) {
    if (std::erase(FNames, name) > 0)
        UpdateMenu();
}

void TRecentFiles::Clear() {
    FNames.clear();
    UpdateMenu();
}

void TRecentFiles::Load() {
    Load(*OpenPlacementIni());
}

void TRecentFiles::Save() const {
    auto ini = OpenPlacementIni();
    Save(*ini);
}

void TRecentFiles::Load(const TIniFile& ini) {
    std::map<int, std::string> stored; // by N, whatever order the file has
    for (const std::string& key : ini.ReadSection(FSection))
        if (const auto index = IndexOfKey(key))
            stored.emplace(*index, key);
    FNames.clear();
    for (const auto& [index, key] : stored) {
        if (Count() >= Limit())
            break;
        const std::string name = ini.ReadString(FSection, key, "");
        if (Storable(name) && std::find(FNames.begin(), FNames.end(), name) == FNames.end())
            FNames.push_back(name);
    }
    UpdateMenu();
}

void TRecentFiles::Save(TIniFile& ini) const {
    for (int i = 0; i < Count(); ++i)
        ini.WriteString(FSection, KeyOf(i), FNames[static_cast<std::size_t>(i)]);
    // Names of a longer list saved before, and keys of this kind that were
    // never ours; the rest of the section is left alone.
    for (const std::string& key : ini.ReadSection(FSection))
        if (const auto index = IndexOfKey(key);
            index && (*index >= Count() || key != KeyOf(*index)))
            ini.DeleteKey(FSection, key);
}

void TRecentFiles::Trim() {
    if (Count() > Limit())
        FNames.resize(static_cast<std::size_t>(Limit()));
}

void TRecentFiles::UpdateMenu() {
    TMenuItem* menu = RecentMenu();
    if (!menu)
        return;
    // Entries are reused rather than made anew: this runs from an entry's
    // own click when the handler adds the chosen name again.
    while (menu->Count() > Count())
        menu->Delete(menu->Count() - 1);
    for (int i = 0; i < Count(); ++i) {
        TMenuItem* entry =
            i < menu->Count() ? menu->Items(i) : menu->Add(std::make_unique<TMenuItem>());
        entry->OnClick = [this](TObject* sender) { EntryClick(sender); };
        entry->Tag = i;
        entry->SetCaption(AccelPrefix(i + 1) + EscapeHotkeys(FNames[static_cast<std::size_t>(i)]));
    }
    menu->SetEnabled(Count() > 0);
}

void TRecentFiles::EntryClick(TObject* sender) {
    const auto* entry = dynamic_cast<const TMenuItem*>(sender);
    if (!entry || entry->Tag < 0 || entry->Tag >= Count() || !OnClick)
        return;
    // Copies: the handler usually adds the name again, which reorders the
    // list and renames the entries.
    const std::string name = FNames[static_cast<std::size_t>(entry->Tag)];
    const auto handler = OnClick;
    handler(name);
}

} // namespace velmora
