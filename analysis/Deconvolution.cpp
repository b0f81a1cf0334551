#include "Deconvolution.h"

#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace velmora {

namespace {

constexpr std::size_t MinBlockSamples = std::size_t(1) << 15;
// A block's largest size: a high-pass edge so low that its margins would
// need more is cut to this (the drift it leaves is slower than any block).
constexpr std::size_t MaxBlockSamples = std::size_t(1) << 22;

// A Gaussian low-pass's gain at f, -3 dB at edge: exp(-f² ln2 / 2 edge²).
double GaussianGain(double f, double edge) {
    return std::exp(-f * f * std::log(2.0) / (2 * edge * edge));
}

double BandGain(double f, const TDeconvolutionBand& band) {
    double gain = 1;
    if (band.HighHz > 0)
        gain *= GaussianGain(f, band.HighHz);
    if (band.LowHz > 0)
        gain *= 1 - GaussianGain(f, band.LowHz);
    return gain;
}

} // namespace

std::vector<double> Deconvolve(const std::vector<double>& data, const std::vector<double>& shape,
                               double intervalMs, const TDeconvolutionBand& band) {
    if (shape.empty() || !(intervalMs > 0) || data.empty())
        return {};
    // What a block's edges throw away must hold the band's own reach: a
    // Gaussian whose -3 dB point is f has a kernel of SD √ln2 / (2π f) in
    // time, four of which the margin holds, for the high-pass edge (the
    // longer one), and the template's length on top. Blocks are eight
    // margins long, so at most a quarter of each is thrown away.
    const double edgeHz = band.LowHz > 0 ? band.LowHz : band.HighHz;
    const double reachMs =
        edgeHz > 0 ? 4 * std::sqrt(std::log(2.0)) / (2 * std::numbers::pi * edgeHz) * 1000 : 0;
    const double wanted = std::ceil(reachMs / intervalMs) + double(shape.size());
    std::size_t block = MinBlockSamples;
    while (block < MaxBlockSamples && double(block) < 8 * wanted)
        block *= 2;
    const std::size_t margin = std::min(static_cast<std::size_t>(wanted), block / 4);
    // Real samples: half the spectrum holds it all, and both directions
    // take the real transform's shorter path.
    Eigen::FFT<double> fft;
    fft.SetFlag(Eigen::FFT<double>::HalfSpectrum);
    // The filter over the template's spectrum, once; bins where the
    // template has no power keep nothing.
    std::vector<double> padded(block, 0.0);
    std::copy_n(shape.begin(), std::min(shape.size(), block), padded.begin());
    std::vector<std::complex<double>> kernel;
    fft.fwd(kernel, padded);
    const double hzPerBin = 1000.0 / (intervalMs * double(block));
    for (std::size_t k = 0; k < kernel.size(); ++k) {
        const double f = double(std::min(k, block - k)) * hzPerBin;
        const double power = std::norm(kernel[k]);
        kernel[k] = power > 0 ? BandGain(f, band) * std::conj(kernel[k]) / power
                              : std::complex<double>(0);
    }
    std::vector<double> out(data.size(), 0.0), piece(block), result(block);
    std::vector<std::complex<double>> spectrum;
    // Each block keeps only its middle, so what the circular transform
    // wraps round from one edge to the other is thrown away. The trace is
    // taken as its first sample before it and its last after it, so its
    // own ends lie in a block's middle too.
    const auto size = static_cast<std::ptrdiff_t>(data.size());
    const auto edge = static_cast<std::ptrdiff_t>(margin);
    const auto step = static_cast<std::ptrdiff_t>(block - 2 * margin);
    for (std::ptrdiff_t start = -edge; start + edge < size; start += step) {
        for (std::size_t j = 0; j < block; ++j)
            piece[j] = data[static_cast<std::size_t>(
                std::clamp<std::ptrdiff_t>(start + static_cast<std::ptrdiff_t>(j), 0, size - 1))];
        fft.fwd(spectrum, piece);
        for (std::size_t k = 0; k < spectrum.size(); ++k)
            spectrum[k] *= kernel[k];
        fft.inv(result, spectrum);
        const std::ptrdiff_t to = std::min(start + edge + step, size);
        std::copy(result.begin() + edge, result.begin() + (to - start),
                  out.begin() + (start + edge));
    }
    return out;
}

TGaussianFit HistogramGaussian(const std::vector<double>& values) {
    TGaussianFit fit;
    if (values.size() < 3)
        return fit;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    if (!(*hi > *lo) || !std::isfinite(*hi - *lo))
        return fit;
    constexpr int Bins = 400;
    const double width = (*hi - *lo) / Bins;
    std::vector<double> counts(Bins, 0.0);
    for (const double v : values)
        counts[std::min(static_cast<std::size_t>((v - *lo) / width), std::size_t(Bins - 1))] += 1;
    const double most = *std::max_element(counts.begin(), counts.end());
    // ln(count) = a + b x + c x², x the bin's centre; c < 0 for a Gaussian.
    // s[k] sums x^k, r[k] sums x^k · y.
    double s[5] = {}, r[3] = {};
    for (int b = 0; b < Bins; ++b) {
        if (counts[std::size_t(b)] < most / 10)
            continue;
        const double x = *lo + (b + 0.5) * width, y = std::log(counts[std::size_t(b)]);
        double power = 1;
        for (int k = 0; k < 5; ++k) {
            s[k] += power;
            if (k < 3)
                r[k] += power * y;
            power *= x;
        }
    }
    // Normal equations of the parabola, by Cramer's rule.
    const auto det3 = [](double a, double b, double c, double d, double e, double f, double g,
                         double h, double i) {
        return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    };
    const double d = det3(s[0], s[1], s[2], s[1], s[2], s[3], s[2], s[3], s[4]);
    if (d == 0)
        return fit;
    const double b = det3(s[0], r[0], s[2], s[1], r[1], s[3], s[2], r[2], s[4]) / d;
    const double c = det3(s[0], s[1], r[0], s[1], s[2], r[1], s[2], s[3], r[2]) / d;
    if (!(c < 0))
        return fit;
    fit.Mean = -b / (2 * c);
    fit.Sd = std::sqrt(-1 / (2 * c));
    return fit;
}

std::vector<std::int32_t> DeconvolutionEvents(const std::vector<double>& data,
                                              const std::vector<double>& shape, double intervalMs,
                                              TEventDirection direction, double threshold,
                                              std::int32_t minGap, const TDeconvolutionBand& band) {
    std::vector<double> deconvolved = Deconvolve(data, shape, intervalMs, band);
    if (direction == TEventDirection::Down)
        for (double& v : deconvolved)
            v = -v;
    const TGaussianFit noise = HistogramGaussian(deconvolved);
    if (!(noise.Sd > 0))
        return {};
    for (double& v : deconvolved)
        v = (v - noise.Mean) / noise.Sd;
    std::vector<std::int32_t> events = CriterionEvents(deconvolved, threshold, minGap);
    // An event needs the template's rise to its peak within the trace: a
    // pulse closer to the end than that is the edge's, the trace having
    // been taken as its last sample beyond it.
    const auto peak = static_cast<std::int64_t>(std::max_element(shape.begin(), shape.end()) - shape.begin());
    const auto last = static_cast<std::int64_t>(data.size()) - 1 - peak;
    events.erase(std::find_if(events.begin(), events.end(), [last](std::int32_t i) { return i > last; }),
                 events.end());
    return events;
}

} // namespace velmora
