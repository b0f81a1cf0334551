/*
 * Gives the benchmarks their shared tools: memory figures read from /proc, timed runs of child
 * programs, and large ABF recordings generated into the data folder. A recording whose file
 * already exists at the expected size is reused rather than rewritten. The two fixed-size
 * recordings keep their path in a function-local static, so their check-or-generate work runs once
 * per process. The recordings built from real samples share one cached read of the test-data file.
 * Timed comparisons alternate two programs and report medians.
 */
#include "BenchSupport.h"

#include "AbfReader.h"
#include "Abf2Writer.h"
#include "AbfWriter.h"
#include "qelClasses.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>

// The environment handed to each spawned child, so it runs with this process's variables.
extern char** environ;

namespace velmora::bench {

namespace {

// A "Key:   N kB" line of /proc/self/status, in bytes; -1 without it.
std::int64_t StatusBytes(const std::string& key) {
    // The key must start the line; for "VmRSS:   1234 kB", stoll skips the spaces and stops at "
    // kB", giving 1234 * 1024 = 1263616 bytes.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(key.size())) * 1024;
    // Reached when the file cannot be read or no line starts with the key.
    return -1;
}

} // namespace

std::int64_t ResidentBytes() {
    return StatusBytes("VmRSS:");
}

std::int64_t PeakResidentBytes() {
    return StatusBytes("VmHWM:");
}

void ResetPeakResident() {
    // Writing "5" to clear_refs makes Linux reset VmHWM to the present resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::string FormatMB(std::int64_t bytes) {
    char text[32];
    // For example, 268435456 bytes prints as "256.0 MB".
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

TRun MeasuredRun(std::vector<std::string> args) {
    // The pointers lead into the strings of `args`, which stays alive until the child has been
    // spawned.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout goes to /dev/null, so its printing neither shows nor costs terminal time.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be a usable path.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage {};
    TRun run;
    // On a spawn error, a wait that does not return this child, a signal or a nonzero exit, the
    // default TRun comes back: Ms -1, PeakBytes 0.
    if (spawned != 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return run;
    run.Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // wait4 reports the usage of the waited child alone, so this is the child's peak, not this
    // process's.
    run.PeakBytes = static_cast<std::int64_t>(usage.ru_maxrss) * 1024; // kilobytes on Linux
    return run;
}

double TimedRun(std::vector<std::string> args) {
    return MeasuredRun(std::move(args)).Ms;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // With an even count this takes the upper middle: sorted {1, 2, 3, 9} gives index 2, so 3.
    return values[values.size() / 2];
}

std::optional<std::pair<double, double>> MedianTimesTurnAbout(const std::vector<std::string>& first,
                                                              const std::vector<std::string>& second, int runs) {
    std::vector<double> firstTimes, secondTimes;
    // Alternating the two programs makes each meet the same machine states; the loop stops at the
    // first run that fails, since its time is negative.
    for (int run = 0; run < runs; ++run) {
        firstTimes.push_back(TimedRun(first));
        secondTimes.push_back(TimedRun(second));
        if (firstTimes.back() < 0 || secondTimes.back() < 0)
            return std::nullopt;
    }
    return std::make_pair(Median(firstTimes), Median(secondTimes));
}

std::string DataFolder() {
    const std::string folder = VELMORA_BENCH_DATA_DIR;
    // Creates the folder on every call if it is missing.
    std::filesystem::create_directories(folder);
    return folder;
}

std::string Abf256Recording() {
    constexpr int Channels = 4;
    constexpr int Episodes = 64;
    constexpr int PointsPerEpisode = 1 << 19; // per channel: 64 x 4 x 2^19 x 2 bytes = 256 MB
    static const std::string path = [] {
        const std::string file = DataFolder() + "/abf-256mb-4ch.abf";
        abf::TAbfSpec spec;
        spec.Sequence = {0, 1, 2, 3};
        spec.Episodes = Episodes;
        spec.SamplesPerEpisode = PointsPerEpisode;
        spec.Interval = 12.5f;
        // Sixteen 512-byte header blocks plus 64 x 2^19 x 4 x 2 = 268435456 data bytes; a file of
        // any other size is written again.
        const std::uintmax_t expected =
            16 * 512 + std::uintmax_t(Episodes) * PointsPerEpisode * Channels * 2;
        if (!std::filesystem::exists(file) || std::filesystem::file_size(file) != expected) {
            std::fprintf(stderr, "generating %s ...\n", file.c_str());
            abf::WriteAbf(file, spec, [](int e, int p, std::int64_t i) {
                // A repeatable value from its three arguments; for non-negative inputs it lies in
                // -10000..9999.
                return static_cast<double>((i * 37 + p * 1000 + e * 7) % 20000 - 10000);
            });
        }
        return file;
    }();
    return path;
}

namespace {

// The real recording's samples: testdata's gap-free ABF2 file, its first
// channel, as stored, and its sampling interval (µs); none (and said)
// without the test data.
struct TRealSamples {
    std::vector<std::int16_t> Samples;
    float IntervalUs = 50;
};

const TRealSamples& RealSamples() {
    static const TRealSamples real = [] {
        TRealSamples result;
        const std::string source = std::string(VELMORA_TESTDATA_DIR) + "/abf2/16d22006_kim_gapfree.abf";
        TBlockList blocks;
        if (!std::filesystem::exists(source) || !abf::ReadAbf(source, blocks) || blocks.Count() == 0 ||
            blocks.Items(0)->Count() == 0) {
            std::fprintf(stderr, "no %s: the real gap-free recordings are left out\n", source.c_str());
            return result;
        }
        // Only the first trace of the first block is used, each value narrowed to int16.
        const TTrace& trace = *blocks.Items(0)->Items(0);
        result.Samples.resize(static_cast<std::size_t>(trace.Count()));
        for (std::int32_t i = 0; i < trace.Count(); ++i)
            result.Samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(trace.Get(i));
        // Without a time segment the interval stays at 50 µs.
        if (trace.TimeCount() > 0)
            result.IntervalUs = static_cast<float>(trace.Segment(0).Interval);
        return result;
    }();
    return real;
}

} // namespace

std::string RealGapFree256Recording() {
    static const std::string path = []() -> std::string {
        const std::string file = DataFolder() + "/abf-256mb-real-gapfree.abf";
        constexpr std::int64_t Samples = std::int64_t(1) << 27; // 256 MB of int16
        // A file of the right size is used without reading the test data at all.
        if (std::filesystem::exists(file) && std::filesystem::file_size(file) == 16 * 512 + Samples * 2)
            return file;
        const TRealSamples& real = RealSamples();
        // The empty path is cached too, so later calls in this process do not try again.
        if (real.Samples.empty())
            return {};
        std::fprintf(stderr, "generating %s ...\n", file.c_str());
        abf::TAbfSpec spec;
        spec.OperationMode = 3;
        spec.Episodes = 1;
        spec.SamplesPerEpisode = static_cast<std::int32_t>(Samples);
        spec.Interval = real.IntervalUs;
        abf::WriteAbf(file, spec, [&](int, int, std::int64_t i) {
            // The modulo repeats the real samples until all 2^27 are filled.
            return static_cast<double>(real.Samples[static_cast<std::size_t>(i) % real.Samples.size()]);
        });
        return file;
    }();
    return path;
}

std::string RealGapFreeAbf2(std::int64_t bytes, const std::string& name) {
    const std::string file = DataFolder() + "/" + name;
    abf::TAbf2Spec spec;
    spec.OperationMode = 3;
    // One int16 per two bytes. This function keeps no static, so every call checks the file
    // against Abf2FileSize again.
    spec.SamplesPerEpisode = static_cast<std::int32_t>(bytes / 2);
    if (std::filesystem::exists(file) &&
        static_cast<std::int64_t>(std::filesystem::file_size(file)) == abf::Abf2FileSize(spec))
        return file;
    const TRealSamples& real = RealSamples();
    if (real.Samples.empty())
        return {};
    std::fprintf(stderr, "generating %s ...\n", file.c_str());
    // The interval is set only when the file is written.
    spec.SequenceInterval = real.IntervalUs;
    abf::WriteAbf2(file, spec, [&](int, int, std::int64_t i) {
        return static_cast<double>(real.Samples[static_cast<std::size_t>(i) % real.Samples.size()]);
    });
    return file;
}

} // namespace velmora::bench
