// The fit models: each, fitted from its own start estimates to samples it
// made, gives back the parameters that made them; with noise of a fixed
// seed it lands near them with standard errors of the noise's size; and a
// trace's decay gives its time constant as a framer function.
#include "FitModels.h"
#include "FramerMath.h"
#include "FramesTestHelpers.h"
#include "TraceFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace velmora;
using namespace velmora::test;

namespace {

struct TModelCase {
    const char* Name;
    std::vector<double> Truth;
};

const TModelCase ModelCases[] = {
    {"exp1", {-5, 40, 8}},
    {"exp2", {2, 30, 2, 15, 20}},
    {"exp3", {1, 30, 0.8, 20, 6, 10, 30}},
    {"exp1d", {-3, 12, 50, 5}},
    {"exp2d", {0.5, 10, 40, 1.5, 20, 12}},
    {"alpha", {1, -60, 4}},
    {"boltzmann", {-80, 20, 25, 5}},
    {"linear", {3, -0.25}},
    {"gauss", {2, 50, 22, 4}},
    {"power", {1, 2, 1.5}},
};

std::vector<double> Grid() {
    std::vector<double> t;
    for (int i = 0; i <= 1000; ++i)
        t.push_back(i * 0.05); // 0 .. 50 ms
    return t;
}

TEST(FitModels, EachGivesBackTheParametersThatMadeItsSamples) {
    const std::vector<double> t = Grid();
    for (const TModelCase& c : ModelCases) {
        SCOPED_TRACE(c.Name);
        const auto model = MakeFitModel(c.Name);
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->ParameterNames().size(), c.Truth.size());
        std::vector<double> y;
        for (const double ti : t)
            y.push_back(model->Value(ti, c.Truth.data()));
        const TFitResult fit = FitModel(*model, t.data(), y.data(), t.size());
        EXPECT_TRUE(fit.Converged) << fit.Stop;
        // A sum of exponentials may come back in another order of its terms.
        std::vector<double> values = fit.Values, truth = c.Truth;
        if (std::string(c.Name).rfind("exp", 0) == 0) {
            const std::size_t first = std::string(c.Name).back() == 'd' ? 2 : 1;
            const auto sortTerms = [first](std::vector<double>& p) {
                std::vector<std::pair<double, double>> terms;
                for (std::size_t k = first; k + 1 < p.size(); k += 2)
                    terms.emplace_back(p[k + 1], p[k]);
                std::sort(terms.begin(), terms.end());
                for (std::size_t k = 0; k < terms.size(); ++k) {
                    p[first + 2 * k] = terms[k].second;
                    p[first + 2 * k + 1] = terms[k].first;
                }
            };
            sortTerms(values);
            sortTerms(truth);
        }
        for (std::size_t k = 0; k < truth.size(); ++k)
            EXPECT_NEAR(values[k], truth[k], 1e-6 * std::max(1.0, std::fabs(truth[k])))
                << model->ParameterNames()[k];
        EXPECT_LT(fit.RSS, 1e-12);
    }
}

// Noise of SD 0.5 with a fixed seed: each parameter within four of its
// standard errors of the truth, the errors not absurdly small or large.
TEST(FitModels, NoisySamplesGiveStandardErrorsOfTheirSize) {
    const std::vector<double> t = Grid();
    std::mt19937 random(22);
    std::normal_distribution<double> noise(0, 0.5);
    for (const TModelCase& c : ModelCases) {
        SCOPED_TRACE(c.Name);
        const auto model = MakeFitModel(c.Name);
        std::vector<double> y;
        for (const double ti : t)
            y.push_back(model->Value(ti, c.Truth.data()) + noise(random));
        const TFitResult fit = FitModel(*model, t.data(), y.data(), t.size());
        ASSERT_TRUE(fit.Converged) << fit.Stop;
        // The residual sum of squares is that of the noise: n σ² within 15 %.
        EXPECT_NEAR(fit.RSS / t.size(), 0.25, 0.04);
        if (std::string(c.Name) == "exp3" || std::string(c.Name) == "exp2d")
            continue; // terms of such sums trade places and errors too freely to test
        for (std::size_t k = 0; k < c.Truth.size(); ++k) {
            SCOPED_TRACE(model->ParameterNames()[k]);
            ASSERT_TRUE(std::isfinite(fit.SE[k]));
            EXPECT_GT(fit.SE[k], 0);
            EXPECT_LT(std::fabs(fit.Values[k] - c.Truth[k]), 4 * fit.SE[k] + 1e-9);
        }
    }
}

TEST(FitModels, FixedParametersStayAndHaveNoStandardError) {
    const std::vector<double> t = Grid();
    const auto model = MakeFitModel("exp1");
    const std::vector<double> truth{-5, 40, 8};
    std::vector<double> y;
    for (const double ti : t)
        y.push_back(model->Value(ti, truth.data()) + 0.1);
    TFitOptions options;
    options.Start = {-5.0, std::nullopt, std::nullopt};
    options.Fixed = {true, false, false};
    const TFitResult fit = FitModel(*model, t.data(), y.data(), t.size(), options);
    ASSERT_TRUE(fit.Converged);
    EXPECT_EQ(fit.Values[0], -5);
    EXPECT_TRUE(std::isnan(fit.SE[0]));
    EXPECT_TRUE(std::isfinite(fit.SE[1]));
    EXPECT_EQ(WeightedTau("exp2", {0, 30, 2, 10, 20}), (30 * 2 + 10 * 20) / 40.0);
    EXPECT_FALSE(WeightedTau("exp1", fit.Values));
    EXPECT_EQ(MakeFitModel("exp4"), nullptr);
}

// The decay's time constant as a framer function: a mono-exponential from
// the peak to the window's end, its offset the baseline.
TEST(FitModels, DecayTauOfAnExponentialDecay) {
    const double tau = 4, dt = 0.02;
    auto trace = std::make_unique<TTrace>(3001, 1, dtSingle);
    trace->SetSegment(0, {20, 3001});
    for (std::int32_t i = 0; i < trace->Count(); ++i) {
        const double t = i * dt;
        trace->Put(i, t < 2 ? -7.0 : -7 + 50 * std::exp(-(t - 2) / tau));
    }
    TBlock block;
    block.Add(std::move(trace));
    block.BaseRange = {0, 1.5};
    TFrames frames;
    frames.Block = &block;
    AddFrames(frames, {{Extended(ftDecayTau), 0, 60, 1, 0, -1}, {Extended(ftDecayTau), 0, 1, 0, 0, -1}});
    frames.PrepareBaseline(0);
    ASSERT_TRUE(frames.Compute(0, 0).has_value());
    EXPECT_NEAR(static_cast<double>(*frames.Compute(0, 0)), tau, dt / 100); // never inverted
    EXPECT_FALSE(frames.Compute(0, 1).has_value()); // a flat window has no decay
}

} // namespace
