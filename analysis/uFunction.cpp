/*
 * Backs the framer grid with a block whose traces are the frames: Params hold each frame's
 * settings, Marked its Store box and its samples the results. The cell methods map grid columns to
 * settings through FirstSettingCol, while FrameRange, PrepareBaseline and Compute hand the work to
 * WindowRange, MeasureBaseline and FrameResult. Compute reads Baseline and BaselineSD as the last
 * PrepareBaseline left them, so that call must come first for the trace in question.
 */
#include "uFunction.h"

#include "FramerMath.h"

#include <cmath>

namespace velmora {

std::unique_ptr<TTrace> NewFrameTrace(std::int32_t sampleCount) {
    // A time count of -1 is the one-time-per-sample table kind.
    auto frame = std::make_unique<TTrace>(sampleCount < 0 ? 0 : sampleCount, -1, dtSingle);
    frame->ZeroValues();
    return frame;
}

TFrames::TFrames() {
    for (std::string_view name : FrameSettingNames)
        Comment.Add(std::string(name));
}

TFrames::~TFrames() = default;

std::int32_t TFrames::AddFrame(std::unique_ptr<TTrace> frame) {
    if (!frame)
        throw Exception("No frame to add");
    // A reused trace loses its old results here.
    frame->ZeroValues();
    // Assigning a fresh vector also gives Params its extended type back.
    frame->Params.Assign(TData(FrameSettingCount, dtExtended));
    frame->Params.ZeroValues();
    // Count() is read before Add, so the first frame gets type 0 (Mean), the second 1, the third 2
    // and the fourth 0 again.
    frame->Params.Put(fsFunctionType, Count() % 3);
    frame->Params.Put(fsShiftBoundsBy, -1);
    frame->Marked = true;
    Add(std::move(frame));
    return Count() - 1;
}

bool TFrames::IsCheckCol(std::int32_t col) {
    // Column 5 is FirstSettingCol + fsInvert, the Invert box.
    return col == StoreCol || col == FirstSettingCol + fsInvert;
}

bool TFrames::GetCheck(std::int32_t row, std::int32_t col) const {
    const TTrace* frame = Items(row);
    if (col == StoreCol)
        return frame->Marked;
    if (col == FirstSettingCol + fsInvert)
        return frame->Params.GetFlag(fsInvert);
    return false;
}

void TFrames::SetCheck(std::int32_t row, std::int32_t col, bool value) {
    TTrace* frame = Items(row);
    if (col == StoreCol)
        frame->Marked = value;
    else if (col == FirstSettingCol + fsInvert)
        frame->Params.SetFlag(fsInvert, value);
}

std::string TFrames::GetCellText(std::int32_t row, std::int32_t col) const {
    // The result column answers before Items(row) is read, so its text does not depend on the row.
    if (col == ResultCol)
        return std::string(ResultCellText);
    const TTrace* frame = Items(row);
    switch (col - FirstSettingCol) {
    case fsFunctionType: {
        return std::string(FunctionTypeName(frame->Params.GetInt(fsFunctionType)));
    }
    case fsLeftBound:
    case fsRightBound:
        return FloatToStr(frame->Params.Get(col - FirstSettingCol));
    default:
        return std::string(UnusedCellText);
    }
}

void TFrames::SetCellText(std::int32_t row, std::int32_t col, const std::string& text) {
    const std::int32_t setting = col - FirstSettingCol;
    if (setting != fsFunctionType && setting != fsLeftBound && setting != fsRightBound)
        return;
    TTrace* frame = Items(row);
    Extended value = 0;
    if (setting == fsFunctionType) {
        std::int32_t number = 0;
        const bool isNumber = TryStrToInt(text, number);
        // A number picks a type only inside the list's index range, so "99" matches nothing and
        // value stays 0.
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(FunctionTypeNames.size()); ++i)
            if (SameText(text, FunctionTypeNames[static_cast<std::size_t>(i)]) ||
                (isNumber && number == i)) {
                value = i;
                break;
            }
    } else if (!TryStrToFloat(text, value) || !std::isfinite(value)) {
        return;
    }
    frame->Params.Put(setting, value);
}

bool TFrames::GetEditStyle(std::int32_t col) {
    return col == FirstSettingCol + fsFunctionType;
}

void TFrames::EditButton(std::int32_t row, std::int32_t col, void* parent) {
    if (col != FirstSettingCol + fsFunctionType)
        return;
    TTrace* frame = Items(row);
    if (!OnSelectItem)
        return;
    std::vector<std::string> items(FunctionTypeNames.begin(), FunctionTypeNames.end());
    std::int32_t index = frame->Params.GetInt(fsFunctionType);
    // No item chosen (a stored type outside the list, nothing picked)
    // leaves the type as it was.
    if (OnSelectItem(parent, std::string(SelectFunctionTypeCaption), items, index) && index >= 0 &&
        index < static_cast<std::int32_t>(items.size()))
        frame->Params.Put(fsFunctionType, index);
}

std::int32_t TFrames::FrameRange(const TTrace& trace, const TTrace& frame, std::int32_t& lo,
                                 std::int32_t& hi) {
    return WindowRange(trace, frame.Params.Get(fsLeftBound), frame.Params.Get(fsRightBound), lo,
                       hi);
}

const TBlock& TFrames::Analysed() const {
    if (!Block)
        throw Exception("The frames have no block to analyse");
    return *Block;
}

void TFrames::PrepareBaseline(std::int32_t traceIndex) {
    // Analysed raises on a null Block before any trace is read.
    const TBaseline baseline = MeasureBaseline(*Analysed().Items(traceIndex), Analysed().BaseRange);
    Baseline = baseline.Mean;
    BaselineSD = baseline.SD;
}

std::optional<Extended> TFrames::Compute(std::int32_t traceIndex, std::int32_t frameIndex) const {
    const TTrace& trace = *Analysed().Items(traceIndex);
    // The baseline comes from the fields, not from trace traceIndex itself.
    return FrameResult(trace, *Items(frameIndex), TBaseline{Baseline, BaselineSD});
}

} // namespace velmora
