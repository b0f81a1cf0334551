#include "Correlation.h"

#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <complex>

namespace velmora {

std::vector<double> SlidingDotProducts(const std::vector<double>& data,
                                       const std::vector<double>& shape) {
    const std::size_t n = shape.size();
    if (n == 0 || data.size() < n)
        return {};
    std::vector<double> out(data.size() - n + 1);
    // Short shapes are summed directly: a transform would cost more.
    if (n <= 16) {
        for (std::size_t i = 0; i < out.size(); ++i) {
            double sum = 0;
            for (std::size_t j = 0; j < n; ++j)
                sum += shape[j] * data[i + j];
            out[i] = sum;
        }
        return out;
    }
    // Blocks of a power of two at least four shapes long; each yields
    // block - n + 1 outputs, the convolution with the reversed shape
    // that no wrap-around touches.
    std::size_t block = 1024;
    while (block < 4 * n)
        block *= 2;
    const std::size_t step = block - n + 1;
    // Real samples: half the spectrum holds it all, and both directions
    // take the real transform's shorter path.
    Eigen::FFT<double> fft;
    fft.SetFlag(Eigen::FFT<double>::HalfSpectrum);
    std::vector<double> reversed(block, 0.0);
    std::reverse_copy(shape.begin(), shape.end(), reversed.begin());
    std::vector<std::complex<double>> kernel, spectrum;
    fft.fwd(kernel, reversed);
    std::vector<double> piece(block), result(block);
    for (std::size_t start = 0; start < out.size(); start += step) {
        const std::size_t have = std::min(block, data.size() - start);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(start), have, piece.begin());
        std::fill(piece.begin() + static_cast<std::ptrdiff_t>(have), piece.end(), 0.0);
        fft.fwd(spectrum, piece);
        for (std::size_t k = 0; k < spectrum.size(); ++k)
            spectrum[k] *= kernel[k];
        fft.inv(result, spectrum);
        const std::size_t count = std::min(step, out.size() - start);
        std::copy_n(result.begin() + static_cast<std::ptrdiff_t>(n - 1), count,
                    out.begin() + static_cast<std::ptrdiff_t>(start));
    }
    return out;
}

} // namespace velmora
