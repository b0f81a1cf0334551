// What one read may take from memory, and how texts stored in files become
// valid UTF-8.
#include "qelReadLimits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using namespace velmora;

TEST(ReadBudget, ATraceIsTakenOnlyWhileItFitsTheBound) {
    // The bound is the file size times ReadBudgetFactor plus ReadBudgetAllowance.
    const std::int64_t fileSize = 4 << 20;
    TReadBudget budget(fileSize);
    const std::int64_t bound = fileSize * ReadBudgetFactor + ReadBudgetAllowance;
    EXPECT_EQ(budget.Left(), bound);
    // 4 million int16 samples with a per-sample time table: 48 MB.
    ASSERT_TRUE(budget.TakeTrace(4'000'000, 2, 40'000'000));
    EXPECT_EQ(budget.Left(), bound - 48'000'000 - TraceOverhead);
    // What is refused takes nothing.
    const std::int64_t left = budget.Left();
    // Left() samples of 2 bytes each need twice what is left; sizes that overflow and a negative
    // count are refused as well.
    EXPECT_FALSE(budget.TakeTrace(left, 2));
    EXPECT_FALSE(budget.TakeTrace(std::numeric_limits<std::int64_t>::max(), 10));
    EXPECT_FALSE(budget.TakeTrace(1, 2, std::numeric_limits<std::int64_t>::max()));
    EXPECT_FALSE(budget.TakeTrace(-1, 2));
    EXPECT_EQ(budget.Left(), left);
    // Many one-sample traces run out on their bookkeeping.
    std::int64_t traces = 0;
    while (budget.TakeTrace(1, 2))
        ++traces;
    // Each one-sample trace costs 2 + TraceOverhead, so the count is the whole quotient and the
    // remainder is below one trace.
    EXPECT_EQ(traces, left / (2 + TraceOverhead));
    EXPECT_LT(budget.Left(), 2 + TraceOverhead);
}

TEST(ReadBudget, AHugeFileDoesNotOverflowTheBound) {
    // Half the int64 maximum scaled by the factor would overflow, so the bound saturates at the
    // int64 maximum instead.
    TReadBudget budget(std::numeric_limits<std::int64_t>::max() / 2);
    EXPECT_EQ(budget.Left(), std::numeric_limits<std::int64_t>::max());
    EXPECT_TRUE(budget.TakeTrace(1'000'000, 2));
}

// Valid UTF-8 is kept; otherwise each byte becomes the Latin-1 code point of the same value, e.g.
// the overlong C0 AF becomes C3 80 C2 AF.
TEST(TextFromFile, KeepsUtf8AndReadsEverythingElseAsLatin1) {
    struct TCase {
        const char* Title;
        std::string Bytes, Text;
    } cases[] = {
        {"plain ASCII", "IN 0", "IN 0"},
        {"UTF-8 micro sign", "\xC2\xB5V", "\xC2\xB5V"},
        {"Latin-1 micro sign", "\xB5V", "\xC2\xB5V"},
        {"Latin-1 umlaut", "Zelle M\xFC", "Zelle M\xC3\xBC"},
        {"UTF-8 of four bytes", "\xF0\x9F\x90\x80", "\xF0\x9F\x90\x80"},
        {"overlong form", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
        {"cut sequence", "a\xE2\x82", "a\xC3\xA2\xC2\x82"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
        {"empty", "", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TextFromFile(c.Bytes), c.Text) << c.Title;
}

// The micro prefix may be a plain "u", U+00B5 (C2 B5) or U+03BC (CE BC), and all of them compare
// equal.
TEST(SameUnits, MicroIsWrittenAsUOrTheMicroSign) {
    EXPECT_TRUE(SameUnits("uV", "\xC2\xB5V"));
    EXPECT_TRUE(SameUnits("\xCE\xBC" "A", "uA"));
    EXPECT_TRUE(SameUnits("mV", "mV"));
    EXPECT_FALSE(SameUnits("mV", "uV"));
    EXPECT_FALSE(SameUnits("V", "\xC2\xB5V"));
}
