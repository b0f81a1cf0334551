#include "Average.h"

#include "qelSysUtils.h"

#include <cstring>

namespace velmora {

namespace {

bool SameTimeBase(const TTrace& a, const TTrace& b) {
    return a.TimeCount() == b.TimeCount() && a.TimesSize() == b.TimesSize() &&
           (a.TimesSize() == 0 ||
            std::memcmp(a.Times(), b.Times(), static_cast<std::size_t>(a.TimesSize())) == 0);
}

} // namespace

std::vector<std::int32_t> TracesToAverage(const TBlock& block) {
    std::vector<std::int32_t> traces;
    for (std::int32_t i = 0; i < block.Count(); ++i)
        if (block.Items(i)->Marked)
            traces.push_back(i);
    if (traces.empty())
        for (std::int32_t i = 0; i < block.Count(); ++i)
            traces.push_back(i);
    return traces;
}

std::unique_ptr<TBlock> AverageTraces(const TBlock& block,
                                      const std::vector<std::int32_t>& traces) {
    if (traces.empty())
        throw Exception(Format("The block \"%s\" has no traces to average.", block.Name));
    const TTrace& first = *block.Items(traces.front());
    for (const std::int32_t index : traces) {
        const TTrace& trace = *block.Items(index);
        if (trace.Count() != first.Count())
            throw Exception(Format("Trace %d has %d samples and trace %d has %d: traces of "
                                   "different lengths cannot be averaged.",
                                   index + 1, trace.Count(), traces.front() + 1, first.Count()));
        if (!SameTimeBase(trace, first))
            throw Exception(Format("Trace %d has another time base than trace %d: traces sampled "
                                   "differently cannot be averaged.",
                                   index + 1, traces.front() + 1));
    }
    const auto count = static_cast<std::int32_t>(traces.size());
    auto average = std::make_unique<TTrace>(first.Count(), first.TimeCount(), dtSingle);
    average->AssignTimes(first);
    average->Time = first.Time;
    average->Scale = 1;
    average->Comment = Format("Average of %d traces", count);
    // Sums in extended precision, sample by sample across the traces.
    std::vector<Extended> sums(static_cast<std::size_t>(first.Count()), 0);
    for (const std::int32_t index : traces) {
        const TTrace& trace = *block.Items(index);
        for (std::int32_t i = 0; i < trace.Count(); ++i)
            sums[static_cast<std::size_t>(i)] += trace.Get(i) * trace.Scale;
    }
    for (std::int32_t i = 0; i < first.Count(); ++i)
        average->Put(i, sums[static_cast<std::size_t>(i)] / count);

    auto result = std::make_unique<TBlock>();
    result->Name = Format("Average of %s (%d traces)", block.Name, count);
    result->YUnits = block.YUnits;
    result->XUnits = block.XUnits;
    result->YMin = block.YMin;
    result->YMax = block.YMax;
    result->BaseRange = block.BaseRange;
    result->Add(std::move(average));
    FindBlockMinMax(*result);
    return result;
}

} // namespace velmora
