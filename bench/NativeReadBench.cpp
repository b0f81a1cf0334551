// Reading one recording of many short traces from a plain and from a
// compressed native file through the native reader, side by side in the same
// run. The recording: 200,000 traces of 50 int16 samples in four blocks,
// each trace with its comment, one time segment and two parameters, as a
// protocol of many brief sweeps leaves them. Target: the plain file reads
// at least as fast as the compressed one (ratio plain / compressed at most
// 1.0): a plain file has nothing to decode, so only the reading itself can
// make it slower. Both files are checked to give the same blocks.
#include "BenchSupport.h"

#include "NativeReader.h"
#include "NativeWriter.h"

#include "qelClasses.h"
#include "qelTypes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace velmora;

namespace {

constexpr int Blocks = 4;
constexpr int TracesPerBlock = 50000;
constexpr int SamplesPerTrace = 50;

// A brief sweep: a slow relaxation with a little deterministic noise, so
// the compressed file compresses as a recording does, not as zeros.
std::unique_ptr<TTrace> MakeTrace(int block, int index) {
    auto trace = std::make_unique<TTrace>(SamplesPerTrace, 1, dtSmallInt);
    std::uint32_t noise = static_cast<std::uint32_t>(block) * 7919u +
                          static_cast<std::uint32_t>(index) * 104729u + 1u;
    for (int i = 0; i < SamplesPerTrace; ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double value = -2000 + 1500 * std::exp(-i / 12.0) + static_cast<int>(noise >> 28) -
                             8 + (index % 40) * 10;
        trace->Put(i, value);
    }
    trace->SetSegment(0, {50, SamplesPerTrace});
    trace->Time = 46000.25 + index / 86400.0;
    trace->Comment = "sweep " + std::to_string(index);
    trace->Marked = index % 10 == 0;
    trace->Scale = 0.01;
    trace->Params.SetCount(2);
    trace->Params.Put(0, index);
    trace->Params.Put(1, block);
    return trace;
}

std::vector<std::unique_ptr<TBlock>> MakeRecording() {
    std::vector<std::unique_ptr<TBlock>> blocks;
    for (int b = 0; b < Blocks; ++b) {
        auto block = std::make_unique<TBlock>();
        block->Name = "series " + std::to_string(b + 1);
        block->YUnits = "pA";
        block->Comment.SetText("brief sweeps\r\n");
        for (int t = 0; t < TracesPerBlock; ++t)
            block->Add(MakeTrace(b, t));
        blocks.push_back(std::move(block));
    }
    return blocks;
}

void WriteFile(const std::string& path, const std::vector<std::unique_ptr<TBlock>>& blocks,
               bool compress) {
    std::vector<const TBlock*> list;
    for (const auto& block : blocks)
        list.push_back(block.get());
    TFileStream out(path, fmCreate);
    native::WriteNative(out, list, compress);
}

double Seconds(const std::string& path, TBlockList& blocks) {
    blocks.Clear();
    const auto start = std::chrono::steady_clock::now();
    native::ReadNative(path, blocks);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool SameBlocks(const TBlockList& a, const TBlockList& b) {
    if (a.Count() != b.Count() || a.Count() != Blocks)
        return false;
    for (int i = 0; i < a.Count(); ++i) {
        const TBlock& x = *a.Items(i);
        const TBlock& y = *b.Items(i);
        if (x.Name != y.Name || x.Count() != y.Count() || x.Count() != TracesPerBlock)
            return false;
        for (int t = 0; t < x.Count(); ++t)
            if (!x.Items(t)->SameSamples(*y.Items(t)) || x.Items(t)->Comment != y.Items(t)->Comment)
                return false;
    }
    return true;
}

// Best of Repeats runs each, the two files alternating, so a busy machine
// slows both alike.
constexpr int Repeats = 5;

} // namespace

int main() {
    const std::string plainFile = bench::DataFolder() + "/native-200k-traces-plain.vmr";
    const std::string compressedFile = bench::DataFolder() + "/native-200k-traces-compressed.vmr";
    {
        const auto recording = MakeRecording();
        WriteFile(plainFile, recording, false);
        WriteFile(compressedFile, recording, true);
    }
    const auto plainSize = static_cast<std::int64_t>(std::filesystem::file_size(plainFile));
    const auto compressedSize =
        static_cast<std::int64_t>(std::filesystem::file_size(compressedFile));
    std::printf(
        "native read: %d traces of %d int16 samples in %d blocks; plain file %s, compressed %s\n",
        Blocks * TracesPerBlock, SamplesPerTrace, Blocks, bench::FormatMB(plainSize).c_str(),
        bench::FormatMB(compressedSize).c_str());
    std::fflush(stdout);

    TBlockList plainBlocks, compressedBlocks;
    double plain = 1e30, compressed = 1e30;
    for (int k = 0; k < Repeats; ++k) {
        plain = std::min(plain, Seconds(plainFile, plainBlocks));
        compressed = std::min(compressed, Seconds(compressedFile, compressedBlocks));
    }
    const bool same = SameBlocks(plainBlocks, compressedBlocks);
    const double ratio = plain / compressed;
    std::printf("  %-12s %10s %12s %8s\n", "", "plain", "compressed", "ratio");
    std::printf("  %-12s %7.1f ms %9.1f ms %8.2f   plain <= compressed: %s\n", "read", plain * 1e3,
                compressed * 1e3, ratio, ratio <= 1.0 ? "met" : "NOT MET");
    std::printf("  both files give the same blocks: %s\n", same ? "yes" : "NO");
    return same ? 0 : 1;
}
