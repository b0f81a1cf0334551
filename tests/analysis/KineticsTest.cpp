// The kinetic functions against responses whose shape is known: exact on
// piecewise-linear ones, within a hundredth of a sample interval on smooth
// ones whose crossings and slopes are found here independently, by
// bisection on the response's formula.
#include "FramerMath.h"
#include "FramesTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <tuple>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

constexpr std::int32_t Mean = 0, Peak = 4, TimeToPeak = 5, RiseTime = 6, RiseTime2080 = 7,
                       HalfWidth = 8, MaxRiseSlope = 9, MaxDecaySlope = 10, Latency = 11,
                       BaselineSD = 13, MaxRiseSlopeTime = 14, MaxDecaySlopeTime = 15;

// A trace of single-precision samples of response(t), t in ms, every
// intervalUs from 0 to lengthMs, at Scale 1.
std::unique_ptr<TTrace> Sampled(const std::function<double(double)>& response, double lengthMs,
                                std::int32_t intervalUs) {
    const auto count = static_cast<std::int32_t>(std::lround(lengthMs * 1000 / intervalUs)) + 1;
    auto trace = std::make_unique<TTrace>(count, 1, dtSingle);
    trace->SetSegment(0, {intervalUs, count});
    for (std::int32_t i = 0; i < count; ++i)
        trace->Put(i, response(i * intervalUs / 1000.0));
    return trace;
}

// The result of a function over from..to ms, baseline 0..1 ms.
class Kinetics : public ::testing::Test {
protected:
    std::optional<double> Measure(std::int32_t type, double from, double to, bool invert = false,
                                  double width = 0) {
        TFrames frames;
        frames.Block = &Block;
        AddFrames(frames, {{Extended(type), from, to, invert ? 1.0L : 0.0L, width, -1}});
        Block.BaseRange = {0, 1};
        frames.PrepareBaseline(0);
        const std::optional<Extended> value = frames.Compute(0, 0);
        return value ? std::optional<double>(static_cast<double>(*value)) : std::nullopt;
    }
    void Use(std::unique_ptr<TTrace> trace) {
        Block.Clear();
        Block.Add(std::move(trace));
    }
    // The functions over from..to on a reference trace and on another of
    // the same values: the same results, within a relative tolerance; the
    // reference's results returned.
    std::vector<std::optional<double>> ExpectSameResults(std::unique_ptr<TTrace> reference,
                                                         std::unique_ptr<TTrace> tested,
                                                         const std::vector<std::int32_t>& types,
                                                         double from, double to, double tolerance) {
        std::vector<std::optional<double>> expected;
        Use(std::move(reference));
        for (const std::int32_t type : types)
            expected.push_back(Measure(type, from, to));
        Use(std::move(tested));
        for (std::size_t k = 0; k < types.size(); ++k) {
            SCOPED_TRACE(types[k]);
            const std::optional<double> value = Measure(types[k], from, to);
            EXPECT_EQ(value.has_value(), expected[k].has_value());
            if (value && expected[k])
                EXPECT_NEAR(*value, *expected[k], tolerance * std::max(1.0, std::fabs(*expected[k])));
        }
        return expected;
    }
    TBlock Block;
};

// Flat until 2 ms, straight up to +-100 at 4 ms, straight down to 0 at
// 8 ms, at 0.1 ms a sample: every level is crossed on a sample or between
// two on a straight line, so interpolation gives the exact times.
double Triangle(double t, double sign) {
    const double v = t < 2 ? 0 : t < 4 ? 50 * (t - 2) : t < 8 ? 100 - 25 * (t - 4) : 0;
    return sign * v;
}

TEST_F(Kinetics, ExactOnAPiecewiseLinearResponseEitherWay) {
    for (const double sign : {1.0, -1.0}) {
        SCOPED_TRACE(sign);
        Use(Sampled([sign](double t) { return Triangle(t, sign); }, 10, 100));
        const struct {
            std::int32_t Type;
            double From, To;
            double Expected;
        } cases[] = {
            {Peak, 0, 10, 100 * sign},
            {TimeToPeak, 0, 10, 4},
            {TimeToPeak, 1, 10, 3}, // from the window's left bound
            {RiseTime, 0, 10, 1.6},      // 2.2 .. 3.8 ms
            {RiseTime2080, 0, 10, 1.2},  // 2.4 .. 3.6 ms
            {HalfWidth, 0, 10, 3},       // 3 .. 6 ms
            {MaxRiseSlope, 0, 10, 50 * sign},
            {MaxDecaySlope, 0, 10, -25 * sign},
            {MaxRiseSlopeTime, 0, 10, 2.05}, // the first step of the rise
            {MaxDecaySlopeTime, 0, 10, 4.05},
            {Latency, 0, 10, 2},
            {Latency, 0.5, 10, 1.5},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << c.Type << " from " << c.From);
            const std::optional<double> value = Measure(c.Type, c.From, c.To);
            ASSERT_TRUE(value.has_value());
            EXPECT_NEAR(*value, c.Expected, 1e-9);
        }
    }
}

// 16-bit samples at one interval take their slopes in integers, other
// traces sample by sample: both give the same kinetics, under either sign of
// the response and of the scale.
TEST_F(Kinetics, SixteenBitSamplesGiveWhatOtherTypesGive) {
    for (const double sign : {1.0, -1.0})
        for (const double scale : {0.5, -0.5}) {
            SCOPED_TRACE(testing::Message() << sign << " " << scale);
            const auto single = Sampled([sign](double t) { return Triangle(t, sign); }, 10, 100);
            auto sixteen = std::make_unique<TTrace>(single->Count(), 1, dtSmallInt);
            sixteen->SetSegment(0, {100, single->Count()});
            sixteen->Scale = scale;
            for (std::int32_t i = 0; i < single->Count(); ++i)
                sixteen->Put(i, single->Get(i) / scale); // exact: halves of integers
            ExpectSameResults(Sampled([sign](double t) { return Triangle(t, sign); }, 10, 100),
                              std::move(sixteen),
                              {Peak, TimeToPeak, RiseTime, HalfWidth, MaxRiseSlope, MaxDecaySlope,
                               MaxRiseSlopeTime, MaxDecaySlopeTime, Latency},
                              0, 10, 1e-9);
        }
}

// Long 16-bit traces take their steps eight at a time, in runs: the
// steepest steps and their places are those the sample-by-sample path finds
// on the same values, also for steps beyond 16 bits and across runs.
TEST_F(Kinetics, LongSixteenBitTracesFindTheSameSteepestSteps) {
    std::mt19937 random(23);
    std::uniform_int_distribution<int> value(-2000, 2000);
    const std::int32_t count = 200003;
    auto sixteen = std::make_unique<TTrace>(count, 1, dtSmallInt);
    sixteen->SetSegment(0, {50, count});
    for (std::int32_t i = 0; i < count; ++i)
        sixteen->Put(i, value(random));
    sixteen->Put(120000, 30000); // the peak
    for (const auto& [at, first, second] : std::vector<std::tuple<std::int32_t, int, int>>{
             {65535, -32768, 32767}, {131071, 9000, -9000}, {150000, 32767, -32768}, {17, -5000, 6000}}) {
        sixteen->Put(at, first);
        sixteen->Put(at + 1, second);
    }
    auto single = std::make_unique<TTrace>(count, 1, dtSingle);
    single->SetSegment(0, {50, count});
    for (std::int32_t i = 0; i < count; ++i)
        single->Put(i, sixteen->Get(i));
    const auto expected = ExpectSameResults(
        std::move(single), std::move(sixteen),
        {MaxRiseSlope, MaxDecaySlope, MaxRiseSlopeTime, MaxDecaySlopeTime}, 0, 1e9, 1e-15);
    EXPECT_DOUBLE_EQ(*expected[0], 65535 / 0.05); // the step at 65535, across runs
}

// A long 16-bit response in noise, its rise and decay spanning runs: the
// crossings the integer scans find, eight samples at a time in either
// direction, are those of the sample-by-sample path, under either sign of
// the scale.
TEST_F(Kinetics, LongSixteenBitResponsesCrossWhereOtherTypesCross) {
    std::mt19937 random(24);
    std::uniform_int_distribution<int> noise(-200, 200);
    const std::int32_t count = 200003;
    const auto response = [](std::int32_t i) {
        return i < 60000 ? 0.0 : i < 120000 ? (i - 60000) / 2.0 : i < 150000 ? 30000 - (i - 120000) : 0.0;
    };
    std::vector<double> values;
    for (std::int32_t i = 0; i < count; ++i)
        values.push_back(std::round(response(i)) + noise(random));
    for (const double scale : {0.25, -0.25}) {
        SCOPED_TRACE(scale);
        auto single = std::make_unique<TTrace>(count, 1, dtSingle);
        auto sixteen = std::make_unique<TTrace>(count, 1, dtSmallInt);
        for (TTrace* trace : {single.get(), sixteen.get()}) {
            trace->SetSegment(0, {50, count});
            trace->Scale = scale;
            for (std::int32_t i = 0; i < count; ++i)
                trace->Put(i, values[static_cast<std::size_t>(i)]);
        }
        const auto expected = ExpectSameResults(
            std::move(single), std::move(sixteen),
            {Peak, TimeToPeak, RiseTime, RiseTime2080, HalfWidth, Latency, MaxRiseSlope, MaxDecaySlope},
            0, 1e9, 1e-12);
        ASSERT_TRUE(expected[2].has_value());
        // 10 % to 90 % of the rise: some 48,000 samples, over runs.
        EXPECT_NEAR(*expected[2], 2400, 50); // the noise moves each end by some 20 ms
    }
}

// Invert negates amplitudes only; the extremum width averages the peak and
// takes slopes over that many steps.
TEST_F(Kinetics, InvertAndTheExtremumWidth) {
    Use(Sampled([](double t) { return Triangle(t, 1); }, 10, 100));
    EXPECT_NEAR(*Measure(Peak, 0, 10, true), -100, 1e-9);
    EXPECT_NEAR(*Measure(MaxRiseSlope, 0, 10, true), -50, 1e-9);
    EXPECT_NEAR(*Measure(RiseTime, 0, 10, true), 1.6, 1e-9);
    EXPECT_NEAR(*Measure(TimeToPeak, 0, 10, true), 4, 1e-9);
    // Three samples around the peak: 95, 100, 97.5.
    EXPECT_NEAR(*Measure(Peak, 0, 10, false, 3), (95 + 100 + 97.5) / 3, 1e-9);
    EXPECT_NEAR(*Measure(Peak, 0, 10, false, 1), 100, 1e-9);
    // Over four steps the decay's slope is still -25, the first from 4 ms.
    EXPECT_NEAR(*Measure(MaxDecaySlope, 0, 10, false, 4), -25, 1e-9);
    EXPECT_NEAR(*Measure(MaxDecaySlopeTime, 0, 10, false, 4), 4.2, 1e-9);
}

// A level the response does not reach inside the window gives no value,
// never a time taken from the window's edge.
TEST_F(Kinetics, LevelsNotReachedGiveNoValue) {
    Use(Sampled([](double t) { return Triangle(t, 1); }, 10, 100));
    EXPECT_FALSE(Measure(RiseTime, 3, 10)); // already above 10 % at the start
    EXPECT_FALSE(Measure(Latency, 2.5, 10));
    EXPECT_FALSE(Measure(HalfWidth, 0, 5)); // still above half at the end
    EXPECT_TRUE(Measure(HalfWidth, 0, 6).has_value());
    EXPECT_FALSE(Measure(MaxRiseSlope, 4, 10)); // the peak is the first sample
    // A flat trace has no response at all.
    Use(Sampled([](double) { return 0.0; }, 10, 100));
    for (const std::int32_t type : {RiseTime, HalfWidth, MaxRiseSlope, MaxDecaySlope, Latency})
        EXPECT_FALSE(Measure(type, 0, 10)) << type;
    EXPECT_NEAR(*Measure(Peak, 0, 10), 0, 0);
}

// A smooth inward current, (1 - e^(-t/0.5))^3 e^(-t/5) after its onset at
// 2 ms, sampled every 20 us: its peak, crossings and steepest slopes come
// from its formula (derivatives by central differences, roots by
// bisection), and the measured ones lie within 1 % of a sample interval
// (slopes within 1 %).
TEST_F(Kinetics, SmoothResponsesWithinAHundredthOfASample) {
    const double tauRise = 0.5, tauDecay = 5, onset = 2, dt = 0.02;
    const auto f = [=](double t) {
        const double x = t - onset;
        return x <= 0 ? 0.0 : -80 * std::pow(1 - std::exp(-x / tauRise), 3) * std::exp(-x / tauDecay);
    };
    const auto derivative = [](const std::function<double(double)>& g) {
        return [g](double t) { return (g(t + 1e-6) - g(t - 1e-6)) / 2e-6; };
    };
    const std::function<double(double)> df = derivative(f);
    const std::function<double(double)> d2f = derivative(df);
    const auto root = [](const std::function<double(double)>& g, double a, double b) {
        for (int k = 0; k < 100; ++k) {
            const double m = (a + b) / 2;
            ((g(a) < 0) == (g(m) < 0) ? a : b) = m;
        }
        return (a + b) / 2;
    };
    const double tPeak = root(df, onset + 0.01, 20);
    const double amplitude = f(tPeak);
    const auto at = [&](double fraction, bool rising) {
        const std::function<double(double)> g = [&](double t) { return f(t) - fraction * amplitude; };
        return rising ? root(g, onset + 1e-9, tPeak) : root(g, tPeak, 60);
    };
    const double tRiseSlope = root(d2f, onset + 0.01, tPeak);
    const double tDecaySlope = root(d2f, tPeak + 0.01, 40);
    Use(Sampled(f, 60, 20));
    const double window = 60;
    EXPECT_NEAR(*Measure(TimeToPeak, 0, window), tPeak, dt / 2 + 1e-9);
    EXPECT_NEAR(*Measure(Peak, 0, window), amplitude, std::fabs(amplitude) / 1e4);
    EXPECT_NEAR(*Measure(RiseTime, 0, window), at(0.9, true) - at(0.1, true), dt / 100);
    EXPECT_NEAR(*Measure(RiseTime2080, 0, window), at(0.8, true) - at(0.2, true), dt / 100);
    EXPECT_NEAR(*Measure(HalfWidth, 0, window), at(0.5, false) - at(0.5, true), dt / 100);
    const double foot = at(0.2, true) - (at(0.8, true) - at(0.2, true)) / 3;
    EXPECT_NEAR(*Measure(Latency, 0, window), foot, dt / 100);
    EXPECT_NEAR(*Measure(MaxRiseSlope, 0, window), df(tRiseSlope), std::fabs(df(tRiseSlope)) / 100);
    EXPECT_NEAR(*Measure(MaxRiseSlopeTime, 0, window), tRiseSlope, dt);
    EXPECT_NEAR(*Measure(MaxDecaySlope, 0, window), df(tDecaySlope), std::fabs(df(tDecaySlope)) / 100);
    EXPECT_NEAR(*Measure(MaxDecaySlopeTime, 0, window), tDecaySlope, dt);
}

// The baseline's noise: the standard deviation of its samples (n - 1),
// times the scale's magnitude, never inverted.
TEST_F(Kinetics, BaselineSDIsTheSampleStandardDeviation) {
    auto trace = SegmentTrace({1, 3, 5, 7, 9, 100}, 250, -2); // 0..1 ms: 1, 3, 5, 7, 9
    Use(std::move(trace));
    const double sd = std::sqrt((16 + 4 + 0 + 4 + 16) / 4.0) * 2;
    EXPECT_NEAR(*Measure(BaselineSD, 0, 1), sd, 1e-12);
    EXPECT_NEAR(*Measure(BaselineSD, 0, 1, true), sd, 1e-12);
    EXPECT_NEAR(*Measure(Mean, 1.25, 1.25), (100 - 5) * -2.0, 1e-12);
}

} // namespace
