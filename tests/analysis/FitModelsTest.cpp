// The fit models: each, fitted from its own start estimates to samples it
// made, gives back the parameters that made them; with noise of a fixed
// seed it lands near them with standard errors of the noise's size; and a
// trace's decay gives its time constant as a framer function.
#include "FitModels.h"
#include "FramerMath.h"
#include "FramesTestHelpers.h"
#include "Results.h"
#include "TraceFit.h"
#include "qelSysUtils.h"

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

// Every trace of a block at once, as "Fit all traces" does: the traces
// shared out between threads give what one fit after another gives, each
// offset held at its own trace's baseline when asked, and the table holds a
// row per trace with each parameter's value and error.
TEST(FitModels, FitTracesFitsEveryTraceAsOneAtATime) {
    TBlock block;
    for (int k = 0; k < 5; ++k) {
        auto trace = std::make_unique<TTrace>(500, 1, dtSingle);
        trace->SetSegment(0, {100, 500}); // 0.1 ms
        for (std::int32_t i = 0; i < 500; ++i)
            trace->Put(i, (k - 2) + (k + 1) * 10 * std::exp(-i * 0.1 / (2 + k)) + 0.01 * std::sin(i * 7.0));
        block.Add(std::move(trace));
    }
    block.Add(std::make_unique<TTrace>(0, 1, dtSingle)); // an empty trace: no fit
    TTraceFitRequest request;
    request.Model = "exp1";
    request.From = 0;
    request.To = 49.9;
    const std::vector<std::int32_t> traces = {4, 0, 2, 5};
    const auto fits = FitTraces(block, traces, request, std::nullopt, 2);
    ASSERT_EQ(fits.size(), 4u);
    for (std::size_t k = 0; k < 3; ++k) {
        const auto one = FitTrace(*block.Items(traces[k]), request);
        ASSERT_TRUE(fits[k] && one);
        EXPECT_EQ(fits[k]->Result.Values, one->Result.Values);
        EXPECT_NEAR(fits[k]->Result.Values[2], 2 + traces[k], 0.01);
    }
    EXPECT_FALSE(fits[3]);

    // The offset at each trace's baseline: the mean of its last 10 ms.
    const auto held = FitTraces(block, {1, 3}, request, TDPoint{40, 49.9}, 2);
    for (std::size_t k = 0; k < 2; ++k) {
        const TTrace& trace = *block.Items(k == 0 ? 1 : 3);
        ASSERT_TRUE(held[k] && held[k]->Result.Converged);
        EXPECT_EQ(held[k]->Result.Values[0], static_cast<double>(TraceBaseline(trace, {40, 49.9}) * trace.Scale));
        EXPECT_TRUE(std::isnan(held[k]->Result.SE[0]));
    }

    const TResultTable table = FitTable(block, traces, fits, "exp1");
    EXPECT_EQ(table.Columns, (std::vector<std::string>{"Trace", "Time", "offset", "offset SE", "a1", "a1 SE",
                                                       "tau1", "tau1 SE", "RSS", "Converged"}));
    ASSERT_EQ(table.Rows.size(), 4u);
    EXPECT_EQ(table.Rows[0].Trace, 4);
    EXPECT_EQ(CellText(table, 0, 6), ValueText(fits[0]->Result.Values[2]));
    EXPECT_EQ(CellText(table, 0, 9), "1");
    EXPECT_EQ(CellText(table, 3, 6), ""); // the empty trace
    EXPECT_EQ(CellText(table, 3, 9), "");
    // exp2's weighted time constant has a column of its own.
    const auto two = FitTable(block, traces, {}, "exp2");
    EXPECT_EQ(two.Columns[two.Columns.size() - 3], "tau_w");
    EXPECT_TRUE(two.Rows.empty());
}

// Fixed parameters named in the request stay at their start values; a name
// the model lacks is refused before any fit, with the name.
TEST(FitModels, RequestedFixedParametersAndUnknownNames) {
    auto trace = std::make_unique<TTrace>(300, 1, dtSingle);
    trace->SetSegment(0, {100, 300});
    for (std::int32_t i = 0; i < 300; ++i)
        trace->Put(i, 1 + 5 * std::exp(-i * 0.1 / 3));
    TTraceFitRequest request;
    request.Model = "exp1";
    request.From = 0;
    request.To = 29.9;
    request.Start = {{"tau1", 5}};
    request.Fixed = {"tau1"};
    const auto fit = FitTrace(*trace, request);
    ASSERT_TRUE(fit && fit->Result.Converged);
    EXPECT_EQ(fit->Result.Values[2], 5);
    EXPECT_TRUE(std::isnan(fit->Result.SE[2]));
    request.Fixed = {"tau2"};
    EXPECT_THROW(FitTrace(*trace, request), EConvertError);
    TBlock block;
    block.Add(std::move(trace));
    try {
        FitTraces(block, {0}, request, std::nullopt, 2);
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
        EXPECT_NE(std::string(error.what()).find("\"tau2\""), std::string::npos) << error.what();
    }
}

} // namespace
