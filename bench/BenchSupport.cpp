#include "BenchSupport.h"

#include "AbfWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace velmora::bench {

std::int64_t ResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return -1;
}

std::string FormatMB(std::int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

std::string DataFolder() {
    const std::string folder = VELMORA_BENCH_DATA_DIR;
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
        const std::uintmax_t expected = 16 * 512 + std::uintmax_t(Episodes) * PointsPerEpisode * Channels * 2;
        if (!std::filesystem::exists(file) || std::filesystem::file_size(file) != expected) {
            std::fprintf(stderr, "generating %s ...\n", file.c_str());
            abf::WriteAbf(file, spec, [](int e, int p, std::int64_t i) {
                return static_cast<double>((i * 37 + p * 1000 + e * 7) % 20000 - 10000);
            });
        }
        return file;
    }();
    return path;
}

} // namespace velmora::bench
