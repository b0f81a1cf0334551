// From start to the first painted page of the boxer with a 256 MB recording
// on the command line: the desktop program, run to render its window once
// the file is open (--screenshot, offscreen), against velmora-cli info on
// the same file, in the same run. Both are whole processes timed from spawn
// to exit, so the program's side also pays for writing the picture. Target:
// the program at most 1.3x the command line.
#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using velmora::bench::MedianTimesTurnAbout;
using velmora::bench::TimedRun;

int main() {
    const std::string file = velmora::bench::Abf256Recording();
    const std::string folder = velmora::bench::DataFolder();
    ::setenv("VELMORA_INI", (folder + "/startup-bench.INI").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string bin = VELMORA_BIN_DIR;
    const std::vector<std::string> program{bin + "/velmora", file, "--screenshot",
                                           folder + "/startup-bench.png"};
    const std::vector<std::string> cli{bin + "/velmora-cli", "info", file};
    TimedRun(cli); // the file into the page cache, the settings file made
    const auto times = MedianTimesTurnAbout(cli, program);
    if (!times) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    const auto [cliMs, programMs] = *times;
    std::printf(
        "startup: velmora to first painted page %.0f ms, velmora-cli info %.0f ms (medians of 5), "
        "ratio %.2f (target at most 1.3): %s\n",
        programMs, cliMs, programMs / cliMs, programMs / cliMs <= 1.3 ? "met" : "NOT MET");
    return 0;
}
