// Exceptions, Format texts and the checked arithmetic and conversions that the
// whole system relies on: where C++ would crash or be undefined (integer
// division by zero, rounding out of range, text that is no number, a time of
// day out of range) these raise an Exception with a clear message instead.
#pragma once

#include "qelcore_export.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace velmora {

using Extended = long double;

// The root of the exceptions that the system raises and shows to the user.
class QELCORE_EXPORT Exception : public std::exception {
public:
    explicit Exception(std::string message);
    ~Exception() override;
    const char* what() const noexcept override;
    const std::string& Message() const { return FMessage; }

private:
    std::string FMessage;
};

#define VELMORA_DECLARE_EXCEPTION(Name, Base)                                                      \
    class QELCORE_EXPORT Name : public Base {                                                      \
    public:                                                                                        \
        using Base::Base;                                                                          \
        ~Name() override;                                                                          \
    };

VELMORA_DECLARE_EXCEPTION(EConvertError, Exception)
VELMORA_DECLARE_EXCEPTION(EListError, Exception)
VELMORA_DECLARE_EXCEPTION(EStreamError, Exception)
VELMORA_DECLARE_EXCEPTION(EReadError, EStreamError)
VELMORA_DECLARE_EXCEPTION(EWriteError, EStreamError)
VELMORA_DECLARE_EXCEPTION(EFOpenError, EStreamError)
VELMORA_DECLARE_EXCEPTION(EFCreateError, EStreamError)
VELMORA_DECLARE_EXCEPTION(EMathError, Exception)
VELMORA_DECLARE_EXCEPTION(EInvalidOp, EMathError)
VELMORA_DECLARE_EXCEPTION(EIntError, Exception)
VELMORA_DECLARE_EXCEPTION(EDivByZero, EIntError)
VELMORA_DECLARE_EXCEPTION(EIntOverflow, EIntError)

// The message of anything thrown: an Exception's own text, "Out of memory"
// for a failed allocation, what() for other standard exceptions.
QELCORE_EXPORT std::string ExceptionMessage(const std::exception_ptr& error);

// ---- Format: Delphi semantics, not printf's --------------------------------
// %d %u %x (width, '-', precision = minimum digits), %s (precision = maximum
// length), %f %n (fixed, default 2 decimals), %e (scientific, default 15
// significant digits), %g (general, default 15 significant digits), %%.
// Floating texts use FormatSettings().DecimalSeparator; their digits are the
// 18 significant digits of the extended value, rounded half away from zero
// ("%.0f" of 2.5 gives "3", "%.2f" of 0.125 gives "0.13").

struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
};
QELCORE_EXPORT TFormatSettings& FormatSettings();

using TFormatArg = std::variant<std::int64_t, std::uint64_t, Extended, std::string_view>;

QELCORE_EXPORT std::string FormatArgs(std::string_view format, const TFormatArg* args,
                                      std::size_t count);

namespace detail {
template <class T> TFormatArg ToFormatArg(const T& value) {
    if constexpr (std::is_same_v<T, bool>)
        return std::int64_t(value);
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
        return std::int64_t(value);
    else if constexpr (std::is_integral_v<T>)
        return std::uint64_t(value);
    else if constexpr (std::is_enum_v<T>)
        return std::int64_t(value);
    else if constexpr (std::is_floating_point_v<T>)
        return Extended(value);
    else
        return std::string_view(value);
}
} // namespace detail

template <class... Args> std::string Format(std::string_view format, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return FormatArgs(format, nullptr, 0);
    } else {
        const TFormatArg list[] = {detail::ToFormatArg(args)...};
        return FormatArgs(format, list, sizeof...(Args));
    }
}

// The general text of a value (Delphi FloatToStr: 15 significant digits).
QELCORE_EXPORT std::string FloatToStr(Extended value);
QELCORE_EXPORT std::string IntToStr(std::int64_t value);

// ---- Checked integer arithmetic --------------------------------------------
// Integer division truncating toward zero; raises EDivByZero for a zero
// divisor and EIntOverflow for the one quotient that does not fit.
QELCORE_EXPORT std::int64_t IntDiv(std::int64_t a, std::int64_t b);
QELCORE_EXPORT std::int64_t IntMod(std::int64_t a, std::int64_t b);
// a * b, or false when the product does not fit in 64 bits.
QELCORE_EXPORT bool TryMul(std::int64_t a, std::int64_t b, std::int64_t& product);

// ---- Rounding ---------------------------------------------------------------
// Nearest integer, ties to even. Raise EInvalidOp for NaN, infinities and
// values outside the result type.
QELCORE_EXPORT std::int64_t Round(Extended value);
QELCORE_EXPORT std::int32_t RoundInt32(Extended value);
// Toward zero, with the same checks.
QELCORE_EXPORT std::int64_t Trunc(Extended value);
QELCORE_EXPORT Extended Frac(Extended value);

// ---- Text conversions ---------------------------------------------------------
// A decimal integer: optional sign, digits, no spaces; fits in 32 bits.
QELCORE_EXPORT bool TryStrToInt(std::string_view text, std::int32_t& value);
// Raises EConvertError "'text' is not a valid integer value".
QELCORE_EXPORT std::int32_t StrToInt(std::string_view text);
QELCORE_EXPORT bool TryStrToFloat(std::string_view text, Extended& value);
QELCORE_EXPORT Extended StrToFloat(std::string_view text);
QELCORE_EXPORT std::string Trim(std::string_view text);
QELCORE_EXPORT std::string TrimRight(std::string_view text);
QELCORE_EXPORT std::string UpperCase(std::string_view text);
QELCORE_EXPORT bool SameText(std::string_view a, std::string_view b);

// ---- Dates and times: OLE Automation dates (days since 1899-12-30) ----------
using TDateTime = double;
// Raises EConvertError "Invalid argument to time encode" outside
// 0..23, 0..59, 0..59, 0..999.
QELCORE_EXPORT TDateTime EncodeTime(int hour, int minute, int second, int msec);
QELCORE_EXPORT bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time);
QELCORE_EXPORT void DecodeTime(TDateTime time, int& hour, int& minute, int& second, int& msec);

// ---- Files and paths ----------------------------------------------------------
QELCORE_EXPORT bool FileExists(const std::string& path);
QELCORE_EXPORT bool DirectoryExists(const std::string& path);
QELCORE_EXPORT std::string ExtractFileName(const std::string& path);
QELCORE_EXPORT std::string ExtractFilePath(const std::string& path); // with trailing '/'
QELCORE_EXPORT std::string ExtractFileExt(const std::string& path);  // with the '.'
QELCORE_EXPORT std::string ChangeFileExt(const std::string& path, const std::string& ext);
QELCORE_EXPORT std::string IncludeTrailingPathDelimiter(const std::string& path);
QELCORE_EXPORT bool IsAbsolutePath(const std::string& path);

} // namespace velmora
