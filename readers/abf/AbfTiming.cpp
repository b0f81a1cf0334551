// When a recording and its sweeps began, for both layouts: the file's start
// from its date and time fields, the synch array that times (and, for
// variable-length event-driven files, delimits) the sweeps, and the clock
// that turns synch and tag times into samples and days.
//
// - A date field is a date when it is yyyymmdd of a day that exists
//   (1900-01-01 to 9999-12-31); a time of day is one from 0 to 24 h
//   exclusive. A field that is no date or no time reads as "no recording
//   date": a time of day alone (date part 0) when only the date is no date,
//   nothing (0) when the time is none either, since a date without its time
//   would invent one. Neither refuses the file: its samples are read.
// - A synch entry is two int32: the sweep's start (in fSynchTimeUnit
//   microseconds, or samples of all channels when that is 0) and its length
//   in samples of all channels. A synch array that passes the end of the
//   file, or that the file no longer holds when it is read (it shrank), is
//   none.
#include "AbfLayout.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace velmora::abf {

namespace {

// Days since 1899-12-30 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25569; // 1970-01-01 is day 25569
}

bool IsLeapYear(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// yyyymmdd as days since 1899-12-30, or -1 when it is no date.
std::int64_t DateDays(std::int64_t date) {
    const std::int64_t y = date / 10000, m = date / 100 % 100, d = date % 100;
    static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1)
        return -1;
    const int last = monthDays[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0);
    return d <= last ? DaysFromCivil(y, m, d) : -1;
}

} // namespace

TDateTime FileStart(std::int64_t date, std::int64_t milliseconds) {
    constexpr std::int64_t DayMs = 86400000;
    if (milliseconds < 0 || milliseconds >= DayMs)
        return 0;
    const std::int64_t days = DateDays(date);
    return static_cast<TDateTime>(days < 0 ? 0 : days) +
           static_cast<TDateTime>(milliseconds) / DayMs;
}

std::vector<TSynchEntry> ReadSynchArray(TStream& file, std::int64_t fileSize, std::int64_t start,
                                        std::int64_t entryBytes, std::int64_t entries) {
    constexpr std::int64_t EntryBytes = 8;
    if (start <= 0 || start >= fileSize || entryBytes < EntryBytes || entries <= 0 ||
        entries > (fileSize - start) / entryBytes)
        return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(entries * entryBytes));
    file.SetPosition(start);
    if (file.Read(bytes.data(), static_cast<std::int64_t>(bytes.size())) !=
        static_cast<std::int64_t>(bytes.size()))
        return {};
    std::vector<TSynchEntry> synch(static_cast<std::size_t>(entries));
    for (std::size_t e = 0; e < synch.size(); ++e) {
        const std::uint8_t* entry = bytes.data() + e * static_cast<std::size_t>(entryBytes);
        std::memcpy(&synch[e].Start, entry, 4);
        std::memcpy(&synch[e].Length, entry + 4, 4);
    }
    return synch;
}

TDateTime TClock::After(std::int64_t units) const {
    const Extended us =
        SynchUnit > 0 ? Extended(units) * SynchUnit : Extended(units) * SampleDuration;
    return static_cast<TDateTime>(us / 86400e6L);
}

TDateTime TClock::AfterSamples(std::int64_t samples) const {
    return static_cast<TDateTime>(Extended(samples) * SampleDuration / 86400e6L);
}

std::int64_t TClock::Sample(std::int64_t units) const {
    if (SynchUnit <= 0)
        return units;
    const Extended samples = std::nearbyint(Extended(units) * SynchUnit / SampleDuration);
    return std::isfinite(samples) && std::fabs(samples) < 9e18L
               ? static_cast<std::int64_t>(samples)
               : std::numeric_limits<std::int64_t>::max();
}

TClock MakeClock(float synchUnit, const TLayout& layout, TDateTime start) {
    TClock clock;
    clock.SynchUnit = std::isfinite(synchUnit) && synchUnit > 0 ? synchUnit : 0;
    clock.SampleDuration = Extended(layout.Interval1) / layout.Channels;
    clock.Start = start;
    return clock;
}

namespace {

// Sweeps of variable length (mode 1): the synch array's, stored one after
// the other. A negative length ends the list (nothing after it has a
// place), and so does the end of the data; an empty sweep holds nothing to
// show.
void VariableSweeps(const std::vector<TSynchEntry>& synch, const TClock& clock, TLayout& layout) {
    const std::int64_t largest = std::int64_t{TData::MaxCount(layout.ElemSize)} * layout.Channels;
    std::int64_t first = 0;
    for (const TSynchEntry& entry : synch) {
        // Sweeps that start beyond the announced data hold nothing.
        if (entry.Length < 0 || first >= layout.AnnouncedSamples)
            break;
        if (entry.Length > 0)
            layout.Sweeps.push_back({first, std::min<std::int64_t>(entry.Length, largest),
                                     clock.Start + clock.After(entry.Start),
                                     clock.Sample(entry.Start)});
        first += entry.Length;
    }
}

} // namespace

TParse PlaceSweeps(std::int16_t mode, const std::vector<TSynchEntry>& synch, const TClock& clock,
                   TLayout& layout) {
    if (mode == 1) {
        // The sweeps lie one after the other with nothing between them but
        // the synch array's lengths: without it, any cut would invent
        // sweeps, and one trace of all would invent a continuous time
        // across the gaps between them. Nothing can be read as what it is.
        if (synch.empty())
            return Refuse(layout,
                          "No synch array: the variable-length sweeps cannot be told apart!");
        VariableSweeps(synch, clock, layout);
        return TParse::Parsed;
    }
    // Regular episodes start where the synch array says, when it has an
    // entry for every episode; otherwise at the episode start-to-start time.
    const std::int64_t episodes = layout.Episodes;
    if (episodes <= 0 || layout.EpisodeSamples <= 0 ||
        static_cast<std::int64_t>(synch.size()) < episodes)
        return TParse::Parsed;
    const std::int64_t channels = layout.Channels;
    layout.Sweeps.reserve(static_cast<std::size_t>(episodes));
    for (std::int64_t e = 0; e < episodes; ++e) {
        const TSynchEntry& entry = synch[static_cast<std::size_t>(e)];
        layout.Sweeps.push_back(
            {e * layout.EpisodeSamples * channels, layout.TracePoints() * channels,
             clock.Start + clock.After(entry.Start), clock.Sample(entry.Start)});
    }
    return TParse::Parsed;
}

} // namespace velmora::abf
