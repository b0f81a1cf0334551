// The LZSS decoder of the native reader and the encoder of the saver: the
// decoder against hand-made streams and a plain ring-window model, its
// blocks and progress, the pull reader, and encoder -> decoder round trips.
#include "LZW.h"
#include "LzssEncoder.h"

#include "qelProgress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>

using namespace velmora;
using namespace velmora::lzss;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes FromText(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Decompresses through the unit's own Decompress on memory streams. A false result fails the test,
// but the output is still returned so the byte comparison reports too.
Bytes Expand(const Bytes& compressed) {
    TMemoryStream source(compressed);
    TMemoryStream dest;
    EXPECT_TRUE(Decompress(source, dest));
    return dest.Bytes();
}

// The format's decoder in its plainest form: a ring of 4096 bytes, one byte
// at a time. Everything faster must agree with it.
Bytes ModelExpand(const Bytes& compressed) {
    // The window starts as 4096 zeros. A reference to a position never written therefore yields
    // zero bytes, as the "unwritten window positions" case expects.
    std::vector<std::uint8_t> ring(4096, 0);
    // Writing starts at 4078, which is 18 below the ring's end. After 18 literals r wraps to 0.
    unsigned r = 4078;
    Bytes out;
    std::size_t in = 0;
    // Stores each output byte in the ring before the next one is read. A reference that overlaps r
    // copies bytes it has just produced, one at a time.
    const auto put = [&](std::uint8_t c) {
        ring[r] = c;
        r = (r + 1) & 4095;
        out.push_back(c);
    };
    for (;;) {
        if (in >= compressed.size())
            return out;
        // Flag bits are consumed from the least significant bit up. A 1 bit is a literal byte; a 0
        // bit is a two-byte reference.
        unsigned flags = compressed[in++];
        for (int item = 0; item < 8; ++item, flags >>= 1) {
            // Input that runs out at any item boundary ends the output quietly, with no error.
            if (in >= compressed.size())
                return out;
            if (flags & 1) {
                put(compressed[in++]);
                continue;
            }
            // A reference needs two bytes. If only its first byte is left, it is dropped and
            // nothing more is output.
            if (in + 1 >= compressed.size())
                return out;
            const unsigned b1 = compressed[in], b2 = compressed[in + 1];
            in += 2;
            // Twelve bits of position and four bits of length, so lengths run 3..18. For 0xEE,
            // 0xF0: position is 238 + 256*15 = 4078 and length is 0 + 3 = 3. After 'A' sits at
            // 4078, this yields "AAA".
            const unsigned position = b1 + 256 * (b2 / 16);
            for (unsigned i = 0; i < b2 % 16 + 3; ++i)
                put(ring[(position + i) & 4095]);
        }
    }
}

// Keeps only the low byte of each mt19937 draw. The same size and seed give the same bytes.
Bytes RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    return bytes;
}

// A short phrase repeated with an occasional changed byte.
Bytes RepetitiveBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    const std::string phrase = "Vm mV 20 kHz sweep ";
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = random() % 50 == 0 ? static_cast<std::uint8_t>(random())
                                      : static_cast<std::uint8_t>(phrase[i % phrase.size()]);
    return bytes;
}

// Little-endian int16 samples of a recording: a slow wave, spikes and noise
// of the given standard deviation in counts (about 5 for a membrane
// potential, below 1 for a quiet current channel).
Bytes SampleBytes(std::size_t size, unsigned seed, double noiseCounts = 5.0) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, noiseCounts);
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; i += 2) {
        const auto t = static_cast<long>(i / 2);
        // A slow sine of 300 counts around -2300 with a period of 20000 samples. Every 2000
        // samples, a 20-sample half-sine spike of 3000 counts is added.
        double v = -2300 + 300 * std::sin(2 * std::numbers::pi * static_cast<double>(t) / 20000);
        if (t % 2000 < 20)
            v += 3000 * std::sin(std::numbers::pi * static_cast<double>(t % 2000) / 20);
        // The cast keeps the two's complement bits. For example, -2300 becomes 0xF704, stored as
        // 0x04 and then 0xF7.
        const auto s = static_cast<std::uint16_t>(std::lround(v + noise(random)));
        bytes[i] = static_cast<std::uint8_t>(s & 0xFF);
        // With an odd size, the last sample's high byte is dropped.
        if (i + 1 < size)
            bytes[i + 1] = static_cast<std::uint8_t>(s >> 8);
    }
    return bytes;
}

// A stream that records the sizes asked of it.
class TRecordingStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    // Records the count asked for, not the count returned. This lets the test check the decoder's
    // block size.
    std::int64_t Read(void* buffer, std::int64_t count) override {
        ReadSizes.push_back(count);
        return TMemoryStream::Read(buffer, count);
    }
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        WriteSizes.push_back(count);
        return TMemoryStream::Write(buffer, count);
    }
    std::vector<std::int64_t> ReadSizes, WriteSizes;
};

class TRefusingStream : public TMemoryStream {
public:
    // Refusing every write is what makes Decompress throw EWriteError in StreamErrorsPropagate.
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
};

struct TProgressLog {
    std::vector<std::string> Captions;
    std::vector<std::pair<int, int>> Ranges;
    std::vector<int> Positions;
};

// Appends every call to a log held by reference, so the log must outlive each display made.
class TRecordingDisplay : public IProgressDisplay {
public:
    explicit TRecordingDisplay(TProgressLog& log) : FLog(log) {}
    void SetCaption(const std::string& caption) override { FLog.Captions.push_back(caption); }
    void SetRange(int min, int max) override { FLog.Ranges.emplace_back(min, max); }
    void SetPosition(int position) override { FLog.Positions.push_back(position); }

private:
    TProgressLog& FLog;
};

// Sets the unit's progress and a recording display for one test.
class ProgressScope {
public:
    // Saves the previous factory, then has every display the unit makes record into Log. It also
    // points the global Progress at this scope's own object.
    ProgressScope() {
        FPrevious = SetProgressDisplayFactory(
            [this](void*) { return std::make_unique<TRecordingDisplay>(Log); });
        Progress() = &FProgress;
    }
    ~ProgressScope() {
        // Undoes the constructor in reverse order: Progress is cleared before the old factory
        // returns.
        Progress() = nullptr;
        SetProgressDisplayFactory(std::move(FPrevious));
    }
    TProgressLog Log;

private:
    TQELProgress FProgress;
    TProgressDisplayFactory FPrevious;
};

} // namespace

TEST(LzssDecoder, HandMadeStreams) {
    const struct Case {
        const char* Name;
        Bytes Compressed;
        Bytes Expected;
    } cases[] = {
        {"empty source", {}, {}},
        {"eight literals", {0xFF, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, FromText("ABCDEFGH")},
        {"a run copied from the byte just stored", {0x05, 'A', 0xEE, 0xF0, 'B'}, FromText("AAAAB")},
        {"unwritten window positions hold zeros", {0x00, 0x00, 0x00}, Bytes(3, 0)},
        {"longest reference into the zero window", {0x00, 0x34, 0x1F}, Bytes(18, 0)},
        {"ends after the first byte of a reference", {0x05, 'A', 0xEE}, FromText("A")},
        {"ends after a flag byte", {0x01}, {}},
        {"ends inside a group of literals", {0xFF, 'x', 'y'}, FromText("xy")},
        // 18 literals fill the ring up to 4095; the reference starts at 4090
        // and wraps to 0, where its own first bytes have just been stored.
        {"a reference across the end of the ring",
         {0xFF, 'A', 'B', 'C', 'D', 'E', 'F',  'G', 'H', 0xFF, 'I', 'J',
          'K',  'L', 'M', 'N', 'O', 'P', 0x03, 'Q', 'R', 0xFA, 0xF7},
         FromText("ABCDEFGHIJKLMNOPQRMNOPQRMNOP")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Expand(c.Compressed), c.Expected) << c.Name;
        EXPECT_EQ(ModelExpand(c.Compressed), c.Expected) << c.Name << " (model)";
    }
}

// Any bytes are a stream. Random ones exercise every reference position and
// length, the fast and the careful path, and the block boundaries.
TEST(LzssDecoder, AgreesWithTheRingModelOnArbitraryBytes) {
    // Sizes around the 32000-byte block, plus a few tiny ones and some spanning several blocks.
    // The model decides what each random stream means; the test only requires agreement.
    for (const std::size_t size : {std::size_t(16), std::size_t(17), std::size_t(31999),
                                   std::size_t(32000), std::size_t(64017), std::size_t(100003)}) {
        for (const unsigned seed : {1u, 2u}) {
            // Mixing the size into the seed gives each size different bytes.
            const Bytes compressed = RandomBytes(size, seed * 7919 + static_cast<unsigned>(size));
            const Bytes expected = ModelExpand(compressed);
            EXPECT_EQ(Expand(compressed), expected) << size << " bytes, seed " << seed;
        }
    }
}

TEST(LzssDecoder, ReadsAndWritesInBlocks) {
    // Literals only: 72000 input bytes give 64000 output bytes.
    Bytes compressed;
    // 8000 groups of a 0xFF flag and 8 literals: 9 bytes in, 8 bytes out. The cast of group + i
    // wraps values modulo 256.
    for (int group = 0; group < 8000; ++group) {
        compressed.push_back(0xFF);
        for (int i = 0; i < 8; ++i)
            compressed.push_back(static_cast<std::uint8_t>(group + i));
    }
    TRecordingStream source(compressed);
    TRecordingStream dest;
    ASSERT_TRUE(Decompress(source, dest));
    // 72000 input bytes arrive as 32000 + 32000 + 8000. The decoder still asks for 32000 each
    // time, and a fourth read returning 0 marks the end. The 64000 output bytes are written as two
    // full blocks.
    EXPECT_EQ(source.ReadSizes, (std::vector<std::int64_t>{32000, 32000, 32000, 32000}));
    EXPECT_EQ(dest.WriteSizes, (std::vector<std::int64_t>{32000, 32000}));
    EXPECT_EQ(dest.Bytes(), ModelExpand(compressed));
}

TEST(LzssDecoder, StreamErrorsPropagate) {
    TMemoryStream source(Bytes{0xFF, 'A'});
    TRefusingStream dest;
    EXPECT_THROW(Decompress(source, dest), EWriteError);
}

// In these cases Max fits (size - start) / 32000 rounded down, and Steps counts the reads. For
// 70000 from 0: reads of 32000, 32000 and 6000 plus the end read make 4 steps, with Max 2. The
// final position still equals Max.
TEST(LzssDecoder, StepsTheProgressAfterEveryRead) {
    const struct Case {
        std::size_t Size;
        std::int64_t Start;
        int Max;
        int Steps; // every block read, then the read that finds the end
    } cases[] = {
        {0, 0, 0, 1},
        {31999, 0, 0, 2},
        {70000, 0, 2, 4},
        {70000, 10000, 1, 3},
    };
    for (const Case& c : cases) {
        ProgressScope scope;
        TMemoryStream source(RandomBytes(c.Size, 5));
        // Starting at 10000 leaves 60000 bytes, which gives Max 1 and reads of 32000, 28000 and
        // the end.
        source.SetPosition(c.Start);
        TMemoryStream dest;
        ASSERT_TRUE(Decompress(source, dest));
        EXPECT_EQ(scope.Log.Captions, std::vector<std::string>{"Decompressing..."}) << c.Size;
        EXPECT_EQ(scope.Log.Ranges, (std::vector<std::pair<int, int>>{{0, c.Max}})) << c.Size;
        // StartProgress shows the minimum; each step shows the new position.
        ASSERT_EQ(scope.Log.Positions.size(), static_cast<std::size_t>(c.Steps + 1)) << c.Size;
        EXPECT_EQ(scope.Log.Positions.front(), 0);
        EXPECT_EQ(scope.Log.Positions.back(), c.Max);
        EXPECT_EQ(Progress()->Position(), c.Max);
    }
}

TEST(LzssDecoder, LeavesTheProgressAloneWhenNoneIsSet) {
    int made = 0;
    // Without a Progress object set, the decoder must never ask the factory for a display. The
    // factory counts any request it gets.
    auto previous = SetProgressDisplayFactory([&made](void*) {
        ++made;
        return std::unique_ptr<IProgressDisplay>();
    });
    TMemoryStream source(RandomBytes(40000, 6));
    TMemoryStream dest;
    EXPECT_TRUE(Decompress(source, dest));
    SetProgressDisplayFactory(std::move(previous));
    EXPECT_EQ(made, 0);
}

TEST(LzssReader, ReadingInPiecesGivesWhatDecompressGives) {
    const Bytes original = SampleBytes(150001, 3);
    const Bytes compressed = Compress(original.data(), original.size());
    // Pieces of one byte, just over the 4096 window, around the 32000 block, and larger than the
    // whole 150001-byte output.
    for (const std::int64_t piece : {1, 7, 4097, 31999, 32001, 1000000}) {
        TMemoryStream source(compressed);
        TLzssReader reader(source);
        Bytes read;
        Bytes chunk(static_cast<std::size_t>(piece));
        for (;;) {
            const std::int64_t n = reader.Read(chunk.data(), piece);
            ASSERT_GE(n, 0);
            read.insert(read.end(), chunk.begin(), chunk.begin() + n);
            ASSERT_EQ(reader.Position(), static_cast<std::int64_t>(read.size()));
            // The first short read ends the loop. For pieces of 1, that is the read returning 0
            // after the last byte.
            if (n < piece)
                break;
        }
        EXPECT_EQ(read, original) << "pieces of " << piece;
        // A read after the end keeps returning 0.
        EXPECT_EQ(reader.Read(chunk.data(), piece), 0) << "after the end";
    }
}

TEST(LzssReader, CannotBeMovedWrittenOrMeasured) {
    const Bytes compressed = {0xFF, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    TMemoryStream source(compressed);
    TLzssReader reader(source);
    std::uint8_t two[2];
    ASSERT_EQ(reader.Read(two, 2), 2);
    // A zero offset from the current position reports the position. Every real move, the size
    // query and a write are refused.
    EXPECT_EQ(reader.Seek(0, TSeekOrigin::soCurrent), 2);
    EXPECT_EQ(reader.Seek(1, TSeekOrigin::soCurrent), -1);
    EXPECT_EQ(reader.Seek(0, TSeekOrigin::soBeginning), -1);
    EXPECT_EQ(reader.Seek(0, TSeekOrigin::soEnd), -1);
    EXPECT_EQ(reader.Size(), -1);
    EXPECT_EQ(reader.Write(two, 2), 0);
    // Refused seeks and writes leave the position alone, so reading resumes at the third byte.
    ASSERT_EQ(reader.Read(two, 2), 2);
    EXPECT_EQ(two[0], 'C');
}

TEST(LzssEncoder, RoundTrips) {
    using TMaker = Bytes (*)(std::size_t, unsigned);
    const struct Kind {
        const char* Name;
        TMaker Make;
    } kinds[] = {
        {"random", RandomBytes},
        {"repetitive", RepetitiveBytes},
        {"zeros", [](std::size_t size, unsigned) { return Bytes(size, 0); }},
        {"int16 samples", [](std::size_t size, unsigned seed) { return SampleBytes(size, seed); }},
        {"quiet int16 samples",
         [](std::size_t size, unsigned seed) { return SampleBytes(size, seed, 0.5); }},
    };
    // Sizes around 18 (the longest match), the 4096-byte window, the 4078 start and the 32000-byte
    // block.
    const std::size_t sizes[] = {0,    1,    2,    3,     17,    18,    19,    4095,
                                 4096, 4097, 4078, 31999, 32000, 32001, 64000, 100003};
    for (const Kind& kind : kinds) {
        for (const std::size_t size : sizes) {
            const Bytes original = kind.Make(size, static_cast<unsigned>(size) + 11);
            const Bytes compressed = Compress(original.data(), original.size());
            // The bound is the all-literal cost. For 100003 bytes it is 100003 + 12501 = 112504.
            EXPECT_EQ(Expand(compressed), original) << kind.Name << ", " << size << " bytes";
            // A literal costs a byte and a flag bit; a match covers more than it costs.
            EXPECT_LE(compressed.size(), size + (size + 7) / 8) << kind.Name << ", " << size;
        }
    }
}

// 370000 bytes in all. Pieces of 19 are just over the longest match and 4097 is just over the
// window. Any split must give exactly the bytes of one whole Compress call.
TEST(LzssEncoder, PiecesOfAnySizeGiveTheSameStream) {
    // Noise, a quiet trace and text: every way the match finder works.
    Bytes original = SampleBytes(200000, 9);
    for (const Bytes& more : {SampleBytes(100000, 10, 0.5), RepetitiveBytes(70000, 9)})
        original.insert(original.end(), more.begin(), more.end());
    const Bytes whole = Compress(original.data(), original.size());
    ASSERT_EQ(Expand(whole), original);
    for (const std::size_t piece : {1, 5, 19, 4097, 65537}) {
        TMemoryStream dest;
        TLzssWriter writer(dest);
        for (std::size_t at = 0; at < original.size(); at += piece) {
            // The last piece is shorter when the size is not a multiple of piece.
            const std::size_t n = std::min(piece, original.size() - at);
            ASSERT_EQ(writer.Write(original.data() + at, static_cast<std::int64_t>(n)),
                      static_cast<std::int64_t>(n));
        }
        // Position counts bytes taken, even though nothing has reached dest yet.
        EXPECT_EQ(writer.Position(), static_cast<std::int64_t>(original.size()));
        writer.Finish();
        EXPECT_EQ(dest.Bytes(), whole) << "pieces of " << piece;
    }
}

TEST(LzssEncoder, LeadingZerosMatchTheInitialWindow) {
    const Bytes zeros(1000, 0);
    // The window starts zero-filled, so zeros match from the first byte. 1000 / 18 rounds up to 56
    // references, each 2 bytes, and 56 items need 7 flag bytes, for a bound of 119.
    const Bytes compressed = Compress(zeros.data(), zeros.size());
    // 56 references of up to 18 bytes and their 7 flag bytes.
    EXPECT_LE(compressed.size(), 2u * 56 + 7);
    ASSERT_FALSE(compressed.empty());
    // A clear low bit in the first flag byte means the first item is a reference.
    EXPECT_EQ(compressed[0] & 1, 0) << "the first byte is already a reference";
    EXPECT_EQ(Expand(compressed), zeros);
}

TEST(LzssEncoder, ReachesBackTheWholeWindow) {
    // The second copy of 4096 random bytes can only match exactly 4096 back.
    Bytes twice = RandomBytes(4096, 12);
    twice.insert(twice.end(), twice.begin(), twice.end());
    // As literals, 4096 bytes cost 4096 + 512 flag bytes = 4608. The copy needs about 228
    // references of 18 bytes, which is 456 bytes plus 29 flag bytes.
    const Bytes compressed = Compress(twice.data(), twice.size());
    EXPECT_EQ(Expand(compressed), twice);
    // The first copy costs 4608 bytes as literals; the second well under 600 as references.
    EXPECT_LT(compressed.size(), 4608u + 600);
}

TEST(LzssEncoder, WritesNothingUntilFinished) {
    const Bytes data = SampleBytes(1000, 4);
    TMemoryStream dest;
    {
        // The writer is destroyed here without Finish. The check below shows its destructor writes
        // nothing.
        TLzssWriter writer(dest);
        writer.Write(data.data(), static_cast<std::int64_t>(data.size()));
    }
    EXPECT_EQ(dest.Size(), 0) << "the destructor of an unfinished writer";

    TLzssWriter writer(dest);
    writer.Write(data.data(), static_cast<std::int64_t>(data.size()));
    writer.Finish();
    const std::int64_t finished = dest.Size();
    EXPECT_GT(finished, 0);
    // A second Finish adds nothing. A Write after Finish takes no bytes, and dest keeps its
    // finished size.
    writer.Finish();
    EXPECT_EQ(writer.Write(data.data(), 10), 0) << "nothing is taken after Finish";
    EXPECT_EQ(dest.Size(), finished);
    EXPECT_EQ(Expand(dest.Bytes()), data);
}
