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
//   conversions across all channels) times the channel count, rounded after
//   multiplying; the clock-change sample is counted across channels too.
// - Names, units and every gain table are indexed by the physical channel
//   number from the sampling sequence.
// - Telegraphed gain: in a long header (data pointer at 12 blocks or more,
//   version 1.6 or later) an enabled telegraph divides the channel's factor
//   by its additional gain when that is positive and finite.
// - Float samples are physical values already: Scale 1. Their value range
//   (and that of a file whose resolution is not positive) comes from the
//   samples themselves.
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
// - An episode start-to-start time of a day or more is kept as it is; its
//   milliseconds are rounded and carried into the seconds.
#include "AbfReader.h"

#include "qelHooks.h"
#include "qelReadLimits.h"
#include "qelSysUtils.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace velmora::abf {

static_assert(std::endian::native == std::endian::little,
              "samples are copied as stored: little-endian hosts only");

namespace {

constexpr const char* Caption = "Reading Axon Binary data";
constexpr int MaxChannels = 16;
constexpr std::size_t LongHeaderBytes = 6144;
// The last field every header must hold: the signal gains (1050 + 64).
constexpr std::size_t ShortHeaderEnd = 1114;
// The telegraph tables of the long header (4576 + 64).
constexpr std::size_t TelegraphEnd = 4640;

class THeader {
public:
    explicit THeader(TStream& stream) {
        FBytes.fill(0);
        FValid = static_cast<std::size_t>(stream.Read(FBytes.data(), FBytes.size()));
    }
    std::size_t Valid() const { return FValid; }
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

// What the header says about the file as a whole, checked and bounded.
struct TLayout {
    int Channels = 0;
    std::array<int, MaxChannels> Physical{}; // physical channel at each position
    std::int64_t Episodes = 0;
    std::int64_t EpisodeSamples = 0;       // per channel, as stored
    std::int64_t Points1 = 0, Points2 = 0; // what a trace keeps of them
    std::int32_t Interval1 = 0, Interval2 = 0;
    std::uint8_t DataType = dtSmallInt;
    int ElemSize = 2;
    std::int64_t DataStart = 0, DataEnd = 0;
    // Samples (all channels) the header says were acquired, and those the
    // file holds from the data start on.
    std::int64_t AnnouncedSamples = 0, SamplesInFile = 0;
    TDateTime StartTime = 0, EpisodeInterval = 0;
    std::string Comment;
    std::int32_t Resolution = 0;
    bool LongHeader = false;

    std::int64_t TracePoints() const { return Points1 + Points2; }
};

void Report(const std::string& text) {
    MessageBox(nullptr, text, Caption, MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

// A channel's interval in whole microseconds from the header's interval
// between conversions; 0 when that gives no interval a time base can use.
std::int32_t ChannelInterval(float conversion, int channels) {
    const Extended us = std::nearbyint(static_cast<Extended>(conversion) * channels);
    return std::isfinite(us) && us >= 1 && us <= 2147483647 ? static_cast<std::int32_t>(us) : 0;
}

// Fills the layout from the header; false after reporting a header the
// reader cannot use. Counts and times that are no numbers raise.
bool ParseLayout(const THeader& header, std::int64_t fileSize, TLayout& layout) {
    layout.Episodes = header.Int32(16);
    const std::int32_t startSeconds = header.Int32(24);
    if (startSeconds < 0)
        throw EConvertError("Invalid argument to time encode");
    layout.StartTime =
        EncodeTime(startSeconds / 3600, startSeconds % 3600 / 60, startSeconds % 60, 0);

    const std::int16_t dataFormat = header.Int16(100);
    if (dataFormat != 0 && dataFormat != 1) {
        Report("Unknown data format (" + std::to_string(dataFormat) + ")!");
        return false;
    }
    layout.DataType = dataFormat == 0 ? dtSmallInt : dtSingle;
    layout.ElemSize = dataFormat == 0 ? 2 : 4;

    layout.Channels = header.Int16(120);
    if (layout.Episodes == 0 || layout.Channels <= 0)
        throw EDivByZero("Division by zero");
    if (layout.Channels > MaxChannels) {
        Report("Too many channels (" + std::to_string(layout.Channels) + ")!");
        return false;
    }
    for (int p = 0; p < layout.Channels; ++p) {
        const std::int16_t k = header.Int16(410 + 2 * static_cast<std::size_t>(p));
        if (k < 0 || k >= MaxChannels) {
            Report("Wrong channel number (" + std::to_string(k) + ")!");
            return false;
        }
        layout.Physical[static_cast<std::size_t>(p)] = k;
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
    layout.Interval1 = ChannelInterval(interval, layout.Channels);
    if (layout.Interval1 == 0) {
        Report(Format("Wrong sampling interval (%g)!", interval));
        return false;
    }
    const float secondInterval = header.Single(126);
    if (secondInterval != 0) {
        layout.Interval2 = ChannelInterval(secondInterval, layout.Channels);
        if (layout.Interval2 == 0) {
            Report(Format("Wrong second sampling interval (%g)!", secondInterval));
            return false;
        }
    }
    if (layout.Interval2 > 0) {
        const std::int64_t change = header.Int32(194) / layout.Channels;
        layout.Points1 = change == 0 ? n / 2 : std::clamp<std::int64_t>(change, 0, n);
        layout.Points2 = change == 0 ? n / 2 : n - layout.Points1;
    } else {
        layout.Points1 = n;
    }

    layout.EpisodeInterval = EpisodeInterval(header.Single(178));
    const std::int32_t dataBlock = header.Int32(40);
    const float version = header.Single(4);
    layout.LongHeader = dataBlock >= 12 && version >= 1.6f && header.Valid() >= TelegraphEnd;
    if (dataBlock > 0 && std::int64_t(dataBlock) * 512 <= fileSize)
        layout.DataStart = std::int64_t(dataBlock) * 512;
    else
        layout.DataStart = version - 1.5f < 0.1f ? 2048 : 6144;
    layout.AnnouncedSamples = std::max(total, 0);
    layout.DataEnd = std::min<std::int64_t>(fileSize, layout.DataStart + layout.AnnouncedSamples *
                                                                             layout.ElemSize);
    layout.SamplesInFile = std::max<std::int64_t>(0, fileSize - layout.DataStart) / layout.ElemSize;
    layout.Comment = header.Text(310, 56);
    layout.Resolution = header.Int32(252);
    return true;
}

void AppendBlocks(const THeader& header, const TLayout& layout, TBlockList& blocks) {
    for (int p = 0; p < layout.Channels; ++p) {
        const auto k = static_cast<std::size_t>(layout.Physical[static_cast<std::size_t>(p)]);
        TBlock* block = blocks.Add(std::make_unique<TBlock>());
        block->Name = header.Text(442 + 10 * k, 10);
        if (block->Name.empty())
            block->Name = Format("Chan #%d", k);
        block->YMax = layout.Resolution;
        block->YMin = -static_cast<Extended>(layout.Resolution) - 1;
        const float amplification = header.Single(794 + 4 * k);
        block->ViewScale = {1,
                            std::isfinite(amplification) && amplification != 0 ? amplification : 1};
        block->ViewShift = {0, 0};
        block->YUnits = header.Text(602 + 8 * k, 8);
        block->XUnits = "ms";
        block->Save = true;
    }
}

// A new trace of `count` samples for the channel at a position, its time
// table cut to the samples it holds.
std::unique_ptr<TTrace> NewTrace(const TLayout& layout, std::int64_t episode, std::int32_t count,
                                 float scale) {
    auto trace = std::make_unique<TTrace>(count, layout.Interval2 > 0 ? 2 : 1, layout.DataType);
    const auto points1 = static_cast<std::int32_t>(std::min<std::int64_t>(layout.Points1, count));
    trace->SetSegment(0, {layout.Interval1, points1});
    if (layout.Interval2 > 0)
        trace->SetSegment(1, {layout.Interval2, count - points1});
    trace->Time = layout.StartTime + static_cast<TDateTime>(episode) * layout.EpisodeInterval;
    trace->Scale = scale;
    trace->Marked = false;
    trace->Comment = layout.Comment;
    return trace;
}

// Copies one run of multiplexed samples into the channels' traces: frame f
// of the run holds sample `first + f` of every channel in sequence order;
// the run may end inside a frame.
template <int Elem>
void Demultiplex(const std::uint8_t* run, std::int64_t samples, int channels, std::int64_t first,
                 const std::vector<TTrace*>& traces) {
    std::uint8_t* dst[16];
    for (int p = 0; p < channels; ++p)
        dst[p] = traces[static_cast<std::size_t>(p)]
                     ? static_cast<std::uint8_t*>(traces[static_cast<std::size_t>(p)]->Data()) +
                           first * Elem
                     : nullptr;
    const std::int64_t frames = samples / channels;
    for (std::int64_t f = 0; f < frames; ++f, run += std::int64_t(channels) * Elem)
        for (int p = 0; p < channels; ++p)
            std::memcpy(dst[p] + f * Elem, run + p * Elem, Elem);
    for (int p = 0; p < samples % channels; ++p)
        std::memcpy(dst[p] + frames * Elem, run + p * Elem, Elem);
}

// What a read of the samples gave.
struct TReadResult {
    std::int64_t Samples = 0; // in the traces, all channels
    bool BudgetSpent = false; // the memory bound ended the read
};

// Reads episode after episode while the data and the budget last: each
// channel's samples of an episode become a trace of its block.
TReadResult ReadEpisodes(TStream& file, const THeader& header, const TLayout& layout,
                         TReadBudget& budget, TBlockList& blocks, int firstBlock) {
    TReadResult result;
    const std::int64_t channels = layout.Channels;
    std::array<float, MaxChannels> scales{};
    for (int p = 0; p < layout.Channels; ++p)
        scales[static_cast<std::size_t>(p)] =
            layout.DataType == dtSingle
                ? 1.0f
                : ChannelFactor(header, layout.Physical[static_cast<std::size_t>(p)],
                                layout.LongHeader);
    std::vector<std::uint8_t> buffer;
    std::vector<TTrace*> traces(static_cast<std::size_t>(channels));
    std::int64_t episodeStart = layout.DataStart;
    for (std::int64_t e = 0; e < layout.Episodes && episodeStart < layout.DataEnd; ++e) {
        // An odd count split at the middle leaves the episode's last frame out.
        const std::int64_t available = std::min(layout.TracePoints() * channels,
                                                (layout.DataEnd - episodeStart) / layout.ElemSize);
        if (available <= 0)
            break;
        // Channel p's samples of this episode that the file really holds.
        const auto countOf = [&](int p) {
            return available > p ? (available - p + channels - 1) / channels : 0;
        };
        // The episode's traces are taken together, so that the bound never
        // leaves one channel an episode more than another.
        TReadBudget episodeBudget = budget;
        const std::int64_t timeBytes =
            (layout.Interval2 > 0 ? 2 : 1) * std::int64_t{sizeof(TTimeSegment)};
        for (int p = 0; p < layout.Channels && !result.BudgetSpent; ++p)
            if (countOf(p) > 0 && !episodeBudget.TakeTrace(countOf(p), layout.ElemSize, timeBytes))
                result.BudgetSpent = true;
        if (result.BudgetSpent)
            break;
        budget = episodeBudget;
        for (int p = 0; p < layout.Channels; ++p) {
            const std::int64_t count = countOf(p);
            traces[static_cast<std::size_t>(p)] =
                count == 0 ? nullptr
                           : blocks.Items(firstBlock + p)
                                 ->Add(NewTrace(layout, e, static_cast<std::int32_t>(count),
                                                scales[static_cast<std::size_t>(p)]));
        }
        file.SetPosition(episodeStart);
        if (channels == 1) {
            file.ReadBuffer(traces[0]->Data(), available * layout.ElemSize);
        } else {
            // Whole frames at a time through a buffer of about 4 MB.
            const std::int64_t runSamples =
                std::max<std::int64_t>(channels, (std::int64_t(1) << 21) / channels * channels);
            for (std::int64_t done = 0; done < available;) {
                const std::int64_t samples = std::min(runSamples, available - done);
                buffer.resize(static_cast<std::size_t>(samples * layout.ElemSize));
                file.ReadBuffer(buffer.data(), samples * layout.ElemSize);
                if (layout.ElemSize == 2)
                    Demultiplex<2>(buffer.data(), samples, layout.Channels, done / channels,
                                   traces);
                else
                    Demultiplex<4>(buffer.data(), samples, layout.Channels, done / channels,
                                   traces);
                done += samples;
            }
        }
        result.Samples += available;
        episodeStart += layout.EpisodeSamples * channels * layout.ElemSize;
    }
    return result;
}

} // namespace

std::string FilterText() {
    return Format("%s files (%s)|%s", "Axon Binary", "*.abf;*.dat", "*.abf;*.dat");
}

bool ReadAbf(const std::string& fileName, TBlockList& blocks) {
    // A folder, a device or a pipe holds no recording: it is no file of this
    // format, where opening it would raise.
    std::error_code error;
    const auto status = std::filesystem::status(fileName, error);
    if (!error && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return false;
    TFileStream file(fileName, fmOpenRead);
    return ReadAbf(file, blocks, fileName);
}

bool ReadAbf(TStream& file, TBlockList& blocks, const std::string& fileName) {
    const std::int64_t fileSize = file.Size();
    if (fileSize <= 0)
        return false;
    file.SetPosition(0);
    const THeader header(file);
    if (header.Valid() < 40 || !SignatureKnown(header))
        return false;
    const std::int16_t fileType = header.Int16(36);
    if (fileType < 1 || fileType > 3 || header.Valid() < ShortHeaderEnd)
        return false;
    TLayout layout;
    if (!ParseLayout(header, fileSize, layout))
        return true;
    const int firstBlock = blocks.Count();
    AppendBlocks(header, layout, blocks);
    TReadBudget budget(fileSize);
    const TReadResult read = ReadEpisodes(file, header, layout, budget, blocks, firstBlock);
    // Float samples are physical values, and a resolution that is not
    // positive tells nothing: the range comes from the samples.
    if (layout.DataType == dtSingle || layout.Resolution <= 0)
        for (int p = 0; p < layout.Channels; ++p)
            FindBlockMinMax(*blocks.Items(firstBlock + p));
    if (read.BudgetSpent || layout.SamplesInFile < layout.AnnouncedSamples)
        ReportTruncated(fileName, read.Samples, layout.AnnouncedSamples, "samples");
    return true;
}

} // namespace velmora::abf
