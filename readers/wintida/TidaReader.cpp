// Decisions the format leaves open:
// - Reads are bounded by the file: the sample buffer holds what the file
//   really has of its 2·C·N·M bytes, and a trace gets the samples that
//   exist (a sweep cut short gives a shorter trace, one beyond the end
//   none); nothing is invented and nothing is allocated beyond the file.
// - Channels 16 and above, which the units list does not cover, take their
//   units from their channel header, as do channels whose entry is empty;
//   a header beyond the file gives none.
// - The sweep duration is computed in 64 bits (Interval x N cannot
//   overflow).
// - Counts are bounded by the file even where no sample is read: a channel
//   whose header lies beyond the file is not read, and a file never gives
//   more traces than it has bytes (65535 channels of 65535 empty sweeps in
//   a file of a few hundred bytes would otherwise fill the memory).
// - A file that holds fewer samples than its header announces (C·N·M) keeps
//   what it holds and is reported as truncated, once, with the samples read
//   against those announced. The same holds when the read budget ends the
//   read (the traces made until then stay) and when the file ends before
//   the read of its samples does (it shrank since its size was taken): the
//   traces get the samples read, no more.
// - An empty file, or anything that is no regular file, is refused.
// - A start time in the header that is no time of day gives the traces no
//   recording time (0), never a refusal: the samples are read.
// - Texts (the header's comment fields, a channel's units) are taken as
//   UTF-8 when they are, otherwise as Latin-1. Units are trimmed on both
//   sides (" V" is V).
#include "TidaReader.h"

#include "qelBytes.h"
#include "qelReadLimits.h"
#include "qelSysUtils.h"
#include "qelTools.h"

#include <cstring>
#include <memory>
#include <vector>

namespace velmora::tida {

namespace {

constexpr const char* Section = "WinTida 264";
constexpr const char* Signature = "TIDA HD90D";

// Bytes at an offset, as many as the file has (the rest zero).
std::vector<std::uint8_t> BytesAt(TStream& file, std::int64_t offset, std::int64_t count) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count), 0);
    if (offset < file.Size()) {
        file.SetPosition(offset);
        file.Read(bytes.data(), count);
    }
    return bytes;
}

std::string TextUntilZero(const std::uint8_t* p, std::size_t n) {
    std::size_t len = 0;
    while (len < n && p[len] != 0)
        ++len;
    return std::string(reinterpret_cast<const char*>(p), len);
}

std::int32_t SampleInterval(const std::vector<std::uint8_t>& head) {
    const std::string text = TextUntilZero(head.data() + 18, 22);
    Extended rate = 0;
    // "." is the decimal point whatever the locale says.
    std::string local = text;
    for (char& c : local)
        if (c == '.')
            c = FormatSettings().DecimalSeparator;
    if (!TryStrToFloat(local, rate))
        throw EConvertError("'" + text + "' is not a valid floating point value");
    const float f = static_cast<float>(rate);
    return RoundInt32(1000000.0L / f); // 0 gives an infinity: EInvalidOp
}

} // namespace

void TTidaSettings::Load(const TIniFile& ini) {
    FileNameMask = ini.ReadString(Section, "FileNameMask", "*.*");
    if (FileNameMask.empty())
        FileNameMask = "*.*";
    TextToInts(ini.ReadString(Section, "RemoveFromComs", ""), RemoveFromComs, 3);
    TextToMeasureUnits(ini.ReadString(Section, "Measure Units", ""), MeasureUnits);
}

void TTidaSettings::Save(TIniFile& ini) const {
    ini.WriteString(Section, "FileNameMask", FileNameMask);
    ini.WriteString(Section, "RemoveFromComs", IntsToText(RemoveFromComs));
    ini.WriteString(Section, "Measure Units", MeasureUnitsToText(MeasureUnits));
}

std::string FilterText(const TTidaSettings& settings) {
    const std::string mask = settings.FileNameMask.substr(0, 255);
    return Format("%s files (%s)|%s", "WinTida 264 data", mask, mask).substr(0, 255);
}

std::string HeaderComment(std::string header, const std::array<std::int32_t, 4>& removeFromComs) {
    std::string kept;
    for (int i = 0; i < 4; ++i) {
        const auto bar = header.find('|');
        const std::size_t p = bar == std::string::npos ? 0 : bar + 1;
        if (removeFromComs[static_cast<std::size_t>(i)] == 0)
            kept += header.substr(0, p);
        header.erase(0, p);
    }
    std::string comment = kept + header;
    ReplaceAll("||", "|", comment);
    if (!comment.empty() && comment[0] == '|')
        comment.erase(0, 1);
    ReplaceAll("|", ", ", comment);
    return comment;
}

TDateTime HeaderStartTime(const std::string& header) {
    auto afterBar = [](const std::string& s) {
        const auto bar = s.find('|');
        return bar == std::string::npos ? s : s.substr(bar + 1);
    };
    const std::string t = afterBar(afterBar(header)).substr(0, 8);
    // A time that is none gives no recording time, never a refusal.
    std::int32_t parts[3] = {};
    TDateTime time = 0;
    for (std::size_t k = 0; k < 3; ++k)
        if (!TryStrToInt(3 * k < t.size() ? t.substr(3 * k, 2) : std::string(), parts[k]))
            return 0;
    return TryEncodeTime(parts[0], parts[1], parts[2], 0, time) ? time : 0;
}

bool ReadTida(TStream& file, const std::string& fileName, const TTidaSettings& settings,
              TBlockList& blocks) {
    const std::int64_t fileSize = file.Size();
    if (fileSize <= 0)
        return false;
    const std::vector<std::uint8_t> head = BytesAt(file, 0, 512);
    if (TextUntilZero(head.data() + 501, 10) != Signature)
        return false;
    const int channels = GetLE16(head.data() + 0);
    const std::int64_t points = GetLE16(head.data() + 2);
    const std::int64_t sweeps = GetLE16(head.data() + 8);
    const std::int32_t interval = SampleInterval(head);
    const TDateTime sweepDuration =
        static_cast<double>(std::int64_t(interval) * points) * 0.001 / 86400000.0;
    std::string header(reinterpret_cast<const char*>(head.data() + 245), 254);
    header = TextFromFile(header.substr(0, header.find_last_not_of(' ') + 1));
    const TDateTime start = HeaderStartTime(header);
    const std::string comment = HeaderComment(header, settings.RemoveFromComs);

    // Only what the file holds of the samples is read.
    TReadBudget budget(fileSize);
    const std::int64_t dataStart = 512 + 128 * std::int64_t(channels);
    const std::int64_t announced = std::int64_t(channels) * points * sweeps;
    const std::int64_t present = std::clamp<std::int64_t>(fileSize - dataStart, 0, 2 * announced);
    std::vector<std::int16_t> samples;
    if (budget.Take(present)) {
        samples.resize(static_cast<std::size_t>(present / 2));
        if (!samples.empty()) {
            // A file that shrank since its size was taken gives what it
            // still holds.
            file.SetPosition(dataStart);
            samples.resize(static_cast<std::size_t>(
                file.Read(samples.data(), static_cast<std::int64_t>(samples.size()) * 2) / 2));
        }
    }
    const std::int64_t available = static_cast<std::int64_t>(samples.size());

    std::int64_t read = 0;
    // Appends the blocks and their traces until the file, the traces it can
    // pay for or the budget end.
    const auto readChannels = [&] {
        std::int64_t tracesLeft = fileSize;
        for (int c = 0; c < channels && 512 + 128 * std::int64_t(c + 1) <= fileSize; ++c) {
            TBlock* block = blocks.Add(std::make_unique<TBlock>());
            block->Name = Format("Chan#%.2d", c);
            block->YMin = -32768;
            block->YMax = 32767;
            // Units are trimmed on both sides, wherever they come from.
            block->YUnits = c < MeasureUnitCount
                                ? Trim(settings.MeasureUnits[static_cast<std::size_t>(c)])
                                : std::string();
            block->XUnits = "ms";
            block->Save = true;
            if (block->YUnits.empty()) {
                const std::vector<std::uint8_t> units =
                    BytesAt(file, 512 + 128 * std::int64_t(c) + 20, 108);
                block->YUnits =
                    Trim(TextFromFile(std::string(reinterpret_cast<const char*>(units.data() + 1),
                                                  std::min<std::size_t>(units[0], 107))));
            }
            for (std::int64_t k = 0; k < sweeps; ++k) {
                // Sample i of this sweep and channel is value C·(N·k + i) + c.
                const std::int64_t first = std::int64_t(channels) * points * k + c;
                const std::int64_t count =
                    first < available ? std::min<std::int64_t>(
                                            points, (available - first + channels - 1) / channels)
                                      : 0;
                if ((points > 0 && count == 0) || tracesLeft-- <= 0)
                    break; // the file ends before this sweep
                if (!budget.TakeTrace(count, 2))
                    return;
                auto trace =
                    std::make_unique<TTrace>(static_cast<std::int32_t>(count), 1, dtSmallInt);
                trace->SetSegment(0, {interval, static_cast<std::int32_t>(count)});
                trace->Time = start + static_cast<double>(k) * sweepDuration;
                trace->Comment = comment;
                auto* out = static_cast<std::int16_t*>(trace->Data());
                for (std::int64_t i = 0; i < count; ++i)
                    out[i] = samples[static_cast<std::size_t>(first + channels * i)];
                block->Add(std::move(trace));
                read += count;
            }
        }
    };
    try {
        readChannels();
    } catch (const std::exception&) {
        // what was appended stays, and is reported below
    }
    if (read < announced)
        ReportTruncated(fileName, read, announced, "samples");
    return true;
}

bool ReadTida(const std::string& fileName, const TTidaSettings& settings, TBlockList& blocks) {
    if (IsNonRegularFile(fileName))
        return false;
    TFileStream file(fileName, fmOpenRead);
    return ReadTida(file, fileName, settings, blocks);
}

} // namespace velmora::tida
