/*
 * Provides the models the fitting engine fits: sums of exponentials (optionally held flat until a
 * delay), alpha, Boltzmann, linear, Gaussian and power curves, each with its value, analytic
 * gradient and start values estimated from the samples. The start estimates share the TShape
 * helper, which reads means, extremes and decay times off the window. MakeFitModel turns a name
 * from FitModelNames into a new model, and WeightedTau reads a fitted multi-term exponential's
 * values in that model's parameter order (offset, optional delay, then amplitude and time-constant
 * pairs).
 */
#include "FitModels.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace velmora {

namespace {

// Estimates shared by the models' start values.
struct TShape {
    // Holds references to t and y, so a TShape must not outlive the vectors it was built from;
    // each StartValues uses one only locally.
    explicit TShape(const std::vector<double>& t, const std::vector<double>& y) : T(t), Y(y) {}
    // The mean of the samples from fraction `from` to `to` of the window.
    double Mean(double from, double to) const {
        if (Y.empty())
            return 0;
        const auto n = Y.size();
        // The bounds are clamped so that at least one sample is always averaged: for n = 100 and
        // fractions 0.9 to 1.0 this gives a = 90 and b = 100, while n = 5 and 0 to 0.05 gives a =
        // 0 and b = 1, the first sample alone.
        auto a = static_cast<std::size_t>(from * static_cast<double>(n));
        auto b = std::max(a + 1, static_cast<std::size_t>(to * static_cast<double>(n)));
        b = std::min(b, n);
        a = std::min(a, b - 1);
        return std::accumulate(Y.begin() + static_cast<std::ptrdiff_t>(a), Y.begin() + static_cast<std::ptrdiff_t>(b), 0.0) /
               static_cast<double>(b - a);
    }
    // The sample farthest from level.
    std::size_t Farthest(double level) const {
        // A strict comparison keeps the earliest sample on ties; with no samples it returns 0, so
        // callers check y.empty() before indexing.
        std::size_t best = 0;
        for (std::size_t i = 1; i < Y.size(); ++i)
            if (std::fabs(Y[i] - level) > std::fabs(Y[best] - level))
                best = i;
        return best;
    }
    // The first time from sample `from` on that y comes within fraction of
    // its deviation at `from` from level; none found: the window's third.
    double DecayTime(std::size_t from, double level, double fraction) const {
        // The result is floored at one sample step, so a start time constant is never zero; an
        // empty window or a deviation that never decays enough falls back to a third of the span.
        const double start = Y.empty() ? 0 : Y[from] - level;
        for (std::size_t i = from; i < Y.size(); ++i)
            if (std::fabs(Y[i] - level) <= fraction * std::fabs(start))
                return std::max(T[i] - T[from], Step());
        return std::max(Span() / 3, Step());
    }
    double Span() const { return T.empty() ? 1 : std::max(T.back() - T.front(), Step()); }
    // Reads the interval from the first two samples only, so it assumes evenly spaced t; with
    // fewer than two samples it is 1.
    double Step() const { return T.size() > 1 ? std::fabs(T[1] - T[0]) : 1; }

    const std::vector<double>& T;
    const std::vector<double>& Y;
};

// offset + Σ aᵢ·e^(−x/τᵢ), x = t, or x = t − delay and flat before it.
class TExponential : public TFitModel {
public:
    // terms must be 1 to 3, the rows of the spread table in StartValues; MakeFitModel only passes
    // digits from those names.
    TExponential(int terms, bool delayed) : FTerms(terms), FDelayed(delayed) {}
    std::vector<std::string> ParameterNames() const override {
        std::vector<std::string> names{"offset"};
        if (FDelayed)
            names.emplace_back("delay");
        for (int k = 1; k <= FTerms; ++k) {
            names.push_back("a" + std::to_string(k));
            names.push_back("tau" + std::to_string(k));
        }
        return names;
    }
    double Value(double t, const double* p) const override {
        // Before the delay x is clamped to 0, so the curve stays flat at offset plus the sum of
        // the amplitudes.
        const double x = FDelayed ? std::max(t - p[1], 0.0) : t;
        double y = p[0];
        for (int k = 0; k < FTerms; ++k)
            y += p[First() + 2 * k] * std::exp(-x / p[First() + 2 * k + 1]);
        return y;
    }
    void Gradient(double t, const double* p, double* g) const override { ValueAndGradient(t, p, g); }
    // Computes each exponential once for value and gradient; the tau entry is a·e·x/τ², and the
    // delay entry is Σ a·e/τ only after the delay, since the flat part does not move with it.
    double ValueAndGradient(double t, const double* p, double* g) const override {
        const double x = FDelayed ? std::max(t - p[1], 0.0) : t;
        g[0] = 1;
        double delay = 0, y = p[0];
        for (int k = 0; k < FTerms; ++k) {
            const double a = p[First() + 2 * k], tau = p[First() + 2 * k + 1];
            const double e = std::exp(-x / tau);
            y += a * e;
            g[First() + 2 * k] = e;
            g[First() + 2 * k + 1] = a * e * x / (tau * tau);
            delay += a * e / tau;
        }
        if (FDelayed)
            g[1] = t > p[1] ? delay : 0;
        return y;
    }
    std::vector<double> StartValues(const std::vector<double>& t, const std::vector<double>& y) const override {
        const TShape shape(t, y);
        // The offset is the mean of the last tenth of the window, the level the decay settles to;
        // a delayed model starts its decay at the sample farthest from it.
        const double offset = shape.Mean(0.9, 1.0);
        const std::size_t from = FDelayed ? shape.Farthest(offset) : 0;
        const double amplitude = y.empty() ? 1 : y[from] - offset;
        const double tau = shape.DecayTime(from, offset, std::exp(-1.0));
        std::vector<double> p{offset};
        if (FDelayed)
            p.push_back(t.empty() ? 0 : t[from]);
        // Terms of equal share, their time constants spread about the
        // decay's own: faster ones first.
        static const double spread[3][3] = {{1, 0, 0}, {1.0 / 3, 2, 0}, {0.2, 1, 4}};
        // Amplitude 10 and tau 6 with two terms give the pairs (5, 2) and (5, 12).
        for (int k = 0; k < FTerms; ++k) {
            p.push_back(amplitude / FTerms);
            p.push_back(tau * spread[FTerms - 1][k]);
        }
        return p;
    }

private:
    int First() const { return FDelayed ? 2 : 1; }
    int FTerms;
    bool FDelayed;
};

// offset + a·(t/τ)·e^(1 − t/τ): a at t = τ.
class TAlpha : public TFitModel {
public:
    std::vector<std::string> ParameterNames() const override { return {"offset", "a", "tau"}; }
    double Value(double t, const double* p) const override {
        const double u = t / p[2];
        // At t = τ, u is 1 and the value is offset + a, the curve's peak.
        return p[0] + p[1] * u * std::exp(1 - u);
    }
    void Gradient(double t, const double* p, double* g) const override {
        const double u = t / p[2], e = std::exp(1 - u);
        g[0] = 1;
        g[1] = u * e;
        g[2] = -p[1] * e * u * (1 - u) / p[2];
    }
    std::vector<double> StartValues(const std::vector<double>& t, const std::vector<double>& y) const override {
        const TShape shape(t, y);
        // Takes the first sample as baseline and the time from the first sample to the sample
        // farthest from it as τ, floored at one step.
        const double offset = y.empty() ? 0 : y.front();
        const std::size_t peak = shape.Farthest(offset);
        return {offset, y.empty() ? 1 : y[peak] - offset, std::max(t.empty() ? 1 : t[peak] - t.front(), shape.Step())};
    }
};

// bottom + (top − bottom)/(1 + e^((x½ − t)/k)).
class TBoltzmann : public TFitModel {
public:
    std::vector<std::string> ParameterNames() const override { return {"bottom", "top", "x_half", "k"}; }
    double Value(double t, const double* p) const override {
        // At t = x_half the value lies midway between bottom and top; k sets how steep the step
        // is.
        return p[0] + (p[1] - p[0]) / (1 + std::exp((p[2] - t) / p[3]));
    }
    void Gradient(double t, const double* p, double* g) const override {
        const double e = std::exp((p[2] - t) / p[3]), d = 1 + e;
        g[0] = e / d;
        g[1] = 1 / d;
        g[2] = -(p[1] - p[0]) * e / (d * d * p[3]);
        g[3] = (p[1] - p[0]) * e * (p[2] - t) / (d * d * p[3] * p[3]);
    }
    std::vector<double> StartValues(const std::vector<double>& t, const std::vector<double>& y) const override {
        const TShape shape(t, y);
        const double bottom = shape.Mean(0, 0.05), top = shape.Mean(0.95, 1);
        double half = t.empty() ? 0 : t[t.size() / 2];
        // The midpoint is taken at the first pair of neighbouring samples that lie on opposite
        // sides of it (their product ≤ 0); if none does, the middle sample's time is kept.
        for (std::size_t i = 1; i < y.size(); ++i)
            if ((y[i - 1] - (bottom + top) / 2) * (y[i] - (bottom + top) / 2) <= 0) {
                half = t[i];
                break;
            }
        return {bottom, top, half, shape.Span() / 10};
    }
};

// offset + slope·t: its start values are its least-squares solution.
class TLinear : public TFitModel {
public:
    std::vector<std::string> ParameterNames() const override { return {"offset", "slope"}; }
    double Value(double t, const double* p) const override { return p[0] + p[1] * t; }
    void Gradient(double t, const double*, double* g) const override {
        g[0] = 1;
        g[1] = t;
    }
    std::vector<double> StartValues(const std::vector<double>& t, const std::vector<double>& y) const override {
        // The start is the exact least-squares line; fewer than two samples give a flat line
        // through the first, and t all equal (sxx 0) gives slope 0.
        const auto n = static_cast<double>(t.size());
        if (t.size() < 2)
            return {y.empty() ? 0 : y.front(), 0};
        const double mt = std::accumulate(t.begin(), t.end(), 0.0) / n;
        const double my = std::accumulate(y.begin(), y.end(), 0.0) / n;
        double sxy = 0, sxx = 0;
        for (std::size_t i = 0; i < t.size(); ++i) {
            sxy += (t[i] - mt) * (y[i] - my);
            sxx += (t[i] - mt) * (t[i] - mt);
        }
        const double slope = sxx > 0 ? sxy / sxx : 0;
        return {my - slope * mt, slope};
    }
};

// offset + a·e^(−(t − μ)²/(2σ²)).
class TGauss : public TFitModel {
public:
    std::vector<std::string> ParameterNames() const override { return {"offset", "a", "mu", "sigma"}; }
    double Value(double t, const double* p) const override {
        const double z = (t - p[2]) / p[3];
        return p[0] + p[1] * std::exp(-z * z / 2);
    }
    void Gradient(double t, const double* p, double* g) const override {
        const double z = (t - p[2]) / p[3], e = std::exp(-z * z / 2);
        g[0] = 1;
        g[1] = e;
        g[2] = p[1] * e * z / p[3];
        g[3] = p[1] * e * z * z / p[3];
    }
    std::vector<double> StartValues(const std::vector<double>& t, const std::vector<double>& y) const override {
        const TShape shape(t, y);
        // The baseline averages the first and last 5% of the window, so a peak in the middle does
        // not raise it.
        const double offset = (shape.Mean(0, 0.05) + shape.Mean(0.95, 1)) / 2;
        const std::size_t peak = shape.Farthest(offset);
        const double a = y.empty() ? 1 : y[peak] - offset;
        // The half-maximum width on either side, as 2.3548 σ.
        std::size_t lo = peak, hi = peak;
        // Walks out from the peak on each side until the deviation falls to half the amplitude; a
        // full width at half maximum of 4.71 gives σ = 2 through the 2.3548 factor.
        while (lo > 0 && std::fabs(y[lo] - offset) > std::fabs(a) / 2)
            --lo;
        while (hi + 1 < y.size() && std::fabs(y[hi] - offset) > std::fabs(a) / 2)
            ++hi;
        const double width = t.empty() ? 1 : t[hi] - t[lo];
        return {offset, a, t.empty() ? 0 : t[peak], std::max(width / 2.3548, shape.Step())};
    }
};

// offset + a·t^b (t^b is 0 at t = 0).
class TPower : public TFitModel {
public:
    std::vector<std::string> ParameterNames() const override { return {"offset", "a", "b"}; }
    double Value(double t, const double* p) const override {
        // For t ≤ 0 the power term is taken as 0, so neither pow of a non-positive base nor log(t)
        // in the gradient is ever evaluated.
        return p[0] + p[1] * (t > 0 ? std::pow(t, p[2]) : 0);
    }
    void Gradient(double t, const double* p, double* g) const override {
        const double power = t > 0 ? std::pow(t, p[2]) : 0;
        g[0] = 1;
        g[1] = power;
        g[2] = t > 0 ? p[1] * power * std::log(t) : 0;
    }
    std::vector<double> StartValues(const std::vector<double>& t, const std::vector<double>& y) const override {
        const double offset = y.empty() ? 0 : y.front();
        // With b = 1 the amplitude is the rise from the first to the last sample over the last
        // time, which is floored at 1e-9 so the division stays finite.
        const double end = t.empty() ? 1 : std::max(t.back(), 1e-9);
        return {offset, y.empty() ? 1 : (y.back() - offset) / end, 1};
    }
};

} // namespace

const std::vector<std::string>& FitModelNames() {
    // Every name here is one MakeFitModel accepts.
    static const std::vector<std::string> names{"exp1", "exp2",      "exp3",   "exp1d", "exp2d",
                                                "alpha", "boltzmann", "linear", "gauss", "power"};
    return names;
}

std::unique_ptr<TFitModel> MakeFitModel(const std::string& name) {
    if (name == "exp1" || name == "exp2" || name == "exp3")
        return std::make_unique<TExponential>(name[3] - '0', false);
    if (name == "exp1d" || name == "exp2d")
        return std::make_unique<TExponential>(name[3] - '0', true);
    if (name == "alpha")
        return std::make_unique<TAlpha>();
    if (name == "boltzmann")
        return std::make_unique<TBoltzmann>();
    if (name == "linear")
        return std::make_unique<TLinear>();
    if (name == "gauss")
        return std::make_unique<TGauss>();
    if (name == "power")
        return std::make_unique<TPower>();
    // Any other name yields nullptr, which callers must check.
    return nullptr;
}

namespace {

// The index of a sum of exponentials' first amplitude; -1 for a model with
// one term or none.
int FirstAmplitude(const std::string& model) {
    // exp2 and exp3 have their first amplitude right after the offset, exp2d after offset and
    // delay; exp1, exp1d and the other models yield -1.
    return model == "exp2" || model == "exp3" ? 1 : model == "exp2d" ? 2 : -1;
}

} // namespace

bool HasWeightedTau(const std::string& model) {
    return FirstAmplitude(model) >= 0;
}

std::optional<double> WeightedTau(const std::string& model, const std::vector<double>& values) {
    const int first = FirstAmplitude(model);
    if (first < 0)
        return std::nullopt;
    double weighted = 0, total = 0;
    // Walks the (amplitude, τ) pairs: values {offset, 3, 2, -1, 10} for exp2 give (3·2 + 1·10)/(3
    // + 1) = 4; absolute amplitudes let terms of opposite sign still count as weights.
    for (std::size_t k = static_cast<std::size_t>(first); k + 1 < values.size(); k += 2) {
        weighted += std::fabs(values[k]) * values[k + 1];
        total += std::fabs(values[k]);
    }
    // When every amplitude is zero, or the sum is NaN, no weighted time constant is given.
    if (!(total > 0))
        return std::nullopt;
    return weighted / total;
}

} // namespace velmora
