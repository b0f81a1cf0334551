// velmora-cli fit: a model fitted over one window of every trace of many
// recordings, as CSV on stdout, a row per parameter. The fits are the
// analysis library's, as the fitter's window makes them.
#include "CliStore.h"
#include "Commands.h"
#include "Output.h"

#include "FitModels.h"
#include "Results.h"
#include "TraceFit.h"

#include "qelProgress.h"
#include "qelSysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmora::cli {

namespace {

constexpr const char* FitHeader = "file,block,trace,model,parameter,value,se,rss,converged\n";

// "NAME=VALUE,...": every name one of the model's parameters, every value
// a finite number.
bool ParseStart(const std::string& text, const std::vector<std::string>& names,
                std::vector<std::pair<std::string, double>>& start, std::string& why) {
    // Empty text adds no start values and succeeds. Letting at reach text.size() keeps the item
    // after the last comma: for "tau=2,amp=1" the first item ends at the comma at 5, at becomes 6,
    // find gives npos, which is clamped to 11, giving "amp=1", and at becomes 12, which ends the
    // loop.
    std::size_t at = 0;
    while (!text.empty() && at <= text.size()) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        const std::size_t equals = item.find('=');
        Extended value = 0;
        // An item without "=", such as the empty one a trailing comma leaves, or one whose value
        // is not a finite number, fails the whole text.
        if (equals == std::string::npos || !TryStrToFloat(item.substr(equals + 1), value) ||
            !std::isfinite(static_cast<double>(value))) {
            why = "--start needs NAME=VALUE pairs, not \"" + item + "\"";
            return false;
        }
        const std::string name = item.substr(0, equals);
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            why = "the model has no parameter \"" + name + "\"";
            return false;
        }
        // A name given twice is appended twice, in the order written.
        start.emplace_back(name, static_cast<double>(value));
        at = comma + 1;
    }
    return true;
}

std::string Number(double value) {
    return std::isfinite(value) ? ValueText(value) : std::string();
}

// The traces are fitted a few dozen at a time on both cores, their rows
// written in trace order as each group is done.
void FitBlock(const std::string& prefix, const TBlock& block, const TTraceFitRequest& request,
              const TDPoint* baseline, bool fixOffset, bool markedTraces, TQELProgress& progress) {
    // The names come from a new model instance; FitCommand has already refused any model
    // MakeFitModel cannot build.
    const std::vector<std::string> names = MakeFitModel(request.Model)->ParameterNames();
    const bool weighted = HasWeightedTau(request.Model);
    std::optional<TDPoint> offsetBaseline;
    // The offset's baseline is the --baseline window when given, else the block's own BaseRange;
    // without fixOffset it stays unset.
    if (fixOffset)
        offsetBaseline = baseline ? *baseline : block.BaseRange;
    constexpr std::int32_t Group = 64;
    std::string lines;
    // Traces are taken 64 at a time, and progress is stepped for each trace of a group before that
    // group is fitted.
    for (std::int32_t first = 0; first < block.Count(); first += Group) {
        std::vector<std::int32_t> traces;
        for (std::int32_t t = first; t < std::min(first + Group, block.Count()); ++t) {
            progress.StepProgress();
            if (!markedTraces || block.Items(t)->Marked)
                traces.push_back(t);
        }
        // fits[k] belongs to traces[k]; unmarked traces are not in the list, so they get no rows.
        const std::vector<std::optional<TTraceFit>> fits = FitTraces(block, traces, request, offsetBaseline);
        lines.clear();
        for (std::size_t k = 0; k < traces.size(); ++k) {
            const std::optional<TTraceFit>& fit = fits[k];
            const bool converged = fit && fit->Result.Converged;
            // The prefix already holds "file,block,"; the trace number is counted from 1.
            const std::string head = prefix + std::to_string(traces[k] + 1) + "," + request.Model + ",";
            // RSS is written whenever there is a fit, even an unconverged one; an absent fit
            // leaves it empty.
            const std::string tail = "," + (fit ? Number(fit->Result.RSS) : std::string()) + "," +
                                     (converged ? "true" : "false") + "\n";
            // One row per parameter; value and se are filled only for a converged fit, so a failed
            // trace still lists every parameter with empty fields and converged false.
            for (std::size_t p = 0; p < names.size(); ++p)
                lines += head + names[p] + "," + (converged ? Number(fit->Result.Values[p]) : "") + "," +
                         (converged ? Number(fit->Result.SE[p]) : "") + tail;
            // Models with a weighted tau add a "tau_w" row, whose se field is always empty.
            if (weighted)
                lines += head + "tau_w," + (converged && fit->WeightedTau ? Number(*fit->WeightedTau) : "") +
                         "," + tail;
        }
        // Each group is written as soon as it is fitted, so rows follow trace order and memory
        // holds one group's text.
        WriteOut(lines);
    }
}

} // namespace

int FitCommand(const std::vector<std::string>& files, const std::string& model,
               const std::string& windowText, const std::string& baselineText, bool fixOffset,
               const std::string& startText, bool markedTraces) {
    const auto fail = [](const std::string& why) {
        std::fprintf(stderr, "velmora-cli: %s\n", why.c_str());
        return ExitUsage;
    };
    const std::unique_ptr<TFitModel> fitModel = MakeFitModel(model);
    // The error lists every known model name, joined by commas.
    if (!fitModel) {
        std::string known;
        for (const std::string& name : FitModelNames())
            known += (known.empty() ? "" : ", ") + name;
        return fail("unknown model \"" + model + "\"; the models are " + known);
    }
    TDPoint window{0, 0}, baseline{0, 0};
    // The window is required; the baseline is optional, and when it is empty each block's own
    // baseline is used.
    if (!ParseTimePair(windowText, window))
        return fail("--window needs two times in ms as FROM,TO, not \"" + windowText + "\"");
    if (!baselineText.empty() && !ParseTimePair(baselineText, baseline))
        return fail("--baseline needs two times in ms as FROM,TO, not \"" + baselineText + "\"");
    TTraceFitRequest request;
    request.Model = model;
    request.From = window.X;
    request.To = window.Y;
    std::string why;
    // All checks finish before the header, so a bad start value, like a bad window, prints no
    // rows.
    if (!ParseStart(startText, fitModel->ParameterNames(), request.Start, why))
        return fail(why);
    WriteOut(FitHeader);
    return ForEachBlock(files, "Fitting", "fitted",
                        [&](const std::string& fileField, int number, const TBlock& block, TQELProgress& progress) {
                            // The prefix passed to FitBlock holds the file field and the block
                            // number from 1.
                            FitBlock(fileField + "," + std::to_string(number) + ",", block, request,
                                     baselineText.empty() ? nullptr : &baseline, fixOffset, markedTraces, progress);
                        });
}

} // namespace velmora::cli
