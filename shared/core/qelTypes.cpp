/*
 * Holds typed sample arrays and the traces and blocks built on them. TData keeps Count samples of
 * one element type in a byte buffer that is either its own malloc'ed memory or a window into a
 * shared file mapping; count changes go through SetCount, which clamps to MaxCount and calls
 * Resize, and a resize of a mapped array moves the samples into memory of its own. Values pass in
 * and out as Extended through Get and Put, which encode each type's bytes. TTrace adds a time
 * table, either one Extended per sample (time count -1) or a list of interval/points segments, and
 * converts between times and indices. TBlock owns a list of traces and tells registered viewers
 * when it is destroyed.
 */
#include "qelTypes.h"

#include "qelBytes.h"
#include "qelFloat.h"
#include "qelMapping.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace velmora {

EDataIndexOfBounds::~EDataIndexOfBounds() = default;

namespace {

// Element sizes in bytes, indexed by the low seven bits of a data type; codes of 5 and above have
// no entry.
constexpr int SizeTable[] = {2, 4, 10, 1, 6};

// Puts value into the pattern's single %d and raises EDataIndexOfBounds with that text.
[[noreturn]] void DataError(const char* pattern, std::int64_t value) {
    throw EDataIndexOfBounds(Format(pattern, value));
}

// A long trace's samples in pages of 2 MB where the system offers them: a
// pass over a recording then takes one page-table entry per 2 MB instead of
// 512, which under a virtual machine's shadow page tables is most of the
// cost of reading the samples once. Only the whole 2 MB stretches inside
// the buffer are asked for; a system without them ignores the advice.
void AskForHugePages(std::uint8_t* buffer, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t Huge = std::uintptr_t(1) << 21;
    // begin rounds the buffer's start up to a 2 MB boundary and end rounds its end down. Example:
    // a 4 MB buffer at 0x1000 gives begin 0x200000 and end 0x400000, so one 2 MB stretch is
    // advised and the partial stretches at both ends are left alone.
    const auto begin = (reinterpret_cast<std::uintptr_t>(buffer) + Huge - 1) & ~(Huge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(buffer) + bytes) & ~(Huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)buffer;
    (void)bytes;
#endif
}

// Grows or shrinks a malloc'ed buffer from oldBytes to newBytes, zeroing what
// is gained. A fresh buffer comes from calloc, which gets zero pages from the
// system without touching them. Raises bad_alloc and leaves the buffer as it
// was when the heap cannot grow.
std::uint8_t* ResizeBuffer(std::uint8_t* buffer, std::size_t oldBytes, std::size_t newBytes) {
    // A zero size frees the buffer and returns null, so an empty array holds no memory.
    if (newBytes == 0) {
        std::free(buffer);
        return nullptr;
    }
    if (!buffer) {
        auto* fresh = static_cast<std::uint8_t*>(std::calloc(newBytes, 1));
        if (!fresh)
            throw std::bad_alloc();
        AskForHugePages(fresh, newBytes);
        return fresh;
    }
    // realloc leaves the old block valid when it fails, which is what keeps the buffer as it was
    // when bad_alloc is raised.
    auto* resized = static_cast<std::uint8_t*>(std::realloc(buffer, newBytes));
    if (!resized)
        throw std::bad_alloc();
    if (newBytes > oldBytes)
        std::memset(resized + oldBytes, 0, newBytes - oldBytes);
    return resized;
}

// The integer sample for a value: rounded to nearest (ties to even), then
// reduced modulo 2^bits, which equals taking the low bits of the 32-bit
// result wherever that exists. Non-finite values give 0.
std::uint32_t WrapToBits(Extended value, int bits) {
    if (!std::isfinite(value))
        return 0;
    const Extended modulus = std::ldexp(Extended(1), bits);
    // nearbyint uses the current rounding mode, ties to even by default; fmod keeps the sign of
    // its first operand, so negatives are lifted by one modulus. Example: -1.5 with 8 bits rounds
    // to -2, fmod gives -2, adding 256 gives 254; 70000 with 16 bits gives 4464.
    Extended r = std::fmod(std::nearbyint(value), modulus);
    if (r < 0)
        r += modulus;
    return static_cast<std::uint32_t>(r);
}

} // namespace

int DataTypeSize(std::uint8_t dataType) {
    // The top bit of the type byte plays no part in the size; Get and Put mask it off the same
    // way.
    const int code = dataType & 0x7F;
    return code < 5 ? SizeTable[code] : 0;
}

TData::TData(std::int32_t count, std::uint8_t dataType) : FElemSize(0), FDataType(dataType) {
    // The size is set before the count because Resize multiplies by it.
    FElemSize = static_cast<std::uint8_t>(DataTypeSize(dataType));
    if (FElemSize == 0)
        DataError("Wrong DataType (%d)", dataType & 0x7F);
    // The qualified call runs the array's own sizing, not a derived class's override.
    TData::SetCount(count);
}

TData::~TData() { FreeSamples(); }

void TData::FreeSamples() {
    // A mapped array's FData points into the mapping, so only this object's shared reference is
    // dropped.
    if (FMapping)
        FMapping.reset(); // the mapping's own: nothing to free
    else
        std::free(FData);
    FData = nullptr;
}

void TData::Resize(std::int32_t newCount) {
    const std::size_t oldBytes = static_cast<std::size_t>(FCount) * FElemSize;
    const std::size_t newBytes = static_cast<std::size_t>(newCount) * FElemSize;
    // A mapped array asked for its current count stays on the file.
    if (FMapping && newCount == FCount)
        return;
    if (FMapping) {
        // Off the file: the samples kept move into memory of their own.
        std::uint8_t* own = ResizeBuffer(nullptr, 0, newBytes);
        if (own)
            std::memcpy(own, FData, std::min(oldBytes, newBytes));
        FreeSamples();
        FData = own;
    } else {
        FData = ResizeBuffer(FData, oldBytes, newBytes);
    }
    // FCount changes only after the buffer has, so a failed resize leaves both as they were.
    FCount = newCount;
}

void TData::MapSamples(std::shared_ptr<TFileMapping> mapping, std::int64_t offset, std::int32_t count) {
    // The window must be whole elements, aligned to the element size and inside the mapping. On
    // success any own buffer is freed and the samples are used in place, the shared_ptr keeping
    // the mapping alive until the next resize or FreeSamples.
    if (!mapping || offset < 0 || count < 0 || count > MaxCount(FElemSize) || offset % FElemSize != 0 ||
        offset + static_cast<std::int64_t>(count) * FElemSize > mapping->Size())
        DataError("Samples outside the mapped file (at byte %d)", offset);
    FreeSamples();
    FData = mapping->Bytes() + offset;
    FCount = count;
    FMapping = std::move(mapping);
}

void TData::SetCount(std::int32_t newCount) {
    // A negative count becomes 0 and one above MaxCount is cut to it, so an out-of-range count
    // gives a shorter array rather than an error.
    Resize(std::clamp(newCount, 0, MaxCount(FElemSize)));
}

void TData::AppendData(const TData& source) {
    if (FDataType != source.FDataType)
        throw EDataIndexOfBounds(Format("Wrong DataTypes (%d & %d)", FDataType, source.FDataType));
    // Both counts are read before the resize: when source is this object, SetCount changes its
    // FCount too and FData may move.
    const std::int32_t n = source.FCount;
    const std::int32_t m = FCount;
    // The sum is formed in 64 bits and capped, so near the bound only the room actually gained is
    // copied.
    SetCount(static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(m) + n, MaxCount(FElemSize))));
    const std::int32_t copied = std::min(n, FCount - m);
    if (copied > 0)
        std::memmove(ItemPtr(m), source.FData, static_cast<std::size_t>(copied) * FElemSize);
}

void TData::Delete(std::int32_t index, std::int32_t count) {
    // A count running past the end deletes through the last sample. Example: with 10 samples,
    // Delete(7, 5) leaves 7.
    if (index < 0 || index >= FCount || count < 1)
        DataError("Wrong Delete Index (%d)", index);
    if (std::int64_t(index) + count < FCount) {
        std::memmove(ItemPtr(index), ItemPtr(index + count),
                     static_cast<std::size_t>(FCount - index - count) * FElemSize);
        SetCount(FCount - count);
    } else {
        SetCount(index);
    }
}

void TData::Insert(std::int32_t index, std::int32_t count) {
    // A gap that would take the array past its bound is refused too: the
    // move below must stay inside the buffer.
    if (index < 0 || index > FCount || count < 1 || std::int64_t(FCount) + count > MaxCount(FElemSize))
        DataError("Wrong Insert Index (%d)", index);
    // Example: with 3 samples, Insert(1, 2) grows to 5, moves samples 1 and 2 to 3 and 4, then
    // zeroes 1 and 2.
    const std::int32_t m = FCount;
    SetCount(m + count);
    if (m - index > 0)
        std::memmove(ItemPtr(index + count), ItemPtr(index), static_cast<std::size_t>(m - index) * FElemSize);
    std::memset(ItemPtr(index), 0, static_cast<std::size_t>(count) * FElemSize);
}

void TData::Add(Extended value) {
    // At MaxCount the count stays and the value overwrites the last sample.
    SetCount(FCount + (FCount < MaxCount(FElemSize) ? 1 : 0));
    Put(FCount - 1, value);
}

void TData::WriteStream(TStream& stream) const {
    // Layout: one type byte, the count as little-endian 32 bits, then the raw sample bytes in the
    // element's own encoding.
    std::uint8_t header[5];
    header[0] = FDataType;
    PutLE32(header + 1, FCount);
    stream.WriteBuffer(header, sizeof header);
    stream.WriteBuffer(FData, static_cast<std::int64_t>(FCount) * FElemSize);
}

void TData::ReadStream(TStream& stream) {
    // The old samples are dropped before anything is read, so a failed read leaves an empty array,
    // not the previous contents.
    SetCount(0);
    std::uint8_t header[5];
    if (stream.Read(header, sizeof header) != sizeof header)
        throw EReadError("Stream read error");
    const std::uint8_t type = header[0];
    const int size = DataTypeSize(type);
    if (size == 0)
        DataError("Wrong DataType (%d)", type & 0x7F);
    const std::int32_t count = GetLE32(header + 1);
    const std::int64_t bytes = std::int64_t(count) * size;
    const std::int64_t remaining = stream.Remaining();
    // A negative Remaining() counts as an unknown size and skips the length check; otherwise a
    // count needing more bytes than remain is refused before any allocation.
    if (count < 0 || count > MaxCount(size) || (remaining >= 0 && bytes > remaining))
        throw EReadError("Stream read error");

    // The type is switched before SetCount so allocation uses the new element size; the catch
    // restores the old type.
    const std::uint8_t oldType = FDataType, oldSize = FElemSize;
    FDataType = type;
    FElemSize = static_cast<std::uint8_t>(size);
    try {
        // A stream of unknown size is read in pieces, so a count the stream
        // cannot back never turns into one large allocation.
        constexpr std::int32_t Piece = 1 << 20;
        std::int32_t done = 0;
        while (done < count) {
            // With a known size the whole count is allocated at once, having been checked against
            // the remaining bytes; otherwise the buffer grows by at most 1,048,576 elements per
            // read.
            const std::int32_t n = remaining >= 0 ? count - done : std::min(count - done, Piece);
            SetCount(done + n);
            stream.ReadBuffer(ItemPtr(done), std::int64_t(n) * size);
            done += n;
        }
    } catch (...) {
        SetCount(0);
        FDataType = oldType;
        FElemSize = oldSize;
        throw;
    }
}

void TData::Assign(const TData& source) {
    if (&source == this)
        return;
    // Emptied before the element size changes because Resize takes the old byte size as FCount
    // times FElemSize; changing the size first would misstate the buffer being resized.
    SetCount(0);
    FDataType = source.FDataType;
    FElemSize = source.FElemSize;
    SetCount(source.FCount);
    if (FCount > 0)
        std::memcpy(FData, source.FData, static_cast<std::size_t>(FCount) * FElemSize);
}

Extended TData::Get(std::int32_t index) const {
    if (index < 0 || index >= FCount)
        DataError("Wrong Get Index (%d)", index);
    const std::uint8_t* p = FData + static_cast<std::size_t>(index) * FElemSize;
    // dtSmallInt is assembled little-endian and sign-extended, dtSingle is copied in host byte
    // order, and dtByte reads as 0..255.
    switch (FDataType & 0x7F) {
    case dtSmallInt:
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | p[1] << 8));
    case dtSingle: {
        float f;
        std::memcpy(&f, p, sizeof f);
        return f;
    }
    case dtExtended:
        return BytesToExtended(p);
    case dtByte:
        return p[0];
    case dtReal48:
        return Real48ToExtended(p);
    default:
        DataError("Wrong DataType (%d)", FDataType & 0x7F);
    }
}

void TData::Put(std::int32_t index, Extended value) {
    if (index < 0 || index >= FCount)
        DataError("Wrong Put Index (%d)", index);
    std::uint8_t* p = FData + static_cast<std::size_t>(index) * FElemSize;
    switch (FDataType & 0x7F) {
    case dtSmallInt: {
        // Integer types store the rounded value wrapped to their width: 32768 is stored as 0x8000
        // and reads back as -32768; non-finite values store 0.
        const std::uint32_t v = WrapToBits(value, 16);
        p[0] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
        break;
    }
    case dtSingle: {
        const float f = ExtendedToSingle(value);
        std::memcpy(p, &f, sizeof f);
        break;
    }
    case dtExtended:
        ExtendedToBytes(value, p);
        break;
    case dtByte:
        p[0] = static_cast<std::uint8_t>(WrapToBits(value, 8));
        break;
    case dtReal48:
        Real48FromExtended(value, p);
        break;
    default:
        DataError("Wrong DataType (%d)", FDataType & 0x7F);
    }
}

void TData::ZeroValues() {
    // Through Put so each type writes its own encoding of zero.
    for (std::int32_t i = 0; i < FCount; ++i)
        Put(i, 0);
}

// RoundInt32 rounds ties to even and raises EInvalidOp for NaN or values outside 32 bits.
std::int32_t TData::GetInt(std::int32_t index) const { return RoundInt32(Get(index)); }

// The flag is the low bit of the rounded value; C++ % keeps the sign, so -3 gives -1 and counts as
// set.
bool TData::GetFlag(std::int32_t index) const { return GetInt(index) % 2 != 0; }

void TData::SetFlag(std::int32_t index, bool value) {
    const std::int32_t v = GetInt(index);
    // v / 2 truncates toward zero: for v = -3, setting the flag gives -1 and clearing it gives -2;
    // for v = 6, setting gives 7.
    Put(index, (v / 2) * 2 + (value ? 1 : 0));
}

std::int32_t TData::CheckRange(std::int32_t& lo, std::int32_t& hi) const {
    // Pulls both bounds into 0..FCount-1 and orders them. Example: with 10 samples, lo 12 and hi 3
    // become 3 and 9 and the result is 7; an empty array sets both to 0 and returns 0.
    auto fit = [this](std::int32_t& i) {
        if (i >= FCount)
            i = FCount - 1;
        if (i < 0)
            i = 0;
    };
    fit(lo);
    fit(hi);
    if (lo > hi)
        std::swap(lo, hi);
    return FCount > 0 ? hi - lo + 1 : hi - lo;
}

Extended TData::MinValue(std::int32_t lo, std::int32_t hi, std::int32_t& pos) const {
    // The bounds must already be valid indices, since Get raises outside the array; the strict
    // comparison keeps the first position among equal minima.
    Extended r = Get(lo);
    pos = lo;
    for (std::int32_t i = lo + 1; i <= hi; ++i) {
        const Extended v = Get(i);
        if (v < r) {
            r = v;
            pos = i;
        }
    }
    return r;
}

Extended TData::MaxValue(std::int32_t lo, std::int32_t hi, std::int32_t& pos) const {
    // As in MinValue, the first of equal maxima is kept.
    Extended r = Get(lo);
    pos = lo;
    for (std::int32_t i = lo + 1; i <= hi; ++i) {
        const Extended v = Get(i);
        if (v > r) {
            r = v;
            pos = i;
        }
    }
    return r;
}

Extended TData::Sum(std::int32_t lo, std::int32_t hi) const {
    Extended s = 0;
    for (std::int32_t i = lo; i <= hi; ++i)
        s += Get(i);
    return s;
}

Extended TData::Mean(std::int32_t lo, std::int32_t hi) const {
    // The divisor is formed in Extended so hi - lo + 1 cannot overflow 32 bits.
    return Sum(lo, hi) / (Extended(hi) - lo + 1);
}

bool TData::SameSamples(const TData& other) const {
    // Raw bytes are compared, so 0 and -0 in a floating type count as different.
    return FDataType == other.FDataType && FCount == other.FCount &&
           (FCount == 0 || std::memcmp(FData, other.FData, static_cast<std::size_t>(FCount) * FElemSize) == 0);
}

// ---- TTrace -------------------------------------------------------------------

TTrace::TTrace(std::int32_t count, std::int32_t timeCount, std::uint8_t dataType) : TData(count, dataType) {
    SetTimeCount(timeCount);
}

TTrace::~TTrace() { std::free(FTimes); }

void TTrace::ResizeTimes(std::size_t bytes) {
    // FTimesSize is updated only after ResizeBuffer succeeds, so on bad_alloc pointer and size
    // stay as they were.
    FTimes = ResizeBuffer(FTimes, FTimesSize, bytes);
    FTimesSize = bytes;
}

void TTrace::SetCount(std::int32_t newCount) {
    // The segment table's size does not depend on the count; only per-sample times (-1) follow it,
    // and they are resized before the samples.
    if (FTimeCount != -1) {
        TData::SetCount(newCount);
        return;
    }
    const std::int32_t bounded = std::clamp(newCount, 0, MaxCount(ElemSize()));
    const std::size_t oldTimes = FTimesSize;
    ResizeTimes(static_cast<std::size_t>(bounded) * ExtendedBytes);
    try {
        TData::SetCount(bounded);
    } catch (...) {
        ResizeTimes(oldTimes); // shrinking or restoring what was there
        throw;
    }
}

void TTrace::Assign(const TData& source) {
    const auto* trace = dynamic_cast<const TTrace*>(&source);
    // A plain TData has no times or properties, so assigning one to a trace raises.
    if (!trace)
        throw EDataIndexOfBounds("Invalid class typecast");
    if (trace == this)
        return;
    // Samples first, then the table, which AssignTimes resizes for the source's mode and the count
    // just set.
    TData::Assign(source);
    AssignTimes(*trace);
    AssignProps(*trace);
}

void TTrace::SetTimeCount(std::int32_t n) {
    if (n < -1)
        DataError("Wrong TimeCount (%d)", n);
    // Per-sample mode sizes the table from the current count; n segments take sizeof(TTimeSegment)
    // each.
    const std::size_t bytes = n == -1 ? static_cast<std::size_t>(Count()) * ExtendedBytes
                                      : static_cast<std::size_t>(n) * sizeof(TTimeSegment);
    ResizeTimes(bytes);
    // The mode changes only after the table was resized, so a failed allocation leaves the old
    // mode.
    FTimeCount = n;
}

TTimeSegment TTrace::Segment(std::int32_t k) const {
    if (FTimeCount < 0 || k < 0 || k >= FTimeCount)
        DataError("Wrong Segment Index (%d)", k);
    // Each segment is 8 bytes: Interval, then Points, both little-endian 32 bits.
    const std::uint8_t* p = FTimes + static_cast<std::size_t>(k) * 8;
    return {GetLE32(p), GetLE32(p + 4)};
}

void TTrace::SetSegment(std::int32_t k, TTimeSegment segment) {
    if (FTimeCount < 0 || k < 0 || k >= FTimeCount)
        DataError("Wrong Segment Index (%d)", k);
    std::uint8_t* p = FTimes + static_cast<std::size_t>(k) * 8;
    PutLE32(p, segment.Interval);
    PutLE32(p + 4, segment.Points);
}

Extended TTrace::SampleTime(std::int32_t index) const {
    if (FTimeCount != -1 || index < 0 || index >= Count())
        DataError("Wrong Time Index (%d)", index);
    // Each time takes ExtendedBytes; this mode alone has per-sample times, the segment mode
    // raising here.
    return BytesToExtended(FTimes + static_cast<std::size_t>(index) * ExtendedBytes);
}

void TTrace::SetSampleTime(std::int32_t index, Extended milliseconds) {
    if (FTimeCount != -1 || index < 0 || index >= Count())
        DataError("Wrong Time Index (%d)", index);
    ExtendedToBytes(milliseconds, FTimes + static_cast<std::size_t>(index) * ExtendedBytes);
}

void TTrace::AssignTimes(const TTrace& source) {
    if (&source == this)
        return;
    SetTimeCount(source.FTimeCount);
    // The tables differ in size when the sample counts differ; only what
    // both hold is copied.
    const std::size_t n = std::min(FTimesSize, source.FTimesSize);
    if (n > 0)
        std::memcpy(FTimes, source.FTimes, n);
}

void TTrace::AssignProps(const TTrace& source) {
    Time = source.Time;
    Comment = source.Comment;
    Marked = source.Marked;
    Scale = source.Scale;
    Params.Assign(source.Params);
}

namespace {

// A position between two samples within this relative distance of the half
// counts as the half. Bounds are typed in decimal: 2.525 ms at 50 us is a
// tie that a binary fraction holds only to within 1e-16, on one side or the
// other, and it must round as the tie it is.
constexpr Extended TieTolerance = 1e-12L;

// The nearest whole number to q, ties to the even one.
Extended NearestEven(Extended q) {
    const Extended below = std::floor(q);
    if (std::fabs(q - below - 0.5L) <= TieTolerance * std::max<Extended>(1, std::fabs(q)))
        return std::fmod(below, 2) == 0 ? below : below + 1;
    return std::nearbyint(q);
}

} // namespace

bool TTrace::TimeToIndex(std::int32_t& index, Extended time) const {
    index = 0;
    const std::int32_t count = Count();
    if (count == 0 || FTimeCount == 0)
        return false;
    if (FTimeCount == -1) {
        auto at = [this](std::int32_t i) { return SampleTime(i); };
        // Outside the table the index becomes the nearer end and the result is false.
        if (time < at(0) || time > at(count - 1)) {
            index = time < at(0) ? 0 : count - 1;
            return false;
        }
        // The last sample at or before the time, then the nearer of it and
        // the next; halfway between them, the even one.
        std::int32_t i = 0;
        // Example: times 0, 10, 20 and time 15 stop the scan at 1; before and after are both 5, a
        // tie, so the even index 2 is chosen.
        while (i + 1 < count && time >= at(i + 1))
            ++i;
        index = i;
        if (i + 1 < count) {
            const Extended before = time - at(i), after = at(i + 1) - time;
            const Extended tolerance =
                TieTolerance * std::max({Extended(1), std::fabs(at(i)), std::fabs(at(i + 1))});
            if (std::fabs(after - before) <= tolerance)
                index = i % 2 == 0 ? i : i + 1;
            else if (after < before)
                index = i + 1;
        }
        return true;
    }
    // Zero, negative and NaN times return false with index 0.
    if (!(time > 0))
        return false;
    // Products and sums in wide arithmetic: damaged tables must not overflow.
    Extended t = time * 1000;
    // t is the time in microseconds from the start of the current segment; start counts the
    // samples of the segments already passed.
    std::int64_t start = 0;
    std::int32_t k = 0;
    TTimeSegment s = Segment(0);
    Extended d = Extended(s.Interval) * s.Points;
    // Example: segments (100 us, 10 points) and (200 us, 5) with time 1.35 ms give t = 1350, past
    // the first segment's 1000, so start 10 and t 350; 350 / 200 = 1.75 rounds to 2, index 12. A
    // time exactly at a segment's end stays in that segment.
    while (t > d) {
        start += s.Points;
        t -= d;
        // Past the last segment the index is the last sample and the result false.
        if (++k >= FTimeCount) {
            index = count - 1;
            return false;
        }
        s = Segment(k);
        d = Extended(s.Interval) * s.Points;
    }
    // A zero interval maps every time to the segment's first sample; the clamp keeps a table
    // describing more points than the trace holds from giving an index past its end.
    const Extended step = s.Interval != 0 ? NearestEven(t / s.Interval) : 0;
    const Extended at = std::clamp<Extended>(start + step, 0, count - 1);
    index = static_cast<std::int32_t>(at);
    return true;
}

Extended TTrace::IndexToTime(std::int32_t index) const {
    if (FTimeCount == -1)
        return index >= 0 && index < Count() ? SampleTime(index) : 0;
    Extended us = 0;
    std::int64_t left = index;
    for (std::int32_t k = 0; k < FTimeCount && left > 0; ++k) {
        const TTimeSegment s = Segment(k);
        // Negative Points count as none, and the last segment takes every remaining index whatever
        // its Points. Example with the segments above: index 12 gives 10 × 100 + 2 × 200 = 1400
        // us, returned as 1.4 ms.
        const std::int64_t n = (k == FTimeCount - 1) ? left : std::min<std::int64_t>(left, std::max(s.Points, 0));
        us += Extended(n) * s.Interval;
        left -= n;
    }
    return us / 1000;
}

// ---- TBlock -------------------------------------------------------------------

TBlock::TBlock() = default;

TBlock::~TBlock() {
    // The handlers may detach themselves, so they are called from a copy.
    const std::vector<IBlockViewer*> viewers = std::move(FViewers);
    // The moved-from vector is emptied explicitly, so RemoveViewer calls made by the handlers find
    // nothing to erase.
    FViewers.clear();
    for (IBlockViewer* viewer : viewers)
        if (!viewer->ViewerDestroying())
            viewer->BlockDestroyed(this);
    // The traces are cleared after the viewers were told, so they still exist during the
    // notification.
    Clear();
}

void TBlock::Assign(const TBlock& source) {
    if (&source == this)
        return;
    Name = source.Name;
    YMin = source.YMin;
    YMax = source.YMax;
    YUnits = source.YUnits;
    XUnits = source.XUnits;
    Comment.SetText(source.Comment.Text());
    SourceFile = source.SourceFile;
    Clear();
    SetCapacity(source.Count());
    // Each copy starts as an empty small-integer trace and takes the source trace's type, samples,
    // times and properties through TTrace::Assign.
    for (int i = 0; i < source.Count(); ++i)
        Add(std::make_unique<TTrace>(0, 0, dtSmallInt))->Assign(*source.Items(i));
}

void TBlock::AddViewer(IBlockViewer* viewer) {
    // A viewer is registered once however often it is added; RemoveViewer erases every entry for
    // it.
    if (std::find(FViewers.begin(), FViewers.end(), viewer) == FViewers.end())
        FViewers.push_back(viewer);
}

void TBlock::RemoveViewer(IBlockViewer* viewer) {
    FViewers.erase(std::remove(FViewers.begin(), FViewers.end(), viewer), FViewers.end());
}

std::int32_t MarkedCount(const TBlock* block) {
    if (!block)
        return 0;
    std::int32_t n = 0;
    for (int i = 0; i < block->Count(); ++i)
        n += block->Items(i)->Marked ? 1 : 0;
    return n;
}

// Sets YMin and YMax to the smallest and largest sample over all traces, skipping NaN; with no
// values they keep what they had, and a flat block is widened by 1 on each side, so all samples 5
// give 4 and 6.
void FindBlockMinMax(TBlock& block) {
    bool any = false;
    Extended lo = 0, hi = 0;
    auto take = [&](Extended v) {
        if (std::isnan(v))
            return;
        if (!any) {
            lo = hi = v;
            any = true;
        } else if (v < lo) {
            lo = v;
        } else if (v > hi) {
            hi = v;
        }
    };
    for (int t = 0; t < block.Count(); ++t) {
        const TTrace& trace = *block.Items(t);
        // Small-integer traces are scanned from their raw bytes, avoiding a checked Get per
        // sample; only each trace's minimum and maximum reach take.
        if ((trace.DataType() & 0x7F) == dtSmallInt && trace.Count() > 0) {
            const auto* p = static_cast<const std::uint8_t*>(trace.Data());
            std::int32_t mn = 32767, mx = -32768;
            for (std::int32_t i = 0; i < trace.Count(); ++i) {
                const std::int32_t v = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[2 * i] | p[2 * i + 1] << 8));
                mn = std::min(mn, v);
                mx = std::max(mx, v);
            }
            take(mn);
            take(mx);
        } else {
            for (std::int32_t i = 0; i < trace.Count(); ++i)
                take(trace.Get(i));
        }
    }
    if (!any)
        return;
    if (lo == hi) {
        lo -= 1;
        hi += 1;
    }
    block.YMin = lo;
    block.YMax = hi;
}

// ---- TCustomStore -------------------------------------------------------------

TCustomStore::TCustomStore(TComponent* owner) : TComponent(owner) {}

TCustomStore::~TCustomStore() { Destroying(); }

void TCustomStore::Clear() {
    Blocks.Clear();
    // OnChange is not called while the store is being destroyed.
    if (!IsDestroying() && OnChange)
        OnChange(this);
}

} // namespace velmora
