// What is measured of each event found: the event's shape, the
// bi-exponential of the template, fitted to it (amplitude and onset, and
// unless told otherwise its rise and decay constants) above its local
// baseline, and every measure taken from the fitted curve rather than the
// raw samples, whose noisy peak would overstate the amplitude.
#pragma once

#include "Events.h"

#include <cstdint>
#include <vector>

namespace velmora {

struct TEventMeasureSettings {
    TEventKinetics Kinetics{}; // the start values, and the shape when not fitted
    bool FitKinetics = true;   // fit the rise and decay constants too
    // The fit runs from 1 ms before the detected onset to this many decay
    // constants after it; the local baseline is the mean of the samples
    // BaselineMs long just before the fit's start.
    double BaselineMs = 2;
    double FitDecays = 5;
};

// Times in ms from the trace's first sample, values in the trace's units.
struct TEventMeasure {
    // Where the line through the fitted curve's 20 % and 80 % rise points
    // crosses the local baseline (the kinetics' Latency rule).
    double OnsetMs = 0;
    double PeakMs = 0;
    double Amplitude = 0;   // fitted peak over the local baseline, signed
    double RiseMs = 0;      // 10 to 90 % of the fitted rise
    double HalfWidthMs = 0; // between the fitted curve's 50 % points
    double DecayMs = 0;     // the fitted decay constant
    double Area = 0;        // the fitted curve's integral over its baseline (units × ms)
    double IntervalMs = 0;  // from the previous event's onset; NaN for the first
    double Baseline = 0;
    double DetectedMs = 0;  // where the detector put the event
    // The fitted curve, Baseline + Amplitude · S(t − StartMs), S the
    // bi-exponential of rise and decay constants RiseTauMs and DecayMs
    // scaled to a peak of 1 (EventCurve).
    double StartMs = 0;
    double RiseTauMs = 0;
    bool Fitted = false;    // false: the fit failed and the row holds NaN
};

// The fitted curve of a measured event at time t (ms); its baseline
// before the start, NaN for an event not fitted.
double EventCurve(const TEventMeasure& event, double t);

// The measures of the events whose detected onsets (sample indices,
// ascending) are given, in data sampled every intervalMs.
std::vector<TEventMeasure> MeasureEvents(const std::vector<double>& data, double intervalMs,
                                         const std::vector<std::int32_t>& onsets,
                                         TEventDirection direction,
                                         const TEventMeasureSettings& settings = {});

} // namespace velmora
