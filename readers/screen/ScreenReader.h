// Reading AKWare Screen data files: fixed records of 1082 bytes, one sweep
// of 501 samples each with its interval, 23 acquisition parameters, a time
// and a comment. The whole file becomes one block. Qt-free: the plug-in
// shell with its properties dialog wraps it.
#pragma once

#include "ReaderSettings.h"
#include "qelIni.h"
#include "qelTypes.h"

#include <array>
#include <cstdint>
#include <string>

namespace velmora::screen {

constexpr int RecordBytes = 1082;
constexpr int RecordPoints = 501;
constexpr int ParamCount = 23;
constexpr int IntervalAt = 1002; // the sampling interval, int32, in us
constexpr int ParamsAt = 1006;   // the parameters, int16 each

// A file recognised by its size alone is taken only when every record holds
// a sampling interval of MinInterval to MaxInterval us (1 us to 1 s: 501
// samples then span 0.5 ms to 8 minutes, what the acquisition offered and
// more) and no negative count (step numbers, stage points, accumulation
// number): bytes of another format rarely pass both in every record.
constexpr std::int32_t MinInterval = 1;
constexpr std::int32_t MaxInterval = 1000000;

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

// Whether a record of RecordBytes bytes holds plausible header values (see
// MinInterval).
bool RecordIsPlausible(const std::uint8_t* record);

// Appends the file's block. False, with nothing appended, when the file is
// empty, no regular file, of a size that is no multiple of 1082, carries the
// WinTida signature, holds a record that is not plausible, or no longer
// holds its first record; true otherwise, also when a later record could
// not be read (the file shrank: the traces before it are kept and the file
// is reported truncated). A file that cannot be opened raises.
bool ReadScreen(const std::string& fileName, const TScreenSettings& settings, TBlockList& blocks);
// The same from a stream of known size; the name gives the block's name.
bool ReadScreen(TStream& file, const std::string& fileName, const TScreenSettings& settings,
                TBlockList& blocks);

} // namespace velmora::screen
