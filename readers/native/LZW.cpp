// The LZSS decoder of the compressed native file.
//
// The format's window is a 4096-byte ring, but a ring costs a mask and a
// store per byte. The decoder instead writes into one linear buffer whose
// first 4096 bytes are the history (the last 4096 bytes produced, zeros at
// the start): the ring position p of a reference becomes a distance back
// from the write pointer, and a copy is a plain forward copy in that buffer.
// Whole groups decode without bounds checks while the input buffer holds a
// complete group (17 bytes); near the end of an input block the careful
// byte-by-byte path takes over, so the source is read exactly when the
// format's fetch would read it.
#include "LZW.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

namespace velmora::lzss {

TQELProgress*& Progress() {
    static TQELProgress* progress = nullptr;
    return progress;
}

namespace {

constexpr int WindowSize = 4096;
constexpr unsigned WindowMask = WindowSize - 1;
constexpr int MaxLength = 18;
constexpr int StartPosition = WindowSize - MaxLength; // the ring position of the first output byte
constexpr int MaxGroupInput = 1 + 8 * 2;              // a flag byte and eight references
constexpr int MaxGroupOutput = 8 * MaxLength;
constexpr int CopyOvershoot = 32; // fast copies move whole 8-byte words past the end
constexpr int InputOvershoot = 8; // a literal is copied as a word of input

// A reference less than a word back repeats a short pattern. Copying from
// the pattern's start doubles the stretch that is right each time, until
// the source lies a whole number of periods and at least a word back; from
// there on whole words follow.
inline void CopyRun(std::uint8_t* dest, std::size_t distance, unsigned length) {
    const std::uint8_t* const source = dest - distance;
    std::uint8_t* const end = dest + length;
    std::uint64_t word;
    while (dest - source < 8) {
        std::memcpy(&word, source, 8);
        std::memcpy(dest, &word, 8);
        dest += dest - source;
    }
    const std::size_t gap = static_cast<std::size_t>(dest - source);
    for (; dest < end; dest += 8) {
        std::memcpy(&word, dest - gap, 8);
        std::memcpy(dest, &word, 8);
    }
}

// Copies length bytes from a source that lies at least one word before dest
// (or in another buffer), in whole words.
inline void CopyWords(std::uint8_t* dest, const std::uint8_t* source, unsigned length) {
    std::uint64_t word;
    std::memcpy(&word, source, 8);
    std::memcpy(dest, &word, 8);
    if (length > 8) {
        std::memcpy(&word, source + 8, 8);
        std::memcpy(dest + 8, &word, 8);
        if (length > 16) {
            std::memcpy(&word, source + 16, 8);
            std::memcpy(dest + 16, &word, 8);
        }
    }
}

class TDecoder {
public:
    TDecoder(TStream& source, bool stepProgress)
        : FSource(source), FStepProgress(stepProgress), FInput(BufferSize + InputOvershoot),
          FOutput(WindowSize + BufferSize + MaxGroupOutput + CopyOvershoot) {}

    // Decodes until at least BufferSize bytes are pending or the input has ended.
    void Fill();
    bool Ended() const { return FEnded; }
    std::size_t Pending() const { return FOutEnd - WindowSize; }
    const std::uint8_t* PendingData() const { return FOutput.data() + WindowSize; }
    // Forgets the first count pending bytes; the history that the next
    // references may name moves with them.
    void Drop(std::size_t count);

private:
    int Fetch();
    void DecodeFastGroups();
    void DecodeCarefulGroup();

    TStream& FSource;
    bool FStepProgress;
    bool FEnded = false;
    std::vector<std::uint8_t> FInput;
    int FInPos = BufferSize, FInFill = BufferSize; // so that the first fetch reads
    std::vector<std::uint8_t> FOutput;
    std::size_t FOutEnd = WindowSize;
    // Ring position of output index i: (i + FPhase) & WindowMask.
    unsigned FPhase = static_cast<unsigned>(StartPosition - WindowSize);
};

int TDecoder::Fetch() {
    if (FInPos >= FInFill) {
        const std::int64_t count = FSource.Read(FInput.data(), BufferSize);
        if (FStepProgress)
            if (TQELProgress* progress = Progress())
                progress->StepProgress();
        if (count <= 0)
            return -1;
        FInFill = static_cast<int>(count);
        FInPos = 0;
    }
    return FInput[static_cast<std::size_t>(FInPos++)];
}

void TDecoder::DecodeFastGroups() {
    const std::uint8_t* in = FInput.data() + FInPos;
    const std::uint8_t* const inLimit = FInput.data() + FInFill - MaxGroupInput;
    std::uint8_t* const outBase = FOutput.data();
    std::uint8_t* out = outBase + FOutEnd;
    std::uint8_t* const outLimit = outBase + WindowSize + BufferSize;
    const unsigned phase = FPhase;
    while (in <= inLimit && out < outLimit) {
        unsigned flags = *in++;
        if (flags == 0xFF) {
            // Eight literals, common in data that hardly compresses.
            std::memcpy(out, in, 8);
            in += 8;
            out += 8;
            continue;
        }
        // Literals and references mix at random in sampled data; both
        // take the same path, a literal as a copy of length 1 from the
        // input. Unrolled, the eight items of a group overlap in the CPU.
#pragma GCC unroll 8
        for (int item = 0; item < 8; ++item, flags >>= 1) {
            const unsigned literal = flags & 1;
            const unsigned position = in[0] | ((in[1] & 0xF0u) << 4);
            const unsigned ring = static_cast<unsigned>(out - outBase) + phase;
            // A literal reads as a reference one word back from its byte in
            // the input, of length 1.
            const std::size_t distance =
                literal ? 8 : WindowSize - ((position - ring) & WindowMask);
            const unsigned length = literal ? 1 : (in[1] & 0x0Fu) + 3;
            const std::uint8_t* source = (literal ? in + 8 : out) - distance;
            in += 2 - literal;
            if (distance < 8)
                CopyRun(out, distance, length);
            else
                CopyWords(out, source, length);
            out += length;
        }
    }
    FInPos = static_cast<int>(in - FInput.data());
    FOutEnd = static_cast<std::size_t>(out - outBase);
}

// One group where the input may run out (or need a new block) at any byte.
void TDecoder::DecodeCarefulGroup() {
    int flags = Fetch();
    if (flags < 0) {
        FEnded = true;
        return;
    }
    for (int item = 0; item < 8; ++item, flags >>= 1) {
        const int first = Fetch();
        if (first < 0) {
            FEnded = true;
            return;
        }
        if (flags & 1) {
            FOutput[FOutEnd++] = static_cast<std::uint8_t>(first);
            continue;
        }
        const int second = Fetch();
        if (second < 0) {
            FEnded = true;
            return;
        }
        const unsigned position =
            static_cast<unsigned>(first) | ((static_cast<unsigned>(second) & 0xF0u) << 4);
        const unsigned length = (static_cast<unsigned>(second) & 0x0Fu) + 3;
        const unsigned ring = static_cast<unsigned>(FOutEnd) + FPhase;
        const std::size_t distance = WindowSize - ((position - ring) & WindowMask);
        std::uint8_t* const out = FOutput.data() + FOutEnd;
        if (distance < 8)
            CopyRun(out, distance, length);
        else
            CopyWords(out, out - distance, length);
        FOutEnd += length;
    }
}

void TDecoder::Fill() {
    while (!FEnded && Pending() < static_cast<std::size_t>(BufferSize)) {
        if (FInFill - FInPos >= MaxGroupInput)
            DecodeFastGroups();
        else
            DecodeCarefulGroup();
    }
}

void TDecoder::Drop(std::size_t count) {
    std::memmove(FOutput.data(), FOutput.data() + count, FOutEnd - count);
    FOutEnd -= count;
    FPhase += static_cast<unsigned>(count);
}

int ProgressSteps(TStream& source) {
    const std::int64_t left = std::max<std::int64_t>(0, source.Remaining());
    return static_cast<int>(std::min<std::int64_t>(left / BufferSize, INT_MAX));
}

} // namespace

bool Decompress(TStream& source, TStream& dest) {
    if (TQELProgress* progress = Progress())
        progress->StartProgress("Decompressing...", 0, ProgressSteps(source), nullptr);
    std::unique_ptr<TDecoder> decoder;
    try {
        decoder = std::make_unique<TDecoder>(source, true);
    } catch (const std::bad_alloc&) {
        // Without its buffers nothing can be decoded, and the caller
        // learns that the end of the source was not reached.
        return false;
    }
    for (;;) {
        decoder->Fill();
        if (decoder->Pending() >= static_cast<std::size_t>(BufferSize)) {
            dest.WriteBuffer(decoder->PendingData(), BufferSize);
            decoder->Drop(BufferSize);
            continue;
        }
        dest.WriteBuffer(decoder->PendingData(), static_cast<std::int64_t>(decoder->Pending()));
        return true;
    }
}

struct TLzssReader::TState {
    explicit TState(TStream& source) : Decoder(source, false) {}
    TDecoder Decoder;
    std::size_t Delivered = 0; // of the decoder's pending bytes
    std::int64_t Position = 0;
};

TLzssReader::TLzssReader(TStream& source) : FState(std::make_unique<TState>(source)) {}

TLzssReader::~TLzssReader() = default;

std::int64_t TLzssReader::Read(void* buffer, std::int64_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::int64_t done = 0;
    TState& s = *FState;
    while (done < count) {
        if (s.Delivered == s.Decoder.Pending()) {
            if (s.Decoder.Ended())
                break;
            s.Decoder.Drop(s.Delivered);
            s.Delivered = 0;
            s.Decoder.Fill();
            continue;
        }
        const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(
            count - done, static_cast<std::int64_t>(s.Decoder.Pending() - s.Delivered)));
        std::memcpy(out + done, s.Decoder.PendingData() + s.Delivered, n);
        s.Delivered += n;
        done += static_cast<std::int64_t>(n);
    }
    s.Position += done;
    return done;
}

std::int64_t TLzssReader::Write(const void*, std::int64_t) {
    return 0;
}

std::int64_t TLzssReader::Seek(std::int64_t offset, TSeekOrigin origin) {
    if (offset == 0 && origin == TSeekOrigin::soCurrent)
        return FState->Position;
    return -1;
}

} // namespace velmora::lzss
