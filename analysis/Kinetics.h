// What a response in a window is made of: its peak, when it comes, how fast
// it rises and decays, how wide it is and where it starts.
//
// Every value is measured on the window's samples less the baseline, times
// the trace's scale (physical units). The response's direction is the sign
// of its peak (the largest deviation from the baseline, with its sign), and
// its levels are fractions of that signed amplitude, so an inward current
// needs no setting. Times are in ms from the window's left bound.
//
// A level is crossed between two samples; the time of the crossing is found
// by linear interpolation between them. A response that does not reach a
// level before or after its peak inside the window gives no value, never a
// number taken from an edge of the window.
#pragma once

#include "Samples.h"
#include "WindowStats.h"
#include "qelTypes.h"

#include <cstdint>
#include <optional>

namespace velmora {

class TWindowKinetics {
public:
    // Samples lo..hi of trace (in order, within the trace), measured from
    // baseline (stored units); leftMs is the window's left bound. width is
    // the frame's extremum width: the peak is the mean of that many samples
    // around the extreme, and slopes are taken over that many steps (1
    // below 2).
    TWindowKinetics(const TTrace& trace, std::int32_t lo, std::int32_t hi, Extended baseline,
                    std::int32_t width, Extended leftMs);

    // The window's sum and extremes (stored units), from the one pass that
    // found the peak.
    const TWindowStats& Stats() const { return FStats; }
    // The signed peak, in physical units.
    std::optional<double> Peak() const;
    // From the left bound to the extreme's sample.
    std::optional<double> TimeToPeak() const;
    // From the last crossing of lower x peak before the peak to the first
    // crossing of upper x peak after it (fractions, lower < upper).
    std::optional<double> RiseTime(double lower, double upper);
    // Between the last crossing of half the peak before it and the first
    // after it.
    std::optional<double> HalfWidth();
    // The steepest slope (units per ms) before the peak (rise) or after it
    // (decay), in the response's direction, with its sign; timeMs gets the
    // middle of the steps it was taken over.
    std::optional<double> MaxSlope(bool rise, double* timeMs = nullptr);
    // The same slope's time (ms from the left bound).
    std::optional<double> MaxSlopeTime(bool rise);
    // From the left bound to the foot: where the line through the 20 % and
    // 80 % points of the rise crosses the baseline.
    std::optional<double> Latency();
    // The time constant (ms) of a mono-exponential whose offset is the
    // baseline, fitted from the peak to the window's end.
    std::optional<double> DecayTau() const;

private:
    // The sample's deviation from the baseline in the response's direction
    // (physical units, positive towards the peak).
    double Toward(std::int32_t index);
    double TimeAt(std::int32_t index) const; // ms from the left bound
    // The time the response last rises through level before the peak, and
    // the sample just below it; none when it never lies below the level.
    std::optional<double> CrossingBefore(double level, std::int32_t* below = nullptr);
    // The first time from sample `from` on that the response reaches level
    // on its way up (beforePeak) or falls back to it after the peak.
    std::optional<double> CrossingAfter(double level, std::int32_t from, bool rising);
    // The first sample from `from` to `to` (either way) whose deviation
    // towards the peak is at most (atMost) or at least level; -1 for none.
    std::int32_t FirstReaching(std::int32_t from, std::int32_t to, bool atMost, double level);
    // The pass over the rise or the decay, done once for the slope and its
    // time.
    struct TSlope {
        bool Done = false;
        std::optional<double> Value;
        double Time = 0;
    };
    TSlope FindSlope(bool rise);

    const TTrace& FTrace;
    TSampleCursor FCursor;
    std::int32_t FLo, FHi;
    Extended FBaseline;
    std::int32_t FWidth;
    Extended FLeftMs;
    double FScale;
    std::int32_t FPeakIndex = -1;
    double FPeak = 0;      // physical, signed
    double FDirection = 0; // +1 or -1; 0 for no response
    TWindowStats FStats;
    TSlope FSlopes[2]; // decay, rise
};

// The standard deviation of samples lo..hi of trace (n - 1 in the
// denominator), in physical units; none for fewer than two samples.
std::optional<double> WindowSD(const TTrace& trace, std::int32_t lo, std::int32_t hi);

} // namespace velmora
