// velmora-cli demo: a synthetic current-clamp recording. Twelve sweeps of a
// leaky integrate-and-fire cell driven by current steps from -100 to
// +450 pA: hyperpolarising responses, then trains of action potentials that
// grow denser with the current. Channel "Vm" (mV) and the injected current
// "Im" (pA), 20 kHz per channel, 500 ms a sweep, written as an ABF file.
#include "AbfWriter.h"
#include "CliStore.h"
#include "Commands.h"

#include "qelHooks.h"
#include "qelSysUtils.h"

#include <cmath>
#include <cstdio>
#include <random>

namespace velmora::cli {

namespace {

constexpr int Sweeps = 12;
constexpr int Points = 10000;     // per channel and sweep
constexpr double StepUs = 50;     // per channel
// The amplifier's outputs as a rig sets them up: 10 mV/mV and 0.5 mV/pA,
// amplified so that the converter's +-10 V span +-100 mV and +-500 pA. A
// membrane potential and a step current then fill a good part of their
// boxes in the Real view, which shows the converter's whole range.
constexpr float VmScale = 0.01f; // V per mV
constexpr float VmGain = 10;
constexpr float ImScale = 0.0005f; // V per pA
constexpr float ImGain = 40;
constexpr double VmPerCount = 10.0 / 32768 / (VmScale * VmGain);
constexpr double ImPerCount = 10.0 / 32768 / (ImScale * ImGain);

struct TSweep {
    std::vector<double> Vm, Im;
};

TSweep SimulateSweep(int sweep, std::mt19937& noise) {
    std::normal_distribution<double> jitter(0.0, 0.15);
    TSweep s;
    s.Vm.resize(Points);
    s.Im.resize(Points);
    const double amplitude = -100 + 50.0 * sweep; // pA
    const double rest = -70, threshold = -50, tauMs = 20, resistanceMOhm = 100;
    const double dtMs = StepUs / 1000;
    double v = rest;
    double spikeAt = -1; // ms since the last spike began, or -1
    for (int i = 0; i < Points; ++i) {
        const double t = i * dtMs;
        const double current = (t >= 100 && t < 400) ? amplitude : 0;
        s.Im[i] = current + jitter(noise) * 2;
        if (spikeAt >= 0) {
            // The spike: a fast rise to +30 mV, a fall and an after-hyperpolarisation.
            spikeAt += dtMs;
            if (spikeAt < 0.3)
                v = threshold + (30 - threshold) * spikeAt / 0.3;
            else if (spikeAt < 1.2)
                v = 30 - (30 + 75) * (spikeAt - 0.3) / 0.9;
            else
                spikeAt = -1;
        }
        if (spikeAt < 0) {
            v += dtMs * (-(v - rest) + resistanceMOhm * current / 1000) / tauMs;
            if (v >= threshold)
                spikeAt = 0;
        }
        s.Vm[i] = v + jitter(noise);
    }
    return s;
}

void WriteDemoAbf(const std::string& outFile) {
    std::mt19937 noise(20261212);
    std::vector<TSweep> sweeps;
    for (int e = 0; e < Sweeps; ++e)
        sweeps.push_back(SimulateSweep(e, noise));

    abf::TAbfSpec spec;
    spec.Version = 1.83f;
    spec.Sequence = {0, 1};
    spec.Episodes = Sweeps;
    spec.SamplesPerEpisode = Points;
    spec.Interval = static_cast<float>(StepUs / 2); // two channels share the converter
    spec.StartTime = 10 * 3600 + 30 * 60;
    spec.EpisodeStartToStart = 1;
    spec.Comment = "Velmora demo: current-clamp steps";
    spec.Channels[0] = {"Vm", "mV", 1, 1, VmScale, VmGain, 0, 1};
    spec.Channels[1] = {"Im", "pA", 1, 1, ImScale, ImGain, 0, 1};
    abf::WriteAbf(outFile, spec, [&](int episode, int position, std::int64_t index) {
        const TSweep& s = sweeps[static_cast<std::size_t>(episode)];
        return position == 0 ? std::round(s.Vm[static_cast<std::size_t>(index)] / VmPerCount)
                             : std::round(s.Im[static_cast<std::size_t>(index)] / ImPerCount);
    });
}

} // namespace

// A native demo is the ABF demo opened and saved as the program would.
int DemoCommand(const std::string& outFile) {
    const bool native = SameText(ExtractFileExt(outFile), ".vmr");
    const std::string abfFile = native ? outFile + ".demo.abf" : outFile;
    try {
        WriteDemoAbf(abfFile);
    } catch (const std::exception& e) {
        MessageBox(nullptr, e.what(), ApplicationTitle(), MB_OK | MB_ICONERROR);
        return ExitFileError;
    }
    if (!native)
        return ExitOk;
    const int result = ConvertCommand({abfFile}, outFile, true, false);
    std::remove(abfFile.c_str());
    return result;
}

} // namespace velmora::cli
