// Fits per second: an exp2 over 1,000 traces of 5,000 samples (a decay of
// two time constants with noise of a fixed seed), on both cores, the traces
// shared out between two threads as "Fit all traces" and velmora-cli fit
// can share them. Target: at least 500 fits per second on this machine.
#include "TraceFit.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace velmora;

std::vector<std::unique_ptr<TTrace>> MakeTraces(int count, int samples) {
    std::mt19937 random(29);
    std::normal_distribution<double> noise(0, 1);
    std::uniform_real_distribution<double> spread(0.8, 1.25);
    std::vector<std::unique_ptr<TTrace>> traces;
    for (int k = 0; k < count; ++k) {
        auto trace = std::make_unique<TTrace>(samples, 1, dtSmallInt);
        trace->SetSegment(0, {20, samples}); // 50 kHz: 100 ms
        trace->Scale = 0.1;
        const double a1 = -300 * spread(random), tau1 = 3 * spread(random);
        const double a2 = -120 * spread(random), tau2 = 25 * spread(random);
        for (int i = 0; i < samples; ++i) {
            const double t = i * 0.02;
            trace->Put(i, (-65 + a1 * std::exp(-t / tau1) + a2 * std::exp(-t / tau2)) / 0.1 + noise(random));
        }
        traces.push_back(std::move(trace));
    }
    return traces;
}

// Fits traces first, first + step, ...; counts the converged ones.
void FitSome(const std::vector<std::unique_ptr<TTrace>>& traces, std::size_t first, std::size_t step,
             int& converged) {
    TTraceFitRequest request;
    request.Model = "exp2";
    request.From = 0;
    request.To = 100;
    for (std::size_t k = first; k < traces.size(); k += step) {
        const std::optional<TTraceFit> fit = FitTrace(*traces[k], request);
        converged += fit && fit->Result.Converged;
    }
}

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
    const auto traces = MakeTraces(1000, 5000);
    int convergedOne = 0;
    const double one = Seconds([&] { FitSome(traces, 0, 1, convergedOne); });
    int converged[2] = {0, 0};
    const double two = Seconds([&] {
        std::thread other([&] { FitSome(traces, 1, 2, converged[1]); });
        FitSome(traces, 0, 2, converged[0]);
        other.join();
    });
    std::printf("fit: exp2 over %zu traces of 5000 samples: one thread %.0f fits/s (%d converged), "
                "two threads %.0f fits/s (%d converged) (target at least 500): %s\n",
                traces.size(), traces.size() / one, convergedOne, traces.size() / two,
                converged[0] + converged[1], traces.size() / two >= 500 ? "met" : "NOT MET");
    return 0;
}
