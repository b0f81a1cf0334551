#include "TraceFit.h"

#include "FitModels.h"
#include "FramerMath.h"
#include "Samples.h"
#include "qelSysUtils.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// The window's times (ms from time0) and physical values.
void WindowSamples(const TTrace& trace, std::int32_t lo, std::int32_t hi, double time0, double offset,
                   std::vector<double>& t, std::vector<double>& y) {
    t = SampleTimes(trace, lo, hi);
    for (double& v : t)
        v -= time0;
    y = StoredValues(trace, lo, hi);
    const auto scale = static_cast<double>(trace.Scale);
    for (double& v : y)
        v = (v - offset) * scale;
}

} // namespace

std::optional<TTraceFit> FitTrace(const TTrace& trace, const TTraceFitRequest& request) {
    const std::unique_ptr<TFitModel> model = MakeFitModel(request.Model);
    if (!model || trace.Count() == 0 || WindowOutside(trace, request.From, request.To))
        return std::nullopt;
    std::int32_t lo = 0, hi = 0;
    WindowRange(trace, request.From, request.To, lo, hi);
    TTraceFit fit;
    fit.Names = model->ParameterNames();
    TFitOptions options;
    options.Start.resize(fit.Names.size());
    options.Fixed.resize(fit.Names.size(), false);
    for (const auto& [name, value] : request.Start) {
        const auto at = std::find(fit.Names.begin(), fit.Names.end(), name);
        if (at == fit.Names.end())
            throw EConvertError(Format("The model %s has no parameter \"%s\"", request.Model, name));
        options.Start[static_cast<std::size_t>(at - fit.Names.begin())] = value;
    }
    const auto offset = std::find(fit.Names.begin(), fit.Names.end(), "offset");
    if (request.FixedOffset && offset != fit.Names.end()) {
        const auto k = static_cast<std::size_t>(offset - fit.Names.begin());
        options.Start[k] = *request.FixedOffset;
        options.Fixed[k] = true;
    }
    std::vector<double> t, y;
    WindowSamples(trace, lo, hi, static_cast<double>(std::min(request.From, request.To)), 0, t, y);
    fit.Result = FitModel(*model, t.data(), y.data(), t.size(), options);
    if (fit.Result.Converged)
        fit.WeightedTau = WeightedTau(request.Model, fit.Result.Values);
    return fit;
}

std::optional<double> DecayTimeConstant(const TTrace& trace, std::int32_t peak, std::int32_t last,
                                        Extended baseline) {
    if (peak < 0 || last - peak < 2)
        return std::nullopt;
    const std::unique_ptr<TFitModel> model = MakeFitModel("exp1");
    std::vector<double> t, y;
    WindowSamples(trace, peak, last, static_cast<double>(trace.IndexToTime(peak)),
                  static_cast<double>(baseline), t, y);
    TFitOptions options;
    options.Start = {0.0, std::nullopt, std::nullopt};
    options.Fixed = {true, false, false};
    const TFitResult fit = FitModel(*model, t.data(), y.data(), t.size(), options);
    const double tau = fit.Values[2];
    if (!fit.Converged || !std::isfinite(tau) || !(tau > 0))
        return std::nullopt;
    return tau;
}

} // namespace velmora
