// The events of a block as the Events window keeps them: each event with
// its trace, the summary of them all, the table for the clipboard and CSV,
// and their average aligned at the onset. Qt-free, so the window and the
// tests share it.
#pragma once

#include "Results.h"
#include "TraceEvents.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

struct TFoundEvent {
    std::int32_t Trace = 0; // index into the block
    TEventMeasure Measure;
    bool Added = false;     // put there by the user, not the detector
};

// Where an event is marked: its fitted onset, or where the detector put
// it when the fit failed.
double EventMarkMs(const TFoundEvent& event);

// Orders events by trace, then time, and works out each interval from the
// event before on the same trace (NaN for a trace's first).
void SortEvents(std::vector<TFoundEvent>& events);

struct TEventSummary {
    std::int32_t Count = 0;
    double SearchedMs = 0;
    double FrequencyHz = 0; // events per second of searched time
    double MeanAmplitude = 0;   // over the fitted events; NaN when none
    double MedianAmplitude = 0;
};
TEventSummary SummarizeEvents(const std::vector<TFoundEvent>& events, double searchedMs);

// The fitted events' amplitudes (their size, whatever the direction) and
// intervals, each sorted ascending: the steps of their cumulative
// distributions.
std::vector<double> SortedAmplitudes(const std::vector<TFoundEvent>& events);
std::vector<double> SortedIntervals(const std::vector<TFoundEvent>& events);

// "Trace", "Time", "Event", then the measures with their units: a row per
// event, events numbered from 1 on each trace.
TResultTable EventTable(const TBlock& block, const std::vector<TFoundEvent>& events);

// The fitted events aligned at their onsets (to the nearest sample) and
// averaged, each less its own local baseline, from BaselineMs before the
// onset to FitDecays decay constants after it; then the average measured
// as an event of its own (its rise and decay fitted). Events whose window
// runs off their trace, or whose trace is sampled at another interval
// than the first event's, are left out.
struct TEventAverage {
    std::vector<double> Values;
    double IntervalMs = 0;
    double OnsetMs = 0;     // the onset's time in the average
    std::int32_t Count = 0; // events averaged
    TEventMeasure Fit;      // times from the average's first sample
    std::string Problem;    // why there is no average
};
TEventAverage AverageEvents(const TBlock& block, const std::vector<TFoundEvent>& events,
                            TEventDirection direction, const TEventMeasureSettings& settings);

// The average as a block of one trace, named after the source block, that
// can be added to the block list and saved.
std::unique_ptr<TBlock> EventAverageBlock(const TBlock& source, const TEventAverage& average);

} // namespace velmora
