// The add-on contract: an add-on is a library in the program folder that
// exports InitAddon. The program calls it once at start-up with its
// application window and the routine through which the add-on registers
// its commands in the main menu, placed by group indexes; a command's
// routine is called with the item clicked, the viewer in front and the
// data store.
#pragma once

#include <cstdint>

namespace velmora {

class TCustomViewer;
class TDataStore;
class TMenuItem;

// Called when a registered item is clicked; viewer is null when the window
// in front holds none.
using TAddonClickProc = void (*)(TMenuItem* sender, TCustomViewer* viewer, TDataStore* store);

// Registers an item: caption is length-prefixed (byte 0 the length, at most
// 255 bytes), click may be null, groups[0] .. groups[highIndex] the path of
// group indexes (the last is the new item's group). Returns the item, an
// existing separator for "-" in a group that has one, or null when the
// item cannot be placed.
using TRegisterMenuProc = TMenuItem* (*)(const unsigned char* caption, TAddonClickProc click,
                                         const std::int32_t* groups, std::int32_t highIndex);

// The add-on's export "InitAddon"; the result is not used.
using TInitAddonProc = bool (*)(void* appHandle, TRegisterMenuProc registerProc);

} // namespace velmora
