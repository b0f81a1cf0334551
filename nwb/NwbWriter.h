// Writing blocks as a Neurodata Without Borders file (NWB 2.7.0 on HDF5).
//
// The layout: one device and one intracellular electrode per block
// (/general/devices/device_bN, /general/intracellular_ephys/electrode_bN,
// described by the block name, so no block name ever becomes an HDF5 path);
// one series per trace in /acquisition named bN_tM (both from 1), whose type
// follows the block's units; one row per series in the intracellular
// recordings table, the series as response and no stimulus. Samples keep
// their width (int16 as int16 with the scale in `conversion`, single as
// float32, everything else as float64). Times: see SessionStart and
// TraceDateTime; a trace whose samples are evenly spaced (one segment, or a
// table of sample times at one interval) gets a rate, any other a
// timestamp per sample.
#pragma once

#include "qelSysUtils.h"
#include "qelTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::nwb {

constexpr const char* NwbVersion = "2.7.0";
// Series longer than this are chunked and compressed (shuffle, deflate).
constexpr std::int64_t ChunkThreshold = 4096;
constexpr std::int64_t ChunkSamples = 65536;

enum class TSeriesKind { CurrentClamp, VoltageClamp, PatchClamp };

// What a block's units make of its series: the type, the unit written
// ("volts", "amperes", or the block's own text) and the factor from the
// block's unit to it.
struct TSeriesUnits {
    TSeriesKind Kind = TSeriesKind::PatchClamp;
    std::string Unit;
    double Factor = 1;
};
TSeriesUnits SeriesUnits(const std::string& yUnits);
const char* SeriesTypeName(TSeriesKind kind);

// A local date and time as ISO 8601 with this machine's offset from UTC on
// that date: "2024-03-31T09:15:00.250000+02:00".
std::string IsoLocalTime(TDateTime localTime);
// This moment as a local OLE date.
TDateTime LocalNow();
// The local day a file was last modified, as an OLE date without time;
// today when the file cannot be examined.
TDateTime FileDay(const std::string& path);
// The full date and time of a trace. Several readers give only a time of
// day (day 0 of the time model, 30 December 1899); such a trace is dated
// on `sourceDay`, the day its block's source file was last modified.
TDateTime TraceDateTime(const TTrace& trace, TDateTime sourceDay);

// The rate of a trace whose samples are evenly spaced, in Hz; 0 when they
// are not (several intervals, an uneven table of sample times, no time base).
double EvenRate(const TTrace& trace);

// Writes the blocks into an open, writable file descriptor (its contents are
// replaced). Raises with the library's reason on failure.
void WriteNwb(int handle, const std::vector<const TBlock*>& blocks, bool compress);

// Saves through the safe-write routine (qelSafeWrite.h): HDF5 writes the
// unnamed new file through its descriptor, which replaces the target only
// once complete and flushed. False when the file could not be written;
// `why` then holds the reason ("Cannot write X: File too large").
bool SaveNwbFile(const std::string& fileName, const std::vector<const TBlock*>& blocks,
                 bool compress, std::string* why = nullptr);

} // namespace velmora::nwb
