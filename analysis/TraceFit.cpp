/*
 * Fits models to trace windows and tabulates the fits. FitTrace puts the request's named start
 * values and fixed parameters into the model's parameter order, reads the window's times and
 * physical values, and runs FitModel. FitTraces repeats this across traces on several threads,
 * optionally holding each trace's offset at its own baseline. FitTable lays the fits out as a
 * TResultTable. DecayTimeConstant fits a mono-exponential from a peak after subtracting the
 * baseline.
 */
#include "TraceFit.h"

#include "FitModels.h"
#include "FramerMath.h"
#include "Samples.h"
#include "qelSysUtils.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace velmora {

namespace {

// The window's times (ms from time0) and physical values.
void WindowSamples(const TTrace& trace, std::int32_t lo, std::int32_t hi, double time0, double offset,
                   std::vector<double>& t, std::vector<double>& y) {
    // offset is in stored units and is subtracted before scaling, so each value is (stored -
    // offset) × Scale.
    t = SampleTimes(trace, lo, hi);
    for (double& v : t)
        v -= time0;
    y = StoredValues(trace, lo, hi);
    const auto scale = static_cast<double>(trace.Scale);
    for (double& v : y)
        v = (v - offset) * scale;
}

// Where name stands among the model's parameters; a name it lacks raises
// EConvertError naming it.
std::size_t ParameterIndex(const std::vector<std::string>& names, const std::string& name,
                           const std::string& model) {
    const auto at = std::find(names.begin(), names.end(), name);
    if (at == names.end())
        throw EConvertError(Format("The model %s has no parameter \"%s\"", model, name));
    return static_cast<std::size_t>(at - names.begin());
}

} // namespace

std::optional<TTraceFit> FitTrace(const TTrace& trace, const TTraceFitRequest& request) {
    const std::unique_ptr<TFitModel> model = MakeFitModel(request.Model);
    // A window that overlaps the trace always yields a fit, even one that did not converge;
    // Result.Converged tells which.
    if (!model || trace.Count() == 0 || WindowOutside(trace, request.From, request.To))
        return std::nullopt;
    std::int32_t lo = 0, hi = 0;
    WindowRange(trace, request.From, request.To, lo, hi);
    TTraceFit fit;
    fit.Names = model->ParameterNames();
    TFitOptions options;
    // Start entries that are not given stay empty, so FitModel estimates them; a parameter is
    // fixed only when it is named.
    options.Start.resize(fit.Names.size());
    options.Fixed.resize(fit.Names.size(), false);
    for (const auto& [name, value] : request.Start)
        options.Start[ParameterIndex(fit.Names, name, request.Model)] = value;
    for (const std::string& name : request.Fixed)
        options.Fixed[ParameterIndex(fit.Names, name, request.Model)] = true;
    const auto offset = std::find(fit.Names.begin(), fit.Names.end(), "offset");
    // This runs after Start and Fixed, so FixedOffset overrides anything the request gave for
    // "offset". A model without that parameter ignores it.
    if (request.FixedOffset && offset != fit.Names.end()) {
        const auto k = static_cast<std::size_t>(offset - fit.Names.begin());
        options.Start[k] = *request.FixedOffset;
        options.Fixed[k] = true;
    }
    std::vector<double> t, y;
    // Times count from the smaller bound, so the window's left edge is t = 0 whichever order From
    // and To come in.
    WindowSamples(trace, lo, hi, static_cast<double>(std::min(request.From, request.To)), 0, t, y);
    fit.Result = FitModel(*model, t.data(), y.data(), t.size(), options);
    // The weighted time constant is computed only for a converged fit.
    if (fit.Result.Converged)
        fit.WeightedTau = WeightedTau(request.Model, fit.Result.Values);
    return fit;
}

std::vector<std::optional<TTraceFit>> FitTraces(const TBlock& block, const std::vector<std::int32_t>& traces,
                                                const TTraceFitRequest& request,
                                                const std::optional<TDPoint>& offsetBaseline, int threads) {
    std::vector<std::optional<TTraceFit>> fits(traces.size());
    const std::unique_ptr<TFitModel> model = MakeFitModel(request.Model);
    if (!model)
        return fits;
    // A name the model lacks is refused here, on the caller's thread.
    const std::vector<std::string> names = model->ParameterNames();
    // Each check throws EConvertError for an unknown name. Doing every check before a thread
    // starts keeps these throws out of the workers, where an escaping exception would end the
    // program through std::terminate.
    for (const std::string& name : request.Fixed)
        ParameterIndex(names, name, request.Model);
    for (const auto& start : request.Start)
        ParameterIndex(names, start.first, request.Model);
    const auto fitSome = [&](std::size_t first, std::size_t step) {
        // Each thread works on its own copy of the request, since FixedOffset changes from trace
        // to trace.
        TTraceFitRequest own = request;
        for (std::size_t k = first; k < traces.size(); k += step) {
            const std::int32_t index = traces[k];
            // An index outside the block leaves that trace's entry empty.
            if (index < 0 || index >= block.Count())
                continue;
            const TTrace& trace = *block.Items(index);
            own.FixedOffset.reset();
            if (offsetBaseline && trace.Count() > 0)
                own.FixedOffset = static_cast<double>(TraceBaseline(trace, *offsetBaseline) * trace.Scale);
            fits[k] = FitTrace(trace, own);
        }
    };
    // Thread t fits entries t, t + step, and so on. With threads = 3 and 7 traces, this thread
    // takes 0, 3 and 6, and two more start. No thread starts beyond the trace count, and each one
    // writes only its own entries of fits.
    const auto step = static_cast<std::size_t>(std::clamp(threads, 1, 16));
    std::vector<std::thread> others;
    for (std::size_t t = 1; t < step && t < traces.size(); ++t)
        others.emplace_back(fitSome, t, step);
    fitSome(0, step);
    for (std::thread& other : others)
        other.join();
    return fits;
}

TResultTable FitTable(const TBlock& block, const std::vector<std::int32_t>& traces,
                      const std::vector<std::optional<TTraceFit>>& fits, const std::string& model) {
    TResultTable table;
    const std::unique_ptr<TFitModel> made = MakeFitModel(model);
    if (!made)
        return table;
    const std::vector<std::string> names = made->ParameterNames();
    const bool weighted = HasWeightedTau(model);
    table.Columns = {"Trace", "Time"};
    for (const std::string& name : names) {
        table.Columns.push_back(name);
        table.Columns.push_back(name + " SE");
    }
    if (weighted)
        table.Columns.push_back("tau_w");
    table.Columns.push_back("RSS");
    table.Columns.push_back("Converged");
    // Non-finite numbers become empty cells.
    const auto number = [](double value) -> std::optional<Extended> {
        return std::isfinite(value) ? std::optional<Extended>(value) : std::nullopt;
    };
    // Each row holds 2P + 2 values, plus one for tau_w, matching the Columns after Trace and Time.
    // A three-parameter model without tau_w has 10 columns and 8 values.
    for (std::size_t k = 0; k < traces.size() && k < fits.size(); ++k) {
        TResultRow row;
        row.Trace = traces[k];
        if (traces[k] >= 0 && traces[k] < block.Count())
            row.Time = block.Items(traces[k])->Time;
        const std::optional<TTraceFit>& fit = fits[k];
        // Without convergence the parameter, SE and tau_w cells stay empty, but RSS and Converged
        // = 0 are still written. A trace with no fit at all gets only empty cells.
        const bool converged = fit && fit->Result.Converged;
        for (std::size_t p = 0; p < names.size(); ++p) {
            row.Values.push_back(converged ? number(fit->Result.Values[p]) : std::nullopt);
            row.Values.push_back(converged ? number(fit->Result.SE[p]) : std::nullopt);
        }
        if (weighted)
            row.Values.push_back(converged && fit->WeightedTau ? number(*fit->WeightedTau) : std::nullopt);
        row.Values.push_back(fit ? number(fit->Result.RSS) : std::nullopt);
        row.Values.push_back(fit ? std::optional<Extended>(converged ? 1 : 0) : std::nullopt);
        table.Rows.push_back(std::move(row));
    }
    return table;
}

std::optional<double> DecayTimeConstant(const TTrace& trace, std::int32_t peak, std::int32_t last,
                                        Extended baseline) {
    // At least three samples from peak to last are needed.
    if (peak < 0 || last - peak < 2)
        return std::nullopt;
    const std::unique_ptr<TFitModel> model = MakeFitModel("exp1");
    std::vector<double> t, y;
    WindowSamples(trace, peak, last, static_cast<double>(trace.IndexToTime(peak)),
                  static_cast<double>(baseline), t, y);
    TFitOptions options;
    // The first parameter is held at 0 because WindowSamples has already subtracted the baseline.
    // The other two are estimated, and the third is read back as the time constant.
    options.Start = {0.0, std::nullopt, std::nullopt};
    options.Fixed = {true, false, false};
    const TFitResult fit = FitModel(*model, t.data(), y.data(), t.size(), options);
    const double tau = fit.Values[2];
    // !(tau > 0) also rejects a NaN.
    if (!fit.Converged || !std::isfinite(tau) || !(tau > 0))
        return std::nullopt;
    return tau;
}

} // namespace velmora
