#include "EventMeasure.h"

#include "Fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double LeadMs = 1; // the fit's start before the detected onset

// b + A · S(t − t0; rise, decay), S the bi-exponential scaled to a peak of
// 1 and 0 before its onset; b is the local baseline and stays. Parameters
// A, t0, rise, decay.
class TEventShapeModel : public TFitModel {
public:
    explicit TEventShapeModel(double baseline) : FBaseline(baseline) {}
    std::vector<std::string> ParameterNames() const override {
        return {"amplitude", "onset", "rise", "decay"};
    }
    double Value(double t, const double* p) const override {
        double g[4];
        return ValueAndGradient(t, p, g);
    }
    void Gradient(double t, const double* p, double* g) const override { ValueAndGradient(t, p, g); }
    // With top = S_raw(peak), by the peak's own condition d top / dk is
    // the partial of S_raw in k at the peak.
    double ValueAndGradient(double t, const double* p, double* g) const override {
        const double a = p[0], t0 = p[1], r = p[2], d = p[3];
        g[0] = g[1] = g[2] = g[3] = 0;
        const double u = t - t0;
        if (!(r > 0) || !(d > 0) || r == d)
            return NaN;
        const double tp = d * r / (d - r) * std::log(d / r);
        const double top = std::exp(-tp / d) - std::exp(-tp / r);
        if (u <= 0)
            return FBaseline;
        const double er = std::exp(-u / r), ed = std::exp(-u / d);
        const double s = (ed - er) / top;
        const double topR = -tp / (r * r) * std::exp(-tp / r), topD = tp / (d * d) * std::exp(-tp / d);
        g[0] = s;
        g[1] = -a * (er / r - ed / d) / top;
        g[2] = a * (-u / (r * r) * er - s * topR) / top;
        g[3] = a * (u / (d * d) * ed - s * topD) / top;
        return FBaseline + a * s;
    }

private:
    double FBaseline;
};

double Shape(double u, double r, double d) {
    const double tp = BiexpPeakMs({r, d});
    return u <= 0 ? 0 : (std::exp(-u / d) - std::exp(-u / r)) / (std::exp(-tp / d) - std::exp(-tp / r));
}

// Where the unit-peak shape passes level between lo and hi (it rises or
// falls monotonically there), by bisection.
double Crossing(double level, double lo, double hi, double r, double d) {
    const bool rising = Shape(hi, r, d) > Shape(lo, r, d);
    for (int k = 0; k < 100; ++k) {
        const double mid = (lo + hi) / 2;
        if ((Shape(mid, r, d) < level) == rising)
            lo = mid;
        else
            hi = mid;
    }
    return (lo + hi) / 2;
}

TEventMeasure Unfitted(double baseline) {
    TEventMeasure m;
    m.OnsetMs = m.PeakMs = m.Amplitude = m.RiseMs = m.HalfWidthMs = m.DecayMs = m.Area = NaN;
    m.StartMs = m.RiseTauMs = NaN;
    m.Baseline = baseline;
    return m;
}

TEventMeasure MeasureOne(const std::vector<double>& data, double dt, std::int32_t onset,
                         TEventDirection direction, const TEventMeasureSettings& s) {
    const auto n = static_cast<std::int64_t>(data.size());
    // A detection may land a little after the true onset: the fit starts
    // LeadMs before it, and the baseline is the stretch before that.
    const std::int64_t from = std::max<std::int64_t>(onset - std::llround(LeadMs / dt), 0);
    const auto before = std::max<std::int64_t>(std::llround(s.BaselineMs / dt), 1);
    double baseline = 0;
    std::int64_t counted = 0;
    for (std::int64_t i = std::max<std::int64_t>(from - before, 0); i < from; ++i, ++counted)
        baseline += data[static_cast<std::size_t>(i)];
    baseline = counted > 0 ? baseline / double(counted) : data[static_cast<std::size_t>(from)];
    const std::int64_t to =
        std::min<std::int64_t>(onset + std::llround(s.FitDecays * s.Kinetics.DecayMs / dt), n - 1);
    if (to - from < 8)
        return Unfitted(baseline);
    std::vector<double> t, y;
    for (std::int64_t i = from; i <= to; ++i) {
        t.push_back(double(i) * dt);
        y.push_back(data[static_cast<std::size_t>(i)]);
    }
    // The start: the extreme in the event's direction over the first
    // rise-to-peak stretch, the template's constants, the detected onset.
    const double sign = direction == TEventDirection::Down ? -1 : 1;
    double extreme = 0;
    const std::int64_t peakEnd = std::min<std::int64_t>(
        onset + std::llround(3 * BiexpPeakMs(s.Kinetics) / dt) + 1, n - 1);
    for (std::int64_t i = onset; i <= peakEnd; ++i)
        extreme = std::max(extreme, sign * (data[static_cast<std::size_t>(i)] - baseline));
    TFitOptions options;
    options.Start = {sign * std::max(extreme, 1e-12), double(onset) * dt, s.Kinetics.RiseMs,
                     s.Kinetics.DecayMs};
    options.Fixed = {false, false, !s.FitKinetics, !s.FitKinetics};
    options.MaxEvaluations = 400;
    options.Tolerance = 1e-10;
    const TEventShapeModel model(baseline);
    const TFitResult fit = FitModel(model, t.data(), y.data(), t.size(), options);
    const double a = fit.Values[0], t0 = fit.Values[1], r = fit.Values[2], d = fit.Values[3];
    // A fit that wandered off (its onset out of its window, a vanishing
    // amplitude, constants beyond the window) measured no event.
    const double span = t.back() - t.front();
    if (!std::isfinite(a) || !(sign * a > 0) || !(t0 >= t.front()) || !(t0 <= t.back()) ||
        !(r > 0) || !(d > 0) || r == d || !(r < span) || !(d < 10 * span) ||
        !(sign * a > 1e-9 * std::max(std::fabs(baseline), sign * options.Start[0].value())))
        return Unfitted(baseline);
    const double tp = BiexpPeakMs({r, d});
    TEventMeasure m;
    m.Baseline = baseline;
    m.Fitted = true;
    m.StartMs = t0;
    m.RiseTauMs = r;
    m.Amplitude = a;
    m.PeakMs = t0 + tp;
    const double t20 = Crossing(0.2, 0, tp, r, d), t80 = Crossing(0.8, 0, tp, r, d);
    m.OnsetMs = t0 + t20 - 0.2 * (t80 - t20) / 0.6;
    m.RiseMs = Crossing(0.9, 0, tp, r, d) - Crossing(0.1, 0, tp, r, d);
    m.HalfWidthMs = Crossing(0.5, tp, tp + 40 * d, r, d) - Crossing(0.5, 0, tp, r, d);
    m.DecayMs = d;
    m.Area = a * (d - r) / (std::exp(-tp / d) - std::exp(-tp / r));
    return m;
}

} // namespace

double EventCurve(const TEventMeasure& event, double t) {
    if (!event.Fitted)
        return NaN;
    return event.Baseline + event.Amplitude * Shape(t - event.StartMs, event.RiseTauMs, event.DecayMs);
}

std::vector<TEventMeasure> MeasureEvents(const std::vector<double>& data, double intervalMs,
                                         const std::vector<std::int32_t>& onsets,
                                         TEventDirection direction,
                                         const TEventMeasureSettings& settings) {
    std::vector<TEventMeasure> measures;
    if (!(intervalMs > 0))
        return measures;
    double previous = NaN;
    for (const std::int32_t onset : onsets) {
        if (onset < 0 || std::size_t(onset) >= data.size())
            continue;
        TEventMeasure m = MeasureOne(data, intervalMs, onset, direction, settings);
        m.DetectedMs = double(onset) * intervalMs;
        m.IntervalMs = m.OnsetMs - previous;
        if (std::isfinite(m.OnsetMs))
            previous = m.OnsetMs;
        measures.push_back(m);
    }
    return measures;
}

} // namespace velmora
