// The add-on host: finds the add-ons of the program folder at start-up,
// loads them, places the commands they register in the main menu by group
// index, calls their routines when those commands are chosen, keeps their
// Windows-menu entries numbered, and unloads them at the end.
#pragma once

#include "qelAddon.h"
#include "qelMenus.h"

#include <string>

namespace velmora::host {

class TMainForm;

// A menu item an add-on registered. Freeing it (the add-on may) removes it
// from the host's records, and from the Windows menu, which is renumbered.
class TAddonMenu : public TMenuItem {
public:
    using TMenuItem::TMenuItem;
    ~TAddonMenu() override;
    // The item's own click, then the add-on's routine with the viewer in
    // front and the data store.
    void Click() override;
};

// Loads every library of folder (the program folder by default) with the
// platform's library suffix, in name order, naming each on the splash;
// those without InitAddon are freed again. The host window receives the
// registrations.
void LoadAddons(TMainForm& host, const std::string& folder = {});
// One library; false when it cannot be loaded, has no InitAddon, or its
// InitAddon throws (then what it registered is removed, the library freed
// and the error shown).
bool LoadAddon(const std::string& path);
TMenuItem* RegisterAddonMenu(const unsigned char* caption, TAddonClickProc click,
                             const std::int32_t* groups, std::int32_t highIndex);
// Numbers the entries after miCtrlTab "&1 " to "&9 ", "&A " to "&Z ", then none.
void RenumberWindowsMenu();
// The end of the program, in an order in which no add-on code runs after
// its library is gone: the remaining add-on items are freed (their windows
// are closed by then), then the libraries, in load order.
void UnloadAddons();
int LoadedAddons();
// The main window is going: registrations and renumbering stop.
void ForgetAddonHost(const TMainForm* host);

} // namespace velmora::host
