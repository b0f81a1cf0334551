// Native files written byte by byte from the record layout, for the reader's
// edge cases and damaged files, and a field-by-field comparison of blocks.
#pragma once

#include "TestSupport.h"

#include "qelFloat.h"
#include "qelTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace velmora::test {

class NativeBytes {
public:
    NativeBytes& Raw(const std::string& text) {
        Bytes.insert(Bytes.end(), text.begin(), text.end());
        return *this;
    }
    NativeBytes& Byte(std::uint8_t v) {
        Bytes.push_back(v);
        return *this;
    }
    NativeBytes& Int32(std::int32_t v) { return Put(&v, 4); }
    NativeBytes& Single(float v) { return Put(&v, 4); }
    NativeBytes& Double(double v) { return Put(&v, 8); }
    NativeBytes& Ext(long double v) {
        std::uint8_t b[10];
        ExtendedToBytes(v, b);
        return Put(b, 10);
    }
    NativeBytes& String(const std::string& s) {
        Int32(static_cast<std::int32_t>(s.size()));
        return Raw(s);
    }
    // A data vector of int16 samples.
    NativeBytes& SmallInts(const std::vector<std::int16_t>& samples) {
        Byte(0);
        Int32(static_cast<std::int32_t>(samples.size()));
        return Put(samples.data(), samples.size() * 2);
    }
    NativeBytes& EmptyParams() {
        Byte(2); // extended
        return Int32(0);
    }
    // A trace record with one time segment.
    NativeBytes& Trace(const std::vector<std::int16_t>& samples, std::int32_t interval = 100) {
        Double(0.5).String("sweep").Byte(1).Single(0.25f).SmallInts(samples);
        Int32(1).Int32(interval).Int32(static_cast<std::int32_t>(samples.size()));
        return EmptyParams();
    }
    // Fields 1..6 of a block record (time units unless variant "0").
    NativeBytes& BlockHead(const std::string& name, bool timeUnits = true) {
        String(name).Ext(-5).Ext(5).String("mV");
        if (timeUnits)
            String("s");
        return String("first\r\nsecond\r\n");
    }
    // Fields 9..16 of a block record.
    NativeBytes& BlockTail() {
        Int32(3).Int32(4);
        Single(0.5f).Single(2); // shift
        Single(1).Single(4);    // scale
        Single(10).Single(20);  // baseline window
        Single(7).Single(8);    // reserved
        return Byte(2).Byte(1);
    }
    // The trailer after the last block record: per block its baseline
    // window and its traces' scales, exactly.
    struct TExactBlock {
        double From, To;
        std::vector<long double> Scales;
    };
    NativeBytes& ExactTrailer(const std::vector<TExactBlock>& blocks) {
        std::int32_t length = 4;
        for (const TExactBlock& b : blocks)
            length += 20 + 10 * static_cast<std::int32_t>(b.Scales.size());
        Raw("RDTX").Int32(length).Int32(static_cast<std::int32_t>(blocks.size()));
        for (const TExactBlock& b : blocks) {
            Double(b.From).Double(b.To).Int32(static_cast<std::int32_t>(b.Scales.size()));
            for (const long double scale : b.Scales)
                Ext(scale);
        }
        return *this;
    }
    std::vector<std::uint8_t> Bytes;

private:
    NativeBytes& Put(const void* data, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(data);
        Bytes.insert(Bytes.end(), b, b + n);
        return *this;
    }
};

// Every field of two blocks; the scale as the file keeps it (single).
inline void ExpectSameBlock(const TBlock& expected, const TBlock& actual) {
    EXPECT_EQ(actual.Name, expected.Name);
    EXPECT_EQ(actual.YMin, expected.YMin);
    EXPECT_EQ(actual.YMax, expected.YMax);
    EXPECT_EQ(actual.YUnits, expected.YUnits);
    EXPECT_EQ(actual.XUnits, expected.XUnits);
    EXPECT_EQ(actual.Comment.Text(), expected.Comment.Text());
    EXPECT_EQ(actual.ViewState(), expected.ViewState());
    EXPECT_EQ(actual.Save, expected.Save);
    ASSERT_EQ(actual.Count(), expected.Count()) << expected.Name;
    for (int i = 0; i < expected.Count(); ++i) {
        const TTrace& e = *expected.Items(i);
        const TTrace& a = *actual.Items(i);
        SCOPED_TRACE(expected.Name + " trace " + std::to_string(i));
        EXPECT_EQ(a.Time, e.Time);
        EXPECT_EQ(a.Comment, e.Comment);
        EXPECT_EQ(a.Marked, e.Marked);
        EXPECT_EQ(a.Scale, e.Scale);
        EXPECT_TRUE(a.SameSamples(e));
        ASSERT_EQ(a.TimeCount(), e.TimeCount());
        ASSERT_EQ(a.TimesSize(), e.TimesSize());
        EXPECT_EQ(std::memcmp(a.Times(), e.Times(), static_cast<std::size_t>(e.TimesSize())), 0);
        EXPECT_TRUE(a.Params.SameSamples(e.Params));
    }
}

} // namespace velmora::test
