// Small ABF files written from parameters, named after the quirk they show.
#pragma once

#include "AbfReader.h"
#include "AbfWriter.h"
#include "TestSupport.h"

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
