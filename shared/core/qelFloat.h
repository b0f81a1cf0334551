// Byte-exact storage of the two floating formats that are wider or older than
// the machine's own: the x87 80-bit extended (10 bytes) and the 6-byte real.
// The conversions work on values, never on the compiler's in-memory layout
// of long double, so they give the same bytes on every platform.
#pragma once

#include "qelcore_export.h"
#include "qelSysUtils.h"

#include <cstdint>

namespace velmora {

constexpr int ExtendedBytes = 10;
constexpr int Real48Bytes = 6;

// 64-bit significand with explicit integer bit (bytes 0..7, little-endian),
// then the 15-bit exponent (bias 16383) and the sign in bit 7 of byte 9.
// Infinities and NaNs keep their kind and sign; values that need more than
// 64 significant bits are rounded to nearest, ties to even.
QELCORE_EXPORT void ExtendedToBytes(Extended value, std::uint8_t* bytes);
QELCORE_EXPORT Extended BytesToExtended(const std::uint8_t* bytes);

// Byte 0 the exponent e (bias 129, 0 means zero), bytes 1..5 a 39-bit
// fraction (byte 1 least significant), the sign in bit 7 of byte 5.
// The format has no infinities, NaNs or denormals: from extended, a NaN
// stores zero, a magnitude beyond the largest real48 (or an infinity)
// stores the largest one with its sign, and a magnitude below 2^-128 after
// rounding stores zero. The fraction is rounded to nearest, ties to even.
QELCORE_EXPORT void Real48FromExtended(Extended value, std::uint8_t* bytes);

// The nearest single; a magnitude beyond the single range gives an
// infinity of its sign (never undefined behaviour).
QELCORE_EXPORT float ExtendedToSingle(Extended value);
QELCORE_EXPORT Extended Real48ToExtended(const std::uint8_t* bytes);

} // namespace velmora
