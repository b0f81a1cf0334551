#include "Events.h"

#include "Correlation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace velmora {

double BiexpPeakMs(const TEventKinetics& k) {
    if (!(k.RiseMs > 0) || !(k.DecayMs > 0) || k.RiseMs == k.DecayMs || !std::isfinite(k.RiseMs) ||
        !std::isfinite(k.DecayMs))
        return 0;
    return k.DecayMs * k.RiseMs / (k.DecayMs - k.RiseMs) * std::log(k.DecayMs / k.RiseMs);
}

std::vector<double> BiexpTemplate(const TEventKinetics& k, double intervalMs, double lengthMs) {
    const double peak = BiexpPeakMs(k);
    if (!(peak > 0) || !(intervalMs > 0) || !(lengthMs > 0) || !std::isfinite(lengthMs / intervalMs))
        return {};
    const auto shape = [&](double t) { return std::exp(-t / k.DecayMs) - std::exp(-t / k.RiseMs); };
    const double top = shape(peak);
    const auto count = static_cast<std::size_t>(std::floor(lengthMs / intervalMs)) + 1;
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = shape(static_cast<double>(i) * intervalMs) / top;
    return values;
}

std::vector<double> DetectionCriterion(const std::vector<double>& data,
                                       const std::vector<double>& shape, TEventDirection direction) {
    const std::size_t n = shape.size();
    if (n < 3 || data.size() < n)
        return {};
    double sumT = 0, sumT2 = 0;
    for (const double t : shape) {
        sumT += t;
        sumT2 += t * t;
    }
    const double count = static_cast<double>(n);
    const double varT = sumT2 - sumT * sumT / count;
    if (!(varT > 0))
        return {};
    const double sign = direction == TEventDirection::Down ? -1 : 1;
    const std::vector<double> dots = SlidingDotProducts(data, shape);
    std::vector<double> criterion(dots.size());
    // Sums of the data and its squares over the window, kept as it slides.
    double sumD = 0, sumD2 = 0;
    for (std::size_t j = 0; j < n; ++j) {
        sumD += data[j];
        sumD2 += data[j] * data[j];
    }
    for (std::size_t i = 0; i < criterion.size(); ++i) {
        if (i > 0) {
            const double out = data[i - 1], in = data[i + n - 1];
            sumD += in - out;
            sumD2 += in * in - out * out;
        }
        const double sumTD = dots[i];
        const double scale = (sumTD - sumT * sumD / count) / varT;
        const double offset = (sumD - scale * sumT) / count;
        // The residual sum of squares of the fit, from the sums.
        const double sse = std::max(sumD2 - scale * sumTD - offset * sumD, 0.0);
        const double error = std::sqrt(sse / (count - 1));
        const double tiny = std::numeric_limits<double>::min();
        criterion[i] = sign * scale / std::max(error, tiny * std::max(std::fabs(scale), 1.0));
    }
    return criterion;
}

namespace {

// The template's own sums, which every window's fit needs.
struct TShapeSums {
    double Count = 0, Sum = 0, Var = 0;
    explicit TShapeSums(const std::vector<double>& shape) : Count(double(shape.size())) {
        double sum2 = 0;
        for (const double t : shape) {
            Sum += t;
            sum2 += t * t;
        }
        Var = sum2 - Sum * Sum / Count;
    }
};

// The template fitted to data[at ..] by least squares: its scale and the
// criterion, summed directly over the window.
std::pair<double, double> FitWindow(const std::vector<double>& data, std::size_t at,
                                    const std::vector<double>& shape, const TShapeSums& t,
                                    double sign) {
    double sumD = 0, sumD2 = 0, sumTD = 0;
    for (std::size_t j = 0; j < shape.size(); ++j) {
        const double d = data[at + j];
        sumD += d;
        sumD2 += d * d;
        sumTD += shape[j] * d;
    }
    const double scale = (sumTD - t.Sum * sumD / t.Count) / t.Var;
    const double offset = (sumD - scale * t.Sum) / t.Count;
    const double error = std::sqrt(std::max(sumD2 - scale * sumTD - offset * sumD, 0.0) / (t.Count - 1));
    const double tiny = std::numeric_limits<double>::min();
    return {scale, sign * scale / std::max(error, tiny * std::max(std::fabs(scale), 1.0))};
}

} // namespace

std::vector<std::int32_t> TemplateEvents(std::vector<double> data, const std::vector<double>& shape,
                                         TEventDirection direction, double threshold,
                                         std::int32_t minGap) {
    std::vector<double> criterion = DetectionCriterion(data, shape, direction);
    std::vector<std::int32_t> events; // kept in order
    if (criterion.empty())
        return events;
    const TShapeSums sums(shape);
    const double sign = direction == TEventDirection::Down ? -1 : 1;
    const auto n = static_cast<std::ptrdiff_t>(shape.size());
    const auto size = static_cast<std::ptrdiff_t>(criterion.size());
    constexpr double Taken = -std::numeric_limits<double>::infinity();
    std::ptrdiff_t i = 0;
    while (i < size) {
        if (!(criterion[std::size_t(i)] > threshold)) {
            ++i;
            continue;
        }
        // The largest criterion of the run decides first. Each turn takes
        // one sample of the run out of it, found or passed over, so the
        // run is worked through in turns of its own length.
        std::ptrdiff_t best = i;
        for (std::ptrdiff_t k = i; k < size && criterion[std::size_t(k)] > threshold; ++k)
            if (criterion[std::size_t(k)] > criterion[std::size_t(best)])
                best = k;
        const auto at = static_cast<std::int32_t>(best);
        const auto next = std::lower_bound(events.begin(), events.end(), at);
        const bool crowded = (next != events.end() && *next - at < minGap) ||
                             (next != events.begin() && at - *(next - 1) < minGap);
        if (!crowded) {
            events.insert(next, at);
            // The event is taken out of the trace, so its own decay cannot
            // pass for another event, and an event just before it, whose
            // window it spoilt, can pass now; the criterion of every window
            // that holds it and leans the sought way is worked out again
            // without it.
            const double scale = FitWindow(data, std::size_t(best), shape, sums, sign).first;
            for (std::ptrdiff_t j = 0; j < n; ++j)
                data[std::size_t(best + j)] -= scale * shape[std::size_t(j)];
            for (std::ptrdiff_t k = std::max<std::ptrdiff_t>(best - n + 1, 0);
                 k < std::min(best + n, size); ++k)
                if (k != best && criterion[std::size_t(k)] > 0)
                    criterion[std::size_t(k)] = FitWindow(data, std::size_t(k), shape, sums, sign).second;
        }
        criterion[std::size_t(best)] = Taken;
        // Back to where a recomputed window may have started a run.
        i = std::max<std::ptrdiff_t>(std::min(i, best - n + 1), 0);
    }
    return events;
}

std::vector<std::int32_t> CriterionEvents(const std::vector<double>& criterion, double threshold,
                                          std::int32_t minGap) {
    std::vector<std::int32_t> events;
    std::size_t i = 0;
    while (i < criterion.size()) {
        if (!(criterion[i] > threshold)) {
            ++i;
            continue;
        }
        std::size_t best = i;
        for (; i < criterion.size() && criterion[i] > threshold; ++i)
            if (criterion[i] > criterion[best])
                best = i;
        const auto at = static_cast<std::int32_t>(best);
        if (!events.empty() && at - events.back() < minGap) {
            if (criterion[best] > criterion[static_cast<std::size_t>(events.back())])
                events.back() = at;
        } else {
            events.push_back(at);
        }
    }
    return events;
}

std::vector<std::int32_t> ThresholdEvents(const std::vector<double>& data, TEventDirection direction,
                                          double level, double rearm, std::int32_t baselineN) {
    std::vector<std::int32_t> events;
    const double sign = direction == TEventDirection::Down ? -1 : 1;
    const auto window = static_cast<std::size_t>(std::max(baselineN, 1));
    if (data.size() <= window)
        return events;
    double sum = 0;
    for (std::size_t i = 0; i < window; ++i)
        sum += data[i];
    // While an event lasts the baseline holds still, so the event does not
    // lift its own reference.
    bool armed = true;
    double held = sum / double(window);
    for (std::size_t i = window; i < data.size(); ++i) {
        const double baseline = armed ? sum / double(window) : held;
        const double above = sign * (data[i] - baseline);
        if (armed && above > level) {
            events.push_back(static_cast<std::int32_t>(i));
            armed = false;
            held = baseline;
        } else if (!armed && above < rearm) {
            armed = true;
        }
        sum += data[i] - data[i - window];
    }
    return events;
}

} // namespace velmora
