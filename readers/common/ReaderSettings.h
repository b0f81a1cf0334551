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

// The first five characters of a units text (UTF-8: "µVolt" stays whole).
std::string CutMeasureUnit(const std::string& text);

// Entry 9 "mV", entry 10 "pA", the others empty.
TMeasureUnits DefaultMeasureUnits();
std::string MeasureUnitsToText(const TMeasureUnits& units);
// Each entry up to its "|" (cut to five characters); entries the text holds
// no "|" for become empty. An empty text leaves units as they are.
void TextToMeasureUnits(const std::string& text, TMeasureUnits& units);

} // namespace velmora
