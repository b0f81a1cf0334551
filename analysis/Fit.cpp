#include "Fit.h"

#include <Eigen/Dense>
#include <unsupported/Eigen/NonLinearOptimization>

#include <cmath>
#include <limits>
#include <type_traits>

namespace velmora {

std::vector<double> TFitModel::StartValues(const std::vector<double>&, const std::vector<double>&) const {
    return std::vector<double>(ParameterNames().size(), 1.0);
}

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// What both forms of the problem share, as the search asks for them: the
// model, the samples, and every parameter, the free ones placed from the
// search's vector.
class TProblem {
public:
    using Scalar = double;
    using InputType = Eigen::VectorXd;
    using ValueType = Eigen::VectorXd;
    using JacobianType = Eigen::MatrixXd;

    TProblem(const TFitModel& model, const double* t, const double* y, std::size_t n, std::vector<double> all,
             std::vector<int> free)
        : FModel(model), FT(t), FY(y), FN(n), FAll(std::move(all)), FFree(std::move(free)),
          FGradient(FAll.size()) {}

    int inputs() const { return static_cast<int>(FFree.size()); }

    const std::vector<double>& Place(const Eigen::VectorXd& x) {
        for (std::size_t k = 0; k < FFree.size(); ++k)
            FAll[static_cast<std::size_t>(FFree[k])] = x[static_cast<Eigen::Index>(k)];
        return FAll;
    }

    int Evaluations = 0;

protected:
    // The gradient's entry of free parameter k, after a model's Gradient.
    double FreeGradient(Eigen::Index k) const {
        return FGradient[static_cast<std::size_t>(FFree[static_cast<std::size_t>(k)])];
    }

    const TFitModel& FModel;
    const double* FT;
    const double* FY;
    std::size_t FN;
    std::vector<double> FAll;
    std::vector<int> FFree;
    std::vector<double> FGradient;
};

// The residuals y - f and their gradient in the free parameters: all
// residuals at once, the Jacobian one row at a time (optimum storage).
class TResiduals : public TProblem {
public:
    using TProblem::TProblem;

    int values() const { return static_cast<int>(FN); }

    int operator()(const Eigen::VectorXd& x, Eigen::VectorXd& residuals) {
        Place(x);
        for (std::size_t i = 0; i < FN; ++i)
            residuals[static_cast<Eigen::Index>(i)] = FModel.Value(FT[i], FAll.data()) - FY[i];
        ++Evaluations;
        return 0;
    }

    // Row rownb - 2 of the Jacobian of the residuals.
    int df(const Eigen::VectorXd& x, Eigen::VectorXd& row, Eigen::Index rownb) {
        if (rownb == 2)
            Place(x);
        FModel.Gradient(FT[rownb - 2], FAll.data(), FGradient.data());
        for (Eigen::Index k = 0; k < inputs(); ++k)
            row[k] = FreeGradient(k);
        return 0;
    }
};

// The same least-squares problem made small for long windows: at each point
// the residuals' sum of squares s, JᵀJ and Jᵀf are accumulated over all
// samples (no m × n Jacobian, no rotation per sample), JᵀJ = RᵀR by
// Cholesky, and the search is handed the p + 1 residuals (u, √(s − |u|²))
// with u = R⁻ᵀJᵀf and the Jacobian rows of R. Their sum of squares is the
// problem's, and their normal equations are its normal equations, so each
// step is the step the search would take on all samples; only the
// condition of JᵀJ is that of J squared, which long windows of a
// recording bear and short, hard problems are spared (they keep the rows).
class TReducedResiduals : public TProblem {
public:
    using TProblem::TProblem;

    int values() const { return static_cast<int>(FFree.size()) + 1; }

    int operator()(const Eigen::VectorXd& x, Eigen::VectorXd& residuals) {
        if (!Reduce(x))
            return -1; // JᵀJ not positive definite: the caller keeps the rows
        residuals.head(inputs()) = FU;
        residuals[inputs()] = FRest;
        ++Evaluations;
        return 0;
    }

    int df(const Eigen::VectorXd& x, Eigen::VectorXd& row, Eigen::Index rownb) {
        if (rownb == 2 && (FAt.size() != x.size() || FAt != x) && !Reduce(x))
            return -1;
        const Eigen::Index k = rownb - 2;
        if (k < inputs())
            row = FR.row(k).transpose();
        else
            row.setZero();
        return 0;
    }

private:
    bool Reduce(const Eigen::VectorXd& x) {
        Place(x);
        const Eigen::Index p = inputs();
        Eigen::MatrixXd normal = Eigen::MatrixXd::Zero(p, p);
        Eigen::VectorXd projected = Eigen::VectorXd::Zero(p);
        Eigen::VectorXd g(p);
        long double squares = 0;
        for (std::size_t i = 0; i < FN; ++i) {
            const double f = FModel.ValueAndGradient(FT[i], FAll.data(), FGradient.data()) - FY[i];
            for (Eigen::Index k = 0; k < p; ++k)
                g[k] = FreeGradient(k);
            normal.selfadjointView<Eigen::Lower>().rankUpdate(g);
            projected += f * g;
            squares += static_cast<long double>(f) * f;
        }
        const Eigen::LLT<Eigen::MatrixXd> cholesky(normal.selfadjointView<Eigen::Lower>());
        if (cholesky.info() != Eigen::Success || !std::isfinite(static_cast<double>(squares)))
            return false;
        FR = cholesky.matrixU();
        FU = cholesky.matrixL().solve(projected);
        FRest = std::sqrt(std::max(0.0, static_cast<double>(squares) - FU.squaredNorm()));
        FAt = x;
        return FU.allFinite();
    }

    Eigen::VectorXd FAt, FU;
    Eigen::MatrixXd FR;
    double FRest = 0;
};

// From this many samples on, a fit takes the reduced problem.
constexpr std::size_t ReducedFrom = 2000;

std::string StopReason(int status) {
    using namespace Eigen::LevenbergMarquardtSpace;
    switch (status) {
    case RelativeReductionTooSmall:
        return "the sum of squares changes no more";
    case RelativeErrorTooSmall:
        return "the parameters change no more";
    case RelativeErrorAndReductionTooSmall:
        return "the sum of squares and the parameters change no more";
    case CosinusTooSmall:
        return "the residuals are orthogonal to the model's gradient";
    case TooManyFunctionEvaluation:
        return "too many evaluations";
    case FtolTooSmall:
    case XtolTooSmall:
    case GtolTooSmall:
        return "no further improvement is possible";
    case ImproperInputParameters:
        return "improper input";
    default:
        return "stopped";
    }
}

} // namespace

TFitResult FitModel(const TFitModel& model, const double* t, const double* y, std::size_t n,
                    const TFitOptions& options) {
    const std::size_t count = model.ParameterNames().size();
    TFitResult result;
    std::vector<double> start = model.StartValues(std::vector<double>(t, t + n), std::vector<double>(y, y + n));
    start.resize(count, 1.0);
    std::vector<int> free;
    for (std::size_t k = 0; k < count; ++k) {
        if (k < options.Start.size() && options.Start[k])
            start[k] = *options.Start[k];
        if (k >= options.Fixed.size() || !options.Fixed[k])
            free.push_back(static_cast<int>(k));
    }
    result.Values = start;
    result.SE.assign(count, NaN);
    const auto residualSum = [&](const std::vector<double>& p) {
        long double sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const long double r = model.Value(t[i], p.data()) - y[i];
            sum += r * r;
        }
        return static_cast<double>(sum);
    };
    if (free.empty() || n < free.size()) {
        result.RSS = residualSum(start);
        result.Converged = free.empty();
        result.Stop = free.empty() ? "every parameter is fixed" : "fewer samples than free parameters";
        return result;
    }

    Eigen::VectorXd first(static_cast<Eigen::Index>(free.size()));
    for (std::size_t k = 0; k < free.size(); ++k)
        first[static_cast<Eigen::Index>(k)] = start[static_cast<std::size_t>(free[k])];
    // The search over either form of the residuals; UserAsked when the
    // reduced form could not be made.
    const auto search = [&](auto& residuals, Eigen::VectorXd& x) {
        Eigen::LevenbergMarquardt<std::remove_reference_t<decltype(residuals)>> lm(residuals);
        lm.parameters.ftol = options.Tolerance;
        lm.parameters.xtol = options.Tolerance;
        lm.parameters.maxfev = options.MaxEvaluations;
        lm.parameters.factor = options.StepBound;
        const int status = lm.minimizeOptimumStorage(x);
        result.Values = residuals.Place(x);
        result.Iterations = static_cast<int>(lm.iter);
        result.Evaluations = residuals.Evaluations;
        return status;
    };
    int status = Eigen::LevenbergMarquardtSpace::UserAsked;
    if (n >= ReducedFrom) {
        TReducedResiduals reduced(model, t, y, n, start, free);
        Eigen::VectorXd x = first;
        status = search(reduced, x);
    }
    if (status == Eigen::LevenbergMarquardtSpace::UserAsked) {
        TResiduals rows(model, t, y, n, start, free);
        Eigen::VectorXd x = first;
        status = search(rows, x);
    }
    result.Stop = StopReason(status);
    result.RSS = residualSum(result.Values);
    using namespace Eigen::LevenbergMarquardtSpace;
    result.Converged = std::isfinite(result.RSS) && status != ImproperInputParameters &&
                       status != TooManyFunctionEvaluation && status != UserAsked;
    for (const double v : result.Values)
        result.Converged = result.Converged && std::isfinite(v);

    // JᵀJ at the solution, accumulated row by row.
    const auto m = static_cast<Eigen::Index>(free.size());
    Eigen::MatrixXd normal = Eigen::MatrixXd::Zero(m, m);
    std::vector<double> gradient(count);
    for (std::size_t i = 0; i < n; ++i) {
        model.Gradient(t[i], result.Values.data(), gradient.data());
        for (Eigen::Index a = 0; a < m; ++a)
            for (Eigen::Index b = 0; b <= a; ++b)
                normal(a, b) += gradient[static_cast<std::size_t>(free[static_cast<std::size_t>(a)])] *
                                gradient[static_cast<std::size_t>(free[static_cast<std::size_t>(b)])];
    }
    normal = normal.selfadjointView<Eigen::Lower>();
    const Eigen::FullPivLU<Eigen::MatrixXd> lu(normal);
    if (n > free.size() && lu.isInvertible()) {
        const Eigen::MatrixXd inverse = lu.inverse();
        const double variance = result.RSS / static_cast<double>(n - free.size());
        for (Eigen::Index k = 0; k < m; ++k)
            result.SE[static_cast<std::size_t>(free[static_cast<std::size_t>(k)])] =
                std::sqrt(std::max(inverse(k, k), 0.0) * variance);
    }
    return result;
}

} // namespace velmora
