#include "ReaderSettings.h"

#include <algorithm>

namespace velmora {

TMeasureUnits DefaultMeasureUnits() {
    TMeasureUnits units{};
    units[9] = "mV";
    units[10] = "pA";
    return units;
}

std::string MeasureUnitsToText(const TMeasureUnits& units) {
    std::string text;
    for (const std::string& unit : units)
        text += unit.substr(0, MeasureUnitLength) + "|";
    return text;
}

void TextToMeasureUnits(const std::string& text, TMeasureUnits& units) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto bar = text.find('|', start);
        if (bar == std::string::npos)
            break;
        units[i] = text.substr(start, std::min(bar - start, MeasureUnitLength));
        start = bar + 1;
    }
}

} // namespace velmora
