// Small routines every module may carry: the one settings file, integer
// lists as text, text replacement, directory search and the message box
// captioned with the program's title.
#pragma once

#include "qelClasses.h"
#include "qelIni.h"
#include "qelcore_export.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace velmora {

// The settings file shared by all modules: the path in the environment
// variable VELMORA_INI when it is set, otherwise velmora.INI in the
// per-user configuration folder ($XDG_CONFIG_HOME/velmora/, by default
// ~/.config/velmora/).
QELCORE_EXPORT std::string PlacementIniName();
QELCORE_EXPORT std::unique_ptr<TIniFile> OpenPlacementIni();

// Each value's decimal text followed by a comma ("120,80,640,480,0,"); at
// most 256 values are written.
QELCORE_EXPORT std::string IntsToText(std::span<const std::int32_t> values);
// Overwrites values[0..highIndex] from such a text, stopping at the first
// piece that is no decimal integer (that value and the later ones keep what
// they had). Indices beyond the array are never written.
QELCORE_EXPORT void TextToInts(std::string text, std::span<std::int32_t> values, int highIndex);

// Replaces every occurrence of `search` in `text`. An empty search text
// changes nothing, and a replacement that contains the searched text is
// applied in one left-to-right pass instead of looping for ever.
QELCORE_EXPORT void ReplaceAll(const std::string& search, const std::string& replacement,
                               std::string& text);

// Appends folder + name for every directory entry of `folder` whose name
// matches `mask` (wildcards * and ?, case-blind as on the system the masks
// come from), directories and hidden entries included, "." and ".." not;
// in name order. True when at least one entry matched; an empty folder
// name matches nothing.
QELCORE_EXPORT bool FindFiles(const std::string& folder, std::string mask, TStringList& list);

// A message box captioned with the application's title; the pressed button.
QELCORE_EXPORT int ShowMessageBox(void* owner, const std::string& text, unsigned flags);

} // namespace velmora
