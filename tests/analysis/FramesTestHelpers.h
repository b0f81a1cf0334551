// Builders the framer tests share: the analysed block and frames with
// chosen settings.
#pragma once

#include "uFunction.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace velmora::test {

// A trace of 16-bit samples with one time segment of intervalUs per sample.
inline std::unique_ptr<TTrace> SegmentTrace(std::initializer_list<Extended> samples,
                                            std::int32_t intervalUs, Extended scale) {
    auto trace = std::make_unique<TTrace>(0, 1, dtSmallInt);
    for (Extended v : samples)
        trace->Add(v);
    trace->SetSegment(0, {intervalUs, trace->Count()});
    trace->Scale = scale;
    return trace;
}

// Frames analysing block, with one frame per entry of settings (each the
// six settings) and frameSamples samples per frame.
inline void AddFrames(TFrames& frames, const std::vector<std::vector<Extended>>& settings,
                      std::int32_t frameSamples = 2) {
    for (const auto& values : settings) {
        const std::int32_t index = frames.AddFrame(NewFrameTrace(frameSamples));
        for (std::size_t i = 0; i < values.size(); ++i)
            frames.Items(index)->Params.Put(static_cast<std::int32_t>(i), values[i]);
    }
}

// What a frame holds, for comparing frames before and after an operation.
struct FrameState {
    std::vector<Extended> Settings;
    bool Marked = false;
    std::int32_t Samples = 0;
    std::int32_t TimeCount = 0;
    std::uint8_t DataType = 0;
    bool operator==(const FrameState&) const = default;
};

inline std::vector<FrameState> StateOf(const TFrames& frames) {
    std::vector<FrameState> state;
    for (std::int32_t i = 0; i < frames.Count(); ++i) {
        const TTrace& frame = *frames.Items(i);
        FrameState s;
        for (std::int32_t k = 0; k < frame.Params.Count(); ++k)
            s.Settings.push_back(frame.Params.Get(k));
        s.Marked = frame.Marked;
        s.Samples = frame.Count();
        s.TimeCount = frame.TimeCount();
        s.DataType = frame.DataType();
        state.push_back(std::move(s));
    }
    return state;
}

inline void PrintTo(const FrameState& s, std::ostream* os) {
    *os << "{";
    for (Extended v : s.Settings)
        *os << static_cast<double>(v) << " ";
    *os << (s.Marked ? "marked" : "unmarked") << ", " << s.Samples << " samples}";
}

// Sets the decimal separator for one scope.
class DecimalSeparator {
public:
    explicit DecimalSeparator(char separator) : FOld(FormatSettings().DecimalSeparator) {
        FormatSettings().DecimalSeparator = separator;
    }
    ~DecimalSeparator() { FormatSettings().DecimalSeparator = FOld; }
    DecimalSeparator(const DecimalSeparator&) = delete;
    DecimalSeparator& operator=(const DecimalSeparator&) = delete;

private:
    char FOld;
};

} // namespace velmora::test
