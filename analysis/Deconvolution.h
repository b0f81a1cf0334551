// Finding events by deconvolution (after Pernía-Andrade et al., 2012): the
// trace divided by the template in the frequency domain turns each event
// into a brief pulse at its onset; a band filter keeps the noise in check,
// and the pulses are found where the result stands out of its own noise,
// whose spread a Gaussian fitted to its all-points histogram gives.
#pragma once

#include "Events.h"

#include <cstdint>
#include <vector>

namespace velmora {

// The band the deconvolved trace keeps: a Gaussian low-pass with its
// -3 dB point at HighHz and, when LowHz is positive, less what a Gaussian
// low-pass with its -3 dB point at LowHz would keep (the slow drift).
struct TDeconvolutionBand {
    double LowHz = 1;
    double HighHz = 200;
};

// The trace deconvolved by shape (sampled every intervalMs), filtered to
// the band, as long as the trace. Worked in overlapping blocks whose edges
// are thrown away (each edge as long as four SDs of the band's slower
// kernel and the template together), so the blocks' working memory is a
// block's, not the trace's. Empty when the shape is empty or the interval
// no positive number.
std::vector<double> Deconvolve(const std::vector<double>& data, const std::vector<double>& shape,
                               double intervalMs, const TDeconvolutionBand& band);

// The centre and spread of a Gaussian fitted to the values' histogram:
// a parabola fitted by least squares to the logarithms of the counts of
// the bins holding at least a tenth of the fullest, which leaves the
// events' tail out. SD 0 when there is nothing to fit.
struct TGaussianFit {
    double Mean = 0;
    double Sd = 0;
};
TGaussianFit HistogramGaussian(const std::vector<double>& values);

// Events by deconvolution: where the deconvolved trace (turned over for
// downward events) rises above Mean + threshold × SD of its fitted
// Gaussian, the largest sample of each run, at least minGap samples apart;
// none closer to the trace's end than the template's rise to its peak.
std::vector<std::int32_t> DeconvolutionEvents(const std::vector<double>& data,
                                              const std::vector<double>& shape, double intervalMs,
                                              TEventDirection direction, double threshold,
                                              std::int32_t minGap,
                                              const TDeconvolutionBand& band = {});

} // namespace velmora
