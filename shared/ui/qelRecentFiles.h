// The recent-files menu manager: a list of file names, the most recent first,
// shown as numbered entries of a submenu and kept in the settings file.
#pragma once

#include "qelMenus.h"

#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class QAction;

namespace velmora {

class TIniFile;

// Entries of the submenu read "&1 /data/cell.abf", numbered as AccelPrefix
// numbers them; the submenu is enabled exactly while the list holds names.
// The manager owns every child of the submenu it is given.
//
// The list lives in a section the owner names, as keys Item0, Item1, ...
// (the most recent first) and nothing else, so the section may be one the
// owner shares with other keys. Reading takes the ItemN keys that are there,
// in the order of N, skips empty and repeated names and stops at the
// capacity; what else the section holds is ignored.
class QEL_EXPORT TRecentFiles {
public:
    static constexpr int DefaultCapacity = 10;

    explicit TRecentFiles(std::string section, int capacity = DefaultCapacity);
    ~TRecentFiles();
    TRecentFiles(const TRecentFiles&) = delete;
    TRecentFiles& operator=(const TRecentFiles&) = delete;

    const std::string& Section() const { return FSection; }

    // The submenu the names are shown in, or null. A menu freed before the
    // manager is noticed and left alone.
    TMenuItem* RecentMenu() const;
    void SetRecentMenu(TMenuItem* menu);

    // The capacity as set (the options dialog shows it back); the list keeps
    // at least one name whatever it is. Lowering it drops the oldest names.
    int Capacity() const { return FCapacity; }
    void SetCapacity(int capacity);

    int Count() const { return static_cast<int>(FNames.size()); }
    const std::vector<std::string>& Names() const { return FNames; }

    // Puts the name first; a name already listed moves there. An empty name,
    // or one with a line break (the settings file could not keep it), is
    // ignored.
    void Add(const std::string& name);
    void Remove(const std::string& name);
    void Clear();

    // The settings file of all modules (OpenPlacementIni).
    void Load();
    void Save() const;
    void Load(const TIniFile& ini);
    // Raises EWriteError when the file cannot be written.
    void Save(TIniFile& ini) const;

    // An entry was chosen; the name as it was added.
    std::function<void(const std::string& name)> OnClick;

private:
    int Limit() const { return FCapacity > 1 ? FCapacity : 1; }
    void Trim();
    void UpdateMenu();
    void EntryClick(TObject* sender);

    std::string FSection;
    int FCapacity;
    std::vector<std::string> FNames;
    TMenuItem* FMenu = nullptr; // belongs to a menu tree; valid while FMenuAlive is set
    QPointer<QAction> FMenuAlive;
};

} // namespace velmora
