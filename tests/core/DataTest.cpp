// TData: storage, sample conversion, the checks and their messages, and the
// stream form that the native file embeds for every trace.
#include "CoreTestHelpers.h"
#include "qelTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <vector>

using namespace velmora;
using velmora::test::ErrorText;
using velmora::test::Fill;
using velmora::test::Values;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The sample storage as raw bytes: Count times ElemSize bytes starting at Data().
Bytes Raw(const TData& data) {
    const auto* p = static_cast<const std::uint8_t*>(data.Data());
    return Bytes(p, p + static_cast<std::size_t>(data.Count()) * data.ElemSize());
}

// A stream that cannot tell its size, as a pipe would.
class UnsizedStream : public TStream {
public:
    // Only Read, Write and Seek are forwarded to the inner memory stream; every other member keeps
    // the TStream behaviour.
    explicit UnsizedStream(Bytes bytes) : FInner(std::move(bytes)) {}
    std::int64_t Read(void* buffer, std::int64_t count) override {
        return FInner.Read(buffer, count);
    }
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        return FInner.Write(buffer, count);
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        return FInner.Seek(offset, origin);
    }

private:
    TMemoryStream FInner;
};

// The header layout: one type byte, then the count as a 32-bit little-endian value. A count of 3
// gives 03 00 00 00.
Bytes Header(std::uint8_t type, std::uint32_t count) {
    return {type, static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
            static_cast<std::uint8_t>(count >> 16), static_cast<std::uint8_t>(count >> 24)};
}

// The first vector is taken by value, so the caller's copy is left untouched.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

// ---- storage ---------------------------------------------------------------

TEST(DataStorage, ElementSizeFollowsTypeCodeWithoutBit7) {
    const struct {
        std::uint8_t Type;
        int Size;
    } cases[] = {{dtSmallInt, 2}, {dtSingle, 4}, {dtExtended, 10},
                 {dtByte, 1},     {dtReal48, 6}, {0x80 | dtSingle, 4}};
    // Each type gets its own element size, and bit 7 of the code, as in 0x80 | dtSingle, does not
    // change the size.
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Type));
        TData data(3, c.Type);
        EXPECT_EQ(data.ElemSize(), c.Size);
        EXPECT_EQ(data.DataType(), c.Type);
        EXPECT_EQ(data.Count(), 3);
        EXPECT_NE(data.Data(), nullptr);
    }
    TData flagged(1, 0x80 | dtSingle); // Get and Put look at the low seven bits only
    flagged.Put(0, 1.5);
    EXPECT_EQ(flagged.Get(0), 1.5);
}

TEST(DataStorage, ConstructorRefusesUnknownTypeCodes) {
    // Code 5 is unknown. 0x89 is reported as 9, so the check and its message use the low seven
    // bits.
    EXPECT_EQ(ErrorText<EDataIndexOfBounds>([] { TData d(1, 5); }), "Wrong DataType (5)");
    EXPECT_EQ(ErrorText<EDataIndexOfBounds>([] { TData d(1, 0x89); }), "Wrong DataType (9)");
}

TEST(DataStorage, SetCountClampsAndKeepsLeadingSamples) {
    TData data(0, dtSmallInt);
    Fill(data, {1, 2, 3});
    // Growing keeps the existing samples and zero-fills the new ones.
    data.SetCount(5);
    EXPECT_EQ(Values(data), (std::vector<Extended>{1, 2, 3, 0, 0})); // gained samples are zero
    data.SetCount(2);
    EXPECT_EQ(Values(data), (std::vector<Extended>{1, 2}));
    // A negative count clamps to 0 and releases the storage, so Data() becomes null.
    data.SetCount(-5);
    EXPECT_EQ(data.Count(), 0);
    EXPECT_EQ(data.Data(), nullptr);
}

TEST(DataStorage, SetCountStopsAtTheBoundOfTheElementSize) {
    // The bound for 10-byte elements is 2147483647 / 10 rounded down, 214748364. SetCount at the
    // int32 maximum is cut to that count rather than refused.
    EXPECT_EQ(TData::MaxCount(10), 214748364);
    TData data(0, dtExtended);
    // Reaching the bound needs about 2 GB, so the test is skipped when the allocation fails.
    try {
        data.SetCount(std::numeric_limits<std::int32_t>::max());
    } catch (const std::bad_alloc&) {
        GTEST_SKIP() << "the heap cannot hold 2 GB here";
    }
    EXPECT_EQ(data.Count(), 214748364);
    data.SetCount(0);
    EXPECT_EQ(data.Data(), nullptr);
}

TEST(DataStorage, DeleteDropsARangeOrTheTail) {
    const struct {
        std::int32_t Index, Count;
        std::vector<Extended> Expected;
    } cases[] = {
        {2, 100, {0, 1}}, // past the end: everything from Index on
        {3, 2, {0, 1, 2, 5, 6, 7, 8, 9}},
        {8, 2, {0, 1, 2, 3, 4, 5, 6, 7}}, // exactly to the end
        {0, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Index << "," << c.Count);
        TData data(0, dtSmallInt);
        Fill(data, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        // A Count that runs past the tail deletes everything from Index on. A range that ends
        // exactly at the end is also valid.
        data.Delete(c.Index, c.Count);
        EXPECT_EQ(Values(data), c.Expected);
    }
}

TEST(DataStorage, InsertOpensAZeroedGap) {
    const struct {
        std::int32_t Index, Count;
        std::vector<Extended> Expected;
    } cases[] = {
        {3, 3, {1, 2, 3, 0, 0, 0}}, // at the end
        {1, 2, {1, 0, 0, 2, 3}},
        {0, 1, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Index << "," << c.Count);
        TData data(0, dtSmallInt);
        Fill(data, {1, 2, 3});
        // Index may equal Count, which appends. The opened gap is always zero-filled.
        data.Insert(c.Index, c.Count);
        EXPECT_EQ(Values(data), c.Expected);
    }
}

TEST(DataStorage, AppendDataCopiesTheSourceAndDoublesItself) {
    TData data(0, dtSingle), other(0, dtSingle), empty(0, dtSingle);
    Fill(data, {1, 2});
    Fill(other, {3, 4, 5});
    // Both arrays have the same type, and appending an empty array leaves the count alone.
    data.AppendData(other);
    EXPECT_EQ(Values(data), (std::vector<Extended>{1, 2, 3, 4, 5}));
    data.AppendData(empty);
    EXPECT_EQ(data.Count(), 5);

    TData self(0, dtExtended);
    Fill(self, {0.1L, 7});
    // Appending an array to itself adds exactly one copy of its original contents, giving four
    // samples.
    self.AppendData(self);
    EXPECT_EQ(Values(self), (std::vector<Extended>{0.1L, 7, 0.1L, 7}));
}

TEST(DataStorage, AssignCopiesTypeAndSamples) {
    TData source(0, dtReal48), target(0, dtSmallInt);
    Fill(source, {1.5, -3});
    Fill(target, {9, 9, 9});
    // Assign replaces the type, the element size and the samples; the target's 3 old samples are
    // gone.
    target.Assign(source);
    EXPECT_EQ(target.DataType(), dtReal48);
    EXPECT_EQ(target.ElemSize(), 6);
    EXPECT_TRUE(target.SameSamples(source));
    source.Put(0, 4); // a deep copy
    EXPECT_EQ(target.Get(0), 1.5);
    // Assigning an array to itself leaves its samples intact.
    target.Assign(target);
    EXPECT_EQ(Values(target), (std::vector<Extended>{1.5, -3}));
}

// ---- values ----------------------------------------------------------------

TEST(DataValues, PutRoundsWrapsAndSaturatesPerType) {
    const Extended inf = std::numeric_limits<Extended>::infinity();
    const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
    const Extended floatMax = std::numeric_limits<float>::max();
    const Extended floatInf = std::numeric_limits<float>::infinity();
    // Integer types round half to even (2.5→2, 3.5→4, -2.5→-2) and then keep the low bits. For 16
    // bits, 40000-65536 gives -25536 and -32769 gives 32767. Non-finite values give 0. A byte
    // keeps the low 8 bits, so 300 gives 44. Single rounds to the nearest float and overflows to
    // infinity from the midpoint on. Real48 clamps to its largest value and turns NaN into 0.
    const struct {
        std::uint8_t Type;
        Extended Value, Expected;
    } cases[] = {
        {dtSmallInt, 40000, -25536},
        {dtSmallInt, 2.5, 2},
        {dtSmallInt, 3.5, 4},
        {dtSmallInt, -2.5, -2},
        {dtSmallInt, -1.5, -2},
        {dtSmallInt, 0.5, 0},
        {dtSmallInt, 1.4999, 1},
        {dtSmallInt, 32767, 32767},
        {dtSmallInt, 32768, -32768},
        {dtSmallInt, -32769, 32767},
        {dtSmallInt, 4294967296.0L + 5, 5}, // beyond 32 bits: still the low 16 bits
        {dtSmallInt, -4294967297.0L, -1},
        {dtSmallInt, 1e30L, 0}, // 2^16 divides it
        {dtSmallInt, nan, 0},
        {dtSmallInt, inf, 0},
        {dtSmallInt, -inf, 0},
        {dtByte, -1, 255},
        {dtByte, 256, 0},
        {dtByte, 300, 44},
        {dtByte, 254.5, 254},
        {dtByte, 255.5, 0}, // ties to 256, whose low byte is 0
        {dtSingle, 0.1L, static_cast<float>(0.1L)},
        {dtSingle, 16777217, 16777216}, // ties to even
        {dtSingle, floatMax, floatMax},
        {dtSingle, floatMax * (1 + 0x1p-26L), floatMax}, // rounds down to the largest
        {dtSingle, 340282356779733661637539395458142568448.0L, floatInf}, // the midpoint
        {dtSingle, 1e39L, floatInf},
        {dtSingle, -1e39L, -floatInf},
        {dtSingle, 1e-50L, 0},
        {dtExtended, 0.1L, 0.1L},
        {dtExtended, -inf, -inf},
        {dtReal48, 1.5, 1.5},
        {dtReal48, -1234.25, -1234.25},
        {dtReal48, 1e40L, 0x1p126L * (2 - 0x1p-39L)}, // the largest real48
        {dtReal48, nan, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.Type) << " value " << c.Value);
        TData data(1, c.Type);
        data.Put(0, c.Value);
        EXPECT_EQ(data.Get(0), c.Expected);
    }
    TData single(1, dtSingle);
    // NaN compares unequal to itself, so single's NaN is checked apart from the table with isnan.
    single.Put(0, nan);
    EXPECT_TRUE(std::isnan(single.Get(0)));
}

TEST(DataValues, IntegerSamplesAreLittleEndian) {
    TData data(2, dtSmallInt);
    // 0x1234 is stored as 34 12, and -2 in two's complement as FE FF.
    data.Put(0, 0x1234);
    data.Put(1, -2);
    EXPECT_EQ(Raw(data), (Bytes{0x34, 0x12, 0xFE, 0xFF}));
}

TEST(DataValues, ZeroValuesAndAdd) {
    TData data(0, dtReal48);
    Fill(data, {1, 2, 3});
    EXPECT_EQ(data.Count(), 3);
    // ZeroValues clears the values but keeps the count.
    data.ZeroValues();
    EXPECT_EQ(Values(data), (std::vector<Extended>{0, 0, 0}));
}

TEST(DataValues, FlagsLiveInTheLowestBitOfIntegerSamples) {
    const struct {
        Extended Stored;
        bool Flag;
        Extended Expected;
    } cases[] = {{7, false, 6},   {6, true, 7},   {7, true, 7},   {6, false, 6},
                 {-3, false, -2}, {-2, true, -1}, {-3, true, -1}, {0, true, 1}};
    // Each case stores a value, sets or clears the flag, and checks both the resulting value and
    // that GetFlag reads the flag back. For example, 7 with the flag cleared becomes 6, and 6 with
    // it set becomes 7.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Stored << " " << c.Flag);
        TData data(1, dtSmallInt);
        data.Put(0, c.Stored);
        data.SetFlag(0, c.Flag);
        EXPECT_EQ(data.Get(0), c.Expected);
        EXPECT_EQ(data.GetFlag(0), c.Flag);
    }
    TData data(1, dtExtended);
    data.Put(0, -3);
    EXPECT_TRUE(data.GetFlag(0));
    data.Put(0, 2.5);
    // GetInt turns 2.5 into 2. A value beyond the 32-bit range, such as 3e9, raises EInvalidOp.
    EXPECT_EQ(data.GetInt(0), 2);
    data.Put(0, 3e9);
    EXPECT_THROW(data.GetInt(0), EInvalidOp);
}

TEST(DataValues, CheckRangeClampsAndOrders) {
    const struct {
        std::int32_t Count, Lo, Hi, ExpectedLo, ExpectedHi, Result;
    } cases[] = {
        {10, 5, 2, 2, 5, 4},    {0, 5, 2, 0, 0, 0},  {0, -7, 3, 0, 0, 0},
        {10, -3, 99, 0, 9, 10}, {10, 4, 4, 4, 4, 1}, {1, 9, -9, 0, 0, 1},
    };
    // CheckRange swaps reversed bounds, clamps them to 0..Count-1 and returns the sample count
    // Hi-Lo+1. For example, 10 samples with -3..99 become 0..9 and return 10. Count 1 with 9..-9
    // is swapped, clamped to 0..0 and returns 1. An empty array gives 0..0 and 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Count << ": " << c.Lo << "," << c.Hi);
        TData data(c.Count, dtByte);
        std::int32_t lo = c.Lo, hi = c.Hi;
        EXPECT_EQ(data.CheckRange(lo, hi), c.Result);
        EXPECT_EQ(lo, c.ExpectedLo);
        EXPECT_EQ(hi, c.ExpectedHi);
    }
}

TEST(DataValues, MinMaxTakeTheFirstExtremeAndSumsRunInOrder) {
    TData data(0, dtSmallInt);
    Fill(data, {1, 2, 1});
    std::int32_t pos = -1;
    EXPECT_EQ(data.MinValue(0, 2, pos), 1);
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(data.MinValue(1, 0, pos), 2); // Hi below Lo + 1: the sample at Lo
    EXPECT_EQ(pos, 1);

    TData peaks(0, dtSingle);
    Fill(peaks, {3, 5, 5, -1});
    // The maximum 5 occurs at 1 and 2, and the first position, 1, is reported.
    EXPECT_EQ(peaks.MaxValue(0, 3, pos), 5);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(peaks.MinValue(0, 3, pos), -1);
    EXPECT_EQ(pos, 3);
    // Sum covers both ends: 3+5+5-1 = 12. Reversed bounds give 0, and Mean(0, 3) is 12/4 = 3.
    EXPECT_EQ(peaks.Sum(0, 3), 12);
    EXPECT_EQ(peaks.Sum(1, 2), 10);
    EXPECT_EQ(peaks.Sum(2, 1), 0);
    EXPECT_EQ(peaks.Mean(0, 3), 3);
    EXPECT_EQ(peaks.Mean(1, 1), 5);
}

// ---- checks ------------------------------------------------------------------

TEST(DataErrors, ChecksRaiseTheirMessagesAndLeaveTheArrayUnchanged) {
    const struct {
        const char* Expected;
        std::function<void(TData&)> Call;
    } cases[] = {
        {"Wrong Get Index (10)", [](TData& d) { d.Get(10); }},
        {"Wrong Get Index (-1)", [](TData& d) { d.Get(-1); }},
        {"Wrong Put Index (10)", [](TData& d) { d.Put(10, 1); }},
        {"Wrong Put Index (-2)", [](TData& d) { d.Put(-2, 1); }},
        {"Wrong Delete Index (10)", [](TData& d) { d.Delete(10, 1); }},
        {"Wrong Delete Index (-1)", [](TData& d) { d.Delete(-1, 1); }},
        {"Wrong Delete Index (0)", [](TData& d) { d.Delete(0, 0); }},
        {"Wrong Insert Index (11)", [](TData& d) { d.Insert(11, 3); }},
        {"Wrong Insert Index (-1)", [](TData& d) { d.Insert(-1, 1); }},
        {"Wrong Insert Index (4)", [](TData& d) { d.Insert(4, 0); }},
        {"Wrong DataTypes (0 & 1)", [](TData& d) { d.AppendData(TData(2, dtSingle)); }},
        {"Wrong DataTypes (0 & 128)", [](TData& d) { d.AppendData(TData(2, 0x80)); }},
    };
    // Every bad call throws EDataIndexOfBounds and leaves the ten samples as they were. Delete and
    // Insert refuse a count of 0 even at a valid index. AppendData with a different type reports
    // both codes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Expected);
        TData data(0, dtSmallInt);
        Fill(data, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        EXPECT_EQ(ErrorText<EDataIndexOfBounds>([&] { c.Call(data); }), c.Expected);
        EXPECT_EQ(Values(data), (std::vector<Extended>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }
}

TEST(DataErrors, InsertPastTheBoundIsRefused) {
    TData data(0, dtByte);
    try {
        // This puts Count one below the bound for byte elements, so inserting 2 would pass it. The
        // insert is refused and the count stays.
        data.SetCount(TData::MaxCount(1) - 1);
    } catch (const std::bad_alloc&) {
        GTEST_SKIP() << "the heap cannot hold 2 GB here";
    }
    EXPECT_EQ(ErrorText<EDataIndexOfBounds>([&] { data.Insert(0, 2); }), "Wrong Insert Index (0)");
    EXPECT_EQ(data.Count(), TData::MaxCount(1) - 1);
}

// ---- streams -------------------------------------------------------------------

TEST(DataStream, WriteStreamLaysOutTypeCountAndSamples) {
    TData data(0, dtSmallInt);
    Fill(data, {1, -2, 300});
    TMemoryStream stream;
    data.WriteStream(stream);
    // Type byte 00, then the count 3 as four little-endian bytes, then each sample: 1 as 01 00, -2
    // as FE FF, and 300 (0x012C) as 2C 01.
    EXPECT_EQ(stream.Bytes(),
              (Bytes{0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0xFE, 0xFF, 0x2C, 0x01}));
}

TEST(DataStream, RoundTripForEveryType) {
    for (std::uint8_t type : {dtSmallInt, dtSingle, dtExtended, dtByte, dtReal48}) {
        SCOPED_TRACE(int(type));
        TData source(0, type);
        Fill(source, {1, 200, 0.5, -7.25, 0.1L});
        TMemoryStream stream;
        source.WriteStream(stream);
        TData empty(0, type);
        // An empty array written right after the first shows that ReadStream consumes exactly one
        // array and leaves the position at the next one.
        empty.WriteStream(stream); // a second array right behind the first
        // The size is a 5-byte header plus 5 samples, and then the 5-byte header of the empty
        // array.
        EXPECT_EQ(stream.Size(), 5 + 5 * source.ElemSize() + 5);

        stream.SetPosition(0);
        // The readers start with another type and some samples, to show that ReadStream replaces
        // both.
        TData first(7, type == dtSingle ? dtByte : dtSingle), second(3, dtSmallInt);
        first.ReadStream(stream);
        EXPECT_EQ(stream.Position(), 5 + 5 * source.ElemSize());
        second.ReadStream(stream);
        EXPECT_EQ(first.DataType(), type);
        EXPECT_EQ(first.ElemSize(), source.ElemSize());
        EXPECT_TRUE(first.SameSamples(source));
        EXPECT_EQ(Values(first), Values(source));
        EXPECT_EQ(second.Count(), 0);
        EXPECT_EQ(second.DataType(), type);
    }
}

TEST(DataStream, ReadStreamKeepsBit7OfTheTypeCode) {
    // The type code has bit 7 set, and the four bytes are the single value 1.5 in little-endian
    // order, as Get confirms.
    TMemoryStream stream(Concat(Header(0x80 | dtSingle, 1), {0x00, 0x00, 0xC0, 0x3F}));
    TData data(0, dtSmallInt);
    data.ReadStream(stream);
    EXPECT_EQ(data.DataType(), 0x80 | dtSingle);
    EXPECT_EQ(data.ElemSize(), 4);
    EXPECT_EQ(data.Get(0), 1.5);
}

TEST(DataStream, ReadStreamRefusesWhatTheStreamCannotHold) {
    const Bytes tenBytes(10, 0x11);
    const struct {
        const char* Label;
        // Each stream ends too early for what it claims. A count of 0xFFFFFFFF reads as -1. A
        // count of 0x7FFFFFFF is beyond the bound for 10-byte elements but within it for bytes; in
        // both cases only ten bytes follow.
        Bytes Stream;
    } cases[] = {
        {"empty stream", {}},
        {"short header", {0x00, 0x01}},
        {"samples end early", Concat(Header(dtSmallInt, 3), {0x01, 0x00, 0x02})},
        {"negative count", Header(dtSmallInt, 0xFFFFFFFF)},
        {"count beyond the bound", Concat(Header(dtExtended, 0x7FFFFFFF), tenBytes)},
        {"count within the bound", Concat(Header(dtByte, 0x7FFFFFFF), tenBytes)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        // The same bytes go through a sized and an unsized stream, so both ways of reading must
        // fail alike.
        for (bool sized : {true, false}) {
            SCOPED_TRACE(sized ? "sized" : "unsized");
            TData data(0, dtSingle);
            Fill(data, {1, 2});
            TMemoryStream memory(c.Stream);
            UnsizedStream pipe(c.Stream);
            TStream& stream = sized ? static_cast<TStream&>(memory) : pipe;
            EXPECT_EQ(ErrorText<EReadError>([&] { data.ReadStream(stream); }), "Stream read error");
            // After the failure the array is empty but keeps its original type and element size.
            EXPECT_EQ(data.Count(), 0);
            EXPECT_EQ(data.DataType(), dtSingle);
            EXPECT_EQ(data.ElemSize(), 4);
        }
    }
}

TEST(DataStream, ReadStreamRefusesUnknownTypeCodes) {
    for (std::uint8_t type : {std::uint8_t(9), std::uint8_t(0x89)}) {
        TMemoryStream stream(Concat(Header(type, 1), {0, 0, 0, 0}));
        TData data(0, dtByte);
        Fill(data, {5});
        // Unknown codes are refused with EDataIndexOfBounds, 0x89 is reported as 9, and the array
        // is left empty with its old type.
        EXPECT_EQ(ErrorText<EDataIndexOfBounds>([&] { data.ReadStream(stream); }),
                  "Wrong DataType (9)");
        EXPECT_EQ(data.Count(), 0);
        EXPECT_EQ(data.DataType(), dtByte);
    }
}

TEST(DataStream, UnsizedStreamIsReadInPiecesThatJoinUp) {
    // More than one piece of a megabyte, ending in a partial one.
    const std::int32_t count = (1 << 20) + 3;
    Bytes bytes = Header(dtByte, count);
    // Bytes follow i*7 modulo 256, so a piece placed out of order or repeated would show as a
    // mismatch.
    for (std::int32_t i = 0; i < count; ++i)
        bytes.push_back(static_cast<std::uint8_t>(i * 7));
    UnsizedStream stream(bytes);
    TData data(0, dtSmallInt);
    data.ReadStream(stream);
    ASSERT_EQ(data.Count(), count);
    // Compares every byte after the 5-byte header with what was read.
    EXPECT_EQ(Raw(data), Bytes(bytes.begin() + 5, bytes.end()));
}
