// Decisions the file format leaves to the reader:
// - Every read is checked: a stream that ends early raises EReadError, which
//   inside a trace ends the read (True, the trace dropped) and in a block's
//   own fields leaves the reader (the host counts a refusal).
// - A body that ends exactly where a block record would start ends the read
//   cleanly, whatever BlockCount said: nothing of that block exists.
// - Lengths and counts are checked against what the rest of the body can
//   hold before anything is allocated: the bytes left in a plain file, and
//   for a compressed body the most its remaining bytes can expand to (an
//   LZSS group of 17 bytes gives at most 144).
// - A compressed body is decoded while it is parsed, not expanded into
//   memory first, so a large file needs no second copy of itself.
#include "NativeReader.h"

#include "LZW.h"
#include "qelBytes.h"
#include "qelFloat.h"
#include "qelProgress.h"
#include "qelSysUtils.h"

#include <cstring>
#include <memory>

namespace velmora::native {

namespace {

constexpr const char* Magic = "RDT2";

// The body stream with checked reads of the file's encodings.
class TBodyReader {
public:
    TBodyReader(TStream& body, TStream& file, bool compressed)
        : FBody(body), FFile(file), FCompressed(compressed) {}

    TStream& Stream() { return FBody; }

    // The most bytes the rest of the body can hold.
    std::int64_t Capacity() {
        if (!FCompressed)
            return FBody.Remaining();
        const std::int64_t left = FFile.Remaining() + lzss::BufferSize;
        return left / 17 * 144 + 144;
    }
    void Check(std::int64_t bytes) {
        if (bytes < 0 || bytes > Capacity())
            throw EReadError("Stream read error");
    }
    void Bytes(void* out, std::int64_t n) { FBody.ReadBuffer(out, n); }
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
        std::string s(static_cast<std::size_t>(length), '\0');
        Bytes(s.data(), length);
        return s;
    }

private:
    TStream& FBody;
    TStream& FFile;
    bool FCompressed;
};

static_assert(sizeof(float) == 4 && sizeof(double) == 8, "IEEE single and double");

void ReadTrace(TBodyReader& in, TTrace& trace) {
    trace.Time = in.Double();
    trace.Comment = in.String();
    trace.Marked = in.Boolean();
    trace.Scale = in.Single();
    trace.ReadStream(in.Stream());
    const std::int32_t timeCount = in.Int32();
    const std::int64_t timeBytes =
        timeCount == -1 ? std::int64_t(trace.Count()) * ExtendedBytes : std::int64_t(timeCount) * 8;
    if (timeCount >= -1)
        in.Check(timeBytes);
    trace.SetTimeCount(timeCount); // below -1 raises
    in.Bytes(trace.Times(), trace.TimesSize());
    trace.Params.ReadStream(in.Stream());
}

std::string CommentText(std::string text) {
    const auto nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    return text;
}

} // namespace

std::string FilterText() { return "Velmora data files (*.vmr)|*.vmr"; }

bool ReadNative(TStream& file, TBlockList& blocks) {
    char magic[4];
    if (file.Read(magic, 4) != 4 || std::memcmp(magic, Magic, 4) != 0)
        return false;
    std::uint8_t variant = 0;
    if (file.Read(&variant, 1) != 1)
        return true; // the magic alone: a file of ours that holds nothing
    const bool compressed = variant == 'C';
    const bool hasTimeUnits = variant != '0';

    TQELProgress progress("", 0, 1, nullptr);
    std::unique_ptr<lzss::TLzssReader> decoder;
    if (compressed)
        decoder = std::make_unique<lzss::TLzssReader>(file);
    TBodyReader in(decoder ? static_cast<TStream&>(*decoder) : file, file, compressed);

    const std::int32_t blockCount = in.Int32();
    for (std::int32_t b = 0; b < blockCount; ++b) {
        std::uint8_t lengthBytes[4];
        const std::int64_t got = in.Stream().Read(lengthBytes, 4);
        if (got == 0)
            break; // the body ends where a block would start
        TBlock* block = blocks.Add(std::make_unique<TBlock>());
        if (got != 4)
            throw EReadError("Stream read error");
        block->Name = in.StringOfLength(GetLE32(lengthBytes));
        block->YMin = in.Ext();
        block->YMax = in.Ext();
        block->YUnits = in.String();
        block->XUnits = hasTimeUnits ? in.String() : "ms";
        block->Comment.SetText(CommentText(in.String()));
        const std::int32_t traceCount = in.Int32();
        progress.StartProgress("Reading Velmora (RDT2.x) Data ...", 0, traceCount, nullptr);
        for (std::int32_t t = 0; t < traceCount; ++t) {
            progress.StepProgress();
            auto trace = std::make_unique<TTrace>(0, 0, dtSmallInt);
            try {
                ReadTrace(in, *trace);
            } catch (const std::exception&) {
                return true; // the trace in hand is dropped; what was read stays
            }
            block->Add(std::move(trace));
        }
        block->TopIndex = in.Int32();
        block->ItemIndex = in.Int32();
        block->ViewShift = in.Point();
        block->ViewScale = in.Point();
        block->BaseRange = in.Point();
        block->ViewReserved = in.Point();
        block->ViewMode = in.Byte();
        block->Save = in.Boolean();
    }
    return true;
}

bool ReadNative(const std::string& fileName, TBlockList& blocks) {
    TFileStream file(fileName, fmOpenRead);
    return ReadNative(file, blocks);
}

} // namespace velmora::native
