// The native reader on files written byte by byte from the record layout.
#include "NativeReader.h"
#include "NativeFixtures.h"

#include "LzssEncoder.h"
#include "qelProgress.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// The outcome of one read: whether the reader took the file, whether an Exception escaped it, the
// blocks it filled (an empty list to begin with), and the messages recorded meanwhile.
struct NativeRead {
    bool Taken = false;
    bool Raised = false;
    std::unique_ptr<TBlockList> Blocks = std::make_unique<TBlockList>();
    std::vector<std::string> Messages;
};

// Wraps the bytes in a memory stream and runs the stream overload of ReadNative. An Exception is
// caught and only flagged in Raised, so a test can assert that none escaped instead of failing on
// it. The messages are collected after the try block, so any reported before a throw are kept as
// well.
NativeRead Read(const std::vector<std::uint8_t>& bytes) {
    TMemoryStream stream(bytes);
    NativeRead result;
    MessageRecorder messages;
    try {
        result.Taken = native::ReadNative(stream, *result.Blocks);
    } catch (const Exception&) {
        result.Raised = true;
    }
    result.Messages = messages.Texts();
    return result;
}

// The same file with its body LZSS-compressed.
std::vector<std::uint8_t> Compressed(const std::vector<std::uint8_t>& plain) {
    // Keeps the five header bytes, the four-byte signature plus the variant byte, and turns the
    // variant into 'C'. It then appends the LZSS-compressed rest of the file: "RDT21" followed by
    // the body becomes "RDT2C" followed by the compressed body. The input must hold at least five
    // bytes.
    std::vector<std::uint8_t> file(plain.begin(), plain.begin() + 5);
    file[4] = 'C';
    const auto body = lzss::Compress(plain.data() + 5, plain.size() - 5);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The signature "RDT2" followed by one variant byte, '1' unless another is given.
NativeBytes Header(char variant = '1') {
    NativeBytes b;
    b.Raw("RDT2").Byte(static_cast<std::uint8_t>(variant));
    return b;
}

} // namespace

// One block named "cell" holds two traces, and every field of the block and of its second trace is
// checked. Values not passed here, such as "mV", "second", the view state and Save, are whatever
// the fixture's BlockHead, Trace and BlockTail write by default. The second argument of the second
// Trace call, 200, reads back as the interval of the trace's first segment.
TEST(NativeReader, ReadsEveryFieldOfBlocksAndTraces) {
    auto file = Header();
    file.Int32(1).BlockHead("cell").Int32(2).Trace({1, 2, 3}).Trace({-4, 5}, 200).BlockTail();
    const auto read = Read(file.Bytes);
    ASSERT_TRUE(read.Taken);
    ASSERT_EQ(read.Blocks->Count(), 1);
    const TBlock& b = *read.Blocks->Items(0);
    EXPECT_EQ(b.Name, "cell");
    EXPECT_EQ(b.YMin, -5);
    EXPECT_EQ(b.YMax, 5);
    EXPECT_EQ(b.YUnits, "mV");
    EXPECT_EQ(b.XUnits, "s");
    ASSERT_EQ(b.Comment.Count(), 2);
    EXPECT_EQ(b.Comment.Strings(1), "second");
    EXPECT_EQ(b.TopIndex, 3);
    EXPECT_EQ(b.ItemIndex, 4);
    EXPECT_EQ(b.ViewShift, (TFPoint{0.5f, 2}));
    EXPECT_EQ(b.ViewScale, (TFPoint{1, 4}));
    EXPECT_EQ(b.BaseRange, (TDPoint{10, 20}));
    EXPECT_EQ(b.ViewReserved, (TFPoint{7, 8}));
    EXPECT_EQ(b.ViewMode, 2);
    EXPECT_TRUE(b.Save);
    ASSERT_EQ(b.Count(), 2);
    const TTrace& t = *b.Items(1);
    EXPECT_EQ(t.Time, 0.5);
    EXPECT_EQ(t.Comment, "sweep");
    EXPECT_TRUE(t.Marked);
    EXPECT_EQ(t.Scale, 0.25);
    EXPECT_EQ(t.Count(), 2);
    EXPECT_EQ(t.Get(0), -4);
    EXPECT_EQ(t.Segment(0).Interval, 200);
    EXPECT_EQ(t.Params.DataType(), dtExtended);
}

// BlockHead's second argument decides whether the time-units string is written. Only variant '0'
// reads a block without it, and then XUnits is "ms". Every other variant, even the unknown 'x',
// expects the field and reads "s". The sample 9 reading back shows that the reader stayed aligned
// with the bytes in each case.
TEST(NativeReader, VariantDecidesWhetherBlocksCarryTimeUnits) {
    struct Case {
        char Variant;
        bool TimeUnits;
        std::string XUnits;
    } cases[] = {{'0', false, "ms"}, {'1', true, "s"}, {'2', true, "s"}, {'x', true, "s"}};
    for (const Case& c : cases) {
        auto file = Header(c.Variant);
        file.Int32(1).BlockHead("b", c.TimeUnits).Int32(1).Trace({9}).BlockTail();
        const auto read = Read(file.Bytes);
        ASSERT_TRUE(read.Taken) << c.Variant;
        ASSERT_EQ(read.Blocks->Count(), 1) << c.Variant;
        EXPECT_EQ(read.Blocks->Items(0)->XUnits, c.XUnits) << c.Variant;
        EXPECT_EQ(read.Blocks->Items(0)->Items(0)->Get(0), 9) << c.Variant;
    }
}

// An empty file and the signature "RDT1" are refused. "RDT2" with no variant byte and no block
// count is still taken, with no blocks. So is a file whose block count is zero.
TEST(NativeReader, SignatureDecidesWhetherTheFileIsTaken) {
    NativeBytes empty, rdt1, noVariant, zeroBlocks;
    rdt1.Raw("RDT1").Byte('1').Int32(0);
    noVariant.Raw("RDT2");
    zeroBlocks = Header('1');
    zeroBlocks.Int32(0);
    EXPECT_FALSE(Read(empty.Bytes).Taken);
    EXPECT_FALSE(Read(rdt1.Bytes).Taken);
    const auto magicOnly = Read(noVariant.Bytes);
    EXPECT_TRUE(magicOnly.Taken);
    EXPECT_EQ(magicOnly.Blocks->Count(), 0);
    const auto none = Read(zeroBlocks.Bytes);
    EXPECT_TRUE(none.Taken);
    EXPECT_EQ(none.Blocks->Count(), 0);
}

// Each stored comment is split at CR LF, at a lone CR or at a lone LF, and nothing after a NUL is
// kept. For example, "a\rb\nc" gives three lines. An empty comment gives no lines at all. The
// third case is built with an explicit length of 8 so that its embedded NUL and the text after it
// really reach the file.
TEST(NativeReader, CommentSplitsIntoLinesAndEndsAtANul) {
    struct Case {
        std::string Stored;
        std::vector<std::string> Lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {std::string("a\r\nb\0c\r\n", 8), {"a", "b"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        auto file = Header();
        // The block head is written field by field so the comment can be any string: name, a value
        // range of 0 to 1 as two extendeds, y units, x units, the comment, and then a trace count
        // of zero.
        file.Int32(1)
            .String("b")
            .Ext(0)
            .Ext(1)
            .String("mV")
            .String("ms")
            .String(c.Stored)
            .Int32(0)
            .BlockTail();
        const auto read = Read(file.Bytes);
        ASSERT_EQ(read.Blocks->Count(), 1);
        const TStringList& comment = read.Blocks->Items(0)->Comment;
        std::vector<std::string> lines;
        for (int i = 0; i < comment.Count(); ++i)
            lines.push_back(comment.Strings(i));
        EXPECT_EQ(lines, c.Lines);
    }
}

// A time count of -1 means one extended time per sample. Here that is 1000 samples times 10 bytes,
// so TimesSize is 10000, and SampleTime(999) is 999 * 0.5 = 499.5. A positive count means that
// many segments of two int32 values each, an interval and then a sample count. Two segments
// therefore give 16 bytes: (100, 2) and (300, 1).
TEST(NativeReader, TimeTablesOfBothKinds) {
    auto file = Header();
    file.Int32(1).BlockHead("b").Int32(2);
    // Per-sample times: ten bytes per sample.
    file.Double(0)
        .String("")
        .Byte(0)
        .Single(1)
        .SmallInts(std::vector<std::int16_t>(1000, 7))
        .Int32(-1);
    for (int i = 0; i < 1000; ++i)
        file.Ext(i * 0.5L);
    file.EmptyParams();
    // Two segments: sixteen bytes.
    file.Double(0)
        .String("")
        .Byte(0)
        .Single(1)
        .SmallInts({1, 2, 3})
        .Int32(2)
        .Int32(100)
        .Int32(2)
        .Int32(300)
        .Int32(1);
    file.EmptyParams().BlockTail();
    const auto read = Read(file.Bytes);
    ASSERT_TRUE(read.Taken);
    const TBlock& b = *read.Blocks->Items(0);
    ASSERT_EQ(b.Count(), 2);
    EXPECT_EQ(b.Items(0)->TimesSize(), 10000);
    // Exact comparison holds because i * 0.5 is exactly representable as a long double.
    EXPECT_EQ(b.Items(0)->SampleTime(999), 499.5L);
    EXPECT_EQ(b.Items(1)->TimesSize(), 16);
    EXPECT_EQ(b.Items(1)->Segment(1).Interval, 300);
    EXPECT_EQ(b.ViewScale, (TFPoint{1, 4})); // read on past the tables
}

// After the last record a trailer gives the baseline windows and scales in
// full precision, taken only whole and only when it fits what the records
// hold; otherwise the records' singles stand and nothing is said.
TEST(NativeReader, TheExactTrailerRefinesTheRecordsOnlyWhenItFits) {
    const long double scale = 0.25000000001L; // its single is the record's 0.25f
    const NativeBytes::TExactBlock fits{10.000000001, 20, {scale, scale}};
    struct Case {
        const char* Name;
        std::vector<NativeBytes::TExactBlock> Trailer;
        std::size_t Cut; // bytes taken off the end
        const char* Tag;
        bool Exact;
    } cases[] = {
        {"fits", {fits}, 0, "RDTX", true},
        {"another block count", {fits, fits}, 0, "RDTX", false},
        {"another trace count", {{10.000000001, 20, {scale}}}, 0, "RDTX", false},
        {"a scale the record does not hold", {{10.000000001, 20, {scale, 0.5L}}}, 0, "RDTX", false},
        {"a window the record does not hold", {{10.5, 20, {scale, scale}}}, 0, "RDTX", false},
        {"cut short", {fits}, 3, "RDTX", false},
        {"another tag", {fits}, 0, "RDTY", false},
    };
    for (const Case& c : cases)
        for (const bool compress : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (compress ? ", compressed" : ""));
            auto file = Header();
            file.Int32(1).BlockHead("b").Int32(2).Trace({1, 2}).Trace({3}).BlockTail();
            // The offset where the trailer starts. The case's four-byte tag is copied over the
            // first four bytes written from there.
            const auto trailerAt = static_cast<std::ptrdiff_t>(file.Bytes.size());
            file.ExactTrailer(c.Trailer);
            std::copy(c.Tag, c.Tag + 4, file.Bytes.begin() + trailerAt);
            file.Bytes.resize(file.Bytes.size() - c.Cut);
            // In the compressed form the trailer sits inside the compressed body, so refinement
            // has to work after decompression as well.
            const auto read = Read(compress ? Compressed(file.Bytes) : file.Bytes);
            ASSERT_TRUE(read.Taken);
            // A rejected trailer is silent: no message is reported for it.
            EXPECT_TRUE(read.Messages.empty());
            ASSERT_EQ(read.Blocks->Count(), 1);
            const TBlock& b = *read.Blocks->Items(0);
            EXPECT_EQ(b.BaseRange, c.Exact ? (TDPoint{10.000000001, 20}) : (TDPoint{10, 20}));
            for (int t = 0; t < 2; ++t)
                EXPECT_EQ(b.Items(t)->Scale, c.Exact ? scale : 0.25L);
        }
}

// A file of an older writer keeps the baseline window in single precision
// only: each bound reads back as the decimal that was typed, so it selects
// the sample a frame bound of the same text selects.
TEST(NativeReader, ABaselineKeptInSinglesReadsAsTheTypedDecimal) {
    const struct {
        float Stored;
        double Typed;
    } cases[] = {{2.525f, 2.525}, {0.1f, 0.1}, {1e-3f, 0.001}, {12345.678f, 12345.678}, {-7.5f, -7.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        auto file = Header();
        file.Int32(1).BlockHead("b").Int32(1).Trace({1});
        file.Int32(0).Int32(0).Single(0).Single(0).Single(1).Single(1);
        file.Single(c.Stored).Single(c.Stored).Single(0).Single(0).Byte(0).Byte(0);
        const auto read = Read(file.Bytes);
        ASSERT_EQ(read.Blocks->Count(), 1);
        // Widening 2.525f straight to a double gives a value that differs from 2.525 in its later
        // digits. The test requires the decimal as typed instead.
        EXPECT_EQ(read.Blocks->Items(0)->BaseRange, (TDPoint{c.Typed, c.Typed}));
    }
}

// A damaged trace ends the read: it is dropped, the blocks and traces before
// it stay, the block keeps its initial view state, the file is taken and
// reported truncated; plain or compressed alike.
TEST(NativeReader, ADamagedTraceEndsTheRead) {
    // Each case writes only the start of a second trace. The bytes after Byte(0) follow the trace
    // layout: the time, the comment, the marked byte, the scale, then a type byte and sample count
    // (as SmallInts writes them), the samples, and a time count. For example, "type code 9" puts
    // an unknown type code with one sample, and "time count -7" puts a valid sample followed by a
    // negative time count.
    struct Case {
        const char* What;
        std::function<void(NativeBytes&)> SecondTrace;
    } cases[] = {
        {"sample count beyond the file",
         [](NativeBytes& f) {
             f.Double(0).String("").Byte(0).Single(1).Byte(0).Int32(2147483647).Int32(0);
         }},
        {"negative sample count",
         [](NativeBytes& f) { f.Double(0).String("").Byte(0).Single(1).Byte(0).Int32(-3); }},
        {"type code 9",
         [](NativeBytes& f) {
             f.Double(0).String("").Byte(0).Single(1).Byte(9).Int32(1).Int32(0);
         }},
        {"time count -7",
         [](NativeBytes& f) {
             f.Double(0).String("").Byte(0).Single(1).SmallInts({1}).Int32(-7).EmptyParams();
         }},
        {"time count beyond the file",
         [](NativeBytes& f) {
             f.Double(0).String("").Byte(0).Single(1).SmallInts({1}).Int32(1 << 30).EmptyParams();
         }},
        {"comment length 2^31-1", [](NativeBytes& f) { f.Double(0).Int32(2147483647).Raw("abc"); }},
        {"ends inside the record", [](NativeBytes& f) { f.Double(0).String("x"); }},
    };
    for (const Case& c : cases) {
        for (bool compress : {false, true}) {
            SCOPED_TRACE(compress ? "compressed" : "plain");
            auto file = Header();
            // The header announces two blocks and this block announces three traces. Only the
            // first trace is whole, so the message counts zero blocks read even though this block
            // is kept with one trace.
            file.Int32(2).BlockHead("first").Int32(3).Trace({1, 2});
            c.SecondTrace(file); // and the file ends there
            const auto read = Read(compress ? Compressed(file.Bytes) : file.Bytes);
            EXPECT_TRUE(read.Taken) << c.What;
            ASSERT_EQ(read.Blocks->Count(), 1) << c.What;
            const TBlock& b = *read.Blocks->Items(0);
            EXPECT_EQ(b.Count(), 1) << c.What;
            // The view state and the Save mark keep their initial values because the reader never
            // reaches the block's tail.
            EXPECT_EQ(b.ViewState(), TBlockViewState{}) << c.What;
            EXPECT_FALSE(b.Save) << c.What;
            EXPECT_EQ(read.Messages,
                      std::vector<std::string>{"File is truncated: 0 of 2 blocks read."})
                << c.What;
        }
    }
}

// A file cut (or damaged) inside a block's own fields: the blocks before it
// are kept and the file is reported truncated, plain or compressed alike.
// Cut before its traces, the block is not kept: no block stands for one
// whose name, range or units the file did not hold. Cut after them, its
// traces stay, with the initial view state, as for a cut inside a trace.
TEST(NativeReader, ACutInABlocksOwnFieldsKeepsNoBlockWithoutItsTraces) {
    // The first block is whole, and the second is cut or damaged as each case says. TracesKept is
    // true only when every trace of the second block was read before the damage.
    struct Case {
        const char* What;
        std::function<void(NativeBytes&)> SecondBlock;
        bool TracesKept = false;
    } cases[] = {
        {"cut inside the name length", [](NativeBytes& f) { f.Byte(1); }},
        {"name length 2^31-1", [](NativeBytes& f) { f.Int32(2147483647).Raw("x"); }},
        {"negative name length", [](NativeBytes& f) { f.Int32(-1); }},
        {"cut in the value range", [](NativeBytes& f) { f.String("b").Raw("12345"); }},
        {"cut in the comment",
         [](NativeBytes& f) {
             // The comment length says 10 bytes, but only 2 follow.
             f.String("b").Ext(0).Ext(1).String("mV").String("s").Int32(10).Raw("ab");
         }},
        {"cut in the trace count", [](NativeBytes& f) { f.BlockHead("b").Byte(2); }},
        {"cut in the view state",
         [](NativeBytes& f) { f.BlockHead("b").Int32(1).Trace({5}).Int32(0).Int32(1); }, true},
        {"cut before the Save mark",
         [](NativeBytes& f) {
             // The whole view state and then the view-mode byte are written. Only the Save byte is
             // missing, yet the block still comes back with the initial view state: the view state
             // read is not applied when the Save byte is absent.
             f.BlockHead("b").Int32(1).Trace({5}).Int32(3).Int32(4);
             f.Single(0.5f).Single(2).Single(1).Single(4).Single(10).Single(20).Single(7).Single(8);
             f.Byte(2);
         },
         true},
        {"no trace, cut in the view state",
         [](NativeBytes& f) { f.BlockHead("b").Int32(0).Int32(0).Int32(1); }},
    };
    for (const Case& c : cases) {
        for (bool compress : {false, true}) {
            SCOPED_TRACE(std::string(c.What) + (compress ? ", compressed" : ", plain"));
            auto file = Header();
            file.Int32(2).BlockHead("first").Int32(1).Trace({1}).BlockTail();
            c.SecondBlock(file);
            const auto read = Read(compress ? Compressed(file.Bytes) : file.Bytes);
            EXPECT_TRUE(read.Taken);
            EXPECT_FALSE(read.Raised);
            ASSERT_EQ(read.Blocks->Count(), c.TracesKept ? 2 : 1);
            EXPECT_EQ(read.Blocks->Items(0)->Name, "first");
            EXPECT_TRUE(read.Blocks->Items(0)->Save);
            if (c.TracesKept) {
                const TBlock& cut = *read.Blocks->Items(1);
                ASSERT_EQ(cut.Count(), 1);
                EXPECT_EQ(cut.Items(0)->Get(0), 5);
                EXPECT_EQ(cut.ViewState(), TBlockViewState{});
                EXPECT_FALSE(cut.Save);
            }
            EXPECT_EQ(read.Messages,
                      std::vector<std::string>{"File is truncated: 1 of 2 blocks read."});
        }
    }
}

TEST(NativeReader, BlockCountBeyondOrBelowTheBlocks) {
    // A negative or zero count reads no block and raises nothing. A count of 2^31-1 with only one
    // block present still yields that one block.
    for (std::int32_t count : {-1, 0, 2147483647}) {
        auto file = Header();
        file.Int32(count);
        if (count > 0)
            file.BlockHead("only").Int32(1).Trace({3}).BlockTail();
        const auto read = Read(file.Bytes);
        EXPECT_TRUE(read.Taken) << count;
        EXPECT_FALSE(read.Raised) << count;
        EXPECT_EQ(read.Blocks->Count(), count > 0 ? 1 : 0) << count;
    }
}

TEST(NativeReader, ShowsItsProgressPerBlock) {
    struct Recorder : IProgressDisplay {
        explicit Recorder(std::vector<std::string>& log) : Log(log) {}
        void SetCaption(const std::string& caption) override {
            Log.push_back("caption " + caption);
        }
        void SetRange(int min, int max) override {
            Log.push_back("range " + std::to_string(min) + ".." + std::to_string(max));
        }
        void SetPosition(int position) override { Log.push_back("at " + std::to_string(position)); }
        std::vector<std::string>& Log;
    };
    std::vector<std::string> log;
    // Replaces the factory so every progress display the reader opens logs its calls; any parent
    // passed must be null. The previous factory is put back right after the read so that later
    // tests get the usual display.
    auto previous = SetProgressDisplayFactory([&](void* parent) {
        EXPECT_EQ(parent, nullptr);
        return std::make_unique<Recorder>(log);
    });
    auto file = Header();
    file.Int32(1).BlockHead("b").Int32(2).Trace({1}).Trace({2}).BlockTail();
    EXPECT_TRUE(Read(file.Bytes).Taken);
    SetProgressDisplayFactory(std::move(previous));
    // The reader opens a first display with an empty caption, range 0..1 and position 0. It then
    // sets the reading caption, a range of 0..2 for this file and positions 0, 1 and 2.
    const std::vector<std::string> expected = {
        "caption ",   "range 0..1", "at 0", "caption Reading Velmora (RDT2.x) Data ...",
        "range 0..2", "at 0",       "at 1", "at 2"};
    EXPECT_EQ(log, expected);
}

TEST(NativeReader, FilterText) {
    EXPECT_EQ(native::FilterText(), "Velmora data files (*.vmr)|*.vmr");
}
