// Finding and measuring the events of a trace, as the command line and the
// Events window ask for them: one of the three methods with its settings,
// on the trace's physical values.
#pragma once

#include "EventMeasure.h"
#include "Events.h"
#include "qelTypes.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

enum class TEventMethod { Template, Deconvolution, Threshold };

struct TEventSearch {
    TEventMethod Method = TEventMethod::Template;
    TEventKinetics Kinetics{};
    // The template's criterion, the deconvolved trace's SDs, or for the
    // threshold method a level in the trace's units (re-armed at half).
    double Threshold = 4;
    TEventDirection Direction = TEventDirection::Down;
    double MinIntervalMs = 2;
    TMatchScore Score = TMatchScore::ScaleOverError;
    // The part of each trace searched, in ms (either order); the whole
    // trace when both are equal.
    double FromMs = 0;
    double ToMs = 0;
};

// "template", "deconvolution" or "threshold".
std::optional<TEventMethod> EventMethodOf(const std::string& name);

// The samples lo..hi of trace that the search covers; false when none.
bool SearchedSamples(const TTrace& trace, const TEventSearch& search, std::int32_t& lo,
                     std::int32_t& hi);
// How long that part lasts (ms), 0 when none.
double SearchedMs(const TTrace& trace, const TEventSearch& search);

// The events of the trace, found and measured, times from the trace's
// first sample. The template is the bi-exponential of the search's
// kinetics, five decay constants long for matching and ten for
// deconvolution; the threshold method's running baseline is the 10 ms
// before. Sampled at the trace's first interval; none for a trace
// without one. progress, when given, hears the fraction done (0 to 1)
// now and then.
std::vector<TEventMeasure> FindTraceEvents(const TTrace& trace, const TEventSearch& search,
                                           const std::function<void(double)>& progress = {});

// An event the user points at near time ms of the trace: the extreme in
// the search's direction within the template's rise time either side of
// ms taken for its peak, and the event measured from a template's rise
// before it. None when the trace has no interval or the fit fails.
std::optional<TEventMeasure> MeasureEventNear(const TTrace& trace, double ms,
                                              const TEventSearch& search);

} // namespace velmora
