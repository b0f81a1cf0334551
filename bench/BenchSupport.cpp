#include "BenchSupport.h"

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

} // namespace velmora::bench
