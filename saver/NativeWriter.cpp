/*
 * Writes blocks of traces in the native file format: a four-byte signature and a one-byte variant,
 * then a body that goes out either plain or through the LZSS encoder. The body holds the block
 * count, then each block's fields with its traces in order, then a trailer with values that the
 * records keep only in single precision. A buffered writer gathers the small fields into large
 * writes for the destination or the encoder. WriteBody flushes that buffer before WriteNative
 * finishes the encoder, and SaveNativeFile turns any exception into false.
 */
#include "NativeWriter.h"

#include "LzssEncoder.h"
#include "qelBytes.h"
#include "qelFloat.h"
#include "qelProgress.h"
#include "qelSafeWrite.h"
#include "qelSysUtils.h"


namespace velmora::native {

namespace {

// Small fields are gathered and passed on in large writes.
class TBufferedWriter : public TStream {
public:
    explicit TBufferedWriter(TStream& out) : FOut(out) { FBuffer.reserve(Capacity); }
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void* data, std::int64_t count) override {
        if (count <= 0)
            return 0;
        // Writes at least as large as the buffer bypass it, but what is buffered is flushed first
        // so the bytes keep their order.
        if (static_cast<std::size_t>(count) >= Capacity) {
            Flush();
            FOut.WriteBuffer(data, count);
        } else {
            // With 65530 bytes buffered, a 10-byte write flushes them first, so the buffer never
            // grows past Capacity.
            if (FBuffer.size() + static_cast<std::size_t>(count) > Capacity)
                Flush();
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            FBuffer.insert(FBuffer.end(), bytes, bytes + count);
        }
        // Counts every byte passed in, buffered or not, so Seek reports the logical position even
        // before a Flush.
        FWritten += count;
        return count;
    }
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return FWritten; }
    // Nothing calls this on destruction, so a body must end with Flush or its last buffered bytes
    // are lost.
    void Flush() {
        FOut.WriteBuffer(FBuffer.data(), static_cast<std::int64_t>(FBuffer.size()));
        FBuffer.clear();
    }

    void Int32(std::int32_t v) {
        std::uint8_t b[4];
        PutLE32(b, v);
        WriteBuffer(b, 4);
    }
    void Single(float v) { WriteBuffer(&v, 4); }
    void Double(double v) { WriteBuffer(&v, 8); }
    void Ext(Extended v) {
        std::uint8_t b[ExtendedBytes];
        ExtendedToBytes(v, b);
        WriteBuffer(b, ExtendedBytes);
    }
    void Byte(std::uint8_t v) { WriteBuffer(&v, 1); }
    void Point(TFPoint p) {
        Single(p.X);
        Single(p.Y);
    }
    void Point(TDPoint p) {
        // Narrowed to single precision, because the file stores every point as two singles.
        Single(static_cast<float>(p.X));
        Single(static_cast<float>(p.Y));
    }
    void String(const std::string& s) {
        // The length is stored as a signed 32-bit count, so a longer text raises EWriteError,
        // which SaveNativeFile reports.
        if (s.size() > 0x7FFFFFFF)
            throw EWriteError("Text too long for the file");
        Int32(static_cast<std::int32_t>(s.size()));
        WriteBuffer(s.data(), static_cast<std::int64_t>(s.size()));
    }

private:
    static constexpr std::size_t Capacity = 1 << 16;
    TStream& FOut;
    std::vector<std::uint8_t> FBuffer;
    std::int64_t FWritten = 0;
};

void WriteTrace(TBufferedWriter& out, const TTrace& trace) {
    out.Double(trace.Time);
    out.String(trace.Comment);
    out.Byte(trace.Marked ? 1 : 0);
    out.Single(ExtendedToSingle(trace.Scale));
    trace.WriteStream(out);
    out.Int32(trace.TimeCount());
    out.WriteBuffer(trace.Times(), trace.TimesSize());
    trace.Params.WriteStream(out);
}

void WriteBlock(TBufferedWriter& out, const TBlock& block, TQELProgress& progress) {
    out.String(block.Name);
    out.Ext(block.YMin);
    out.Ext(block.YMax);
    out.String(block.YUnits);
    out.String(block.XUnits);
    out.String(block.Comment.Text());
    out.Int32(block.Count());
    for (int i = 0; i < block.Count(); ++i) {
        // One step per trace, matching the total that WriteBody counts across all blocks.
        progress.StepProgress();
        WriteTrace(out, *block.Items(i));
    }
    out.Int32(block.TopIndex);
    out.Int32(block.ItemIndex);
    out.Point(block.ViewShift); // shift before scale, as the file has it
    out.Point(block.ViewScale);
    out.Point(block.BaseRange);
    out.Point(block.ViewReserved);
    out.Byte(block.ViewMode);
    out.Byte(block.Save ? 1 : 0);
}

// What the block records keep in single precision, exactly: each block's
// baseline window and each trace's scale. Readers of the records alone stop
// before it and read the single-precision values.
void WriteExactTrailer(TBufferedWriter& out, const std::vector<const TBlock*>& blocks) {
    // Starts with the block-count field, then per block two doubles, the trace count and one
    // extended per trace: two blocks of three traces give 4 + 2 * (20 + 3 * ExtendedBytes). The
    // tag and the length field itself are not counted.
    std::int64_t length = 4;
    for (const TBlock* block : blocks)
        length += 8 + 8 + 4 + std::int64_t{block->Count()} * ExtendedBytes;
    if (length > 0x7FFFFFFF)
        return; // more traces than a trailer can list: the singles stand
    out.WriteBuffer(ExactTrailerTag, 4);
    out.Int32(static_cast<std::int32_t>(length));
    out.Int32(static_cast<std::int32_t>(blocks.size()));
    for (const TBlock* block : blocks) {
        out.Double(block->BaseRange.X);
        out.Double(block->BaseRange.Y);
        out.Int32(block->Count());
        for (int i = 0; i < block->Count(); ++i)
            out.Ext(block->Items(i)->Scale);
    }
}

void WriteBody(TStream& stream, const std::vector<const TBlock*>& blocks) {
    int traces = 0;
    for (const TBlock* block : blocks)
        traces += block->Count();
    TQELProgress progress("Saving Velmora data ...", 0, traces, nullptr);
    TBufferedWriter out(stream);
    out.Int32(static_cast<std::int32_t>(blocks.size()));
    for (const TBlock* block : blocks)
        WriteBlock(out, *block, progress);
    WriteExactTrailer(out, blocks);
    out.Flush();
}

} // namespace

// The blocks marked Save, or every block when none is marked.
std::vector<const TBlock*> BlocksToSave(const TCustomStore& store) {
    std::vector<const TBlock*> marked, all;
    for (int i = 0; i < store.Count(); ++i) {
        all.push_back(store.Items(i));
        if (store.Items(i)->Save)
            marked.push_back(store.Items(i));
    }
    return marked.empty() ? all : marked;
}

void WriteNative(TStream& out, const std::vector<const TBlock*>& blocks, bool compress) {
    out.WriteBuffer("RDT2", 4);
    const char variant = compress ? CompressedVariant : PlainVariant;
    out.WriteBuffer(&variant, 1);
    if (!compress) {
        WriteBody(out, blocks);
        return;
    }
    // Finish runs only after WriteBody returns, so an exception during the body leaves the
    // encoder's pending output unwritten.
    lzss::TLzssWriter encoder(out);
    WriteBody(encoder, blocks);
    encoder.Finish();
}

bool SaveNativeFile(const std::string& fileName, const std::vector<const TBlock*>& blocks, bool compress,
                    std::string* why) {
    try {
        // Any exception from the write, such as EWriteError, is caught below and its message is
        // stored in why when why is given.
        SafeWriteFile(fileName, [&](TStream& out) { WriteNative(out, blocks, compress); });
        return true;
    } catch (...) {
        if (why)
            *why = ExceptionMessage(std::current_exception());
        return false;
    }
}

} // namespace velmora::native
