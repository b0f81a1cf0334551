/*
 * Builds version-2 ABF files in the layout the reader parses. Plan fixes each section's place and
 * fills the bytes before the data (information block, protocol, ADC entries, strings) and the
 * optional synch array and tags after it. Emit writes the head, then the samples it asks one at a
 * time from the caller's sample function, then the tail, all through a sink. BuildAbf2 collects
 * the sink's parts in memory and WriteAbf2 streams them to a file. Abf2FileSize computes the same
 * byte count without sampling, and a WrittenSamples below the announced count leaves a file that
 * ends inside its data.
 */
#include "Abf2Writer.h"

#include "qelSafeWrite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora::abf {

namespace {

constexpr std::int64_t Block = 512;

// Writes without a bound check: the buffer must already hold at + sizeof(T) bytes. Plan ensures
// this by sizing Head and Tail before any Put.
template <class T> void Put(std::vector<std::uint8_t>& bytes, std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Rounds up to whole 512-byte blocks: 1 byte gives 1, 512 gives 1, 513 gives 2.
std::int64_t Blocks(std::int64_t bytes) {
    return (bytes + Block - 1) / Block;
}

// At least one: a spec with no channels still announces one all-zero ADC entry, and the
// per-channel products below are never zero.
std::int64_t ChannelCount(const TAbf2Spec& spec) {
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(spec.Channels.size()));
}

// A non-negative DataSamples is used as given. Otherwise the count follows the mode:
// variable-length event-driven (1) sums the synch lengths, counting negatives as 0. Gap-free (3)
// is one episode's worth. The others are Episodes × SamplesPerEpisode × channels, e.g. 3 × 1000 ×
// 2 = 6000.
std::int64_t DataSamples(const TAbf2Spec& spec) {
    if (spec.DataSamples >= 0)
        return spec.DataSamples;
    const std::int64_t channels = ChannelCount(spec);
    if (spec.OperationMode == 1) {
        std::int64_t sum = 0;
        for (const TAbf2Synch& s : spec.Synch)
            sum += std::max(0, s.Length);
        return sum;
    }
    if (spec.OperationMode == 3)
        return std::int64_t{spec.SamplesPerEpisode} * channels;
    return std::int64_t{spec.Episodes} * spec.SamplesPerEpisode * channels;
}

// The Strings section: its 44-byte header, then the creator's name and each
// channel's name and units, NUL-terminated.
std::vector<std::uint8_t> Strings(const TAbf2Spec& spec) {
    std::vector<std::uint8_t> strings;
    auto add = [&](const std::string& text) {
        strings.insert(strings.end(), text.begin(), text.end());
        strings.push_back(0);
    };
    add(spec.Creator);
    for (const TAbf2Channel& c : spec.Channels) {
        add(c.Name);
        add(c.Units);
    }
    // The header carries the string count at byte 8 and the strings' byte count at 16. The map
    // entry's size (set in Plan) is the whole section including these 44 bytes, as the reader
    // expects.
    std::vector<std::uint8_t> section(44, 0);
    std::memcpy(section.data(), "SSCH", 4);
    Put<std::uint32_t>(section, 4, 1);
    Put<std::uint32_t>(section, 8, static_cast<std::uint32_t>(1 + 2 * spec.Channels.size()));
    Put<std::uint32_t>(section, 16, static_cast<std::uint32_t>(strings.size()));
    section.insert(section.end(), strings.begin(), strings.end());
    return section;
}

// Places holds section byte offsets. Samples is the count the map announces and Written the count
// Emit actually writes. Elem is bytes per sample: 4 for float data, 2 otherwise.
struct TPlan {
    TAbf2Places Places;
    std::vector<std::uint8_t> Head; // everything before the data, padded to a block
    std::vector<std::uint8_t> Tail; // the sections after the data
    std::int64_t Samples = 0, Written = 0;
    int Elem = 2;
};

// The map stores the start as a block index, so at must be block-aligned, which the Blocks
// rounding in Plan keeps.
void PutMap(std::vector<std::uint8_t>& h, int section, std::int64_t at, std::uint32_t bytes,
            std::int64_t entries) {
    Put<std::uint32_t>(h, Abf2MapEntry(section), static_cast<std::uint32_t>(at / Block));
    Put<std::uint32_t>(h, Abf2MapEntry(section) + 4, bytes);
    Put<std::int64_t>(h, Abf2MapEntry(section) + 8, entries);
}

TPlan Plan(const TAbf2Spec& spec) {
    TPlan plan;
    const std::int64_t channels = ChannelCount(spec);
    plan.Elem = spec.DataFormat == 1 ? 4 : 2;
    plan.Samples = DataSamples(spec);
    plan.Written = spec.WrittenSamples >= 0 ? spec.WrittenSamples : plan.Samples;
    const std::vector<std::uint8_t> strings = Strings(spec);
    TAbf2Places& at = plan.Places;
    // Each section starts on a block boundary. For example, two channels need 256 ADC bytes (one
    // block), so Strings starts at 1536; a 100-byte Strings section then puts Data at 2048.
    at.Protocol = Block;
    at.Adc = at.Protocol + Block;
    at.Strings = at.Adc + Blocks(128 * channels) * Block;
    at.Data = at.Strings + Blocks(static_cast<std::int64_t>(strings.size())) * Block;
    const std::int64_t dataEnd = at.Data + plan.Samples * plan.Elem;
    // Synch and tags are placed after the announced data rather than the written data, so a
    // truncated file loses them first.
    at.Synch = Blocks(dataEnd) * Block;
    at.Tag = at.Synch + Blocks(8 * static_cast<std::int64_t>(spec.Synch.size())) * Block;
    at.End = at.Tag + Blocks(64 * static_cast<std::int64_t>(spec.Tags.size())) * Block;

    std::vector<std::uint8_t>& h = plan.Head;
    // Head is everything up to Data, zero wherever no field is written.
    h.assign(static_cast<std::size_t>(at.Data), 0);
    std::memcpy(h.data(), "ABF2", 4);
    const std::uint8_t version[4] = {0, 0, 9, 2};
    std::memcpy(h.data() + 4, version, 4);
    Put<std::uint32_t>(h, 8, 512);
    Put<std::uint32_t>(h, 12, spec.Episodes);
    Put<std::uint32_t>(h, 16, spec.StartDate);
    Put<std::uint32_t>(h, 20, spec.StartTimeMs);
    Put<std::int16_t>(h, 28, 1);
    Put<std::int16_t>(h, 30, spec.DataFormat);
    Put<std::uint32_t>(h, 60, 1); // creator name: string 1
    PutMap(h, 0, at.Protocol, 512, 1);
    PutMap(h, 1, at.Adc, 128, channels);
    PutMap(h, 9, at.Strings, static_cast<std::uint32_t>(strings.size()),
           static_cast<std::int64_t>(1 + 2 * spec.Channels.size()));
    PutMap(h, 10, at.Data, static_cast<std::uint32_t>(plan.Elem), plan.Samples);
    // Synch and tag map entries are written only when there are entries; otherwise their map slots
    // stay zero. With WriteTrailingSections off, the map still points at them but the file ends
    // before them.
    if (!spec.Synch.empty())
        PutMap(h, 15, at.Synch, 8, static_cast<std::int64_t>(spec.Synch.size()));
    if (!spec.Tags.empty())
        PutMap(h, 11, at.Tag, 64, static_cast<std::int64_t>(spec.Tags.size()));

    const auto p = static_cast<std::size_t>(at.Protocol);
    Put<std::int16_t>(h, p + 0, spec.OperationMode);
    Put<float>(h, p + 2, spec.SequenceInterval);
    Put<float>(h, p + 14, spec.SynchTimeUnit);
    // Stored for all channels together: 1000 samples per channel with two channels gives 2000,
    // which the reader divides back by the channel count.
    Put<std::int32_t>(h, p + 22, static_cast<std::int32_t>(spec.SamplesPerEpisode * channels));
    Put<std::int32_t>(h, p + 30, static_cast<std::int32_t>(spec.Episodes));
    Put<float>(h, p + 62, spec.EpisodeStartToStart);
    Put<float>(h, p + 110, spec.AdcRange);
    Put<std::int32_t>(h, p + 118, spec.Resolution);

    for (std::size_t c = 0; c < spec.Channels.size(); ++c) {
        const TAbf2Channel& ch = spec.Channels[c];
        const auto a = static_cast<std::size_t>(at.Adc) + 128 * c;
        Put<std::int16_t>(h, a + 0, ch.AdcNumber);
        Put<std::int16_t>(h, a + 2, ch.TelegraphEnable);
        Put<float>(h, a + 6, ch.TelegraphGain);
        Put<std::int16_t>(h, a + 24, ch.AdcNumber);
        Put<float>(h, a + 28, ch.ProgrammableGain);
        Put<float>(h, a + 32, ch.DisplayAmplification);
        Put<float>(h, a + 36, ch.DisplayOffset);
        Put<float>(h, a + 40, ch.InstrumentScale);
        Put<float>(h, a + 44, ch.InstrumentOffset);
        Put<float>(h, a + 48, ch.SignalGain);
        Put<float>(h, a + 52, ch.SignalOffset);
        // String indexes count from 1 at the creator, so channel c's name is string 2 + 2c and its
        // units 3 + 2c. This is the order in which Strings adds them.
        Put<std::int32_t>(h, a + 74, static_cast<std::int32_t>(2 + 2 * c));
        Put<std::int32_t>(h, a + 78, static_cast<std::int32_t>(3 + 2 * c));
    }
    std::memcpy(h.data() + at.Strings, strings.data(), strings.size());

    if (spec.WriteTrailingSections && (!spec.Synch.empty() || !spec.Tags.empty())) {
        std::vector<std::uint8_t>& t = plan.Tail;
        // Tail begins at the end of the announced data, so its leading zeros pad up to the synch
        // block. Its offsets are therefore the section offsets minus dataEnd.
        t.assign(static_cast<std::size_t>(at.End - dataEnd), 0);
        for (std::size_t e = 0; e < spec.Synch.size(); ++e) {
            const auto s = static_cast<std::size_t>(at.Synch - dataEnd) + 8 * e;
            Put<std::int32_t>(t, s, spec.Synch[e].Start);
            Put<std::int32_t>(t, s + 4, spec.Synch[e].Length);
        }
        for (std::size_t e = 0; e < spec.Tags.size(); ++e) {
            const auto s = static_cast<std::size_t>(at.Tag - dataEnd) + 64 * e;
            Put<std::int32_t>(t, s, spec.Tags[e].Time);
            const std::string& text = spec.Tags[e].Comment;
            // Each tag comment fills exactly 56 bytes: longer text is cut and shorter text is
            // padded with spaces, which the reader trims on the right.
            for (std::size_t i = 0; i < 56; ++i)
                t[s + 4 + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
        }
    }
    return plan;
}

template <class Sink>
void Emit(const TAbf2Spec& spec, const TAbf2SampleFunction& sample, const TPlan& plan,
          Sink&& sink) {
    sink(plan.Head);
    const std::int64_t channels = ChannelCount(spec);
    // Where each sweep starts (samples of all channels) and its number.
    std::int64_t sweepStart = 0, sweepEnd = 0;
    int sweep = -1;
    std::size_t synch = 0;
    // Advances to the next sweep, whose number is passed to the sample function. A zero-length
    // synch sweep is skipped by the while loop below but still takes a number.
    auto nextSweep = [&] {
        ++sweep;
        sweepStart = sweepEnd;
        // Empty synch sweeps store nothing; past the synch array (or with
        // empty episodes) one sample a sweep keeps the loop going.
        std::int64_t length =
            std::max<std::int64_t>(1, std::int64_t{spec.SamplesPerEpisode} * channels);
        // Gap-free data is one sweep spanning every written sample.
        if (spec.OperationMode == 3)
            length = std::max<std::int64_t>(1, plan.Written);
        else if (spec.OperationMode == 1 && synch < spec.Synch.size())
            length = std::max(0, spec.Synch[synch++].Length);
        sweepEnd = sweepStart + length;
    };
    nextSweep();
    std::vector<std::uint8_t> chunk;
    chunk.reserve(1 << 20);
    // inSweep counts samples of all channels: with two channels, sample 5 of a sweep is channel 1,
    // point 2.
    for (std::int64_t s = 0; s < plan.Written; ++s) {
        while (s >= sweepEnd)
            nextSweep();
        const std::int64_t inSweep = s - sweepStart;
        const double value =
            sample(sweep, static_cast<int>(inSweep % channels), inSweep / channels);
        std::uint8_t bytes[4];
        if (plan.Elem == 4) {
            const auto f = static_cast<float>(value);
            std::memcpy(bytes, &f, 4);
        } else {
            // Integer samples are rounded to nearest, halves away from zero, then clamped: 40000.4
            // becomes 32767 and -2.5 becomes -3.
            const auto i =
                static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
            std::memcpy(bytes, &i, 2);
        }
        chunk.insert(chunk.end(), bytes, bytes + plan.Elem);
        // Handed to the sink in parts of about 1 MiB, so the whole data never sits in one buffer
        // here.
        if (chunk.size() >= (1 << 20)) {
            sink(chunk);
            chunk.clear();
        }
    }
    // The trailing sections follow the announced data, padded to a block.
    if (!plan.Tail.empty() && plan.Written == plan.Samples)
        chunk.insert(chunk.end(), plan.Tail.begin(), plan.Tail.end());
    // The last part is sent even when it is empty.
    sink(chunk);
}

} // namespace

// places, when given, receives the offset at which each section was put.
std::vector<std::uint8_t> BuildAbf2(const TAbf2Spec& spec, const TAbf2SampleFunction& sample,
                                    TAbf2Places* places) {
    const TPlan plan = Plan(spec);
    if (places)
        *places = plan.Places;
    std::vector<std::uint8_t> bytes;
    Emit(spec, sample, plan, [&](const std::vector<std::uint8_t>& part) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    });
    return bytes;
}

// Mirrors Emit's byte count: the head, the written samples, and the tail only when every announced
// sample is written. A change to either one must be made to both.
std::int64_t Abf2FileSize(const TAbf2Spec& spec) {
    const TPlan plan = Plan(spec);
    return plan.Places.Data + plan.Written * plan.Elem +
           (!plan.Tail.empty() && plan.Written == plan.Samples
                ? static_cast<std::int64_t>(plan.Tail.size())
                : 0);
}

// The plan is made before the stream opens, and each part Emit produces goes straight to the
// stream that SafeWriteFile hands over.
void WriteAbf2(const std::string& path, const TAbf2Spec& spec, const TAbf2SampleFunction& sample) {
    const TPlan plan = Plan(spec);
    SafeWriteFile(path, [&](TStream& out) {
        Emit(spec, sample, plan, [&](const std::vector<std::uint8_t>& part) {
            out.WriteBuffer(part.data(), static_cast<std::int64_t>(part.size()));
        });
    });
}

} // namespace velmora::abf
