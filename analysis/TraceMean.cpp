/*
 * Averages chosen traces of a block sample by sample. CheckTraces validates the indices, picks the
 * trace whose times the mean takes and checks each trace's timing against it: the whole table byte
 * for byte with Equal, only the averaged samples (through StepRuns) with Common. MeanOfTraces sums
 * the scaled samples in extended precision and turns any exception into an empty mean carrying its
 * message. LiveMeanTrace wraps the Common mean into a single-precision trace with the source's
 * times and scale.
 */
#include "TraceMean.h"

#include "qelFloat.h"
#include "qelSysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <utility>

namespace velmora {

namespace {

// The whole tables alike, byte for byte: what a saved average promises.
bool SameTimeBase(const TTrace& a, const TTrace& b) {
    // A table of size 0 matches another empty one without either pointer being read.
    return a.TimeCount() == b.TimeCount() && a.TimesSize() == b.TimesSize() &&
           (a.TimesSize() == 0 ||
            std::memcmp(a.Times(), b.Times(), static_cast<std::size_t>(a.TimesSize())) == 0);
}

// The steps between the first n samples of a segment table, as runs of one
// interval: two tables that cut the same runs differently still time those
// samples alike.
std::vector<std::pair<std::int64_t, std::int64_t>> StepRuns(const TTrace& trace, std::int32_t n) {
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    // n samples have n - 1 steps between them, so an n of 0 or 1 leaves none and both tables give
    // an empty list.
    std::int64_t left = std::max(n - 1, 0);
    const std::int32_t segments = trace.TimeCount();
    for (std::int32_t k = 0; k < segments && left > 0; ++k) {
        const TTimeSegment s = trace.Segment(k);
        // The last segment takes every step still left whatever its Points. Example: segments (10
        // points, interval 5) and (20, interval 5) with n 25 take 10 then 14, merged into one run
        // (5, 24), the same list a single segment at interval 5 gives.
        const std::int64_t take =
            k == segments - 1 ? left : std::min<std::int64_t>(left, std::max(s.Points, 0));
        if (take == 0)
            continue;
        if (!runs.empty() && runs.back().first == s.Interval)
            runs.back().second += take;
        else
            runs.emplace_back(s.Interval, take);
        left -= take;
    }
    return runs;
}

// The first n samples of both traces lie at the same times.
bool SameTimesOver(const TTrace& a, const TTrace& b, std::int32_t n) {
    // A count of -1 marks one stored time per sample: both tables must be of that kind, and their
    // first n times, ExtendedBytes each, must match byte for byte.
    if (a.TimeCount() == -1 || b.TimeCount() == -1)
        return a.TimeCount() == b.TimeCount() &&
               std::memcmp(a.Times(), b.Times(), static_cast<std::size_t>(n) * ExtendedBytes) == 0;
    // A count of 0 on either side matches only another 0 and never reaches StepRuns.
    if (a.TimeCount() == 0 || b.TimeCount() == 0)
        return a.TimeCount() == b.TimeCount();
    return StepRuns(a, n) == StepRuns(b, n);
}

// Why the traces cannot be averaged as asked; empty when they can. from
// gets the trace whose times the mean takes, count the samples averaged.
std::string CheckTraces(const TBlock& block, const std::vector<std::int32_t>& traces,
                        TMeanLengths lengths, std::int32_t& from, std::int32_t& count) {
    if (traces.empty())
        return Format("The block \"%s\" has no traces to average.", block.Name);
    for (const std::int32_t index : traces)
        if (index < 0 || index >= block.Count())
            return Format("The block \"%s\" has no trace %d.", block.Name, index + 1);
    from = traces.front();
    // The strict < keeps the earlier index among equally short traces, and the base's Count
    // becomes the samples averaged, so every other trace holds at least that many.
    if (lengths == TMeanLengths::Common)
        for (const std::int32_t index : traces)
            if (block.Items(index)->Count() < block.Items(from)->Count())
                from = index;
    const TTrace& base = *block.Items(from);
    count = base.Count();
    for (const std::int32_t index : traces) {
        const TTrace& trace = *block.Items(index);
        // Messages number traces from 1; the base itself also passes through this loop and matches
        // itself.
        if (lengths == TMeanLengths::Equal && trace.Count() != base.Count())
            return Format("Trace %d has %d samples and trace %d has %d: traces of "
                          "different lengths cannot be averaged.",
                          index + 1, trace.Count(), from + 1, base.Count());
        const bool same = lengths == TMeanLengths::Equal ? SameTimeBase(trace, base)
                                                         : SameTimesOver(trace, base, count);
        if (!same)
            return Format("Trace %d has another time base than trace %d: traces sampled "
                          "differently cannot be averaged.",
                          index + 1, from + 1);
    }
    return {};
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

TTraceMean MeanOfTraces(const TBlock& block, const std::vector<std::int32_t>& traces,
                        TMeanLengths lengths) noexcept {
    TTraceMean mean;
    try {
        std::int32_t count = 0;
        // CheckTraces sets TimesFrom as it goes, so a refusal resets it to -1.
        mean.Problem = CheckTraces(block, traces, lengths, mean.TimesFrom, count);
        if (!mean.Problem.empty()) {
            mean.TimesFrom = -1;
            return mean;
        }
        // Sums in extended precision, sample by sample across the traces.
        mean.Values.assign(static_cast<std::size_t>(count), 0);
        // An index listed twice adds its trace twice and counts twice in the divisor.
        for (const std::int32_t index : traces) {
            const TTrace& trace = *block.Items(index);
            for (std::int32_t i = 0; i < count; ++i)
                mean.Values[static_cast<std::size_t>(i)] += trace.Get(i) * trace.Scale;
        }
        mean.Traces = static_cast<std::int32_t>(traces.size());
        for (Extended& value : mean.Values)
            value /= mean.Traces;
    } catch (const std::exception& error) {
        // Memory for a long mean, or a damaged table: no mean, and why.
        mean = TTraceMean{};
        mean.Problem = error.what();
    }
    return mean;
}

std::unique_ptr<TTrace> LiveMeanTrace(const TBlock& block, const std::vector<std::int32_t>& traces,
                                      std::string* problem) noexcept {
    const TTraceMean mean = MeanOfTraces(block, traces, TMeanLengths::Common);
    if (problem)
        *problem = mean.Problem;
    // Empty Values also comes from a base trace with no samples; problem then stays empty.
    if (mean.Values.empty())
        return nullptr;
    try {
        const TTrace& source = *block.Items(mean.TimesFrom);
        const auto count = static_cast<std::int32_t>(mean.Values.size());
        auto trace = std::make_unique<TTrace>(count, source.TimeCount(), dtSingle);
        trace->AssignTimes(source);
        trace->Time = source.Time;
        // Samples are stored as mean / Scale, so reading them times Scale gives the mean back; a
        // zero or non-finite scale would ruin that division, so 1 is used. Example: Scale 0.5 and
        // a mean of 3 store 6.
        const bool usable = source.Scale != 0 && std::isfinite(source.Scale);
        trace->Scale = usable ? source.Scale : 1;
        trace->Comment = Format("Mean of %d traces", mean.Traces);
        for (std::int32_t i = 0; i < count; ++i)
            trace->Put(i, mean.Values[static_cast<std::size_t>(i)] / trace->Scale);
        return trace;
    } catch (const std::exception& error) {
        if (problem)
            *problem = error.what();
        return nullptr;
    }
}

} // namespace velmora
