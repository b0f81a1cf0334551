// Finding synaptic events by template matching: the bi-exponential shape
// of an event, and the detection criterion of Clements and Bekkers (1997),
// which at each sample fits the template, scaled and offset, to the stretch
// of trace that starts there and divides the fitted scale by the standard
// error of that fit. An event is where the criterion crosses a threshold.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace velmora {

// The time constants of an event's rise and decay; the defaults suit an
// excitatory postsynaptic current.
struct TEventKinetics {
    double RiseMs = 0.5;
    double DecayMs = 3.0;
};

// When exp(-t/decay) - exp(-t/rise) peaks after the onset; 0 when the
// constants are not two different positive numbers.
double BiexpPeakMs(const TEventKinetics& kinetics);

// The shape exp(-t/decay) - exp(-t/rise) scaled to a peak of 1, sampled
// every intervalMs from the onset (t = 0) on for lengthMs. Empty when the
// constants or the interval are no positive numbers.
std::vector<double> BiexpTemplate(const TEventKinetics& kinetics, double intervalMs,
                                  double lengthMs);

// The template that matching slides: exp(-t/decay) - exp(-t/rise) as it
// stands, its coefficient 1 and so its peak below 1 (0.58 for the default
// kinetics). The criterion divides the scale fitted to this shape by the
// fit's error, as Clements and Bekkers fitted theirs, so their threshold
// of 4 keeps its meaning: an event is found when its amplitude stands
// about 4 × the peak (2.3 noise SDs for the defaults) out of the noise.
std::vector<double> MatchingTemplate(const TEventKinetics& kinetics, double intervalMs,
                                     double lengthMs);

enum class TEventDirection { Down, Up };

// What a window's fit of the template scores: Clements and Bekkers' scale
// over the fit's standard error, or the correlation coefficient of the
// template and the window (Jonas et al., 1993), -1 to 1.
enum class TMatchScore { ScaleOverError, Correlation };

// The criterion at every sample i where the template fits (i + template
// length <= samples): the template fitted to data[i ..] by least squares
// as scale × template + offset, and scale divided by the standard error
// of that fit (or the correlation coefficient of template and window),
// turned over for downward events so an event in the direction sought is
// positive. The data's sums slide along the trace and
// the template's products with it come from the frequency domain, so the
// cost grows as n log(template length). A perfect fit gives a very large
// criterion, never a division by zero.
std::vector<double> DetectionCriterion(const std::vector<double>& data,
                                       const std::vector<double>& shape, TEventDirection direction,
                                       TMatchScore score = TMatchScore::ScaleOverError);

// The samples where criterion rises above threshold: in each run above
// it, the sample where it is largest, and of two such closer than minGap
// samples only the larger.
std::vector<std::int32_t> CriterionEvents(const std::vector<double>& criterion, double threshold,
                                          std::int32_t minGap);

// Events by template matching, one after the other: each event found (the
// largest criterion of a run above threshold, at least minGap samples
// from every other) is fitted, taken out of the trace, and the criterion
// of the windows that hold it worked out again, so a large event's decay
// is not taken for another event, and an event that the next one spoilt
// the fit of is still found.
std::vector<std::int32_t> TemplateEvents(std::vector<double> data, const std::vector<double>& shape,
                                         TEventDirection direction, double threshold,
                                         std::int32_t minGap,
                                         TMatchScore score = TMatchScore::ScaleOverError);

// Events by a level: where data (turned over for downward events) rises
// more than level above its running baseline (the mean of the baselineN
// samples before), the first sample over it; the next event only after
// it has fallen back under rearm. For large events and spikes.
std::vector<std::int32_t> ThresholdEvents(const std::vector<double>& data, TEventDirection direction,
                                          double level, double rearm, std::int32_t baselineN);

} // namespace velmora
