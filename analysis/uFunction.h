// The framer's frames: each frame is a function (mean, maximum, minimum,
// area or peak) over a time window of a trace, measured from a baseline and scaled to
// physical units. TFrames holds the frames, answers the grid's questions
// about their cells and computes the results. Qt-free: the list dialog of
// EditButton is reached through OnSelectItem, which the Qt half fills.
#pragma once

#include "qelTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Function types, by the value of the "Function Type" setting.
inline constexpr std::array<std::string_view, 16> FunctionTypeNames{
    "Mean",           "Maximum",       "Minimum",   "Area",     "Peak",
    "TimeToPeak",     "RiseTime",      "RiseTime2080", "HalfWidth", "MaxRiseSlope",
    "MaxDecaySlope",  "Latency",       "DecayTau",  "BaselineSD", "MaxRiseSlopeTime",
    "MaxDecaySlopeTime"};

// A function type's name; empty for a type that is none of them.
inline std::string_view FunctionTypeName(std::int32_t type) {
    return type >= 0 && type < static_cast<std::int32_t>(FunctionTypeNames.size())
               ? FunctionTypeNames[static_cast<std::size_t>(type)]
               : std::string_view();
}

// A function type's name, or its number for a type that is none of them.
inline std::string FunctionName(std::int32_t type) {
    const std::string_view name = FunctionTypeName(type);
    return name.empty() ? std::to_string(type) : std::string(name);
}

// The settings a frame keeps in its Params, in this order; the frames'
// Comment lists these names.
enum TFrameSetting : std::int32_t {
    fsFunctionType = 0, // 0 Mean, 1 Maximum, 2 Minimum, 3 Area, 4 Peak, read rounded
    fsLeftBound = 1,    // start of the window, ms
    fsRightBound = 2,   // end of the window, ms
    fsInvert = 3,       // a flag in the lowest bit
    fsExtremumWidth = 4,
    fsShiftBoundsBy = 5,
};
inline constexpr std::int32_t FrameSettingCount = 6;
inline constexpr std::array<std::string_view, FrameSettingCount> FrameSettingNames{
    "Function Type", "Left Bound", "Right Bound", "Invert", "Extremum Width", "Shift Bounds by"};

// Grid columns: 0 the Store mark, 1 the result, column c >= 2 setting c - 2.
inline constexpr std::int32_t StoreCol = 0;
inline constexpr std::int32_t ResultCol = 1;
inline constexpr std::int32_t FirstSettingCol = 2;

// The text of cells that show no text (check-box cells and columns beyond
// the settings); the grid opens no editor on them.
inline constexpr std::string_view UnusedCellText = "unused";
// What the result column's editor shows; what is typed there is dropped.
inline constexpr std::string_view ResultCellText = "???";
// The caption of the list dialog that picks a function type.
inline constexpr std::string_view SelectFunctionTypeCaption = "Select Fuction Type";

// Shows items in a modal list dialog centred over parent (an opaque window
// handle), with itemIndex preselected (none when outside the list). True
// when the user confirmed; itemIndex then holds the chosen item.
using TSelectItemEvent =
    std::function<bool(void* parent, const std::string& caption,
                       const std::vector<std::string>& items, std::int32_t& itemIndex)>;

// A new frame trace: one single-precision sample per listed trace, with a
// per-sample time table, all zero. sampleCount below 0 gives none.
std::unique_ptr<TTrace> NewFrameTrace(std::int32_t sampleCount);

// The frames of one framer window. Its traces are the frames, each keeping
// one result per listed trace as a sample, its settings in Params and the
// "Store" check box in Marked (set on creation, read by no computation).
//
// Choices this class makes:
// - "Extremum Width" (0) and "Shift Bounds by" (-1, no parameter) are kept
//   with every frame and in the frames file, but no computation applies
//   them and no cell edits them: the window shows no column for them, and
//   EditButton opens a list only for the function column.
// - A function type outside 0..4 (only code can store one) shows an empty
//   name and computes 0. New frames cycle through the first three types
//   only, as they always have.
// - GetCellText gives UnusedCellText for the check-box columns 0 and 5 and
//   for columns past the settings; SetCellText edits only columns 2 to 4,
//   the check boxes change through SetCheck.
// - A bound is a finite number: text such as "inf" or "nan" is no number
//   and leaves the bound as it was.
class TFrames : public TBlock {
public:
    TFrames();
    ~TFrames() override;
    TFrames(const TFrames&) = delete;
    TFrames& operator=(const TFrames&) = delete;

    // Prepares frame as a new frame (samples and settings zeroed, the type
    // the number of frames present mod 3, "Shift Bounds by" -1, marked),
    // appends it and returns its index.
    std::int32_t AddFrame(std::unique_ptr<TTrace> frame);

    // Row r of the cell operations is frame r (EListError for a bad row).
    static bool IsCheckCol(std::int32_t col);
    bool GetCheck(std::int32_t row, std::int32_t col) const;
    void SetCheck(std::int32_t row, std::int32_t col, bool value);
    std::string GetCellText(std::int32_t row, std::int32_t col) const;
    // Typed text: a function type by name in any letter case or by its
    // number (no match: Mean); a bound in the locale's number format (not a
    // number: the bound stays).
    void SetCellText(std::int32_t row, std::int32_t col, const std::string& text);
    // True: the column's editor has an ellipsis button.
    static bool GetEditStyle(std::int32_t col);
    // The ellipsis button: for the function column, lets the user pick the
    // type through OnSelectItem over parent and stores the choice on OK;
    // other columns, or no OnSelectItem, do nothing.
    void EditButton(std::int32_t row, std::int32_t col, void* parent);

    // The sample range of trace that frame's bounds select, clamped to the
    // trace and in order; returns the number of samples in it.
    static std::int32_t FrameRange(const TTrace& trace, const TTrace& frame, std::int32_t& lo,
                                   std::int32_t& hi);
    // Baseline := the mean of trace traceIndex of Block over the block's
    // BaseRange (ms), BaselineSD the samples' standard deviation there.
    // Raises when Block is none; an empty trace raises the model's index
    // error.
    void PrepareBaseline(std::int32_t traceIndex);
    // The result of frame frameIndex on trace traceIndex of Block:
    // (function value - Baseline) * Scale, negated when the frame inverts
    // (FrameResult, which the result table and the command line use too);
    // no value for a window wholly outside the trace.
    std::optional<Extended> Compute(std::int32_t traceIndex, std::int32_t frameIndex) const;

    TBlock* Block = nullptr; // the analysed block; owned by the host's store
    Extended Baseline = 0;   // subtracted from every result
    std::optional<double> BaselineSD; // physical units
    TSelectItemEvent OnSelectItem;

private:
    const TBlock& Analysed() const;
};

} // namespace velmora
