// Small ABF files written from parameters, named after the quirk they show.
#pragma once

#include "AbfReader.h"
#include "AbfWriter.h"
#include "MiniJson.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>

namespace velmora::test {

// A value that tells where it came from: episode, channel position, index.
inline double TaggedSample(int episode, int position, std::int64_t index) {
    return static_cast<double>((episode * 1000 + position * 100 + index) % 30000);
}

struct AbfRead {
    bool Taken = false;
    std::unique_ptr<TBlockList> Blocks = std::make_unique<TBlockList>();
    TBlock& Block(int i) const { return *Blocks->Items(i); }
};

inline std::string WriteAbfFixture(const TempDir& dir, const std::string& name, const abf::TAbfSpec& spec,
                                   const abf::TSampleFunction& sample = TaggedSample) {
    const std::string path = dir.File(name);
    abf::WriteAbf(path, spec, sample);
    return path;
}

inline AbfRead ReadAbfFile(const std::string& path) {
    AbfRead result;
    result.Taken = abf::ReadAbf(path, *result.Blocks);
    return result;
}

// A file's bytes read from memory; the messages name it "fixture.abf".
inline AbfRead ReadAbfBytes(const std::vector<std::uint8_t>& bytes) {
    AbfRead result;
    TMemoryStream stream(bytes);
    result.Taken = abf::ReadAbf(stream, *result.Blocks, "fixture.abf");
    return result;
}

// A block's sweep starts against neo's list in a reference file: the first
// three sweeps' starts and the last one's, in seconds.
inline void ExpectSweepStartsAsNeo(const TBlock& block, const JsonValue& starts) {
    std::vector<int> sweeps;
    for (int t = 0; t < std::min(3, block.Count()); ++t)
        sweeps.push_back(t);
    if (block.Count() > 3)
        sweeps.push_back(block.Count() - 1);
    ASSERT_EQ(starts.Size(), sweeps.size());
    for (std::size_t k = 0; k < sweeps.size(); ++k)
        EXPECT_NEAR((block.Items(sweeps[k])->Time - block.Items(0)->Time) * 86400,
                    starts[k].NumberValue - starts[0].NumberValue, 1e-4)
            << "sweep " << sweeps[k];
}

// One channel, physical 0, named "Chan", in pA, plain gains.
inline abf::TAbfSpec OneChannelSpec(int episodes = 3, int samples = 1000, float intervalUs = 100) {
    abf::TAbfSpec spec;
    spec.Episodes = episodes;
    spec.SamplesPerEpisode = samples;
    spec.Interval = intervalUs;
    spec.Channels[0].Name = "Chan";
    spec.Channels[0].Units = "pA";
    return spec;
}

} // namespace velmora::test
