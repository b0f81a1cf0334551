/*
 * Cuts units texts to five UTF-8 characters, turns the sixteen-entry units list into text with
 * each entry followed by "|" and back, and uses stat to spot paths that exist but are no regular
 * file.
 */
#include "ReaderSettings.h"

#include <sys/stat.h>

namespace velmora {

std::string CutMeasureUnit(const std::string& text) {
    std::size_t characters = 0;
    // Example: in "µVolts" the bytes C2 B5 count once, then V, o, l, t; the s at byte 6 is the
    // sixth character, so the first 6 bytes are returned.
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A byte that does not continue a UTF-8 sequence starts a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 &&
            ++characters > MeasureUnitLength)
            return text.substr(0, i);
    }
    return text;
}

TMeasureUnits DefaultMeasureUnits() {
    TMeasureUnits units{};
    units[9] = "mV";
    units[10] = "pA";
    return units;
}

std::string MeasureUnitsToText(const TMeasureUnits& units) {
    std::string text;
    for (const std::string& unit : units)
        text += CutMeasureUnit(unit) + "|";
    return text;
}

void TextToMeasureUnits(const std::string& text, TMeasureUnits& units) {
    if (text.empty())
        return;
    std::size_t start = 0;
    for (std::string& unit : units) {
        const auto bar = text.find('|', start);
        // Text after the last "|" is never taken.
        if (bar == std::string::npos) {
            unit.clear();
            continue;
        }
        unit = CutMeasureUnit(text.substr(start, bar - start));
        start = bar + 1;
    }
}

bool IsNonRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

} // namespace velmora
