// Reading Axon Binary Files of either layout: the layout's parser fills a
// TLayout (Abf1Header.cpp, Abf2Header.cpp), and this file makes the blocks
// and reads the samples it describes.
//
// - One block per channel, in sampling-sequence order: its name (or "Chan
//   #k"), its units, the converter's value range (or the samples' own for
//   float data), the acquisition program's display amplification as the
//   view scale.
// - One trace per sweep: regular episodes stored one after the other, or
//   the explicit sweeps of the layout. The samples are multiplexed: within
//   a sweep the channels alternate sample by sample in sequence order.
// - The file comment goes to every trace.
// - Every read is bounded by the file (traces get the samples that exist,
//   never invented ones) and in memory (TReadBudget for the file's size):
//   the sweep whose traces would pass the bound ends the read as if the
//   file ended before it, so all channels keep the same sweeps.
// - A file that holds fewer samples than its header announces, whose read
//   the memory bound ended, or that ends before a read of its samples does
//   (it shrank since its size was taken), is reported once as truncated
//   with the samples the traces hold. A read that comes up short stops
//   there: the traces keep the samples it delivered and no more (a channel
//   that got none of a sweep gets no trace of it), never zeros in place of
//   the rest.
// - A header the reader cannot use is said in the reader's message box,
//   which names the file ("NAME: reason").
#include "AbfReader.h"

#include "AbfLayout.h"
#include "qelFloat.h"
#include "qelMapping.h"
#include "qelHooks.h"
#include "qelProgress.h"
#include "qelReadLimits.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

namespace velmora::abf {

static_assert(std::endian::native == std::endian::little,
              "samples are copied as stored: little-endian hosts only");

double UsableInterval(Extended microseconds) {
    if (!std::isfinite(microseconds) || microseconds < 1 || microseconds > 2147483647)
        return 0;
    // An interval stored in single precision (a third of 100 us, times
    // three channels) is the whole number it stands for.
    const Extended whole = std::nearbyint(microseconds);
    return std::fabs(microseconds - whole) <= 1e-6L * microseconds ? static_cast<double>(whole)
                                                                    : static_cast<double>(microseconds);
}

namespace {

// An int16 channel with an offset keeps its samples as single-precision
// physical values (raw * gain + offset, Scale 1): a trace holds a scale but
// no offset. The others keep their samples as stored.
bool StoresPhysical(const TLayout& layout, const TChannelLayout& channel) {
    return layout.DataType == dtSmallInt && channel.Offset != 0;
}

void AppendBlocks(const TLayout& layout, TBlockList& blocks) {
    for (int p = 0; p < layout.Channels; ++p) {
        const TChannelLayout& channel = layout.Channel[static_cast<std::size_t>(p)];
        TBlock* block = blocks.Add(std::make_unique<TBlock>());
        block->Name = channel.Name.empty() ? Format("Chan #%d", channel.Physical) : channel.Name;
        block->YMax = layout.YMax;
        block->YMin = layout.YMin;
        if (StoresPhysical(layout, channel)) {
            // A negative gain turns the converter's range over.
            const Extended a = layout.YMax * channel.Gain + channel.Offset;
            const Extended b = layout.YMin * channel.Gain + channel.Offset;
            block->YMax = std::max(a, b);
            block->YMin = std::min(a, b);
        }
        block->ViewScale = {1, channel.DisplayAmplification};
        block->ViewShift = {0, 0};
        block->YUnits = channel.Units;
        block->XUnits = "ms";
        block->Save = true;
    }
}

// The sweeps to read: the explicit ones, or the regular episodes.
class TSweeps {
public:
    explicit TSweeps(const TLayout& layout) : FLayout(layout) {}
    std::int64_t Count() const {
        return FLayout.Sweeps.empty() ? FLayout.Episodes
                                      : static_cast<std::int64_t>(FLayout.Sweeps.size());
    }
    // Sweep e: its first sample (all channels, after the data start), the
    // samples (all channels) its traces keep, and its start time.
    TSweepLayout At(std::int64_t e) const {
        if (!FLayout.Sweeps.empty())
            return FLayout.Sweeps[static_cast<std::size_t>(e)];
        const std::int64_t channels = FLayout.Channels;
        return {e * FLayout.EpisodeSamples * channels, FLayout.TracePoints() * channels,
                FLayout.StartTime + static_cast<TDateTime>(e) * FLayout.EpisodeInterval};
    }

private:
    const TLayout& FLayout;
};

// The view shift that puts the acquisition program's display offset (a
// physical value) in the middle of the boxes, at the display
// amplification: the drawing maps a stored value v to the middle when
// shift = scale * (mid - v) / (YMax - YMin), the other way round when the
// trace's scale is negative (the drawing turns its samples over).
float DisplayShift(const TBlock& block, const TChannelLayout& channel, bool physical) {
    const Extended range = block.YMax - block.YMin;
    if (channel.DisplayOffset == 0 || !(range > 0) || channel.Gain == 0)
        return 0;
    const Extended stored = physical ? Extended(channel.DisplayOffset)
                                     : (Extended(channel.DisplayOffset) - channel.Offset) / channel.Gain;
    const Extended turned = !physical && channel.Gain < 0 ? -1 : 1;
    const Extended shift =
        turned * block.ViewScale.Y * ((block.YMax + block.YMin) / 2 - stored) / range;
    return std::isfinite(shift) ? static_cast<float>(shift) : 0.0f;
}

bool WholeIntervals(const TLayout& layout) {
    return layout.Interval1 == std::trunc(layout.Interval1) &&
           layout.Interval2 == std::trunc(layout.Interval2);
}

// The time table of a trace of `count` samples. Whole-microsecond intervals
// make segments; others a table of every sample's time, so that no time
// drifts.
void SetTimeBase(TTrace& trace, const TLayout& layout) {
    const std::int32_t count = trace.Count();
    const bool two = layout.Interval2 > 0;
    const auto points1 = static_cast<std::int32_t>(std::min<std::int64_t>(layout.Points1, count));
    if (WholeIntervals(layout)) {
        trace.SetTimeCount(two ? 2 : 1);
        trace.SetSegment(0, {static_cast<std::int32_t>(layout.Interval1), two ? points1 : count});
        if (two)
            trace.SetSegment(1, {static_cast<std::int32_t>(layout.Interval2), count - points1});
        return;
    }
    trace.SetTimeCount(-1);
    for (std::int32_t i = 0; i < count; ++i) {
        const Extended us = two && i >= points1 ? Extended(points1) * layout.Interval1 +
                                                      Extended(i - points1) * layout.Interval2
                                                : Extended(i) * layout.Interval1;
        trace.SetSampleTime(i, us / 1000);
    }
}

// A new trace of `count` samples for a channel, its time table cut to them.
std::unique_ptr<TTrace> NewTrace(const TLayout& layout, const TSweepLayout& sweep,
                                 std::int32_t count, const TChannelLayout& channel) {
    const bool physical = StoresPhysical(layout, channel);
    auto trace =
        std::make_unique<TTrace>(count, 0, physical ? std::uint8_t{dtSingle} : layout.DataType);
    SetTimeBase(*trace, layout);
    trace->Time = sweep.Time;
    trace->Scale = physical ? 1 : channel.Gain;
    trace->Marked = false;
    trace->Comment = layout.Comment;
    return trace;
}

// Turns a channel's int16 samples, read into the front half of its single
// buffer, into physical values in place, last first.
void ToPhysical(TTrace& trace, const TChannelLayout& channel) {
    const auto* raw = static_cast<const std::int16_t*>(trace.Data());
    auto* value = static_cast<float*>(trace.Data());
    for (std::int32_t i = trace.Count() - 1; i >= 0; --i)
        value[i] = static_cast<float>(raw[i] * channel.Gain + channel.Offset);
}

// Where each sweep began, in samples of all channels since the recording
// began: the synch array's start, the place in a gap-free recording, or
// the episode start-to-start time.
std::int64_t SweepStart(const TLayout& layout, const TSweepLayout& sweep, std::int64_t e) {
    if (sweep.Start >= 0)
        return sweep.Start;
    if (!layout.Sweeps.empty() || layout.GapFree)
        return sweep.First;
    const Extended conversionUs = layout.Interval1 / layout.Channels;
    const Extended start = Extended(e) * layout.EpisodeInterval * 86400e6L / conversionUs;
    return std::isfinite(start) && start < 9e18L ? static_cast<std::int64_t>(std::nearbyint(start))
                                                  : sweep.First;
}

// The tags that fall in a sweep (from its start to the next sweep's), as
// the user reads them beside the trace: "text (at 12.5 ms)".
std::string TagText(const TLayout& layout, std::int64_t from, std::int64_t to) {
    std::string text;
    // The tags are in time order (ReadAbf sorts them): each sweep looks at
    // its own only, so many sweeps and many tags cost no product.
    const auto first = std::lower_bound(
        layout.Tags.begin(), layout.Tags.end(), from,
        [](const TTagLayout& tag, std::int64_t sample) { return tag.Sample < sample; });
    for (auto it = first; it != layout.Tags.end() && it->Sample < to; ++it) {
        const TTagLayout& tag = *it;
        const Extended ms = Extended(tag.Sample - from) / layout.Channels * layout.Interval1 / 1000;
        text += Format("%sTag: %s (at %.4g ms)", text.empty() ? "" : "; ", tag.Text, ms);
    }
    return text;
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

// Reads `available` multiplexed samples of a sweep from the file's
// position into the channels' traces; fewer only where the file ends.
// Returns the samples read.
// Samples are read in runs of this many bytes at most; the progress moves
// (and the program's windows repaint) after each.
constexpr std::int64_t RunBytes = std::int64_t(1) << 22;

// The progress of a read, a step per RunBytes of the data however short
// its sweeps, so that many small sweeps cost no more than one long one.
class TRunProgress {
public:
    explicit TRunProgress(const TLayout& layout)
        : FProgress("Reading Axon Binary data ...", 0,
                    static_cast<int>(std::clamp<std::int64_t>(
                        (layout.DataEnd - layout.DataStart) / RunBytes, 1, 1 << 30)),
                    nullptr) {}
    void Read(std::int64_t bytes) {
        for (FPending += bytes; FPending >= RunBytes; FPending -= RunBytes)
            FProgress.StepProgress();
    }

private:
    TQELProgress FProgress;
    std::int64_t FPending = 0;
};

std::int64_t ReadSweepSamples(TStream& file, const TLayout& layout, std::int64_t available,
                              const std::vector<TTrace*>& traces,
                              std::vector<std::uint8_t>& buffer, TRunProgress& progress) {
    const std::int64_t channels = layout.Channels;
    // Whole frames at a time, a run of about 4 MB after another; a single
    // channel goes straight into its trace.
    const std::int64_t runSamples = std::max<std::int64_t>(
        channels, RunBytes / layout.ElemSize / channels * channels);
    std::int64_t done = 0;
    while (done < available) {
        const std::int64_t samples = std::min(runSamples, available - done);
        std::int64_t got = 0;
        if (channels == 1) {
            auto* into = static_cast<std::uint8_t*>(traces[0]->Data()) + done * layout.ElemSize;
            got = file.Read(into, samples * layout.ElemSize) / layout.ElemSize;
        } else {
            buffer.resize(static_cast<std::size_t>(samples * layout.ElemSize));
            got = file.Read(buffer.data(), samples * layout.ElemSize) / layout.ElemSize;
            if (layout.ElemSize == 2)
                Demultiplex<2>(buffer.data(), got, layout.Channels, done / channels, traces);
            else
                Demultiplex<4>(buffer.data(), got, layout.Channels, done / channels, traces);
        }
        done += got;
        progress.Read(got * layout.ElemSize);
        if (got < samples)
            break;
    }
    return done;
}

// Channel p's samples of a run of `samples` multiplexed samples.
std::int64_t ChannelShare(std::int64_t samples, std::int64_t channels, int p) {
    return samples > p ? (samples - p + channels - 1) / channels : 0;
}

// What a read of the samples gave.
struct TReadResult {
    std::int64_t Samples = 0; // in the traces, all channels
    bool BudgetSpent = false; // the memory bound ended the read
    bool EndedShort = false;  // the file ended before a read of its samples did
};

// Reads sweep after sweep while the data and the budget last: each
// channel's samples of a sweep become a trace of its block.
TReadResult ReadSweeps(TStream& file, const TLayout& layout, TReadBudget& budget,
                       TBlockList& blocks, int firstBlock,
                       const std::shared_ptr<TFileMapping>& mapping) {
    TReadResult result;
    const std::int64_t channels = layout.Channels;
    const TSweeps sweeps(layout);
    std::vector<std::uint8_t> buffer;
    TRunProgress progress(layout);
    std::vector<TTrace*> traces(static_cast<std::size_t>(channels));
    for (std::int64_t e = 0; e < sweeps.Count() && !result.EndedShort; ++e) {
        const TSweepLayout sweep = sweeps.At(e);
        const std::int64_t start = layout.DataStart + sweep.First * layout.ElemSize;
        if (sweep.First < 0 || start >= layout.DataEnd)
            break;
        // An odd count split at the middle leaves the episode's last frame out.
        const std::int64_t available =
            std::min(sweep.Samples, (layout.DataEnd - start) / layout.ElemSize);
        if (available <= 0)
            break;
        // The sweep's traces are taken together, so that the bound never
        // leaves one channel a sweep more than another.
        TReadBudget sweepBudget = budget;
        const bool whole = WholeIntervals(layout);
        for (int p = 0; p < layout.Channels && !result.BudgetSpent; ++p) {
            const std::int64_t count = ChannelShare(available, channels, p);
            const std::int64_t timeBytes =
                whole ? 2 * std::int64_t{sizeof(TTimeSegment)} : count * ExtendedBytes;
            const int sampleBytes =
                StoresPhysical(layout, layout.Channel[static_cast<std::size_t>(p)]) ? 4 : layout.ElemSize;
            if (count > 0 && !sweepBudget.TakeTrace(count, sampleBytes, timeBytes))
                result.BudgetSpent = true;
        }
        if (result.BudgetSpent)
            break;
        budget = sweepBudget;
        for (int p = 0; p < layout.Channels; ++p) {
            const std::int64_t count = ChannelShare(available, channels, p);
            traces[static_cast<std::size_t>(p)] =
                count == 0 ? nullptr
                           : blocks.Items(firstBlock + p)
                                 ->Add(NewTrace(layout, sweep, static_cast<std::int32_t>(count),
                                                layout.Channel[static_cast<std::size_t>(p)]));
        }
        // A channel alone, kept as stored, stays where it lies in the file.
        std::int64_t read = 0;
        if (mapping && channels == 1 && traces[0] && !StoresPhysical(layout, layout.Channel[0])) {
            try {
                traces[0]->MapSamples(mapping, start, traces[0]->Count());
                read = available;
            } catch (const EDataIndexOfBounds&) {
                read = 0; // beside the mapping: read as any other
            }
        }
        if (read == 0) {
            file.SetPosition(start);
            read = ReadSweepSamples(file, layout, available, traces, buffer, progress);
        }
        if (read < available) {
            // The file ended inside the sweep (it shrank since its size was
            // taken): each trace keeps the samples read, and a channel that
            // got none has no trace of this sweep.
            result.EndedShort = true;
            for (int p = 0; p < layout.Channels; ++p) {
                TTrace*& trace = traces[static_cast<std::size_t>(p)];
                if (!trace)
                    continue;
                const auto count = static_cast<std::int32_t>(ChannelShare(read, channels, p));
                if (count == 0) {
                    TBlock& block = *blocks.Items(firstBlock + p);
                    block.Delete(block.Count() - 1);
                    trace = nullptr;
                } else {
                    trace->SetCount(count);
                    SetTimeBase(*trace, layout);
                }
            }
        }
        const std::int64_t from = SweepStart(layout, sweep, e);
        const std::int64_t to = e + 1 < sweeps.Count()
                                    ? SweepStart(layout, sweeps.At(e + 1), e + 1)
                                    : std::numeric_limits<std::int64_t>::max();
        const std::string tags = layout.Tags.empty() ? std::string() : TagText(layout, from, to);
        for (int p = 0; p < layout.Channels; ++p) {
            TTrace* trace = traces[static_cast<std::size_t>(p)];
            if (!trace)
                continue;
            if (StoresPhysical(layout, layout.Channel[static_cast<std::size_t>(p)]))
                ToPhysical(*trace, layout.Channel[static_cast<std::size_t>(p)]);
            if (!tags.empty())
                trace->Comment += (trace->Comment.empty() ? "" : "; ") + tags;
        }
        result.Samples += read;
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
    return ReadAbf(file, blocks, fileName, TFileMapping::Open(fileName));
}

bool ReadAbf(TStream& file, TBlockList& blocks, const std::string& fileName,
             const std::shared_ptr<TFileMapping>& mapping) {
    const std::int64_t fileSize = file.Size();
    if (fileSize <= 0)
        return false;
    TLayout layout;
    TParse parse = ParseAbf2(file, fileSize, layout);
    if (parse == TParse::NotMine)
        parse = ParseAbf1(file, fileSize, layout);
    if (parse == TParse::Reported)
        FileMessageBox(nullptr, fileName, layout.Refusal, Caption,
                       MB_OK | MB_ICONERROR | MB_TASKMODAL);
    if (parse != TParse::Parsed)
        return parse == TParse::Reported;
    std::stable_sort(layout.Tags.begin(), layout.Tags.end(),
                     [](const TTagLayout& a, const TTagLayout& b) { return a.Sample < b.Sample; });
    const int firstBlock = blocks.Count();
    AppendBlocks(layout, blocks);
    TReadBudget budget(fileSize);
    const TReadResult read = ReadSweeps(file, layout, budget, blocks, firstBlock, mapping);
    for (int p = 0; p < layout.Channels; ++p) {
        TBlock& block = *blocks.Items(firstBlock + p);
        const TChannelLayout& channel = layout.Channel[static_cast<std::size_t>(p)];
        const bool physical = StoresPhysical(layout, channel) || layout.DataType == dtSingle;
        if (layout.RangeFromSamples) {
            FindBlockMinMax(block);
            // The amplification divides the converter's span, not the
            // samples' range: scaled to it, or dropped when unknown.
            const Extended span = channel.DisplaySpan;
            const Extended scale = span > 0 ? channel.DisplayAmplification * (block.YMax - block.YMin) *
                                                  (physical ? 1 : std::fabs(channel.Gain)) / span
                                            : 1;
            block.ViewScale.Y = std::isfinite(scale) && scale > 0 ? static_cast<float>(scale) : 1.0f;
            if (span <= 0)
                continue;
        }
        // Opened as the acquisition program showed it.
        block.ViewShift = {0, DisplayShift(block, channel, physical)};
    }
    if (read.BudgetSpent || read.EndedShort || layout.SamplesInFile < layout.AnnouncedSamples)
        ReportTruncated(fileName, read.Samples, layout.AnnouncedSamples, "samples");
    return true;
}

} // namespace velmora::abf
