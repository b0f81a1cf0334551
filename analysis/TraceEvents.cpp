#include "TraceEvents.h"

#include "Deconvolution.h"
#include "Samples.h"

#include <cmath>

namespace velmora {

std::optional<TEventMethod> EventMethodOf(const std::string& name) {
    if (name == "template")
        return TEventMethod::Template;
    if (name == "deconvolution")
        return TEventMethod::Deconvolution;
    if (name == "threshold")
        return TEventMethod::Threshold;
    return std::nullopt;
}

std::vector<TEventMeasure> FindTraceEvents(const TTrace& trace, const TEventSearch& search) {
    if (trace.Count() < 2 || trace.TimeCount() < 1 || trace.Segment(0).Interval <= 0)
        return {};
    const double dt = static_cast<double>(trace.Segment(0).Interval) / 1000; // µs to ms
    std::vector<double> data = StoredValues(trace, 0, trace.Count() - 1);
    const double scale = static_cast<double>(trace.Scale);
    for (double& v : data)
        v *= scale;
    const auto gap = static_cast<std::int32_t>(std::lround(search.MinIntervalMs / dt));
    const double decay = search.Kinetics.DecayMs;
    std::vector<std::int32_t> onsets;
    switch (search.Method) {
    case TEventMethod::Template:
        onsets = TemplateEvents(data, BiexpTemplate(search.Kinetics, dt, 5 * decay),
                                search.Direction, search.Threshold, gap);
        break;
    case TEventMethod::Deconvolution:
        onsets = DeconvolutionEvents(data, BiexpTemplate(search.Kinetics, dt, 10 * decay), dt,
                                     search.Direction, search.Threshold, gap);
        break;
    case TEventMethod::Threshold:
        onsets = ThresholdEvents(data, search.Direction, search.Threshold, search.Threshold / 2,
                                 static_cast<std::int32_t>(std::lround(10 / dt)));
        break;
    }
    TEventMeasureSettings settings;
    settings.Kinetics = search.Kinetics;
    return MeasureEvents(data, dt, onsets, search.Direction, settings);
}

} // namespace velmora
