// Format texts, checked arithmetic and rounding, text and time conversions,
// path helpers.
#include "CoreTestHelpers.h"
#include "TestSupport.h"
#include "qelSysUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using namespace velmora;
using velmora::test::ErrorText;

namespace {

// Sets the decimal separator for one scope.
class SeparatorScope {
public:
    // Saves the separator in effect before replacing it. The destructor puts it back when the
    // scope ends, even after a failed check, so later tests see the usual separator again.
    explicit SeparatorScope(char separator) : FSaved(FormatSettings().DecimalSeparator) {
        FormatSettings().DecimalSeparator = separator;
    }
    ~SeparatorScope() { FormatSettings().DecimalSeparator = FSaved; }

private:
    // The separator that was in effect before this scope, restored by the destructor.
    char FSaved;
};

// Pairs the text a call produced with the text expected. Actual is computed while the list is
// built, so every call has run before any comparison is made.
struct TextCase {
    std::string Actual;
    const char* Expected;
};

// Uses EXPECT_EQ rather than ASSERT, so one mismatch is reported and the remaining cases are still
// checked. Comparing a std::string with a const char* compares contents.
void ExpectTexts(const std::vector<TextCase>& cases) {
    for (const auto& c : cases)
        EXPECT_EQ(c.Actual, c.Expected);
}

} // namespace

// ---- Format --------------------------------------------------------------------

TEST(FormatText, FixedHasTwoDecimalsByDefault) {
    // Plain %f gives two decimals. 9.96 at one decimal carries into the integer part (10.0). A
    // width pads on the left, and '-' pads on the right instead.
    ExpectTexts({
        {Format("%f:%f", 1.0, 2.0), "1.00:2.00"},
        {Format("%f", -1.5), "-1.50"},
        {Format("%.3f", 3.14159), "3.142"},
        {Format("%.0f", 0.4), "0"},
        {Format("%8.2f", 3.14159), "    3.14"},
        {Format("%-8.2f|", 3.14159), "3.14    |"},
        {Format("%.1f", 9.96), "10.0"},
    });
}

TEST(FormatText, DecimalTextsRoundHalfAwayFromZero) {
    // Halves round away from zero in either sign: 2.5 gives 3 and -2.5 gives -3. 0.125 is exact in
    // binary, so it gives 0.13. The double nearest 2.675 lies below it, so that case gives 2.67.
    // %e writes an upper-case E with a sign and three exponent digits. %n with 999.995L carries
    // into a new thousands group.
    ExpectTexts({
        {Format("%.0f", 2.5), "3"},
        {Format("%.0f", -2.5), "-3"},
        {Format("%.0f", 99.5), "100"},
        {Format("%.1f", 0.25), "0.3"},
        {Format("%.2f", 0.125), "0.13"},
        {Format("%.2f", 0.005), "0.01"},
        {Format("%.2f", 0.004), "0.00"},
        {Format("%.2f", 2.675), "2.67"}, // the double lies below 2.675
        {Format("%.2e", 0.125), "1.3E-001"},
        {Format("%.2g", 0.125), "0.13"},
        {Format("%n", 999.995L), "1,000.00"},
    });
}

TEST(FormatText, GeneralHasFifteenSignificantDigits) {
    // Without a precision, %g keeps at most fifteen significant digits, so 0.1234567890123456
    // rounds to ...346. Trailing zeros and a bare decimal point are dropped, so 100.0 gives "100"
    // and 0.0 gives "0".
    ExpectTexts({
        {Format("%g", 1.0 / 3.0), "0.333333333333333"},
        {Format("%g", 0.1234567890123456), "0.123456789012346"},
        {Format("%g", 123456789012345.0), "123456789012345"},
        {Format("%g", 2.5), "2.5"},
        {Format("%g", -0.5), "-0.5"},
        {Format("%g", 100.0), "100"},
        {Format("%g", 0.1), "0.1"},
        {Format("%g", 0.0), "0"},
        {Format("%.3g", 3.14159), "3.14"},
        {Format("%e", 1.0), "1.00000000000000E+000"},
        {Format("%.3e", -12345.0), "-1.23E+004"},
        {FloatToStr(0.1), "0.1"},
        {FloatToStr(-2), "-2"},
    });
    // Only the first four characters are checked; the test pins the switch to exponent notation,
    // not how many exponent digits follow.
    EXPECT_EQ(Format("%g", 1.5e20).substr(0, 4), "1.5E"); // too large for fixed notation
}

TEST(FormatText, IntegersStringsAndPercent) {
    // %D behaves like %d. A precision on %d pads with zeros after the sign (-00042), and a width
    // narrower than the text never truncates it. %u of -1 gives the 32-bit unsigned value. %x is
    // upper case, a precision on %s cuts the text, and %n groups thousands with two decimals.
    ExpectTexts({
        {Format("%d", 42), "42"},
        {Format("%D", 42), "42"},
        {Format("%5d", 42), "   42"},
        {Format("%-5d|", 42), "42   |"},
        {Format("%.5d", -42), "-00042"},
        {Format("%3d", 12345), "12345"},
        {Format("%d", std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {Format("%u", -1), "4294967295"},
        {Format("%x", 255), "FF"},
        {Format("%x", 0xABCDEF), "ABCDEF"},
        {Format("%4x", 255), "  FF"},
        {Format("%.4x", 255), "00FF"},
        {Format("%s", "abc"), "abc"},
        {Format("%s", std::string("str")), "str"},
        {Format("%.2s", "abc"), "ab"},
        {Format("%5s", "abc"), "  abc"},
        {Format("%-5s|", "abc"), "abc  |"},
        {Format("100%%"), "100%"},
        {Format("%n", 1234567.891), "1,234,567.89"},
        {Format("%n", -1234.5), "-1,234.50"},
        {Format("Wrong DataTypes (%d & %d)", 0, 1), "Wrong DataTypes (0 & 1)"},
        {Format("%s=%d", "key", 5), "key=5"},
    });
}

TEST(FormatText, BadFormatsRaiseEConvertError) {
    // Format is the format text quoted in the expected message, and Call runs Format with a bad
    // argument list. The calls cover type mismatches, a missing argument, a lone '%', an unknown
    // conversion and a width with no conversion.
    const struct {
        const char* Format;
        std::function<void()> Call;
    } cases[] = {
        {"%d", [] { Format("%d", "x"); }}, {"%s", [] { Format("%s", 5); }},
        {"%f", [] { Format("%f", "x"); }}, {"%d %d", [] { Format("%d %d", 1); }},
        {"%", [] { Format("%"); }},        {"%q", [] { Format("%q", 1); }},
        {"%5", [] { Format("%5", 1); }},
    };
    // Every failure raises EConvertError with one message that quotes the whole format text.
    for (const auto& c : cases)
        EXPECT_EQ(ErrorText<EConvertError>(c.Call),
                  std::string("Format '") + c.Format + "' invalid or incompatible with argument");
}

TEST(FormatText, FloatTextsUseTheDecimalSeparator) {
    // While the comma is set, %f, %g and FloatToStr write it, and StrToFloat reads it back; the
    // scope restores '.' at the end.
    SeparatorScope comma(',');
    EXPECT_EQ(Format("%f", 1.5), "1,50");
    EXPECT_EQ(Format("%g", 2.5), "2,5");
    EXPECT_EQ(FloatToStr(0.25), "0,25");
    EXPECT_EQ(StrToFloat("1,5"), 1.5L);
}

// ---- arithmetic -------------------------------------------------------------------

TEST(CheckedArithmetic, IntDivAndIntModTruncateTowardZero) {
    // Quotient and remainder truncate toward zero, and the remainder takes the sign of the
    // dividend: -7/2 gives -3 remainder -1, while 7/-2 gives -3 remainder 1.
    const struct {
        std::int64_t A, B, Quotient, Remainder;
    } cases[] = {{7, 2, 3, 1}, {-7, 2, -3, -1}, {7, -2, -3, 1}, {-7, -2, 3, -1}, {0, 5, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(IntDiv(c.A, c.B), c.Quotient);
        EXPECT_EQ(IntMod(c.A, c.B), c.Remainder);
    }
    // min / -1 would be +2^63, which does not fit in int64. IntDiv therefore raises EIntOverflow,
    // while IntMod returns 0 for the same operands.
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(ErrorText<EDivByZero>([] { IntDiv(1, 0); }), "Division by zero");
    EXPECT_EQ(ErrorText<EDivByZero>([] { IntMod(1, 0); }), "Division by zero");
    EXPECT_EQ(ErrorText<EIntOverflow>([&] { IntDiv(min, -1); }), "Integer overflow");
    EXPECT_EQ(IntMod(min, -1), 0);

    // TryMul reports success and writes the product. 2^32 * 2^31 = 2^63 exceeds the int64 maximum,
    // so that call reports false.
    std::int64_t product = 0;
    EXPECT_TRUE(TryMul(-3, 4, product));
    EXPECT_EQ(product, -12);
    EXPECT_FALSE(TryMul(std::int64_t(1) << 32, std::int64_t(1) << 31, product));
}

TEST(CheckedArithmetic, RoundingTiesToEvenAndRefusesWhatDoesNotFit) {
    // Round ties to even in both signs: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
    // 9007199254740993.5L holds 2^53 + 1.5, which only extended precision can represent, and its
    // tie goes to the even 9007199254740994.
    const Extended nan = std::numeric_limits<Extended>::quiet_NaN();
    const Extended inf = std::numeric_limits<Extended>::infinity();
    // 2^63 is one past the int64 maximum. Its negation is exactly the int64 minimum and is
    // accepted, while +2^63 itself, NaN and the infinities raise EInvalidOp.
    const Extended two63 = 9223372036854775808.0L;
    const struct {
        Extended Value;
        std::int64_t Expected;
    } rounds[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-3.5, -4},
        {0.5, 0},
        {1.5, 2},
        {-0.5, 0},
        {2.4999, 2},
        {9007199254740993.5L, 9007199254740994}, // beyond double precision
        {-two63, std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : rounds)
        EXPECT_EQ(Round(c.Value), c.Expected) << c.Value;
    for (Extended bad : {two63, nan, inf, -inf})
        EXPECT_THROW(Round(bad), EInvalidOp) << bad;

    // RoundInt32 also ties to even. -2147483648.5 rounds to the even -2147483648, which fits.
    // 2147483647.5 would round to 2147483648, which does not fit, so it raises an error.
    EXPECT_EQ(RoundInt32(2147483647.4L), 2147483647);
    EXPECT_EQ(RoundInt32(-2147483648.5L), -2147483648);
    EXPECT_EQ(RoundInt32(-6.5), -6);
    for (Extended bad : {2147483647.5L, -2147483649.0L, nan, inf})
        EXPECT_EQ(ErrorText<EInvalidOp>([&] { RoundInt32(bad); }),
                  "Invalid floating point operation")
            << bad;

    // Trunc cuts toward zero and range-checks like Round. Frac keeps the sign of its argument:
    // -2.75 gives -0.75.
    EXPECT_EQ(Trunc(-2.7), -2);
    EXPECT_EQ(Trunc(2.7), 2);
    EXPECT_THROW(Trunc(two63), EInvalidOp);
    EXPECT_THROW(Trunc(nan), EInvalidOp);
    EXPECT_EQ(Frac(-2.75), -0.75L);
    EXPECT_EQ(Frac(3.25), 0.25L);
}

// ---- text ------------------------------------------------------------------------

TEST(TextConversion, StrToIntTakesSignAndDecimalDigitsOnly) {
    // TryStrToInt accepts at most one leading sign followed by decimal digits, within int32.
    // Blanks, a decimal point, hex prefixes and doubled signs are refused. The minimum is written
    // as -2147483647 - 1 because the literal 2147483648 does not itself fit in a 32-bit int.
    const struct {
        const char* Text;
        bool Valid;
        std::int32_t Value;
    } cases[] = {
        {"12", true, 12},
        {"-12", true, -12},
        {"+12", true, 12},
        {"0", true, 0},
        {"-0", true, 0},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"", false, 0},
        {" 1", false, 0},
        {"1 ", false, 0},
        {"1a", false, 0},
        {"1.0", false, 0},
        {"+", false, 0},
        {"-", false, 0},
        {"++5", false, 0},
        {"--5", false, 0},
        {"+-5", false, 0},
        {"-+5", false, 0},
        {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // The output is seeded with 77, so each case shows that a refused text leaves it unchanged
        // and an accepted one overwrites it.
        std::int32_t value = 77;
        EXPECT_EQ(TryStrToInt(c.Text, value), c.Valid);
        EXPECT_EQ(value, c.Valid ? c.Value : 77);
    }
    // The error message quotes the text that was refused.
    EXPECT_EQ(StrToInt("-5"), -5);
    EXPECT_EQ(ErrorText<EConvertError>([] { StrToInt("abc"); }),
              "'abc' is not a valid integer value");
}

TEST(TextConversion, StrToFloatTrimsAndChecksTheWholeText) {
    // Unlike TryStrToInt, TryStrToFloat trims surrounding blanks and accepts an exponent. Trailing
    // characters are refused, and so is a comma, because the separator here is the default '.'.
    const struct {
        const char* Text;
        bool Valid;
        Extended Value;
    } cases[] = {{"1.5", true, 1.5}, {" 2.5 ", true, 2.5}, {"-1e3", true, -1000},
                 {"+4", true, 4},    {"", false, 0},       {"abc", false, 0},
                 {"1.5x", false, 0}, {"1,5", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // Seeded with 77 for the same reason as in the integer cases.
        Extended value = 77;
        EXPECT_EQ(TryStrToFloat(c.Text, value), c.Valid);
        EXPECT_EQ(value, c.Valid ? c.Value : 77);
    }
    EXPECT_EQ(ErrorText<EConvertError>([] { StrToFloat("x"); }),
              "'x' is not a valid floating point value");
}

TEST(TextConversion, CaseAndBlanks) {
    // Trim also strips tabs, CR and LF. SameText ignores case but compares whole texts, so a
    // prefix does not match.
    EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(TrimRight("  a  "), "  a");
    EXPECT_EQ(UpperCase("Windows placement 1"), "WINDOWS PLACEMENT 1");
    EXPECT_TRUE(SameText("Windows Placement", "WINDOWS placement"));
    EXPECT_FALSE(SameText("Item1", "Item10"));
    EXPECT_EQ(IntToStr(-12), "-12");
}

// ---- time ------------------------------------------------------------------------

TEST(TimeEncoding, EncodeTimeGivesTheFractionOfADay) {
    // The result is the fraction of a day: 12:00 gives 0.5, and 23:59:59.999 gives 86399999 of the
    // day's 86400000 ms.
    EXPECT_EQ(EncodeTime(0, 0, 0, 0), 0.0);
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    EXPECT_DOUBLE_EQ(EncodeTime(23, 59, 59, 999), 86399999.0 / 86400000.0);

    int h = 0, m = 0, s = 0, ms = 0;
    // The integer part 45000 is added as a day number; DecodeTime uses only the fraction, so the
    // fields come back unchanged.
    DecodeTime(45000 + EncodeTime(13, 45, 30, 250), h, m, s, ms); // with a date part
    EXPECT_EQ((std::vector<int>{h, m, s, ms}), (std::vector<int>{13, 45, 30, 250}));
}

TEST(TimeEncoding, EncodeTimeRefusesFieldsOutOfRange) {
    // Each field is taken one step past its range: hour 24, minute 60, second 60, millisecond
    // 1000, plus negative values.
    const int cases[][4] = {{24, 0, 0, 0}, {-1, 0, 0, 0},   {0, 60, 0, 0}, {0, -1, 0, 0},
                            {0, 0, 60, 0}, {0, 0, 0, 1000}, {0, 0, 0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c[0] << ":" << c[1] << ":" << c[2] << "." << c[3]);
        // Seeded with 7 to show that a refused encode leaves the output unchanged, while
        // EncodeTime raises an error for the same fields.
        TDateTime time = 7;
        EXPECT_FALSE(TryEncodeTime(c[0], c[1], c[2], c[3], time));
        EXPECT_EQ(time, 7);
        EXPECT_EQ(ErrorText<EConvertError>([&] { EncodeTime(c[0], c[1], c[2], c[3]); }),
                  "Invalid argument to time encode");
    }
}

// ---- exceptions and paths -----------------------------------------------------------

TEST(Exceptions, ExceptionMessageOfWhateverWasThrown) {
    // Library exceptions and std exceptions give their own text, and std::bad_alloc gives a fixed
    // text. Anything else thrown gives "Unknown error", and a null exception pointer gives an
    // empty string.
    EXPECT_EQ(ExceptionMessage(std::make_exception_ptr(EReadError("Stream read error"))),
              "Stream read error");
    EXPECT_EQ(ExceptionMessage(std::make_exception_ptr(std::bad_alloc())), "Out of memory");
    EXPECT_EQ(ExceptionMessage(std::make_exception_ptr(std::runtime_error("boom"))), "boom");
    EXPECT_EQ(ExceptionMessage(std::make_exception_ptr(42)), "Unknown error");
    EXPECT_EQ(ExceptionMessage(nullptr), "");
    EXPECT_STREQ(EConvertError("text").what(), "text");
}

TEST(Paths, FileNamePartsAndExtensions) {
    // Names are split at the last '/'. The path part keeps that slash. The extension is taken from
    // the last dot within the file name only, so "/a.d/b" has none. ChangeFileExt replaces an
    // existing extension and appends one where there is none.
    ExpectTexts({
        {ExtractFileName("/a/b.c"), "b.c"},
        {ExtractFileName("b.c"), "b.c"},
        {ExtractFileName("/a/"), ""},
        {ExtractFilePath("/a/b.c"), "/a/"},
        {ExtractFilePath("b.c"), ""},
        {ExtractFileExt("/a/b.tar.gz"), ".gz"},
        {ExtractFileExt("/a.d/b"), ""},
        {ExtractFileExt("/a/.hidden"), ".hidden"},
        {ChangeFileExt("/a/prog", ".INI"), "/a/prog.INI"},
        {ChangeFileExt("/a/prog.exe", ".INI"), "/a/prog.INI"},
        {ChangeFileExt("/a.d/prog", ".INI"), "/a.d/prog.INI"},
        {IncludeTrailingPathDelimiter("/a"), "/a/"},
        {IncludeTrailingPathDelimiter("/a/"), "/a/"},
    });
    // Only a leading '/' makes a path absolute; an empty text is not absolute.
    EXPECT_TRUE(IsAbsolutePath("/a"));
    EXPECT_FALSE(IsAbsolutePath("a/b"));
    EXPECT_FALSE(IsAbsolutePath(""));
}

TEST(Paths, FileAndDirectoryExistence) {
    // Each check tests one existing file, one existing directory and one missing name, in both
    // directions.
    velmora::test::TempDir dir;
    velmora::test::WriteFileBytes(dir.File("f"), {1});
    EXPECT_TRUE(FileExists(dir.File("f")));
    EXPECT_FALSE(DirectoryExists(dir.File("f")));
    EXPECT_TRUE(DirectoryExists(dir.Path()));
    EXPECT_FALSE(FileExists(dir.Path()));
    EXPECT_FALSE(FileExists(dir.File("missing")));
    EXPECT_FALSE(DirectoryExists(dir.File("missing")));
}
