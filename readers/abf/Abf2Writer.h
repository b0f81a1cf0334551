// Writes Axon Binary Files of the version-2 layout ("ABF2") from parameters:
// the test fixtures, the fuzzer's seeds and the benchmark files. It follows
// the published layout (information block with its section map, Protocol,
// ADC, Strings, Data, Tag and SynchArray sections) field by field and shares
// nothing with the reader, so a fixture shows what a file says, not what the
// reader expects.
#pragma once

#include "AbfWriter.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora::abf {

// One ADC entry, in sampling-sequence order: the version-1 channel's
// gains, offsets and display, and the ADC it samples.
struct TAbf2Channel : TAbfChannel {
    TAbf2Channel() {
        Name = "IN 0";
        Units = "pA";
    }
    std::int16_t AdcNumber = 0;
};

struct TAbf2Synch {
    std::int32_t Start = 0;  // fSynchTimeUnit microseconds, or samples (all channels)
    std::int32_t Length = 0; // samples (all channels)
};

using TAbf2Tag = TAbfTag; // Time as a synch start

struct TAbf2Spec {
    std::int16_t OperationMode = 5; // 1 variable-length events, 2 fixed-length events,
                                    // 3 gap-free, 4 oscilloscope, 5 episodic
    std::int16_t DataFormat = 0;    // 0 int16, 1 float
    std::vector<TAbf2Channel> Channels{TAbf2Channel{}};
    std::uint32_t Episodes = 1;            // lActualEpisodes
    std::int32_t SamplesPerEpisode = 1000; // per channel
    float SequenceInterval = 100;          // microseconds, each channel's interval
    float SynchTimeUnit = 10;              // microseconds; 0: synch times in samples
    float EpisodeStartToStart = 1;         // seconds
    float AdcRange = 10;
    std::int32_t Resolution = 32768;
    std::uint32_t StartDate = 20240315;  // yyyymmdd
    std::uint32_t StartTimeMs = 3600000; // after midnight
    std::string Creator = "Velmora";
    std::vector<TAbf2Synch> Synch;
    std::vector<TAbf2Tag> Tags;
    // Samples (all channels) the Data section announces and those written;
    // -1 derives them: the synch lengths' sum in mode 1, else Episodes x
    // SamplesPerEpisode x channels (SamplesPerEpisode x channels gap-free).
    std::int64_t DataSamples = -1;
    std::int64_t WrittenSamples = -1;
    // Leaves the sections after the data out (a file cut after its samples).
    bool WriteTrailingSections = true;
};

// The stored value (an int16 count or a float) of sample `index` of the
// channel at sequence position `position` in sweep `sweep` (0 gap-free).
using TAbf2SampleFunction = std::function<double(int sweep, int position, std::int64_t index)>;

// Where the writer put the sections, in bytes, for fixtures that damage them.
struct TAbf2Places {
    std::int64_t Protocol = 0, Adc = 0, Strings = 0, Data = 0, Tag = 0, Synch = 0, End = 0;
};

std::vector<std::uint8_t> BuildAbf2(const TAbf2Spec& spec, const TAbf2SampleFunction& sample,
                                    TAbf2Places* places = nullptr);
// The size of the file BuildAbf2 and WriteAbf2 give.
std::int64_t Abf2FileSize(const TAbf2Spec& spec);
// Writes the same bytes to a file, streaming (for large files), through the
// safe-write routine (EWriteError with the reason on failure).
void WriteAbf2(const std::string& path, const TAbf2Spec& spec, const TAbf2SampleFunction& sample);

// Byte positions of the information block's fields, for damaged fixtures.
constexpr std::size_t Abf2MapEntry(int section) {
    return 76 + 16 * static_cast<std::size_t>(section);
}

} // namespace velmora::abf
