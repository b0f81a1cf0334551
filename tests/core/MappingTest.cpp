// Samples where they lie in a mapped file: read as stored, written only
// to private copies, moved into memory of their own when their count
// changes, and a file that shrinks while mapped read as zeros past its new
// end and reported, not a crash.
#include "TestSupport.h"

#include "qelMapping.h"
#include "qelTypes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace velmora;

namespace {

// A file of a 512-byte header and count int16 samples 0, 3, 6, ...
std::string WriteSamples(const test::TempDir& dir, std::int32_t count) {
    const std::string path = dir.File("samples.bin");
    std::vector<std::int16_t> samples(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        samples[std::size_t(i)] = static_cast<std::int16_t>(3 * i);
    std::ofstream out(path, std::ios::binary);
    const std::vector<char> header(512, 'h');
    out.write(header.data(), std::streamsize(header.size()));
    out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * 2));
    return path;
}

std::vector<char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(FileMapping, SamplesAreReadWhereTheyLieAndWrittenOnlyToCopies) {
    const test::TempDir dir;
    const std::string path = WriteSamples(dir, 10000);
    const std::vector<char> before = FileBytes(path);
    std::shared_ptr<TFileMapping> mapping = TFileMapping::Open(path);
    ASSERT_NE(mapping, nullptr);
    EXPECT_EQ(mapping->Size(), 512 + 20000);
    TData data(0, dtSmallInt);
    data.MapSamples(mapping, 512, 10000);
    mapping.reset(); // the data keeps the mapping
    ASSERT_TRUE(data.IsMapped());
    EXPECT_EQ(data.Count(), 10000);
    EXPECT_EQ(data.Get(0), 0);
    EXPECT_EQ(data.Get(9999), 3 * 9999);
    data.Put(5, -7);
    EXPECT_EQ(data.Get(5), -7);
    EXPECT_EQ(FileBytes(path), before) << "a write reached the file";
    // A new count moves the samples into memory of their own.
    data.SetCount(10002);
    EXPECT_FALSE(data.IsMapped());
    EXPECT_EQ(data.Get(5), -7);
    EXPECT_EQ(data.Get(9999), 3 * 9999);
    EXPECT_EQ(data.Get(10001), 0);
}

TEST(FileMapping, SamplesOutsideTheFileOrOffTheirGridAreRefused) {
    const test::TempDir dir;
    const std::shared_ptr<TFileMapping> mapping = TFileMapping::Open(WriteSamples(dir, 100));
    ASSERT_NE(mapping, nullptr);
    TData data(3, dtSmallInt);
    EXPECT_THROW(data.MapSamples(mapping, 512, 101), EDataIndexOfBounds);
    EXPECT_THROW(data.MapSamples(mapping, 513, 10), EDataIndexOfBounds);
    EXPECT_THROW(data.MapSamples(mapping, -2, 10), EDataIndexOfBounds);
    EXPECT_THROW(data.MapSamples(nullptr, 0, 1), EDataIndexOfBounds);
    EXPECT_FALSE(data.IsMapped());
    EXPECT_EQ(data.Count(), 3);
    // No mapping of what is no file, or an empty one.
    EXPECT_EQ(TFileMapping::Open(dir.File("none.bin")), nullptr);
    std::ofstream(dir.File("empty.bin")).close();
    EXPECT_EQ(TFileMapping::Open(dir.File("empty.bin")), nullptr);
    EXPECT_EQ(TFileMapping::Open(dir.Path()), nullptr);
}

TEST(FileMapping, AFileThatShrinksReadsAsZerosAndIsReported) {
    const test::TempDir dir;
    constexpr std::int32_t Count = 100000; // 200 kB: many pages
    const std::string path = WriteSamples(dir, Count);
    TData data(0, dtSmallInt);
    {
        const std::shared_ptr<TFileMapping> mapping = TFileMapping::Open(path);
        ASSERT_NE(mapping, nullptr);
        data.MapSamples(mapping, 512, Count);
    }
    EXPECT_EQ(data.Get(70000), static_cast<std::int16_t>(3 * 70000)); // read before the cut
    EXPECT_EQ(TakeChangedFile(), "");
    // Cut to the header and 8192 samples while mapped.
    std::filesystem::resize_file(path, 512 + 2 * 8192);
    EXPECT_EQ(data.Get(100), 300);
    Extended sum = 0;
    for (std::int32_t i = 20000; i < Count; ++i)
        sum += data.Get(i);
    EXPECT_EQ(sum, 0) << "past the file's end the samples read as zeros";
    EXPECT_EQ(TakeChangedFile(), path);
    EXPECT_EQ(TakeChangedFile(), "") << "told once";
}
