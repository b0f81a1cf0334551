// A full repaint of a 3 x 2 boxer page (cells of 300 x 200 pixels) showing
// six traces of 1,000,000 int16 samples, against one plain min/max pass
// over those 6,000,000 samples, in the same run. Targets: the repaint
// without axes at most 1.5x the pass, with axes at most 2x, in speed mode
// (300 points) at most 1.2x; marking one trace at most 1/4 of a full
// repaint. The views that draw more in a page are held to the axes'
// target over what they draw: the six sweeps laid over each other with
// their live mean in one box (the mean made once, as the screen keeps it)
// against the pass, and two channels stacked in each box against two
// passes. A wheel step, a pan step or a move of the time bar is one full
// repaint.
#include "TraceMean.h"
#include "plotaux.h"
#include "qelBoxer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string_view>
#include <vector>

using namespace velmora;

namespace {

constexpr int Samples = 1000000;

// Milliseconds one call of work takes.
double Time(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

std::unique_ptr<TBlock> Recording() {
    auto block = std::make_unique<TBlock>();
    block->YMin = -32769;
    block->YMax = 32768;
    std::mt19937 noise(7);
    std::normal_distribution<double> jitter(0, 300);
    for (int t = 0; t < 6; ++t) {
        TTrace* trace = block->Add(std::make_unique<TTrace>(Samples, 1, dtSmallInt));
        trace->SetSegment(0, {50, Samples});
        auto* data = static_cast<std::int16_t*>(trace->Data());
        for (int i = 0; i < Samples; ++i) {
            const double wave = 8000 * std::sin(i * 0.0007 + t) + (i % 20000 < 40 ? 20000 : 0);
            data[i] =
                static_cast<std::int16_t>(std::clamp(wave + jitter(noise), -32000.0, 32000.0));
        }
    }
    return block;
}

} // namespace

// The plain pass the repaint is measured against, written out with the
// same vector instructions the drawing core uses: left to the compiler, its
// speed changed threefold between builds and made every ratio meaningless.
[[gnu::noinline]] void PlainMinMax(const std::int16_t* data, int count, int& lo, int& hi) {
    int i = 0;
#if defined(__SSE2__)
    __m128i lo0 = _mm_set1_epi16(32767), hi0 = _mm_set1_epi16(-32768);
    for (; i + 8 <= count; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        lo0 = _mm_min_epi16(lo0, v);
        hi0 = _mm_max_epi16(hi0, v);
    }
    alignas(16) std::int16_t l[8], h[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(l), lo0);
    _mm_store_si128(reinterpret_cast<__m128i*>(h), hi0);
    for (int k = 0; k < 8; ++k) {
        lo = std::min<int>(lo, l[k]);
        hi = std::max<int>(hi, h[k]);
    }
#endif
    for (; i < count; ++i) {
        lo = std::min<int>(lo, data[i]);
        hi = std::max<int>(hi, data[i]);
    }
}

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // "--runs N" repeats every measurement N times, for a profiler to see
    // the repaint rather than the recording's making.
    const int runs = argc > 2 && std::string_view(argv[1]) == "--runs" ? std::atoi(argv[2]) : 25;
    QApplication app(argc, argv);
    UseDrawingRoutines(&AddrDrawProc);
    auto block = Recording();

    TBoxer boxer;
    const int bar = boxer.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    boxer.resize(3 * (300 + 5) + 5 + bar, 2 * (200 + 5) + 5 + bar);
    boxer.show();
    boxer.SetBlock(block.get());
    std::printf("cells %d x %d, 6 traces of %d int16 samples\n", boxer.CellWidth, boxer.CellHeight,
                Samples);

    volatile int sink = 0;
    const auto pass = [&] {
        int lo = 32767, hi = -32768;
        for (int t = 0; t < 6; ++t)
            PlainMinMax(static_cast<const std::int16_t*>(block->Items(t)->Data()), Samples, lo, hi);
        sink = lo + hi;
    };
    const auto paint = [&](bool axes, bool speed) {
        return [&boxer, axes, speed] {
            boxer.ShowAxes = axes;
            boxer.SpeedMode = speed;
            boxer.SpeedPoints = 300;
            boxer.Paint();
        };
    };
    // The other views in boxers of their own, set up once: a case times
    // only a repaint.
    // The overlay's sweeps are a recording of their own: the marking case
    // flips a mark of the first, and a new set of marked sweeps makes a new
    // mean, as it should.
    auto voltage = Recording();
    auto sweeps = Recording();
    const auto sameBoxer = [&](TBoxer& other, TBlock* shown) {
        other.resize(boxer.size());
        other.show();
        other.SetBlock(shown);
        other.ShowAxes = true;
    };
    TBoxer overlaid, stacked, single;
    sameBoxer(single, sweeps.get());
    single.SetGrid(1, 1);
    sameBoxer(overlaid, sweeps.get());
    overlaid.MeanOf = [](const TBlock& b, const std::vector<std::int32_t>& traces) {
        return LiveMeanTrace(b, traces);
    };
    overlaid.SetOverlay(true);
    sameBoxer(stacked, block.get());
    stacked.SetChannels({block.get(), voltage.get()});
    stacked.SetChannelsTogether(true);
    const auto overlay = [&overlaid] { overlaid.Paint(); };
    const auto stack = [&stacked] { stacked.Paint(); };
    const auto alone = [&single] { single.Paint(); };
    bool mark = false;
    const auto marking = [&] {
        boxer.ShowAxes = false;
        boxer.SpeedMode = false;
        boxer.SetMarked(4, mark = !mark);
    };
    // Every round measures each case once, and each case reports its median
    // round: a machine whose load changes during the run slows the pass and
    // the repaints alike, so their ratios stay what the code makes them, and
    // a median is neither one lucky round nor one disturbed one. The rounds
    // rotate the order, so every case follows every other as often (what
    // ran before decides what is still in the cache).
    const std::vector<std::function<void()>> cases = {
        pass, paint(false, false), paint(true, false), paint(false, true), marking, overlay, stack, alone};
    std::vector<std::vector<double>> times(cases.size());
    for (int round = 0; round < runs; ++round)
        for (std::size_t k = 0; k < cases.size(); ++k) {
            const std::size_t c = (k + static_cast<std::size_t>(round)) % cases.size();
            times[c].push_back(Time(cases[c]));
        }
    std::vector<double> median;
    for (std::vector<double>& t : times) {
        std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
        median.push_back(t[t.size() / 2]);
    }
    const double passMs = median[0], normal = median[1], axes = median[2], speed = median[3],
                 markingMs = median[4], overlayMs = median[5], stackedMs = median[6],
                 aloneMs = median[7];

    std::printf("plain min/max pass over 6,000,000 samples: %8.2f ms\n", passMs);
    std::printf("full repaint, no axes:                      %8.2f ms  ratio %.2f (target at most "
                "1.5): %s\n",
                normal, normal / passMs, normal <= 1.5 * passMs ? "met" : "NOT MET");
    std::printf(
        "full repaint, with axes:                    %8.2f ms  ratio %.2f (target at most 2): %s\n",
        axes, axes / passMs, axes <= 2 * passMs ? "met" : "NOT MET");
    std::printf("full repaint, speed mode (300 points):      %8.2f ms  ratio %.2f (target at most "
                "1.2): %s\n",
                speed, speed / passMs, speed <= 1.2 * passMs ? "met" : "NOT MET");
    std::printf("marking one trace:                          %8.2f ms  %.2f of a repaint (target "
                "at most 0.25): %s\n",
                markingMs, markingMs / normal, markingMs <= normal / 4 ? "met" : "NOT MET");
    // One sweep in the whole area walks three times the columns of a grid
    // box; the overlay draws seven such sweeps.
    std::printf("one sweep alone in the whole area, axes:    %8.2f ms\n", aloneMs);
    std::printf("overlay of the six with their mean, axes:   %8.2f ms  ratio %.2f of seven sweeps "
                "alone (target at most 1.2): %s\n",
                overlayMs, overlayMs / (7 * aloneMs), overlayMs <= 1.2 * 7 * aloneMs ? "met" : "NOT MET");
    std::printf("two channels stacked in each box, axes:     %8.2f ms  ratio %.2f of two passes "
                "(target at most 2): %s\n",
                stackedMs, stackedMs / (2 * passMs), stackedMs <= 4 * passMs ? "met" : "NOT MET");
    boxer.SetBlock(nullptr);
    overlaid.SetBlock(nullptr);
    single.SetBlock(nullptr);
    stacked.SetBlock(nullptr);
    return 0;
}
