// Decisions the format leaves open:
// - A length byte larger than its field counts as the field's room.
// - The block of an empty file keeps its initial units ("p-s"): no record
//   names a channel.
// - A time text is hours and minutes, optionally seconds, separated by ":";
//   anything else, or a value outside a day, gives time 0.
#include "ScreenReader.h"

#include "qelBytes.h"
#include "qelSysUtils.h"
#include "qelTools.h"

#include <cstring>
#include <memory>

namespace velmora::screen {

const std::array<const char*, ParamCount> ParamNames = {
    "Step Length (1), ms", "Number of Step (1)", "Step Period (1), ms", "Delay (1), ms",
    "Step Amplitude (1), mV", "Step Length (2), ms", "Number of Step (2)", "Step Period (2), ms",
    "Delay (2), ms", "Step Amplitude (2), mV", "Time Resolution, mcs", "Trace Start to Start, ms",
    "InTime", "Gain (1)", "Points (1)", "Gain (2)", "Points (2)", "Gain (3)", "Points (3)",
    "Accumulation Number", "Input", "Configuration", "Channel Numbers"};

namespace {

constexpr const char* Section = "AK Screen";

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
        if (!TryStrToInt(t.substr(start, colon == std::string::npos ? std::string::npos : colon - start), parts[count]))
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

void TScreenSettings::Load(const TIniFile& ini) {
    TextToInts(ini.ReadString(Section, "ReadParams", ""), ReadParams, ParamCount - 1);
    TextToMeasureUnits(ini.ReadString(Section, "Measure Units", ""), MeasureUnits);
}

void TScreenSettings::Save(TIniFile& ini) const {
    ini.WriteString(Section, "ReadParams", IntsToText(ReadParams));
    ini.WriteString(Section, "Measure Units", MeasureUnitsToText(MeasureUnits));
}

std::string FilterText() { return "AK Screen data files (*.dt,*dat)|*.dat;*.dt"; }

bool ReadScreen(const std::string& fileName, const TScreenSettings& settings, TBlockList& blocks) {
    TFileStream file(fileName, fmOpenRead);
    return ReadScreen(file, fileName, settings, blocks);
}

bool ReadScreen(TStream& file, const std::string& fileName, const TScreenSettings& settings, TBlockList& blocks) {
    const std::int64_t size = file.Size();
    if (size < 0 || size % RecordBytes != 0)
        return false;
    const std::int64_t records = size / RecordBytes;

    TStringList marked;
    for (int i = 0; i < ParamCount; ++i)
        if (settings.ReadParams[static_cast<std::size_t>(i)] != 0)
            marked.AddObject(ParamNames[static_cast<std::size_t>(i)], reinterpret_cast<void*>(static_cast<std::intptr_t>(i)));

    TBlock* block = blocks.Add(std::make_unique<TBlock>());
    const std::string ext = UpperCase(ExtractFileExt(fileName)).substr(0, 20);
    block->Name = ext.empty() ? "noname" : ext.substr(1);
    block->YMin = -2048;
    block->YMax = 2047;
    block->Save = records > 0;
    block->Comment = marked;

    std::uint8_t record[RecordBytes];
    std::int16_t params[ParamCount] = {};
    for (std::int64_t r = 0; r < records; ++r) {
        try {
            auto trace = std::make_unique<TTrace>(RecordPoints, 1, dtSmallInt);
            file.ReadBuffer(record, RecordBytes);
            std::memcpy(trace->Data(), record, RecordPoints * 2);
            trace->SetSegment(0, {GetLE32(record + 1002), RecordPoints});
            for (int i = 0; i < ParamCount; ++i)
                params[i] = static_cast<std::int16_t>(GetLE16(record + 1006 + 2 * i));
            trace->Time = TimeOfText(FieldText(record + 1052, 8));
            const std::string comment = FieldText(record + 1061, 20);
            trace->Comment = comment.substr(std::min(comment.find_first_not_of(' '), comment.size()));
            trace->Scale = params[13] != 0 ? 5.0L / params[13] : 1.0L;
            trace->Params.SetCount(marked.Count());
            for (int k = 0; k < marked.Count(); ++k)
                trace->Params.Put(k, params[reinterpret_cast<std::intptr_t>(marked.Objects(k))]);
            block->Add(std::move(trace));
        } catch (const std::exception&) {
            return true; // the traces read so far stay; the units stay as made
        }
    }
    if (records > 0)
        block->YUnits = settings.MeasureUnits[static_cast<std::size_t>(params[22] & 15)];
    block->XUnits = "ms";
    return true;
}

} // namespace velmora::screen
