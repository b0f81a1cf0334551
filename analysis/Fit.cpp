#include "Fit.h"

#include <Eigen/Dense>
#include <unsupported/Eigen/NonLinearOptimization>

#include <cmath>
#include <limits>

namespace velmora {

std::vector<double> TFitModel::StartValues(const std::vector<double>&, const std::vector<double>&) const {
    return std::vector<double>(ParameterNames().size(), 1.0);
}

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// The residuals y - f and their gradient in the free parameters, as the
// optimum-storage search asks for them: all residuals at once, the
// Jacobian one row at a time.
class TResiduals {
public:
    using Scalar = double;
    using InputType = Eigen::VectorXd;
    using ValueType = Eigen::VectorXd;
    using JacobianType = Eigen::MatrixXd;

    TResiduals(const TFitModel& model, const double* t, const double* y, std::size_t n,
               std::vector<double> all, std::vector<int> free)
        : FModel(model), FT(t), FY(y), FN(n), FAll(std::move(all)), FFree(std::move(free)),
          FGradient(FAll.size()) {}

    int inputs() const { return static_cast<int>(FFree.size()); }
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
        for (std::size_t k = 0; k < FFree.size(); ++k)
            row[static_cast<Eigen::Index>(k)] = FGradient[static_cast<std::size_t>(FFree[k])];
        return 0;
    }

    const std::vector<double>& Place(const Eigen::VectorXd& x) {
        for (std::size_t k = 0; k < FFree.size(); ++k)
            FAll[static_cast<std::size_t>(FFree[k])] = x[static_cast<Eigen::Index>(k)];
        return FAll;
    }

    int Evaluations = 0;

private:
    const TFitModel& FModel;
    const double* FT;
    const double* FY;
    std::size_t FN;
    std::vector<double> FAll;
    std::vector<int> FFree;
    std::vector<double> FGradient;
};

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

    TResiduals residuals(model, t, y, n, start, free);
    Eigen::LevenbergMarquardt<TResiduals> search(residuals);
    search.parameters.ftol = options.Tolerance;
    search.parameters.xtol = options.Tolerance;
    search.parameters.maxfev = options.MaxEvaluations;
    search.parameters.factor = options.StepBound;
    Eigen::VectorXd x(static_cast<Eigen::Index>(free.size()));
    for (std::size_t k = 0; k < free.size(); ++k)
        x[static_cast<Eigen::Index>(k)] = start[static_cast<std::size_t>(free[k])];
    const int status = search.minimizeOptimumStorage(x);
    result.Values = residuals.Place(x);
    result.Iterations = static_cast<int>(search.iter);
    result.Evaluations = residuals.Evaluations;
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
