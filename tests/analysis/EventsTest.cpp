// Template matching on traces whose events are known: the shape, the
// criterion against a least-squares fit written out directly, and the
// events found among noise.
#include "Correlation.h"
#include "Events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

using namespace velmora;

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

// The scale and offset from the normal equations of each window, solved
// by Cramer's rule, and the residuals summed one by one.
TEST(EventCriterion, IsTheFittedScaleOverItsStandardError) {
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0, 1);
    const std::vector<double> shape = BiexpTemplate({}, 0.05, 10);
    std::vector<double> data(2000);
    for (double& v : data)
        v = noise(random) + 7;
    for (std::size_t j = 0; j < shape.size(); ++j)
        data[700 + j] -= 4 * shape[j];
    for (const TEventDirection direction : {TEventDirection::Down, TEventDirection::Up}) {
        const std::vector<double> criterion = DetectionCriterion(data, shape, direction);
        ASSERT_EQ(criterion.size(), data.size() - shape.size() + 1);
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

namespace {

// Downward events of the default kinetics and the given size at random
// intervals (at least 10 ms, 100 ms on average) on white noise of SD 1,
// sampled at 20 kHz; their onsets in samples.
struct TSimulated {
    std::vector<double> Data;
    std::vector<std::int32_t> Onsets;
};

TSimulated Simulate(unsigned seed, double amplitude, int events) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0, 1);
    std::exponential_distribution<double> gap(1 / 90.0);
    const std::vector<double> shape = BiexpTemplate({}, 0.05, 30);
    TSimulated s;
    double t = 20;
    for (int k = 0; k < events; ++k) {
        s.Onsets.push_back(static_cast<std::int32_t>(t / 0.05));
        t += 10 + gap(random);
    }
    s.Data.resize(static_cast<std::size_t>((t + 40) / 0.05));
    for (double& v : s.Data)
        v = noise(random);
    for (const std::int32_t onset : s.Onsets)
        for (std::size_t j = 0; j < shape.size(); ++j)
            s.Data[static_cast<std::size_t>(onset) + j] -= amplitude * shape[j];
    return s;
}

} // namespace

// At five times the noise's SD nearly every event is found within 1 ms of
// its onset, and nearly nothing else.
TEST(EventDetection, TemplateMatchingFindsEventsAtSnrFive) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const TSimulated s = Simulate(seed, 5, 40);
        const std::vector<double> shape = BiexpTemplate({}, 0.05, 15);
        const std::vector<std::int32_t> found = CriterionEvents(
            DetectionCriterion(s.Data, shape, TEventDirection::Down), 4, 100);
        int hits = 0;
        for (const std::int32_t onset : s.Onsets)
            hits += std::any_of(found.begin(), found.end(),
                                [onset](std::int32_t f) { return std::abs(f - onset) <= 20; });
        const double recall = double(hits) / double(s.Onsets.size());
        const double precision = found.empty() ? 0 : double(hits) / double(found.size());
        EXPECT_GE(recall, 0.9);
        EXPECT_GE(precision, 0.9);
        // Upward events are not sought: none of these is found as one.
        EXPECT_LE(CriterionEvents(DetectionCriterion(s.Data, shape, TEventDirection::Up), 4, 100)
                      .size(),
                  4u);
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
