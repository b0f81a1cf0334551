// The fitting engine: least squares of a model y = f(t; p) to samples, by
// the Levenberg–Marquardt method of MINPACK as Eigen keeps it (its
// optimum-storage variant, which takes the Jacobian a row at a time, so no
// m × n matrix is ever formed), with the model's analytic gradient.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// A model: its parameters' names, its value and its gradient in the
// parameters at t, and start values estimated from the data.
class TFitModel {
public:
    virtual ~TFitModel() = default;
    virtual std::vector<std::string> ParameterNames() const = 0;
    virtual double Value(double t, const double* p) const = 0;
    // g[k] = d Value / d p[k].
    virtual void Gradient(double t, const double* p, double* g) const = 0;
    // Both at once, for a model that shares their work (its exponentials).
    virtual double ValueAndGradient(double t, const double* p, double* g) const {
        Gradient(t, p, g);
        return Value(t, p);
    }
    // Start values from the samples (t ascending); all 1 unless a model
    // knows better.
    virtual std::vector<double> StartValues(const std::vector<double>& t,
                                            const std::vector<double>& y) const;
};

struct TFitOptions {
    // By parameter: a given start value, else the model's estimate.
    std::vector<std::optional<double>> Start;
    // By parameter: held at its start value.
    std::vector<bool> Fixed;
    // How many evaluations of the model over all samples the search may
    // take before it gives up (not converged).
    int MaxEvaluations = 4000;
    // The relative change of the sum of squares and of the parameters
    // under which the search ends.
    double Tolerance = 1e-15;
    // The bound of the first step, as a multiple of the scaled start
    // values (MINPACK's factor). Its usual 100 lets the first step of
    // BoxBOD from (1, 1) run off to a flat model that never returns; 1
    // solves every NIST problem from both its start points.
    double StepBound = 1;
};

struct TFitResult {
    std::vector<double> Values;
    // The standard errors: sqrt(diag((JᵀJ)⁻¹) · RSS / (n − p)), p the free
    // parameters; NaN for a fixed parameter, or where n ≤ p or JᵀJ is
    // singular.
    std::vector<double> SE;
    double RSS = 0; // residual sum of squares
    bool Converged = false;
    int Iterations = 0;
    int Evaluations = 0;
    std::string Stop; // why the search ended
};

// Fits model to the n samples (t[i], y[i]). A search that did not reach its
// tolerance says so (Converged false, Stop the reason); its values are the
// last ones it had.
TFitResult FitModel(const TFitModel& model, const double* t, const double* y, std::size_t n,
                    const TFitOptions& options = {});

} // namespace velmora
