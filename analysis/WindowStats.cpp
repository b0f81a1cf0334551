/*
 * Computes a window's count, sum and first extremes by walking the runs ForEachRun yields and
 * dispatching on each run's sample type. 16-bit runs go through SmallIntRun, eight lanes at a time
 * under SSE2 then a scalar tail, and SmallIntFirstEqual locates a new extreme. Byte runs are
 * summed as integers beside GeneralRun, which reads floating types one sample at a time. Integer
 * sums stay in one int64 until the end, and stats.Count, raised after each run, tells the handlers
 * whether a run is the window's first.
 */
#include "WindowStats.h"

#include "Samples.h"
#include "qelFloat.h"

#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora {

namespace {

std::int16_t SmallIntAt(const std::uint8_t* p) {
    // Little-endian read that needs no alignment; the unsigned value is cast back to signed, so
    // bytes FF FF read as -1.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
}

// The sum, smallest and largest of a run of 16-bit samples.
void SmallIntRun(const std::uint8_t* p, std::int32_t n, std::int64_t& sum, std::int16_t& lo,
                 std::int16_t& hi) {
    std::int32_t i = 0;
    // Starting at the opposite limits lets the first sample replace both; an empty run returns lo
    // at the int16 maximum and hi at its minimum.
    std::int16_t mn = std::numeric_limits<std::int16_t>::max();
    std::int16_t mx = std::numeric_limits<std::int16_t>::min();
    std::int64_t total = 0;
#if defined(__SSE2__)
    // A run holds at most 2^16 samples: each 32-bit lane of the pair sums
    // gathers at most 2^13 pairs of at most 2^16, well inside its range.
    __m128i vmin = _mm_set1_epi16(mn), vmax = _mm_set1_epi16(mx), pairs = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * std::size_t(i)));
        vmin = _mm_min_epi16(vmin, v);
        vmax = _mm_max_epi16(vmax, v);
        // madd with ones adds each pair of neighbouring 16-bit samples into one 32-bit lane, so
        // the four lanes together hold the block's sum.
        pairs = _mm_add_epi32(pairs, _mm_madd_epi16(v, ones));
    }
    // The lane results are spilled to aligned arrays and reduced in scalar code; the loop below
    // then takes the last n mod 8 samples, or all of them without SSE2.
    alignas(16) std::int16_t mins[8], maxs[8];
    alignas(16) std::int32_t sums[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(mins), vmin);
    _mm_store_si128(reinterpret_cast<__m128i*>(maxs), vmax);
    _mm_store_si128(reinterpret_cast<__m128i*>(sums), pairs);
    for (int k = 0; k < 8; ++k) {
        mn = std::min(mn, mins[k]);
        mx = std::max(mx, maxs[k]);
    }
    for (int k = 0; k < 4; ++k)
        total += sums[k];
#endif
    for (; i < n; ++i) {
        const std::int16_t v = SmallIntAt(p + 2 * std::size_t(i));
        mn = std::min(mn, v);
        mx = std::max(mx, v);
        total += v;
    }
    // sum is added to, not set, so the caller's integer total runs across every run of the window.
    sum += total;
    lo = mn;
    hi = mx;
}

// The first sample of a run of 16-bit samples equal to value, eight at a
// time: a run that holds a new extreme is scanned again for it, and a
// drifting recording has many of them.
std::int32_t SmallIntFirstEqual(const std::uint8_t* p, std::int32_t n, std::int16_t value) {
    std::int32_t i = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(value);
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * std::size_t(i)));
        if (const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(v, wanted)))
            return i + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
    }
#endif
    for (; i < n; ++i)
        if (SmallIntAt(p + 2 * std::size_t(i)) == value)
            return i;
    // 0 when nothing matches; the callers pass the run's own minimum or maximum.
    return 0;
}

// Any type, one sample at a time: the first extreme as comparisons find it.
template <class TRead>
void GeneralRun(TRead read, const TSampleRun& run, TWindowStats& stats, Extended& sum) {
    for (std::int32_t i = 0; i < run.Count; ++i) {
        const Extended v = read(i);
        sum += v;
        // The window's very first sample seeds both extremes; later samples replace them only when
        // strictly smaller or larger, so ties keep the earlier position.
        if (stats.Count == 0 && i == 0) {
            stats.Min = stats.Max = v;
            stats.MinPos = stats.MaxPos = run.First;
            continue;
        }
        if (v < stats.Min) {
            stats.Min = v;
            stats.MinPos = run.First + i;
        }
        if (v > stats.Max) {
            stats.Max = v;
            stats.MaxPos = run.First + i;
        }
    }
}

} // namespace

TWindowStats WindowStats(const TTrace& trace, std::int32_t lo, std::int32_t hi) {
    TWindowStats stats;
    Extended sum = 0;
    std::int64_t integerSum = 0;
    ForEachRun(trace, lo, hi, [&](const TSampleRun& run) {
        const std::uint8_t* p = run.Bytes;
        switch (run.DataType) {
        case dtSmallInt: {
            std::int16_t mn = 0, mx = 0;
            SmallIntRun(p, run.Count, integerSum, mn, mx);
            // The strict comparison keeps an earlier run's extreme on a tie, and only a run that
            // changes an extreme is scanned again for its position.
            if (stats.Count == 0 || mn < stats.Min) {
                stats.Min = mn;
                stats.MinPos = run.First + SmallIntFirstEqual(p, run.Count, mn);
            }
            if (stats.Count == 0 || mx > stats.Max) {
                stats.Max = mx;
                stats.MaxPos = run.First + SmallIntFirstEqual(p, run.Count, mx);
            }
            break;
        }
        case dtByte: {
            const auto read = [p](std::int32_t i) { return p[i]; };
            for (std::int32_t i = 0; i < run.Count; ++i)
                integerSum += p[i];
            // Byte sums already go to the integer total, so GeneralRun's sum is discarded to avoid
            // counting them twice.
            Extended ignored = 0;
            GeneralRun(read, run, stats, ignored);
            break;
        }
        case dtSingle:
            GeneralRun(
                [p](std::int32_t i) {
                    float f;
                    std::memcpy(&f, p + 4 * std::size_t(i), sizeof f);
                    return static_cast<Extended>(f);
                },
                run, stats, sum);
            break;
        case dtExtended:
            GeneralRun([p](std::int32_t i) { return BytesToExtended(p + ExtendedBytes * std::size_t(i)); },
                       run, stats, sum);
            break;
        case dtReal48:
            GeneralRun([p](std::int32_t i) { return Real48ToExtended(p + Real48Bytes * std::size_t(i)); },
                       run, stats, sum);
            break;
        // Other types add nothing to the sum or the extremes yet still count toward Count.
        default:
            break;
        }
        stats.Count += run.Count;
    });
    stats.Sum = sum + static_cast<Extended>(integerSum);
    return stats;
}

} // namespace velmora
