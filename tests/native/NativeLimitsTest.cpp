// What the native reader does with files that promise more than they hold
// or hold texts of other programs: the truncation report, the read budget,
// Latin-1 texts, empty and non-regular files, and reads through its buffer
// that give what the writer wrote.
#include "NativeFixtures.h"
#include "NativeReader.h"
#include "NativeWriter.h"

#include "LzssEncoder.h"
#include "qelData.h"
#include "qelProgress.h"
#include "qelReadLimits.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <chrono>
#include <future>

using namespace velmora;
using namespace velmora::test;

namespace {

// "RDT2", the variant, and the body plain or LZSS-compressed.
std::vector<std::uint8_t> NativeFile(const NativeBytes& body, bool compress,
                                     char plainVariant = '1') {
    std::vector<std::uint8_t> file = {'R', 'D', 'T', '2',
                                      static_cast<std::uint8_t>(compress ? 'C' : plainVariant)};
    const std::vector<std::uint8_t> stored =
        compress ? lzss::Compress(body.Bytes.data(), body.Bytes.size()) : body.Bytes;
    file.insert(file.end(), stored.begin(), stored.end());
    return file;
}

struct Outcome {
    bool Taken = false;
    bool Raised = false;
    std::vector<TMessageBoxRequest> Messages;
    std::unique_ptr<TBlockList> Blocks = std::make_unique<TBlockList>();
};

Outcome ReadStream(TStream& stream, const std::string& fileName) {
    Outcome result;
    MessageRecorder recorder;
    try {
        result.Taken = native::ReadNative(stream, *result.Blocks, fileName);
    } catch (const Exception&) {
        result.Raised = true;
    }
    result.Messages = recorder.Messages;
    return result;
}

Outcome ReadFile(const std::string& path) {
    Outcome result;
    MessageRecorder recorder;
    try {
        result.Taken = native::ReadNative(path, *result.Blocks);
    } catch (const Exception&) {
        result.Raised = true;
    }
    result.Messages = recorder.Messages;
    return result;
}

std::vector<std::string> Texts(const Outcome& o) {
    std::vector<std::string> texts;
    for (const auto& m : o.Messages)
        texts.push_back(m.Text);
    return texts;
}

// A stream that cannot tell its size: nothing can be checked against the
// bytes left, so only the read budget bounds what it allocates.
class TUnsizedStream : public TStream {
public:
    explicit TUnsizedStream(std::vector<std::uint8_t> bytes) : FBytes(std::move(bytes)) {}
    std::int64_t Read(void* buffer, std::int64_t count) override {
        return FBytes.Read(buffer, count);
    }
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        return FBytes.Seek(offset, origin);
    }

private:
    TMemoryStream FBytes;
};

} // namespace

// Fewer blocks than BlockCount says, and a trace that ends the read: the
// blocks read are kept and the file is reported truncated once, naming it,
// plain or compressed.
TEST(NativeTruncation, BlocksReadAreKeptAndTheFileIsReportedOnce) {
    struct Case {
        const char* What;
        std::int32_t Announced;
        std::function<void(NativeBytes&)> Body;
        int BlocksKept;
        int TracesInLast;
        std::string Message; // "" when the file is whole
    } cases[] = {
        {"whole", 2,
         [](NativeBytes& f) {
             for (const char* name : {"a", "b"})
                 f.BlockHead(name).Int32(1).Trace({1}).BlockTail();
         },
         2, 1, ""},
        {"two of five blocks", 5,
         [](NativeBytes& f) {
             for (const char* name : {"a", "b"})
                 f.BlockHead(name).Int32(2).Trace({1}).Trace({2, 3}).BlockTail();
         },
         2, 2, "File is truncated: 2 of 5 blocks read."},
        {"count 2^31-1", 2147483647,
         [](NativeBytes& f) { f.BlockHead("a").Int32(1).Trace({4}).BlockTail(); }, 1, 1,
         "File is truncated: 1 of 2147483647 blocks read."},
        {"cut inside the second block's third trace", 3,
         [](NativeBytes& f) {
             f.BlockHead("a").Int32(1).Trace({1}).BlockTail();
             f.BlockHead("b").Int32(4).Trace({1}).Trace({2}).Double(0).String("x");
         },
         2, 2, "File is truncated: 1 of 3 blocks read."},
        {"damaged sample count in the first block", 1,
         [](NativeBytes& f) {
             f.BlockHead("a").Int32(2).Trace({1, 2});
             f.Double(0).String("").Byte(0).Single(1).Byte(0).Int32(2147483647).Int32(0);
         },
         1, 1, "File is truncated: 0 of 1 blocks read."},
    };
    TempDir dir;
    for (const Case& c : cases) {
        for (bool compress : {false, true}) {
            SCOPED_TRACE(std::string(c.What) + (compress ? ", compressed" : ", plain"));
            NativeBytes body;
            body.Int32(c.Announced);
            c.Body(body);
            const std::string path = dir.File("cut.vmr");
            WriteFileBytes(path, NativeFile(body, compress));
            const Outcome read = ReadFile(path);
            EXPECT_TRUE(read.Taken);
            EXPECT_FALSE(read.Raised);
            ASSERT_EQ(read.Blocks->Count(), c.BlocksKept);
            EXPECT_EQ(read.Blocks->Items(c.BlocksKept - 1)->Count(), c.TracesInLast);
            if (c.Message.empty()) {
                EXPECT_TRUE(read.Messages.empty());
                continue;
            }
            EXPECT_EQ(Texts(read), std::vector<std::string>{path + ": " + c.Message});
            ASSERT_EQ(read.Messages.size(), 1u);
            EXPECT_EQ(read.Messages[0].File, path);
        }
    }
}

// Two blocks of two long traces each (100000 samples: read past the
// reader's buffer, straight from the file); `cut` is set to the byte in the
// middle of the second block's second trace's samples.
NativeBytes TwoLongBlocks(std::int64_t& cut) {
    NativeBytes body;
    body.Raw("RDT21").Int32(2);
    const std::vector<std::int16_t> samples(100000, 7);
    for (const char* name : {"a", "b"}) {
        body.BlockHead(name).Int32(2).Trace(samples);
        // The record's time, comment "sweep", mark, scale, type and count
        // take 27 bytes before the samples.
        cut = static_cast<std::int64_t>(body.Bytes.size()) + 27 + 100000;
        body.Trace(samples).BlockTail();
    }
    return body;
}

// A file that shrinks while it is read (here inside the second block's
// second trace): the read stops where the data end, the trace in hand is
// dropped, the traces read stay, and the file is reported truncated.
TEST(NativeTruncation, AFileThatShrinksWhileItIsReadKeepsWhatWasRead) {
    std::int64_t cut = 0;
    const NativeBytes body = TwoLongBlocks(cut);
    ShrinkingStream stream(body.Bytes, cut - 50000, cut);
    const Outcome read = ReadStream(stream, "shrinking.vmr");
    EXPECT_TRUE(stream.Shrunk);
    EXPECT_TRUE(read.Taken);
    EXPECT_FALSE(read.Raised);
    ASSERT_EQ(read.Blocks->Count(), 2);
    EXPECT_EQ(read.Blocks->Items(0)->Count(), 2);
    EXPECT_EQ(read.Blocks->Items(1)->Count(), 1);
    EXPECT_EQ(read.Blocks->Items(1)->Items(0)->Get(99999), 7);
    EXPECT_EQ(Texts(read),
              std::vector<std::string>{"shrinking.vmr: File is truncated: 1 of 2 blocks read."});
}

// The same through the data store and rdnative.dlr, the file on disk cut by
// another hand when the reader's progress reaches the second block's second
// trace: the store keeps what was read and records the file as truncated.
TEST(NativeTruncation, TheStoreRecordsAFileCutWhileItIsRead) {
    if (!std::filesystem::exists(BinDir() + "/rdnative.dlr"))
        GTEST_SKIP() << "rdnative.dlr is not built (no Qt)";
    TempDir dir;
    const std::string path = dir.File("cut.vmr");
    std::int64_t cut = 0;
    WriteFileBytes(path, TwoLongBlocks(cut).Bytes);
    // The reader steps its progress before each trace: position 2 for the
    // second time is the second block's second trace.
    struct Cutter : IProgressDisplay {
        Cutter(std::string path, std::int64_t cut, int& seen)
            : Path(std::move(path)), Cut(cut), Seen(seen) {}
        void SetCaption(const std::string&) override {}
        void SetRange(int, int) override {}
        void SetPosition(int position) override {
            if (position == 2 && ++Seen == 2) {
                ASSERT_EQ(::truncate(Path.c_str(), Cut), 0);
            }
        }
        std::string Path;
        std::int64_t Cut;
        int& Seen;
    };
    int seen = 0;
    auto previous =
        SetProgressDisplayFactory([&](void*) { return std::make_unique<Cutter>(path, cut, seen); });
    TDataStore store;
    TStringList readers;
    readers.Add(BinDir() + "/rdnative.dlr");
    store.SetReaders(readers);
    MessageRecorder messages;
    const bool read = store.ReadDataFile(path, false, 0);
    SetProgressDisplayFactory(std::move(previous));
    EXPECT_EQ(seen, 2);
    EXPECT_TRUE(read);
    EXPECT_TRUE(store.Truncated(path));
    ASSERT_EQ(store.Count(), 2);
    EXPECT_EQ(store.Items(1)->Count(), 1);
    EXPECT_EQ(messages.Texts(),
              std::vector<std::string>{path + ": File is truncated: 1 of 2 blocks read."});
    // A whole file read again is no longer recorded as truncated.
    WriteFileBytes(path, TwoLongBlocks(cut).Bytes);
    store.Clear();
    EXPECT_TRUE(store.ReadDataFile(path, false, 0));
    EXPECT_FALSE(store.Truncated(path));
}

// A stream of unknown size backs no count, so the budget of an empty file
// (64 MB) bounds it: a trace just beyond it is dropped although every byte
// of it is there, and a trace that claims 2^30 samples allocates nothing.
TEST(NativeBudget, CountsAStreamCannotBackStopAtTheBudget) {
    const std::int32_t beyond = static_cast<std::int32_t>(ReadBudgetAllowance / 2 + 1);
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "64 MB of samples present" : "2^30 samples claimed");
        NativeBytes body;
        body.Raw("RDT21").Int32(1).BlockHead("a").Int32(3).Trace({1, 2});
        body.Double(0).String("").Byte(0).Single(1).Byte(0).Int32(present ? beyond : 1 << 30);
        if (present) {
            body.Bytes.resize(body.Bytes.size() + 2 * std::size_t(beyond));
            body.Int32(0).EmptyParams().BlockTail();
        }
        TUnsizedStream stream(std::move(body.Bytes));
        const Outcome read = ReadStream(stream, "huge.vmr");
        EXPECT_TRUE(read.Taken);
        ASSERT_EQ(read.Blocks->Count(), 1);
        EXPECT_EQ(read.Blocks->Items(0)->Count(), 1);
        EXPECT_EQ(Texts(read),
                  std::vector<std::string>{"huge.vmr: File is truncated: 0 of 1 blocks read."});
    }
}

// A small compressed file of one short trace record repeated expands to far
// more traces than its size pays for: the read stops at 16 x the file's
// size + 64 MB, keeps the traces read and reports the file truncated.
TEST(NativeBudget, ACompressedFileOfCountlessTracesStopsAtTheBudget) {
    constexpr int Records = 700000; // 31 bytes each: 21.7 MB of body
    NativeBytes body;
    body.Int32(1).BlockHead("a").Int32(2147483647);
    body.Bytes.reserve(body.Bytes.size() + std::size_t(31) * Records);
    for (int t = 0; t < Records; ++t)
        body.Double(0).String("").Byte(0).Single(1).SmallInts({}).Int32(0).EmptyParams();
    const auto file = NativeFile(body, true);
    const auto fileSize = static_cast<std::int64_t>(file.size());
    ASSERT_LT(fileSize, 4 << 20) << "the body compresses as LZSS allows";
    TMemoryStream stream(file);
    const Outcome read = ReadStream(stream, "countless.vmr");
    EXPECT_TRUE(read.Taken);
    ASSERT_EQ(read.Blocks->Count(), 1);
    const std::int64_t budget = fileSize * ReadBudgetFactor + ReadBudgetAllowance;
    const int traces = read.Blocks->Items(0)->Count();
    EXPECT_GT(traces, 0);
    EXPECT_LE(std::int64_t(traces) * TraceOverhead, budget);
    EXPECT_LT(traces, Records) << "the budget, not the end of the body, stopped the read";
    EXPECT_EQ(Texts(read),
              std::vector<std::string>{"countless.vmr: File is truncated: 0 of 1 blocks read."});
}

// Texts written by Windows programs are Latin-1; UTF-8 stays as it is.
TEST(NativeTexts, EveryTextComesOutAsUtf8) {
    struct Case {
        std::string Stored, Read;
    } cases[] = {
        {"\xB5V", "\xC2\xB5V"},           {"caf\xE9", "caf\xC3\xA9"},
        {"\xC2\xB5V", "\xC2\xB5V"},       // UTF-8 already
        {"\xE2\x82\xAC", "\xE2\x82\xAC"}, // the euro sign in UTF-8
        {"a\xFF", "a\xC3\xBF"},           {"plain", "plain"},
    };
    for (const Case& c : cases) {
        for (bool compress : {false, true}) {
            SCOPED_TRACE(c.Read + (compress ? ", compressed" : ", plain"));
            NativeBytes body;
            body.Int32(1).String(c.Stored).Ext(0).Ext(1).String(c.Stored).String(c.Stored);
            body.String(c.Stored + "\r\nline 2\r\n").Int32(1);
            body.Double(0).String(c.Stored).Byte(0).Single(1).SmallInts({1}).Int32(0).EmptyParams();
            body.BlockTail();
            TMemoryStream stream(NativeFile(body, compress));
            const Outcome read = ReadStream(stream, "texts.vmr");
            ASSERT_TRUE(read.Taken);
            ASSERT_EQ(read.Blocks->Count(), 1);
            const TBlock& b = *read.Blocks->Items(0);
            EXPECT_EQ(b.Name, c.Read);
            EXPECT_EQ(b.YUnits, c.Read);
            EXPECT_EQ(b.XUnits, c.Read);
            ASSERT_EQ(b.Comment.Count(), 2);
            EXPECT_EQ(b.Comment.Strings(0), c.Read);
            ASSERT_EQ(b.Count(), 1);
            EXPECT_EQ(b.Items(0)->Comment, c.Read);
            EXPECT_TRUE(read.Messages.empty());
        }
    }
}

// An empty file, a folder and a FIFO are no native files: refused, with no
// message and without waiting for a writer to the FIFO.
TEST(NativeRefusal, EmptyAndNonRegularFilesAreRefused) {
    TempDir dir;
    WriteFileBytes(dir.File("empty.vmr"), {});
    ASSERT_EQ(::mkfifo(dir.File("fifo.vmr").c_str(), 0600), 0);
    for (const std::string& path : {dir.File("empty.vmr"), dir.Path(), dir.File("fifo.vmr")}) {
        SCOPED_TRACE(path);
        auto pending = std::async(std::launch::async, [&] { return ReadFile(path); });
        ASSERT_EQ(pending.wait_for(std::chrono::seconds(20)), std::future_status::ready)
            << "blocked";
        const Outcome read = pending.get();
        EXPECT_FALSE(read.Taken);
        EXPECT_FALSE(read.Raised);
        EXPECT_EQ(read.Blocks->Count(), 0);
        EXPECT_TRUE(read.Messages.empty());
    }
}

// Traces of every length around the reader's 64 KB buffer (fields split
// across its refills, sample runs read past it), per-sample time tables and
// parameters of another type: the reader gives back what the writer wrote,
// plain and compressed, from a file and from memory.
TEST(NativeBuffer, ReadsBackWhatTheWriterWroteAcrossBufferBoundaries) {
    TBlock block;
    block.Name = "lengths";
    block.Comment.SetText("one\r\ntwo\r\n");
    block.ViewState() = {1, 2, {1.5f, 2}, {0.25f, -1}, {5, 15}, {3, 4}, 2};
    block.Save = true;
    const std::int32_t lengths[] = {0,     1,     3,     7,     1000, 32767, 32768, 32769,
                                    40000, 65535, 65536, 70001, 5,    0,     2};
    int k = 0;
    for (const std::int32_t n : lengths) {
        const bool perSample = k % 4 == 3;
        auto trace =
            std::make_unique<TTrace>(n, perSample ? -1 : 2, k % 3 == 1 ? dtSingle : dtSmallInt);
        for (std::int32_t i = 0; i < n; ++i)
            trace->Put(i, (i * 37 + k * 101) % 20000 - 10000);
        if (perSample)
            for (std::int32_t i = 0; i < n; ++i)
                trace->SetSampleTime(i, i * 0.05L);
        else {
            trace->SetSegment(0, {100, n / 2});
            trace->SetSegment(1, {200, n - n / 2});
        }
        trace->Time = 45000.5 + k;
        trace->Comment = std::string(static_cast<std::size_t>(k * 7), 'c');
        trace->Marked = k % 2 == 0;
        trace->Scale = 0.5;
        trace->Params.SetCount(k % 5);
        for (int p = 0; p < k % 5; ++p)
            trace->Params.Put(p, p * 1.25);
        block.Add(std::move(trace));
        ++k;
    }
    TempDir dir;
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        TMemoryStream written;
        native::WriteNative(written, {&block, &block}, compress);
        const std::string path = dir.File("lengths.vmr");
        WriteFileBytes(path, written.Bytes());
        TMemoryStream memory(written.Bytes());
        for (const bool fromFile : {true, false}) {
            const Outcome read = fromFile ? ReadFile(path) : ReadStream(memory, "lengths.vmr");
            ASSERT_TRUE(read.Taken);
            EXPECT_TRUE(read.Messages.empty());
            ASSERT_EQ(read.Blocks->Count(), 2);
            for (int b = 0; b < 2; ++b)
                ExpectSameBlock(block, *read.Blocks->Items(b));
        }
    }
}
