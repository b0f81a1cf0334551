/*
 * Builds an Axon Binary File from a TAbfSpec and a sample callback. Header writes the fixed-offset
 * fields into a zeroed block, and Emit passes that header, then the samples, then the optional tag
 * and synch sections to a sink in pieces. BuildAbf's sink appends every piece to one vector and
 * WriteAbf's writes each one to a stream, so both produce the same bytes. Header computes the tag
 * and synch block numbers from the same sizes that Emit pads to, so the two must change together.
 */
#include "AbfWriter.h"

#include "qelSafeWrite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace velmora::abf {

namespace {

// Copies the value's bytes in the machine's byte order. Nothing checks that at plus sizeof(T) lies
// inside bytes.
template <class T> void Put(std::vector<std::uint8_t>& bytes, std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Text longer than width is cut at width bytes, and no terminating zero is written.
void PutText(std::vector<std::uint8_t>& bytes, std::size_t at, const std::string& text, std::size_t width) {
    // Fixed-width fields are padded with spaces.
    for (std::size_t i = 0; i < width; ++i)
        bytes[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
}

int ChannelCount(const TAbfSpec& spec) { return static_cast<int>(spec.Sequence.size()); }

// A DataBlock of -1 picks 4 blocks below version 1.6 and 16 from version 1.6 on. Any value from 0
// up is used as given.
std::int64_t DataBlock(const TAbfSpec& spec) {
    return spec.DataBlock >= 0 ? spec.DataBlock : (spec.Version < 1.6f ? 4 : 16);
}

std::vector<std::uint8_t> Header(const TAbfSpec& spec) {
    const int channels = ChannelCount(spec);
    // Example: 10 episodes of 1000 samples on 2 channels give 20000. This count fills the
    // total-samples field, and it places the tag section unless WrittenSamples is set.
    const std::int64_t allSamples = std::int64_t(spec.Episodes) * spec.SamplesPerEpisode * channels;
    // The header fills the space before the data, at least the 2048 bytes
    // of the short layout (6144 for the long one).
    const std::size_t size = static_cast<std::size_t>(
        std::max<std::int64_t>(DataBlock(spec) * 512, spec.Version < 1.6f ? 2048 : 6144));
    // Example: version 1.83 with DataBlock -1 gives 16 × 512 = 8192 bytes, and version 1.5 gives
    // 2048. Every field not written below stays zero.
    std::vector<std::uint8_t> h(size, 0);
    std::memcpy(h.data(), spec.Signature.data(), std::min<std::size_t>(4, spec.Signature.size()));
    Put<float>(h, 4, spec.Version);
    Put<std::int16_t>(h, 8, spec.OperationMode);
    Put<std::int32_t>(h, 10, spec.TotalSamplesField >= 0 ? spec.TotalSamplesField
                                                          : static_cast<std::int32_t>(allSamples));
    Put<std::int32_t>(h, 16, spec.EpisodesField >= 0 ? spec.EpisodesField : spec.Episodes);
    Put<std::int32_t>(h, 20, spec.StartDate);
    Put<std::int32_t>(h, 24, spec.StartTime);
    Put<float>(h, 32, spec.Version);
    Put<std::int16_t>(h, 36, spec.FileType);
    Put<std::int32_t>(h, 40, static_cast<std::int32_t>(DataBlock(spec)));
    Put<std::int16_t>(h, 100, spec.DataFormat);
    Put<std::int16_t>(h, 120, static_cast<std::int16_t>(spec.ChannelCountField >= 0 ? spec.ChannelCountField : channels));
    Put<float>(h, 122, spec.Interval);
    Put<float>(h, 126, spec.SecondInterval);
    Put<std::int32_t>(h, 138, spec.SamplesPerEpisodeField >= 0 ? spec.SamplesPerEpisodeField
                                                               : spec.SamplesPerEpisode * channels);
    Put<float>(h, 130, spec.SynchTimeUnit);
    Put<float>(h, 178, spec.EpisodeStartToStart);
    // The tag section follows the samples, then the synch array, each in
    // the next 512-byte block.
    const int elem = spec.DataFormat == 1 ? 4 : 2;
    const std::int64_t written = spec.WrittenSamples >= 0 ? spec.WrittenSamples : allSamples;
    // Example: a 2048-byte header and 1000 int16 samples end at byte 4048, so the tags go in block
    // (4048 + 511) / 512 = 8, at byte 4096, which is where Emit's padding puts them.
    const std::int64_t tagBlock = (std::int64_t(size) + written * elem + 511) / 512;
    if (!spec.Tags.empty()) {
        Put<std::int32_t>(h, 44, static_cast<std::int32_t>(tagBlock));
        Put<std::int32_t>(h, 48, static_cast<std::int32_t>(spec.Tags.size()));
    }
    if (!spec.Synch.empty()) {
        const std::int64_t tagBytes = std::int64_t(spec.Tags.size()) * 64;
        // The synch array comes after the 64-byte tag entries, rounded up to whole blocks. Three
        // tags take 192 bytes, which is one block, so in the example above the synch array lands
        // in block 9.
        Put<std::int32_t>(h, 92, static_cast<std::int32_t>(tagBlock + (tagBytes + 511) / 512));
        Put<std::int32_t>(h, 96, static_cast<std::int32_t>(spec.Synch.size()));
    }
    Put<std::int32_t>(h, 194, spec.ClockChange);
    Put<float>(h, 244, spec.AdcRange);
    Put<std::int32_t>(h, 252, spec.Resolution);
    PutText(h, 310, spec.Comment, 56);
    Put<std::int16_t>(h, 366, spec.StartMillisecs);
    // All 16 sequence slots are written, and slots past the channel count hold -1.
    for (int p = 0; p < 16; ++p)
        Put<std::int16_t>(h, 410 + 2 * p, p < channels ? spec.Sequence[static_cast<std::size_t>(p)] : -1);
    for (int k = 0; k < 16; ++k) {
        const TAbfChannel& c = spec.Channels[static_cast<std::size_t>(k)];
        PutText(h, 442 + 10 * k, c.Name, 10);
        PutText(h, 602 + 8 * k, c.Units, 8);
        Put<float>(h, 730 + 4 * k, c.ProgrammableGain);
        Put<float>(h, 794 + 4 * k, c.DisplayAmplification);
        Put<float>(h, 858 + 4 * k, c.DisplayOffset);
        Put<float>(h, 922 + 4 * k, c.InstrumentScale);
        Put<float>(h, 986 + 4 * k, c.InstrumentOffset);
        Put<float>(h, 1050 + 4 * k, c.SignalGain);
        // SignalOffset is written only when the header is longer than 2048 bytes, and the
        // telegraph fields only when it is at least 6144, so a short-layout header holds neither.
        if (h.size() > 2048)
            Put<float>(h, 1114 + 4 * k, c.SignalOffset);
        if (h.size() >= 6144) {
            Put<std::int16_t>(h, 4512 + 2 * k, c.TelegraphEnable);
            Put<float>(h, 4576 + 4 * k, c.TelegraphGain);
        }
    }
    return h;
}

template <class Sink> void Emit(const TAbfSpec& spec, const TSampleFunction& sample, Sink&& sink) {
    sink(Header(spec));
    const int channels = ChannelCount(spec);
    const std::int64_t perEpisode = std::int64_t(spec.SamplesPerEpisode) * channels;
    const std::int64_t written = spec.WrittenSamples >= 0 ? spec.WrittenSamples : perEpisode * spec.Episodes;
    const int elem = spec.DataFormat == 1 ? 4 : 2;
    std::vector<std::uint8_t> chunk;
    chunk.reserve(1 << 20);
    // Samples are requested in file order. Example: 2 channels with 1000 samples per episode give
    // 2000 per episode, so s = 2003 is episode 1, position 1, index 1. When there are no samples
    // per episode, every written sample belongs to episode 0.
    for (std::int64_t s = 0; s < written; ++s) {
        const auto episode = static_cast<int>(perEpisode > 0 ? s / perEpisode : 0);
        const std::int64_t inEpisode = perEpisode > 0 ? s % perEpisode : s;
        const double value = sample(episode, static_cast<int>(inEpisode % channels), inEpisode / channels);
        std::uint8_t bytes[4];
        if (elem == 4) {
            const auto f = static_cast<float>(value);
            std::memcpy(bytes, &f, 4);
        } else {
            // Values are rounded to the nearest integer and limited to the int16 range, so 40000.4
            // is stored as 32767.
            const auto i = static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
            std::memcpy(bytes, &i, 2);
        }
        chunk.insert(chunk.end(), bytes, bytes + elem);
        // Flushing at about 1 MiB keeps memory use bounded however many samples are written.
        if (chunk.size() >= (1 << 20)) {
            sink(chunk);
            chunk.clear();
        }
    }
    // Each section after the samples starts on a 512-byte block.
    std::int64_t end = std::int64_t(Header(spec).size()) + written * elem;
    const auto toBlock = [&] {
        // Adds zero bytes up to the next multiple of 512; for example, an end at 4048 gets 48
        // bytes.
        const auto padding = static_cast<std::size_t>((512 - end % 512) % 512);
        chunk.resize(chunk.size() + padding, 0);
        end += static_cast<std::int64_t>(padding);
    };
    if (!spec.Tags.empty()) {
        toBlock();
        for (const TAbfTag& tag : spec.Tags) {
            std::vector<std::uint8_t> entry(64, 0);
            Put<std::int32_t>(entry, 0, tag.Time);
            PutText(entry, 4, tag.Comment, 56);
            chunk.insert(chunk.end(), entry.begin(), entry.end());
            end += 64;
        }
    }
    if (!spec.Synch.empty()) {
        toBlock();
        for (const TAbfSpec::TSynch& synch : spec.Synch) {
            std::vector<std::uint8_t> entry(8, 0);
            Put<std::int32_t>(entry, 0, synch.Start);
            Put<std::int32_t>(entry, 4, synch.Length);
            chunk.insert(chunk.end(), entry.begin(), entry.end());
        }
    }
    sink(chunk);
}

} // namespace

std::vector<std::uint8_t> BuildAbf(const TAbfSpec& spec, const TSampleFunction& sample) {
    std::vector<std::uint8_t> bytes;
    Emit(spec, sample, [&](const std::vector<std::uint8_t>& part) { bytes.insert(bytes.end(), part.begin(), part.end()); });
    return bytes;
}

void WriteAbf(const std::string& path, const TAbfSpec& spec, const TSampleFunction& sample) {
    // Each piece goes straight to the stream, so the file is never held whole in memory.
    SafeWriteFile(path, [&](TStream& out) {
        Emit(spec, sample, [&](const std::vector<std::uint8_t>& part) {
            out.WriteBuffer(part.data(), static_cast<std::int64_t>(part.size()));
        });
    });
}

} // namespace velmora::abf
