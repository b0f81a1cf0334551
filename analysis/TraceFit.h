// Fitting a model to a window of a trace: the samples in physical units
// (stored sample × Scale), their times in ms from the window's left bound,
// and the parameters the user fixed or started.
#pragma once

#include "Fit.h"
#include "Results.h"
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
    // Parameters held at their start values (given, else estimated).
    std::vector<std::string> Fixed;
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

// Fits request to each trace of traces (indices into block), shared out
// between `threads` threads. With offsetBaseline, each trace's offset is
// held at its own baseline mean over that window (ms). None for a trace the
// window misses. A start value or fixed parameter the model lacks raises
// EConvertError before any fit.
std::vector<std::optional<TTraceFit>> FitTraces(const TBlock& block, const std::vector<std::int32_t>& traces,
                                                const TTraceFitRequest& request,
                                                const std::optional<TDPoint>& offsetBaseline, int threads = 2);

// The fits as a table, a row per trace: "Trace", "Time", then each
// parameter's value and its SE ("tau1", "tau1 SE"), "tau_w" where the model
// has one, "RSS" and "Converged" (1 or 0). A fit that did not converge has
// no parameter values, as the command line writes them.
TResultTable FitTable(const TBlock& block, const std::vector<std::int32_t>& traces,
                      const std::vector<std::optional<TTraceFit>>& fits, const std::string& model);

// The time constant of the decay from sample `peak` to sample `last`: a
// mono-exponential whose offset is the baseline (stored units), fitted to
// the samples in physical units. None when the fit does not converge to a
// positive, finite time constant.
std::optional<double> DecayTimeConstant(const TTrace& trace, std::int32_t peak, std::int32_t last,
                                        Extended baseline);

} // namespace velmora
