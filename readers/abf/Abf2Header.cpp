// Parsing the version-2 header ("ABF2", pCLAMP 10 and 11) into the common
// layout.
//
// - The file starts with a 512-byte information block whose section map
//   (from byte 76) gives each section as block index (512-byte blocks),
//   entry size in bytes and entry count. Only the sections the reader uses
//   are read: Protocol, ADC, Strings, Data, Tag and SynchArray. Each is
//   bound-checked against the file size in 64-bit arithmetic before a byte
//   of it is read or a count of it allocates anything.
// - A Protocol, ADC or Data section that is no part of the file (beyond its
//   end, or an entry too short for the fields read) is a damaged section
//   map: reported, nothing appended. So are 0 or more than 16 channels, an
//   unknown data format or operation mode, and a sampling interval that
//   gives no channel a time base.
// - Strings, Tag and SynchArray sections that pass the end of the file are
//   dropped: they follow the data, so a truncated file loses them first.
//   Without the synch array regular episodes follow the header's episode
//   length and the common code reports the truncation; variable-length
//   sweeps cannot be told apart without it, and the file is refused.
// - A section the file no longer holds when it is read (the file shrank
//   since its size was taken) is one beyond its end.
// - Strings: the section's entry "size" is its total byte count, its
//   "count" the number of strings. After the 44-byte header ("SSCH", ...)
//   come NUL-terminated strings; the ADC entries' name and unit indexes
//   count from 1 at the first of them (the creator's name). Names are kept
//   as stored ("IN 0"). A missing, unterminated or out-of-range string is
//   an empty text, never a refusal.
// - Channels are the ADC entries in section order, which is the sampling
//   sequence; samples are multiplexed in that order, int16 or float32.
//   Units are trimmed on both sides.
// - The protocol's sequence interval is each channel's own interval in
//   microseconds (not the interval between conversions as in version 1).
// - Sweeps by operation mode: episodic (5), fixed-length event-driven (2)
//   and oscilloscope (4) store lActualEpisodes episodes of
//   lNumSamplesPerEpisode samples (all channels); variable-length
//   event-driven (1) stores the synch array's sweeps one after the other;
//   gap-free (3) is one sweep per channel holding all its samples, cut into
//   consecutive traces where a trace would pass the largest trace.
// - Synch array and tags as the published description has them: a synch
//   entry's length is in samples of all channels; its start and a tag's
//   time are in fSynchTimeUnit microseconds, or in samples of all channels
//   when that unit is 0.
// - Sweep times: the file's start (uFileStartDate yyyymmdd, uFileStartTimeMS;
//   a field that is no date or time gives no recording date, AbfTiming.cpp)
//   plus the synch array's start, or plus the episode start-to-start time
//   per episode when the file has no synch array for every episode.
// - Gain: ADC range / resolution / instrument scale factor / signal gain /
//   programmable gain / telegraphed additional gain (when enabled, positive
//   and finite); offset: instrument offset - signal offset. Float samples
//   are physical values: gain 1, offset 0, value range from the samples.
#include "AbfLayout.h"

#include "qelReadLimits.h"
#include "qelTypes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace velmora::abf {

namespace {

constexpr std::int64_t BlockBytes = 512;
constexpr std::size_t InfoBytes = 512;
constexpr std::size_t SectionMapAt = 76;
// The byte at which the strings of the Strings section start.
constexpr std::int64_t StringsHeaderBytes = 44;

// Positions of the sections in the map.
enum TSectionId {
    sProtocol = 0,
    sAdc = 1,
    sStrings = 9,
    sData = 10,
    sTag = 11,
    sSynchArray = 15,
};

const char* SectionName(TSectionId id) {
    switch (id) {
    case sProtocol:
        return "Protocol";
    case sAdc:
        return "ADC";
    case sStrings:
        return "Strings";
    case sData:
        return "Data";
    case sTag:
        return "Tag";
    case sSynchArray:
        return "SynchArray";
    }
    return "";
}

// The fields read from the protocol section, and the end of the last.
constexpr std::size_t ProtocolBytes = 122;
// The fields read from an ADC entry (up to lADCUnitsIndex).
constexpr std::size_t AdcEntryBytes = 82;
constexpr std::size_t TagEntryBytes = 60;

template <class T> T Get(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    T value{};
    if (at + sizeof value <= bytes.size())
        std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

struct TSection {
    std::int64_t Start = 0; // byte
    std::int64_t EntryBytes = 0;
    std::int64_t Entries = 0;
    // Whole inside the file (and not empty).
    bool InFile = false;
    std::int64_t Bytes() const { return EntryBytes * Entries; }
};

// A map entry, checked against the file: its start and its end lie inside
// the file (the count is compared by division: entry size times a count
// from the file may pass 64 bits).
TSection Section(const std::vector<std::uint8_t>& info, TSectionId id, std::int64_t fileSize) {
    const std::size_t at = SectionMapAt + 16 * static_cast<std::size_t>(id);
    TSection section;
    section.Start = std::int64_t{Get<std::uint32_t>(info, at)} * BlockBytes;
    section.EntryBytes = Get<std::uint32_t>(info, at + 4);
    section.Entries = Get<std::int64_t>(info, at + 8);
    section.InFile = section.Start > 0 && section.Start < fileSize && section.EntryBytes > 0 &&
                     section.Entries > 0 &&
                     section.Entries <= (fileSize - section.Start) / section.EntryBytes;
    return section;
}

// A section's bytes (the caller checked that they are in the file); empty
// when the file no longer holds them all (it shrank since its size was
// taken): the section is then beyond its end.
std::vector<std::uint8_t> ReadBytes(TStream& file, std::int64_t start, std::int64_t bytes) {
    std::vector<std::uint8_t> result(static_cast<std::size_t>(bytes));
    file.SetPosition(start);
    if (file.Read(result.data(), bytes) != bytes)
        result.clear();
    return result;
}

TParse DamagedMap(TLayout& layout, TSectionId id, const char* why) {
    return Refuse(layout, Format("Damaged section map: the %s section %s!", SectionName(id), why));
}

constexpr const char* BeyondTheEnd = "lies beyond the end of the file";

// The strings of the Strings section, the first being number 1.
std::vector<std::string> ReadStrings(TStream& file, std::int64_t fileSize,
                                     const std::vector<std::uint8_t>& info) {
    std::vector<std::string> strings;
    TSection section = Section(info, sStrings, fileSize);
    // The entry size is the section's total byte count here; the entry
    // count is the number of strings.
    section.Entries = 1;
    section.InFile = section.Start > 0 && section.Start < fileSize && section.EntryBytes > 0 &&
                     section.EntryBytes <= fileSize - section.Start;
    if (!section.InFile || section.EntryBytes <= StringsHeaderBytes)
        return strings;
    const std::vector<std::uint8_t> bytes = ReadBytes(file, section.Start, section.EntryBytes);
    if (bytes.empty() || std::memcmp(bytes.data(), "SSCH", 4) != 0)
        return strings;
    // Only terminated strings count: an unterminated tail is no string.
    std::size_t from = StringsHeaderBytes;
    for (std::size_t i = from; i < bytes.size(); ++i)
        if (bytes[i] == 0) {
            strings.push_back(TextFromFile(
                std::string_view(reinterpret_cast<const char*>(bytes.data()) + from, i - from)));
            from = i + 1;
        }
    return strings;
}

std::string StringAt(const std::vector<std::string>& strings, std::int32_t index) {
    return index >= 1 && static_cast<std::size_t>(index) <= strings.size()
               ? strings[static_cast<std::size_t>(index - 1)]
               : std::string();
}

// The ADC converter's factor for one channel (see the file's head).
double ChannelGain(const std::vector<std::uint8_t>& protocol,
                   const std::vector<std::uint8_t>& entry) {
    const Extended range = Get<float>(protocol, 110);
    const std::int32_t resolution = Get<std::int32_t>(protocol, 118);
    Extended divisor = Extended(resolution) * Get<float>(entry, 40) * Get<float>(entry, 48) *
                       Get<float>(entry, 28);
    if (Get<std::int16_t>(entry, 2) != 0) {
        const float telegraph = Get<float>(entry, 6);
        if (std::isfinite(telegraph) && telegraph > 0)
            divisor *= telegraph;
    }
    const Extended gain = range / divisor;
    return std::isfinite(gain) && gain != 0 ? static_cast<double>(gain) : 1.0;
}

void ReadTags(TStream& file, std::int64_t fileSize, const std::vector<std::uint8_t>& info,
              const TClock& clock, TLayout& layout) {
    const TSection section = Section(info, sTag, fileSize);
    if (!section.InFile || section.EntryBytes < std::int64_t{TagEntryBytes})
        return;
    const std::vector<std::uint8_t> bytes = ReadBytes(file, section.Start, section.Bytes());
    layout.Tags.reserve(static_cast<std::size_t>(section.Entries));
    for (std::int64_t e = 0; e < section.Entries; ++e) {
        const auto at = static_cast<std::size_t>(e * section.EntryBytes);
        std::string raw(reinterpret_cast<const char*>(bytes.data()) + at + 4, 56);
        raw.resize(std::min(raw.size(), raw.find('\0')));
        layout.Tags.push_back(
            {clock.Sample(Get<std::int32_t>(bytes, at)), TextFromFile(TrimRight(raw))});
    }
}

// Explicit sweeps for a gap-free recording: one per channel, cut where a
// trace would pass the largest trace. Only the samples the file holds are
// cut: a data count from a damaged map (up to 2^63) must not make billions
// of empty sweeps.
void GapFreeSweeps(const TClock& clock, TLayout& layout) {
    const std::int64_t channels = layout.Channels;
    const std::int64_t held = std::min(layout.AnnouncedSamples, layout.SamplesInFile);
    const std::int64_t perChannel = (held + channels - 1) / channels;
    const std::int64_t chunk = TData::MaxCount(layout.ElemSize);
    if (perChannel <= chunk) {
        layout.Episodes = 1;
        layout.EpisodeSamples = layout.Points1 = perChannel;
        layout.StartTime = clock.Start;
        return;
    }
    for (std::int64_t first = 0; first < perChannel; first += chunk)
        layout.Sweeps.push_back({first * channels, std::min(chunk, perChannel - first) * channels,
                                 clock.Start + clock.AfterSamples(first * channels)});
}

// Regular episodes (episodic, fixed-length event-driven, oscilloscope):
// lActualEpisodes of lNumSamplesPerEpisode samples (all channels), stored
// one after the other.
void RegularEpisodes(const std::vector<std::uint8_t>& protocol,
                     const std::vector<std::uint8_t>& info, TLayout& layout) {
    const std::int64_t channels = layout.Channels;
    const std::int32_t perEpisode = Get<std::int32_t>(protocol, 22);
    const std::uint32_t episodes = Get<std::uint32_t>(info, 12);
    std::int64_t n = perEpisode > 0 ? perEpisode / channels : 0;
    if (n == 0 && episodes > 0)
        n = layout.AnnouncedSamples / episodes / channels;
    n = std::min<std::int64_t>(n, TData::MaxCount(layout.ElemSize));
    layout.EpisodeSamples = layout.Points1 = n;
    // No episode count: as many as the data section holds.
    layout.Episodes = n <= 0 ? 0
                      : episodes > 0
                          ? std::int64_t{episodes}
                          : (layout.AnnouncedSamples + n * channels - 1) / (n * channels);
}

} // namespace

TParse ParseAbf2(TStream& file, std::int64_t fileSize, TLayout& layout) {
    std::vector<std::uint8_t> info(InfoBytes, 0);
    file.SetPosition(0);
    const std::int64_t valid = file.Read(info.data(), static_cast<std::int64_t>(info.size()));
    if (valid < 4 || std::memcmp(info.data(), "ABF2", 4) != 0)
        return TParse::NotMine;
    if (valid < static_cast<std::int64_t>(SectionMapAt + 16 * (sSynchArray + 1)))
        return Refuse(layout, "Damaged section map: the file ends inside it!");

    // Protocol.
    const TSection protocolSection = Section(info, sProtocol, fileSize);
    if (!protocolSection.InFile)
        return DamagedMap(layout, sProtocol, BeyondTheEnd);
    if (protocolSection.EntryBytes < std::int64_t{ProtocolBytes})
        return DamagedMap(layout, sProtocol, "is too short");
    const std::vector<std::uint8_t> protocol =
        ReadBytes(file, protocolSection.Start, std::int64_t{ProtocolBytes});
    if (protocol.empty())
        return DamagedMap(layout, sProtocol, BeyondTheEnd);

    // ADC: the channel count comes from its entries.
    const TSection adc = Section(info, sAdc, fileSize);
    if (adc.Entries <= 0)
        return Refuse(layout, "No recorded channels!");
    if (adc.Entries > MaxChannels)
        return Refuse(layout, "Too many channels (" + std::to_string(adc.Entries) + ")!");
    if (!adc.InFile)
        return DamagedMap(layout, sAdc, BeyondTheEnd);
    if (adc.EntryBytes < std::int64_t{AdcEntryBytes})
        return DamagedMap(layout, sAdc, "is too short");
    layout.Channels = static_cast<int>(adc.Entries);

    const std::int16_t dataFormat = Get<std::int16_t>(info, 30);
    if (dataFormat != 0 && dataFormat != 1)
        return Refuse(layout, "Unknown data format (" + std::to_string(dataFormat) + ")!");
    layout.DataType = dataFormat == 0 ? dtSmallInt : dtSingle;
    layout.ElemSize = dataFormat == 0 ? 2 : 4;

    const std::int16_t mode = Get<std::int16_t>(protocol, 0);
    if (mode < 1 || mode > 5)
        return Refuse(layout, "Unknown operation mode (" + std::to_string(mode) + ")!");
    const float interval = Get<float>(protocol, 2);
    layout.Interval1 = UsableInterval(interval);
    if (layout.Interval1 == 0)
        return Refuse(layout, Format("Wrong sampling interval (%g)!", interval));

    // Data: its start must lie in the file; its end may not (a truncated file).
    const TSection data = Section(info, sData, fileSize);
    if (data.Start <= 0 || data.Start >= fileSize)
        return DamagedMap(layout, sData, BeyondTheEnd);
    if (data.Entries > 0 && data.EntryBytes != layout.ElemSize)
        return DamagedMap(layout, sData, "does not hold samples of the data format");
    layout.DataStart = data.Start;
    layout.AnnouncedSamples = std::max<std::int64_t>(0, data.Entries);
    layout.SamplesInFile = (fileSize - layout.DataStart) / layout.ElemSize;
    layout.DataEnd = layout.DataStart +
                     std::min(layout.AnnouncedSamples, layout.SamplesInFile) * layout.ElemSize;

    // Channels.
    const std::vector<std::string> strings = ReadStrings(file, fileSize, info);
    const std::vector<std::uint8_t> adcBytes = ReadBytes(file, adc.Start, adc.Bytes());
    if (adcBytes.empty())
        return DamagedMap(layout, sAdc, BeyondTheEnd);
    for (int p = 0; p < layout.Channels; ++p) {
        const auto at = static_cast<std::size_t>(p * adc.EntryBytes);
        const std::vector<std::uint8_t> entry(adcBytes.begin() + static_cast<std::ptrdiff_t>(at),
                                              adcBytes.begin() +
                                                  static_cast<std::ptrdiff_t>(at + AdcEntryBytes));
        TChannelLayout& channel = layout.Channel[static_cast<std::size_t>(p)];
        channel.Physical = Get<std::int16_t>(entry, 0);
        channel.Name = StringAt(strings, Get<std::int32_t>(entry, 74));
        // Units are trimmed on both sides: " V" is the unit V.
        channel.Units = Trim(StringAt(strings, Get<std::int32_t>(entry, 78)));
        // What one converter step is worth, also for float data, whose
        // samples need no gain but whose display amplification refers to
        // the converter's full range.
        const double step = ChannelGain(protocol, entry);
        const std::int32_t steps = Get<std::int32_t>(protocol, 118);
        if (steps > 0 && Get<float>(protocol, 110) > 0 && step != 1)
            channel.DisplaySpan = (2.0 * steps + 1) * step;
        if (layout.DataType == dtSmallInt) {
            channel.Gain = step;
            const Extended offset = Extended(Get<float>(entry, 44)) - Get<float>(entry, 52);
            channel.Offset = std::isfinite(offset) ? static_cast<double>(offset) : 0;
        }
        const float amplification = Get<float>(entry, 32);
        channel.DisplayAmplification =
            std::isfinite(amplification) && amplification != 0 ? amplification : 1;
        const float displayOffset = Get<float>(entry, 36);
        channel.DisplayOffset = std::isfinite(displayOffset) ? displayOffset : 0;
    }

    const std::int32_t resolution = Get<std::int32_t>(protocol, 118);
    layout.YMax = resolution;
    layout.YMin = -static_cast<Extended>(resolution) - 1;
    layout.RangeFromSamples = layout.DataType == dtSingle || resolution <= 0;

    // Sweeps and times.
    const TClock clock =
        MakeClock(Get<float>(protocol, 14), layout,
                  FileStart(Get<std::uint32_t>(info, 16), Get<std::uint32_t>(info, 20)));
    layout.StartTime = clock.Start;
    const float startToStart = Get<float>(protocol, 62);
    layout.EpisodeInterval = std::isfinite(startToStart) && startToStart > 0
                                 ? static_cast<TDateTime>(startToStart / 86400.0)
                                 : 0;

    if (mode == 3) {
        GapFreeSweeps(clock, layout);
    } else {
        if (mode != 1)
            RegularEpisodes(protocol, info, layout);
        const TSection synch = Section(info, sSynchArray, fileSize);
        const TParse sweeps = PlaceSweeps(
            mode, ReadSynchArray(file, fileSize, synch.Start, synch.EntryBytes, synch.Entries),
            clock, layout);
        if (sweeps != TParse::Parsed)
            return sweeps;
    }

    ReadTags(file, fileSize, info, clock, layout);
    return TParse::Parsed;
}

} // namespace velmora::abf
