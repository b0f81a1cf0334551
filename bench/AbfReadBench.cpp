// Reading a 256 MB, 4-channel int16 ABF recording (version-1 and version-2
// layout) through the data store and rdabf.dlr, against reading the same
// bytes with one plain read into one buffer, in the same run. Targets: the
// store at most 1.5x the plain read; resident memory after loading at most
// 1.1 x the file size + 60 MB.
#include "Abf2Writer.h"
#include "BenchSupport.h"

#include "qelData.h"
#include "qelModule.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>
#include <fcntl.h>
#include <malloc.h>
#include <filesystem>
#include <unistd.h>

using namespace velmora;

namespace {

// The version-2 twin of the version-1 recording: 4 int16 channels, 64
// episodes of 2^19 samples per channel, with a synch array, generated into
// the data folder on first use.
std::string Abf2Recording() {
    static const std::string path = [] {
        const std::string file = bench::DataFolder() + "/abf2-256mb-4ch.abf";
        abf::TAbf2Spec spec;
        spec.Channels.resize(4);
        for (int p = 0; p < 4; ++p) {
            spec.Channels[static_cast<std::size_t>(p)].AdcNumber = static_cast<std::int16_t>(p);
            spec.Channels[static_cast<std::size_t>(p)].Name = "IN " + std::to_string(p);
        }
        spec.Episodes = 64;
        spec.SamplesPerEpisode = 1 << 19;
        spec.SequenceInterval = 50;
        for (int e = 0; e < 64; ++e)
            spec.Synch.push_back({e * 4000000, 4 << 19});
        const std::int64_t expected = abf::Abf2FileSize(spec);
        if (!std::filesystem::exists(file) ||
            static_cast<std::int64_t>(std::filesystem::file_size(file)) != expected) {
            std::fprintf(stderr, "generating %s ...\n", file.c_str());
            abf::WriteAbf2(file, spec, [](int e, int p, std::int64_t i) {
                return static_cast<double>((i * 37 + p * 1000 + e * 7) % 20000 - 10000);
            });
        }
        return file;
    }();
    return path;
}

std::string Recording(int version) {
    return version == 2 ? Abf2Recording() : bench::Abf256Recording();
}

std::unique_ptr<TDataStore> MakeStore() {
    auto store = std::make_unique<TDataStore>();
    TStringList readers;
    readers.Add(VELMORA_BIN_DIR "/rdabf.dlr");
    store->SetReaders(readers);
    return store;
}

// The baseline: the file's bytes read into one freshly allocated buffer.
// A program that opens a recording fills memory it has not touched before,
// so both sides pay for fresh pages: the plain read here, the store after
// its freed memory has been given back to the system (malloc_trim).
void PlainRead(benchmark::State& state, int version) {
    const std::string file = Recording(version);
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(file));
    for (auto _ : state) {
        auto* buffer = static_cast<char*>(std::malloc(size));
        const int fd = ::open(file.c_str(), O_RDONLY);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd, buffer + done, size - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        benchmark::DoNotOptimize(buffer[size - 1]);
        state.PauseTiming();
        std::free(buffer);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void StoreRead(benchmark::State& state, int version) {
    const std::string file = Recording(version);
    auto store = MakeStore();
    for (auto _ : state) {
        if (!store->ReadDataFile(file, false, 0) || store->Count() != 4)
            state.SkipWithError("the store did not read the recording");
        state.PauseTiming();
        store->Clear();
        ::malloc_trim(0);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(file)));
}

BENCHMARK_CAPTURE(PlainRead, abf1, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(StoreRead, abf1, 1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(PlainRead, abf2, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(StoreRead, abf2, 2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Collects the real time per iteration of each benchmark for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            Times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Times;
};

// Resident memory after loading, measured before any timing run so no
// freed buffer of the plain read is counted.
void ReportMemory(int version) {
    const std::string file = Recording(version);
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(file));
    auto store = MakeStore();
    const std::int64_t before = bench::ResidentBytes();
    store->ReadDataFile(file, false, 0);
    const std::int64_t after = bench::ResidentBytes();
    const std::int64_t limit = size + size / 10 + 60 * 1024 * 1024;
    std::printf("memory (ABF%d): file %s, resident after loading %s (loading added %s), limit 1.1 x file + 60 MB = %s: %s\n",
                version, bench::FormatMB(size).c_str(), bench::FormatMB(after).c_str(),
                bench::FormatMB(after - before).c_str(), bench::FormatMB(limit).c_str(),
                after <= limit ? "met" : "NOT MET");
    // The next layout's figure starts from what the system gave back.
    store.reset();
    ::malloc_trim(0);
}

} // namespace

int main(int argc, char** argv) {
    ReportMemory(1);
    ReportMemory(2);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* layout : {"abf1", "abf2"}) {
        const double plain = reporter.Times[std::string("PlainRead/") + layout + "/min_time:2.000/real_time"];
        const double store = reporter.Times[std::string("StoreRead/") + layout + "/min_time:2.000/real_time"];
        if (plain > 0 && store > 0)
            std::printf("speed (%s): store read %.1f ms, plain read %.1f ms, ratio %.2f (target at most 1.5): %s\n",
                        layout, store, plain, store / plain, store / plain <= 1.5 ? "met" : "NOT MET");
    }
    benchmark::Shutdown();
    return 0;
}
