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

std::vector<double> MatchingTemplate(const TEventKinetics& k, double intervalMs, double lengthMs) {
    std::vector<double> values = BiexpTemplate(k, intervalMs, lengthMs);
    const double peak = BiexpPeakMs(k);
    const double top = std::exp(-peak / k.DecayMs) - std::exp(-peak / k.RiseMs);
    for (double& v : values)
        v *= top;
    return values;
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

// The template fitted to one window by least squares from the window's
// sums (of the data, its squares, and its products with the template):
// the scale, and the criterion (the scale over the fit's standard error,
// turned by sign). A perfect fit gives a very large criterion, never a
// division by zero.
struct TWindowFit {
    double Scale = 0;
    double Criterion = 0;
};

TWindowFit FitFromSums(const TShapeSums& t, double sumD, double sumD2, double sumTD, double sign,
                       TMatchScore score) {
    const double scale = (sumTD - t.Sum * sumD / t.Count) / t.Var;
    const double tiny = std::numeric_limits<double>::min();
    if (score == TMatchScore::Correlation) {
        // r = cov(T, D) / √(var T · var D); a flat window correlates with nothing.
        const double varD = sumD2 - sumD * sumD / t.Count;
        const double r = varD > 0 ? scale * std::sqrt(t.Var / varD) : 0;
        return {scale, sign * std::clamp(r, -1.0, 1.0)};
    }
    const double offset = (sumD - scale * t.Sum) / t.Count;
    // The residual sum of squares of the fit, from the sums.
    const double error = std::sqrt(std::max(sumD2 - scale * sumTD - offset * sumD, 0.0) / (t.Count - 1));
    return {scale, sign * scale / std::max(error, tiny * std::max(std::fabs(scale), 1.0))};
}

// Calls visit(i, sumD, sumD2) for every window start i in [from, to), the
// data's sums over data[i .. i + n) kept as the window slides.
template <class TVisit>
void SlideSums(const std::vector<double>& data, std::size_t n, std::size_t from, std::size_t to,
               TVisit&& visit) {
    if (from >= to)
        return;
    double sumD = 0, sumD2 = 0;
    for (std::size_t j = 0; j < n; ++j) {
        sumD += data[from + j];
        sumD2 += data[from + j] * data[from + j];
    }
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) {
            const double out = data[i - 1], in = data[i + n - 1];
            sumD += in - out;
            sumD2 += in * in - out * out;
        }
        visit(i, sumD, sumD2);
    }
}

double SignOf(TEventDirection direction) {
    return direction == TEventDirection::Down ? -1 : 1;
}

} // namespace

std::vector<double> DetectionCriterion(const std::vector<double>& data,
                                       const std::vector<double>& shape, TEventDirection direction,
                                       TMatchScore score) {
    const std::size_t n = shape.size();
    if (n < 3 || data.size() < n)
        return {};
    const TShapeSums sums(shape);
    if (!(sums.Var > 0))
        return {};
    const double sign = SignOf(direction);
    std::vector<double> criterion = SlidingDotProducts(data, shape);
    // Each window's product with the template gives way to its criterion.
    SlideSums(data, n, 0, criterion.size(), [&](std::size_t i, double sumD, double sumD2) {
        criterion[i] = FitFromSums(sums, sumD, sumD2, criterion[i], sign, score).Criterion;
    });
    return criterion;
}

std::vector<std::int32_t> TemplateEvents(std::vector<double> data, const std::vector<double>& shape,
                                         TEventDirection direction, double threshold,
                                         std::int32_t minGap, TMatchScore score) {
    std::vector<std::int32_t> events; // kept in order
    const std::size_t n = shape.size();
    if (n < 3 || data.size() < n)
        return events;
    const TShapeSums sums(shape);
    if (!(sums.Var > 0))
        return events;
    const double sign = SignOf(direction);
    std::vector<double> dots = SlidingDotProducts(data, shape);
    std::vector<double> criterion(dots.size());
    SlideSums(data, n, 0, criterion.size(), [&](std::size_t i, double sumD, double sumD2) {
        criterion[i] = FitFromSums(sums, sumD, sumD2, dots[i], sign, score).Criterion;
    });
    // The template's products with itself shifted: what taking a scaled
    // template out at one window takes from the product of another.
    std::vector<double> lagged(n, 0.0);
    for (std::size_t lag = 0; lag < n; ++lag)
        for (std::size_t j = 0; j + lag < n; ++j)
            lagged[lag] += shape[j] * shape[j + lag];
    const auto size = static_cast<std::ptrdiff_t>(criterion.size());
    const auto width = static_cast<std::ptrdiff_t>(n);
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
            // window it spoilt, can pass now: every window that holds it
            // gets its sums and, where it leans the sought way, its
            // criterion again, each in a few steps.
            const auto first = std::max<std::ptrdiff_t>(best - width + 1, 0);
            const auto last = std::min(best + width, size);
            double scale = 0;
            SlideSums(data, n, std::size_t(best), std::size_t(best) + 1,
                      [&](std::size_t k, double sumD, double sumD2) {
                          scale = FitFromSums(sums, sumD, sumD2, dots[k], sign, score).Scale;
                      });
            for (std::size_t j = 0; j < n; ++j)
                data[std::size_t(best) + j] -= scale * shape[j];
            for (std::ptrdiff_t k = first; k < last; ++k)
                dots[std::size_t(k)] -= scale * lagged[std::size_t(std::abs(k - best))];
            SlideSums(data, n, std::size_t(first), std::size_t(last),
                      [&](std::size_t k, double sumD, double sumD2) {
                          if (criterion[k] > 0)
                              criterion[k] =
                                  FitFromSums(sums, sumD, sumD2, dots[k], sign, score).Criterion;
                      });
        }
        criterion[std::size_t(best)] = Taken;
        // Back to where a recomputed window may have started a run.
        i = std::max<std::ptrdiff_t>(std::min(i, best - width + 1), 0);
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
