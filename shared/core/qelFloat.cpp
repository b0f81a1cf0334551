/*
 * Converts between Extended values and two byte layouts, the 10-byte extended and the 6-byte real,
 * by splitting each value with frexp into a power of two and a significand, scaling the
 * significand to an integer, rounding it with nearbyint and packing sign, biased exponent and
 * significand through the small byte writers; reading unpacks the bytes and rebuilds the value
 * with ldexp. Each writer settles NaN, infinity and zero first, so its arithmetic only sees finite
 * nonzero values. A significand that rounds up into the next power of two moves the exponent up,
 * and an exponent beyond the range saturates.
 */
#include "qelFloat.h"

#include <cmath>
#include <cstring>

namespace velmora {

namespace {

// Byte i takes bits 8i to 8i+7, so bytes[0] is the least significant.
void PutLE64(std::uint64_t v, std::uint8_t* bytes) {
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Walks from bytes[7] down and shifts left each time, so bytes[7] ends most significant, the
// inverse of PutLE64.
std::uint64_t GetLE64(const std::uint8_t* bytes) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | bytes[i];
    return v;
}

void PutExtended(bool negative, unsigned exponent, std::uint64_t significand, std::uint8_t* bytes) {
    PutLE64(significand, bytes);
    bytes[8] = static_cast<std::uint8_t>(exponent & 0xFF);
    // The top seven exponent bits share byte 9 with the sign in bit 7; the 0x7F mask keeps them
    // out of it.
    bytes[9] = static_cast<std::uint8_t>(((exponent >> 8) & 0x7F) | (negative ? 0x80 : 0));
}

constexpr int ExtendedBias = 16383;
constexpr unsigned ExtendedMaxExponent = 0x7FFF;
constexpr std::uint64_t IntegerBit = 0x8000000000000000ULL;

} // namespace

void ExtendedToBytes(Extended value, std::uint8_t* bytes) {
    const bool negative = std::signbit(value);
    if (std::isnan(value)) {
        // NaN: the top exponent with the integer bit and the highest fraction bit set; only the
        // sign survives, any payload is dropped.
        PutExtended(negative, ExtendedMaxExponent, 0xC000000000000000ULL, bytes);
        return;
    }
    if (std::isinf(value)) {
        PutExtended(negative, ExtendedMaxExponent, IntegerBit, bytes);
        return;
    }
    if (value == 0) {
        // The sign is kept, so -0 stores as negative zero.
        PutExtended(negative, 0, 0, bytes);
        return;
    }
    int e = 0;
    const Extended m = std::frexp(std::fabs(value), &e); // |value| = m * 2^e, m in [0.5, 1)
    // frexp gives m in [0.5, 1) but the stored significand lies in [1, 2), hence e - 1; for 1.0, m
    // = 0.5 and e = 1, so the exponent is 16383.
    long exponent = static_cast<long>(e) - 1 + ExtendedBias;
    if (exponent <= 0) {
        // Denormal: the significand counts units of 2^(1 - bias - 63).
        const Extended units = std::nearbyint(std::ldexp(std::fabs(value), ExtendedBias - 1 + 63));
        const auto significand = static_cast<std::uint64_t>(units);
        // A value that rounds up to the smallest normal keeps exponent 1.
        PutExtended(negative, significand >= IntegerBit ? 1 : 0, significand, bytes);
        return;
    }
    // Rounding can reach exactly 2^64 when m lies just below 1.
    Extended units = std::nearbyint(std::ldexp(m, 64)); // in [2^63, 2^64]
    // 2^64 does not fit 64 bits; halving it gives 2^63, the integer bit alone, at one exponent
    // higher.
    if (units >= 18446744073709551616.0L) {
        units = std::ldexp(units, -1);
        ++exponent;
    }
    // Exponent 0x7FFF is kept for infinities and NaNs, so a finite value reaching it stores
    // infinity.
    if (exponent >= static_cast<long>(ExtendedMaxExponent)) {
        PutExtended(negative, ExtendedMaxExponent, IntegerBit, bytes);
        return;
    }
    PutExtended(negative, static_cast<unsigned>(exponent), static_cast<std::uint64_t>(units), bytes);
}

Extended BytesToExtended(const std::uint8_t* bytes) {
    const std::uint64_t significand = GetLE64(bytes);
    const unsigned exponent = bytes[8] | ((bytes[9] & 0x7Fu) << 8);
    const bool negative = (bytes[9] & 0x80) != 0;
    Extended value;
    if (exponent == ExtendedMaxExponent) {
        // A zero fraction below the integer bit is infinity; any other bits give NaN.
        value = (significand & ~IntegerBit) == 0 ? HUGE_VALL : NAN;
    } else {
        // Exponent 0 holds denormals, whose scale is that of exponent 1.
        const int scale = (exponent == 0 ? 1 : static_cast<int>(exponent)) - ExtendedBias - 63;
        // For exponent 16383 and significand 2^63 the scale is -63, giving 1.0.
        value = std::ldexp(static_cast<Extended>(significand), scale);
    }
    return negative ? -value : value;
}

namespace {
constexpr int Real48Bias = 129;
constexpr std::uint64_t Real48FractionLimit = 1ULL << 39;

void PutReal48(bool negative, unsigned exponent, std::uint64_t fraction, std::uint8_t* bytes) {
    bytes[0] = static_cast<std::uint8_t>(exponent);
    for (int i = 1; i <= 5; ++i)
        bytes[i] = static_cast<std::uint8_t>(fraction >> (8 * (i - 1)));
    bytes[5] = static_cast<std::uint8_t>((bytes[5] & 0x7F) | (negative ? 0x80 : 0));
}
} // namespace

void Real48FromExtended(Extended value, std::uint8_t* bytes) {
    const bool negative = std::signbit(value);
    if (std::isnan(value) || value == 0) {
        PutReal48(false, 0, 0, bytes);
        return;
    }
    if (std::isinf(value)) {
        PutReal48(negative, 255, Real48FractionLimit - 1, bytes);
        return;
    }
    int e = 0;
    const Extended m = std::frexp(std::fabs(value), &e); // |value| = 2m * 2^(e-1)
    long exponent = static_cast<long>(e) - 1 + Real48Bias;
    // 2m lies in [1, 2); removing the hidden 1 and scaling by 2^39 gives the fraction. For 3: m =
    // 0.75, e = 2, exponent 130, fraction 2^38.
    Extended fraction = std::nearbyint(std::ldexp(2 * m - 1, 39));
    // A fraction rounded up to 2^39 means 2m rounded to 2: zero fraction, next exponent.
    if (fraction >= static_cast<Extended>(Real48FractionLimit)) {
        fraction = 0;
        ++exponent;
    }
    if (exponent > 255) {
        PutReal48(negative, 255, Real48FractionLimit - 1, bytes);
        return;
    }
    if (exponent < 1) {
        PutReal48(false, 0, 0, bytes);
        return;
    }
    PutReal48(negative, static_cast<unsigned>(exponent), static_cast<std::uint64_t>(fraction), bytes);
}

float ExtendedToSingle(Extended value) {
    // The midpoint between the largest single and 2^128: from there on the
    // value rounds to infinity.
    constexpr Extended Overflow = 340282356779733661637539395458142568448.0L;
    // Casting a finite value outside the float range is undefined behaviour, so such values are
    // turned into infinities here; NaN and infinities fall through to the cast, which keeps them.
    if (std::isfinite(value) && std::fabs(value) >= Overflow)
        return value < 0 ? -HUGE_VALF : HUGE_VALF;
    return static_cast<float>(value);
}

Extended Real48ToExtended(const std::uint8_t* bytes) {
    const unsigned exponent = bytes[0];
    if (exponent == 0)
        return 0;
    std::uint64_t fraction = 0;
    // Reads byte 5 down to byte 1 so byte 1 ends least significant; the mask below drops the sign
    // bit.
    for (int i = 5; i >= 1; --i)
        fraction = (fraction << 8) | bytes[i];
    fraction &= Real48FractionLimit - 1;
    const bool negative = (bytes[5] & 0x80) != 0;
    // Adding 1 restores the hidden bit: fraction 2^38 and exponent 130 give 1.5 * 2 = 3.
    const Extended value =
        std::ldexp(1 + std::ldexp(static_cast<Extended>(fraction), -39), static_cast<int>(exponent) - Real48Bias);
    return negative ? -value : value;
}

} // namespace velmora
