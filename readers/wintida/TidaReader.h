// Reading WinTida 2.64 data files: several channels recorded together,
// sweep after sweep, samples interleaved by channel; one block per channel,
// one trace per sweep. Qt-free: the plug-in shell with its properties
// dialog wraps it.
#pragma once

#include "ReaderSettings.h"
#include "qelIni.h"
#include "qelTypes.h"

#include <array>
#include <string>

namespace velmora::tida {

// What the user chooses in the properties dialog, kept in the settings file
// in section "WinTida 264".
struct TTidaSettings {
    std::string FileNameMask = "*.*";
    // Non-zero: that field of the header text is left out of the comments
    // (calibration file, the unnamed field, start time, length).
    std::array<std::int32_t, 4> RemoveFromComs{1, 1, 1, 1};
    TMeasureUnits MeasureUnits = DefaultMeasureUnits();

    void Load(const TIniFile& ini);
    void Save(TIniFile& ini) const;
    bool operator==(const TTidaSettings&) const = default;
};

// "WinTida 264 data files (MASK)|MASK", mask and text cut to 255 characters.
std::string FilterText(const TTidaSettings& settings);

// The comment of every trace and the start time from the header text.
std::string HeaderComment(std::string header, const std::array<std::int32_t, 4>& removeFromComs);
// 0 (no recording time) when the text holds no valid start time.
TDateTime HeaderStartTime(const std::string& header);

// Appends one block per channel. False for an empty file, anything that is
// no regular file, and without the signature "TIDA HD90D"; a sampling rate
// that is no number or 0 raises before any block is made. A file that holds
// fewer samples than its header announces, or that ends before the read of
// its samples does (it shrank), gives what it holds and is reported as
// truncated (ReportTruncated, naming the file).
bool ReadTida(TStream& file, const std::string& fileName, const TTidaSettings& settings,
              TBlockList& blocks);
bool ReadTida(const std::string& fileName, const TTidaSettings& settings, TBlockList& blocks);

} // namespace velmora::tida
