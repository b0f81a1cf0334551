// The 10-byte extended and the 6-byte real storage formats, checked against
// byte patterns worked out by hand from the formats' definitions.
#include "qelFloat.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

using namespace velmora;

namespace {

using Ext10 = std::array<std::uint8_t, 10>;
using Real6 = std::array<std::uint8_t, 6>;

// Checks the conversions between Extended values and two byte layouts: the ten-byte extended form
// (ExtendedToBytes and BytesToExtended) and the six-byte real form (Real48FromExtended and
// Real48ToExtended). Tables of hand-worked cases are checked in both directions, and seeded random
// patterns check that decoding then encoding gives back the same bytes. The helpers wrap each
// encoder so that whole byte arrays compare with EXPECT_EQ and failures print every byte.
// MakeExt10 builds extended patterns from sign, exponent and significand. IntegerBit is the top
// significand bit, which the random tests set for normal numbers and clear for denormals.
constexpr std::uint64_t IntegerBit = 1ULL << 63;

// Returns the array by value so a test can compare all ten bytes in one EXPECT_EQ.
Ext10 ToExt10(Extended value) {
    Ext10 bytes{};
    ExtendedToBytes(value, bytes.data());
    return bytes;
}

// The six-byte counterpart of ToExt10: it encodes a value and returns all six bytes as one array.
Real6 ToReal6(Extended value) {
    Real6 bytes{};
    Real48FromExtended(value, bytes.data());
    return bytes;
}

// Lays out the ten bytes: bytes 0 to 7 hold the significand, lowest byte first; byte 8 holds the
// exponent's low byte; byte 9 holds its high bits, with the sign in bit 7. For example,
// MakeExt10(true, 0x7FFF, s) gives byte 8 = 0xFF and byte 9 = 0x7F | 0x80 = 0xFF.
Ext10 MakeExt10(bool negative, unsigned exponent, std::uint64_t significand) {
    Ext10 bytes{};
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(significand >> (8 * i));
    bytes[8] = static_cast<std::uint8_t>(exponent);
    bytes[9] = static_cast<std::uint8_t>((exponent >> 8) | (negative ? 0x80 : 0));
    return bytes;
}

// Same value and same sign (so -0 differs from +0).
bool SameNumber(Extended a, Extended b) {
    // Plain == treats +0 and -0 as equal and is false for any NaN, so NaN needs its own test
    // below.
    return a == b && std::signbit(a) == std::signbit(b);
}

// Whether long double is the x87 format, whose first ten bytes in memory are
// the stored form; elsewhere the conversions cannot be checked that way.
constexpr bool NativeExtended = std::numeric_limits<long double>::digits == 64;

} // namespace

// ---- extended --------------------------------------------------------------

TEST(Extended, KnownBytePatterns) {
    // Each case is checked both ways: the value must encode to the bytes, and the bytes must
    // decode to the same number and sign.
    const Extended inf = std::numeric_limits<Extended>::infinity();
    const struct {
        const char* Label;
        Extended Value;
        Ext10 Bytes;
    } cases[] = {
        {"1", 1.0L, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}},
        {"-2", -2.0L, {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xC0}},
        {"0.5", 0.5L, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFE, 0x3F}},
        {"3", 3.0L, {0, 0, 0, 0, 0, 0, 0, 0xC0, 0x00, 0x40}},
        {"0.1", 0.1L, {0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F}},
        {"0", 0.0L, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"-0", -0.0L, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}},
        {"+inf", inf, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}},
        {"-inf", -inf, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xFF}},
        {"largest",
         std::ldexp(18446744073709551615.0L, 16320),
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x7F}},
        {"smallest normal", std::ldexp(1.0L, -16382), {0, 0, 0, 0, 0, 0, 0, 0x80, 0x01, 0x00}},
        {"smallest denormal", std::ldexp(1.0L, -16445), {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"largest denormal",
         std::ldexp(9223372036854775807.0L, -16445),
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0}},
        {"negative denormal", -std::ldexp(3.0L, -16445), {3, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}},
    };
    // SCOPED_TRACE attaches the label to any failure inside the loop, so a bad row can be found
    // without its bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(ToExt10(c.Value), c.Bytes);
        EXPECT_TRUE(SameNumber(BytesToExtended(c.Bytes.data()), c.Value));
    }
}

TEST(Extended, NaNKeepsItsKindAndSign) {
    const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
    // The only difference between +NaN and -NaN must be bit 7 of byte 9, which carries the sign.
    EXPECT_EQ(ToExt10(nan), (Ext10{0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F}));
    EXPECT_EQ(ToExt10(-nan), (Ext10{0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0xFF}));
    // Every pattern has exponent 0x7FFF and a nonzero significand beyond the integer bit. The
    // third pattern sets only the integer bit and the lowest bit.
    for (const Ext10& bytes : {MakeExt10(false, 0x7FFF, 0xC000000000000000ULL),
                               MakeExt10(true, 0x7FFF, 0xC000000000000001ULL),
                               MakeExt10(false, 0x7FFF, IntegerBit | 1)}) { // signalling
        const Extended value = BytesToExtended(bytes.data());
        EXPECT_TRUE(std::isnan(value));
        // The sign must come from bit 7 of byte 9 even though the value is NaN.
        EXPECT_EQ(std::signbit(value), (bytes[9] & 0x80) != 0);
    }
}

TEST(Extended, RandomBytePatternsRoundTrip) {
    // A fixed seed makes every run test the same 20000 patterns, so a failure can be reproduced.
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        const auto exponent = static_cast<unsigned>(random() % 0x7FFF); // 0..0x7FFE: finite
        std::uint64_t significand = random();
        // Canonical forms: the integer bit is set exactly for normal numbers.
        significand = exponent == 0 ? significand & ~IntegerBit : significand | IntegerBit;
        const Ext10 bytes = MakeExt10((random() & 1) != 0, exponent, significand);
        const Extended value = BytesToExtended(bytes.data());
        // ASSERT stops at the first mismatch, so one bug cannot print thousands of failures.
        ASSERT_EQ(ToExt10(value), bytes) << "pattern " << i;
        // Only where long double has a 64-bit significand are its first ten bytes in memory the
        // stored form. Copying just memory.size() bytes ignores any padding beyond them.
        if constexpr (NativeExtended) {
            Ext10 memory{};
            std::memcpy(memory.data(), &value, memory.size());
            ASSERT_EQ(memory, bytes) << "pattern " << i;
        }
    }
}

TEST(Extended, RandomValuesRoundTrip) {
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> exponent(-16445, 16320);
    for (int i = 0; i < 20000; ++i) {
        // For a 64-bit significand, the integer lies in [2^63, 2^64). With exponents from -16445
        // to 16320, results run from 2^63 * 2^-16445 = 2^-16382 (the smallest normal) up to just
        // below 2^64 * 2^16320 = 2^16384, so none overflow.
        Extended value = std::ldexp(static_cast<Extended>(random() | IntegerBit), exponent(random));
        if (random() & 1)
            value = -value;
        ASSERT_TRUE(SameNumber(BytesToExtended(ToExt10(value).data()), value)) << value;
    }
}

// ---- real48 ----------------------------------------------------------------------

TEST(Real48, KnownBytePatterns) {
    // The exponent byte and fraction bits are all ones, and the sign is clear; this is the largest
    // magnitude the six-byte form holds.
    const Real6 largest{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    const Real6 zero{0, 0, 0, 0, 0, 0};
    const struct {
        const char* Label;
        Extended Value;
        Real6 Bytes;
    } cases[] = {
        {"1", 1.0L, {0x81, 0, 0, 0, 0, 0}},
        {"-1", -1.0L, {0x81, 0, 0, 0, 0, 0x80}},
        {"0.5", 0.5L, {0x80, 0, 0, 0, 0, 0}},
        {"2", 2.0L, {0x82, 0, 0, 0, 0, 0}},
        {"1.5", 1.5L, {0x81, 0, 0, 0, 0, 0x40}},
        {"-3", -3.0L, {0x82, 0, 0, 0, 0, 0xC0}},
        {"0", 0.0L, zero},
        {"largest", std::ldexp(2 - 0x1p-39L, 126), largest},
        {"smallest", std::ldexp(1.0L, -128), {0x01, 0, 0, 0, 0, 0}},
    };
    // Every value here is exact in six bytes, so decoding must return the very same Extended with
    // no tolerance.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(ToReal6(c.Value), c.Bytes);
        EXPECT_EQ(Real48ToExtended(c.Bytes.data()), c.Value);
    }
}

TEST(Real48, InexactValuesStoreTheNearestReal48) {
    const struct {
        const char* Label;
        Extended Value;
        Real6 Bytes;
    } cases[] = {
        {"0.1", 0.1L, {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}},
        {"1/3", 1.0L / 3, {0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0x2A}},
        {"-1/3", -1.0L / 3, {0x7F, 0xAB, 0xAA, 0xAA, 0xAA, 0xAA}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(ToReal6(c.Value), c.Bytes);
        // Within half a unit of the 39-bit fraction.
        const Extended back = Real48ToExtended(c.Bytes.data());
        // For a value in [2^e, 2^(e+1)), half a unit of the 39-bit fraction is 2^(e-40), which is
        // at most |value| * 2^-40.
        EXPECT_LE(std::fabs(back - c.Value), std::fabs(c.Value) * 0x1p-40L);
    }
}

// One unit of the fraction near 1 is 2^-39. For example, 1 + 3 * 2^-40 is 1.5 units above 1, a tie
// between 1 and 2 units, so it goes to even 2; byte 1 is the fraction's lowest byte.
TEST(Real48, FractionRoundsToNearestTiesToEven) {
    const struct {
        const char* Label;
        Extended Value;
        Real6 Bytes;
    } cases[] = {
        {"tie down to even", 1 + 0x1p-40L, {0x81, 0, 0, 0, 0, 0}},
        {"tie up to even", 1 + 3 * 0x1p-40L, {0x81, 2, 0, 0, 0, 0}},
        {"tie down to even 2", 1 + 5 * 0x1p-40L, {0x81, 2, 0, 0, 0, 0}},
        {"just above a tie", 1 + 0x1p-40L + 0x1p-60L, {0x81, 1, 0, 0, 0, 0}},
        {"just below a tie", 1 + 3 * 0x1p-40L - 0x1p-60L, {0x81, 1, 0, 0, 0, 0}},
        {"carry into the exponent", 2 - 0x1p-40L, {0x82, 0, 0, 0, 0, 0}},
        {"negative tie", -(1 + 3 * 0x1p-40L), {0x81, 2, 0, 0, 0, 0x80}},
    };
    // In the carry case, 2 - 2^-40 ties between an all-ones fraction (odd) and 2 (even); rounding
    // to 2 raises the exponent byte from 0x81 to 0x82.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_EQ(ToReal6(c.Value), c.Bytes);
    }
}

// In "rounds up past the largest", the tie would round up to 2^127, which does not fit, so the
// result stays at the largest value. NaN and -0 both become six zero bytes, so no sign bit
// survives.
TEST(Real48, SaturatesLargeAndFlushesTinyValues) {
    const Extended inf = std::numeric_limits<Extended>::infinity();
    const Real6 largest{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
    const Real6 negativeLargest{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const Real6 zero{0, 0, 0, 0, 0, 0};
    const struct {
        const char* Label;
        Extended Value;
        Real6 Bytes;
    } cases[] = {
        {"1e40", 1e40L, largest},
        {"-1e40", -1e40L, negativeLargest},
        {"+inf", inf, largest},
        {"-inf", -inf, negativeLargest},
        {"rounds up past the largest", std::ldexp(2 - 0x1p-40L, 126), largest},
        {"NaN", std::numeric_limits<Extended>::quiet_NaN(), zero},
        {"-0", -0.0L, zero},
        {"2^-129", std::ldexp(1.0L, -129), zero},
        {"-2^-129", -std::ldexp(1.0L, -129), zero},
        {"extended denormal", std::ldexp(1.0L, -16440), zero},
        {"rounds up to the smallest", std::ldexp(2 - 0x1p-40L, -129), {0x01, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        // 2^-129 lies below the smallest stored value, 2^-128, and becomes zero. (2 - 2^-40) *
        // 2^-129 rounds up to exactly 2^-128, which is byte 0 = 0x01.
        EXPECT_EQ(ToReal6(c.Value), c.Bytes);
    }
}

TEST(Real48, ExponentZeroReadsAsZeroWhateverTheRest) {
    const Real6 bytes{0x00, 0x12, 0x34, 0x56, 0x78, 0x9A};
    // Byte 5 is 0x9A, with its sign bit set, yet the result is zero. EXPECT_EQ against 0 does not
    // check the sign of that zero.
    EXPECT_EQ(Real48ToExtended(bytes.data()), 0);
}

TEST(Real48, RandomBytePatternsRoundTrip) {
    std::mt19937_64 random(48);
    for (int i = 0; i < 20000; ++i) {
        // The exponent runs 1 to 255 because an exponent byte of 0 reads as zero and could not
        // round-trip.
        const auto exponent = static_cast<unsigned>(1 + random() % 255);
        const std::uint64_t fraction = random() & ((1ULL << 39) - 1);
        const bool negative = (random() & 1) != 0;
        // Brace initialisation sets byte 0 to the exponent and zeroes bytes 1 to 5 before the
        // fraction is written.
        Real6 bytes{static_cast<std::uint8_t>(exponent)};
        // The 39-bit fraction fills bytes 1 to 5, lowest first; byte 5 receives only bits 32 to
        // 38, which leaves its bit 7 free for the sign.
        for (int b = 1; b <= 5; ++b)
            bytes[b] = static_cast<std::uint8_t>(fraction >> (8 * (b - 1)));
        bytes[5] |= negative ? 0x80 : 0;

        // The value is 1.fraction * 2^(exponent - 129). For example, exponent 0x81 = 129 with
        // fraction 0 gives 2^39 * 2^-39 = 1, matching the "1" case above.
        Extended expected = std::ldexp(static_cast<Extended>((1ULL << 39) + fraction),
                                       static_cast<int>(exponent) - 129 - 39);
        if (negative)
            expected = -expected;
        const Extended value = Real48ToExtended(bytes.data());
        ASSERT_EQ(value, expected) << "pattern " << i;
        ASSERT_EQ(ToReal6(value), bytes) << "pattern " << i;
    }
}
