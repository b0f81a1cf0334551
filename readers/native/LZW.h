// LZSS decoding of the compressed native file: a 4096-byte window, zero at
// the start, written from position 4078; groups of one flag byte (bits from
// the least significant, 1 = literal) and up to eight items; a reference is
// two bytes b1, b2: position b1 + 256 * (b2 div 16), length (b2 mod 16) + 3.
// Any byte sequence decodes to something: a stream that ends inside a group
// or a reference simply ends the output.
#pragma once

#include "qelClasses.h"
#include "qelProgress.h"

namespace velmora::lzss {

// The source is read in blocks of this size.
constexpr int BufferSize = 32000;

// The unit's progress: when set, Decompress starts it with "Decompressing..."
// and the range 0 .. (source bytes left) div BufferSize, and steps it after
// every read from the source. The native reader sets it while it reads.
TQELProgress*& Progress();

// Expands everything from the source's position to its end into dest at
// dest's position. True when the end of the source was reached; stream
// errors propagate.
bool Decompress(TStream& source, TStream& dest);

// The same decoding as a stream that is read on demand: a reader can parse
// a compressed body without first expanding all of it into memory. Its size
// is unknown (-1); it cannot be written or moved.
class TLzssReader : public TStream {
public:
    explicit TLzssReader(TStream& source);
    ~TLzssReader() override;
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    // Only asking for the position (offset 0 from the current one) works.
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

} // namespace velmora::lzss
