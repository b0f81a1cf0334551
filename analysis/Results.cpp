/*
 * Turns each frame's measurement of each listed trace into a table and writes it as text.
 * MeasureTable makes one header per frame and one row per trace through MeasureRow, which measures
 * the baseline once per trace and asks FrameResult for every frame, all frames sharing one cache.
 * CellText gives each cell's full text and ReadableCellText a shorter one for display. TableText
 * joins chosen rows and columns into separated text, quoting where needed, and SaveResultsCsv
 * writes it as comma-separated CRLF text through the safe-write routine.
 */
#include "Results.h"

#include "FramerMath.h"
#include "qelSafeWrite.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace velmora {

// Tries 15 significant digits first and keeps them only when they read back to the same double, so
// 0.1 prints as "0.1". Otherwise it uses 17 digits, which always read back exactly.
std::string BoundText(Extended value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", static_cast<double>(value));
    if (std::strtod(buffer, nullptr) != static_cast<double>(value))
        std::snprintf(buffer, sizeof buffer, "%.17g", static_cast<double>(value));
    return buffer;
}

std::string ResultUnit(std::int32_t type, const std::string& units) {
    switch (type) {
    case ftArea:
        return units + "\u00b7ms";
    case ftMaxRiseSlope:
    case ftMaxDecaySlope:
        return units + "/ms";
    case ftBaselineSD:
        return units;
    default:
        // Types that InvertsWithTheFrame holds for carry the trace's units; every other remaining
        // type is a time in ms.
        return InvertsWithTheFrame(type) ? units : "ms";
    }
}

std::string FrameHeader(const TTrace& frame, std::int32_t index, const std::string& units) {
    const std::int32_t type = frame.Params.GetInt(fsFunctionType);
    std::string header = "F" + std::to_string(index + 1) + " " + FunctionName(type) + " " +
                         BoundText(frame.Params.Get(fsLeftBound)) + "-" +
                         BoundText(frame.Params.Get(fsRightBound)) + " ms";
    if (frame.Params.GetFlag(fsInvert))
        header += " inverted";
    if (!units.empty())
        header += " (" + ResultUnit(type, units) + ")";
    else if (!InvertsWithTheFrame(type) && type != ftBaselineSD)
        header += " (ms)";
    return header;
}

TResultTable MeasureTable(const TBlock& block, const TFrames& frames,
                          const std::vector<std::int32_t>& traces, TDPoint baseRange) {
    TResultTable table;
    table.Columns = {"Trace", "Time"};
    for (std::int32_t f = 0; f < frames.Count(); ++f)
        table.Columns.push_back(FrameHeader(*frames.Items(f), f, block.YUnits));
    table.Rows.reserve(traces.size());
    for (const std::int32_t index : traces)
        table.Rows.push_back(MeasureRow(block, frames, index, baseRange));
    return table;
}

TResultRow MeasureRow(const TBlock& block, const TFrames& frames, std::int32_t index,
                      TDPoint baseRange) {
    const TTrace& trace = *block.Items(index);
    TResultRow row;
    row.Trace = index;
    row.Time = trace.Time;
    // An empty trace has no baseline and no results; its row stays, with
    // empty cells, so the table lists what the list lists.
    if (trace.Count() > 0) {
        const TBaseline baseline = MeasureBaseline(trace, baseRange);
        TFrameCache cache; // frames on one window share its pass
        for (std::int32_t f = 0; f < frames.Count(); ++f)
            row.Values.push_back(FrameResult(trace, *frames.Items(f), baseline, &cache));
    }
    return row;
}

std::string ValueText(Extended value) {
    char buffer[40];
    // 17 significant digits read back to the same double, so the saved text keeps the full value.
    std::snprintf(buffer, sizeof buffer, "%.17g", static_cast<double>(value));
    return buffer;
}

std::string TimeText(TDateTime time) {
    int hour = 0, minute = 0, second = 0, msec = 0;
    // Only the time of day is written, with milliseconds, as in "09:05:03.040".
    DecodeTime(time, hour, minute, second, msec);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", hour, minute, second, msec);
    return buffer;
}

std::string CellText(const TResultTable& table, std::int32_t row, std::int32_t col) {
    const TResultRow& r = table.Rows.at(static_cast<std::size_t>(row));
    // Trace indexes are zero-based inside the table but shown from 1.
    if (col == TraceColumn)
        return std::to_string(r.Trace + 1);
    if (col == TimeColumn)
        return TimeText(r.Time);
    const auto value = static_cast<std::size_t>(col - FirstFrameColumn);
    // A row of an empty trace has no values, and a result may be absent. Either way the cell is
    // empty rather than an error.
    return value < r.Values.size() && r.Values[value] ? ValueText(*r.Values[value]) : std::string();
}

std::string ReadableCellText(const TResultTable& table, std::int32_t row, std::int32_t col) {
    const TResultRow& r = table.Rows.at(static_cast<std::size_t>(row));
    const auto value = static_cast<std::size_t>(col - FirstFrameColumn);
    // Only frame columns that hold a value are shortened, to six significant digits: 0.123456789
    // shows as "0.123457". Everything else falls back to CellText.
    if (col < FirstFrameColumn || value >= r.Values.size() || !r.Values[value])
        return CellText(table, row, col);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", static_cast<double>(*r.Values[value]));
    return buffer;
}

std::string CsvField(std::string_view text, char separator) {
    // A field is quoted only when it holds the separator, a quote, CR or LF. Inner quotes are
    // doubled, so a"b becomes "a""b".
    if (text.find_first_of(std::string{separator, '"', '\r', '\n'}) == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string TableText(const TResultTable& table, char separator, bool crlf,
                      const std::vector<std::int32_t>& rows,
                      const std::vector<std::int32_t>& cols) {
    // An empty choice of columns or rows means all of them, in table order.
    std::vector<std::int32_t> pickedCols = cols;
    if (pickedCols.empty())
        for (std::int32_t c = 0; c < static_cast<std::int32_t>(table.Columns.size()); ++c)
            pickedCols.push_back(c);
    std::vector<std::int32_t> pickedRows = rows;
    if (pickedRows.empty())
        for (std::int32_t r = 0; r < static_cast<std::int32_t>(table.Rows.size()); ++r)
            pickedRows.push_back(r);
    const char* const end = crlf ? "\r\n" : "\n";
    std::string text;
    // The header line uses the same picked columns, so each header stays above its own cells.
    for (std::size_t i = 0; i < pickedCols.size(); ++i)
        text += (i ? std::string(1, separator) : std::string()) +
                CsvField(table.Columns.at(static_cast<std::size_t>(pickedCols[i])), separator);
    text += end;
    for (const std::int32_t r : pickedRows) {
        for (std::size_t i = 0; i < pickedCols.size(); ++i)
            text += (i ? std::string(1, separator) : std::string()) +
                    CsvField(CellText(table, r, pickedCols[i]), separator);
        text += end;
    }
    return text;
}

void SaveResultsCsv(const std::string& fileName, const TResultTable& table) {
    SafeWriteFile(fileName, TableText(table, ',', true));
}

} // namespace velmora
