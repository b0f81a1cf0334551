// velmora-cli measure: the framer's frames applied to every trace of many
// recordings, as CSV on stdout. The values come from MeasureRow, the rows
// the framer's result table is made of.
#include "CliStore.h"
#include "Commands.h"
#include "Output.h"

#include "FramesFile.h"
#include "Results.h"

#include "qelProgress.h"
#include "qelSysUtils.h"

#include <cmath>
#include <cstdio>

namespace velmora::cli {

namespace {

// The columns must match what FrameFields and MeasureBlock put together: the file, block and trace
// prefix, then one frame's fields, then its value.
constexpr const char* MeasureHeader =
    "file,block,trace,frame,function,left_ms,right_ms,inverted,value\n";

// The fields every row of a frame shares, after the trace number.
std::vector<std::string> FrameFields(const TFrames& frames) {
    std::vector<std::string> fields;
    for (std::int32_t f = 0; f < frames.Count(); ++f) {
        const TTrace& frame = *frames.Items(f);
        // Frame numbers count from 1, and each entry ends with a comma, so MeasureBlock only
        // appends the value (or nothing) after it. For example, the second frame, not inverted,
        // gives ",2,<function>,<left>,<right>,0,".
        fields.push_back("," + std::to_string(f + 1) + "," +
                         CsvField(FunctionName(frame.Params.GetInt(fsFunctionType))) + "," +
                         BoundText(frame.Params.Get(fsLeftBound)) + "," +
                         BoundText(frame.Params.Get(fsRightBound)) + "," +
                         (frame.Params.GetFlag(fsInvert) ? "1" : "0") + ",");
    }
    return fields;
}

void MeasureBlock(const std::string& fileField, int blockNumber, const TBlock& block,
                  const TFrames& frames, const std::vector<std::string>& frameFields,
                  const TDPoint* baseline, bool markedTraces, TQELProgress& progress) {
    // A --baseline window from the command line serves every block; without one, each block's own
    // BaseRange is used.
    const TDPoint range = baseline ? *baseline : block.BaseRange;
    const std::string prefix = fileField + "," + std::to_string(blockNumber) + ",";
    std::string lines;
    for (std::int32_t t = 0; t < block.Count(); ++t) {
        // Each trace advances the progress, whether it is measured or skipped as unmarked.
        progress.StepProgress();
        if (markedTraces && !block.Items(t)->Marked)
            continue;
        // An empty trace, or a window beside the trace, has no value: its
        // field is empty.
        const TResultRow row = MeasureRow(block, frames, t, range);
        // The lines of one trace, one per frame, are gathered and written with a single WriteOut,
        // and the buffer is reused from trace to trace.
        lines.clear();
        for (std::int32_t f = 0; f < frames.Count(); ++f) {
            lines += prefix + std::to_string(t + 1) + frameFields[static_cast<std::size_t>(f)];
            // When Values is empty, every frame's line is still written, ending at the comma.
            if (!row.Values.empty() && row.Values[static_cast<std::size_t>(f)])
                lines += ValueText(*row.Values[static_cast<std::size_t>(f)]);
            lines += '\n';
        }
        WriteOut(lines);
    }
}

} // namespace

// Splits at the first comma: "-5,0" gives X = -5 and Y = 0. A text with no comma, or a part that
// does not parse or is not finite, returns false before range is assigned.
bool ParseTimePair(const std::string& text, TDPoint& range) {
    const std::size_t comma = text.find(',');
    Extended from = 0, to = 0;
    const auto parse = [](std::string_view part, Extended& value) {
        return TryStrToFloat(part, value) && std::isfinite(value);
    };
    if (comma == std::string::npos || !parse(std::string_view(text).substr(0, comma), from) ||
        !parse(std::string_view(text).substr(comma + 1), to))
        return false;
    // The check repeats after the conversion to double, in case the conversion makes a value
    // infinite.
    range = {static_cast<double>(from), static_cast<double>(to)};
    return std::isfinite(range.X) && std::isfinite(range.Y);
}

int MeasureCommand(const std::vector<std::string>& files, const std::string& framesFile,
                   const std::string& baselineText, bool markedTraces) {
    TFrames frames;
    try {
        // A frames file that cannot be loaded ends with the usage status (2), before the header or
        // anything else is printed.
        LoadFramesFile(framesFile, frames, 0);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velmora-cli: %s\n", error.what());
        return ExitUsage;
    }
    // This value is passed on only when baselineText is given; otherwise MeasureBlock gets nullptr
    // and uses each block's range.
    TDPoint baseline{0, 0};
    if (!baselineText.empty() && !ParseTimePair(baselineText, baseline)) {
        std::fprintf(stderr,
                     "velmora-cli: --baseline needs two times in ms as FROM,TO, not \"%s\"\n",
                     baselineText.c_str());
        return ExitUsage;
    }
    const std::vector<std::string> frameFields = FrameFields(frames);
    // The header is written once, before any file is read, so the CSV has it even when no block
    // gets measured.
    WriteOut(MeasureHeader);
    // ForEachBlock hands the lambda the file field, the block number and the block. The lambda
    // takes frames, frameFields and baseline by reference, and these live until ForEachBlock
    // returns.
    return ForEachBlock(files, "Measuring", "measured",
                        [&](const std::string& fileField, int number, const TBlock& block, TQELProgress& progress) {
                            MeasureBlock(fileField, number, block, frames, frameFields,
                                         baselineText.empty() ? nullptr : &baseline, markedTraces, progress);
                        });
}

} // namespace velmora::cli
