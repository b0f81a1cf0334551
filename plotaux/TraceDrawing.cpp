#include "TraceDrawing.h"

#include "qelFloat.h"

#include <QPainter>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <cstdio>
#include <cstring>
#include <limits>

namespace velmora {

namespace {

// Coordinates are first pulled into +-FarLimit (far beyond any screen, well
// inside double precision), then each segment is clipped to a box that
// reaches BoxMargin pixels beyond the cell, so every coordinate handed to
// the painter fits an int and lines keep their slope where they are seen.
constexpr double FarLimit = 1e12;
constexpr double BoxMargin = 1 << 20;
constexpr double IntLimit = 1 << 30;

std::int64_t SegmentTimeUs(const TTrace& trace, std::int32_t index) {
    // Same walk as TTrace::IndexToTime, but exact: the steps add up to at
    // most 2^31 and an interval is below 2^31, so the sum stays below 2^62.
    std::int64_t us = 0;
    std::int64_t left = index;
    const std::int32_t segments = trace.TimeCount();
    for (std::int32_t k = 0; k < segments && left > 0; ++k) {
        const TTimeSegment s = trace.Segment(k);
        const std::int64_t n =
            k == segments - 1 ? left : std::min<std::int64_t>(left, std::max(s.Points, 0));
        us += n * s.Interval;
        left -= n;
    }
    return us;
}

double SampleTimeMs(const TTrace& trace, std::int32_t index) {
    return static_cast<double>(
        BytesToExtended(trace.Times() + static_cast<std::size_t>(index) * ExtendedBytes));
}

template <class Stored> struct TPlainReader {
    const std::uint8_t* Base;
    double operator()(std::int32_t i) const {
        Stored value;
        std::memcpy(&value, Base + static_cast<std::size_t>(i) * sizeof(Stored), sizeof(Stored));
        return static_cast<double>(value);
    }
};

struct TExtendedReader {
    const std::uint8_t* Base;
    double operator()(std::int32_t i) const {
        return static_cast<double>(
            BytesToExtended(Base + static_cast<std::size_t>(i) * ExtendedBytes));
    }
};

struct TReal48Reader {
    const std::uint8_t* Base;
    double operator()(std::int32_t i) const {
        return static_cast<double>(
            Real48ToExtended(Base + static_cast<std::size_t>(i) * Real48Bytes));
    }
};

// Calls f with the reader that fits the trace's sample type; returns false
// for a type it does not know.
template <class F> bool WithReader(const TData& data, F&& f) {
    const auto* base = static_cast<const std::uint8_t*>(data.Data());
    switch (data.DataType() & 0x7F) {
    case dtSmallInt:
        f(TPlainReader<std::int16_t>{base});
        return true;
    case dtSingle:
        f(TPlainReader<float>{base});
        return true;
    case dtExtended:
        f(TExtendedReader{base});
        return true;
    case dtByte:
        f(TPlainReader<std::uint8_t>{base});
        return true;
    case dtReal48:
        f(TReal48Reader{base});
        return true;
    default:
        return false;
    }
}

double PullIn(double v) {
    return std::clamp(v, -FarLimit, FarLimit);
}
// The nearest pixel, halves rounded up. Every caller hands a value within
// +-IntLimit, so the truncation fits an int and floor is one comparison.
int Snap(double v) {
    const double u = v + 0.5;
    const int t = static_cast<int>(u);
    return t - (u < t);
}

struct TBox {
    double X0, Y0, X1, Y1;
};

TBox DrawableBox(const TDrawParams& p) {
    auto fit = [](double v) { return std::clamp(v, -IntLimit, IntLimit); };
    return {fit(p.Left - BoxMargin), fit(p.Top - BoxMargin),
            fit(double(p.Left) + p.CellWidth + BoxMargin),
            fit(double(p.Top) + p.CellHeight + BoxMargin)};
}

bool Inside(const TBox& box, double x, double y) {
    return x >= box.X0 && x <= box.X1 && y >= box.Y0 && y <= box.Y1;
}

// Liang-Barsky: clips the segment (x0,y0)-(x1,y1) to the box in place.
bool ClipSegment(const TBox& box, double& x0, double& y0, double& x1, double& y1) {
    if (Inside(box, x0, y0) && Inside(box, x1, y1))
        return true; // the common case, and what the cut below gives for it
    double t0 = 0, t1 = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - box.X0, box.X1 - x0, y0 - box.Y0, box.Y1 - y0};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] < 0)
                return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const double nx0 = x0 + t0 * dx, ny0 = y0 + t0 * dy;
    const double nx1 = x0 + t1 * dx, ny1 = y0 + t1 * dy;
    if (t0 > 0) {
        x0 = std::clamp(nx0, box.X0, box.X1);
        y0 = std::clamp(ny0, box.Y0, box.Y1);
    }
    if (t1 < 1) {
        x1 = std::clamp(nx1, box.X0, box.X1);
        y1 = std::clamp(ny1, box.Y0, box.Y1);
    }
    return true;
}

// Last stage: turns the points into integer polylines for the sink. Points
// inside the box pass unchanged (snapped); a segment that leaves the box is
// cut at its edge and the polyline broken there, so nothing is ever joined
// across the box.
template <class Sink> class TPathBuilder {
public:
    TPathBuilder(const TBox& box, Sink& sink) : FBox(box), FSink(sink) {}

    void Add(double x, double y) {
        // An open line ends at a point inside the box: a next point inside
        // it extends the line as it is.
        if (FOpen && Inside(FBox, x, y)) {
            FPrevX = x;
            FPrevY = y;
            FSingle = false;
            Emit(x, y);
            return;
        }
        x = PullIn(x);
        y = PullIn(y);
        if (!FHasPrev) {
            FPrevX = x;
            FPrevY = y;
            FHasPrev = true;
            return;
        }
        FSingle = false;
        const double prevX = FPrevX, prevY = FPrevY;
        FPrevX = x;
        FPrevY = y;
        double x0 = prevX, y0 = prevY, x1 = x, y1 = y;
        if (!ClipSegment(FBox, x0, y0, x1, y1)) {
            Break();
            return;
        }
        // Unless the start was cut, it is the end of the previous segment,
        // already emitted.
        if (!FOpen || x0 != prevX || y0 != prevY) {
            Break();
            Emit(x0, y0);
        }
        Emit(x1, y1);
        if (x1 != x || y1 != y)
            Break();
    }

    // A pixel column's four points (first, the two extremes, last) at
    // once: while the line is open and all four lie inside the box, no
    // segment between them can be cut, so they go to the sink as they are.
    void AddColumn(double x, double first, double low, double high, double xLast, double last) {
        if (FOpen && Inside(FBox, x, first) && Inside(FBox, x, low) && Inside(FBox, x, high) &&
            Inside(FBox, xLast, last)) {
            const int column = Snap(x), columnLast = Snap(xLast);
            if (column == columnLast) {
                FSink.Column(column, Snap(first), Snap(low), Snap(high), Snap(last));
            } else {
                FSink.Point(QPoint(column, Snap(first)));
                FSink.Point(QPoint(column, Snap(low)));
                FSink.Point(QPoint(column, Snap(high)));
                FSink.Point(QPoint(columnLast, Snap(last)));
            }
            FPrevX = xLast;
            FPrevY = last;
            FSingle = false;
            return;
        }
        Add(x, first);
        Add(x, low);
        Add(x, high);
        Add(xLast, last);
    }

    void Finish() {
        if (FHasPrev && FSingle && Inside(FBox, FPrevX, FPrevY))
            Emit(FPrevX, FPrevY);
        Break();
    }

private:
    void Emit(double x, double y) {
        FSink.Point(QPoint(Snap(x), Snap(y)));
        FOpen = true;
    }
    void Break() {
        if (FOpen)
            FSink.Break();
        FOpen = false;
    }

    TBox FBox;
    Sink& FSink;
    bool FHasPrev = false, FSingle = true, FOpen = false;
    double FPrevX = 0, FPrevY = 0;
};

// Middle stage for long traces: consecutive samples that share a pixel
// column become at most four points in their order (first, the two
// extremes, last). Their vertical segments cover exactly the column's
// min..max, and the joins between columns are the full line's own
// segments, so the pixels match those of every segment drawn; it holds for
// any order of x, so a time table that runs backwards is drawn right too.
template <class Next> class TEnvelope {
public:
    explicit TEnvelope(Next& next) : FNext(next) {}

    void Add(double x, double y) {
        const double column = std::floor(PullIn(x) + 0.5);
        if (FCount > 0 && column != FColumn)
            Flush();
        if (FCount == 0) {
            FColumn = column;
            FFirst = FMin = FMax = {x, y, 0};
        } else {
            if (y < FMin.Y)
                FMin = {x, y, FCount};
            if (y > FMax.Y)
                FMax = {x, y, FCount};
        }
        FLast = {x, y, FCount};
        ++FCount;
    }

    void Finish() {
        if (FCount > 0)
            Flush();
    }

private:
    struct TSample {
        double X, Y;
        std::int64_t Pos;
    };

    void Flush() {
        const TSample* early = FMin.Pos <= FMax.Pos ? &FMin : &FMax;
        const TSample* late = early == &FMin ? &FMax : &FMin;
        std::int64_t lastPos = -1;
        for (const TSample* s : {static_cast<const TSample*>(&FFirst), early, late,
                                 static_cast<const TSample*>(&FLast)}) {
            if (s->Pos == lastPos)
                continue;
            FNext.Add(s->X, s->Y);
            lastPos = s->Pos;
        }
        FCount = 0;
    }

    Next& FNext;
    double FColumn = 0;
    std::int64_t FCount = 0;
    TSample FFirst{}, FMin{}, FMax{}, FLast{};
};

// Steps through the abscissas of consecutive samples in O(1) each, giving
// bit for bit what TTraceMapping::Abscissa gives.
class TAbscissaCursor {
public:
    TAbscissaCursor(const TTraceMapping& map, std::int32_t index) : FMap(map), FIndex(index) {
        if (!map.UsesSegments())
            return;
        const TTrace& trace = map.Trace();
        const std::int32_t segments = trace.TimeCount();
        std::int64_t left = index;
        for (FSegment = 0; FSegment < segments; ++FSegment) {
            const TTimeSegment s = trace.Segment(FSegment);
            const std::int64_t points = FSegment == segments - 1
                                            ? std::numeric_limits<std::int64_t>::max()
                                            : std::max(s.Points, 0);
            FInterval = s.Interval;
            if (left < points) {
                FStepsLeft = points - left;
                break;
            }
            FUs += points * s.Interval;
            left -= points;
        }
        FUs += left * FInterval;
    }

    double Value() const {
        if (!FMap.UsesSegments())
            return FMap.Abscissa(FIndex);
        return FMap.TimeLast() > 0 ? static_cast<double>(FUs) / FMap.TimeLast() : 0.0;
    }

    void Next() {
        ++FIndex;
        if (!FMap.UsesSegments())
            return;
        FUs += FInterval;
        if (--FStepsLeft > 0)
            return;
        const TTrace& trace = FMap.Trace();
        const std::int32_t segments = trace.TimeCount();
        while (++FSegment < segments) {
            const TTimeSegment s = trace.Segment(FSegment);
            FInterval = s.Interval;
            FStepsLeft = FSegment == segments - 1 ? std::numeric_limits<std::int64_t>::max()
                                                  : std::max(s.Points, 0);
            if (FStepsLeft > 0)
                return;
        }
    }

private:
    const TTraceMapping& FMap;
    std::int32_t FIndex;
    std::int32_t FSegment = 0;
    std::int64_t FUs = 0;
    std::int64_t FInterval = 0;
    std::int64_t FStepsLeft = 0;
};

std::int32_t SpeedCap(const TDrawParams& params) {
    return std::max<std::int32_t>(params.SpeedPoints, 2);
}

// One pass over the visited samples into the given stage.
template <class Stage>
void Walk(const TTraceMapping& map, TIndexRange range, const TDrawParams& params, Stage& stage) {
    const bool thin = params.SpeedMode && range.Size() > SpeedCap(params);
    const std::vector<std::int32_t> picked =
        thin ? SpeedIndices(map.Trace(), range, params) : std::vector<std::int32_t>();
    WithReader(map.Trace(), [&](auto read) {
        auto feed = [&](double x, double y) {
            if (!std::isnan(x) && !std::isnan(y))
                stage.Add(x, y);
        };
        if (thin) {
            for (const std::int32_t i : picked)
                feed(map.X(i), map.YOfValue(read(i)));
            return;
        }
        TAbscissaCursor cursor(map, range.First);
        for (std::int32_t i = range.First; i <= range.Last; ++i, cursor.Next())
            feed(map.X0() + map.X1() * cursor.Value(), map.YOfValue(read(i)));
    });
}

#if defined(__SSE2__)
__m128i Load(const std::int16_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The lowest (highest) of the eight lanes, in every lane: folded in halves,
// in the registers.
__m128i SpreadMin(__m128i v) {
    v = _mm_min_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_min_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = _mm_min_epi16(v, _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_shuffle_epi32(v, 0);
}
__m128i SpreadMax(__m128i v) {
    v = _mm_max_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_max_epi16(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = _mm_max_epi16(v, _mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_shuffle_epi32(v, 0);
}
int Lane0(__m128i v) {
    return static_cast<std::int16_t>(_mm_cvtsi128_si32(v));
}

// Lane by lane extremes of p[0..n), n >= 32. Four independent pairs of
// running extremes keep the processor's vector units busy instead of
// waiting on one chain. The loop is unrolled, and for a constant n (a
// multiple of 32, inlined) wholly, leaving no exit to mispredict; the rest
// after the last full 32 goes eight at a time, the last eight ending at n:
// a sample seen twice cannot change an extreme, and a pixel column's few
// leftover samples no longer go one by one.
[[gnu::always_inline]] inline void LaneExtremes(const std::int16_t* p, std::int32_t n,
                                                __m128i& lo, __m128i& hi) {
    __m128i lo0 = Load(p), lo1 = Load(p + 8), lo2 = Load(p + 16), lo3 = Load(p + 24);
    __m128i hi0 = lo0, hi1 = lo1, hi2 = lo2, hi3 = lo3;
    std::int32_t i = 32;
#pragma GCC unroll 16
    for (; i + 32 <= n; i += 32) {
        const __m128i v0 = Load(p + i), v1 = Load(p + i + 8), v2 = Load(p + i + 16),
                      v3 = Load(p + i + 24);
        lo0 = _mm_min_epi16(lo0, v0);
        hi0 = _mm_max_epi16(hi0, v0);
        lo1 = _mm_min_epi16(lo1, v1);
        hi1 = _mm_max_epi16(hi1, v1);
        lo2 = _mm_min_epi16(lo2, v2);
        hi2 = _mm_max_epi16(hi2, v2);
        lo3 = _mm_min_epi16(lo3, v3);
        hi3 = _mm_max_epi16(hi3, v3);
    }
    for (; i < n; i += 8) {
        const __m128i v = Load(p + std::min(i, n - 8));
        lo0 = _mm_min_epi16(lo0, v);
        hi0 = _mm_max_epi16(hi0, v);
    }
    lo = _mm_min_epi16(_mm_min_epi16(lo0, lo1), _mm_min_epi16(lo2, lo3));
    hi = _mm_max_epi16(_mm_max_epi16(hi0, hi1), _mm_max_epi16(hi2, hi3));
}
#endif

// Widens mn..mx to the samples p[0..n): eight lanes at a time where the
// processor has them (every x86-64 does), one at a time otherwise.
void MinMax(const std::int16_t* p, std::int32_t n, int& mn, int& mx) {
#if defined(__SSE2__)
    if (n >= 32) {
        __m128i lo, hi;
        LaneExtremes(p, n, lo, hi);
        mn = std::min(mn, Lane0(SpreadMin(lo)));
        mx = std::max(mx, Lane0(SpreadMax(hi)));
        return;
    }
#endif
    for (std::int32_t i = 0; i < n; ++i) {
        mn = std::min<int>(mn, p[i]);
        mx = std::max<int>(mx, p[i]);
    }
}

// The same for single-precision samples known to be finite, four lanes at
// a time where the processor has them.
void MinMax(const float* p, std::int32_t n, float& mn, float& mx) {
    std::int32_t i = 0;
#if defined(__SSE2__)
    if (n >= 16) {
        __m128 lo = _mm_loadu_ps(p), hi = lo;
        for (; i + 4 <= n; i += 4) {
            const __m128 v = _mm_loadu_ps(p + i);
            lo = _mm_min_ps(lo, v);
            hi = _mm_max_ps(hi, v);
        }
        alignas(16) float l[4], h[4];
        _mm_store_ps(l, lo);
        _mm_store_ps(h, hi);
        mn = std::min({mn, l[0], l[1], l[2], l[3]});
        mx = std::max({mx, h[0], h[1], h[2], h[3]});
    }
#endif
    for (; i < n; ++i) {
        mn = std::min(mn, p[i]);
        mx = std::max(mx, p[i]);
    }
}

// True when every sample of p[0..n) is a finite number: v - v is 0 for
// those and NaN for NaN and the infinities, and NaN spreads through a sum.
bool AllFinite(const float* p, std::int32_t n) {
    std::int32_t i = 0;
#if defined(__SSE2__)
    __m128 sum = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4) {
        const __m128 v = _mm_loadu_ps(p + i);
        sum = _mm_add_ps(sum, _mm_sub_ps(v, v));
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, sum);
    if (lanes[0] != 0 || lanes[1] != 0 || lanes[2] != 0 || lanes[3] != 0)
        return false;
#endif
    for (; i < n; ++i)
        if (!std::isfinite(p[i]))
            return false;
    return true;
}

// The first place of value in p[0..n), known to be there.
std::int32_t FirstIndexOf(const std::int16_t* p, std::int32_t n, int value) {
    std::int32_t i = 0;
#if defined(__SSE2__)
    const __m128i v = _mm_set1_epi16(static_cast<short>(value));
    const auto hits = [p, v](std::int32_t at) { return _mm_cmpeq_epi16(Load(p + at), v); };
    // Thirty-two samples a look, then eight, then one.
    for (; i + 32 <= n; i += 32)
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(hits(i), hits(i + 8)),
                                           _mm_or_si128(hits(i + 16), hits(i + 24)))) != 0)
            break;
    for (; i + 8 <= n; i += 8)
        if (_mm_movemask_epi8(hits(i)) != 0)
            break;
#endif
    while (i < n - 1 && p[i] != value)
        ++i;
    return i;
}

// The extremes of p[0..n) and their first places, in one pass over the
// samples: the pass runs in chunks, remembers the chunk where each running
// extreme last improved (the first chunk that holds it), and looks for the
// places only in those two chunks, which are still in the cache. A chunk
// that improves neither extreme costs one comparison of its lanes with the
// running extremes; only a chunk that improves one is folded.
void FindExtremes(const std::int16_t* p, std::int32_t n, std::int32_t& atMin, std::int32_t& atMax) {
    constexpr std::int32_t Chunk = 512;
    int mn = p[0], mx = p[0];
    std::int32_t minChunk = 0, maxChunk = 0, c = 0;
#if defined(__SSE2__)
    __m128i runMin = _mm_set1_epi16(p[0]), runMax = runMin;
    for (; c + Chunk <= n; c += Chunk) {
        __m128i lo, hi;
        LaneExtremes(p + c, Chunk, lo, hi);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi16(lo, runMin),
                                           _mm_cmpgt_epi16(hi, runMax))) == 0)
            continue;
        lo = SpreadMin(lo);
        hi = SpreadMax(hi);
        if (_mm_movemask_epi8(_mm_cmplt_epi16(lo, runMin)) != 0) {
            runMin = lo;
            minChunk = c;
        }
        if (_mm_movemask_epi8(_mm_cmpgt_epi16(hi, runMax)) != 0) {
            runMax = hi;
            maxChunk = c;
        }
    }
    mn = Lane0(runMin);
    mx = Lane0(runMax);
#endif
    for (; c < n; c += Chunk) {
        int cmn = p[c], cmx = p[c];
        MinMax(p + c, std::min(Chunk, n - c), cmn, cmx);
        if (cmn < mn) {
            mn = cmn;
            minChunk = c;
        }
        if (cmx > mx) {
            mx = cmx;
            maxChunk = c;
        }
    }
    atMin = minChunk + FirstIndexOf(p + minChunk, std::min(Chunk, n - minChunk), mn);
    atMax = maxChunk + FirstIndexOf(p + maxChunk, std::min(Chunk, n - maxChunk), mx);
}

// The lowest and highest finite stored sample of [first, last]; false when
// there is none.
bool StoredRange(const TTrace& trace, std::int32_t first, std::int32_t last, double& lo,
                 double& hi) {
    lo = std::numeric_limits<double>::infinity();
    hi = -lo;
    if ((trace.DataType() & 0x7F) == dtSmallInt && first <= last) {
        int mn = 32767, mx = -32768;
        MinMax(static_cast<const std::int16_t*>(trace.Data()) + first, last - first + 1, mn, mx);
        lo = mn;
        hi = mx;
        return true;
    }
    WithReader(trace, [&](auto read) {
        for (std::int32_t i = first; i <= last; ++i) {
            const double v = read(i);
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
    });
    return lo <= hi;
}

// How values map to a cell's height: b = (v - mid) * k. An empty range is
// widened as FindBlockMinMax widens it; a range that is no number gives
// k = 0, so the trace lies flat on the middle.
void RangeNormalisation(Extended yMin, Extended yMax, Extended& mid, Extended& k) {
    mid = (yMax + yMin) / 2;
    Extended range = yMax - yMin;
    if (range == 0)
        range = 2;
    k = 0;
    if (std::isfinite(mid) && std::isfinite(range))
        k = 1 / range;
    else
        mid = 0;
}

// The envelope of a long int16 trace whose samples run left to right (a
// segment table with positive intervals, a positive time scale), column by
// column: each column's first sample is found by bisection on the mapping,
// its extremes by a plain min/max loop over the stored samples. The points
// are those the general envelope would give (first, extremes, last); their
// order inside a column does not change a pixel, since all of them snap to
// the column's x.
template <class Stage, class Sample>
bool WalkColumnsOf(const TTraceMapping& map, TIndexRange range, Stage& stage, const Sample* data) {
    const TTrace& trace = map.Trace();
    // With one segment, the usual case, a sample's time is index x interval,
    // the very product SegmentTimeUs forms: the abscissa comes out bit for
    // bit the same without walking the segment table.
    const bool oneSegment = trace.TimeCount() == 1 && map.TimeLast() > 0;
    const std::int64_t interval = oneSegment ? trace.Segment(0).Interval : 0;
    // A column's search and its points look at the same few samples again
    // (one column's end is the next one's start), so each abscissa is
    // worked out once and kept in a slot of its own for a while.
    std::int64_t keptIndex[4] = {-1, -1, -1, -1};
    double keptX[4] = {};
    const auto x = [&](std::int32_t i) {
        const std::size_t slot = static_cast<std::size_t>(i) & 3;
        if (keptIndex[slot] != i) {
            keptIndex[slot] = i;
            keptX[slot] =
                oneSegment
                    ? map.X0() + map.X1() * (static_cast<double>(i * interval) / map.TimeLast())
                    : map.X(i);
        }
        return keptX[slot];
    };
    const auto column = [&](std::int32_t i) { return std::floor(PullIn(x(i)) + 0.5); };
    std::int32_t start = range.First;
    std::int64_t width = 1; // samples in the column before
    while (start <= range.Last) {
        const double c = column(start);
        const auto beyond = [&](std::int64_t i) {
            return i > range.Last || column(static_cast<std::int32_t>(i)) > c;
        };
        // The first sample beyond this column. Columns of a regular trace
        // hold nearly the same number of samples, so the search starts at
        // the width of the column before and gallops away from it: mostly
        // two looks a column instead of a bisection of the whole trace.
        std::int64_t lo = start + 1, hi = std::int64_t(range.Last) + 1;
        const std::int64_t guess = std::min(start + width, hi);
        if (beyond(guess)) {
            hi = guess;
            for (std::int64_t step = 1; hi - step > start; step *= 2) {
                if (!beyond(hi - step)) {
                    lo = hi - step + 1;
                    break;
                }
                hi -= step;
            }
        } else {
            lo = guess + 1;
            for (std::int64_t step = 1; lo < hi; step *= 2) {
                if (beyond(guess + step)) {
                    hi = std::min(guess + step, hi);
                    break;
                }
                lo = guess + step + 1;
            }
        }
        while (lo < hi) {
            const std::int64_t mid = lo + (hi - lo) / 2;
            if (beyond(mid))
                hi = mid;
            else
                lo = mid + 1;
        }
        const auto end = static_cast<std::int32_t>(lo);
        width = end - start;
        auto mn = static_cast<std::conditional_t<std::is_same_v<Sample, float>, float, int>>(data[start]);
        auto mx = mn;
        MinMax(data + start, end - start, mn, mx);
        stage.AddColumn(x(start), map.YOfValue(data[start]), map.YOfValue(mn), map.YOfValue(mx),
                        x(end - 1), map.YOfValue(data[end - 1]));
        start = end;
    }
    return true;
}

template <class Stage> bool WalkColumns(const TTraceMapping& map, TIndexRange range, Stage& stage) {
    const TTrace& trace = map.Trace();
    if (!map.UsesSegments() || !(map.X1() > 0))
        return false;
    for (std::int32_t k = 0; k < trace.TimeCount(); ++k)
        if (trace.Segment(k).Interval <= 0)
            return false;
    switch (trace.DataType() & 0x7F) {
    case dtSmallInt:
        return WalkColumnsOf(map, range, stage, static_cast<const std::int16_t*>(trace.Data()));
    case dtSingle: {
        // A sample that is no finite number breaks the line, which only the
        // general walk knows how to draw (a live mean of float sweeps is
        // the usual float trace here, and it has none).
        const auto* data = static_cast<const float*>(trace.Data());
        return AllFinite(data + range.First, range.Size()) &&
               WalkColumnsOf(map, range, stage, data);
    }
    default:
        return false;
    }
}

template <class Sink> void BuildPath(const TTrace& trace, const TDrawParams& params, Sink& sink) {
    const TTraceMapping map(trace, params);
    if (!map.Valid())
        return;
    const TIndexRange range = VisibleRange(trace, params);
    if (range.Empty())
        return;
    TPathBuilder<Sink> path(DrawableBox(params), sink);
    const std::int32_t visited =
        params.SpeedMode ? std::min(range.Size(), SpeedCap(params)) : range.Size();
    if (visited > 2 * std::int64_t(params.CellWidth) && !params.SpeedMode &&
        WalkColumns(map, range, path)) {
        // drawn column by column
    } else if (visited > 2 * std::int64_t(params.CellWidth)) {
        TEnvelope<TPathBuilder<Sink>> envelope(path);
        Walk(map, range, params, envelope);
        envelope.Finish();
    } else {
        Walk(map, range, params, path);
    }
    path.Finish();
}

struct TCollectSink {
    std::vector<std::vector<QPoint>> Lines;
    std::vector<QPoint> Current;
    void Point(QPoint p) { Current.push_back(p); }
    void Column(int x, int first, int low, int high, int last) {
        Current.insert(Current.end(), {{x, first}, {x, low}, {x, high}, {x, last}});
    }
    void Break() {
        if (!Current.empty())
            Lines.push_back(std::move(Current));
        Current.clear();
    }
};

// Writes one-pixel-wide vertical spans straight into the painter's image,
// where nothing could make the raster engine's stroke of the same line
// differ: an RGB32 or premultiplied image at scale 1, no transformation,
// an opaque solid pen of width 0 or 1 (a thinner one is drawn faded)
// with caps, drawn over what is there, and a
// clip of one rectangle. A span then is exactly its pixels inside the
// clip, and writing them costs a fraction of stroking a line. Otherwise
// the spans are stroked like every other line.
class TSpanWriter {
public:
    explicit TSpanWriter(QPainter& painter) {
        QPaintDevice* device = painter.device();
        if (!device || device->devType() != QInternal::Image || !painter.isActive())
            return;
        auto* image = static_cast<QImage*>(device);
        const QPen pen = painter.pen();
        const QColor color = pen.color();
        const bool plain =
            (image->format() == QImage::Format_RGB32 ||
             image->format() == QImage::Format_ARGB32_Premultiplied) &&
            image->devicePixelRatio() == 1 && painter.combinedTransform().isIdentity() &&
            painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
            painter.opacity() == 1 && pen.style() == Qt::SolidLine &&
            pen.brush().style() == Qt::SolidPattern && pen.capStyle() != Qt::FlatCap &&
            (pen.widthF() == 0 || pen.widthF() == 1) && color.alpha() == 255;
        if (!plain)
            return;
        FImage = FClip = image->rect();
        if (painter.hasClipping()) {
            const QRegion clip = painter.clipRegion();
            if (clip.rectCount() > 1)
                return;
            FClip &= clip.boundingRect();
        }
        // The image the painter was begun on is already detached: its
        // buffer is the one the raster engine writes, reached without
        // another detach.
        FBits = const_cast<uchar*>(image->constBits());
        FStride = image->bytesPerLine();
        FColor = color.rgba();
    }

    bool Usable() const { return FBits != nullptr; }

    void Span(int x, int y0, int y1) {
        if (x < FClip.left() || x > FClip.right())
            return;
        y0 = std::max(y0, FClip.top());
        y1 = std::min(y1, FClip.bottom());
        for (int y = y0; y <= y1; ++y)
            reinterpret_cast<QRgb*>(FBits + y * FStride)[x] = FColor;
    }

    // A line steeper than 45 degrees, pixel for pixel as the raster
    // engine's aliased stroke with caps draws it: one pixel a row from the
    // upper end to the lower, the column stepped in 16.16 fixed point from
    // a start that leans half a step toward the line's slope, and pixels
    // outside the clip left out. False, drawing nothing, for a line that is
    // not steep or has an end outside the image: the engine would clip
    // that one in floating point first, so it is left to the engine.
    bool Steep(int x0, int y0, int x1, int y1) {
        const auto onImage = [this](int x, int y) {
            return x >= FImage.left() && x <= FImage.right() && y >= FImage.top() &&
                   y <= FImage.bottom();
        };
        if (std::abs(x1 - x0) >= std::abs(y1 - y0) || !onImage(x0, y0) || !onImage(x1, y1))
            return false;
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const std::int64_t step = (std::int64_t(x1 - x0) << 16) / (y1 - y0);
        std::int64_t x =
            (std::int64_t(x0) << 16) - (step >> 1) + (((step > 0 ? 64 : 32) * step) >> 6);
        // Rows outside the clip are stepped over at once; the columns run
        // monotonically, so when both ends lie inside the clip every pixel
        // between does, and the loop needs no test of its own.
        const int top = std::max(y0, FClip.top()), bottom = std::min(y1, FClip.bottom());
        if (top > bottom)
            return true;
        x += step * (top - y0);
        const int first = static_cast<int>(x >> 16),
                  last = static_cast<int>((x + step * (bottom - top)) >> 16);
        const bool inside = std::min(first, last) >= FClip.left() &&
                            std::max(first, last) <= FClip.right();
        uchar* row = FBits + top * FStride;
        for (int y = top; y <= bottom; ++y, x += step, row += FStride) {
            const int column = static_cast<int>(x >> 16);
            if (inside || (column >= FClip.left() && column <= FClip.right()))
                reinterpret_cast<QRgb*>(row)[column] = FColor;
        }
        return true;
    }

private:
    uchar* FBits = nullptr;
    qsizetype FStride = 0;
    QRect FImage, FClip;
    QRgb FColor = 0;
};

// Strokes each polyline as its separate segments. A segment drawn alone
// covers both its end pixels whatever the direction it runs in, so the
// trace is exactly the union of its segments; drawPolyline would instead
// drop or add end pixels depending on the segments before, and a column's
// envelope could not reproduce that. Two savings keep the pixels the same:
// a run of points in one pixel column covers that column from its lowest
// to its highest point whatever their order, so it is drawn as that one
// span; and a join between neighbouring columns is left out when every
// pixel it could touch (its rows, in either column) already lies in both
// spans of their own. A long trace so costs about one span a column
// instead of four lines. Where spans are written into the image, so are
// steep joins (the thinned lines of speed mode are mostly such).
struct TPaintSink {
    struct TRun {
        int X, Lo, Hi, First, Last;
    };
    QPainter& Painter;
    TSpanWriter Spans;
    std::vector<TRun> Runs;
    std::vector<QLine> Lines;
    void Point(QPoint p) { Column(p.x(), p.y(), p.y(), p.y(), p.y()); }
    // Four points of one pixel column in their order, in one step: a run
    // of its own, or the column's run so far widened.
    void Column(int x, int first, int low, int high, int last) {
        const int lo = std::min(std::min(first, last), std::min(low, high));
        const int hi = std::max(std::max(first, last), std::max(low, high));
        if (!Runs.empty() && Runs.back().X == x) {
            TRun& run = Runs.back();
            run.Lo = std::min(run.Lo, lo);
            run.Hi = std::max(run.Hi, hi);
            run.Last = last;
        } else {
            Runs.push_back({x, lo, hi, first, last});
        }
    }
    void Break() {
        Lines.clear();
        for (std::size_t i = 0; i < Runs.size(); ++i) {
            const TRun& run = Runs[i];
            if (run.Hi != run.Lo) {
                if (Spans.Usable())
                    Spans.Span(run.X, run.Lo, run.Hi);
                else
                    Lines.emplace_back(run.X, run.Lo, run.X, run.Hi);
            }
            if (i + 1 == Runs.size())
                break;
            const TRun& next = Runs[i + 1];
            // A one-pixel run draws no span of its own: its joins draw it.
            const bool covered = std::abs(next.X - run.X) == 1 && run.Hi != run.Lo &&
                                 next.Hi != next.Lo &&
                                 std::min(run.Last, next.First) >= std::max(run.Lo, next.Lo) &&
                                 std::max(run.Last, next.First) <= std::min(run.Hi, next.Hi);
            if (!covered && !(Spans.Usable() && Spans.Steep(run.X, run.Last, next.X, next.First)))
                Lines.emplace_back(run.X, run.Last, next.X, next.First);
        }
        if (!Lines.empty())
            Painter.drawLines(Lines.data(), static_cast<int>(Lines.size()));
        else if (Runs.size() == 1 && Runs.front().Hi == Runs.front().Lo)
            Painter.drawPoint(Runs.front().X, Runs.front().Lo); // collapsed to one pixel
        Runs.clear();
    }
};

} // namespace

TTraceMapping::TTraceMapping(const TTrace& trace, const TDrawParams& params) : FTrace(trace) {
    const std::int32_t count = trace.Count();
    const bool finiteView = std::isfinite(params.ViewScale.X) &&
                            std::isfinite(params.ViewScale.Y) &&
                            std::isfinite(params.ViewShift.X) && std::isfinite(params.ViewShift.Y);
    if (count <= 0 || params.CellWidth <= 0 || params.CellHeight <= 0 || !finiteView ||
        DataTypeSize(trace.DataType()) == 0)
        return;
    FValid = true;

    // The time of the last sample normalises the abscissa; a time base that
    // does not give a positive one (none, damaged, a single sample) is
    // replaced by the index so the trace still spans its cell.
    if (params.ViewMode != 1 && trace.TimeCount() == -1) {
        const double last = SampleTimeMs(trace, count - 1);
        if (std::isfinite(last) && last > 0) {
            FTimeKind = TimePerSample;
            FTimeLast = last;
        }
    } else if (params.ViewMode != 1 && trace.TimeCount() > 0) {
        const std::int64_t last = SegmentTimeUs(trace, count - 1);
        if (last > 0) {
            FTimeKind = TimeSegments;
            FTimeLast = static_cast<double>(last);
        }
    }
    if (FTimeKind == TimeIndex)
        FTimeLast = count - 1;

    const Extended width = params.CellWidth, height = params.CellHeight;
    FX1 = static_cast<double>(width * params.ViewScale.X);
    FX0 = static_cast<double>(params.Left + width * params.ViewShift.X);

    // b = (v - mid) * k; k is 0 when there is no range to normalise by, so
    // the trace lies flat on the middle.
    Extended mid = 0, k = 0;
    if (params.ViewMode == 2 || params.ViewMode == 3) {
        double lo = 0, hi = 0;
        StoredRange(trace, 0, count - 1, lo, hi);
        if (lo < hi) {
            mid = (Extended(lo) + hi) / 2;
            k = 1 / (Extended(hi) - lo);
        } else if (lo == hi) {
            mid = lo;
        }
        if (params.ViewMode == 3)
            k = -k;
    } else {
        RangeNormalisation(params.YMin, params.YMax, mid, k);
    }
    // Upward is the physical value's up: a negative scale turns the stored
    // samples over.
    if (trace.Scale < 0)
        k = -k;
    FY1 = static_cast<double>(-height * params.ViewScale.Y * k);
    FY0 = static_cast<double>(params.Top + height * (0.5L - params.ViewShift.Y) +
                              height * params.ViewScale.Y * k * mid);
    if (!std::isfinite(FY0) || !std::isfinite(FY1) || !std::isfinite(FX0) || !std::isfinite(FX1))
        FValid = false;
}

double TTraceMapping::TimeOf(std::int32_t index) const {
    switch (FTimeKind) {
    case TimeSegments:
        return static_cast<double>(SegmentTimeUs(FTrace, index));
    case TimePerSample:
        return SampleTimeMs(FTrace, index);
    default:
        return index;
    }
}

double TTraceMapping::XOfTime(double ms) const {
    double t = ms; // in the mapping's own time units
    if (FTimeKind == TimeSegments) {
        t = ms * 1000;
    } else if (FTimeKind == TimeIndex) {
        // The fractional index of the time, between the samples around it
        // (beyond the ends along the first or last step).
        const std::int32_t count = FTrace.Count();
        if (count < 2)
            return FX0;
        std::int32_t i = 0;
        FTrace.TimeToIndex(i, ms);
        i = std::clamp<std::int32_t>(i, 0, count - 1);
        const double at = static_cast<double>(FTrace.IndexToTime(i));
        const std::int32_t j = (ms >= at && i + 1 < count) || i == 0 ? i + 1 : i - 1;
        const double step = static_cast<double>(FTrace.IndexToTime(j)) - at;
        t = i + (step != 0 ? (ms - at) / step * (j - i) : 0.0);
    }
    return FX0 + FX1 * (FTimeLast > 0 ? t / FTimeLast : 0.0);
}

double TTraceMapping::YOfPhysical(double value) const {
    const auto scale = static_cast<double>(FTrace.Scale);
    return scale != 0 ? YOfValue(value / scale) : YOfValue(0);
}

double TTraceMapping::Abscissa(std::int32_t index) const {
    return FTimeLast > 0 ? TimeOf(index) / FTimeLast : 0.0;
}

double TTraceMapping::Value(std::int32_t index) const {
    double value = std::numeric_limits<double>::quiet_NaN();
    WithReader(FTrace, [&](auto read) { value = read(index); });
    return value;
}

QPoint TTraceMapping::Point(std::int32_t index) const {
    const double x = X(index), y = Y(index);
    if (std::isnan(x) || std::isnan(y))
        return {0, 0};
    auto fit = [](double v) { return std::clamp(v, -IntLimit, IntLimit); };
    return {Snap(fit(x)), Snap(fit(y))};
}

TIndexRange VisibleRange(const TTrace& trace, const TDrawParams& params) {
    const TTraceMapping map(trace, params);
    if (!map.Valid())
        return {};
    const std::int32_t count = trace.Count();
    // Column c holds the x with c - 0.5 <= x < c + 0.5.
    const double leftEdge = params.Left - 0.5;
    const double rightEdge = double(params.Left) + params.CellWidth - 0.5;
    if (map.X1() == 0) {
        const double x = map.X(0);
        return x >= leftEdge && x < rightEdge ? TIndexRange{0, count - 1} : TIndexRange{};
    }
    const bool rising = map.X1() > 0;
    auto before = [&](std::int32_t i) {
        const double x = map.X(i);
        return rising ? x < leftEdge : x >= rightEdge;
    };
    auto after = [&](std::int32_t i) {
        const double x = map.X(i);
        return rising ? x >= rightEdge : x < leftEdge;
    };
    // First index for which the predicate holds, assuming it holds from
    // there on; on a table that is not monotonic this still ends.
    auto bisect = [count](auto holds) {
        std::int32_t lo = 0, hi = count;
        while (lo < hi) {
            const std::int32_t mid = lo + (hi - lo) / 2;
            if (holds(mid))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    };
    const std::int32_t start = bisect([&](std::int32_t i) { return !before(i); });
    const std::int32_t end = bisect(after);
    if (start == count || end == 0)
        return {};
    const std::int32_t first = std::max(start - 1, 0), last = std::min(end, count - 1);
    return {std::min(first, last), std::max(first, last)};
}

std::vector<std::int32_t> SpeedIndices(const TTrace& trace, TIndexRange range,
                                       const TDrawParams& params) {
    std::vector<std::int32_t> indices;
    if (range.Empty())
        return indices;
    const std::int32_t cap = SpeedCap(params);
    if (!params.SpeedMode || range.Size() <= cap) {
        for (std::int32_t i = range.First; i <= range.Last; ++i)
            indices.push_back(i);
        return indices;
    }
    // Both ends stay, so the line still enters and leaves the cell; the
    // samples between them fall into buckets that each give their lowest
    // and highest sample, in the order they were recorded, so a spike of a
    // single sample is drawn at its full height however far it is thinned.
    indices.reserve(static_cast<std::size_t>(cap));
    indices.push_back(range.First);
    const std::int32_t from = range.First + 1;
    const std::int64_t inner = range.Size() - 2;
    const std::int32_t buckets = (cap - 2) / 2;
    const auto bounds = [&](std::int32_t b) {
        return from + static_cast<std::int32_t>(inner * b / std::max(buckets, 1));
    };
    const auto push = [&](std::int32_t lo, std::int32_t hi) {
        if (lo < 0)
            return;
        indices.push_back(std::min(lo, hi));
        if (hi != lo)
            indices.push_back(std::max(lo, hi));
    };
    if ((trace.DataType() & 0x7F) == dtSmallInt) {
        const auto* data = static_cast<const std::int16_t*>(trace.Data());
        for (std::int32_t b = 0; b < buckets; ++b) {
            const std::int32_t lo = bounds(b), n = bounds(b + 1) - lo;
            if (n <= 0)
                continue;
            std::int32_t atMin = 0, atMax = 0;
            FindExtremes(data + lo, n, atMin, atMax);
            push(lo + atMin, lo + atMax);
        }
    } else {
        WithReader(trace, [&](auto read) {
            for (std::int32_t b = 0; b < buckets; ++b) {
                std::int32_t atMin = -1, atMax = -1;
                double mn = 0, mx = 0;
                for (std::int32_t i = bounds(b); i < bounds(b + 1); ++i) {
                    const double v = read(i);
                    if (std::isnan(v))
                        continue;
                    if (atMin < 0 || v < mn) {
                        mn = v;
                        atMin = i;
                    }
                    if (atMax < 0 || v > mx) {
                        mx = v;
                        atMax = i;
                    }
                }
                push(atMin, atMax);
            }
        });
    }
    indices.push_back(range.Last);
    return indices;
}

bool ClipSegmentToRect(double left, double top, double right, double bottom, double& x0,
                       double& y0, double& x1, double& y1) {
    return ClipSegment(TBox{left, top, right, bottom}, x0, y0, x1, y1);
}

std::vector<std::vector<QPoint>> TracePolylines(const TTrace& trace, const TDrawParams& params) {
    TCollectSink sink;
    BuildPath(trace, params, sink);
    return std::move(sink.Lines);
}

void DrawTrace(QPainter& painter, const TTrace& trace, const TDrawParams& params) {
    if (params.CellWidth <= 0 || params.CellHeight <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(QRect(params.Left, params.Top, params.CellWidth, params.CellHeight),
                        Qt::IntersectClip);
    TPaintSink sink{painter, TSpanWriter(painter), {}, {}};
    sink.Runs.reserve(2 * static_cast<std::size_t>(params.CellWidth) + 8);
    sink.Lines.reserve(sink.Runs.capacity());
    BuildPath(trace, params, sink);
    painter.restore();
}

double NiceStep(double span, int maxTicks) {
    if (!(span > 0) || !std::isfinite(span) || maxTicks < 1)
        return 0;
    const double raw = span / maxTicks;
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (;;) {
        for (const double m : {1.0, 2.0, 5.0})
            if (m * power >= raw * (1 - 1e-12))
                return m * power;
        power *= 10;
    }
}

std::string AxisNumber(double value, double step) {
    const int decimals =
        step > 0 ? std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 12) : 0;
    // Zero reads "0" on every axis, never "-0" or "0.0".
    if (std::fabs(value) < step * 1e-6)
        return "0";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

namespace {

// Round values from lo to hi, placed by toPixel and kept where they fall
// inside [first, last].
std::vector<TAxisTick> RoundTicks(double lo, double hi, int maxTicks, double first, double last,
                                  auto toPixel) {
    std::vector<TAxisTick> ticks;
    if (lo > hi)
        std::swap(lo, hi);
    const double step = NiceStep(hi - lo, maxTicks);
    if (!(step > 0))
        return ticks;
    const double k0 = std::ceil(lo / step - 1e-9), k1 = std::floor(hi / step + 1e-9);
    if (!(k1 - k0 < 1000))
        return ticks;
    for (double k = k0; k <= k1; ++k) {
        const double value = k * step;
        const double pixel = toPixel(value);
        if (!std::isfinite(pixel) || pixel < first - 0.5 || pixel > last + 0.5)
            continue;
        ticks.push_back({Snap(std::clamp(pixel, first, last)), value, AxisNumber(value, step)});
    }
    return ticks;
}

// Factor from the mapping's time units to the unit the axis shows, and that
// unit's name.
double TimeFactor(const TTraceMapping& map, double spanInUnits, std::string& unit) {
    if (!map.UsesSegments() && !map.UsesSampleTimes()) {
        unit = "samples";
        return 1;
    }
    double factor = map.UsesSegments() ? 1e-3 : 1; // to ms
    unit = "ms";
    if (spanInUnits * factor >= 5000) {
        factor *= 1e-3;
        unit = "s";
    }
    return factor;
}

} // namespace

TCellAxes CellAxes(const TTrace& trace, const TDrawParams& params, const std::string& units,
                   int maxValueTicks, int maxTimeTicks) {
    TCellAxes axes;
    const bool normalised = params.ViewMode == 2 || params.ViewMode == 3;
    axes.ValueUnit = normalised ? "normalised" : units;
    const TTraceMapping map(trace, params);
    if (!map.Valid())
        return axes;
    const double left = params.Left, right = double(params.Left) + params.CellWidth - 1;
    const double top = params.Top, bottom = double(params.Top) + params.CellHeight - 1;

    // x = X0 + X1 * t / TimeLast, t in the mapping's own time units.
    if (map.X1() != 0 && map.TimeLast() > 0) {
        const double perUnit = map.X1() / map.TimeLast();
        const double t0 = (left - map.X0()) / perUnit, t1 = (right - map.X0()) / perUnit;
        const double factor = TimeFactor(map, std::fabs(t1 - t0), axes.TimeUnit);
        axes.TimeTicks = RoundTicks(t0 * factor, t1 * factor, maxTimeTicks, left, right,
                                    [&](double v) { return map.X0() + perUnit * v / factor; });
    } else {
        TimeFactor(map, 0, axes.TimeUnit);
    }

    // y = Y0 + Y1 * stored, physical = stored * Scale.
    const double scale = static_cast<double>(trace.Scale);
    if (!normalised && map.Y1() != 0 && scale != 0 && std::isfinite(scale)) {
        const double perValue = map.Y1() / scale;
        const double v0 = (bottom - map.Y0()) / perValue, v1 = (top - map.Y0()) / perValue;
        axes.ValueTicks = RoundTicks(v0, v1, maxValueTicks, top, bottom,
                                     [&](double v) { return map.Y0() + perValue * v; });
    } else if (normalised && map.Y1() != 0) {
        // The trace's own range is -0.5 .. 0.5 of the normalised ordinate
        // b, drawn at y = middle - height * scale * b. The axis reads
        // 0 .. 1 from its lowest to its highest value (Positive), or 0 at
        // the top to -1 at the bottom, the picture turned over (Negative).
        const double height = params.CellHeight, scaleY = params.ViewScale.Y;
        const double middle = params.Top + height * (0.5 - params.ViewShift.Y);
        const double offset = params.ViewMode == 2 ? 0.5 : -0.5; // n = b + offset
        const auto pixelOf = [&](double n) { return middle - height * scaleY * (n - offset); };
        const double n0 = (middle - bottom) / (height * scaleY) + offset;
        const double n1 = (middle - top) / (height * scaleY) + offset;
        axes.ValueTicks = RoundTicks(n0, n1, maxValueTicks, top, bottom, pixelOf);
    }
    return axes;
}

TSampleProbe ProbeSample(const TTrace& trace, const TDrawParams& params, double x) {
    TSampleProbe probe;
    const TTraceMapping map(trace, params);
    if (!map.Valid() || !std::isfinite(x))
        return probe;
    const std::int32_t count = trace.Count();
    // The first sample at or beyond x in drawing order, then the nearer of
    // it and the one before.
    const bool rising = map.X1() >= 0;
    std::int32_t lo = 0, hi = count;
    while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (rising ? map.X(mid) >= x : map.X(mid) <= x)
            hi = mid;
        else
            lo = mid + 1;
    }
    std::int32_t index = std::min(lo, count - 1);
    if (index > 0 && std::fabs(map.X(index - 1) - x) <= std::fabs(map.X(index) - x))
        --index;
    probe.Valid = true;
    probe.Index = index;
    probe.Time = map.TimeOf(index) * TimeFactor(map, 0, probe.TimeUnit);
    probe.Value = map.Value(index) * static_cast<double>(trace.Scale);
    return probe;
}

void FitView(const TBlock& block, int viewMode, TFPoint& scale, TFPoint& shift, TFitRoom room) {
    // Texts that would take most of a small box leave it a fifth at least.
    room.Top = std::clamp(room.Top, 0.0, 0.9);
    room.Bottom = std::clamp(room.Bottom, 0.0, 0.9);
    if (room.Top + room.Bottom > 0.8) {
        const double shrink = 0.8 / (room.Top + room.Bottom);
        room.Top *= shrink;
        room.Bottom *= shrink;
    }
    const double span = 1 - room.Top - room.Bottom;
    // The middle of the free part, above or below the cell's middle.
    const double lift = (room.Bottom - room.Top) / 2;
    scale = {1, static_cast<float>(span)};
    shift = {0, static_cast<float>(lift)};
    if (viewMode == 2 || viewMode == 3)
        return; // every trace is normalised to its own range, -0.5 .. 0.5
    // The same reading of the block's range as the mapping's; a range that
    // is no number is fitted as if it were 1.
    Extended midX = 0, kX = 0;
    RangeNormalisation(block.YMin, block.YMax, midX, kX);
    const double mid = static_cast<double>(midX), k = kX != 0 ? static_cast<double>(kX) : 1.0;
    // The extent of the normalised ordinates b = (v - mid) * k of every
    // trace, each turned over as the mapping turns it under a negative
    // scale.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (int t = 0; t < block.Count(); ++t) {
        const TTrace& trace = *block.Items(t);
        double a = 0, b = 0;
        if (trace.Count() > 0 && DataTypeSize(trace.DataType()) != 0 &&
            StoredRange(trace, 0, trace.Count() - 1, a, b)) {
            const double sign = trace.Scale < 0 ? -1 : 1;
            const double ba = sign * (a - mid) * k, bb = sign * (b - mid) * k;
            lo = std::min({lo, ba, bb});
            hi = std::max({hi, ba, bb});
        }
    }
    if (!(lo <= hi))
        return;
    // y = top + height * (0.5 - shift) - height * scale * b puts the middle
    // of lo .. hi at the middle of the free part.
    const double scaleY = hi > lo ? span / (hi - lo) : 1.0;
    const double shiftY = lift - scaleY * (lo + hi) / 2;
    if (std::isfinite(scaleY) && std::isfinite(shiftY))
        scale.Y = static_cast<float>(scaleY), shift.Y = static_cast<float>(shiftY);
}

bool DrawsInside(const TBlock& block, const TDrawParams& params) {
    for (int t = 0; t < block.Count(); ++t) {
        const TTrace& trace = *block.Items(t);
        const TTraceMapping map(trace, params);
        if (!map.Valid())
            continue;
        const TIndexRange range = VisibleRange(trace, params);
        double lo = 0, hi = 0;
        if (range.Empty() || !StoredRange(trace, range.First, range.Last, lo, hi))
            continue;
        // The line runs through every row between its lowest and highest
        // point, so it shows when that span meets the cell's rows.
        const double ya = map.YOfValue(lo), yb = map.YOfValue(hi);
        const double top = params.Top - 0.5, bottom = double(params.Top) + params.CellHeight - 0.5;
        if (std::max(ya, yb) >= top && std::min(ya, yb) < bottom)
            return true;
    }
    return false;
}

} // namespace velmora
