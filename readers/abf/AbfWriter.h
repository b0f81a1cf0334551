// Writes Axon Binary Files (version-1 header layout) from parameters: the
// demo recording, the test fixtures and the benchmark files. It follows the
// published record layout field by field and shares nothing with the
// reader, so a fixture shows what a file says, not what the reader expects.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora::abf {

// The per-channel tables, indexed by physical channel number.
struct TAbfChannel {
    std::string Name;  // 10 characters at most
    std::string Units; // 8 characters at most
    float ProgrammableGain = 1;
    float DisplayAmplification = 1;
    float InstrumentScale = 1;
    float SignalGain = 1;
    std::int16_t TelegraphEnable = 0;
    float TelegraphGain = 1;
    float InstrumentOffset = 0;
    float SignalOffset = 0; // beyond the shortest header: written from version 1.6 on
    float DisplayOffset = 0;
};

// A tag: its time (in SynchTimeUnit microseconds, or in samples of all
// channels when that is 0) and its comment of 56 characters at most.
struct TAbfTag {
    std::int32_t Time = 0;
    std::string Comment;
};

struct TAbfSpec {
    std::string Signature = "ABF "; // first four bytes
    float Version = 1.83f;
    std::int16_t FileType = 1;
    std::int16_t OperationMode = 5;  // 3 gap-free, 5 episodic
    std::int16_t DataFormat = 0;     // 0 int16, 1 float
    std::vector<std::int16_t> Sequence{0}; // physical channel at each position
    std::int32_t Episodes = 1;
    std::int32_t SamplesPerEpisode = 1000; // per channel
    float Interval = 100;       // microseconds between conversions (all channels)
    float SecondInterval = 0;
    std::int32_t ClockChange = 0; // counted across channels
    std::int32_t StartDate = 0;   // lFileStartDate, yyyymmdd (0: none)
    std::int32_t StartTime = 0;   // seconds after midnight
    std::int16_t StartMillisecs = 0; // nFileStartMillisecs
    float EpisodeStartToStart = 1;
    float AdcRange = 10;
    std::int32_t Resolution = 32768;
    std::string Comment;
    std::array<TAbfChannel, 16> Channels{};
    float SynchTimeUnit = 0;
    // Written in a tag section after the samples.
    std::vector<TAbfTag> Tags;
    // Written in a synch array section after the tags: each sweep's start
    // (in SynchTimeUnit microseconds, or samples of all channels when that
    // is 0) and length (samples of all channels).
    struct TSynch {
        std::int32_t Start = 0, Length = 0;
    };
    std::vector<TSynch> Synch;
    // Header fields that damaged files get wrong; -1 derives them.
    std::int32_t DataBlock = -1;         // 512-byte blocks; default 4 below version 1.6, else 16
    std::int32_t ChannelCountField = -1; // default: Sequence size
    std::int32_t TotalSamplesField = -1; // default: all samples written
    std::int32_t EpisodesField = -1;     // default: Episodes
    std::int32_t SamplesPerEpisodeField = -1; // default: SamplesPerEpisode x channels
    // Samples actually written (default: Episodes x SamplesPerEpisode x channels).
    std::int64_t WrittenSamples = -1;
};

// The stored value (an int16 count or a float) of sample `index` of the
// channel at sequence position `position` in `episode`.
using TSampleFunction = std::function<double(int episode, int position, std::int64_t index)>;

// The file's bytes: header, then the samples multiplexed channel by channel
// within each episode, episode after episode.
std::vector<std::uint8_t> BuildAbf(const TAbfSpec& spec, const TSampleFunction& sample);
// Writes the same bytes to a file, streaming (for large files), through the
// safe-write routine (EWriteError with the reason on failure).
void WriteAbf(const std::string& path, const TAbfSpec& spec, const TSampleFunction& sample);

} // namespace velmora::abf
