// Reading AKWare Screen data files: fixed records of 1082 bytes, one sweep
// of 501 samples each with its interval, 23 acquisition parameters, a time
// and a comment. The whole file becomes one block. Qt-free: the plug-in
// shell with its properties dialog wraps it.
#pragma once

#include "ReaderSettings.h"
#include "qelIni.h"
#include "qelTypes.h"

#include <array>
#include <string>

namespace velmora::screen {

constexpr int RecordBytes = 1082;
constexpr int RecordPoints = 501;
constexpr int ParamCount = 23;

// The parameter names, in the order of the record's parameter fields.
extern const std::array<const char*, ParamCount> ParamNames;

// What the user chooses in the properties dialog, kept in the settings file
// in section "AK Screen".
struct TScreenSettings {
    // Non-zero: the parameter is stored with every trace.
    std::array<std::int32_t, ParamCount> ReadParams{1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1,
                                                    1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    // Y units by channel number, at most 5 characters each.
    TMeasureUnits MeasureUnits = DefaultMeasureUnits();

    // Keys "ReadParams" (an integer list) and "Measure Units" (each entry
    // followed by "|"); what the file does not hold keeps its value.
    void Load(const TIniFile& ini);
    void Save(TIniFile& ini) const;
    bool operator==(const TScreenSettings&) const = default;
};

// "AK Screen data files (*.dt,*dat)|*.dat;*.dt"
std::string FilterText();

// Appends the file's block. False when the size is not a multiple of 1082;
// True otherwise, also when a record could not be read (the traces before
// it are kept). A file that cannot be opened raises.
bool ReadScreen(const std::string& fileName, const TScreenSettings& settings, TBlockList& blocks);
// The same from a stream of known size; the name gives the block's name.
bool ReadScreen(TStream& file, const std::string& fileName, const TScreenSettings& settings, TBlockList& blocks);

} // namespace velmora::screen
