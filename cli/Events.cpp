// velmora-cli events: the synaptic events of every trace of many
// recordings, found and measured as the analysis library finds them, as
// CSV on stdout, a row per event.
#include "CliStore.h"
#include "Commands.h"
#include "Output.h"

#include "Results.h"
#include "TraceEvents.h"

#include "qelProgress.h"
#include "qelSysUtils.h"

#include <cmath>
#include <cstdio>

namespace velmora::cli {

namespace {

constexpr const char* EventsHeader =
    "file,block,trace,event,onset_ms,peak_ms,amplitude,rise_ms,halfwidth_ms,decay_ms,area,"
    "interval_ms\n";

// A measure that is not finite is written as an empty CSV field, not as inf or nan.
std::string Number(double value) {
    return std::isfinite(value) ? ValueText(value) : std::string();
}

// A positive finite number, or "" when the text is none.
bool ParsePositive(const std::string& text, double& value) {
    Extended parsed = 0;
    // The !(parsed > 0) form also rejects NaN. On failure value is left as it was, so the search
    // keeps its default.
    if (!TryStrToFloat(text, parsed) || !std::isfinite(static_cast<double>(parsed)) || !(parsed > 0))
        return false;
    value = static_cast<double>(parsed);
    return true;
}

} // namespace

int EventsCommand(const std::vector<std::string>& files, const TEventOptions& options) {
    const auto fail = [](const std::string& why) {
        std::fprintf(stderr, "velmora-cli: %s\n", why.c_str());
        return ExitUsage;
    };
    TEventSearch search;
    const std::optional<TEventMethod> method = EventMethodOf(options.Method);
    if (!method)
        return fail("--method is template, deconvolution or threshold, not \"" + options.Method + "\"");
    search.Method = *method;
    // An empty option leaves the search's default value in place.
    if (!options.Rise.empty() && !ParsePositive(options.Rise, search.Kinetics.RiseMs))
        return fail("--rise needs a time in ms above 0, not \"" + options.Rise + "\"");
    if (!options.Decay.empty() && !ParsePositive(options.Decay, search.Kinetics.DecayMs))
        return fail("--decay needs a time in ms above 0, not \"" + options.Decay + "\"");
    // Checked after both are parsed, so a given value is also checked against the other's default:
    // a rise of 5 ms with the default 3 ms decay is refused.
    if (!(search.Kinetics.DecayMs > search.Kinetics.RiseMs))
        return fail("the decay must be slower than the rise");
    // Only the threshold method needs a level; the other methods take --threshold only when it is
    // given.
    if (search.Method == TEventMethod::Threshold && options.Threshold.empty())
        return fail("the threshold method needs --threshold, a level in the trace's units");
    if (!options.Threshold.empty() && !ParsePositive(options.Threshold, search.Threshold))
        return fail("--threshold needs a number above 0, not \"" + options.Threshold + "\"");
    if (options.Direction != "down" && options.Direction != "up")
        return fail("--direction is down or up, not \"" + options.Direction + "\"");
    search.Direction = options.Direction == "up" ? TEventDirection::Up : TEventDirection::Down;
    // The header is written only after every option has passed, so a usage error leaves stdout
    // empty.
    WriteOut(EventsHeader);
    return ForEachBlock(
        files, "Finding events in", "searched",
        [&](const std::string& fileField, int number, const TBlock& block, TQELProgress& progress) {
            for (int t = 0; t < block.Count(); ++t) {
                // Progress is stepped for every trace, including unmarked ones skipped below, to
                // match the per-trace total ForEachBlock set.
                progress.StepProgress();
                if (options.MarkedTraces && !block.Items(t)->Marked)
                    continue;
                const std::string head =
                    fileField + "," + std::to_string(number) + "," + std::to_string(t + 1) + ",";
                // A trace's rows are gathered and written in one call; a trace with no events
                // writes nothing.
                std::string lines;
                int event = 0;
                // Event numbers start at 1 in each trace.
                for (const TEventMeasure& m : FindTraceEvents(*block.Items(t), search))
                    lines += head + std::to_string(++event) + "," + Number(m.OnsetMs) + "," +
                             Number(m.PeakMs) + "," + Number(m.Amplitude) + "," + Number(m.RiseMs) +
                             "," + Number(m.HalfWidthMs) + "," + Number(m.DecayMs) + "," +
                             Number(m.Area) + "," + Number(m.IntervalMs) + "\n";
                WriteOut(lines);
            }
        });
}

} // namespace velmora::cli
