#include "Average.h"

#include "qelSysUtils.h"

namespace velmora {

std::unique_ptr<TBlock> AverageTraces(const TBlock& block,
                                      const std::vector<std::int32_t>& traces) {
    // A saved average stands for every sample of every trace it names, so
    // other lengths are refused here, where a live mean takes the common part.
    const TTraceMean mean = MeanOfTraces(block, traces, TMeanLengths::Equal);
    if (mean.Values.empty())
        throw Exception(mean.Problem);
    const TTrace& first = *block.Items(mean.TimesFrom);
    const auto count = static_cast<std::int32_t>(mean.Values.size());
    auto average = std::make_unique<TTrace>(count, first.TimeCount(), dtSingle);
    average->AssignTimes(first);
    average->Time = first.Time;
    average->Scale = 1;
    average->Comment = Format("Average of %d traces", mean.Traces);
    for (std::int32_t i = 0; i < count; ++i)
        average->Put(i, mean.Values[static_cast<std::size_t>(i)]);

    auto result = std::make_unique<TBlock>();
    result->Name = Format("Average of %s (%d traces)", block.Name, mean.Traces);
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
