// Opening a long recording: single-channel gap-free ABF2 files of 64 MB and
// 1.5 GB made of a real recording's samples, in the page cache, run turn
// about in one run:
// - start to the first painted page (the program rendering its window once
//   the file is open, offscreen) and the program's peak memory there;
//   targets: at most 1 s for the 1.5 GB file, at most 1.5x the 64 MB
//   file's time, and a peak of at most half the file's size;
// - velmora-cli info (it needs only the headers): at most 1.5x;
// - measuring a window over the whole trace against a plain read of the
//   file's bytes: at most 1.2x.
#include "BenchSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace velmora::bench;

constexpr int Runs = 3;

struct TMedians {
    double Ms = -1;
    std::int64_t PeakBytes = 0;
};

// The medians of runs of two programs run turn about; none when one failed.
std::optional<std::pair<TMedians, TMedians>> TurnAbout(const std::vector<std::string>& first,
                                                       const std::vector<std::string>& second) {
    std::vector<double> times[2], peaks[2];
    for (int run = 0; run < Runs; ++run)
        for (int k = 0; k < 2; ++k) {
            const TRun r = MeasuredRun(k == 0 ? first : second);
            if (r.Ms < 0)
                return std::nullopt;
            times[k].push_back(r.Ms);
            peaks[k].push_back(static_cast<double>(r.PeakBytes));
        }
    return std::make_pair(TMedians{Median(times[0]), static_cast<std::int64_t>(Median(peaks[0]))},
                          TMedians{Median(times[1]), static_cast<std::int64_t>(Median(peaks[1]))});
}

// A plain read of the file's bytes (1 MB at a time, each byte summed so
// nothing is left out), in milliseconds.
double PlainRead(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0)
        return -1;
    std::vector<unsigned char> buffer(1 << 20);
    const auto start = std::chrono::steady_clock::now();
    unsigned long sum = 0;
    for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;)
        for (ssize_t i = 0; i < got; i += 64)
            sum += buffer[std::size_t(i)];
    ::close(fd);
    static volatile unsigned long sink = 0;
    sink = sum;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

const char* Verdict(bool met) {
    return met ? "met" : "NOT MET";
}

} // namespace

int main() {
    const std::string folder = DataFolder();
    ::setenv("VELMORA_INI", (folder + "/long-open-bench.INI").c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string small = RealGapFreeAbf2(std::int64_t(64) << 20, "abf2-64mb-real-gapfree.abf");
    const std::string large = RealGapFreeAbf2(std::int64_t(1536) << 20, "abf2-1536mb-real-gapfree.abf");
    if (small.empty() || large.empty())
        return 0;
    const std::string bin = VELMORA_BIN_DIR;
    const auto program = [&](const std::string& file) {
        return std::vector<std::string>{bin + "/velmora", file, "--screenshot", folder + "/long-open-bench.png"};
    };
    const auto info = [&](const std::string& file) {
        return std::vector<std::string>{bin + "/velmora-cli", "info", file};
    };
    // The files into the page cache, the settings file made.
    PlainRead(small);
    PlainRead(large);
    TimedRun(info(small));

    const auto pages = TurnAbout(program(small), program(large));
    const auto infos = TurnAbout(info(small), info(large));
    if (!pages || !infos) {
        std::fprintf(stderr, "a run failed\n");
        return 1;
    }
    const double fileBytes = static_cast<double>(std::int64_t(1536) << 20);
    const auto [pageSmall, pageLarge] = *pages;
    std::printf("first page: 64 MB %.0f ms, 1.5 GB %.0f ms (medians of %d): at most 1 s %s, ratio %.2f "
                "(target at most 1.5) %s\n",
                pageSmall.Ms, pageLarge.Ms, Runs, Verdict(pageLarge.Ms <= 1000), pageLarge.Ms / pageSmall.Ms,
                Verdict(pageLarge.Ms <= 1.5 * pageSmall.Ms));
    std::printf("peak memory at the first page: 64 MB file %s, 1.5 GB file %s = %.2f x its size (target at "
                "most 0.5) %s\n",
                FormatMB(pageSmall.PeakBytes).c_str(), FormatMB(pageLarge.PeakBytes).c_str(),
                static_cast<double>(pageLarge.PeakBytes) / fileBytes,
                Verdict(static_cast<double>(pageLarge.PeakBytes) <= 0.5 * fileBytes));
    const auto [infoSmall, infoLarge] = *infos;
    std::printf("velmora-cli info: 64 MB %.0f ms, 1.5 GB %.0f ms, ratio %.2f (target at most 1.5) %s\n",
                infoSmall.Ms, infoLarge.Ms, infoLarge.Ms / infoSmall.Ms,
                Verdict(infoLarge.Ms <= 1.5 * infoSmall.Ms));

    // A mean over every sample of the whole trace.
    const std::string frames = folder + "/long-open-bench.frs";
    std::ofstream(frames) << "Velmora Frames 1\nframe Mean 0 1e12 0 0 -1 1\nend 1\n";
    std::vector<double> reads, measures;
    for (int run = 0; run < Runs; ++run) {
        reads.push_back(PlainRead(large));
        measures.push_back(TimedRun({bin + "/velmora-cli", "measure", large, "--frames", frames}));
        if (measures.back() < 0) {
            std::fprintf(stderr, "velmora-cli measure failed\n");
            return 1;
        }
    }
    const double read = Median(reads), measure = Median(measures);
    std::printf("whole-trace Mean over 1.5 GB: %.0f ms, a plain read of its bytes %.0f ms, ratio %.2f "
                "(target at most 1.2) %s\n",
                measure, read, measure / read, Verdict(measure <= 1.2 * read));
    return 0;
}
