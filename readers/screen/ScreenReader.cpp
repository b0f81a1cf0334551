// Decisions the format leaves open:
// - A length byte larger than its field counts as the field's room.
// - The block of an empty file keeps its initial units ("p-s"): no record
//   names a channel.
// - A time text is hours and minutes, optionally seconds, separated by ":";
//   anything else, or a value outside a day, gives time 0.
// - The format has no signature: a file is recognised by its size, a
//   multiple of 1082 bytes, which files of other formats share (a WinTida
//   file of one channel of 221 points is exactly one record long). So every
//   record must also hold plausible header values before the file is taken
//   (RecordIsPlausible), and a file that carries the WinTida signature
//   ("TIDA HD90D" at byte 501) is left to the WinTida reader.
// - An empty file holds no record to tell it by: it is refused.
// - Records have a fixed size, so a file cut inside a record has a size
//   that is no multiple of 1082 and is refused like any other such file.
//   Only a file that shrinks while it is read ends early: the records read
//   stay, the record in hand is dropped (its interval and parameters lie at
//   its end), and the file is reported truncated with the samples read of
//   those its size announced. One that no longer holds its first record is
//   not known to be a Screen file: it is refused.
// - The units (from the settings, by the channel a record names) are
//   trimmed on both sides.
// - The comment is taken as UTF-8 when it is, otherwise as Latin-1.
#include "ScreenReader.h"

#include "qelBytes.h"
#include "qelReadLimits.h"
#include "qelSysUtils.h"
#include "qelTools.h"

#include <cstring>
#include <memory>

namespace velmora::screen {

const std::array<const char*, ParamCount> ParamNames = {"Step Length (1), ms",
                                                        "Number of Step (1)",
                                                        "Step Period (1), ms",
                                                        "Delay (1), ms",
                                                        "Step Amplitude (1), mV",
                                                        "Step Length (2), ms",
                                                        "Number of Step (2)",
                                                        "Step Period (2), ms",
                                                        "Delay (2), ms",
                                                        "Step Amplitude (2), mV",
                                                        "Time Resolution, mcs",
                                                        "Trace Start to Start, ms",
                                                        "InTime",
                                                        "Gain (1)",
                                                        "Points (1)",
                                                        "Gain (2)",
                                                        "Points (2)",
                                                        "Gain (3)",
                                                        "Points (3)",
                                                        "Accumulation Number",
                                                        "Input",
                                                        "Configuration",
                                                        "Channel Numbers"};

namespace {

constexpr const char* Section = "AK Screen";
constexpr const char* TidaSignature = "TIDA HD90D";
constexpr int TidaSignatureAt = 501;

// The record's parameters that count something: the step numbers, the
// points of the three stages and the accumulation number.
constexpr int CountParams[] = {1, 6, 14, 16, 18, 19};

// A length-prefixed text of at most `room` characters.
std::string FieldText(const std::uint8_t* p, std::size_t room) {
    return std::string(reinterpret_cast<const char*>(p + 1), std::min<std::size_t>(p[0], room));
}

TDateTime TimeOfText(const std::string& text) {
    const std::string t = Trim(text);
    std::int32_t parts[3] = {0, 0, 0};
    int count = 0;
    std::size_t start = 0;
    while (count < 3) {
        const auto colon = t.find(':', start);
        if (!TryStrToInt(
                t.substr(start, colon == std::string::npos ? std::string::npos : colon - start),
                parts[count]))
            return 0;
        ++count;
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    TDateTime time = 0;
    if (count < 2 || !TryEncodeTime(parts[0], parts[1], parts[2], 0, time))
        return 0;
    return time;
}

} // namespace

bool RecordIsPlausible(const std::uint8_t* record) {
    const std::int32_t interval = static_cast<std::int32_t>(GetLE32(record + IntervalAt));
    if (interval < MinInterval || interval > MaxInterval)
        return false;
    for (const int index : CountParams)
        if (static_cast<std::int16_t>(GetLE16(record + ParamsAt + 2 * index)) < 0)
            return false;
    return true;
}

void TScreenSettings::Load(const TIniFile& ini) {
    TextToInts(ini.ReadString(Section, "ReadParams", ""), ReadParams, ParamCount - 1);
    TextToMeasureUnits(ini.ReadString(Section, "Measure Units", ""), MeasureUnits);
}

void TScreenSettings::Save(TIniFile& ini) const {
    ini.WriteString(Section, "ReadParams", IntsToText(ReadParams));
    ini.WriteString(Section, "Measure Units", MeasureUnitsToText(MeasureUnits));
}

std::string FilterText() {
    return "AK Screen data files (*.dt,*dat)|*.dat;*.dt";
}

bool ReadScreen(const std::string& fileName, const TScreenSettings& settings, TBlockList& blocks) {
    if (IsNonRegularFile(fileName))
        return false;
    TFileStream file(fileName, fmOpenRead);
    return ReadScreen(file, fileName, settings, blocks);
}

bool ReadScreen(TStream& file, const std::string& fileName, const TScreenSettings& settings,
                TBlockList& blocks) {
    const std::int64_t size = file.Size();
    if (size <= 0 || size % RecordBytes != 0)
        return false;
    const std::int64_t records = size / RecordBytes;

    TStringList marked;
    for (int i = 0; i < ParamCount; ++i)
        if (settings.ReadParams[static_cast<std::size_t>(i)] != 0)
            marked.AddObject(ParamNames[static_cast<std::size_t>(i)],
                             reinterpret_cast<void*>(static_cast<std::intptr_t>(i)));

    // The block joins the list only once the file is known to be ours.
    auto block = std::make_unique<TBlock>();
    const std::string ext = UpperCase(ExtractFileExt(fileName)).substr(0, 20);
    block->Name = ext.empty() ? "noname" : ext.substr(1);
    block->YMin = -2048;
    block->YMax = 2047;
    block->Save = true;
    block->Comment = marked;
    block->XUnits = "ms";

    // Each record takes less memory than its bytes, so the budget never
    // ends a read that the size allowed; it stays as the bound of last resort.
    TReadBudget budget(size);
    std::uint8_t record[RecordBytes];
    std::int16_t params[ParamCount] = {};
    bool endedShort = false;
    for (std::int64_t r = 0; r < records; ++r) {
        if (file.Read(record, RecordBytes) != RecordBytes) {
            if (r == 0)
                return false;
            endedShort = true;
            break; // the traces read so far stay
        }
        if (r == 0 &&
            std::memcmp(record + TidaSignatureAt, TidaSignature, std::strlen(TidaSignature)) == 0)
            return false;
        if (!RecordIsPlausible(record))
            return false;
        if (!budget.TakeTrace(RecordPoints, 2))
            break;
        auto trace = std::make_unique<TTrace>(RecordPoints, 1, dtSmallInt);
        std::memcpy(trace->Data(), record, RecordPoints * 2);
        trace->SetSegment(0,
                          {static_cast<std::int32_t>(GetLE32(record + IntervalAt)), RecordPoints});
        for (int i = 0; i < ParamCount; ++i)
            params[i] = static_cast<std::int16_t>(GetLE16(record + ParamsAt + 2 * i));
        trace->Time = TimeOfText(FieldText(record + 1052, 8));
        const std::string comment = FieldText(record + 1061, 20);
        trace->Comment =
            TextFromFile(comment.substr(std::min(comment.find_first_not_of(' '), comment.size())));
        trace->Scale = params[13] != 0 ? 5.0L / params[13] : 1.0L;
        trace->Params.SetCount(marked.Count());
        for (int k = 0; k < marked.Count(); ++k)
            trace->Params.Put(k, params[reinterpret_cast<std::intptr_t>(marked.Objects(k))]);
        block->Add(std::move(trace));
    }
    block->YUnits = Trim(settings.MeasureUnits[static_cast<std::size_t>(params[22] & 15)]);
    const std::int64_t read = std::int64_t{block->Count()} * RecordPoints;
    blocks.Add(std::move(block));
    if (endedShort)
        ReportTruncated(fileName, read, records * RecordPoints, "samples");
    return true;
}

} // namespace velmora::screen
