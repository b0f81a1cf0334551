// The models a user fits to a trace, by name, with their parameters and
// start values estimated from the samples (t in ms from the fit window's
// left bound, τ in ms):
//   exp1, exp2, exp3   offset + Σ aᵢ·e^(−t/τᵢ)            offset, a1, tau1, ...
//   exp1d, exp2d       the same, flat before a delay       offset, delay, a1, tau1, ...
//   alpha              offset + a·(t/τ)·e^(1 − t/τ)          offset, a, tau
//   boltzmann          bottom + (top − bottom)/(1 + e^((x½ − t)/k))
//                                                          bottom, top, x_half, k
//   linear             offset + slope·t                    offset, slope
//   gauss              offset + a·e^(−(t − μ)²/(2σ²))        offset, a, mu, sigma
//   power              offset + a·t^b                      offset, a, b
#pragma once

#include "Fit.h"

#include <memory>
#include <string>
#include <vector>

namespace velmora {

// The model of a name; null for a name that is none of them.
std::unique_ptr<TFitModel> MakeFitModel(const std::string& name);
// Every model's name, in the order above.
const std::vector<std::string>& FitModelNames();

// The weighted time constant Σ|aᵢ|τᵢ / Σ|aᵢ| of an exponential model's
// values (exp2, exp3, exp2d); none for the others.
std::optional<double> WeightedTau(const std::string& model, const std::vector<double>& values);
// Whether the model has one (its fits report "tau_w").
bool HasWeightedTau(const std::string& model);

} // namespace velmora
