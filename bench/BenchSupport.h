// What the benchmarks share: generated recordings, resident memory, and the
// side-by-side report of two timings measured in one run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::bench {

// Resident memory of this process, in bytes (VmRSS).
std::int64_t ResidentBytes();
// The peak resident memory since the last reset (VmHWM), in bytes, and a
// reset that starts a new peak at the present resident memory.
std::int64_t PeakResidentBytes();
void ResetPeakResident();
std::string FormatMB(std::int64_t bytes);
// The folder benchmark data are generated into (build/bench-data).
std::string DataFolder();

// A 256 MB recording of 4 int16 channels, 64 episodes of 2^19 samples per
// channel, generated into the data folder on first use.
std::string Abf256Recording();

// A 256 MB single-channel gap-free recording made of a real recording's
// samples (testdata's gap-free ABF2 file, its first channel) repeated, so
// its values are a recording's, not generated ones; empty (and said) when
// the test data are not there.
std::string RealGapFree256Recording();

// A single-channel gap-free ABF2 file of about `bytes` (int16 samples at
// the real recording's interval) made of a real recording's samples repeated (testdata's gap-free
// ABF2 file, its first channel), generated into the data folder as `name`
// on first use; empty (and said) when the test data are not there.
std::string RealGapFreeAbf2(std::int64_t bytes, const std::string& name);

// One whole run of a program (args[0] its path), spawn to exit, stdout to
// /dev/null: its wall time in milliseconds (-1 when it failed) and its
// peak resident memory in bytes.
struct TRun {
    double Ms = -1;
    std::int64_t PeakBytes = 0;
};
TRun MeasuredRun(std::vector<std::string> args);
// The wall time alone.
double TimedRun(std::vector<std::string> args);
double Median(std::vector<double> values);
// The median wall times (ms) of two programs run turn about `runs` times
// each, so that both meet the machine in the same states; none when a run
// failed.
std::optional<std::pair<double, double>> MedianTimesTurnAbout(const std::vector<std::string>& first,
                                                              const std::vector<std::string>& second,
                                                              int runs = 5);

} // namespace velmora::bench
