// Template matching on traces whose events are known: the shape, the
// criterion against a least-squares fit written out directly, and the
// events found among noise.
#include "Correlation.h"
#include "Deconvolution.h"
#include "EventMeasure.h"
#include "EventSimulator.h"
#include "Events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

using namespace velmora;

namespace {

// Gaussian noise of a fixed seed.
std::vector<double> Noise(unsigned seed, std::size_t count, double mean = 0, double sd = 1) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(mean, sd);
    std::vector<double> values(count);
    for (double& v : values)
        v = noise(random);
    return values;
}

} // namespace

TEST(EventTemplate, PeaksAtOneWhereTheClosedFormSays) {
    struct TCase {
        TEventKinetics Kinetics;
        double PeakMs; // t = rise·decay/(decay - rise)·ln(decay/rise)
    };
    for (const TCase& c : {TCase{{0.5, 3.0}, 1.0750556815368331}, TCase{{0.2, 8.0}, 0.7566932213567049},
                           TCase{{1.0, 2.0}, 1.3862943611198906}}) {
        SCOPED_TRACE(c.Kinetics.DecayMs);
        EXPECT_NEAR(BiexpPeakMs(c.Kinetics), c.PeakMs, 1e-6);
        const std::vector<double> shape = BiexpTemplate(c.Kinetics, 0.001, 5 * c.Kinetics.DecayMs);
        ASSERT_FALSE(shape.empty());
        EXPECT_EQ(shape.front(), 0);
        const auto top = std::max_element(shape.begin(), shape.end());
        EXPECT_NEAR(*top, 1, 1e-6);
        EXPECT_NEAR(double(top - shape.begin()) * 0.001, c.PeakMs, 0.001);
    }
    for (const TEventKinetics bad : {TEventKinetics{0, 3}, TEventKinetics{2, 2}, TEventKinetics{-1, 3},
                                     TEventKinetics{0.5, NAN}}) {
        EXPECT_EQ(BiexpPeakMs(bad), 0);
        EXPECT_TRUE(BiexpTemplate(bad, 0.05, 10).empty());
    }
    EXPECT_TRUE(BiexpTemplate({}, 0, 10).empty());
}

// Matching slides the curve as written, its coefficient 1: its samples are
// exp(-t/decay) - exp(-t/rise) themselves, whatever the peak.
TEST(EventTemplate, MatchingSlidesTheCurveAsWritten) {
    for (const TEventKinetics k : {TEventKinetics{0.5, 3}, TEventKinetics{0.2, 8}}) {
        const std::vector<double> shape = MatchingTemplate(k, 0.05, 5 * k.DecayMs);
        ASSERT_EQ(shape.size(), BiexpTemplate(k, 0.05, 5 * k.DecayMs).size());
        for (const std::size_t i : {std::size_t(0), std::size_t(7), std::size_t(21), shape.size() - 1}) {
            const double t = double(i) * 0.05;
            EXPECT_NEAR(shape[i], std::exp(-t / k.DecayMs) - std::exp(-t / k.RiseMs), 1e-12) << i;
        }
    }
}

// The scale and offset from the normal equations of each window, solved
// by Cramer's rule, and the residuals summed one by one; the correlation
// coefficient from the deviations of template and window.
TEST(EventCriterion, IsTheFittedScaleOverItsStandardError) {
    const std::vector<double> shape = BiexpTemplate({}, 0.05, 10);
    std::vector<double> data = Noise(5, 2000, 7);
    for (std::size_t j = 0; j < shape.size(); ++j)
        data[700 + j] -= 4 * shape[j];
    for (const TEventDirection direction : {TEventDirection::Down, TEventDirection::Up}) {
        const std::vector<double> criterion = DetectionCriterion(data, shape, direction);
        const std::vector<double> correlation =
            DetectionCriterion(data, shape, direction, TMatchScore::Correlation);
        ASSERT_EQ(criterion.size(), data.size() - shape.size() + 1);
        ASSERT_EQ(correlation.size(), criterion.size());
        for (const std::size_t at : {std::size_t(0), std::size_t(700), std::size_t(1234),
                                     criterion.size() - 1}) {
            const double n = double(shape.size());
            double t = 0, tt = 0, d = 0, td = 0;
            for (std::size_t j = 0; j < shape.size(); ++j) {
                t += shape[j];
                tt += shape[j] * shape[j];
                d += data[at + j];
                td += shape[j] * data[at + j];
            }
            const double det = tt * n - t * t;
            const double scale = (td * n - t * d) / det, offset = (tt * d - t * td) / det;
            double sse = 0;
            for (std::size_t j = 0; j < shape.size(); ++j)
                sse += std::pow(data[at + j] - scale * shape[j] - offset, 2);
            const double expected =
                (direction == TEventDirection::Down ? -1 : 1) * scale / std::sqrt(sse / (n - 1));
            EXPECT_NEAR(criterion[at], expected, 1e-9 * std::max(1.0, std::fabs(expected))) << at;
            // Pearson's r of template and window, from their deviations.
            double sxy = 0, sxx = 0, syy = 0;
            for (std::size_t j = 0; j < shape.size(); ++j) {
                const double x = shape[j] - t / n, y = data[at + j] - d / n;
                sxy += x * y;
                sxx += x * x;
                syy += y * y;
            }
            const double r = (direction == TEventDirection::Down ? -1 : 1) * sxy / std::sqrt(sxx * syy);
            EXPECT_NEAR(correlation[at], r, 1e-9) << at;
        }
    }
    // A trace that is the template exactly: large, finite, no division by zero.
    std::vector<double> exact(shape.size());
    for (std::size_t j = 0; j < shape.size(); ++j)
        exact[j] = 2 - 3 * shape[j];
    const std::vector<double> perfect = DetectionCriterion(exact, shape, TEventDirection::Down);
    ASSERT_EQ(perfect.size(), 1u);
    EXPECT_GT(perfect[0], 1e6);
    EXPECT_TRUE(DetectionCriterion(std::vector<double>(5), shape, TEventDirection::Down).empty());
}

TEST(EventCriterion, CrossingsGiveOneEventEachAtTheirLargestCriterion) {
    const std::vector<double> criterion{0, 5, 7, 6, 1, 0, 4.5, 0, 9, 3, 8, 0};
    EXPECT_EQ(CriterionEvents(criterion, 4, 1), (std::vector<std::int32_t>{2, 6, 8, 10}));
    // Closer than the gap: the larger stays (9 at 8 over 4.5 at 6, and over
    // 8 at 10).
    EXPECT_EQ(CriterionEvents(criterion, 4, 3), (std::vector<std::int32_t>{2, 8}));
    EXPECT_TRUE(CriterionEvents({}, 4, 1).empty());
}

// The simulator's filter is SciPy's Bessel: its impulse response sample
// for sample, and noise through it correlated over about half a
// millisecond, as an amplifier's is.
TEST(EventSimulator, FiltersAsTheBesselAndCorrelatesTheNoise) {
    std::vector<double> impulse(32, 0.0);
    impulse[0] = 1;
    test::FilterBessel(impulse);
    for (std::size_t k = 0; k < impulse.size(); ++k)
        EXPECT_NEAR(impulse[k], test::Bessel2kHzImpulse[k], 1e-15) << k;
    test::TSimulationSpec spec;
    spec.Snr = 0;
    const std::vector<double> noise = test::SimulateEvents(spec).Data;
    const auto correlation = [&](std::size_t lag) {
        double sum = 0;
        for (std::size_t i = lag; i < noise.size(); ++i)
            sum += noise[i] * noise[i - lag];
        return sum / double(noise.size() - lag);
    };
    // SD 1 as sampled, and the filter's own autocorrelation (from its
    // impulse response: 0.892, 0.629, 0.337 at 1, 2, 3 samples, none from
    // 0.3 ms on).
    EXPECT_NEAR(correlation(0), 1, 1e-3);
    EXPECT_NEAR(correlation(1), 0.892, 0.02);
    EXPECT_NEAR(correlation(2), 0.629, 0.02);
    EXPECT_NEAR(correlation(3), 0.337, 0.02);
    EXPECT_LT(std::fabs(correlation(10)), 0.02);
}

// At SNR 5 on amplifier-like noise template matching finds nearly every
// event within 1 ms of its onset, and little else.
TEST(EventDetection, TemplateMatchingOnFilteredNoise) {
    struct TCase {
        double Snr;
        double F1;
    };
    for (const TCase& c : {TCase{5, 0.9}})
        for (const unsigned seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::to_string(c.Snr) + " seed " + std::to_string(seed));
            test::TSimulationSpec spec;
            spec.Seed = seed;
            spec.Snr = c.Snr;
            const test::TSimulation sim = test::SimulateEvents(spec);
            const std::vector<double> shape = BiexpTemplate({}, 0.05, 15);
            const std::vector<std::int32_t> found = CriterionEvents(
                DetectionCriterion(sim.Data, shape, TEventDirection::Down), 4, 100);
            const test::TScore score = test::ScoreEvents(found, sim.Onsets, 20);
            EXPECT_GE(score.F1, c.F1);
        }
}

// Each method as the program runs it with its defaults (template matching
// with the curve as written, each event taken out; deconvolution with the
// template ten decays long; threshold 4 both) meets its targets on
// amplifier-like noise at SNR 3 and 5.
TEST(EventDetection, TheMethodsMeetTheirTargets) {
    struct TCase {
        bool Deconvolution;
        double Snr;
        double F1;
    };
    for (const TCase& c : {TCase{false, 3, 0.45}, TCase{false, 5, 0.8}, TCase{true, 3, 0.65},
                           TCase{true, 5, 0.9}})
        for (const unsigned seed : {1u, 2u}) {
            SCOPED_TRACE(std::string(c.Deconvolution ? "deconvolution" : "template") + " SNR " +
                         std::to_string(c.Snr) + " seed " + std::to_string(seed));
            test::TSimulationSpec spec;
            spec.Seed = seed;
            spec.Snr = c.Snr;
            spec.DurationMs = 20000;
            const test::TSimulation sim = test::SimulateEvents(spec);
            const std::vector<std::int32_t> found =
                c.Deconvolution
                    ? DeconvolutionEvents(sim.Data, BiexpTemplate({}, 0.05, 30), 0.05, TEventDirection::Down, 4, 40)
                    : TemplateEvents(sim.Data, MatchingTemplate({}, 0.05, 15), TEventDirection::Down, 4, 40);
            EXPECT_GE(test::ScoreEvents(found, sim.Onsets, 20).F1, c.F1);
        }
}

// The frequency-domain products against the plain sums, for shapes short
// (summed directly) and long, traces shorter than a block and many blocks
// long, and a trace the shape just fits.
TEST(EventCorrelation, EqualsThePlainSums) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> value(-50, 50);
    struct TCase {
        std::size_t Shape, Data;
    };
    for (const TCase& c : {TCase{5, 100}, TCase{17, 17}, TCase{300, 900}, TCase{300, 20000},
                           TCase{1000, 9000}, TCase{64, 4096 + 61}}) {
        SCOPED_TRACE(std::to_string(c.Shape) + " in " + std::to_string(c.Data));
        std::vector<double> shape(c.Shape), data(c.Data);
        for (double& v : shape)
            v = value(random);
        for (double& v : data)
            v = value(random);
        const std::vector<double> fast = SlidingDotProducts(data, shape);
        ASSERT_EQ(fast.size(), c.Data - c.Shape + 1);
        for (std::size_t i = 0; i < fast.size(); ++i) {
            double sum = 0;
            for (std::size_t j = 0; j < c.Shape; ++j)
                sum += shape[j] * data[i + j];
            ASSERT_NEAR(fast[i], sum, 1e-9 * 2500 * double(c.Shape)) << i;
        }
    }
    EXPECT_TRUE(SlidingDotProducts(std::vector<double>(3), std::vector<double>(4)).empty());
    EXPECT_TRUE(SlidingDotProducts(std::vector<double>(3), {}).empty());
}

// The histogram's Gaussian is the noise's, also with a tail of events.
TEST(EventDeconvolution, TheHistogramGaussianIsTheNoisesAndIgnoresTheTail) {
    std::vector<double> values = Noise(3, 200000, 2.5, 0.7);
    for (std::size_t i = 0; i < values.size(); i += 50)
        values[i] += 6; // events, 2 % of the samples
    const TGaussianFit fit = HistogramGaussian(values);
    EXPECT_NEAR(fit.Mean, 2.5, 0.01);
    EXPECT_NEAR(fit.Sd, 0.7, 0.01);
    EXPECT_EQ(HistogramGaussian(std::vector<double>(100, 1.0)).Sd, 0);
    EXPECT_EQ(HistogramGaussian({}).Sd, 0);
}

// Deconvolving a trace made of the template at a few onsets, without
// noise and without a band, gives pulses at those onsets; the blocks'
// seams leave no trace.
TEST(EventDeconvolution, TurnsEventsIntoPulsesAtTheirOnsets) {
    const std::vector<double> shape = BiexpTemplate({}, 0.05, 30);
    std::vector<double> data(100000, 0.0);
    const std::vector<std::size_t> onsets{1000, 32700, 32768, 61000, 90000};
    for (const std::size_t onset : onsets)
        for (std::size_t j = 0; j < shape.size() && onset + j < data.size(); ++j)
            data[onset + j] += shape[j];
    const std::vector<double> pulses = Deconvolve(data, shape, 0.05, {0, 0});
    ASSERT_EQ(pulses.size(), data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        const bool onset = std::find(onsets.begin(), onsets.end(), i) != onsets.end();
        ASSERT_NEAR(pulses[i], onset ? 1.0 : 0.0, 1e-6) << i;
    }
}

namespace {

// A simulated recording at SNR 5 on amplifier-like noise and the events
// deconvolution finds in it with the default settings.
struct TDeconvolved {
    test::TSimulation Sim;
    std::vector<std::int32_t> Found;
};

TDeconvolved DeconvolvedAtSnr5(unsigned seed) {
    test::TSimulationSpec spec;
    spec.Seed = seed;
    spec.Snr = 5;
    TDeconvolved run{test::SimulateEvents(spec), {}};
    run.Found = DeconvolutionEvents(run.Sim.Data, BiexpTemplate({}, 0.05, 30), 0.05,
                                    TEventDirection::Down, 4, 100);
    return run;
}

} // namespace

// At SNR 5 deconvolution finds nearly every event, and little else.
TEST(EventDetection, DeconvolutionOnFilteredNoise) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const TDeconvolved run = DeconvolvedAtSnr5(seed);
        const test::TScore score = test::ScoreEvents(run.Found, run.Sim.Onsets, 20);
        EXPECT_GE(score.F1, 0.9);
    }
}

// Two clean events off the sample grid: every measure is the curve's own.
// The bi-exponential's times for rise 0.5 ms and decay 3 ms come from
// SciPy (brentq on the curve): peak 1.07506, 10-90 % rise 0.584242, half
// width 3.46901, the 20-80 % line's crossing of the baseline 0.0559069 ms
// before the true onset, and the integral of the unit-peak curve 4.29291.
TEST(EventMeasures, AreTheFittedCurvesOnCleanEvents) {
    const double dt = 0.05;
    std::vector<double> data(4000, 3.0);
    const double onsets[2] = {50.33, 130.71};
    const double amplitudes[2] = {-20, -12};
    for (int e = 0; e < 2; ++e)
        for (std::size_t i = 0; i < data.size(); ++i) {
            const double u = double(i) * dt - onsets[e];
            if (u > 0)
                data[i] += amplitudes[e] * (std::exp(-u / 3) - std::exp(-u / 0.5)) /
                           (std::exp(-1.0750556815368328 / 3) - std::exp(-1.0750556815368328 / 0.5));
        }
    const std::vector<TEventMeasure> m =
        MeasureEvents(data, dt, {1010, 2610}, TEventDirection::Down);
    ASSERT_EQ(m.size(), 2u);
    for (int e = 0; e < 2; ++e) {
        SCOPED_TRACE(e);
        ASSERT_TRUE(m[e].Fitted);
        EXPECT_NEAR(m[e].Baseline, 3, 1e-9);
        EXPECT_NEAR(m[e].Amplitude, amplitudes[e], 1e-6);
        EXPECT_NEAR(m[e].OnsetMs, onsets[e] - 0.055906916675584645, 1e-6);
        EXPECT_NEAR(m[e].PeakMs, onsets[e] + 1.0750556815368328, 1e-6);
        EXPECT_NEAR(m[e].RiseMs, 0.5842420766279899, 1e-6);
        EXPECT_NEAR(m[e].HalfWidthMs, 3.4690074359599454, 1e-6);
        EXPECT_NEAR(m[e].DecayMs, 3, 1e-6);
        EXPECT_NEAR(m[e].Area, amplitudes[e] * 4.292907243315767, 1e-5);
    }
    EXPECT_TRUE(std::isnan(m[0].IntervalMs));
    EXPECT_NEAR(m[1].IntervalMs, onsets[1] - onsets[0], 1e-6);
}

// On amplifier-like noise at SNR 5 the fitted amplitudes are within 5 %
// and the rise and decay within 10 % of the truth, as medians over the
// events found.
TEST(EventMeasures, MediansAreTrueOnNoisyEvents) {
    const auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const TDeconvolved run = DeconvolvedAtSnr5(seed);
        std::vector<double> amplitude, rise, decay;
        for (const TEventMeasure& m :
             MeasureEvents(run.Sim.Data, 0.05, run.Found, TEventDirection::Down))
            if (m.Fitted) {
                amplitude.push_back(m.Amplitude);
                rise.push_back(m.RiseMs);
                decay.push_back(m.DecayMs);
            }
        ASSERT_GT(amplitude.size(), run.Found.size() * 9 / 10);
        EXPECT_NEAR(median(amplitude), -5, 0.25);
        EXPECT_NEAR(median(rise), 0.5842420766279899, 0.058);
        EXPECT_NEAR(median(decay), 3, 0.3);
    }
}

// A level over the running baseline, re-armed only once the trace has
// fallen back: one event per crossing, on a drifting trace too.
TEST(EventDetection, ThresholdCrossingsOverARunningBaseline) {
    std::vector<double> data(3000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = 0.01 * double(i); // drift of 30 over the trace
    for (const std::size_t at : {500u, 1500u, 2500u})
        for (std::size_t j = 0; j < 60; ++j)
            data[at + j] -= 10 * (j < 30 ? 1.0 : 0.5); // a step with a shoulder
    EXPECT_EQ(ThresholdEvents(data, TEventDirection::Down, 5, 2, 100),
              (std::vector<std::int32_t>{500, 1500, 2500}));
    // Re-armed only under 2: the shoulder at 5 below keeps each one event;
    // a re-arm level over the shoulder splits none either, as the shoulder
    // never rises above the level again.
    EXPECT_EQ(ThresholdEvents(data, TEventDirection::Down, 5, 6, 100).size(), 3u);
    // Upward events of the trace turned over are the same.
    std::vector<double> upward(data.size());
    std::transform(data.begin(), data.end(), upward.begin(), [](double v) { return -v; });
    EXPECT_EQ(ThresholdEvents(upward, TEventDirection::Up, 5, 2, 100),
              (std::vector<std::int32_t>{500, 1500, 2500}));
    EXPECT_TRUE(ThresholdEvents(std::vector<double>(50), TEventDirection::Up, 5, 2, 100).empty());
}

// Large events: their decays give the plain criterion runs of their own,
// which taking each event out as it is found leaves no more; an event
// riding on the decay of another is still found.
TEST(EventDetection, ALargeEventsDecayIsNoEventOfItsOwn) {
    std::vector<double> data = Noise(9, 8000);
    const std::vector<double> shape = BiexpTemplate({}, 0.05, 15);
    const std::vector<std::int32_t> onsets{1000, 1160, 5000};
    for (const std::int32_t onset : onsets)
        for (std::size_t j = 0; j < 600; ++j) // 30 ms of each
            data[std::size_t(onset) + j] -=
                25 * (std::exp(-double(j) * 0.05 / 3) - std::exp(-double(j) * 0.05 / 0.5)) /
                0.5823559323096494; // the unscaled curve's peak
    const std::vector<std::int32_t> found =
        TemplateEvents(data, shape, TEventDirection::Down, 4, 40);
    ASSERT_EQ(found.size(), onsets.size());
    for (std::size_t k = 0; k < onsets.size(); ++k)
        EXPECT_NEAR(found[k], onsets[k], 20) << k;
    // The plain criterion, taking no event out, misses the first (the
    // second spoils its window) or takes a decay for an event.
    const std::vector<std::int32_t> plain =
        CriterionEvents(DetectionCriterion(data, shape, TEventDirection::Down), 4, 40);
    EXPECT_LT(test::ScoreEvents(plain, onsets, 20).F1, 1);
}

// A slow swing of the baseline (0.3 Hz, far larger than the noise) goes
// through the band's high-pass smoothly: the blocks' seams leave no step
// in the deconvolved trace, and the events on it are found as on a flat
// one.
TEST(EventDeconvolution, ASlowSwingLeavesNoSeams) {
    test::TSimulationSpec spec;
    spec.Seed = 4;
    spec.DurationMs = 20000;
    test::TSimulation sim = test::SimulateEvents(spec);
    for (std::size_t i = 0; i < sim.Data.size(); ++i)
        sim.Data[i] += 40 * std::sin(2 * 3.141592653589793 * 0.3 * double(i) * 0.05 / 1000);
    const std::vector<double> shape = BiexpTemplate({}, 0.05, 30);
    std::vector<double> quiet(sim.Data.size());
    for (std::size_t i = 0; i < quiet.size(); ++i)
        quiet[i] = 40 * std::sin(2 * 3.141592653589793 * 0.3 * double(i) * 0.05 / 1000);
    // The swing alone: its deconvolution changes from sample to sample by
    // far less than the noise's does.
    const std::vector<double> swing = Deconvolve(quiet, shape, 0.05, {});
    const std::vector<double> noisy = Deconvolve(sim.Data, shape, 0.05, {});
    double swingStep = 0, noiseSd = 0;
    for (std::size_t i = 1; i < swing.size(); ++i)
        swingStep = std::max(swingStep, std::fabs(swing[i] - swing[i - 1]));
    noiseSd = HistogramGaussian(noisy).Sd;
    EXPECT_LT(swingStep, noiseSd / 100);
    const std::vector<std::int32_t> found =
        DeconvolutionEvents(sim.Data, shape, 0.05, TEventDirection::Down, 4, 100);
    EXPECT_GE(test::ScoreEvents(found, sim.Onsets, 20).F1, 0.9);
}
