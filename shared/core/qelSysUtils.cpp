/*
 * Gives the program a runtime library's basics: an exception family that keeps its message as
 * text, a printf-like formatter over tagged arguments, conversions between numbers and text,
 * checked integer and rounding helpers, time of day as a fraction of a day, and slash-separated
 * path helpers. FormatArgs sends each float specifier to FixedText, ScientificText or GeneralText.
 * These take 18 decimal digits from DecimalDigits and round them with RoundDigits, and
 * WithSeparator then puts in the shared decimal separator. TryStrToFloat turns that separator back
 * into a point before parsing. The Try forms return false where the others raise the typed
 * exceptions.
 */
#include "qelSysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <sys/stat.h>

namespace velmora {

Exception::Exception(std::string message) : FMessage(std::move(message)) {}
Exception::~Exception() = default;
const char* Exception::what() const noexcept { return FMessage.c_str(); }

EConvertError::~EConvertError() = default;
EListError::~EListError() = default;
EStreamError::~EStreamError() = default;
EReadError::~EReadError() = default;
EWriteError::~EWriteError() = default;
EFOpenError::~EFOpenError() = default;
EFCreateError::~EFCreateError() = default;
EMathError::~EMathError() = default;
EInvalidOp::~EInvalidOp() = default;
EIntError::~EIntError() = default;
EDivByZero::~EDivByZero() = default;
EIntOverflow::~EIntOverflow() = default;

// Rethrows the captured exception and catches it by type, trying the handlers in order. The
// program's Exception gives its kept message, and bad_alloc is caught before the std::exception
// handler could take it. A null pointer gives an empty text, and anything not derived from
// std::exception gives "Unknown error".
std::string ExceptionMessage(const std::exception_ptr& error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::bad_alloc&) {
        return "Out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

// One settings object for the whole process, made on the first call. Every formatted number and
// every float parse reads its separators at call time, so a change applies to all later calls.
TFormatSettings& FormatSettings() {
    static TFormatSettings settings;
    return settings;
}

namespace {

[[noreturn]] void BadFormat(std::string_view format) {
    throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

// Every '.' becomes the decimal separator. Callers apply this last, after GroupThousands has used
// '.' to find the point.
std::string WithSeparator(std::string text) {
    const char sep = FormatSettings().DecimalSeparator;
    if (sep != '.')
        std::replace(text.begin(), text.end(), '.', sep);
    return text;
}

// Non-finite values bypass the digit code of each formatter, and a NaN gives "NAN" whatever its
// sign.
std::string NonFiniteText(Extended value) {
    if (std::isnan(value))
        return "NAN";
    return value < 0 ? "-INF" : "INF";
}

// The decimal digits of |value| as the system's texts take them: the 18
// significant digits an extended holds, and the decimal exponent of the first.
void DecimalDigits(Extended value, std::string& digits, int& exponent) {
    char buffer[64];
    // Scientific form with precision 17 has one digit before the point and 17 after, the 18 kept.
    // 1234.5 gives "1.23450000000000000e+03": digits "123450000000000000", exponent 3. Zero gives
    // all-zero digits and exponent 0.
    auto res = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                             std::chars_format::scientific, 17);
    const std::string text(buffer, res.ptr);
    const auto e = text.find('e');
    digits.clear();
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            digits += text[i];
    exponent = std::stoi(text.substr(e + 1));
}

// Keeps the first `keep` digits, rounding half away from zero on those 18
// digits (2.5 gives 3 and 0.125 gives 0.13, where printf rounds the binary
// value to even). A carry out of the first digit raises the exponent; with
// nothing kept the value is gone, or "1" one place up.
void RoundDigits(std::string& digits, int& exponent, int keep) {
    // Nothing is cut when the keep count reaches the number of digits held.
    if (keep >= static_cast<int>(digits.size()))
        return;
    // A negative keep puts the rounding place left of the first digit, so nothing rounds up.
    // 0.0004 to two decimals has keep -1 and its digits become empty, which FixedText prints as
    // zeros.
    const bool up = keep >= 0 && digits[static_cast<std::size_t>(keep)] >= '5';
    digits.resize(static_cast<std::size_t>(std::max(keep, 0)));
    if (!up)
        return;
    // A carry moves left over nines: "1995" kept to 3 becomes "199", then "200".
    int i = keep - 1;
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9')
        digits[static_cast<std::size_t>(i--)] = '0';
    if (i >= 0) {
        ++digits[static_cast<std::size_t>(i)];
    } else {
        // Either every kept digit was nine or none was kept. "999" kept to 2 becomes "10" one
        // place up. With keep 0 (0.006 to two decimals, exponent -3) the result is "1" at exponent
        // -2, which prints as 0.01.
        digits = "1" + std::string(static_cast<std::size_t>(std::max(keep - 1, 0)), '0');
        ++exponent;
    }
}

// Fixed notation with `decimals` digits after the point, locale-independent.
std::string FixedText(Extended value, int decimals) {
    if (!std::isfinite(value))
        return NonFiniteText(value);
    // Decimals are held to 0..18, the digits DecimalDigits provides, while the precision field in
    // FormatArgs may go up to 100000.
    decimals = std::clamp(decimals, 0, 18);
    std::string digits;
    int exponent = 0;
    DecimalDigits(value, digits, exponent);
    // Keeps the exponent + 1 integer digits plus the decimals. 0.125 to 2 decimals has exponent -1
    // and keep 2, and "125..." rounds to "13".
    RoundDigits(digits, exponent, exponent + 1 + decimals);
    // Places past the held digits, or before the first one, read as '0'. This fills the leading
    // zeros of small values and the trailing zeros of large ones.
    auto digitAt = [&](int k) {
        const bool held = k >= 0 && k < static_cast<int>(digits.size());
        return held ? digits[static_cast<std::size_t>(k)] : '0';
    };
    // The sign comes from signbit, so a negative value keeps its minus sign even when it rounds to
    // all zeros.
    std::string text = std::signbit(value) ? "-" : "";
    // A value below 1 has no integer digits for the loop below, so one '0' is written before the
    // point.
    if (exponent < 0)
        text += '0';
    for (int k = 0; k <= exponent; ++k)
        text += digitAt(k);
    if (decimals > 0) {
        text += '.';
        for (int p = 1; p <= decimals; ++p)
            text += digitAt(exponent + p);
    }
    return text;
}

// Scientific digits: mantissa digits (without the point) and the exponent,
// rounded to `digits` significant digits.
void ScientificParts(Extended value, int digits, std::string& mantissa, int& exponent) {
    DecimalDigits(value, mantissa, exponent);
    // At least one significant digit is kept, and at most the 18 held.
    RoundDigits(mantissa, exponent, std::clamp(digits, 1, 18));
}

std::string ScientificText(Extended value, int digits) {
    if (!std::isfinite(value))
        return NonFiniteText(value);
    std::string mantissa;
    int exponent = 0;
    ScientificParts(value, digits, mantissa, exponent);
    std::string text = value < 0 ? "-" : "";
    text += mantissa.substr(0, 1);
    if (mantissa.size() > 1)
        text += "." + mantissa.substr(1);
    // The exponent always has a sign and at least three digits: 1234.5 at 15 digits gives
    // 1.23450000000000E+003.
    std::string exp = std::to_string(std::abs(exponent));
    while (exp.size() < 3)
        exp.insert(exp.begin(), '0');
    text += (exponent < 0 ? "E-" : "E+") + exp;
    return text;
}

std::string GeneralText(Extended value, int precision) {
    if (!std::isfinite(value))
        return NonFiniteText(value);
    if (value == 0)
        return "0";
    precision = std::clamp(precision, 1, 18);
    std::string mantissa;
    int exponent = 0;
    ScientificParts(value, precision, mantissa, exponent);
    // Trailing zeros of the rounded mantissa are dropped, so 2.5 gives mantissa "25" and not 15
    // digits.
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();
    std::string text = value < 0 ? "-" : "";
    // Plain notation is used when the value has fewer integer digits than the precision and is at
    // least 0.00001. Otherwise the exponent form applies: 1e20 at precision 15 gives "1E20" and
    // 0.000001 gives "1E-6".
    if (exponent < precision && std::fabs(value) >= 0.00001L) {
        if (exponent < 0) {
            // Below 1, zeros fill the gap between the point and the first digit: 0.001 (exponent
            // -3) gives "0." plus two zeros plus "1".
            text += "0." + std::string(-exponent - 1, '0') + mantissa;
        } else if (static_cast<int>(mantissa.size()) <= exponent + 1) {
            // Every mantissa digit is an integer digit here, so 1200 with mantissa "12" gets two
            // zeros appended.
            text += mantissa + std::string(exponent + 1 - mantissa.size(), '0');
        } else {
            // The point splits the mantissa after exponent + 1 digits: 1234.5 gives "1234.5".
            text += mantissa.substr(0, exponent + 1) + "." + mantissa.substr(exponent + 1);
        }
    } else {
        text += mantissa.substr(0, 1);
        if (mantissa.size() > 1)
            text += "." + mantissa.substr(1);
        text += "E" + std::to_string(exponent);
    }
    return text;
}

// Expects fixed text with '.' as the point. The integer digits are grouped by threes from the
// right, and the leading sign and the fraction are kept as they are. "-1234567.50" gives
// "-1,234,567.50" when the separator is a comma.
std::string GroupThousands(const std::string& fixed) {
    const auto start = fixed.find_first_of("0123456789");
    const auto point = std::min(fixed.find('.'), fixed.size());
    if (start == std::string::npos)
        return fixed;
    std::string intPart = fixed.substr(start, point - start);
    std::string grouped;
    for (std::size_t i = 0; i < intPart.size(); ++i) {
        if (i > 0 && (intPart.size() - i) % 3 == 0)
            grouped += FormatSettings().ThousandSeparator;
        grouped += intPart[i];
    }
    return fixed.substr(0, start) + grouped + fixed.substr(point);
}

// An unsigned argument is taken as its int64 bit pattern, so values above the int64 maximum read
// as negative.
bool AsSigned(const TFormatArg& arg, std::int64_t& value) {
    if (auto p = std::get_if<std::int64_t>(&arg))
        return value = *p, true;
    if (auto p = std::get_if<std::uint64_t>(&arg))
        return value = static_cast<std::int64_t>(*p), true;
    return false;
}

// Integer arguments are accepted by the float specifiers and converted to Extended.
bool AsFloat(const TFormatArg& arg, Extended& value) {
    if (auto p = std::get_if<Extended>(&arg))
        return value = *p, true;
    std::int64_t i;
    if (AsSigned(arg, i))
        return value = static_cast<Extended>(i), true;
    return false;
}

} // namespace

// Walks the format once, copying plain characters and consuming one argument per specifier in
// order. A specifier is '%', an optional '-' for left alignment, an optional width, an optional
// '.' with precision, and one letter in either case. A trailing '%', a missing argument, an
// unknown letter or an argument of the wrong kind raises EConvertError. Arguments beyond those the
// format uses are ignored.
std::string FormatArgs(std::string_view format, const TFormatArg* args, std::size_t count) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (++i >= format.size())
            BadFormat(format);
        if (format[i] == '%') {
            out += '%';
            continue;
        }
        bool left = false;
        if (format[i] == '-') {
            left = true;
            ++i;
        }
        int width = -1, precision = -1;
        auto readNumber = [&](int& number) {
            if (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) {
                number = 0;
                while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i])))
                    number = std::min(number * 10 + (format[i++] - '0'), 100000);
            }
        };
        readNumber(width);
        if (i < format.size() && format[i] == '.') {
            ++i;
            // A '.' with no digits after it means precision 0.
            precision = 0;
            readNumber(precision);
        }
        if (i >= format.size() || next >= count)
            BadFormat(format);
        const TFormatArg& arg = args[next++];
        std::string piece;
        std::int64_t ivalue = 0;
        Extended fvalue = 0;
        switch (std::toupper(static_cast<unsigned char>(format[i]))) {
        case 'D':
        case 'U':
        case 'X': {
            if (!AsSigned(arg, ivalue))
                BadFormat(format);
            const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(format[i])));
            const bool negative = kind == 'D' && ivalue < 0;
            // The magnitude is formed in unsigned arithmetic, so the int64 minimum negates without
            // overflow.
            std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(ivalue)
                                               : static_cast<std::uint64_t>(ivalue);
            // U of a negative signed argument prints its low 32 bits: -1 gives 4294967295.
            if (kind == 'U' && std::holds_alternative<std::int64_t>(arg) && ivalue < 0)
                magnitude = static_cast<std::uint32_t>(ivalue);
            char buffer[32];
            auto res = std::to_chars(buffer, buffer + sizeof buffer, magnitude, kind == 'X' ? 16 : 10);
            std::string digits(buffer, res.ptr);
            if (kind == 'X')
                digits = UpperCase(digits);
            // For integers, precision is a minimum digit count, padded with zeros before the sign
            // is added: %.4d of -7 gives "-0007".
            if (precision > static_cast<int>(digits.size()))
                digits.insert(0, precision - digits.size(), '0');
            piece = (negative ? "-" : "") + digits;
            break;
        }
        case 'S': {
            auto p = std::get_if<std::string_view>(&arg);
            if (!p)
                BadFormat(format);
            // For strings, precision cuts the text to that many bytes.
            piece = std::string(precision >= 0 ? p->substr(0, precision) : *p);
            break;
        }
        case 'F':
            if (!AsFloat(arg, fvalue))
                BadFormat(format);
            piece = WithSeparator(FixedText(fvalue, precision < 0 ? 2 : precision));
            break;
        case 'N':
            if (!AsFloat(arg, fvalue))
                BadFormat(format);
            // Grouping runs before WithSeparator because it finds the point by '.'.
            piece = WithSeparator(GroupThousands(FixedText(fvalue, precision < 0 ? 2 : precision)));
            break;
        case 'E':
            if (!AsFloat(arg, fvalue))
                BadFormat(format);
            piece = WithSeparator(ScientificText(fvalue, precision < 0 ? 15 : precision));
            break;
        case 'G':
            if (!AsFloat(arg, fvalue))
                BadFormat(format);
            piece = WithSeparator(GeneralText(fvalue, precision < 0 ? 15 : precision));
            break;
        default:
            BadFormat(format);
        }
        // Width only pads, with spaces on the left unless '-' was given; a longer piece is never
        // cut.
        if (width > static_cast<int>(piece.size())) {
            const std::string pad(width - piece.size(), ' ');
            piece = left ? piece + pad : pad + piece;
        }
        out += piece;
    }
    return out;
}

// General form with 15 significant digits, so 0.1 gives "0.1".
std::string FloatToStr(Extended value) { return WithSeparator(GeneralText(value, 15)); }
std::string IntToStr(std::int64_t value) { return std::to_string(value); }

std::int64_t IntDiv(std::int64_t a, std::int64_t b) {
    if (b == 0)
        throw EDivByZero("Division by zero");
    // The int64 minimum divided by -1 has no int64 result, so it raises instead.
    if (a == std::numeric_limits<std::int64_t>::min() && b == -1)
        throw EIntOverflow("Integer overflow");
    return a / b;
}

std::int64_t IntMod(std::int64_t a, std::int64_t b) {
    if (b == 0)
        throw EDivByZero("Division by zero");
    // Any value modulo -1 is 0, and answering directly means the int64 minimum % -1 is never
    // evaluated.
    if (b == -1)
        return 0;
    return a % b;
}

bool TryMul(std::int64_t a, std::int64_t b, std::int64_t& product) {
    // Uses the GCC/Clang overflow builtin; true means product holds the exact result.
    return !__builtin_mul_overflow(a, b, &product);
}

namespace {
[[noreturn]] void InvalidOp() { throw EInvalidOp("Invalid floating point operation"); }
} // namespace

std::int64_t Round(Extended value) {
    // nearbyint rounds in the current rounding mode, half to even by default, so 2.5 gives 2.
    const Extended r = std::nearbyint(value);
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L))
        InvalidOp();
    return static_cast<std::int64_t>(r);
}

std::int32_t RoundInt32(Extended value) {
    const Extended r = std::nearbyint(value);
    // The upper bound is inclusive here because 2147483647 fits. The check is written as a
    // negation so that a NaN also fails it.
    if (!(r >= -2147483648.0L && r <= 2147483647.0L))
        InvalidOp();
    return static_cast<std::int32_t>(r);
}

std::int64_t Trunc(Extended value) {
    // trunc drops the fraction toward zero, so -2.7 gives -2; the same range check as in Round
    // follows.
    const Extended r = std::trunc(value);
    if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L))
        InvalidOp();
    return static_cast<std::int64_t>(r);
}

// The fraction keeps the value's sign: -2.75 gives -0.75.
Extended Frac(Extended value) { return value - std::trunc(value); }

bool TryStrToInt(std::string_view text, std::int32_t& value) {
    // One leading '+' is stripped because from_chars accepts only '-', and "++5" and "+-5" are
    // refused. Leading or trailing spaces fail the parse, and values outside int32 fail as out of
    // range.
    const bool plus = !text.empty() && text.front() == '+';
    if (plus)
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || (plus && text.front() == '-'))
        return false;
    std::int32_t parsed = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), parsed, 10);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size())
        return false;
    value = parsed;
    return true;
}

std::int32_t StrToInt(std::string_view text) {
    std::int32_t value = 0;
    if (!TryStrToInt(text, value))
        throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
    return value;
}

bool TryStrToFloat(std::string_view text, Extended& value) {
    // Unlike the integer parse, surrounding whitespace is trimmed first.
    std::string s = Trim(text);
    const char sep = FormatSettings().DecimalSeparator;
    // The configured decimal separator becomes '.', the only point from_chars knows; with ','
    // configured, "1,5" parses as 1.5.
    if (sep != '.')
        std::replace(s.begin(), s.end(), sep, '.');
    if (!s.empty() && s.front() == '+')
        s.erase(0, 1);
    if (s.empty())
        return false;
    Extended parsed = 0;
    // from_chars must consume the whole text, so trailing characters make the parse fail.
    auto res = std::from_chars(s.data(), s.data() + s.size(), parsed);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size())
        return false;
    value = parsed;
    return true;
}

Extended StrToFloat(std::string_view text) {
    Extended value = 0;
    if (!TryStrToFloat(text, value))
        throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
    return value;
}

std::string Trim(std::string_view text) {
    std::size_t b = 0, e = text.size();
    // Every byte up to ' ' counts as space, so control characters are trimmed too. Bytes from 0x80
    // up stay because they compare as unsigned.
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return std::string(text.substr(b, e - b));
}

std::string TrimRight(std::string_view text) {
    std::size_t e = text.size();
    while (e > 0 && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return std::string(text.substr(0, e));
}

std::string UpperCase(std::string_view text) {
    std::string s(text);
    // Only ASCII letters change and other bytes pass unchanged, so SameText compares non-ASCII
    // bytes exactly.
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool SameText(std::string_view a, std::string_view b) { return UpperCase(a) == UpperCase(b); }

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& time) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999)
        return false;
    // The time is a fraction of a day: 12:00:00.000 gives 43200000 / 86400000 = 0.5.
    time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / 86400000.0;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime time = 0;
    if (!TryEncodeTime(hour, minute, second, msec, time))
        throw EConvertError("Invalid argument to time encode");
    return time;
}

void DecodeTime(TDateTime time, int& hour, int& minute, int& second, int& msec) {
    // Only the magnitude of the fraction counts, so the whole-day part and the sign are dropped. A
    // fraction that rounds to a full day (86400000 ms), or a NaN, gives midnight.
    double ms = std::round(std::fabs(time - std::trunc(time)) * 86400000.0);
    if (!(ms >= 0 && ms < 86400000.0))
        ms = 0;
    // 0.75 gives 64800000 ms, which splits into msec 0, second 0, minute 0 and hour 18.
    auto total = static_cast<std::int64_t>(ms);
    msec = static_cast<int>(total % 1000);
    total /= 1000;
    second = static_cast<int>(total % 60);
    total /= 60;
    minute = static_cast<int>(total % 60);
    hour = static_cast<int>(total / 60);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link counts by what it names and a dangling link does not
    // exist. Anything that is not a folder counts as a file, devices included.
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ExtractFileName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFilePath(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // The folder part keeps its trailing slash, so folder plus name rebuilds the path; a bare name
    // gives an empty folder.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ExtractFileExt(const std::string& path) {
    const std::string name = ExtractFileName(path);
    // Only the last dot of the name counts, and a dot in a folder name never does: "a.tar.gz"
    // gives ".gz" and "dir.x/file" gives "".
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    const std::string ownExt = ExtractFileExt(path);
    // A name without an extension just gets ext appended.
    return path.substr(0, path.size() - ownExt.size()) + ext;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
    return !path.empty() && path.back() == '/' ? path : path + '/';
}

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path.front() == '/'; }

} // namespace velmora
