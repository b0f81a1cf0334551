// Settings the configurable readers share: the "Measure Units" list, one
// text of at most five characters per channel, stored with each entry
// followed by "|".
#pragma once

#include <array>
#include <string>

namespace velmora {

constexpr int MeasureUnitCount = 16;
constexpr std::size_t MeasureUnitLength = 5;
using TMeasureUnits = std::array<std::string, MeasureUnitCount>;

// Entry 9 "mV", entry 10 "pA", the others empty.
TMeasureUnits DefaultMeasureUnits();
std::string MeasureUnitsToText(const TMeasureUnits& units);
// Entries the text holds replace those of units (cut to five characters);
// the others keep what they had.
void TextToMeasureUnits(const std::string& text, TMeasureUnits& units);

} // namespace velmora
