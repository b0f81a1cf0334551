// Builders shared by the menu tests: items made in one call, the main
// window's menu as the program lays it out, and what the Qt menus show.
#pragma once

#include "qelMenus.h"

#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace velmora::test {

struct TItemDesign {
    std::string Caption;
    TShortCut ShortCut = {};
    int GroupIndex = 0;
    std::intptr_t Tag = 0;
    std::string Name = {};
};

std::unique_ptr<TMenuItem> NewItem(const TItemDesign& design);
// Appends an item to parent and returns it.
TMenuItem* AddItem(TMenuItem* parent, const TItemDesign& design);

// The main window's menu: File, Edit, View (radio items, the Scale submenu),
// Tools, Windows (with the "-" item miCtrlTab carrying Ctrl+`) and Help,
// with the program's captions, shortcuts, tags and group indexes. Every
// command appends its Name to *clicks when it is chosen.
void BuildMainMenu(TMainMenu& menu, std::vector<std::string>* clicks);

// The item named so anywhere below root, or null.
TMenuItem* FindByName(TMenuItem* root, const std::string& name);

// What a menu bar or menu shows, in order: each action's caption (the text
// before the shortcut column) or "-" for a separator; hidden actions too.
std::vector<std::string> Shown(const QWidget* container);

// Places an item by a path of group indexes the way add-ons are placed: each
// index but the last picks, at its level, the item before the end of that
// group; the last one is the new item's group index. Returns the new item.
TMenuItem* InsertByGroups(TMainMenu& menu, const std::vector<int>& groups,
                          const std::string& caption);

} // namespace velmora::test
