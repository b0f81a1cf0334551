// Reading HEKA Pulse tree files (".pul") with their data files (".DAT"):
// every series becomes a block, every sweep under it a trace. Qt-free: the
// plug-in shell with its properties dialog wraps it.
#pragma once

#include "qelIni.h"
#include "qelTypes.h"

#include <array>
#include <string>

namespace velmora::pulse {

constexpr int ParamCount = 30;
extern const std::array<const char*, ParamCount> ParamNames;

// What the user chooses in the properties dialog, in section "HEKA Pulse 7".
struct TPulseSettings {
    std::array<std::int32_t, ParamCount> ReadParams{1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1,
                                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1};
    // 0: samples scaled by DataFactor1 (A per unit), 1: by DataFactor2.
    std::uint8_t DataFactorNum = 0;

    void Load(const TIniFile& ini);
    void Save(TIniFile& ini) const;
    bool operator==(const TPulseSettings&) const = default;
};

// "HEKA Pulse 7 (?>) files (*.pul)|*.pul"
std::string FilterText();

// The data file beside a tree file: its name with ".DAT", or, on a file
// system that tells case, the file whose extension is "dat" in any case
// (the exact ".DAT" wins when both exist).
std::string DataFileFor(const std::string& treeFile);

// Appends one block per series. False when the tree is empty, no regular
// file, or does not start with "eerT" or "Tree". lastBlock is the last
// block this reading created (for the value range), or nullptr. A missing
// data file is said in a message box ("NAME: Data file x.DAT not found"),
// and the tree is taken with no block; a data file that cannot be opened
// raises. Sweeps whose data the data file does not hold, and a tree that
// ends before its walk does, are reported as truncated (ReportTruncated,
// naming the tree file).
bool ReadPulse(const std::string& fileName, const TPulseSettings& settings, TBlockList& blocks,
               TBlock*& lastBlock);
// The same from streams; fileName names the file in the messages.
bool ReadPulse(TStream& tree, TStream& data, const std::string& fileName,
               const TPulseSettings& settings, TBlockList& blocks, TBlock*& lastBlock);

} // namespace velmora::pulse
