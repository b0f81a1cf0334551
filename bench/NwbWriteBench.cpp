// Saving the 256 MB, 4-channel int16 benchmark recording as an NWB file
// through nwb.so against saving it as a compressed native file through
// saver.so, side by side in one run, from the same loaded store. Targets:
// the NWB save at most 2x the time of the native one, the NWB file at most
// 1.1x the size of the compressed native file, and the NWB save's peak
// memory at most 60 MB above the loaded recording's.
#include "BenchSupport.h"

#include "qelData.h"
#include "qelModule.h"
#include "qelSaver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

using namespace velmora;

namespace {

double SaveSeconds(TDataStore& store, const std::string& path) {
    std::filesystem::remove(path);
    const auto start = std::chrono::steady_clock::now();
    if (!SaveWithSaver(store, path, true)) {
        std::fprintf(stderr, "could not save %s\n", path.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
    SetProgramFolder(VELMORA_BIN_DIR);
    const std::string recording = bench::Abf256Recording();
    TDataStore store;
    TStringList readers;
    readers.Add(VELMORA_BIN_DIR "/rdabf.dlr");
    store.SetReaders(readers);
    if (!store.ReadDataFile(recording, false, 1))
        return 1;
    const std::string native = bench::DataFolder() + "/abf-256mb-4ch.vmr";
    const std::string nwbFile = bench::DataFolder() + "/abf-256mb-4ch.nwb";

    // Alternating, best of two each, so a busy machine slows both alike.
    double nativeSeconds = 1e30, nwbSeconds = 1e30;
    std::int64_t nwbPeak = 0;
    const std::int64_t loaded = bench::ResidentBytes();
    for (int k = 0; k < 2; ++k) {
        nativeSeconds = std::min(nativeSeconds, SaveSeconds(store, native));
        bench::ResetPeakResident();
        const std::int64_t before = bench::ResidentBytes();
        nwbSeconds = std::min(nwbSeconds, SaveSeconds(store, nwbFile));
        nwbPeak = std::max(nwbPeak, bench::PeakResidentBytes() - before);
    }
    const auto nativeSize = static_cast<std::int64_t>(std::filesystem::file_size(native));
    const auto nwbSize = static_cast<std::int64_t>(std::filesystem::file_size(nwbFile));
    const double timeRatio = nwbSeconds / nativeSeconds;
    const double sizeRatio = static_cast<double>(nwbSize) / static_cast<double>(nativeSize);
    std::printf(
        "nwb write: %s recording, %s resident once loaded\n",
        bench::FormatMB(static_cast<std::int64_t>(std::filesystem::file_size(recording))).c_str(),
        bench::FormatMB(loaded).c_str());
    std::printf("  %-8s %14s %12s %8s\n", "", "native (LZSS)", "NWB", "ratio");
    std::printf("  %-8s %11.2f s %10.2f s %8.2f   NWB <= 2x native: %s\n", "time", nativeSeconds,
                nwbSeconds, timeRatio, timeRatio <= 2.0 ? "met" : "NOT MET");
    std::printf("  %-8s %14s %12s %8.2f   NWB <= 1.1x native: %s\n", "size",
                bench::FormatMB(nativeSize).c_str(), bench::FormatMB(nwbSize).c_str(), sizeRatio,
                sizeRatio <= 1.1 ? "met" : "NOT MET");
    std::printf("  NWB save's peak memory above the loaded recording: %s (at most 60 MB: %s)\n",
                bench::FormatMB(nwbPeak).c_str(),
                nwbPeak <= 60ll * 1024 * 1024 ? "met" : "NOT MET");
    return 0;
}
