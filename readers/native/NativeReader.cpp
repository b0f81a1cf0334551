// Decisions the file format leaves to the reader:
// - Every read is checked: a stream that ends early (a cut file, or one that
//   shrank while it was read) raises EReadError, which ends the read (True).
//   Inside a trace the trace in hand is dropped and the block keeps the
//   traces read before it, with its initial view state; a cut in the view
//   state and Save mark after the traces keeps them the same way. A block
//   of which no trace was read is not kept: cut inside its name, range,
//   units or comment, no block stands for one the file did not hold.
// - A body that ends exactly where a block record would start ends the read,
//   whatever BlockCount said: nothing of that block exists.
// - A file that holds fewer blocks than BlockCount announces, and one whose
//   read a damaged or short trace or block field ends, is reported once as
//   truncated: "File is truncated: N of M blocks read.", N counting the
//   complete blocks (what was read of the traces of the block in hand is
//   kept all the same).
// - Lengths and counts are checked against what the rest of the body can
//   hold before anything is allocated: the bytes left in a plain file, and
//   for a compressed body the most its remaining bytes can expand to (an
//   LZSS group of 17 bytes gives at most 144). The sizes are taken once at
//   the start; the bytes read since are counted, not asked of the system.
// - Memory is bounded by the read budget of the file's size (for a
//   compressed file its compressed size; the budget's factor leaves room
//   for the expansion): every block, trace, time table, parameter vector
//   and text is charged before it is allocated. What would pass the bound
//   ends the read as if the file ended there: what was read is kept (the
//   trace in hand dropped) and the file is reported truncated. So no file,
//   however its counts lie, takes more than 16 times its size plus 64 MB.
// - Names, units and comments are made valid UTF-8: texts that are not
//   UTF-8 already are read as Latin-1, as Windows programs wrote them.
// - A compressed body is decoded while it is parsed, not expanded into
//   memory first, so a large file needs no second copy of itself.
// - After the last block record a writer may leave a trailer with every
//   baseline window and trace scale in full precision (ReadExactTrailer);
//   a trailer that does not fit the blocks read is ignored.
// - Fields are taken from a buffer: a file of many short traces costs a
//   system call per 64 KB, not per field. Samples of long traces go
//   straight from the file into the trace.
// - An empty file, and anything that is not a regular file, is no native
//   file (False); nothing is opened for a blocking read.
#include "NativeReader.h"

#include "LZW.h"
#include "qelBytes.h"
#include "qelFloat.h"
#include "qelProgress.h"
#include "qelReadLimits.h"
#include "qelSysUtils.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <sys/stat.h>

namespace velmora::native {

namespace {

constexpr const char* Magic = "RDT2";
constexpr std::int64_t ReadBufferSize = 64 * 1024;
constexpr std::int64_t Unbounded = std::numeric_limits<std::int64_t>::max() / 2;

// What would pass the read budget: the read ends as at the end of the file.
class EOverBudget : public EReadError {
public:
    EOverBudget() : EReadError("Read budget exceeded") {}
};

// The compressed file as the decoder reads it, counting the bytes it takes,
// so the bound of what the rest can expand to needs no call to the system.
class TCountingStream : public TStream {
public:
    explicit TCountingStream(TStream& source) : FSource(source) {}
    std::int64_t Read(void* buffer, std::int64_t count) override {
        const std::int64_t n = FSource.Read(buffer, count);
        if (n > 0)
            FTaken += n;
        return n;
    }
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override {
        return offset == 0 && origin == TSeekOrigin::soCurrent ? FTaken : -1;
    }
    std::int64_t Taken() const { return FTaken; }

private:
    TStream& FSource;
    std::int64_t FTaken = 0;
};

// The header of a data vector: type code, element size, count.
struct TDataHeader {
    std::uint8_t Type;
    int Size;
    std::int32_t Count;
    std::int64_t Bytes() const { return std::int64_t(Count) * Size; }
};

// The body through a buffer, with checked reads of the file's encodings.
class TBodyReader {
public:
    // A plain body of bodyBytes (-1: unknown), or a compressed one whose
    // decoder reads the counted file of fileBytes after the header.
    TBodyReader(TStream& body, std::int64_t bodyBytes, const TCountingStream* file,
                std::int64_t fileBytes, TReadBudget& budget)
        : FBody(body), FBodyBytes(bodyBytes), FFile(file), FFileBytes(fileBytes), FBudget(budget),
          FBuffer(static_cast<std::size_t>(ReadBufferSize)) {}

    // The most bytes the rest of the body can hold.
    std::int64_t Capacity() const {
        if (!FFile)
            return FBodyBytes < 0 ? Unbounded : FBodyBytes - FDelivered;
        if (FFileBytes < 0)
            return Unbounded;
        // Besides the file's bytes not yet taken, the decoder may hold a
        // block of input not yet decoded and a block of output not yet
        // delivered; this buffer holds what it has not handed on.
        const std::int64_t left =
            std::max<std::int64_t>(0, FFileBytes - FFile->Taken()) + 2 * lzss::BufferSize;
        return (FEnd - FPos) + left / 17 * 144 + 144;
    }
    void Check(std::int64_t bytes) const {
        if (bytes < 0 || bytes > Capacity())
            throw EReadError("Stream read error");
    }
    void Charge(std::int64_t bytes) {
        if (!FBudget.Take(bytes))
            throw EOverBudget();
    }
    void ChargeTrace(const TDataHeader& samples) {
        if (!FBudget.TakeTrace(samples.Count, samples.Size))
            throw EOverBudget();
    }

    // Up to n bytes; fewer only where the body ends.
    std::int64_t Read(void* out, std::int64_t n) {
        auto* dest = static_cast<std::uint8_t*>(out);
        std::int64_t done = 0;
        while (done < n) {
            if (FPos == FEnd) {
                if (n - done >= ReadBufferSize) {
                    // Long runs of samples go straight into their trace.
                    const std::int64_t got = FBody.Read(dest + done, n - done);
                    if (got > 0)
                        done += got;
                    break; // the source delivers all it has at once
                }
                if (!Fill())
                    break;
            }
            const std::int64_t k = std::min(n - done, FEnd - FPos);
            std::memcpy(dest + done, FBuffer.data() + FPos, static_cast<std::size_t>(k));
            FPos += k;
            done += k;
        }
        FDelivered += done;
        return done;
    }
    void Bytes(void* out, std::int64_t n) {
        if (n <= 0)
            return;
        if (n <= FEnd - FPos) {
            std::memcpy(out, FBuffer.data() + FPos, static_cast<std::size_t>(n));
            FPos += n;
            FDelivered += n;
            return;
        }
        if (Read(out, n) != n)
            throw EReadError("Stream read error");
    }
    std::int32_t Int32() {
        std::uint8_t b[4];
        Bytes(b, 4);
        return GetLE32(b);
    }
    float Single() {
        float f;
        Bytes(&f, 4);
        return f;
    }
    double Double() {
        double d;
        Bytes(&d, 8);
        return d;
    }
    Extended Ext() {
        std::uint8_t b[10];
        Bytes(b, 10);
        return BytesToExtended(b);
    }
    std::uint8_t Byte() {
        std::uint8_t b;
        Bytes(&b, 1);
        return b;
    }
    bool Boolean() { return Byte() != 0; }
    TFPoint Point() {
        TFPoint p;
        p.X = Single();
        p.Y = Single();
        return p;
    }
    std::string String() { return StringOfLength(Int32()); }
    std::string StringOfLength(std::int32_t length) {
        Check(length);
        Charge(length);
        std::string s(static_cast<std::size_t>(length), '\0');
        Bytes(s.data(), length);
        return s;
    }
    // A data vector's header, refused as TData::ReadStream refuses it, and
    // its count checked against the rest of the body.
    TDataHeader DataHeader() {
        TDataHeader h;
        h.Type = Byte();
        h.Count = Int32();
        h.Size = DataTypeSize(h.Type);
        if (h.Size == 0)
            throw EDataIndexOfBounds(Format("Wrong DataType (%d)", h.Type & 0x7F));
        if (h.Count < 0 || h.Count > TData::MaxCount(h.Size))
            throw EReadError("Stream read error");
        Check(h.Bytes());
        return h;
    }

private:
    bool Fill() {
        FPos = 0;
        FEnd = std::max<std::int64_t>(0, FBody.Read(FBuffer.data(), ReadBufferSize));
        return FEnd > 0;
    }

    TStream& FBody;
    std::int64_t FBodyBytes;
    const TCountingStream* FFile;
    std::int64_t FFileBytes;
    TReadBudget& FBudget;
    std::vector<std::uint8_t> FBuffer;
    std::int64_t FPos = 0, FEnd = 0;
    std::int64_t FDelivered = 0;
};

static_assert(sizeof(float) == 4 && sizeof(double) == 8, "IEEE single and double");

std::unique_ptr<TTrace> ReadTrace(TBodyReader& in) {
    const double time = in.Double();
    std::string comment = TextFromFile(in.String());
    const bool marked = in.Boolean();
    const float scale = in.Single();
    const TDataHeader samples = in.DataHeader();
    in.ChargeTrace(samples);
    auto trace = std::make_unique<TTrace>(samples.Count, 0, samples.Type);
    in.Bytes(trace->Data(), samples.Bytes());
    trace->Time = time;
    trace->Comment = std::move(comment);
    trace->Marked = marked;
    trace->Scale = scale;

    const std::int32_t timeCount = in.Int32();
    const std::int64_t timeBytes =
        timeCount == -1 ? std::int64_t(samples.Count) * ExtendedBytes : std::int64_t(timeCount) * 8;
    if (timeCount >= -1) {
        in.Check(timeBytes);
        in.Charge(timeBytes);
    }
    trace->SetTimeCount(timeCount); // below -1 raises
    in.Bytes(trace->Times(), trace->TimesSize());

    const TDataHeader params = in.DataHeader();
    in.Charge(params.Bytes());
    if (params.Type == trace->Params.DataType()) {
        trace->Params.SetCount(params.Count);
        in.Bytes(trace->Params.Data(), params.Bytes());
    } else {
        TData stored(params.Count, params.Type);
        in.Bytes(stored.Data(), params.Bytes());
        trace->Params.Assign(stored);
    }
    return trace;
}

// The tag of the trailer a writer may put after the last block record.
constexpr char ExactTrailerTag[4] = {'R', 'D', 'T', 'X'};

bool SameSingle(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A bound of a baseline window as a record keeps it, in single precision.
// Bounds are typed in decimal, so the bound is the shortest decimal that
// gives the same single (2.525f is 2.525, not 2.5250000954), which selects
// the sample the typed text selects. The trailer, where there is one, has
// the bound exactly.
double TypedBound(float stored) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, stored);
    double bound = stored;
    std::from_chars(text, written.ptr, bound);
    return bound;
}

// The trailer after the last block record: each block's baseline window and
// each trace's scale in full precision, where the records hold singles. It
// is taken only whole and only when it fits the blocks just read (the same
// counts, and every value the single the record holds), so bytes of
// another writer, or a file edited since, leave the records' values.
void ReadExactTrailer(TBodyReader& in, TBlockList& blocks, int first) {
    char tag[4];
    if (in.Read(tag, 4) != 4 || std::memcmp(tag, ExactTrailerTag, 4) != 0)
        return;
    const std::int32_t length = in.Int32();
    in.Check(length);
    in.Charge(length);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    in.Bytes(bytes.data(), length);
    std::size_t at = 0;
    const auto take = [&](std::size_t n) {
        if (bytes.size() - at < n)
            throw EReadError("Stream read error");
        at += n;
        return bytes.data() + at - n;
    };
    const auto takeDouble = [&] {
        double d;
        std::memcpy(&d, take(8), 8);
        return d;
    };
    const int count = blocks.Count() - first;
    if (GetLE32(take(4)) != count)
        return;
    std::vector<TDPoint> windows;
    std::vector<Extended> scales;
    for (int b = 0; b < count; ++b) {
        const TBlock& block = *blocks.Items(first + b);
        const TDPoint window{takeDouble(), takeDouble()};
        if (GetLE32(take(4)) != block.Count() ||
            !SameSingle(static_cast<float>(window.X), static_cast<float>(block.BaseRange.X)) ||
            !SameSingle(static_cast<float>(window.Y), static_cast<float>(block.BaseRange.Y)))
            return;
        windows.push_back(window);
        for (int t = 0; t < block.Count(); ++t) {
            const Extended scale = BytesToExtended(take(ExtendedBytes));
            if (!SameSingle(ExtendedToSingle(scale), static_cast<float>(block.Items(t)->Scale)))
                return;
            scales.push_back(scale);
        }
    }
    auto scale = scales.begin();
    for (int b = 0; b < count; ++b) {
        TBlock& block = *blocks.Items(first + b);
        block.BaseRange = windows[static_cast<std::size_t>(b)];
        for (int t = 0; t < block.Count(); ++t)
            block.Items(t)->Scale = *scale++;
    }
}

std::string CommentText(std::string text) {
    const auto nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    return text;
}

} // namespace

std::string FilterText() {
    return "Velmora data files (*.vmr)|*.vmr";
}

bool ReadNative(TStream& file, TBlockList& blocks, const std::string& fileName) {
    char magic[4];
    if (file.Read(magic, 4) != 4 || std::memcmp(magic, Magic, 4) != 0)
        return false;
    std::uint8_t variant = 0;
    if (file.Read(&variant, 1) != 1)
        return true; // the magic alone: a file of ours that holds nothing
    const bool compressed = variant == 'C';
    const bool hasTimeUnits = variant != '0';

    // The sizes are taken once; every check after counts what was read.
    const std::int64_t fileSize = file.Size();
    const std::int64_t bodyBytes =
        fileSize < 0 ? -1 : std::max<std::int64_t>(0, fileSize - file.Position());
    TReadBudget budget(fileSize);

    TQELProgress progress("", 0, 1, nullptr);
    std::unique_ptr<TCountingStream> counted;
    std::unique_ptr<lzss::TLzssReader> decoder;
    if (compressed) {
        counted = std::make_unique<TCountingStream>(file);
        decoder = std::make_unique<lzss::TLzssReader>(*counted);
    }
    TBodyReader in(decoder ? static_cast<TStream&>(*decoder) : file, compressed ? -1 : bodyBytes,
                   counted.get(), bodyBytes, budget);
    const int firstBlock = blocks.Count();

    const std::int32_t blockCount = in.Int32();
    const auto truncated = [&](std::int32_t blocksRead) {
        ReportTruncated(fileName, blocksRead, blockCount, "blocks");
        return true;
    };
    for (std::int32_t b = 0; b < blockCount; ++b) {
        std::uint8_t lengthBytes[4];
        const std::int64_t got = in.Read(lengthBytes, 4);
        if (got == 0)
            return truncated(b); // the body ends where a block would start
        // A block joins the list once its own fields are read: one cut
        // inside them (a cut file, a count beyond it, the budget) is not
        // kept, so no block stands in for what the file did not hold.
        auto block = std::make_unique<TBlock>();
        std::int32_t traceCount = 0;
        try {
            in.Charge(static_cast<std::int64_t>(sizeof(TBlock)) + TraceOverhead);
            if (got != 4)
                throw EReadError("Stream read error");
            block->Name = TextFromFile(in.StringOfLength(GetLE32(lengthBytes)));
            block->YMin = in.Ext();
            block->YMax = in.Ext();
            block->YUnits = TextFromFile(in.String());
            block->XUnits = hasTimeUnits ? TextFromFile(in.String()) : "ms";
            block->Comment.SetText(TextFromFile(CommentText(in.String())));
            traceCount = in.Int32();
        } catch (const EReadError&) {
            return truncated(b);
        }
        progress.StartProgress("Reading Velmora (RDT2.x) Data ...", 0, traceCount, nullptr);
        for (std::int32_t t = 0; t < traceCount; ++t) {
            progress.StepProgress();
            try {
                block->Add(ReadTrace(in));
            } catch (const std::exception&) {
                // The trace in hand is dropped; the traces read stay, with
                // the block's initial view state. A block of which no
                // trace was read holds nothing the file gave: not kept.
                if (block->Count() > 0)
                    blocks.Add(std::move(block));
                return truncated(b);
            }
        }
        try {
            // Taken whole or not at all: a cut leaves the initial state.
            TBlockViewState state;
            state.TopIndex = in.Int32();
            state.ItemIndex = in.Int32();
            state.ViewShift = in.Point();
            state.ViewScale = in.Point();
            const TFPoint baseRange = in.Point();
            state.BaseRange = {TypedBound(baseRange.X), TypedBound(baseRange.Y)};
            state.ViewReserved = in.Point();
            state.ViewMode = in.Byte();
            const bool save = in.Boolean();
            block->ViewState() = state;
            block->Save = save;
        } catch (const EReadError&) {
            // The view state and the Save mark are cut: as for a cut inside
            // the traces, the traces read stay, with the initial view state.
            if (block->Count() > 0)
                blocks.Add(std::move(block));
            return truncated(b);
        }
        blocks.Add(std::move(block));
    }
    try {
        ReadExactTrailer(in, blocks, firstBlock);
    } catch (const std::exception&) {
        // A trailer cut short or damaged: the records' values stand.
    }
    return true;
}

bool ReadNative(const std::string& fileName, TBlockList& blocks) {
    // A FIFO, a device or a folder is no native file; stat never blocks.
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return false;
    TFileStream file(fileName, fmOpenRead);
    return ReadNative(file, blocks, fileName);
}

} // namespace velmora::native
