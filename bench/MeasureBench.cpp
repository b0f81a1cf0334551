// velmora-cli measure of three frames over every trace of a 256 MB
// recording, against velmora-cli info on the same file, in the same run.
// Both are whole processes timed from spawn to exit and both read the whole
// file; the frames span every sample of every trace (Mean, Peak, Area), so
// the measuring is as costly as it can be. Target: measure at most 1.5x
// info: the measuring must not cost more than the reading.
#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main() {
    using namespace velmora::bench;
    const std::string file = Abf256Recording();
    const std::string folder = DataFolder();
    ::setenv("VELMORA_INI", (folder + "/measure-bench.INI").c_str(), 1);
    const std::string frames = folder + "/measure-bench.frs";
    std::ofstream(frames) << "Velmora Frames 1\n"
                             "frame Mean 0 1e9 0 0 -1 1\n"
                             "frame Peak 0 1e9 0 0 -1 1\n"
                             "frame Area 0 1e9 0 0 -1 1\n"
                             "end 3\n";
    const std::string cliPath = std::string(VELMORA_BIN_DIR) + "/velmora-cli";
    const std::vector<std::string> info{cliPath, "info", file};
    const std::vector<std::string> measure{cliPath, "measure", file, "--frames", frames};
    TimedRun(info); // the file into the page cache, the settings file made
    std::vector<double> infoTimes, measureTimes;
    for (int run = 0; run < 5; ++run) {
        infoTimes.push_back(TimedRun(info));
        measureTimes.push_back(TimedRun(measure));
    }
    if (std::min(*std::min_element(infoTimes.begin(), infoTimes.end()),
                 *std::min_element(measureTimes.begin(), measureTimes.end())) < 0) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    const double measureMs = Median(measureTimes), infoMs = Median(infoTimes);
    std::printf("measure: velmora-cli measure of 3 frames %.0f ms, velmora-cli info %.0f ms "
                "(medians of 5), ratio %.2f (target at most 1.5): %s\n",
                measureMs, infoMs, measureMs / infoMs,
                measureMs / infoMs <= 1.5 ? "met" : "NOT MET");
    return 0;
}
