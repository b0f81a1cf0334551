// velmora-cli measure over every trace of a 256 MB recording, against
// velmora-cli info on the same file, in the same run: both are whole
// processes timed from spawn to exit and both read the whole file. Two
// recordings: the generated four-channel one, and a single-channel
// gap-free one made of a real recording's samples (where no demultiplexing
// hides what the measuring costs). Three sets of frames, each on windows
// spanning every sample: Mean, Peak and Area; all the kinetic functions
// but DecayTau; and DecayTau on a 50 ms window of each trace, reported
// beside. Target: measure at most 1.5x info for the first two.
#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace velmora::bench;

std::string WriteFrames(const std::string& name, const std::vector<std::string>& lines) {
    const std::string path = DataFolder() + "/" + name;
    std::ofstream out(path);
    out << "Velmora Frames 1\n";
    for (const std::string& line : lines)
        out << line << "\n";
    out << "end " << lines.size() << "\n";
    return path;
}

void Compare(const std::string& label, const std::string& file,
             const std::vector<std::pair<std::string, std::string>>& frameSets) {
    const std::string cliPath = std::string(VELMORA_BIN_DIR) + "/velmora-cli";
    const std::vector<std::string> info{cliPath, "info", file};
    TimedRun(info); // the file into the page cache, the settings file made
    for (const auto& [name, frames] : frameSets) {
        const std::vector<std::string> measure{cliPath, "measure", file, "--frames", frames};
        const auto times = MedianTimesTurnAbout(info, measure);
        if (!times) {
            std::fprintf(stderr, "a run failed\n");
            std::exit(1);
        }
        const auto [infoMs, measureMs] = *times;
        const bool target = name != "DecayTau on 50 ms";
        std::printf("measure (%s): %s %.0f ms, velmora-cli info %.0f ms (medians of 5), ratio %.2f%s\n",
                    label.c_str(), name.c_str(), measureMs, infoMs, measureMs / infoMs,
                    !target                      ? ""
                    : measureMs / infoMs <= 1.5 ? " (target at most 1.5): met"
                                                : " (target at most 1.5): NOT MET");
    }
}

} // namespace

int main() {
    const std::string folder = DataFolder();
    ::setenv("VELMORA_INI", (folder + "/measure-bench.INI").c_str(), 1);
    const std::vector<std::pair<std::string, std::string>> frameSets{
        {"Mean, Peak, Area",
         WriteFrames("measure-bench.frs",
                     {"frame Mean 0 1e9 0 0 -1 1", "frame Peak 0 1e9 0 0 -1 1", "frame Area 0 1e9 0 0 -1 1"})},
        {"every kinetic function but DecayTau",
         WriteFrames("measure-kinetics.frs",
                     {"frame Mean 0 1e9 0 0 -1 1", "frame Peak 0 1e9 0 0 -1 1", "frame Area 0 1e9 0 0 -1 1",
                      "frame TimeToPeak 0 1e9 0 0 -1 1", "frame RiseTime 0 1e9 0 0 -1 1",
                      "frame RiseTime2080 0 1e9 0 0 -1 1", "frame HalfWidth 0 1e9 0 0 -1 1",
                      "frame MaxRiseSlope 0 1e9 0 0 -1 1", "frame MaxDecaySlope 0 1e9 0 0 -1 1",
                      "frame Latency 0 1e9 0 0 -1 1", "frame BaselineSD 0 1e9 0 0 -1 1",
                      "frame MaxRiseSlopeTime 0 1e9 0 0 -1 1", "frame MaxDecaySlopeTime 0 1e9 0 0 -1 1"})},
        {"DecayTau on 50 ms", WriteFrames("measure-decay.frs", {"frame DecayTau 0 50 0 0 -1 1"})},
    };
    Compare("4 channels, generated", Abf256Recording(), frameSets);
    const std::string real = RealGapFree256Recording();
    if (!real.empty())
        Compare("1 channel gap-free, a real recording's samples", real, frameSets);
    return 0;
}
