// velmora-cli info: what each file holds, as text or as one JSON document.
#include "CliStore.h"
#include "Commands.h"
#include "Json.h"
#include "Output.h"

#include "qelSysUtils.h"

#include <algorithm>
#include <cstdio>

namespace velmora::cli {

std::string SampleTypeName(unsigned char dataType) {
    static const char* const names[] = {"int16", "single", "extended", "byte", "real48"};
    // The low seven bits are the type code and the top bit is ignored: 0x81 prints as "single",
    // and code 7 as "type 7".
    const int code = dataType & 0x7F;
    return code < 5 ? names[code] : "type " + std::to_string(code);
}

namespace {

std::string TimeTableText(const TTrace& trace) {
    // A TimeCount of -1 means each sample has its own time, 0 means none, and a positive count is
    // the number of segments.
    if (trace.TimeCount() == -1)
        return "per-sample times";
    if (trace.TimeCount() == 0)
        return "no time base";
    std::string text;
    for (int k = 0; k < trace.TimeCount(); ++k) {
        const TTimeSegment s = trace.Segment(k);
        // Segments are joined by " + ", as in "1000 x 50 us + 200 x 100 us".
        text += Format("%s%d x %d us", k ? " + " : "", s.Points, s.Interval);
    }
    return text;
}

void PrintBlock(const TBlock& block, int number) {
    PrintOut("  Block %d: %s\n", number, block.Name.c_str());
    PrintOut("    units %s (time %s), range %s .. %s, %d traces, marked for saving: %s\n",
             block.YUnits.c_str(), block.XUnits.c_str(), FloatToStr(block.YMin).c_str(),
             FloatToStr(block.YMax).c_str(), block.Count(), block.Save ? "yes" : "no");
    // An empty block prints only its summary line.
    if (block.Count() == 0)
        return;
    // Traces usually share everything; differences are shown as ranges.
    const TTrace& first = *block.Items(0);
    // Counts and scales are reduced to their least and greatest over all traces; types and time
    // bases are compared with the first trace.
    std::int32_t minCount = first.Count(), maxCount = first.Count();
    Extended minScale = first.Scale, maxScale = first.Scale;
    bool sameType = true, sameTimes = true;
    for (int i = 1; i < block.Count(); ++i) {
        const TTrace& t = *block.Items(i);
        minCount = std::min(minCount, t.Count());
        maxCount = std::max(maxCount, t.Count());
        minScale = std::min(minScale, t.Scale);
        maxScale = std::max(maxScale, t.Scale);
        sameType = sameType && t.DataType() == first.DataType();
        // Time bases are compared by their printed text, so two traces count as alike when their
        // segment lists read the same.
        sameTimes = sameTimes && TimeTableText(t) == TimeTableText(first);
    }
    // Equal ends print as one value, such as "1000"; otherwise as "1000 .. 2000".
    auto range = [](const std::string& a, const std::string& b) { return a == b ? a : a + " .. " + b; };
    PrintOut("    traces: %s samples, %s, scale %s, time %s%s\n",
             range(std::to_string(minCount), std::to_string(maxCount)).c_str(),
             sameType ? SampleTypeName(first.DataType()).c_str() : "mixed types",
             range(FloatToStr(minScale), FloatToStr(maxScale)).c_str(),
             TimeTableText(first).c_str(), sameTimes ? "" : " (first trace; others differ)");
}

void JsonTrace(TJsonWriter& json, const TTrace& trace) {
    json.BeginObject();
    json.Key("type");
    json.String(SampleTypeName(trace.DataType()));
    json.Key("count");
    json.Integer(trace.Count());
    json.Key("scale");
    json.Number(static_cast<double>(trace.Scale));
    json.Key("time_count");
    json.Integer(trace.TimeCount());
    // The segments array appears only when there are segments; time_count alone tells apart
    // per-sample times (-1) and no time base (0).
    if (trace.TimeCount() > 0) {
        json.Key("segments");
        json.BeginArray();
        for (int k = 0; k < trace.TimeCount(); ++k) {
            const TTimeSegment s = trace.Segment(k);
            json.BeginObject();
            json.Key("interval_us");
            json.Integer(s.Interval);
            json.Key("points");
            json.Integer(s.Points);
            json.EndObject();
        }
        json.EndArray();
    }
    json.Key("time");
    json.Number(trace.Time);
    json.Key("marked");
    json.Bool(trace.Marked);
    json.Key("comment");
    json.String(trace.Comment);
    json.EndObject();
}

void JsonBlock(TJsonWriter& json, const TBlock& block, int number) {
    json.BeginObject();
    json.Key("number");
    json.Integer(number);
    json.Key("name");
    json.String(block.Name);
    json.Key("yunits");
    json.String(block.YUnits);
    json.Key("xunits");
    json.String(block.XUnits);
    json.Key("ymin");
    json.Number(static_cast<double>(block.YMin));
    json.Key("ymax");
    json.Number(static_cast<double>(block.YMax));
    json.Key("save");
    json.Bool(block.Save);
    json.Key("trace_count");
    json.Integer(block.Count());
    json.Key("comment");
    // The block's comment is written as an array of its lines.
    json.BeginArray();
    for (int i = 0; i < block.Comment.Count(); ++i)
        json.String(block.Comment.Strings(i));
    json.EndArray();
    json.Key("traces");
    json.BeginArray();
    for (int i = 0; i < block.Count(); ++i)
        JsonTrace(json, *block.Items(i));
    json.EndArray();
    json.EndObject();
}

} // namespace

int InfoCommand(const std::vector<std::string>& files, bool json) {
    TCliStore cli;
    const auto opened = cli.Open(files);
    const TDataStore& store = cli.Store();
    bool allOk = true;
    // The writer always builds the document, but it is printed only in JSON mode.
    TJsonWriter writer;
    writer.BeginObject();
    writer.Key("files");
    writer.BeginArray();
    for (const TOpenedFile& file : opened) {
        // Any failed or truncated file makes the exit status ExitFileError, yet every file is
        // still reported.
        allOk = allOk && file.Ok && !file.Truncated;
        if (json) {
            writer.BeginObject();
            writer.Key("file");
            writer.String(file.FileName);
            writer.Key("ok");
            writer.Bool(file.Ok);
            writer.Key("truncated");
            writer.Bool(file.Truncated);
            writer.Key("blocks");
            writer.BeginArray();
            for (int b = 0; b < file.BlockCount; ++b)
                JsonBlock(writer, *store.Items(file.FirstBlock + b), file.FirstBlock + b + 1);
            writer.EndArray();
            writer.EndObject();
            // In JSON a failed file still gets an entry, with ok false and an empty blocks array.
            continue;
        }
        // In text mode a failed file prints nothing here; the store has already reported why on
        // stderr.
        if (!file.Ok)
            continue;
        PrintOut("%s: %d block%s\n", file.FileName.c_str(), file.BlockCount,
                 file.BlockCount == 1 ? "" : "s");
        for (int b = 0; b < file.BlockCount; ++b)
            PrintBlock(*store.Items(file.FirstBlock + b), file.FirstBlock + b + 1);
    }
    writer.EndArray();
    writer.EndObject();
    if (json)
        WriteOut(writer.Text() + "\n");
    return allOk ? ExitOk : ExitFileError;
}

} // namespace velmora::cli
