#include "NativeWriter.h"

#include "LzssEncoder.h"
#include "qelBytes.h"
#include "qelFloat.h"
#include "qelProgress.h"
#include "qelSysUtils.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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
        if (static_cast<std::size_t>(count) >= Capacity) {
            Flush();
            FOut.WriteBuffer(data, count);
        } else {
            if (FBuffer.size() + static_cast<std::size_t>(count) > Capacity)
                Flush();
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            FBuffer.insert(FBuffer.end(), bytes, bytes + count);
        }
        FWritten += count;
        return count;
    }
    std::int64_t Seek(std::int64_t, TSeekOrigin) override { return FWritten; }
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
    void String(const std::string& s) {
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

void WriteBody(TStream& stream, const std::vector<const TBlock*>& blocks) {
    int traces = 0;
    for (const TBlock* block : blocks)
        traces += block->Count();
    TQELProgress progress("Saving Velmora data ...", 0, traces, nullptr);
    TBufferedWriter out(stream);
    out.Int32(static_cast<std::int32_t>(blocks.size()));
    for (const TBlock* block : blocks)
        WriteBlock(out, *block, progress);
    out.Flush();
}

// The file a save replaces: a symbolic link is followed to its file.
std::string SaveTarget(const std::string& fileName) {
    struct stat st {};
    char resolved[PATH_MAX];
    if (::lstat(fileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(fileName.c_str(), resolved))
        return resolved;
    return fileName;
}

// A temporary file beside the target, removed unless committed.
class TTempFile {
public:
    explicit TTempFile(const std::string& target) : FTarget(target) {
        std::string path = target + ".saving-XXXXXX";
        const int handle = ::mkstemp(path.data());
        if (handle < 0)
            throw EFCreateError(Format("Cannot create file \"%s\". %s", path, std::strerror(errno)));
        FFile = std::make_unique<TFileStream>(handle, path);
    }
    ~TTempFile() {
        if (!FCommitted) {
            FFile->Close();
            ::unlink(FFile->FileName().c_str());
        }
    }
    TStream& Stream() { return *FFile; }
    // Flushes, gives the file the target's permissions (or the usual ones
    // for a new file) and renames it over the target.
    void Commit() {
        struct stat st {};
        const mode_t mode = ::stat(FTarget.c_str(), &st) == 0 ? (st.st_mode & 07777) : DefaultMode();
        if (::fchmod(FFile->Handle(), mode) != 0 || ::fsync(FFile->Handle()) != 0 || !FFile->Close() ||
            ::rename(FFile->FileName().c_str(), FTarget.c_str()) != 0)
            throw EWriteError(Format("Cannot write \"%s\". %s", FTarget, std::strerror(errno)));
        FCommitted = true;
    }

private:
    static mode_t DefaultMode() {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return 0666 & ~mask;
    }
    std::string FTarget;
    std::unique_ptr<TFileStream> FFile;
    bool FCommitted = false;
};

} // namespace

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
    lzss::TLzssWriter encoder(out);
    WriteBody(encoder, blocks);
    encoder.Finish();
}

bool SaveNativeFile(const std::string& fileName, const std::vector<const TBlock*>& blocks, bool compress) {
    try {
        TTempFile temp(SaveTarget(fileName));
        WriteNative(temp.Stream(), blocks, compress);
        temp.Commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace velmora::native
