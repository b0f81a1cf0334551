// Parsing the version-1 header (and the older pCLAMP data files recognised
// by their first four bytes) into the common layout.
//
// Where the reader parts from the file's plain header rules, real recordings
// show those rules give wrong values:
// - Data start: the data-section pointer (int32 at byte 40, in 512-byte
//   blocks) when it is non-zero and inside the file; only otherwise 2048
//   (version below 1.6) or 6144. Version-1.83 files keep samples at 8192.
// - Samples are multiplexed: within an episode the channels alternate
//   sample by sample in sequence order; each channel's samples are gathered
//   from there.
// - Samples per episode: the header's per-episode count (byte 138) divided
//   by the channel count when it is positive (gap-free files store chunks
//   whose last one is short); else acquired samples div episodes div
//   channels. The data section holds the acquired samples (byte 10) and no
//   more, so a short last chunk gives a short last trace.
// - A channel's interval is the header's interval (between successive
//   conversions across all channels) times the channel count, exactly: a
//   whole number of microseconds when single precision only blurred one
//   (a third of 100 us times three channels), else the fraction itself
//   (12.5 us at 80 kHz), which the traces keep as a table of sample times.
//   The clock-change sample is counted across channels too.
// - Names, units and every gain table are indexed by the physical channel
//   number from the sampling sequence.
// - Telegraphed gain: in a long header (data pointer at 12 blocks or more,
//   version 1.6 or later) an enabled telegraph divides the channel's factor
//   by its additional gain when that is positive and finite.
// - An int16 sample is worth raw x gain + (instrument offset - signal
//   offset); the signal offsets lie beyond the shortest header and count 0
//   there. Float samples are physical values already: Scale 1, no offset,
//   whatever the scale and offset fields hold. Their value range (and that
//   of a file whose resolution is not positive) comes from the samples.
// - The display amplification and offset (the value in the middle of the
//   acquisition program's display) become the block's view.
// - Tags (64-byte entries: a time and a 56-character comment) are in
//   fSynchTimeUnit microseconds, or in samples of all channels when that is
//   0; entries beyond the file are dropped.
// - Times as the version-2 layout has them (AbfTiming.cpp): the recording
//   starts at lFileStartDate (yyyymmdd) plus lFileStartTime seconds plus
//   nFileStartMillisecs; a field that is no date or time gives no
//   recording date, never a refusal. Each sweep starts where the synch
//   array (lSynchArrayPtr blocks, lSynchArraySize entries) says, when it
//   has an entry for every episode, else at the episode start-to-start
//   time; variable-length event-driven files (mode 1) take their sweeps
//   from it and are refused without one. An old yymmdd date is no date.
// - A channel count of zero or less, and an episode count of zero, are
//   reported in the reader's message box; nothing is appended.
// - Other ABF writers leave the file type 0 under the "ABF " signature and
//   the channel names empty: such a file is read when its header is sound.
// - A zero resolution or a zero gain gives Scale 1, never a NaN.
// - The file comment goes to every trace the read creates.
// - The episode count is used in full (32 bits).
// - Every read is bounded by the file: a header shorter than the fields
//   read is refused; traces get the samples that exist, never invented
//   ones; a count the file cannot hold never allocates beyond it.
// - Every read is bounded in memory too (TReadBudget for the file's size):
//   the episode whose traces would pass the bound ends the read as if the
//   file ended before it, so all channels keep the same episodes. Only a
//   header that asks for tiny traces gets there (a 4 MB file of one-sample
//   episodes would give two million traces).
// - A file that holds fewer samples than were acquired (byte 10), or whose
//   read the memory bound ended, is reported once as truncated with the
//   samples the traces hold. The short last chunk of a gap-free file is all
//   that was acquired: not a truncation.
// - More than 16 channels, a sequence entry outside 0..15, or a sampling
//   interval (either clock) that does not give a channel at least 1 us and
//   at most 2^31 - 1 us (zero, negative, not finite) is reported in the
//   reader's message box and nothing is appended. A second interval of 0
//   means there is no second clock.
// - Texts are taken as UTF-8 when they are, else as Latin-1 (TextFromFile):
//   units keep the micro sign the acquisition programs stored as 0xB5.
//   Units are trimmed on both sides (" V" is V), names on the right only.
// - An episode start-to-start time of a day or more is kept as it is; its
//   milliseconds are rounded and carried into the seconds.
#include "AbfLayout.h"

#include "qelReadLimits.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace velmora::abf {

namespace {

constexpr std::size_t LongHeaderBytes = 6144;
// The last field every header must hold: the signal gains (1050 + 64).
constexpr std::size_t ShortHeaderEnd = 1114;
// The signal offsets (1114 + 64), which the shortest headers lack.
constexpr std::size_t SignalOffsetEnd = 1178;
constexpr std::int64_t TagBytes = 64;
constexpr std::int64_t SynchEntryBytes = 8;
// The telegraph tables of the long header (4576 + 64).
constexpr std::size_t TelegraphEnd = 4640;

class THeader {
public:
    explicit THeader(TStream& stream) {
        FBytes.fill(0);
        FValid = static_cast<std::size_t>(stream.Read(FBytes.data(), FBytes.size()));
    }
    std::size_t Valid() const { return FValid; }
    const std::uint8_t* Bytes() const { return FBytes.data(); }
    std::int16_t Int16(std::size_t at) const { return Get<std::int16_t>(at); }
    std::int32_t Int32(std::size_t at) const { return Get<std::int32_t>(at); }
    float Single(std::size_t at) const { return Get<float>(at); }
    // A fixed-width text field: cut at the first NUL, trailing spaces
    // removed, decoded as every reader decodes stored texts.
    std::string Text(std::size_t at, std::size_t width) const {
        std::string raw;
        for (std::size_t i = 0; i < width && FBytes[at + i] != 0; ++i)
            raw += static_cast<char>(FBytes[at + i]);
        return TextFromFile(TrimRight(raw));
    }

private:
    template <class T> T Get(std::size_t at) const {
        T value;
        std::memcpy(&value, FBytes.data() + at, sizeof value);
        return value;
    }
    std::array<std::uint8_t, LongHeaderBytes> FBytes;
    std::size_t FValid = 0;
};

// The first four bytes: "ABF ", "FTCX", "CLPX", or an old file-type number
// stored as a single (1 or 10).
bool SignatureKnown(const THeader& header) {
    const std::int32_t word = header.Int32(0);
    char sig[4];
    std::memcpy(sig, &word, sizeof sig);
    if (std::memcmp(sig, "ABF ", 4) == 0 || std::memcmp(sig, "FTCX", 4) == 0 ||
        std::memcmp(sig, "CLPX", 4) == 0)
        return true;
    const Extended number = std::nearbyint(static_cast<Extended>(header.Single(0)));
    return number == 1 || number == 10;
}

// The episode start-to-start time as a fraction of a day: whole seconds
// plus the milliseconds of the fraction, rounded.
TDateTime EpisodeInterval(float seconds) {
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    const Extended x = seconds;
    const Extended whole = std::trunc(x);
    const Extended ms = std::nearbyint((x - whole) * 1000);
    return static_cast<TDateTime>((whole * 1000 + ms) / 86400000.0L);
}

// range / resolution / programmable gain / instrument scale in single
// precision, then / signal gain, then / telegraph gain: the factor of one
// physical channel. Anything that is not a finite, non-zero factor gives 1.
float ChannelFactor(const THeader& header, int k, bool longHeader) {
    const std::int32_t resolution = header.Int32(252);
    if (resolution == 0)
        return 1;
    auto factor = static_cast<float>(static_cast<Extended>(header.Single(244)) / resolution /
                                     header.Single(730 + 4 * k) / header.Single(922 + 4 * k));
    factor = static_cast<float>(static_cast<Extended>(factor) / header.Single(1050 + 4 * k));
    if (longHeader && header.Int16(4512 + 2 * k) != 0) {
        const float telegraph = header.Single(4576 + 4 * k);
        if (std::isfinite(telegraph) && telegraph > 0)
            factor = static_cast<float>(static_cast<Extended>(factor) / telegraph);
    }
    return std::isfinite(factor) && factor != 0 ? factor : 1.0f;
}

// The tag section: entries of 64 bytes, each a time (int32, as the clock
// counts) and a comment of 56 characters. Entries beyond the file, and
// times before the recording or beyond counting, are dropped.
void ReadTags(TStream& file, std::int64_t fileSize, const THeader& header, const TClock& clock,
              TLayout& layout) {
    const std::int64_t at = std::int64_t{header.Int32(44)} * 512;
    const std::int64_t count = header.Int32(48);
    if (at <= 0 || count <= 0 || at >= fileSize)
        return;
    const std::int64_t entries = std::min<std::int64_t>(count, (fileSize - at) / TagBytes);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(entries * TagBytes));
    file.SetPosition(at);
    if (file.Read(bytes.data(), static_cast<std::int64_t>(bytes.size())) !=
        static_cast<std::int64_t>(bytes.size()))
        return;
    for (std::int64_t i = 0; i < entries; ++i) {
        const std::uint8_t* entry = bytes.data() + i * TagBytes;
        std::int32_t time = 0;
        std::memcpy(&time, entry, 4);
        const std::int64_t sample = clock.Sample(time);
        if (sample < 0 || sample == std::numeric_limits<std::int64_t>::max())
            continue;
        std::string text(reinterpret_cast<const char*>(entry + 4), 56);
        text = TextFromFile(Trim(text.substr(0, text.find('\0'))));
        layout.Tags.push_back({sample, text});
    }
}

// The recording's start: the date, and the time of day from its seconds
// and milliseconds when both are a time.
TDateTime RecordingStart(const THeader& header) {
    const std::int64_t seconds = header.Int32(24);
    const std::int64_t milliseconds = header.Int16(366);
    const bool isTime = seconds >= 0 && seconds < 86400 && milliseconds >= 0 && milliseconds < 1000;
    return FileStart(header.Int32(20), isTime ? seconds * 1000 + milliseconds : -1);
}

} // namespace

TParse ParseAbf1(TStream& file, std::int64_t fileSize, TLayout& layout) {
    file.SetPosition(0);
    const THeader header(file);
    if (header.Valid() < 40 || !SignatureKnown(header))
        return TParse::NotMine;
    // Other ABF writers leave the file type 0; the signature says enough.
    const std::int16_t fileType = header.Int16(36);
    const bool typeKnown = (fileType >= 1 && fileType <= 3) ||
                           (fileType == 0 && std::memcmp(header.Bytes(), "ABF ", 4) == 0);
    if (!typeKnown || header.Valid() < ShortHeaderEnd)
        return TParse::NotMine;

    layout.Episodes = header.Int32(16);

    const std::int16_t dataFormat = header.Int16(100);
    if (dataFormat != 0 && dataFormat != 1)
        return Refuse(layout, "Unknown data format (" + std::to_string(dataFormat) + ")!");
    layout.DataType = dataFormat == 0 ? dtSmallInt : dtSingle;
    layout.ElemSize = dataFormat == 0 ? 2 : 4;

    layout.Channels = header.Int16(120);
    if (layout.Channels <= 0)
        return Refuse(layout, "No recorded channels!");
    if (layout.Episodes == 0)
        return Refuse(layout, "No recorded episodes!");
    if (layout.Channels > MaxChannels)
        return Refuse(layout, "Too many channels (" + std::to_string(layout.Channels) + ")!");
    const std::int32_t dataBlock = header.Int32(40);
    const float version = header.Single(4);
    const bool longHeader = dataBlock >= 12 && version >= 1.6f && header.Valid() >= TelegraphEnd;
    for (int p = 0; p < layout.Channels; ++p) {
        const std::int16_t k = header.Int16(410 + 2 * static_cast<std::size_t>(p));
        if (k < 0 || k >= MaxChannels)
            return Refuse(layout, "Wrong channel number (" + std::to_string(k) + ")!");
        TChannelLayout& channel = layout.Channel[static_cast<std::size_t>(p)];
        const auto at = static_cast<std::size_t>(k);
        channel.Physical = k;
        channel.Name = header.Text(442 + 10 * at, 10);
        channel.Units = Trim(header.Text(602 + 8 * at, 8));
        // What one converter step is worth, also for float data, whose
        // display amplification refers to the converter's full range.
        const float step = ChannelFactor(header, k, longHeader);
        if (header.Int32(252) > 0 && header.Single(244) > 0 && step != 1)
            channel.DisplaySpan = (2.0 * header.Int32(252) + 1) * step;
        if (layout.DataType == dtSmallInt) {
            channel.Gain = step;
            // The signal offset lies beyond the shortest header; missing, it is 0.
            const float instrumentOffset = header.Single(986 + 4 * at);
            const float signalOffset =
                header.Valid() >= SignalOffsetEnd ? header.Single(1114 + 4 * at) : 0.0f;
            const double offset = static_cast<double>(instrumentOffset) - signalOffset;
            channel.Offset = std::isfinite(offset) ? offset : 0;
        }
        const float amplification = header.Single(794 + 4 * at);
        channel.DisplayAmplification =
            std::isfinite(amplification) && amplification != 0 ? amplification : 1;
        const float displayOffset = header.Single(858 + 4 * at);
        channel.DisplayOffset = std::isfinite(displayOffset) ? displayOffset : 0;
    }

    const std::int32_t total = header.Int32(10);
    const std::int32_t perEpisode = header.Int32(138);
    const std::int64_t n = std::min<std::int64_t>(
        perEpisode > 0
            ? perEpisode / layout.Channels
            : std::max<std::int64_t>(0, IntDiv(total, layout.Episodes) / layout.Channels),
        TData::MaxCount(layout.ElemSize));
    layout.EpisodeSamples = n;
    // Zero or negative intervals would give every sample the same time or
    // times running backwards.
    const float interval = header.Single(122);
    layout.Interval1 = UsableInterval(static_cast<Extended>(interval) * layout.Channels);
    if (layout.Interval1 == 0)
        return Refuse(layout, Format("Wrong sampling interval (%g)!", interval));
    const float secondInterval = header.Single(126);
    if (secondInterval != 0) {
        layout.Interval2 = UsableInterval(static_cast<Extended>(secondInterval) * layout.Channels);
        if (layout.Interval2 == 0)
            return Refuse(layout, Format("Wrong second sampling interval (%g)!", secondInterval));
    }
    if (layout.Interval2 > 0) {
        const std::int64_t change = header.Int32(194) / layout.Channels;
        layout.Points1 = change == 0 ? n / 2 : std::clamp<std::int64_t>(change, 0, n);
        layout.Points2 = change == 0 ? n / 2 : n - layout.Points1;
    } else {
        layout.Points1 = n;
    }

    layout.EpisodeInterval = EpisodeInterval(header.Single(178));
    const std::int16_t mode = header.Int16(8);
    layout.GapFree = mode == 3;
    if (dataBlock > 0 && std::int64_t(dataBlock) * 512 <= fileSize)
        layout.DataStart = std::int64_t(dataBlock) * 512;
    else
        layout.DataStart = version - 1.5f < 0.1f ? 2048 : 6144;
    layout.AnnouncedSamples = std::max(total, 0);
    layout.DataEnd = std::min<std::int64_t>(fileSize, layout.DataStart + layout.AnnouncedSamples *
                                                                             layout.ElemSize);
    layout.SamplesInFile = std::max<std::int64_t>(0, fileSize - layout.DataStart) / layout.ElemSize;
    layout.Comment = header.Text(310, 56);
    const std::int32_t resolution = header.Int32(252);
    layout.YMax = resolution;
    layout.YMin = -static_cast<Extended>(resolution) - 1;
    // Float samples are physical values, and a resolution that is not
    // positive tells nothing: the range comes from the samples.
    layout.RangeFromSamples = layout.DataType == dtSingle || resolution <= 0;

    const TClock clock = MakeClock(header.Single(130), layout, RecordingStart(header));
    layout.StartTime = clock.Start;
    if (!layout.GapFree) {
        const TParse sweeps =
            PlaceSweeps(mode,
                        ReadSynchArray(file, fileSize, std::int64_t{header.Int32(92)} * 512,
                                       SynchEntryBytes, header.Int32(96)),
                        clock, layout);
        if (sweeps != TParse::Parsed)
            return sweeps;
    }
    ReadTags(file, fileSize, header, clock, layout);
    return TParse::Parsed;
}

} // namespace velmora::abf
