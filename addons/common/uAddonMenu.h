// An add-on's commands in the host's menus: the host's registering routine
// kept from InitAddon, and the Windows-menu entry that brings an add-on's
// window to the front.
#pragma once

#include "qelAddon.h"

#include <initializer_list>
#include <string>

class QWidget;

namespace velmora {

class TAddonMenu {
public:
    TRegisterMenuProc Proc = nullptr;
    // A command (caption "-" a separator) in the menu groups given.
    TMenuItem* Register(const std::string& caption, TAddonClickProc click,
                        std::initializer_list<std::int32_t> groups) const;
    // The window's entry in the host's Windows menu, titled as the window;
    // the caller deletes it when the window closes.
    TMenuItem* RegisterWindow(QWidget* window) const;
};

} // namespace velmora
