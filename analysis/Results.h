// The framer's result table: every listed trace (rows) against every frame
// (columns), with the trace's number and recording time, and its text for
// the clipboard (tab-separated) and for a file (CSV). Qt-free: the window
// shows it, the command line's "measure" prints the same values through
// FrameResult.
#pragma once

#include "uFunction.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct TResultRow {
    std::int32_t Trace = 0;       // index into the block, from 0
    TDateTime Time = 0;           // the trace's recording time
    // One per frame; none for a window wholly outside the trace. An empty
    // trace's row holds no values at all.
    std::vector<std::optional<Extended>> Values;
};

struct TResultTable {
    // "Trace", "Time", then one header per frame (FrameHeader).
    std::vector<std::string> Columns;
    std::vector<TResultRow> Rows;
};

inline constexpr std::int32_t TraceColumn = 0;
inline constexpr std::int32_t TimeColumn = 1;
inline constexpr std::int32_t FirstFrameColumn = 2;

// The unit of a function's values for a block of the given units: "mV",
// "mV·ms" for Area, "mV/ms" for slopes, "ms" for times.
std::string ResultUnit(std::int32_t type, const std::string& units);

// A frame's column header: "F1 Mean 1-3 ms", " inverted" appended when it
// inverts, then the unit of its values: " (mV)", " (mV·ms)" for Area (the
// values' unit, ResultUnit; for times "ms" even when the block has no
// units).
std::string FrameHeader(const TTrace& frame, std::int32_t index, const std::string& units);

// The results of every frame on each of traces (indexes into block), each
// trace against its own baseline over baseRange.
TResultTable MeasureTable(const TBlock& block, const TFrames& frames,
                          const std::vector<std::int32_t>& traces, TDPoint baseRange);
// One trace's row of that table; an empty trace's row has no values.
TResultRow MeasureRow(const TBlock& block, const TFrames& frames, std::int32_t trace,
                      TDPoint baseRange);

// A value as the table and the command line write it: 17 significant
// digits of the value rounded to double, '.' whatever the locale.
std::string ValueText(Extended value);
// A bound in ms: the shortest of 15 or 17 significant digits that reads
// back to the same double.
std::string BoundText(Extended value);
// A recording time as "hh:mm:ss.zzz".
std::string TimeText(TDateTime time);
// A cell's text: the trace number from 1, the time or the value.
std::string CellText(const TResultTable& table, std::int32_t row, std::int32_t col);
// The same for reading on the screen: values rounded to six significant
// digits (the clipboard and the CSV keep every digit).
std::string ReadableCellText(const TResultTable& table, std::int32_t row, std::int32_t col);
// A field for a CSV line (RFC 4180): quoted when it holds the separator, a
// quote or a line break, quotes doubled.
std::string CsvField(std::string_view text, char separator = ',');

// The table's text, a header row first, one line per row, each line ended
// by "\r\n" when crlf (RFC 4180, spreadsheets) or "\n". rows and cols pick
// the rows and columns (in the order given); empty means all.
std::string TableText(const TResultTable& table, char separator, bool crlf,
                      const std::vector<std::int32_t>& rows = {},
                      const std::vector<std::int32_t>& cols = {});

// Writes the table as CSV through the safe-write routine: a failed save
// leaves an existing file as it was and raises EWriteError.
void SaveResultsCsv(const std::string& fileName, const TResultTable& table);

} // namespace velmora
