// Fitting a model to a window of a trace: the samples in physical units
// (stored sample × Scale), their times in ms from the window's left bound,
// and the parameters the user fixed or started.
#pragma once

#include "Fit.h"
#include "qelTypes.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

struct TTraceFitRequest {
    std::string Model;      // a name of FitModelNames
    Extended From = 0, To = 0; // the fit window, ms (in either order)
    // A model's "offset" held at this value (the baseline's mean, in
    // physical units) instead of fitted.
    std::optional<double> FixedOffset;
    // Start values by parameter name.
    std::vector<std::pair<std::string, double>> Start;
};

struct TTraceFit {
    std::vector<std::string> Names; // the model's parameters
    TFitResult Result;
    std::optional<double> WeightedTau; // exp2, exp3, exp2d
};

// Fits the request's model to the window's samples. None for a window
// wholly beside the trace, an empty trace or a model of no name. A start
// value for a parameter the model lacks raises EConvertError naming it.
std::optional<TTraceFit> FitTrace(const TTrace& trace, const TTraceFitRequest& request);

// The time constant of the decay from sample `peak` to sample `last`: a
// mono-exponential whose offset is the baseline (stored units), fitted to
// the samples in physical units. None when the fit does not converge to a
// positive, finite time constant.
std::optional<double> DecayTimeConstant(const TTrace& trace, std::int32_t peak, std::int32_t last,
                                        Extended baseline);

} // namespace velmora
