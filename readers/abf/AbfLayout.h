// What a header of either ABF layout says about a file, in one form: the
// version-1 and version-2 parsers fill it, and one routine reads the
// samples it describes into blocks and traces. Internal to abfcore.
#pragma once

#include "qelClasses.h"
#include "qelSysUtils.h"
#include "qelTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::abf {

constexpr int MaxChannels = 16;
constexpr const char* Caption = "Reading Axon Binary data";

// One recorded channel, at its position in the sampling sequence.
struct TChannelLayout {
    int Physical = 0;     // the channel's number in the acquisition hardware
    std::string Name;     // as stored; empty gives "Chan #<Physical>"
    std::string Units;
    // An int16 sample is worth raw * Gain + Offset physical units; float
    // samples are physical values already (Gain 1, Offset 0).
    double Gain = 1;
    double Offset = 0;
    // How the acquisition program showed the channel: the view scale, and
    // the physical value at the middle of the view.
    float DisplayAmplification = 1;
    float DisplayOffset = 0;
    // The physical span of the converter's full range, which the display
    // amplification divides; 0 when the header does not tell it (float
    // files of other writers).
    double DisplaySpan = 0;
};

// One sweep whose place and length the file gives explicitly (the synch
// array of event-driven files; the chunks of a long gap-free recording).
struct TSweepLayout {
    std::int64_t First = 0;   // first sample (all channels) after the data start
    std::int64_t Samples = 0; // samples of all channels
    TDateTime Time = 0;
    // When the sweep began, in samples of all channels since the recording
    // began (the synch array's start); -1: at First, as in a gap-free file.
    std::int64_t Start = -1;
};

// A tag: a time in the recording with a text.
struct TTagLayout {
    std::int64_t Sample = 0; // samples of all channels since the recording began
    std::string Text;
};

struct TLayout {
    int Channels = 0;
    std::array<TChannelLayout, MaxChannels> Channel{};
    std::uint8_t DataType = dtSmallInt;
    int ElemSize = 2;
    // Bytes: where the samples start, and the end of what the file holds
    // of the samples the header announces.
    std::int64_t DataStart = 0, DataEnd = 0;
    // Samples (all channels) the header announces, and those the file
    // holds from the data start on.
    std::int64_t AnnouncedSamples = 0, SamplesInFile = 0;

    // Regular sweeps: Episodes of EpisodeSamples per channel each, stored
    // one after the other; a trace keeps TracePoints() of them. Episode e
    // starts at StartTime + e * EpisodeInterval. Used when Sweeps is empty.
    std::int64_t Episodes = 0;
    std::int64_t EpisodeSamples = 0;
    std::int64_t Points1 = 0, Points2 = 0;
    TDateTime StartTime = 0, EpisodeInterval = 0;
    // Regular episodes that are chunks of one gap-free recording: each
    // begins where the one before ends.
    bool GapFree = false;
    // Explicit sweeps, in file order.
    std::vector<TSweepLayout> Sweeps;

    // Each channel's sampling interval in microseconds; a second interval
    // (0: none) applies from sample Points1 of a trace on.
    double Interval1 = 0, Interval2 = 0;

    // The value range of the converter (the blocks' stored range), or the
    // samples' own range when RangeFromSamples.
    Extended YMin = 0, YMax = 0;
    bool RangeFromSamples = false;

    std::string Comment; // goes to every trace
    std::vector<TTagLayout> Tags;

    // Why the reader cannot use the file (TParse::Reported).
    std::string Refusal;

    std::int64_t TracePoints() const { return Points1 + Points2; }
};

// What a parser made of a file.
enum class TParse {
    NotMine,  // no file of this layout: the reader refuses it
    Reported, // a file of this layout the reader cannot use: said, nothing appended
    Parsed,   // the layout is filled
};

// The version-1 layout (and the older pCLAMP files). Counts and times that
// are no numbers raise.
TParse ParseAbf1(TStream& file, std::int64_t fileSize, TLayout& layout);
// The version-2 layout ("ABF2").
TParse ParseAbf2(TStream& file, std::int64_t fileSize, TLayout& layout);

// A header the reader cannot use: the reason is kept for the reader's
// message box, which names the file.
inline TParse Refuse(TLayout& layout, std::string reason) {
    layout.Refusal = std::move(reason);
    return TParse::Reported;
}

// A channel's interval in microseconds when it gives a time base: at least
// 1 us and at most 2^31 - 1 us; 0 otherwise.
double UsableInterval(Extended microseconds);

// ---- Times of the recording and its sweeps (AbfTiming.cpp) ----------------

// The recording's start from a date field (yyyymmdd) and the milliseconds
// after midnight: a date and time, a time of day alone (date part 0) when
// the date is no date, 0 when the time is none.
TDateTime FileStart(std::int64_t date, std::int64_t milliseconds);

// One entry of the synch array.
struct TSynchEntry {
    std::int32_t Start = 0;  // fSynchTimeUnit microseconds, or samples (all channels)
    std::int32_t Length = 0; // samples of all channels
};

// The synch array of `entries` entries of `entryBytes` bytes at byte
// `start`; empty when it passes the end of the file or cannot be read.
std::vector<TSynchEntry> ReadSynchArray(TStream& file, std::int64_t fileSize, std::int64_t start,
                                        std::int64_t entryBytes, std::int64_t entries);

// What the synch array's times and the tags' times stand for.
struct TClock {
    Extended SynchUnit = 0;      // microseconds per unit, 0: samples of all channels
    Extended SampleDuration = 0; // microseconds per sample of all channels
    TDateTime Start = 0;
    // A stored time in days after the file start.
    TDateTime After(std::int64_t units) const;
    // Samples (all channels) in days.
    TDateTime AfterSamples(std::int64_t samples) const;
    // A stored time as a sample (all channels) after the data start.
    std::int64_t Sample(std::int64_t units) const;
};

// The clock of a layout whose channels and first interval are set.
TClock MakeClock(float synchUnit, const TLayout& layout, TDateTime start);

// The sweeps of any operation mode but gap-free, once the regular episodes
// are in the layout: variable-length sweeps (mode 1) are the synch
// array's, and refused without one; regular episodes take their starts
// from it when it has an entry for each.
TParse PlaceSweeps(std::int16_t mode, const std::vector<TSynchEntry>& synch, const TClock& clock,
                   TLayout& layout);

} // namespace velmora::abf
