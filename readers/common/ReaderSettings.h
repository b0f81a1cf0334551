// What the configurable readers share: the "Measure Units" list (one text
// of at most five characters per channel, stored with each entry followed
// by "|"), the settings a reader library keeps for its life, and the test
// that keeps readers away from what is no regular file.
#pragma once

#include "qelIni.h"
#include "qelTools.h"

#include <array>
#include <string>

namespace velmora {

constexpr int MeasureUnitCount = 16;
constexpr std::size_t MeasureUnitLength = 5;
using TMeasureUnits = std::array<std::string, MeasureUnitCount>;

// The first five characters of a units text (UTF-8: "µVolt" stays whole).
std::string CutMeasureUnit(const std::string& text);

// Entry 9 "mV", entry 10 "pA", the others empty.
TMeasureUnits DefaultMeasureUnits();
std::string MeasureUnitsToText(const TMeasureUnits& units);
// Each entry up to its "|" (cut to five characters); entries the text holds
// no "|" for become empty. An empty text leaves units as they are.
void TextToMeasureUnits(const std::string& text, TMeasureUnits& units);

// Whether the path names something that exists but is no regular file (a
// directory, a pipe, a device): the readers refuse it without opening it,
// as a pipe would keep a reader waiting and a device could give bytes
// forever. A path that does not exist is not refused here: opening it
// raises the system's reason.
bool IsNonRegularFile(const std::string& path);

// The settings of a reader library, one copy per library: read from the
// settings file when the library loads and written when it unloads if they
// differ from what was last read or written, so the settings in force are
// kept even when no dialog was confirmed, while a library that only read
// files leaves the settings file as it was (byte for byte and its time).
// Reading never fails (what the file lacks keeps its value); a write that
// fails at unload is dropped, as nobody is left to tell. TSettings needs
// Load, Save and ==.
template <class TSettings> class TModuleSettings {
public:
    TModuleSettings() { Load(); }
    ~TModuleSettings() {
        try {
            if (!(Value == FStored))
                Save();
        } catch (...) {
        }
    }
    TModuleSettings(const TModuleSettings&) = delete;
    TModuleSettings& operator=(const TModuleSettings&) = delete;

    void Load() {
        try {
            Value.Load(*OpenPlacementIni());
        } catch (...) {
        }
        FStored = Value;
    }
    // Raises the settings file's error.
    void Save() {
        TIniBatch batch(PlacementIniName());
        Value.Save(*OpenPlacementIni());
        batch.Commit();
        FStored = Value;
    }

    TSettings Value;

private:
    // The settings as last read from or written to the settings file.
    TSettings FStored;
};

} // namespace velmora
