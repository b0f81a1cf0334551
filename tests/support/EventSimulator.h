// Recordings whose events are known: bi-exponential events of a set size
// and kinetics at random intervals on noise, white or low-passed as an
// amplifier's is (a 4-pole Bessel at 2 kHz), scaled so the noise as
// sampled has SD 1 and an event's size is its signal-to-noise ratio. The
// detection tests and the events benchmark both score against it.
#pragma once

#include "BesselReference.h"
#include "Events.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace velmora::test {

struct TSimulationSpec {
    unsigned Seed = 1;
    double DurationMs = 5000;
    double Snr = 5;              // event size over the noise's SD
    TEventKinetics Kinetics{};   // 0.5 ms rise, 3 ms decay
    bool Filtered = true;        // the Bessel's 2 kHz low-pass
    double MeanGapMs = 100;      // between onsets, beyond the least
    double MinGapMs = 10;
    bool Downward = true;
    // Noise recorded rather than made (a quiet stretch of a real
    // recording at 20 kHz), repeated to the duration; Filtered then does
    // not apply.
    const std::vector<double>* Recorded = nullptr;
    static constexpr double IntervalMs = 0.05; // 20 kHz
};

struct TSimulation {
    std::vector<double> Data;
    std::vector<std::int32_t> Onsets; // samples
};

// Filters x in place through the second-order sections (transposed direct
// form II, a0 = 1).
inline void FilterBessel(std::vector<double>& x) {
    for (const auto& s : Bessel2kHzAt20kHz) {
        double z1 = 0, z2 = 0;
        for (double& v : x) {
            const double in = v;
            const double out = s[0] * in + z1;
            z1 = s[1] * in - s[4] * out + z2;
            z2 = s[2] * in - s[5] * out;
            v = out;
        }
    }
}

inline TSimulation SimulateEvents(const TSimulationSpec& spec) {
    std::mt19937 random(spec.Seed);
    std::normal_distribution<double> noise(0, 1);
    std::exponential_distribution<double> gap(1 / spec.MeanGapMs);
    const double dt = TSimulationSpec::IntervalMs;
    TSimulation sim;
    sim.Data.resize(static_cast<std::size_t>(spec.DurationMs / dt));
    if (spec.Recorded && !spec.Recorded->empty()) {
        for (std::size_t i = 0; i < sim.Data.size(); ++i)
            sim.Data[i] = (*spec.Recorded)[i % spec.Recorded->size()];
    } else {
        for (double& v : sim.Data)
            v = noise(random);
        if (spec.Filtered)
            FilterBessel(sim.Data);
    }
    double sum = 0, sum2 = 0;
    for (const double v : sim.Data) {
        sum += v;
        sum2 += v * v;
    }
    const double n = double(sim.Data.size());
    const double sd = std::sqrt((sum2 - sum * sum / n) / (n - 1));
    const double mean = sum / n;
    for (double& v : sim.Data)
        v = (v - mean) / sd;
    const std::vector<double> shape = BiexpTemplate(spec.Kinetics, dt, 10 * spec.Kinetics.DecayMs);
    const double size = (spec.Downward ? -1 : 1) * spec.Snr;
    for (double t = 20; t + 10 * spec.Kinetics.DecayMs < spec.DurationMs;
         t += spec.MinGapMs + gap(random)) {
        const auto onset = static_cast<std::int32_t>(std::lround(t / dt));
        sim.Onsets.push_back(onset);
        for (std::size_t j = 0; j < shape.size(); ++j)
            sim.Data[static_cast<std::size_t>(onset) + j] += size * shape[j];
    }
    return sim;
}

struct TScore {
    double Precision = 0;
    double Recall = 0;
    double F1 = 0;
};

// A found event counts when it lies within tolerance samples of a true
// onset not counted yet.
inline TScore ScoreEvents(const std::vector<std::int32_t>& found,
                          const std::vector<std::int32_t>& truth, std::int32_t tolerance) {
    std::vector<bool> used(truth.size(), false);
    int hits = 0;
    for (const std::int32_t f : found) {
        auto it = std::lower_bound(truth.begin(), truth.end(), f - tolerance);
        for (; it != truth.end() && *it <= f + tolerance; ++it) {
            const auto k = static_cast<std::size_t>(it - truth.begin());
            if (!used[k]) {
                used[k] = true;
                ++hits;
                break;
            }
        }
    }
    TScore score;
    score.Precision = found.empty() ? 0 : double(hits) / double(found.size());
    score.Recall = truth.empty() ? 0 : double(hits) / double(truth.size());
    const double sum = score.Precision + score.Recall;
    score.F1 = sum > 0 ? 2 * score.Precision * score.Recall / sum : 0;
    return score;
}

} // namespace velmora::test
