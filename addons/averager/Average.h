// The averager's computation: the mean of chosen traces of a block as a new
// block. Qt-free, so it builds and is tested without a display.
#pragma once

#include "TraceMean.h"
#include "qelTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace velmora {

// The traces to average are TracesToAverage's (analysis/TraceMean.h).

// A new block "Average of NAME (N traces)" with the block's units and one
// trace: the mean of the physical values (sample * Scale) of traces, stored
// as single-precision samples with Scale 1, with the first trace's time
// table and recording time. Its save mark is clear, as a block a reader
// gives: marking it would leave out of a save every block not marked. Traces that differ in sample
// count or time base raise Exception naming the first that differs; no traces raise too.
std::unique_ptr<TBlock> AverageTraces(const TBlock& block, const std::vector<std::int32_t>& traces);

} // namespace velmora
