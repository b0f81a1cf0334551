// The mean of traces of one block, sample by sample: the averager's new
// block and the live mean a figure or an overlay draws over the traces both
// come from here, so they cannot disagree.
#pragma once

#include "qelTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

// The traces an average takes: the marked ones, or every trace when none is.
std::vector<std::int32_t> TracesToAverage(const TBlock& block);

// How traces of different lengths are met: refused (a saved average must
// stand for every sample of every trace), or averaged over the samples all
// of them hold (a live mean that shows what can be shown).
enum class TMeanLengths { Equal, Common };

struct TTraceMean {
    // The mean physical value (sample × Scale) of every sample averaged;
    // empty when there is no mean, and Problem says why.
    std::vector<Extended> Values;
    // The trace whose times the mean's samples have: the first of the
    // traces, or with Common the first of the shortest.
    std::int32_t TimesFrom = -1;
    std::int32_t Traces = 0;
    std::string Problem;
};

// Never throws: a trace index outside the block, no traces, other time
// bases over the averaged samples, or (with Equal) other lengths give an
// empty mean whose Problem names the first trace that differs.
TTraceMean MeanOfTraces(const TBlock& block, const std::vector<std::int32_t>& traces,
                        TMeanLengths lengths) noexcept;

// The live mean as a trace that draws with the block's own mapping: its
// samples are the mean divided by the scale of the trace it takes its
// times from, whose scale it keeps, so it lies on the traces it averages
// in every view mode. Null, with the reason in problem, when there is no
// mean. Never throws.
std::unique_ptr<TTrace> LiveMeanTrace(const TBlock& block, const std::vector<std::int32_t>& traces,
                                      std::string* problem = nullptr) noexcept;

} // namespace velmora
