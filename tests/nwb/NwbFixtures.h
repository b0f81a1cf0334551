// Blocks built for the NWB writer's cases: every sample type, every kind of
// time table, units of every series type, and an empty block.
#pragma once

#include "qelTypes.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace velmora::test {

// Samples from a formula the types can hold: a slow wave with steps.
inline void FillTrace(TTrace& trace, int seed) {
    for (int i = 0; i < trace.Count(); ++i)
        trace.Put(i, std::round(3000 * std::sin(i / 300.0 + seed)) + (i % 17) - 8 + seed * 11);
}

inline std::unique_ptr<TTrace> SegmentTrace(int count, std::uint8_t type,
                                            const std::vector<TTimeSegment>& segments,
                                            TDateTime time, const std::string& comment = "") {
    auto trace = std::make_unique<TTrace>(count, static_cast<std::int32_t>(segments.size()), type);
    for (std::size_t k = 0; k < segments.size(); ++k)
        trace->SetSegment(static_cast<std::int32_t>(k), segments[k]);
    trace->Time = time;
    trace->Comment = comment;
    return trace;
}

// A trace with one time per sample from a function of the index, in ms.
template <typename TTimes>
std::unique_ptr<TTrace> TableTrace(int count, std::uint8_t type, TTimes times, TDateTime time) {
    auto trace = std::make_unique<TTrace>(count, -1, type);
    for (int i = 0; i < count; ++i)
        trace->SetSampleTime(i, times(i));
    trace->Time = time;
    return trace;
}

inline std::unique_ptr<TBlock> MakeBlock(const std::string& name, const std::string& units) {
    auto block = std::make_unique<TBlock>();
    block->Name = name;
    block->YUnits = units;
    return block;
}

constexpr TDateTime SweepTime(int sweep) {
    return 46000.5 + sweep * 2.0 / 86400;
}

// Five blocks: int16 in mV with one segment (three sweeps), single in pA
// with two segments (the same three sweeps), extended and byte samples in
// an unknown unit with uneven sample times, int16 in µV at a fractional
// interval (an even table), and an empty block.
inline std::vector<std::unique_ptr<TBlock>> MixedRecording() {
    std::vector<std::unique_ptr<TBlock>> blocks;
    auto vm = MakeBlock("Vm cell 1", "mV");
    vm->Comment.SetText("first cell\r\nbath 32 C\r\n");
    for (int s = 0; s < 3; ++s) {
        auto trace = SegmentTrace(10000, dtSmallInt, {{50, 10000}}, SweepTime(s),
                                  s == 1 ? "" : "sweep " + std::to_string(s));
        FillTrace(*trace, s);
        trace->Scale = 0.0125L;
        vm->Add(std::move(trace));
    }
    blocks.push_back(std::move(vm));

    auto im = MakeBlock("Im", "pA");
    for (int s = 0; s < 3; ++s) {
        auto trace = SegmentTrace(6000, dtSingle, {{20, 2500}, {100, 3500}}, SweepTime(s));
        FillTrace(*trace, 10 + s);
        trace->Put(5, 0.1L); // no integer
        trace->Scale = 0.5L;
        im->Add(std::move(trace));
    }
    blocks.push_back(std::move(im));

    auto other = MakeBlock("Temperature/bath", "degC");
    other->Comment.SetText("probe B\r\n");
    auto uneven = TableTrace(
        300, dtExtended, [](int i) { return 0.25L * i + 0.001L * i * i; }, 46000.25);
    FillTrace(*uneven, 3);
    uneven->Put(7, 1.0L / 3); // needs more than single precision
    other->Add(std::move(uneven));
    auto bytes = SegmentTrace(40, dtByte, {{1000, 40}}, 46000.3, "bytes");
    for (int i = 0; i < 40; ++i)
        bytes->Put(i, i * 6);
    other->Add(std::move(bytes));
    // A segment without samples before two intervals: it moves no time. Its
    // type carries the top bit, which some files set on int16 samples.
    auto gapped =
        SegmentTrace(50, dtSmallInt | 0x80, {{80, 0}, {30, 10}, {60, 40}}, 46000.4, "gapped");
    FillTrace(*gapped, 5);
    other->Add(std::move(gapped));
    blocks.push_back(std::move(other));

    auto fast = MakeBlock("fast.channel", "\xC2\xB5V");
    auto even = TableTrace(
        8000, dtSmallInt, [](int i) { return 0.0125L * i; }, 46000.75);
    FillTrace(*even, 4);
    fast->Add(std::move(even));
    blocks.push_back(std::move(fast));

    blocks.push_back(MakeBlock("empty", "mV"));
    return blocks;
}

inline std::vector<const TBlock*> Pointers(const std::vector<std::unique_ptr<TBlock>>& blocks) {
    std::vector<const TBlock*> list;
    for (const auto& block : blocks)
        list.push_back(block.get());
    return list;
}

} // namespace velmora::test
