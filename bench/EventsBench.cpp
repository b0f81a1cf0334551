// Finding events: how well and how fast.
//
// Accuracy: recordings simulated with events of known onsets (0.5 ms rise,
// 3 ms decay, 100 ms apart on average) on noise white or low-passed as an
// amplifier's (4-pole Bessel, 2 kHz), and on the noise of a real
// recording (testdata's f1.abf, its first channel: ten quiet sweeps of
// 2.5 s at 20 kHz), at SNRs from 2 to 10; precision,
// recall and F1 of each method with its default settings and the true
// template (a detection counts within 1 ms of a true onset), over five
// seeds of 60 s each; and at SNR 5 the medians of the measured amplitude,
// rise and decay against the truth. Targets, on the filtered noise: F1 at
// SNR 5 at least 0.9 (deconvolution) and 0.8 (template), at SNR 3 at least
// 0.65 and 0.45; medians within 5 % (amplitude) and 10 % (rise, decay).
//
// With --recording FILE it writes instead a simulated recording on the
// real noise, to look at in the program.
//
// Speed: 10 minutes at 20 kHz (12,000,000 samples) searched by template
// matching and by deconvolution, each against a plain pass over the same
// samples (their sum and extremes) in the same run; target at most 60
// passes each.
#include "AbfReader.h"
#include "AbfWriter.h"
#include "BenchSupport.h"
#include "qelClasses.h"

#include "Deconvolution.h"
#include "EventMeasure.h"
#include "EventSimulator.h"
#include "Events.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <vector>

using namespace velmora;
using namespace velmora::test;

namespace {

constexpr double Dt = TSimulationSpec::IntervalMs;
constexpr std::int32_t MinGap = 40; // 2 ms

std::vector<std::int32_t> Find(bool deconvolution, const std::vector<double>& data) {
    if (deconvolution)
        return DeconvolutionEvents(data, BiexpTemplate({}, Dt, 30), Dt, TEventDirection::Down, 4,
                                   MinGap);
    return TemplateEvents(data, MatchingTemplate({}, Dt, 15), TEventDirection::Down, 4, MinGap);
}

double MilliSeconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double MedianOf(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The real recording's quiet noise: the stretches of its first channel's
// sweeps that hold no event (none found by template matching at the low
// threshold 3 from 5 ms before to 30 ms after, and no sample beyond six
// robust SDs within 30 ms: the sweeps' artifacts and upward events), cut to at most 100 ms
// each and each less its mean, one after the other; empty (and said) without the test data.
std::vector<double> RecordedNoise() {
    const std::string source = std::string(VELMORA_TESTDATA_DIR) + "/abf1/f1.abf";
    std::vector<double> noise;
    TBlockList blocks;
    if (!std::filesystem::exists(source) || !abf::ReadAbf(source, blocks) || blocks.Count() == 0) {
        std::fprintf(stderr, "no %s: the real noise is left out\n", source.c_str());
        return noise;
    }
    const TBlock& block = *blocks.Items(0);
    constexpr std::int32_t Before = 100, After = 600; // 5 ms, 30 ms
    for (std::int32_t t = 0; t < block.Count(); ++t) {
        const TTrace& trace = *block.Items(t);
        std::vector<double> values(static_cast<std::size_t>(trace.Count()));
        for (std::int32_t i = 0; i < trace.Count(); ++i)
            values[std::size_t(i)] = static_cast<double>(trace.Get(i)) * static_cast<double>(trace.Scale);
        std::vector<bool> busy(values.size(), false);
        // Artifacts and upward events: any sample beyond six robust SDs
        // (1.4826 median absolute deviations) of the sweep's median.
        std::vector<double> sorted(values);
        std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
        const double median = sorted[sorted.size() / 2];
        for (double& v : sorted)
            v = std::fabs(v - median);
        std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
        const double robust = 1.4826 * sorted[sorted.size() / 2];
        for (std::size_t i = 0; i < values.size(); ++i)
            if (std::fabs(values[i] - median) > 6 * robust)
                for (std::size_t k = i > After ? i - After : 0; k < std::min(i + After, values.size()); ++k)
                    busy[k] = true;
        for (const std::int32_t e :
             TemplateEvents(values, MatchingTemplate({}, Dt, 15), TEventDirection::Down, 3, MinGap))
            for (std::int32_t i = std::max(e - Before, 0); i < std::min<std::int32_t>(e + After, trace.Count()); ++i)
                busy[std::size_t(i)] = true;
        for (std::size_t i = 0; i < values.size();) {
            // Stretches of at most 100 ms, each less its own mean: the
            // sweeps' slow wander would pass for noise no event sees.
            std::size_t end = i;
            while (end < values.size() && !busy[end] && end - i < 2000)
                ++end;
            if (end - i >= 200) { // at least 10 ms
                double mean = 0;
                for (std::size_t k = i; k < end; ++k)
                    mean += values[k] / double(end - i);
                for (std::size_t k = i; k < end; ++k)
                    noise.push_back(values[k] - mean);
            }
            i = end < values.size() && busy[end] ? end + 1 : end;
        }
    }
    std::fprintf(stderr, "real noise: %.1f s of quiet stretches of %s\n", double(noise.size()) * Dt / 1000,
                 source.c_str());
    return noise;
}

enum class TNoise { Filtered, White, Recorded };

void AccuracyTable() {
    const std::vector<double> recorded = RecordedNoise();
    std::printf("%-14s %-9s %4s %9s %9s %9s\n", "method", "noise", "SNR", "precision", "recall", "F1");
    for (const bool deconvolution : {false, true})
        for (const TNoise kind : {TNoise::Filtered, TNoise::White, TNoise::Recorded})
            for (const double snr : {2.0, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0}) {
                if (kind == TNoise::Recorded && recorded.empty())
                    continue;
                double p = 0, r = 0, f = 0;
                constexpr int Seeds = 5;
                for (unsigned seed = 1; seed <= Seeds; ++seed) {
                    TSimulationSpec spec;
                    spec.Seed = seed;
                    spec.Snr = snr;
                    spec.Filtered = kind == TNoise::Filtered;
                    if (kind == TNoise::Recorded)
                        spec.Recorded = &recorded;
                    spec.DurationMs = 60000;
                    const TSimulation sim = SimulateEvents(spec);
                    const TScore score = ScoreEvents(Find(deconvolution, sim.Data), sim.Onsets, 20);
                    p += score.Precision / Seeds;
                    r += score.Recall / Seeds;
                    f += score.F1 / Seeds;
                }
                std::printf("%-14s %-9s %4.0f %9.3f %9.3f %9.3f\n",
                            deconvolution ? "deconvolution" : "template",
                            kind == TNoise::Filtered ? "filtered" : kind == TNoise::White ? "white" : "recorded",
                            snr, p, r, f);
            }
}

void MeasureTable() {
    std::printf("\nmedians at SNR 5 on filtered noise (truth: amplitude -5, rise 0.584 ms, decay 3 ms)\n");
    for (const bool deconvolution : {false, true}) {
        std::vector<double> amplitude, rise, decay;
        for (unsigned seed = 1; seed <= 5; ++seed) {
            TSimulationSpec spec;
            spec.Seed = seed;
            spec.DurationMs = 60000;
            const TSimulation sim = SimulateEvents(spec);
            for (const TEventMeasure& m :
                 MeasureEvents(sim.Data, Dt, Find(deconvolution, sim.Data), TEventDirection::Down))
                if (m.Fitted) {
                    amplitude.push_back(m.Amplitude);
                    rise.push_back(m.RiseMs);
                    decay.push_back(m.DecayMs);
                }
        }
        const double a = MedianOf(amplitude), ri = MedianOf(rise), de = MedianOf(decay);
        std::printf("%-14s amplitude %7.3f (%+5.1f %%)  rise %6.3f ms (%+5.1f %%)  decay %6.3f ms (%+5.1f %%)\n",
                    deconvolution ? "deconvolution" : "template", a, (a / -5 - 1) * 100, ri,
                    (ri / 0.5842420766279899 - 1) * 100, de, (de / 3 - 1) * 100);
    }
}

void SpeedTable() {
    TSimulationSpec spec;
    spec.DurationMs = 10 * 60 * 1000;
    const TSimulation sim = SimulateEvents(spec);
    const std::vector<double>& data = sim.Data;
    volatile double sink = 0;
    const auto pass = [&] {
        double sum = 0, lo = data[0], hi = data[0];
        for (const double v : data) {
            sum += v;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        sink = sum + lo + hi;
    };
    std::vector<double> passes, matching, deconvolving;
    for (int round = 0; round < 3; ++round) {
        passes.push_back(MilliSeconds(pass));
        matching.push_back(MilliSeconds([&] { sink = double(Find(false, data).size()); }));
        deconvolving.push_back(MilliSeconds([&] { sink = double(Find(true, data).size()); }));
    }
    const double p = MedianOf(passes), m = MedianOf(matching), d = MedianOf(deconvolving);
    std::printf("\n%zu samples (10 min at 20 kHz)\n", data.size());
    std::printf("plain pass:          %9.1f ms\n", p);
    std::printf("template matching:   %9.1f ms  %6.1f passes (target at most 60): %s\n", m, m / p,
                m <= 60 * p ? "met" : "NOT MET");
    std::printf("deconvolution:       %9.1f ms  %6.1f passes (target at most 60): %s\n", d, d / p,
                d <= 60 * p ? "met" : "NOT MET");
}

// A minute at 20 kHz of simulated events at SNR 5 on the real recording's
// quiet noise (SD 4 pA, so events of -20 pA) as a gap-free ABF file in
// 0.1 pA steps, to look at in the program.
int WriteRecording(const std::string& file) {
    const std::vector<double> recorded = RecordedNoise();
    if (recorded.empty())
        return 1;
    TSimulationSpec spec;
    spec.Recorded = &recorded;
    spec.DurationMs = 60000;
    const TSimulation sim = SimulateEvents(spec);
    abf::TAbfSpec abf;
    abf.OperationMode = 3;
    abf.SamplesPerEpisode = static_cast<std::int32_t>(sim.Data.size());
    abf.Interval = 50;
    abf.Channels[0].Name = "Im";
    abf.Channels[0].Units = "pA";
    abf.Channels[0].InstrumentScale = static_cast<float>(abf.AdcRange / abf.Resolution / 0.1);
    abf::WriteAbf(file, abf, [&](int, int, std::int64_t i) {
        return std::round(4 * sim.Data[static_cast<std::size_t>(i)] / 0.1);
    });
    std::printf("%s: %zu events at SNR 5, the first at %.2f ms\n", file.c_str(), sim.Onsets.size(),
                sim.Onsets.empty() ? 0.0 : sim.Onsets.front() * Dt);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--recording")
        return WriteRecording(argv[2]);
    AccuracyTable();
    MeasureTable();
    SpeedTable();
    return 0;
}
