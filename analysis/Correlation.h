// The dot product of a short shape with every stretch of a long trace,
// in the frequency domain: what template matching and deconvolution spend
// their time on.
#pragma once

#include <vector>

namespace velmora {

// out[i] = sum over j of shape[j] * data[i + j], for every i where the
// shape fits (data.size() - shape.size() + 1 values; none when it does not
// fit). Computed by overlap-save: blocks of a few times the shape's length
// go through Eigen's FFT (kissfft, double precision), so the cost grows as
// n log(shape length), and the memory as the block, not the trace.
std::vector<double> SlidingDotProducts(const std::vector<double>& data,
                                       const std::vector<double>& shape);

} // namespace velmora
