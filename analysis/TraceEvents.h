// Finding and measuring the events of a trace, as the command line and the
// Events window ask for them: one of the three methods with its settings,
// on the trace's physical values.
#pragma once

#include "EventMeasure.h"
#include "Events.h"
#include "qelTypes.h"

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
};

// "template", "deconvolution" or "threshold".
std::optional<TEventMethod> EventMethodOf(const std::string& name);

// The events of the trace, found and measured. The template is the
// bi-exponential of the search's kinetics, five decay constants long for
// matching and ten for deconvolution; the threshold method's running
// baseline is the 10 ms before. Sampled at the trace's first interval;
// none for a trace without one.
std::vector<TEventMeasure> FindTraceEvents(const TTrace& trace, const TEventSearch& search);

} // namespace velmora
